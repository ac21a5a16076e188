/*
 * Finds the first place in a text's prose that names one of the given titles, and can turn that
 * place into a wiki link. Titles are trimmed, folded and freed of duplicates, then a cheap
 * containment test rules out most work before one of two scans runs: one over lowered ASCII, one
 * over folded characters mapped back to the source. Both scans apply the same rules and must be
 * changed together: whole words with an optional plural ending, nothing inside code, links or
 * addresses, the earliest start, and the longest title at that start.
 */
#include "VarneCore/Search/MentionFinder.h"

#include "Platform/CharacterClass.h"
#include "Platform/Regex.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Search/SearchCharacters.h"
#include "VarneCore/Search/SearchFolding.h"

#include <algorithm>
#include <numeric>
#include <ostream>
#include <vector>

namespace MentionFinder {

namespace {

using Characters = QStringList;

// One string per user-perceived character, so that a title can be compared with the folded text
// index by index.
Characters characters(QStringView text)
{
    Characters list;
    SearchCharacters::forEach(text, [&](QStringView character, qsizetype) { list.append(character.toString()); });
    return list;
}

bool isLetterOrNumber(QStringView character)
{
    // Only the first code point decides, so a letter followed by combining marks is still a
    // letter.
    const char32_t c = CharacterClass::codePointAt(character, 0);
    return CharacterClass::isLetter(c) || CharacterClass::isNumber(c);
}

// Tells whether the title forms its plural with "es": after s, x, z, ch or sh. Only lower case is
// compared, so the title must be folded.
bool takesEs(const Characters &title)
{
    if (title.isEmpty())
        return false;
    const QString &last = title.last();
    if (last == u"s" || last == u"x" || last == u"z")
        return true;
    return title.size() >= 2 && last == u"h" && (title[title.size() - 2] == u"c" || title[title.size() - 2] == u"s");
}

// Returns the index just past the mention that starts at p, plural ending included, or nothing
// when the title does not stand there as a whole word.
std::optional<qsizetype> matchEnd(const Characters &title, qsizetype p, const QStringList &folded)
{
    const qsizetype n = title.size();
    const qsizetype size = folded.size();
    if (p + n > size)
        return std::nullopt;
    for (qsizetype i = 0; i < n; ++i) {
        if (folded[p + i] != title[i])
            return std::nullopt;
    }
    const qsizetype end = p + n;
    if (end == size || !isLetterOrNumber(folded[end]))
        return end;
    // Plural endings are allowed only for titles of more than three characters that end in a
    // letter or number. "note" is found in "notes" and "index" in "indexes", but "cat" is not
    // found in "cats".
    if (n > 3 && isLetterOrNumber(title.last())) {
        auto endsWord = [&](qsizetype at) { return at == size || !isLetterOrNumber(folded[at]); };
        if (folded[end] == u"s" && endsWord(end + 1))
            return end + 1;
        if (folded[end] == u"e" && end + 1 < size && folded[end + 1] == u"s" && endsWord(end + 2) && takesEs(title))
            return end + 2;
    }
    return std::nullopt;
}

// A filter ahead of the full search. It looks for the titles as mere substrings, so true promises
// nothing about word ends or prose, while false ends the search.
bool mightName(QStringView text, const QStringList &joinedTitles)
{
    if (SearchFolding::hasLettersFoundationDoesNotFold(text))
        return true;
    const bool titleBeyondAscii = std::any_of(joinedTitles.begin(), joinedTitles.end(), [](const QString &title) {
        return std::any_of(title.begin(), title.end(), [](QChar c) { return c.unicode() >= 0x80; });
    });
    bool textBeyondAscii = false;
    // Steps by code point, so a surrogate pair is read as one letter and not as two halves.
    for (qsizetype i = 0; i < text.size() && !textBeyondAscii;) {
        const char32_t c = CharacterClass::codePointAt(text, i);
        textBeyondAscii = c >= 0x80 && CharacterClass::isLetter(c);
        i += CharacterClass::utf16Length(c);
    }
    if (titleBeyondAscii || textBeyondAscii) {
        // Folded as the titles are (composed again afterwards, so Hangul stays whole).
        const QString folded = SearchFolding::fold(text);
        return std::any_of(joinedTitles.begin(), joinedTitles.end(),
                           [&](const QString &title) { return folded.contains(title); });
    }
    // Here the titles are pure ASCII and the text has no letters beyond it, so lowering A to Z is
    // enough. Bytes of longer UTF-8 sequences are 0x80 or above and are left alone.
    QByteArray bytes = text.toUtf8();
    for (char &c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    }
    return std::any_of(joinedTitles.begin(), joinedTitles.end(),
                       [&](const QString &title) { return bytes.contains(title.toUtf8()); });
}

const Regex &notProse()
{
    // Fenced blocks come first, so that backticks inside them are not paired as inline code; the
    // back reference makes a fence close with its own marker. Then follow inline code, wiki links
    // and embeds, Markdown links and images, text in angle brackets, and addresses with a scheme.
    static const Regex regex = Regex::shared(u"^(```|~~~)[\\s\\S]*?^\\1[^\\n]*$"
                                             u"|`[^`\\n]+`"
                                             u"|!?\\[\\[[^\\]\\n]*\\]\\]"
                                             u"|!?\\[[^\\]\\n]*\\]\\([^)\\n]*\\)"
                                             u"|<[^>\\n]+>"
                                             u"|\\b[a-zA-Z][a-zA-Z0-9+.-]*://[^\\s)>\\]]+",
                                             Regex::AnchorsMatchLines);
    return regex;
}

const Regex &tableRow()
{
    // A line whose first character after blanks is "|". It is left out only for linking, because a
    // link may contain a "|", which a table reads as a cell border.
    static const Regex regex = Regex::shared(u"^[ \\t]*\\|[^\\n]*$", Regex::AnchorsMatchLines);
    return regex;
}

// One flag per character of the text (starting at `starts`): true where it is not prose. False
// when the patterns ran out of time, so that nothing is taken for prose on a guess.
bool proseMask(QStringView text, const QList<qsizetype> &starts, bool forLinking, std::vector<bool> &mask)
{
    std::vector<TextRange> ranges;
    const Regex::Budget budget{0.5, std::nullopt};
    auto collect = [&](const Regex &regex) {
        return regex.enumerateMatches(text, std::nullopt, [&](const Regex::Match &match) {
            ranges.push_back(match.range);
            return true;
        }, budget);
    };
    if (collect(notProse()) == Regex::Outcome::budgetExceeded)
        return false;
    if (forLinking && collect(tableRow()) == Regex::Outcome::budgetExceeded)
        return false;
    // The two patterns are collected one after the other, while the sweep below needs the ranges
    // by start.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TextRange &a, const TextRange &b) { return a.location < b.location; });
    mask.assign(std::size_t(starts.size()), false);
    std::size_t next = 0;
    qsizetype reach = -1; // the furthest end of the ranges begun so far
    for (qsizetype k = 0; k < starts.size(); ++k) {
        const qsizetype position = starts[k];
        // Keeps the furthest end, since a short range may lie within a longer one: with 0 to 20
        // and 2 to 5, position 7 is still marked. Ends are exclusive, so the character at reach is
        // prose again.
        while (next < ranges.size() && ranges[next].location <= position)
            reach = std::max(reach, ranges[next++].end());
        mask[std::size_t(k)] = position < reach;
    }
    return true;
}

} // namespace

QStringList usable(const QStringList &titles)
{
    QStringList kept;
    QStringList foldedKept;
    for (const QString &title : titles) {
        const QString trimmed = TextTrim::trimmed(title, TrimSet::whitespaceAndNewlines);
        const QString folded = SearchFolding::fold(trimmed);
        // Length and duplicates are judged on the folded form, but the trimmed spelling is kept.
        // Of "Note" and " note " the first one stays, and titles under three characters are
        // dropped.
        if (SearchCharacters::count(folded) < 3 || foldedKept.contains(folded))
            continue;
        kept.append(trimmed);
        foldedKept.append(folded);
    }
    return kept;
}

// The general scan, for text or titles beyond plain ASCII. It matches on folded characters and
// uses the origin map to get back to source characters, whose boundaries give the UTF-16 range.
std::optional<Mention> firstMentionFoldingAll(const QStringList &titles, QStringView text, bool forLinking)
{
    const QStringList names = usable(titles);
    if (names.isEmpty() || text.isEmpty())
        return std::nullopt;
    QList<Characters> folded;
    QStringList joined;
    for (const QString &name : names) {
        joined.append(SearchFolding::fold(name));
        folded.append(characters(joined.last()));
    }
    if (!mightName(text, joined))
        return std::nullopt;

    const SearchFolding::Mapped mapped = SearchFolding::foldWithMap(text);
    const QStringList &F = mapped.folded;
    if (F.isEmpty())
        return std::nullopt;
    QList<qsizetype> starts = Graphemes::boundaries(text); // character positions, then the end
    bool masked = false; // the mask is made when a title first matches
    std::vector<bool> flags;

    for (qsizetype p = 0; p < F.size(); ++p) {
        const bool startsTitle =
            std::any_of(folded.begin(), folded.end(), [&](const Characters &title) { return !title.isEmpty() && title[0] == F[p]; });
        if (!startsTitle)
            continue;
        // A mention must not start within a word, nor in the middle of a source character that
        // folds to several entries.
        if (p > 0 && (isLetterOrNumber(F[p - 1]) || mapped.origin[p - 1] == mapped.origin[p]))
            continue;
        qsizetype bestFirst = -1, bestLast = -1;
        for (const Characters &title : folded) {
            const auto end = matchEnd(title, p, F);
            if (!end)
                continue;
            const qsizetype first = mapped.origin[p];
            // The last source character of the mention, inclusive, because matchEnd's result is
            // one past it.
            const qsizetype last = mapped.origin[*end - 1];
            if (!masked) {
                masked = true;
                // If the mask can't be finished within its budget, no mention is reported. The
                // boundary list ends with the text's end, which is no character and is cut off
                // here.
                if (!proseMask(text, starts.first(starts.size() - 1), forLinking, flags))
                    return std::nullopt;
            }
            // A single marked character rules out this title, but a shorter one at the same place
            // may still fit.
            if (std::any_of(flags.begin() + first, flags.begin() + last + 1, [](bool marked) { return marked; }))
                continue;
            // Strictly longer wins, so of two equally long mentions the title listed first is
            // kept.
            if (bestFirst < 0 || last - first > bestLast - bestFirst) {
                bestFirst = first;
                bestLast = last;
            }
        }
        // Returning here makes an earlier start beat a longer title further on. The index bestLast
        // + 1 is valid because the boundaries include the end of the text.
        if (bestFirst >= 0) {
            const qsizetype from = starts[bestFirst];
            const qsizetype to = starts[bestLast + 1];
            return Mention{{from, to - from}, text.sliced(from, to - from).toString()};
        }
    }
    return std::nullopt;
}

namespace {

// ASCII without carriage returns: every character is a grapheme of its own and folds to its
// lower case, so a title is sought in the lowered text itself rather than in a fold of every
// character. Answers as the general search does.
bool isPlainAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c != u'\r'; });
}

