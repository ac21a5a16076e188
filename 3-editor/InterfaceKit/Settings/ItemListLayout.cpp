/*
 * Stores a layout's items in a list that it owns, deleting those still held when it is destroyed.
 */
#include "InterfaceKit/Settings/ItemListLayout.h"

namespace OrvelKit {

ItemListLayout::ItemListLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

ItemListLayout::~ItemListLayout()
{
    while (!m_items.isEmpty())
        delete m_items.takeLast();
}

void ItemListLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *ItemListLayout::itemAt(int index) const
{
    // An index out of range gives null, which is how Qt's walks over a layout find the end.
    return m_items.value(index);
}

QLayoutItem *ItemListLayout::takeAt(int index)
{
    // The item leaves the list undeleted, so the caller now owns it.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int ItemListLayout::count() const
{
    return int(m_items.size());
}

void ItemListLayout::invalidate()
{
    // Items cache their measures; a layout's invalidation must reach them.
    for (QLayoutItem *item : std::as_const(m_items))
        item->invalidate();
    QLayout::invalidate();
}

}
