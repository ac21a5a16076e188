/*
 * Builds three arrangements of the controls up front and shows one of them. The constructor and
 * each resize run arrange(), which measures all three, lets choose() pick by width, hides the
 * other two and places the pick. Nothing is rebuilt on a resize; the widgets are only shown,
 * hidden and moved.
 */
#include "VarneEditorKit/Formatting/AdaptiveFormattingRow.h"

#include "VarneEditorKit/Formatting/FormattingOverflowMenu.h"

#include <QHBoxLayout>
#include <QMenu>

namespace {

// A control's ideal size: its hint, never below the size it insists on.
QSize ideal(const QWidget *widget)
{
    return widget->sizeHint().expandedTo(widget->minimumSize());
}

} // namespace

AdaptiveFormattingRow::AdaptiveFormattingRow(const Parts &parts, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent), m_alignment(alignment)
{
    m_full = parts.expanded ? parts.expanded() : new QWidget;
    m_full->setParent(this);

    m_stylesRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_stylesRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    if (parts.styles)
        row->addWidget(parts.styles(), 0, Qt::AlignVCenter);
    // Made without a parent: adding it to the layout of m_stylesRow hands it to that widget.
    m_actionsMenu = new FormattingOverflowMenu(parts.actionItems, 0);
    row->addWidget(m_actionsMenu, 0, Qt::AlignVCenter);

    // The item builders are copied into the closure, since it can outlive the `parts` reference.
    m_everythingMenu = new FormattingOverflowMenu(
        [styles = parts.styleItems, actions = parts.actionItems](QMenu &menu) {
            if (styles)
                styles(menu);
            if (actions)
                actions(menu);
        },
        0, this);
    arrange();
}

AdaptiveFormattingRow::Arrangement AdaptiveFormattingRow::choose(double offered, double fullWidth,
                                                                 double stylesWidth, double menuWidth)
{
    // With widths 420 and 260, an offer of 420 gives the full row, 300 the styles and menu, 200
    // the menu alone.
    if (fullWidth <= offered)
        return Arrangement::full;
    if (stylesWidth <= offered)
        return Arrangement::stylesAndMenu;
    (void)menuWidth; // the last arrangement shows whether or not it fits
    return Arrangement::menuOnly;
}

QWidget *AdaptiveFormattingRow::shownWidget() const
{
    switch (m_arrangement) {
    case Arrangement::full:
        return m_full;
    case Arrangement::stylesAndMenu:
        return m_stylesRow;
    case Arrangement::menuOnly:
        return m_everythingMenu;
    }
    return m_full;
}

QSize AdaptiveFormattingRow::sizeHint() const
{
    // The tallest of the three sets the height, so the hint doesn't depend on which one is shown.
    return {ideal(m_full).width(),
            std::max({ideal(m_full).height(), ideal(m_stylesRow).height(), ideal(m_everythingMenu).height()})};
}

QSize AdaptiveFormattingRow::minimumSizeHint() const
{
    // A width of 0 lets a layout shrink the row below its full width, which is what brings the
    // smaller arrangements into use.
    return {0, sizeHint().height()};
}

void AdaptiveFormattingRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void AdaptiveFormattingRow::arrange()
{
    m_arrangement = choose(width(), ideal(m_full).width(), ideal(m_stylesRow).width(), ideal(m_everythingMenu).width());
    QWidget *shown = shownWidget();
    for (QWidget *candidate : {m_full, m_stylesRow, static_cast<QWidget *>(m_everythingMenu)})
        candidate->setVisible(candidate == shown);
    const QSize size = ideal(shown);
    const int w = size.width();
    // The full row gets the whole height; the others keep at most their own and are centred in it.
    const int h = shown == m_full ? height() : std::min(height(), size.height());
    int x = 0;
    if (m_alignment & Qt::AlignHCenter)
        x = (width() - w) / 2;
    else if (m_alignment & Qt::AlignRight)
        x = width() - w;
    shown->setGeometry(x, (height() - h) / 2, w, h);
}
