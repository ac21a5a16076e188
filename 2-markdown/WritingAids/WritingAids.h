#pragma once

#include "WritingAids/WritingAidCategory.h"

#include "Platform/TextRange.h"

#include <QList>
#include <QSet>
#include <QString>

#include <iosfwd>

// The front door of the prose checker: blanks out what is not prose, runs the engine for the
// options and hands back marks, sentences and counts.
namespace WritingAids {

struct Analysis {
    QList<WritingAidMark> marks; // by range.location
    QList<WritingAidSentence> sentences;
    WritingAidCounts counts;
    bool operator==(const Analysis &) const = default;
};

Analysis analysis(const QString &text, const QList<TextRange> &excluding, const QList<TextRange> &sentenceLengthExcluding,
                  const WritingAidsOptions &options);
// A stretch of a larger string; ranges in and out are relative to the whole string.
Analysis analysis(const QString &string, TextRange range, const QList<TextRange> &excluding,
                  const QList<TextRange> &sentenceLengthExcluding, const WritingAidsOptions &options);
QList<WritingAidMark> analyse(const QString &text, const QList<TextRange> &excluding,
                              const QList<TextRange> &sentenceLengthExcluding, const WritingAidsOptions &options);
QList<WritingAidSentence> sentences(const QString &text, const QList<TextRange> &excluding,
                                    const QList<TextRange> &sentenceLengthExcluding);
WritingAidReadability readability(const QString &text, const QList<TextRange> &excluding,
                                  const QList<TextRange> &sentenceLengthExcluding);

// Blank-line-separated blocks, from the first unit of a block's first line to the end of its
// last line's content.
QList<TextRange> blocks(const QString &string);
// Each range intersected with `to`, empty ones dropped, made relative to it.
QList<TextRange> clipped(const QList<TextRange> &ranges, TextRange to);
// The text with every excluded unit but line feeds and carriage returns made a space.
QString masked(const QString &text, const QList<TextRange> &excluding);

// The words' lower forms joined by single spaces.
QString normalisedKey(const QString &string);

// The categories this machine cannot offer, computed afresh.
QSet<WritingAidCategory> unavailableCategories();
// Whether the part-of-speech lexicon finds adverbs at all; probed once per process.
bool adverbTaggingAvailable();
bool taggerFindsAdverb(const QString &string);

} // namespace WritingAids

void PrintTo(const WritingAids::Analysis &analysis, std::ostream *os);
