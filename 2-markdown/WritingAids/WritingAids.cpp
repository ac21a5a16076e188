/*
 * Finds marks, sentences and counts in a text and reports them in that text's own offsets. The
 * excluded units are first blanked one for one, then an engine runs over the result, so no offset
 * has to be mapped back. The overload for a stretch slices it out, clips the ranges to it,
 * analyses the slice and shifts the findings by the stretch's start. Plain counting has engines of
 * its own without categories or word lists, apart from the shared one that follows the caller's
 * options.
 */
#include "WritingAids/WritingAids.h"

#include "WritingAids/Tokenizer.h"
#include "WritingAids/WritingAidsEngine.h"
#include "WritingAids/WritingAidsTagger.h"
#include "WritingAids/WritingAidsWordLists.h"

#include "Platform/TextLines.h"

#include <ostream>

namespace WritingAids {

// The length stays the same, which keeps offsets valid. Line breaks survive because the engine
// splits the text into units by line.
QString masked(const QString &text, const QList<TextRange> &excluding)
{
    QString out = text;
    const qsizetype n = out.size();
    QChar *data = out.data();
    for (const TextRange &r : excluding) {
        if (r.location >= n || r.length <= 0)
            continue;
        const qsizetype from = std::max<qsizetype>(r.location, 0);
        // Comparing the length with what is left avoids adding it to the location when it is huge.
        // With 10 units, {8, 5} blanks 8 to 10 and {-3, 5} blanks 0 to 2.
        const qsizetype to = r.length >= n - r.location ? n : std::max<qsizetype>(r.location + r.length, 0);
        for (qsizetype i = from; i < to; ++i)
            if (data[i] != u'\n' && data[i] != u'\r')
                data[i] = u' ';
    }
    return out;
}

Analysis analysis(const QString &text, const QList<TextRange> &excluding, const QList<TextRange> &sentenceLengthExcluding,
                  const WritingAidsOptions &options)
{
    const QString units = masked(text, excluding);
    return Engine::shared(options)->run(units, sentenceLengthExcluding);
}

Analysis analysis(const QString &string, TextRange range, const QList<TextRange> &excluding,
                  const QList<TextRange> &sentenceLengthExcluding, const WritingAidsOptions &options)
{
    const qsizetype from = std::clamp<qsizetype>(range.location, 0, string.size());
    // The lower bound is the clamped start, so a range beyond the string gives an empty slice and
    // not a negative length. For 10 units, {8, 5} becomes 8 to 10.
    const qsizetype to = std::clamp<qsizetype>(range.end(), from, string.size());
    const TextRange clamped{from, to - from};
    Analysis local = analysis(string.sliced(from, to - from), clipped(excluding, clamped),
                              clipped(sentenceLengthExcluding, clamped), options);
    // The engine saw the slice alone, so its findings count from 0 and have to move by the slice's
    // start.
    for (WritingAidMark &m : local.marks)
        m = m.shifted(from);
    for (WritingAidSentence &s : local.sentences)
        s = s.shifted(from);
    return local;
}

QList<WritingAidMark> analyse(const QString &text, const QList<TextRange> &excluding,
                              const QList<TextRange> &sentenceLengthExcluding, const WritingAidsOptions &options)
{
    return analysis(text, excluding, sentenceLengthExcluding, options).marks;
}

namespace {
// No categories and no patterns: the engine then makes no marks but still collects sentences and
// counts.
const WritingAidsOptions &countingOnly()
{
    static const WritingAidsOptions options({}, WritingAidsCustomPatterns::none(), {});
    return options;
}
} // namespace

QList<WritingAidSentence> sentences(const QString &text, const QList<TextRange> &excluding,
                                    const QList<TextRange> &sentenceLengthExcluding)
{
    // An engine of its own: counting must not evict the editors' cached engine.
    static const Engine engine(countingOnly(), WritingAidsWordLists());
    return engine.run(masked(text, excluding), sentenceLengthExcluding).sentences;
}

WritingAidReadability readability(const QString &text, const QList<TextRange> &excluding,
                                  const QList<TextRange> &sentenceLengthExcluding)
{
    static const Engine engine(countingOnly(), WritingAidsWordLists());
    return engine.run(masked(text, excluding), sentenceLengthExcluding).counts.readability();
}

// Walks line by line and closes the open block at a blank line or at the end of the string.
// "a\n\nb\nc" gives {0, 1} and {3, 3}.
QList<TextRange> blocks(const QString &string)
{
    QList<TextRange> out;
    const qsizetype n = string.size();
    qsizetype location = 0;
    qsizetype blockStart = -1; // none open
    qsizetype blockEnd = 0;
    while (location < n) {
        const TextLines::LineBounds bounds = TextLines::lineBounds(string, TextRange{location, 0});
        bool blank = true;
        for (qsizetype i = bounds.start; i < bounds.contentsEnd && blank; ++i) {
            const QChar c = string[i];
            // Spaces, tabs and stray carriage returns alone still make a line blank.
            blank = c == u' ' || c == u'\t' || c == u'\r';
        }
        if (blank) {
            if (blockStart >= 0)
                out.append({blockStart, blockEnd - blockStart});
            blockStart = -1;
        } else {
            if (blockStart < 0)
                blockStart = bounds.start;
            blockEnd = bounds.contentsEnd;
        }
        // A line end that does not advance would loop forever.
        if (bounds.end <= location)
            break;
        location = bounds.end;
    }
    if (blockStart >= 0)
        out.append({blockStart, blockEnd - blockStart});
    return out;
}

QList<TextRange> clipped(const QList<TextRange> &ranges, TextRange to)
{
    QList<TextRange> out;
    // The order of the input is kept. {5, 10} clipped to {8, 4} overlaps in {8, 4} and comes out
    // as {0, 4}.
    for (const TextRange &r : ranges)
        if (const std::optional<TextRange> overlap = r.intersection(to); overlap && overlap->length > 0)
            out.append({overlap->location - to.location, overlap->length});
    return out;
}

// Ignored strings, exceptions and phrases are compared in this form, so case and the punctuation
// between words do not matter. Text without words gives an empty key.
QString normalisedKey(const QString &string)
{
    QString out;
    for (const Tokenizer::Token &t : Tokenizer::tokens(string, 0, string.size())) {
        if (!out.isEmpty())
            out.append(u' ');
        out.append(t.lower);
    }
    return out;
}

// A plain lookup of lower forms; the words around do not influence it.
bool taggerFindsAdverb(const QString &string)
{
    const QSet<QString> &lexicon = WritingAidsTagger::adverbs();
    for (const Tokenizer::Token &t : Tokenizer::tokens(string, 0, string.size()))
        if (lexicon.contains(t.lower))
            return true;
    return false;
}

// The sample sentence holds "quickly", which a working lexicon should know. The answer is kept for
// the life of the process.
bool adverbTaggingAvailable()
{
    static const bool available = taggerFindsAdverb(QStringLiteral("She walked quickly to the door and smiled."));
    return available;
}

QSet<WritingAidCategory> unavailableCategories()
{
    using C = WritingAidCategory;
    QSet<C> out;
    if (!adverbTaggingAvailable())
        out.insert(C::adverb);
    // Passive is in this group because its irregular participles and its exceptions come from the
    // lists. Repeated words, sentence lengths and the writer's own patterns work without them.
    if (!WritingAidsWordLists::shared().isLoaded)
        out.unite(QSet<C>{C::filler, C::hedge, C::redundancy, C::cliche, C::complexWord, C::passive});
    return out;
}

} // namespace WritingAids

void PrintTo(const WritingAids::Analysis &analysis, std::ostream *os)
{
    *os << analysis.marks.size() << " marks, " << analysis.sentences.size() << " sentences, counts {"
        << analysis.counts.characters << ", " << analysis.counts.words << ", " << analysis.counts.sentences << "}";
}
