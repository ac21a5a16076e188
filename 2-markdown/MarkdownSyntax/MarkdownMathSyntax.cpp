#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/Regex.h"
#include "Platform/TextFind.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <algorithm>
#include <array>

namespace MarkdownMathSyntax {

namespace {

// "$…$": bounded by its line, so the regular expression stays linear.
const Regex &inlineDollar()
{
    static const Regex regex = Regex::shared(uR"re(\$([^\$\n]+?)\$)re");
    return regex;
}

struct Pattern {
    QStringView open;
    QStringView close;
    bool isDisplay;
    bool backslashed;
};

// Display patterns first, so "$$" wins over "\[", and display over inline.
constexpr std::array<Pattern, 4> patterns{{
    {u"$$", u"$$", true, false},
    {u"\\[", u"\\]", true, true},
    {u"$", u"$", false, false},
    {u"\\(", u"\\)", false, true},
}};

bool isLineTerminator(char16_t unit)
{
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

// The first occurrence of `needle` at or after `from`, or the text's size.
qsizetype nextAt(QStringView text, QStringView needle, qsizetype from)
{
    const qsizetype at = from < text.size() ? TextFind::indexOf(text, needle, from) : -1;
    return at < 0 ? text.size() : at;
}

} // namespace

QList<DelimitedMatch> delimitedMatches(QStringView text, QStringView open, QStringView close, bool acrossLines)
{
    // Matches as "open(.+?)close" would, leftmost first, without a scan to the end of the text for
    // every opening that is never closed: each of the three positions below only moves forward.
    QList<DelimitedMatch> found;
    qsizetype closeAt = -1;
    qsizetype breakAt = -1;
    for (qsizetype openAt = nextAt(text, open, 0); openAt < text.size();) {
        const qsizetype contentStart = openAt + open.size();
        if (closeAt < contentStart + 1)
            closeAt = nextAt(text, close, contentStart + 1);
        if (closeAt >= text.size())
            break; // no later opening is closed either
        if (!acrossLines) {
            if (breakAt < contentStart) {
                breakAt = contentStart;
                while (breakAt < text.size() && !isLineTerminator(text[breakAt].unicode()))
                    ++breakAt;
            }
            if (breakAt < closeAt) {
                openAt = nextAt(text, open, openAt + 1);
                continue;
            }
        }
        found.append(DelimitedMatch{{openAt, closeAt + close.size() - openAt}, {contentStart, closeAt - contentStart}});
        openAt = nextAt(text, open, closeAt + close.size());
    }
    return found;
}

namespace {

QList<DelimitedMatch> matchesOf(const Pattern &pattern, QStringView text)
{
    if (!pattern.isDisplay && !pattern.backslashed) {
        QList<DelimitedMatch> found;
        for (const Regex::Match &match : inlineDollar().matches(text))
            found.append(DelimitedMatch{match.range, match.group(1)});
        return found;
    }
    return delimitedMatches(text, pattern.open, pattern.close, pattern.isDisplay);
}

// Backslashes immediately before `offset`.
qsizetype backslashesBefore(QStringView text, qsizetype offset)
{
    qsizetype count = 0;
    for (qsizetype i = offset - 1; i >= 0 && text[i] == u'\\'; --i)
        ++count;
    return count;
}

bool isSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// A dollar glued to a word before it, or followed by a digit (amounts like "$5 and $10").
bool gluedToNeighbours(QStringView text, TextRange range)
{
    if (range.location > 0) {
        const char16_t before = text[range.location - 1].unicode();
        if (!isSurrogate(before) && CharacterClass::isAlphanumeric(before))
            return true;
    }
    if (range.end() < text.size()) {
        const char16_t after = text[range.end()].unicode();
        if (!isSurrogate(after) && CharacterClass::isDecimalDigit(after))
            return true;
    }
    return false;
}

// Whether `range` shares a unit with a span of `accepted`, which are sorted and do not overlap.
bool overlapsAny(TextRange range, const QList<Span> &accepted)
{
    const auto after = std::upper_bound(accepted.begin(), accepted.end(), range.location,
                                        [](qsizetype at, const Span &span) { return at < span.range.location; });
    if (after != accepted.end() && after->range.location < range.end())
        return true;
    return after != accepted.begin() && std::prev(after)->range.end() > range.location;
}

} // namespace

QList<Span> spans(QStringView text)
{
    // Every delimiter holds a dollar or a backslash: a text without either (a long line of
    // something else) is not read four times over.
    if (!text.contains(u'$') && !text.contains(u'\\'))
        return {};
    // Spans accepted by the patterns before the current one, sorted; each pattern's own matches
    // do not overlap one another.
    QList<Span> accepted;
    for (const Pattern &pattern : patterns) {
        QList<Span> taken;
        for (const DelimitedMatch &match : matchesOf(pattern, text)) {
            const TextRange range = match.range;
            if (overlapsAny(range, accepted))
                continue;
            const TextRange content = match.content;
            if (content.isNotFound())
                continue;
            if (!pattern.isDisplay && gluedToNeighbours(text, range))
                continue;
            if (!pattern.backslashed) {
                if (backslashesBefore(text, range.location) % 2 == 1)
                    continue;
                // The closing dollar is escaped when an odd run of backslashes precedes it.
                if (range.length >= 2 && backslashesBefore(text, range.end() - 1) % 2 == 1)
                    continue;
            }
            const QString latex = trimmed(text.mid(content.location, content.length),
                                          TrimSet::whitespaceAndNewlines);
            if (latex.isEmpty())
                continue;
            if (pattern.backslashed) {
                const bool exempt = pattern.isDisplay && ownsItsLines(range, text);
                if (!exempt && !hasLatexSignal(latex))
                    continue;
                if (backslashesBefore(text, range.location) % 2 == 1)
                    continue;
            }
            taken.append({range, latex, pattern.isDisplay});
        }
        QList<Span> merged;
        merged.reserve(accepted.size() + taken.size());
        std::merge(accepted.begin(), accepted.end(), taken.begin(), taken.end(), std::back_inserter(merged),
                   [](const Span &a, const Span &b) { return a.range.location < b.range.location; });
        accepted = std::move(merged);
    }
    return accepted;
}

bool ownsItsLines(TextRange range, QStringView text)
{
    if (range.length <= 0 || range.location < 0 || range.end() > text.size())
        return false;
    const TextRange firstLine = TextLines::lineRange(text, range.location);
    const TextRange lastLine = TextLines::lineRange(text, range.end() - 1);
    if (firstLine.location == lastLine.location)
        return false;
    const QStringView before = text.mid(firstLine.location, range.location - firstLine.location);
    for (const QChar c : before) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    const QStringView after = text.mid(range.end(), lastLine.end() - range.end());
    return trimmedView(after, TrimSet::whitespaceAndNewlines).isEmpty();
}

bool standsApart(TextRange range, QStringView text)
{
    if (range.length <= 0 || range.location < 0 || range.end() > text.size())
        return false;
    // Each side is read only as far as it could hold markers or white space, so the formulas of a
    // long line cost their own neighbourhoods, not the line.
    const auto isLineEnd = [](QChar c) { return TextLines::isLineTerminator(c.unicode()); };
    for (qsizetype i = range.end(); i < text.size() && !isLineEnd(text[i]); ++i) {
        if (!CharacterClass::isWhitespaceOrNewline(text[i].unicode()))
            return false;
    }
    qsizetype start = range.location;
    const auto markerCharacter = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'>' || c == u'-' || c == u'*' || c == u'+' || c == u'.' || c == u')'
               || (c >= u'0' && c <= u'9');
    };
    while (start > 0 && !isLineEnd(text[start - 1])) {
        if (!markerCharacter(text[start - 1]))
            return false;
        --start;
    }
    const QStringView before = text.sliced(start, range.location - start);
    const auto blank = [&](qsizetype i) { return i < before.size() && (before[i] == u' ' || before[i] == u'\t'); };
    for (qsizetype i = 0; i < before.size();) {
        if (blank(i) || before[i] == u'>') {
            ++i;
        } else if ((before[i] == u'-' || before[i] == u'*' || before[i] == u'+') && blank(i + 1)) {
            i += 2;
        } else {
            qsizetype digits = i;
            while (digits < before.size() && digits - i < 9 && before[digits] >= u'0' && before[digits] <= u'9')
                ++digits;
            if (digits == i || digits >= before.size() || (before[digits] != u'.' && before[digits] != u')')
                || !blank(digits + 1))
                return false;
            i = digits + 2;
        }
    }
    return true;
}

bool hasLatexSignal(QStringView text)
{
    static constexpr QStringView signal = u"\\^_{}=+<>";
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!signal.contains(text[i]))
            continue;
        // Compared as whole characters: a signal followed by a combining mark is another character.
        if (Graphemes::rangeAt(text, i) == TextRange{i, 1})
            return true;
    }
    return false;
}

} // namespace MarkdownMathSyntax
