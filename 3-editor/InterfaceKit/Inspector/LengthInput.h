#pragma once
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace OrvelKit {

// The units a typed length may name, in their order.
enum class LengthUnit { point, inch, centimetre, millimetre, pica };

namespace LengthUnits {
inline constexpr std::array<LengthUnit, 5> allCases{LengthUnit::point, LengthUnit::inch, LengthUnit::centimetre,
                                                    LengthUnit::millimetre, LengthUnit::pica};
// The unit's size in points.
double points(LengthUnit unit);
// The names accepted for the unit.
QStringList spellings(LengthUnit unit);
// The unit a typed name denotes (trimmed, lower-cased).
std::optional<LengthUnit> named(const QString &name);
}

// Reads a typed length, a number and an optional unit, in the unit of the field it was typed in.
namespace LengthInput {
struct Split {
    QString number;
    QString suffix;
};
// The numeric prefix of a text and the rest, each trimmed of spaces and tabs.
Split split(const QString &text);
// A number with a full stop or a comma as its one decimal separator; finite values only.
std::optional<double> parseNumber(const QString &text, const QLocale &locale = QLocale::c());
// The typed length in the field's unit (`fieldUnitPoints` points, named by `fieldSymbols`).
std::optional<double> value(const QString &text, std::optional<double> fieldUnitPoints,
                            const QStringList &fieldSymbols, const QLocale &locale = QLocale::c());
// The typed length in points.
std::optional<double> points(const QString &text, double fieldUnitPoints, const QStringList &fieldSymbols,
                             const QLocale &locale = QLocale::c());
}

}
