#include "VarneNotes/Search/MentionFinder.h"

#include "Platform/CharacterClass.h"
#include "Platform/Regex.h"
#include "Platform/TextTrim.h"
#include "VarneNotes/Search/SearchCharacters.h"
#include "VarneNotes/Search/SearchFolding.h"

#include <QElapsedTimer>

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <ostream>
#include <vector>

namespace MentionFinder {

namespace {

using Characters = QStringList;

Characters characters(QStringView text)
{
    Characters list;
    SearchCharacters::forEach(text, [&](QStringView character, qsizetype) { list.append(character.toString()); });
    return list;
}

bool isLetterOrNumber(QStringView character)
{
    const char32_t c = CharacterClass::codePointAt(character, 0);
    return CharacterClass::isLetter(c) || CharacterClass::isNumber(c);
}

bool takesEs(const Characters &title)
{
    if (title.isEmpty())
        return false;
    const QString &last = title.last();
    if (last == u"s" || last == u"x" || last == u"z")
        return true;
    return title.size() >= 2 && last == u"h" && (title[title.size() - 2] == u"c" || title[title.size() - 2] == u"s");
}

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
    if (n > 3 && isLetterOrNumber(title.last())) {
        auto endsWord = [&](qsizetype at) { return at == size || !isLetterOrNumber(folded[at]); };
        if (folded[end] == u"s" && endsWord(end + 1))
            return end + 1;
        if (folded[end] == u"e" && end + 1 < size && folded[end + 1] == u"s" && endsWord(end + 2) && takesEs(title))
            return end + 2;
    }
    return std::nullopt;
}

// Whether an ASCII text holds a folded ASCII title at all, letter case aside.
bool mightNameAscii(QStringView text, const QStringList &joinedTitles)
{
    QByteArray bytes = text.toLatin1();
    for (char &c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    }
    return std::any_of(joinedTitles.begin(), joinedTitles.end(),
                       [&](const QString &title) { return bytes.contains(title.toLatin1()); });
}

const Regex &notProse()
{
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
    static const Regex regex = Regex::shared(u"^[ \\t]*\\|[^\\n]*$", Regex::AnchorsMatchLines);
    return regex;
}

// One flag per UTF-16 unit of the text: true where it is not prose (a character is not prose
// when its first unit is not). False when the patterns ran out of time, so that nothing is
// taken for prose on a guess.
bool proseMask(QStringView text, bool forLinking, std::vector<bool> &mask)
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
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TextRange &a, const TextRange &b) { return a.location < b.location; });
    mask.assign(std::size_t(text.size()), false);
    std::size_t next = 0;
    qsizetype reach = -1; // the furthest end of the ranges begun so far
    for (qsizetype position = 0; position < text.size(); ++position) {
        while (next < ranges.size() && ranges[next].location <= position)
            reach = std::max(reach, ranges[next++].end());
        mask[std::size_t(position)] = position < reach;
    }
    return true;
}

// Whether a position of the text is not prose, as proseMask says, found lazily: the patterns
// are run only as far as the positions asked about (a note's first mention is usually near its
// start), resuming where they stopped. Positions may be asked in any order.
class ProseRanges
{
public:
    ProseRanges(QStringView text, bool forLinking) : m_text(text), m_count(forLinking ? 2 : 1)
    {
        m_timer.start();
    }

    // None when the patterns ran out of time.
    std::optional<bool> notProseAt(qsizetype position)
    {
        for (int k = 0; k < m_count; ++k) {
            if (!advance(m_lanes[k], k == 0 ? notProse() : tableRow(), position))
                return std::nullopt;
        }
        for (int k = 0; k < m_count; ++k) {
            const Lane &lane = m_lanes[k];
            // The last range starting at or before the position, and the furthest end up to it.
            const auto after = std::upper_bound(lane.starts.begin(), lane.starts.end(), position);
            if (after != lane.starts.begin() && lane.reach[std::size_t(after - lane.starts.begin() - 1)] > position)
                return true;
        }
        return false;
    }

private:
    struct Lane {
        std::vector<qsizetype> starts;
        std::vector<qsizetype> reach; // the furthest end of the ranges up to each
        qsizetype from = 0;           // where the pattern resumes
        std::optional<TextRange> pending; // found beyond the last position asked
        bool done = false;
    };

