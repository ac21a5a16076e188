#pragma once
#include <QObject>
#include <optional>

// The light or dark look a view is drawn in (the platform's aqua and dark aqua appearances).
enum class Appearance { light, dark };

// Where appearances live: an object may carry an explicit appearance of its own; without one it
// follows its parent, then the application's appearance, then the system's. Any QObject can
// carry one, so drawing code of every module can resolve a dynamic colour for its widget.
namespace AppearanceScope {
// The appearance set on `object` itself, if any.
std::optional<Appearance> explicitAppearance(const QObject *object);
// Sets or clears (nullopt) the object's own appearance. Always writes: callers compare first
// when a write must be avoided.
void setExplicitAppearance(QObject *object, std::optional<Appearance> appearance);

// The application's own appearance (absent: follow the system).
std::optional<Appearance> application();
void setApplication(std::optional<Appearance> appearance);

// The appearance `object` is drawn in: its own, else its nearest ancestor's, else the
// application's, else the system's. A null object gets the application's or the system's.
Appearance effective(const QObject *object);
}