bool isAsciiWordCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// Expects titles that are already folded and plain ASCII, as firstMention passes them.
std::optional<Mention> firstMentionInAscii(const QStringList &titles, QStringView text, bool forLinking)
{
    const qsizetype size = text.size();
    // Same length as the text, so an index into one is an index into the other.
    QString lower(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = text[i].unicode();
        lower[i] = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
    }
    auto endsWord = [&](qsizetype at) { return at == size || !isAsciiWordCharacter(lower[at]); };
    auto takesEs = [](const QString &title) {
        const QChar last = title.back();
        return last == u's' || last == u'x' || last == u'z'
               || (title.size() >= 2 && last == u'h' && (title[title.size() - 2] == u'c' || title[title.size() - 2] == u's'));
    };
    bool masked = false;
    std::vector<bool> flags;
    for (qsizetype p = 0; p < size; ++p) {
        if (p > 0 && isAsciiWordCharacter(lower[p - 1]))
            continue;
        qsizetype bestFirst = -1, bestLast = -1;
        for (const QString &title : titles) {
            const qsizetype n = title.size();
            if (n == 0 || lower[p] != title[0] || p + n > size || QStringView(lower).sliced(p, n) != title)
                continue;
            qsizetype end = p + n;
            // The plural rule of matchEnd, written for single units. Titles of up to three
            // characters, or ending in something other than a letter or digit, must be followed by
            // a word end.
            if (!endsWord(end)) {
                if (n <= 3 || !isAsciiWordCharacter(title.back()))
                    continue;
                if (lower[end] == u's' && endsWord(end + 1))
                    end += 1;
                else if (lower[end] == u'e' && end + 1 < size && lower[end + 1] == u's' && endsWord(end + 2) && takesEs(title))
                    end += 2;
                else
                    continue;
            }
            const qsizetype last = end - 1;
            if (!masked) {
                masked = true;
                // In plain ASCII the character positions are simply 0, 1, 2 and so on up to size -
                // 1.
                QList<qsizetype> starts(size);
                std::iota(starts.begin(), starts.end(), qsizetype(0));
                if (!proseMask(text, starts, forLinking, flags))
                    return std::nullopt;
            }
            if (std::any_of(flags.begin() + p, flags.begin() + last + 1, [](bool marked) { return marked; }))
                continue;
            // With "data" and "data flow" on the text "data flow", the spans compare as 3 and 8,
            // so the longer title replaces the shorter.
            if (bestFirst < 0 || last - p > bestLast - bestFirst) {
                bestFirst = p;
                bestLast = last;
            }
        }
        if (bestFirst >= 0)
            return Mention{{bestFirst, bestLast + 1 - bestFirst}, text.sliced(bestFirst, bestLast + 1 - bestFirst).toString()};
    }
    return std::nullopt;
}

} // namespace

