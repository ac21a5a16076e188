#pragma once
#include "Themes/Animation.h"

#include <functional>

class QObject;
class QVariantAnimation;
class QWidget;

// Drawing a widget at an opacity, and moving that opacity along a curve.
namespace WidgetOpacity {

// No effect at 1.0, so a shown widget renders directly.
void set(QWidget *widget, double opacity);

// Calls `apply` with the values from `from` to `to` along `curve` and last with `to` itself. The
// animation belongs to `owner` and is deleted when it stops.
QVariantAnimation *animate(QObject *owner, double from, double to, const Animation &curve,
                           std::function<void(double)> apply);

} // namespace WidgetOpacity
