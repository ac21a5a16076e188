#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// Comparison, case mapping and search folding, locale-independent (ICU root).
namespace TextCompare {

// Unicode code-point (scalar) order: U+FFFD sorts before U+1F600, unlike
// UTF-16 unit order. Returns <0, 0 or >0.
int compareCodePoints(QStringView a, QStringView b);

// Full case folding, then code-point order (u_strCaseCompare). Returns -1, 0 or 1.
int caseInsensitiveCompare(QStringView a, QStringView b);
inline bool equalsIgnoringCase(QStringView a, QStringView b) { return caseInsensitiveCompare(a, b) == 0; }

// Full Unicode case mappings, no locale.
QString lowercased(QStringView text);
QString uppercased(QStringView text);
// Foundation's capitalization: a lower-case letter that does not follow a cased
// letter (case-ignorable characters are skipped) is title-cased, an upper-case
// letter that follows one is lower-cased; so "hello wORLD" -> "Hello World",
// "don't" -> "Don't", "3rd" -> "3Rd".
QString capitalized(QStringView text);

// The form text takes for searching: canonical decomposition (NFD), then full
// case folding when `caseInsensitive`, then without non-spacing marks (Mn) when
// `diacriticInsensitive`. Fold the query and the text the same way and search
// with plain unit comparison. When `indexMap` is given it receives, for every
// unit of the result, the offset in `text` of the character that unit came
// from (so indexMap->size() == result.size()).
QString foldedForSearch(QStringView text, bool caseInsensitive, bool diacriticInsensitive,
                        QList<qsizetype> *indexMap = nullptr);

} // namespace TextCompare
