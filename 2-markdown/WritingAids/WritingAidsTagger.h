#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Parts of speech from a word lexicon: the adverbs of WordNet's index, converted at build time
// into "Lexicon/adverbs.txt" of the writing aids' bundle (one lower-case word a line).
namespace WritingAidsTagger {

// The adverbs, loaded once per process; empty when the lexicon is missing.
const QSet<QString> &adverbs();
// Reads a lexicon file; none when it is missing or holds no word.
std::optional<QSet<QString>> load(const QString &path);

} // namespace WritingAidsTagger
