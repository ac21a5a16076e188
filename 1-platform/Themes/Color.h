#pragma once
#include "Themes/Appearance.h"

#include <QColor>
#include <QStringView>
#include <optional>

class QObject;

// A colour as views use it: either one fixed platform colour, or a dynamic pair that shows its
// dark colour in the dark appearance and its light colour otherwise (also when no appearance is
// known). Resolved at drawing time against the appearance of the widget being drawn.
class Color
{
public:
    Color() = default; // fixed, invalid
    // Color(platform:): the platform colour as it is.
    explicit Color(const QColor &platform);
    // Color(light:dark:)
    Color(const QColor &light, const QColor &dark);

    // Color(hexString:): "#RRGGBB", "RRGGBB" or "AARRGGBB" (a leading "00" alpha reads as
    // opaque), read the way the platform's hexadecimal scanner reads; absent for other lengths.
    static std::optional<Color> fromHexString(QStringView text);

    bool isDynamic() const { return m_dynamic; }
    QColor light() const { return m_light; }
    QColor dark() const { return m_dynamic ? m_dark : m_light; }

    // The colour shown in `appearance`; no appearance shows the light colour.
    QColor resolved(std::optional<Appearance> appearance) const;
    // The colour shown where `context` is drawn (its effective appearance).
    QColor resolved(const QObject *context) const;

    friend bool operator==(const Color &, const Color &) = default;

private:
    QColor m_light;
    QColor m_dark;
    bool m_dynamic = false;
};

// The colour at a fraction of its opacity ("ink at 12%").
inline QColor withOpacity(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}