std::optional<Mention> firstMention(const QStringList &titles, QStringView text, bool forLinking)
{
    const QStringList names = usable(titles);
    if (names.isEmpty() || text.isEmpty())
        return std::nullopt;
    QStringList joined;
    for (const QString &name : names)
        joined.append(SearchFolding::fold(name));
    if (!mightName(text, joined))
        return std::nullopt;
    // The quick scan needs both sides plain: one title beyond ASCII sends the whole search through
    // the general one.
    if (isPlainAscii(text) && std::all_of(joined.begin(), joined.end(), isPlainAscii))
        return firstMentionInAscii(joined, text, forLinking);
    // Gets the titles as given, since the general scan cleans and folds them itself.
    return firstMentionFoldingAll(titles, text, forLinking);
}

// Replaces only the first mention and leaves the rest of the text as it was; without a mention it
// returns nothing, not the unchanged text.
std::optional<QString> linkingFirstMention(const QStringList &titles, const QString &title, QStringView text)
{
    const std::optional<Mention> mention = firstMention(titles, text, true);
    if (!mention)
        return std::nullopt;
    // The text's own spelling stays visible: title "Note" and the text "Two notes." give "Two
    // [[Note|notes]].", while an exact "Note" becomes "[[Note]]".
    const QString link = mention->text == title ? u"[["_qs + title + u"]]"_qs
                                                : u"[["_qs + title + u'|' + mention->text + u"]]"_qs;
    QString result = text.toString();
    result.replace(mention->range.location, mention->range.length, link);
    return result;
}

} // namespace MentionFinder

void PrintTo(const MentionFinder::Mention &mention, std::ostream *os)
{
    *os << '{' << mention.range.location << ", " << mention.range.length << ", \"" << mention.text.toStdString()
        << "\"}";
}
