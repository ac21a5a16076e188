/*
 * Decides whether a typed quote or hyphen is replaced by its typographic form. The edit function
 * takes the character before the caret to pick a mark, and asks the context checks whether the
 * place allows one: frontmatter, fenced code, inline code, link targets and tags do not. It
 * changes nothing itself: it returns an edit, or nothing when the typed character should go in as
 * it is. Offsets are UTF-16 units.
 */
#include "VarneCore/Editing/SmartPunctuation.h"

#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/MarkdownEditingContext.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <algorithm>

namespace SmartPunctuation {

namespace {

constexpr char16_t leftDoubleQuote = 0x201C;
constexpr char16_t rightDoubleQuote = 0x201D;
constexpr char16_t leftSingleQuote = 0x2018;
constexpr char16_t rightSingleQuote = 0x2019;
constexpr char16_t emDash = 0x2014;

// White space and line breaks are trimmed alike (Z*, U+0009...U+000D, U+0085; U+2028 and U+2029
// are separators).
QStringView trimmedLine(QStringView line)
{
    return trimmedView(line, TrimSet::whitespaceAndNewlines);
}

// The location must lie within the text, which the callers ensure by clamping first.
QStringView linePrefix(QStringView text, qsizetype location)
{
    const qsizetype start = TextLines::lineRange(text, TextRange{location, 0}).location;
    return text.sliced(start, location - start);
}

} // namespace

bool isTrigger(QStringView typed)
{
    return typed == u"\"" || typed == u"'" || typed == u"-";
}

// Nothing before the caret, white space, or an opening mark makes the next quote an opening one.
// With "(" before it a quote opens, with "a" before it closes.
bool opens(std::optional<QStringView> previous)
{
    if (!previous || previous->isEmpty())
        return true;
    const char32_t first = CharacterClass::codePointAt(*previous, 0);
    if (CharacterClass::isWhitespaceOrNewline(first))
        return true;
    static constexpr QStringView openers = u"([{<\u201C\u2018-\u2013\u2014/";
    // Only a cluster of one unit can match, so an opener that carries a combining mark does not
    // count.
    return previous->size() == 1 && openers.contains(previous->front());
}

bool isInFrontmatter(QStringView text, qsizetype caret)
{
    if (text.size() < 3)
        return false;
    TextRange line = TextLines::lineRange(text, qsizetype(0));
    // The map is keyed by the opening line, and its value holds the lines that may close that kind
    // of frontmatter. A first line that is not a key means there is none.
    const auto closers = ProseExclusions::frontmatterClosers().constFind(
        trimmedLine(text.sliced(line.location, line.length)).toString());
    if (closers == ProseExclusions::frontmatterClosers().cend())
        return false;
    while (line.end() < text.size()) {
        line = TextLines::lineRange(text, line.end());
        // The closing line still belongs to the frontmatter, so a caret before its end is inside.
        if (closers->contains(trimmedLine(text.sliced(line.location, line.length)).toString()))
            return caret < line.end();
    }
    // Without a closing line, the frontmatter runs to the end of the text.
    return true;
}

bool allowsSubstitution(QStringView text, qsizetype location)
{
    location = std::clamp<qsizetype>(location, 0, text.size());
    if (isInFrontmatter(text, location))
        return false;
    if (MarkdownEditingContext::isInsideFence(text, location))
        return false;
    const QStringView prefix = linePrefix(text, location);
    // An odd number of backticks before the caret means a code span is open on this line: "a `b"
    // has one and is refused, "a `b` c" has two and passes.
    if (prefix.count(u'`') % 2 == 1)
        return false;
    // A "](" with no ")" after it puts the caret in a link's destination, where a curled quote
    // would change the target.
    if (const qsizetype destination = prefix.lastIndexOf(u"]("); destination >= 0
        && prefix.indexOf(u')', destination + 2) < 0)
        return false;
    if (const qsizetype wikilink = prefix.lastIndexOf(u"[["); wikilink >= 0
        && prefix.indexOf(u"]]", wikilink + 2) < 0)
        return false;
    const qsizetype tag = prefix.lastIndexOf(u'<');
    return tag < 0 || prefix.indexOf(u'>', tag + 1) >= 0;
}

bool allowsDash(QStringView text, qsizetype location)
{
    location = std::clamp<qsizetype>(location, 0, text.size());
    if (!allowsSubstitution(text, location))
        return false;
    const TextRange line = TextLines::lineRange(text, TextRange{location, 0});
    // The whole line is searched, also past the caret, because a table row may have its first pipe
    // further on.
    if (text.sliced(line.location, line.length).contains(u'|'))
        return false;
    const QStringView prefix = linePrefix(text, location);
    // Something other than hyphens and blanks must come first, so a line of hyphens can still grow
    // into a rule such as "---", and "- -" stays as typed.
    return std::any_of(prefix.begin(), prefix.end(),
                       [](QChar c) { return c != u'-' && c != u' ' && c != u'\t'; });
}

std::optional<EditorEdit> edit(QStringView typing, TextRange range, QStringView text)
{
    if (!isTrigger(typing) || range.length != 0)
        return std::nullopt;
    const qsizetype p = std::clamp<qsizetype>(range.location, 0, text.size());
    std::optional<QStringView> previous;
    if (p > 0) {
        // The whole cluster is taken, so a letter with combining marks is judged by its base
        // character.
        const TextRange cluster = Graphemes::rangeAt(text, p - 1);
        previous = text.sliced(cluster.location, cluster.length);
    }
    auto insert = [&](char16_t mark) {
        return EditorEdit{TextRange{p, 0}, QString(QChar(mark)), TextRange{p + 1, 0}};
    };

    const char16_t typed = typing.front().unicode();
    if (typed == u'"') {
        if (!allowsSubstitution(text, p))
            return std::nullopt;
        return insert(opens(previous) ? leftDoubleQuote : rightDoubleQuote);
    }
    if (typed == u'\'') {
        if (!allowsSubstitution(text, p))
            return std::nullopt;
        if (previous) {
            const char32_t c = CharacterClass::codePointAt(*previous, 0);
            if (CharacterClass::isLetter(c) || CharacterClass::isNumber(c))
                return insert(rightSingleQuote);
        }
        return insert(opens(previous) ? leftSingleQuote : rightSingleQuote);
    }
    // A second hyphen turns the first into an em dash; a third is left alone.
    if (!previous || *previous != u"-" || !allowsDash(text, p - 1))
        return std::nullopt;
    // With "a--" and the caret at 3, the unit at 1 is already a hyphen, so the run stays as it is.
    if (p >= 2 && text[p - 2] == u'-')
        return std::nullopt;
    // For "a-" with the caret at 2, the range {1, 1} is replaced by the dash and the caret stays
    // at 2. The typed hyphen is used up by this edit.
    return EditorEdit{TextRange{p - 1, 1}, QString(QChar(emDash)), TextRange{p, 0}};
}

} // namespace SmartPunctuation