    void add(Lane &lane, TextRange range)
    {
        lane.starts.push_back(range.location);
        lane.reach.push_back(std::max(lane.reach.empty() ? qsizetype(-1) : lane.reach.back(), range.end()));
    }

    // Runs the pattern on until a match begins after the position; false past the budget.
    bool advance(Lane &lane, const Regex &regex, qsizetype position)
    {
        if (lane.pending) {
            if (lane.pending->location > position)
                return true;
            add(lane, *lane.pending);
            lane.from = lane.pending->end();
            lane.pending.reset();
        }
        if (lane.done)
            return true;
        const double left = budgetSeconds - double(m_timer.nsecsElapsed()) / 1e9;
        if (left <= 0)
            return false;
        const Regex::Outcome outcome = regex.enumerateMatches(
            m_text, TextRange{lane.from, m_text.size() - lane.from},
            [&](const Regex::Match &match) {
                if (match.range.location > position) {
                    lane.pending = match.range;
                    return false;
                }
                add(lane, match.range);
                lane.from = std::max(match.range.end(), match.range.location + 1);
                return true;
            },
            Regex::Budget{left, std::nullopt});
        if (outcome == Regex::Outcome::budgetExceeded)
            return false;
        lane.done = outcome != Regex::Outcome::stopped;
        return true;
    }

    static constexpr double budgetSeconds = 0.5;
    QStringView m_text;
    int m_count;
    Lane m_lanes[2];
    QElapsedTimer m_timer;
};

// The text folded once, as one string: each character of the text folded in turn (as
// SearchFolding::fold does), with, for every folded unit, the first unit of the character it
// came from, and whether a folded character begins there. Linear in the text's length.
struct FoldedText {
    QString folded;
    std::vector<qint32> source;   // per folded unit
    std::vector<bool> beginsHere; // per folded unit, and one past the end (true)
};

// The end of the character that begins at `at` (a boundary), sought in a short window that
// grows while the character reaches the window's end: the break iterator never starts over on
// the whole text, which for a long text costs more than the character itself.
qsizetype characterEndAt(QStringView text, qsizetype at)
{
    // The common case (a letter next to ASCII in Latin text): a unit of its own ends its
    // character unless it may join what follows (carriage return, prepended marks, Hangul
    // jamo, regional indicators, joiners) or a mark follows. The rest asks the break rules.
    const char16_t unit = text[at].unicode();
    if (at + 1 < text.size() && !QChar::isSurrogate(unit)) {
        const char32_t next = CharacterClass::codePointAt(text, at + 1);
        const auto here = UGraphemeClusterBreak(u_getIntPropertyValue(unit, UCHAR_GRAPHEME_CLUSTER_BREAK));
        const auto after = UGraphemeClusterBreak(u_getIntPropertyValue(UChar32(next), UCHAR_GRAPHEME_CLUSTER_BREAK));
        const bool mayJoin = here == U_GCB_CR || here == U_GCB_PREPEND || here == U_GCB_L || here == U_GCB_V
                             || here == U_GCB_T || here == U_GCB_LV || here == U_GCB_LVT
                             || here == U_GCB_REGIONAL_INDICATOR || here == U_GCB_ZWJ;
        const bool joined = after == U_GCB_EXTEND || after == U_GCB_ZWJ || after == U_GCB_SPACING_MARK;
        if (!mayJoin && !joined)
            return at + 1;
    }
    for (qsizetype window = 32;; window *= 2) {
        const QStringView part = text.sliced(at, std::min(window, text.size() - at));
        const qsizetype end = Graphemes::next(part, 0);
        if (end < part.size() || at + part.size() == text.size())
            return at + end;
    }
}

