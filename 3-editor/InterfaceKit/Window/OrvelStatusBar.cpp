/*
 * Shows a row of widgets supplied by the host. The constructor sets up the layout and the
 * hairline, then refresh() asks the content for widgets and fits the bar's size policy to them;
 * refresh() needs that layout to exist.
 */
#include "InterfaceKit/Window/OrvelStatusBar.h"

#include "Themes/OrvelTheme.h"
#include "InterfaceKit/Shared/OrvelViewModifiers.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

namespace OrvelKit {

OrvelStatusBar::OrvelStatusBar(KitViews content, QWidget *parent) : QWidget(parent), m_content(std::move(content))
{
    auto *row = new QHBoxLayout(this);
    row->setSpacing(int(spacing));
    row->setContentsMargins(int(sidePadding), int(verticalPadding), int(sidePadding), int(verticalPadding));
    OrvelTheme::orvelDivider(this, Qt::TopEdge);
    refresh();
}

void OrvelStatusBar::refresh()
{
    auto *row = static_cast<QHBoxLayout *>(layout());
    for (QWidget *item : std::as_const(m_items)) {
        if (item) {
            // Hiding takes an old item out of the layout at once, ahead of its deferred deletion,
            // so it no longer counts in the size policy below.
            item->hide();
            item->deleteLater();
        }
    }
    m_items.clear();
    if (m_content)
        for (QWidget *item : m_content())
            if (item) {
                m_items.append(item);
                row->addWidget(item, 0, Qt::AlignVCenter);
            }
    // The bar adds no flexible room of its own.
    const bool flexible = row->expandingDirections() & Qt::Horizontal;
    // One item that expands horizontally is enough to make the bar expand.
    setSizePolicy(flexible ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The hairline stays over the items.
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!m_items.contains(child))
            child->raise();
}

void OrvelStatusBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), OrvelTheme::windowBg().resolved(this));
}

}
