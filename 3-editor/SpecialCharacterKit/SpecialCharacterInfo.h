#pragma once
#include <QString>
#include <QStringView>
#include <optional>

// One palette entry in words: Unicode names, code points, tooltip, footer name and the short
// label drawn in place of a character without a visible glyph.
namespace SpecialCharacterInfo {
// "Latin Small Letter E + Combining Acute Accent"; the code points when no name is found.
QString name(QStringView entry);
// "U+0065 U+0301".
QString codePoints(QStringView entry);
QString tooltip(QStringView entry, const std::optional<QString> &customName = std::nullopt);
QString stripName(QStringView entry, const std::optional<QString> &customName = std::nullopt);
std::optional<QString> invisibleLabel(QStringView entry);
}
