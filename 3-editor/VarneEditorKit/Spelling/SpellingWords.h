#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QStringView>

#include <optional>

// The words a spelling check reads in a text: the word segments of Unicode's rules (through
// QTextBoundaryFinder), so an apostrophe inside a word keeps it whole ("don't", "l'homme"), that
// hold a letter and no digit.
namespace SpellingWords {

QList<TextRange> words(QStringView text);
// The word holding `location` (its end included), if any.
std::optional<TextRange> wordAt(QStringView text, qsizetype location);

} // namespace SpellingWords