std::optional<FoldedText> foldedText(QStringView text)
{
    if (text.size() >= std::numeric_limits<qint32>::max())
        return std::nullopt;
    FoldedText result;
    result.folded.reserve(text.size());
    result.source.reserve(std::size_t(text.size()));
    result.beginsHere.reserve(std::size_t(text.size()) + 1);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // A run of plain ASCII (no carriage return, not before another unit) folds to its lower
        // case unit for unit, as SearchFolding does: written in one go.
        qsizetype end = i;
        while (end < n && text[end].unicode() < 0x80 && text[end] != u'\r'
               && (end + 1 == n || text[end + 1].unicode() < 0x80))
            ++end;
        if (end > i) {
            const qsizetype at = result.folded.size();
            result.folded.resize(at + (end - i));
            result.source.resize(std::size_t(at + (end - i)));
            QChar *out = result.folded.data() + at;
            qint32 *from = result.source.data() + at;
            for (qsizetype k = i; k < end; ++k) {
                const char16_t c = text[k].unicode();
                *out++ = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
                *from++ = qint32(k);
            }
            result.beginsHere.insert(result.beginsHere.end(), std::size_t(end - i), true);
            i = end;
            continue;
        }
        end = characterEndAt(text, i);
        const QStringView character = text.sliced(i, end - i);
        const qint32 from = qint32(i);
        SearchFolding::foldCharacters(character, [&](QStringView piece) {
            // The piece is one folded character.
            result.folded.append(piece);
            for (qsizetype k = 0; k < piece.size(); ++k) {
                result.source.push_back(from);
                result.beginsHere.push_back(k == 0);
            }
        });
        i = end;
    }
    result.beginsHere.push_back(true);
    return result;
}

// A folded title and where its characters begin (offset 0 left out, its length included).
struct FoldedTitle {
    QString text;
    std::vector<bool> beginsHere; // per unit offset 0…size
};

FoldedTitle foldedTitle(const QString &folded)
{
    FoldedTitle title{folded, std::vector<bool>(std::size_t(folded.size()) + 1, false)};
    SearchCharacters::forEach(folded, [&](QStringView character, qsizetype) {
        title.beginsHere[std::size_t(character.data() - folded.data())] = true;
    });
    title.beginsHere.back() = true;
    return title;
}

} // namespace

QStringList usable(const QStringList &titles)
{
    QStringList kept;
    QStringList foldedKept;
    for (const QString &title : titles) {
        const QString trimmed = TextTrim::trimmed(title, TrimSet::whitespaceAndNewlines);
        const QString folded = SearchFolding::fold(trimmed);
        if (SearchCharacters::count(folded) < 3 || foldedKept.contains(folded))
            continue;
        kept.append(trimmed);
        foldedKept.append(folded);
    }
    return kept;
}

