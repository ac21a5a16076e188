#pragma once

#include "VarneCore/Editing/HighlightColourCommand.h"

#include <QPointer>
#include <QToolButton>

#include <functional>

// A small chevron that opens the colour dots under itself for the highlight state the shared
// menu state reports; a pick closes the dots and goes to `pick`.
class HighlightColourArrow : public QToolButton
{
    Q_OBJECT

public:
    HighlightColourArrow(const QColor &tint, std::function<void(const HighlightPick &)> pick, QWidget *parent = nullptr);

    bool isOpen() const { return m_dots != nullptr; }
    QSize sizeHint() const override { return {14, 30}; }

private:
    void toggle();

    std::function<void(const HighlightPick &)> m_pick;
    QPointer<QWidget> m_dots;
};
