#pragma once

#include "VarneEditorKit/WritingAids/WritingAidsController.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

// The floating card that names a writing-aid mark beside the pointer: a colour bar, the check's
// name, a detail line and the hint "Right-click for choices". It never takes focus or the mouse.
class WritingAidHoverCard
{
public:
    WritingAidHoverCard() = default;
    ~WritingAidHoverCard() { hide(); }

    // Shows a new card for the pointer at `globalPointer` over `owner` (replacing a shown one).
    void show(const WritingAidHoverPresentation &presentation, const QColor &colour, QPoint globalPointer,
              QWidget *owner);
    void hide();
    bool isVisible() const { return !m_panel.isNull(); }
    QWidget *panel() const { return m_panel; }

private:
    QPointer<QWidget> m_panel;
};
