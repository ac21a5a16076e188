/*
 * Gives the content of a split column the offered size, widened to the minimum where the offer is
 * too narrow.
 */
#include "InterfaceKit/Settings/OrvelTreeView.h"

#include <cmath>

namespace OrvelKit {

SplitColumnFit::SplitColumnFit(double min, QWidget *parent) : ItemListLayout(parent), min(min)
{
}

QSizeF SplitColumnFit::size(double min, std::optional<double> width, std::optional<double> height)
{
    // Only the width has a floor: a minimum of 200 offered 150 by 600 gives 200 by 600, so the
    // content may reach past the offered rectangle.
    return {std::max(width.value_or(min), min), height.value_or(0)};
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
    const QRect column(rect.topLeft(), QSize(int(std::ceil(fitted.width())), int(fitted.height())));
    for (QLayoutItem *item : std::as_const(m_items))
        item->setGeometry(column);
}

QWidget *splitColumn(QWidget *content, double min)
{
    // The column is made without a parent, so the caller has to place it in a window.
    auto *column = new QWidget;
    auto *fit = new SplitColumnFit(min, column);
    fit->addWidget(content);
    return column;
}

}
