#pragma once
#include <QList>
#include <QString>
#include <QStringView>

// Text comparison of the special-character palette: two texts are the same entry when they are
// canonically equivalent. Stored texts are never rewritten; only the keys are normalised.
namespace SpecialCharacterText {
// The canonical decomposition (NFD) of the text, used as a hash and comparison key.
QString canonicalKey(QStringView text);
bool equivalent(QStringView a, QStringView b);
// Position of the first entry equivalent to `text`, -1 when there is none.
qsizetype indexOf(const QList<QString> &entries, QStringView text);
// The text's extended grapheme clusters in order.
QList<QString> clusters(QStringView text);
// Unicode scalar values in order (a lone surrogate stands for itself).
QList<char32_t> scalars(QStringView text);
}
