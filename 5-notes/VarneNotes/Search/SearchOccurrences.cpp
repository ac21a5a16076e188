/*
 * Finds the words of a query in a text and turns each hit into a one-line excerpt with the hit's
 * place inside it. matchRanges does the matching on a lower-cased, folded copy whose offsets must
 * stay those of the text, since its ranges are applied to the text itself. It drops hits that
 * touch an image or begin inside a word, and sorts the rest by position. scan maps those ranges to
 * lines and cuts the excerpts, attributed marks the hit in one excerpt, and SearchMatchCount needs
 * only the number of ranges.
 */
#include "VarneNotes/Search/SearchOccurrences.h"

#include "Platform/CharacterClass.h"
#include "Platform/Regex.h"
#include "Platform/TextTrim.h"
#include "VarneNotes/Search/SearchFolding.h"
#include "VarneNotes/Search/SearchQueryParser.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <ostream>

namespace SearchOccurrences {

namespace {

// Counted in UTF-16 units on each side of the match, not in characters or words.
constexpr qsizetype contextUnits = 60;

// Lower case one code point at a time, keeping a code point whose lower case takes another number
// of units, so that every offset of the copy is an offset of the text (full lower-casing would
// turn "İ" into two units and move every later match).
QString lowercasedInPlace(const QString &text)
{
    QString copy = text;
    char16_t *units = nullptr;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = CharacterClass::codePointAt(text, i);
        const qsizetype width = CharacterClass::utf16Length(c);
        char32_t lower = c;
        if (c >= u'A' && c <= u'Z')
            lower = c + 32;
        else if (c >= 0x80)
            lower = char32_t(u_tolower(UChar32(c)));
        if (lower != c && CharacterClass::utf16Length(lower) == width) {
            // data() detaches the copy from the text it shares, so it is called at the first
            // change only: a text with nothing to lower is never duplicated.
            if (!units)
                units = reinterpret_cast<char16_t *>(copy.data());
            if (width == 1) {
                units[i] = char16_t(lower);
            } else {
                units[i] = QChar::highSurrogate(lower);
                units[i + 1] = QChar::lowSurrogate(lower);
            }
        }
        i += width;
    }
    return copy;
}

QList<TextRange> imageSpans(const QString &text)
{
    if (!text.contains(u"!["))
        return {};
    // Matches ![alt](target) and ![[target]]. The alt text may be empty but a target may not, and
    // no part runs over a line feed.
    static const Regex image = Regex::shared(u"!\\[([^\\]\\n]*)\\]\\(([^)\\n]+)\\)|!\\[\\[([^\\]\\n]+)\\]\\]");
    QList<TextRange> spans;
    for (const Regex::Match &match : image.matches(text))
        spans.append(match.range);
    return spans;
}

bool startsAWord(TextRange range, const QString &copy)
{
    if (range.location == 0)
        return true;
    const QChar before = copy[range.location - 1];
    // Half of a surrogate pair is not classified: whatever code point it belongs to, the match
    // counts as starting a word.
    if (before.isSurrogate())
        return true;
    return !CharacterClass::isAlphanumeric(before.unicode());
}

bool isLineBreak(char16_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Where each line starts, then the end of the text (line breaks: LF, CR, CR LF, NEL, LS, PS).
QList<qsizetype> lineStarts(const QString &text)
{
    // For "a\r\nb" the list is 0, 3, 4: CR LF is stepped over as one break, and the end of the
    // text closes the last line.
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        else if (!(c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029))
            continue;
        starts.append(i + 1);
    }
    // A text that ends in a break, or is empty, already has its end in the list, and it is not
    // added twice.
    if (starts.last() != text.size())
        starts.append(text.size());
    return starts;
}

std::pair<QString, TextRange> context(TextRange match, const QString &text, qsizetype lineStart, qsizetype lineEnd)
{
    while (lineEnd > lineStart && isLineBreak(text[lineEnd - 1].unicode()))
        --lineEnd;
    // With exactly 60 units before the match the line is shown from its start; from 61 on, the
    // ellipsis stands for at least one unit.
    const bool cutBefore = match.location - lineStart >= contextUnits + 1;
    const bool cutAfter = lineEnd - match.end() >= contextUnits + 1;
    const qsizetype start = cutBefore ? match.location - contextUnits : lineStart;
    // The end never falls before the match's own end, even when stripping the breaks has moved
    // lineEnd back.
    const qsizetype end = std::max(cutAfter ? match.end() + contextUnits : lineEnd, match.end());
    const QStringView excerpt = QStringView(text).sliced(start, end - start);
    const QStringView trimmedFront = TextTrim::trimmedStartView(excerpt, TrimSet::whitespace);
    const qsizetype leading = excerpt.size() - trimmedFront.size();
    const QString prefix = cutBefore ? u"\u2026"_qs : QString();
    const QString line = prefix + TextTrim::trimmed(excerpt, TrimSet::whitespace) + (cutAfter ? u"\u2026"_qs : QString());
    // The match is placed again within the finished line. For a match 100 units into its line,
    // start is 40 units in; if the excerpt then opens with two spaces, the place is 100 - 40 - 2 +
    // 1 = 59, the 1 being the ellipsis.
    return {line, TextRange{match.location - start - leading + prefix.size(), match.length}};
}

} // namespace

