/*
 * Gives a split-view column a layout with a minimum width, whose size never depends on its
 * content. size() holds the rule; sizeHint() asks it with nothing offered, and setGeometry() with
 * the rectangle given.
 */
#include "UIComponents/Kit/OrvelTreeView.h"

#include <cmath>

namespace OrvelKit {

SplitColumnFit::SplitColumnFit(double min, QWidget *parent) : QLayout(parent), min(min)
{
    setContentsMargins(0, 0, 0, 0);
}

SplitColumnFit::~SplitColumnFit()
{
    while (!m_items.isEmpty())
        delete m_items.takeLast();
}

QSizeF SplitColumnFit::size(double min, std::optional<double> width, std::optional<double> height)
{
    // With a min of 200, an offer of 150 gives 200 and 320 gives 320.
    return {std::max(width.value_or(min), min), height.value_or(0)};
}

void SplitColumnFit::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *SplitColumnFit::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *SplitColumnFit::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int SplitColumnFit::count() const
{
    return int(m_items.size());
}

QSize SplitColumnFit::sizeHint() const
{
    // The content is never measured: nothing offered gives min by 0.
    const QSizeF ideal = size(min, std::nullopt, std::nullopt);
    return {int(std::ceil(ideal.width())), int(ideal.height())};
}

QSize SplitColumnFit::minimumSize() const
{
    return {int(std::ceil(min)), 0};
}

void SplitColumnFit::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QSizeF fitted = size(min, rect.width(), rect.height());
    // A rectangle narrower than min does not shrink the content, which keeps min and runs past the
    // right edge.
    const QRect column(rect.topLeft(), QSize(int(std::ceil(fitted.width())), int(fitted.height())));
    for (QLayoutItem *item : std::as_const(m_items))
        item->setGeometry(column);
}

QWidget *splitColumn(QWidget *content, double min)
{
    auto *column = new QWidget;
    // The layout installs itself on column, which has no parent yet, so the caller must take it.
    auto *fit = new SplitColumnFit(min, column);
    fit->addWidget(content);
    return column;
}

}
