#pragma once
#include <QFont>

// One point of the design is one device-independent pixel. Qt maps point sizes through the logical
// DPI, which the application pins to 96 (Qt::AA_Use96Dpi), so every font size goes through here.
namespace FontPoints {
inline constexpr double qtPointsPerPoint = 72.0 / 96.0;

// `font` at `points` design points (fractional sizes allowed).
QFont sized(QFont font, double points);
// A font of `family` at `points`, with weight and italic.
QFont make(const QString &family, double points, QFont::Weight weight = QFont::Normal, bool italic = false);
// The design point size of `font`.
double points(const QFont &font);
}