namespace {

// The first mention in a text folded once (the titles folded already, each found in it).
// `folded` may hold the fold of a start of the text only (cut at a character boundary): then
// only a mention beginning before `decidedBefore` (folded units) is an answer, since a match or
// its following characters near the cut may look different in the whole text; `undecided` is
// set when the search gets there without one.
std::optional<Mention> firstMentionIn(const QStringList &joined, QStringView text, const FoldedText &folded,
                                      bool forLinking, qsizetype decidedBefore = -1, bool *undecided = nullptr)
{
    std::vector<FoldedTitle> titles;
    for (const QString &title : joined)
        titles.push_back(foldedTitle(title));
    const QString &F = folded.folded;
    const qsizetype size = F.size();
    // The folded character beginning at unit u, and where the next one begins.
    auto characterEnd = [&](qsizetype u) {
        qsizetype e = u + 1;
        while (!folded.beginsHere[std::size_t(e)])
            ++e;
        return e;
    };
    auto letterOrNumberAt = [&](qsizetype u) {
        return u < size && isLetterOrNumber(QStringView(F).sliced(u, characterEnd(u) - u));
    };
    auto isCharacter = [&](qsizetype u, char16_t c) {
        return u < size && F[u] == QChar(c) && folded.beginsHere[std::size_t(u + 1)];
    };
    ProseRanges ranges(text, forLinking); // run only as far as a title is found
    qsizetype previous = -1; // where the folded character before u begins
    for (qsizetype u = 0; u < size; previous = u, u = characterEnd(u)) {
        if (decidedBefore >= 0 && u >= decidedBefore) {
            *undecided = true;
            return std::nullopt;
        }
        if (previous >= 0
            && (folded.source[std::size_t(previous)] == folded.source[std::size_t(u)] || letterOrNumberAt(previous)))
            continue;
        qsizetype bestFirst = -1, bestEnd = -1;
        for (const FoldedTitle &title : titles) {
            const qsizetype n = title.text.size();
            if (n == 0 || u + n > size || QStringView(F).sliced(u, n) != title.text)
                continue;
            bool aligned = true;
            for (qsizetype k = 1; k <= n && aligned; ++k)
                aligned = folded.beginsHere[std::size_t(u + k)] == title.beginsHere[std::size_t(k)];
            if (!aligned)
                continue;
            // Whole words, or a plural in "s" or "es" of a title of more than three characters.
            qsizetype end = u + n;
            if (letterOrNumberAt(end)) {
                const qsizetype characters = std::count(title.beginsHere.begin() + 1, title.beginsHere.end(), true);
                qsizetype lastBegins = n - 1;
                while (!title.beginsHere[std::size_t(lastBegins)])
                    --lastBegins;
                const QStringView lastCharacter = QStringView(title.text).sliced(lastBegins);
                const bool takesEs = lastCharacter == u"s" || lastCharacter == u"x" || lastCharacter == u"z"
                                     || (lastCharacter == u"h" && lastBegins >= 1 && title.beginsHere[std::size_t(lastBegins - 1)]
                                         && (title.text[lastBegins - 1] == u'c' || title.text[lastBegins - 1] == u's'));
                if (characters <= 3 || !isLetterOrNumber(lastCharacter))
                    continue;
                if (isCharacter(end, u's') && !letterOrNumberAt(end + 1))
                    end += 1;
                else if (isCharacter(end, u'e') && isCharacter(end + 1, u's') && !letterOrNumberAt(end + 2) && takesEs)
                    end += 2;
                else
                    continue;
            }
            const qsizetype first = folded.source[std::size_t(u)];
            const qsizetype lastStart = folded.source[std::size_t(end - 1)];
            qsizetype sourceEnd = first;
            bool prose = true;
            while (prose && sourceEnd <= lastStart) {
                const std::optional<bool> marked = ranges.notProseAt(sourceEnd);
                if (!marked)
                    return std::nullopt;
                prose = !*marked;
                sourceEnd = Graphemes::next(text, sourceEnd);
            }
            if (!prose)
                continue;
            if (bestFirst < 0 || sourceEnd > bestEnd) {
                bestFirst = first;
                bestEnd = sourceEnd;
            }
        }
        if (bestFirst >= 0)
            return Mention{{bestFirst, bestEnd - bestFirst}, text.sliced(bestFirst, bestEnd - bestFirst).toString()};
    }
    return std::nullopt;
}

// The usable titles, folded as the text is.
QStringList foldedNames(const QStringList &titles)
{
    QStringList folded;
    for (const QString &name : usable(titles))
        folded.append(SearchFolding::fold(name));
    return folded;
}

} // namespace

std::optional<Mention> firstMentionFoldingAll(const QStringList &titles, QStringView text, bool forLinking)
{
    if (text.isEmpty())
        return std::nullopt;
    const QStringList joined = foldedNames(titles);
    if (joined.isEmpty())
        return std::nullopt;
    const std::optional<FoldedText> folded = foldedText(text);
    if (!folded || std::none_of(joined.begin(), joined.end(), [&](const QString &title) { return folded->folded.contains(title); }))
        return std::nullopt;
    return firstMentionIn(joined, text, *folded, forLinking);
}