QList<TextRange> matchRanges(QStringView query, const QString &text, qsizetype limit)
{
    const QStringList tokens = SearchQueryParser::washTokens(query);
    if (tokens.isEmpty() || limit <= 0)
        return {};
    const QString copy = SearchFolding::foldingUnits(lowercasedInPlace(text));
    const QList<TextRange> pictures = imageSpans(text);
    QStringList terms;
    for (const QString &token : tokens)
        terms += SearchFolding::spellings(token);

    QList<TextRange> ranges;
    // The cap is exact: once reached, later terms add nothing.
    for (const QString &term : terms) {
        if (ranges.size() >= limit)
            break;
        qsizetype start = 0;
        while (start < copy.size()) {
            const qsizetype at = copy.indexOf(term, start);
            if (at < 0)
                break;
            const TextRange range{at, term.size()};
            // Moved on before the tests below, so that a rejected hit is not found again forever.
            start = range.end();
            const bool inPicture = std::any_of(pictures.begin(), pictures.end(), [&](const TextRange &picture) {
                // Both ranges exclude their end, so a hit that merely touches a picture is kept.
                return range.location < picture.end() && picture.location < range.end();
            });
            if (inPicture || !startsAWord(range, copy))
                continue;
            ranges.append(range);
            if (ranges.size() >= limit)
                break;
        }
    }
    // Hits were gathered term by term. Those of different terms may overlap; where two start at
    // the same place, the earlier term's stays first.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TextRange &a, const TextRange &b) { return a.location < b.location; });
    return ranges;
}

QList<Occurrence> scan(QStringView query, const QString &text, qsizetype limit)
{
    // Twice the limit is asked for because the cap fills in term order. With limit 2, a first term
    // at 10, 20 and 30 still leaves room for a second term at 5, and after sorting 5 and 10 are
    // listed.
    const QList<TextRange> ranges = matchRanges(query, text, 2 * limit);
    if (ranges.isEmpty())
        return {};
    const QList<qsizetype> starts = lineStarts(text);
    QList<Occurrence> occurrences;
    for (qsizetype j = 0; j < ranges.size() && j < limit; ++j) {
        const TextRange range = ranges[j];
        // The last line start at or before the match: with starts 0, 3, 4 and a match at 3,
        // upper_bound gives index 2, so line is 1 and the number reported is 2.
        const qsizetype line = std::upper_bound(starts.begin(), starts.end(), range.location) - starts.begin() - 1;
        const qsizetype lineEnd = line + 1 < starts.size() ? starts[line + 1] : text.size();
        auto [excerpt, place] = context(range, text, starts[line], lineEnd);
        occurrences.append({j, line + 1, excerpt, place});
    }
    return occurrences;
}

SnippetMarkup::Attributed attributed(const Occurrence &occurrence)
{
    SnippetMarkup::Attributed result{occurrence.line, {}};
    const TextRange range = occurrence.matchInLine;
    // A range that is empty or does not fit the line is left out, and the line comes back without
    // emphasis.
    if (range.location >= 0 && range.length > 0 && range.end() <= occurrence.line.size())
        result.stronglyEmphasized.append(range);
    return result;
}

} // namespace SearchOccurrences

qsizetype SearchMatchCount::count(QStringView query, const QString &text)
{
    // The count stops at 1000, so that result means 1000 or more.
    return SearchOccurrences::matchRanges(query, text, 1000).size();
}

void PrintTo(const SearchOccurrences::Occurrence &occurrence, std::ostream *os)
{
    *os << '{' << occurrence.id << ", line " << occurrence.lineNumber << ", \"" << occurrence.line.toStdString()
        << "\", " << occurrence.matchInLine.location << '+' << occurrence.matchInLine.length << '}';
}
