/*
 * Keeps explicit appearances as a dynamic property on the objects themselves and the application's
 * in one file-level variable. Lookups walk up the parent chain before falling back to these wider
 * settings; setting the application's value only stores it and repaints nothing here.
 */
#include "Themes/Appearance.h"
#include "Themes/SystemAppearance.h"

namespace {
constexpr const char *propertyName = "tolmAppearance";
std::optional<Appearance> applicationAppearance;
}

namespace AppearanceScope {

std::optional<Appearance> explicitAppearance(const QObject *object)
{
    if (!object)
        return std::nullopt;
    const QVariant value = object->property(propertyName);
    if (!value.isValid())
        return std::nullopt;
    // A stored value other than dark's reads as light.
    return value.toInt() == int(Appearance::dark) ? Appearance::dark : Appearance::light;
}

void setExplicitAppearance(QObject *object, std::optional<Appearance> appearance)
{
    if (!object)
        return;
    // Writing an invalid QVariant removes a dynamic property, which explicitAppearance then
    // reports as absent.
    object->setProperty(propertyName, appearance ? QVariant(int(*appearance)) : QVariant());
}

std::optional<Appearance> application()
{
    return applicationAppearance;
}

void setApplication(std::optional<Appearance> appearance)
{
    applicationAppearance = appearance;
}

Appearance effective(const QObject *object)
{
    // Starts at the object itself, so the nearest setting wins; a null object skips the loop.
    for (const QObject *o = object; o; o = o->parent()) {
        if (auto own = explicitAppearance(o))
            return *own;
    }
    if (applicationAppearance)
        return *applicationAppearance;
    return SystemAppearance::shared().current();
}

}
