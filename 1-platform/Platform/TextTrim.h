#pragma once

#include <QString>
#include <QStringView>

// Trimming by Foundation's named character sets. QString::trimmed() uses
// Qt's own idea of space, which is not what the text rules mean.
namespace TextTrim {

enum class TrimSet {
    whitespace,            // Zs + tab (the platform's white-space set)
    whitespaceAndNewlines, // Z* + U+0009...U+000D + U+0085
    spacesAndTabs,         // " " and "\t" only
};

bool isInTrimSet(char32_t c, TrimSet set);

QStringView trimmedView(QStringView text, TrimSet set = TrimSet::whitespace);
QStringView trimmedStartView(QStringView text, TrimSet set = TrimSet::whitespace);
QStringView trimmedEndView(QStringView text, TrimSet set = TrimSet::whitespace);

QString trimmed(QStringView text, TrimSet set = TrimSet::whitespace);

// Without the given characters (UTF-16 units) at either end: "/ a/b /" trimmed of "/ " is "a/b".
QStringView trimmedOfCharacters(QStringView text, QStringView characters);
QString trimmedStart(QStringView text, TrimSet set = TrimSet::whitespace);
QString trimmedEnd(QStringView text, TrimSet set = TrimSet::whitespace);

} // namespace TextTrim

// Usable with or without the namespace.
using TextTrim::TrimSet;
using TextTrim::isInTrimSet;
using TextTrim::trimmed;
using TextTrim::trimmedEnd;
using TextTrim::trimmedEndView;
using TextTrim::trimmedStart;
using TextTrim::trimmedStartView;
using TextTrim::trimmedOfCharacters;
using TextTrim::trimmedView;