std::optional<Mention> firstMentionByCharacters(const QStringList &titles, QStringView text, bool forLinking)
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
        if (p > 0 && (isLetterOrNumber(F[p - 1]) || mapped.origin[p - 1] == mapped.origin[p]))
            continue;
        qsizetype bestFirst = -1, bestLast = -1;
        for (const Characters &title : folded) {
            const auto end = matchEnd(title, p, F);
            if (!end)
                continue;
            const qsizetype first = mapped.origin[p];
            const qsizetype last = mapped.origin[*end - 1];
            if (!masked) {
                masked = true;
                if (!proseMask(text, forLinking, flags))
                    return std::nullopt;
            }
            if (std::any_of(starts.begin() + first, starts.begin() + last + 1,
                            [&](qsizetype at) { return bool(flags[std::size_t(at)]); }))
                continue;
            if (bestFirst < 0 || last - first > bestLast - bestFirst) {
                bestFirst = first;
                bestLast = last;
            }
        }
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

std::optional<Mention> firstMentionInAscii(const QStringList &titles, QStringView text, bool forLinking)
{
    const qsizetype size = text.size();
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
    ProseRanges ranges(text, forLinking); // run only as far as a title is found
    for (qsizetype p = 0; p < size; ++p) {
        if (p > 0 && isAsciiWordCharacter(lower[p - 1]))
            continue;
        qsizetype bestFirst = -1, bestLast = -1;
        for (const QString &title : titles) {
            const qsizetype n = title.size();
            if (n == 0 || lower[p] != title[0] || p + n > size || QStringView(lower).sliced(p, n) != title)
                continue;
            qsizetype end = p + n;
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
            bool prose = true;
            for (qsizetype at = p; prose && at <= last; ++at) {
                const std::optional<bool> marked = ranges.notProseAt(at);
                if (!marked)
                    return std::nullopt;
                prose = !*marked;
            }
            if (!prose)
                continue;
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
    if (text.isEmpty())
        return std::nullopt;
    const QStringList joined = foldedNames(titles);
    if (joined.isEmpty())
        return std::nullopt;
    if (isPlainAscii(text) && std::all_of(joined.begin(), joined.end(), isPlainAscii)) {
        if (!mightNameAscii(text, joined))
            return std::nullopt;
        return firstMentionInAscii(joined, text, forLinking);
    }
    // Any other text is folded once, and looked at only where a title is. A mention is mostly
    // near the start: a start of the text is folded first, and the whole only when the answer
    // lies beyond it. The margin keeps every title and the characters after it inside the start.
    constexpr qsizetype firstPart = 16384;
    qsizetype longest = 0;
    for (const QString &title : joined)
        longest = std::max(longest, title.size());
    if (text.size() > 2 * firstPart) {
        const qsizetype cut = Graphemes::next(text, firstPart - 1);
        const std::optional<FoldedText> start = foldedText(text.first(cut));
        if (start && std::any_of(joined.begin(), joined.end(), [&](const QString &title) { return start->folded.contains(title); })) {
            const qsizetype decidedBefore = start->folded.size() - longest - 256;
            bool undecided = false;
            const std::optional<Mention> found =
                firstMentionIn(joined, text, *start, forLinking, decidedBefore, &undecided);
            if (!undecided)
                return found;
        }
    }
    const std::optional<FoldedText> folded = foldedText(text);
    if (!folded || std::none_of(joined.begin(), joined.end(), [&](const QString &title) { return folded->folded.contains(title); }))
        return std::nullopt;
    return firstMentionIn(joined, text, *folded, forLinking);
}

std::optional<QString> linkingFirstMention(const QStringList &titles, const QString &title, QStringView text)
{
    const std::optional<Mention> mention = firstMention(titles, text, true);
    if (!mention)
        return std::nullopt;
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
