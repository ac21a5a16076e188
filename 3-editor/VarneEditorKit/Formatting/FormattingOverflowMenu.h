#pragma once

#include <QToolButton>

#include <functional>

class QMenu;

// A borderless "Formatting" menu button (the ellipsis symbol beside the title) holding the
// commands an arrangement has no room for. The items are built each time the menu opens.
class FormattingOverflowMenu : public QToolButton
{
    Q_OBJECT

public:
    // `sideSpace`: room added on the left and on the right of the control.
    explicit FormattingOverflowMenu(std::function<void(QMenu &)> content, double sideSpace = 6,
                                    QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Fills `menu` as an opening would (for tests and for nesting).
    void fill(QMenu &menu) const;

private:
    std::function<void(QMenu &)> m_content;
    double m_sideSpace;
};
