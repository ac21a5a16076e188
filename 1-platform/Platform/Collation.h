#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// Orders for names and titles shown to people, through ICU collators of the current locale
// (the process's ICU default, taken from LANG/LC_* at first use; the C and POSIX locales take
// the root collation). Every comparison ends on the
// texts' code-point order, so two different texts never compare equal.
namespace Collation {

enum class Kind {
    // As file browsers sort: letter case ignored, accents not, runs of digits by value
    // ("Note 2" before "Note 10").
    standard,
    // Letter case ignored, digits as characters.
    caseInsensitive,
};

// <0, 0 or >0; 0 only for identical texts.
int compare(Kind kind, QStringView a, QStringView b);
inline bool lessThan(Kind kind, QStringView a, QStringView b) { return compare(kind, a, b) < 0; }

// The collator's sort key: comparing two keys bytewise gives the collator's order without the
// code-point tie-break (equal keys then fall back to TextCompare::compareCodePoints). For sorting
// many items, where each key is made once.
QByteArray sortKey(Kind kind, QStringView text);


} // namespace Collation
