#include "VarneCore/Editing/DelimiterPairing.h"

#include "EditingSupport.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/CharacterClass.h"
#include "Platform/TextLines.h"

#include <algorithm>
#include <ostream>

namespace DelimiterPairing {

namespace {

bool isMarkdownMark(char16_t c) { return c == u'*' || c == u'_' || c == u'`' || c == u'~' || c == u'='; }

// The `brackets` table: opening character to closing character.
std::optional<char16_t> bracketPartner(char16_t c)
{
    switch (c) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'{':
        return u'}';
    case u'"':
        return u'"';
    default:
        return std::nullopt;
    }
}

bool isCloser(char16_t c) { return c == u')' || c == u']' || c == u'}'; }

bool opens(char16_t c) { return isMarkdownMark(c) || bracketPartner(c).has_value(); }

char16_t partner(char16_t c) { return bracketPartner(c).value_or(c); }

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The single-unit character at an index; none outside the text or for half a surrogate pair.
std::optional<char16_t> character(QStringView text, qsizetype index)
{
    if (index < 0 || index >= text.size())
        return std::nullopt;
    const char16_t unit = text[index].unicode();
    if (isSurrogate(unit))
        return std::nullopt;
    return unit;
}

bool isLetterOrNumber(char16_t c) { return CharacterClass::isLetter(c) || CharacterClass::isNumber(c); }

// Whether the run of `c` before the caret starts a word rather than ending one: doubling "**"
// at a word's start, stepping over in its middle.
bool runBeforeCaretOpens(QStringView text, qsizetype caret, char16_t c)
{
    if (caret == 0)
        return true;
    qsizetype i = caret;
    while (i > 0 && text[i - 1].unicode() == c)
        --i;
    if (i == 0)
        return true;
    const std::optional<char16_t> before = character(text, i - 1);
    return !before || !isLetterOrNumber(*before);
}

// Whether the run of `c` at the caret may close emphasis (it follows a word or ends one), as a
// closing mark the writer typed or the pairing added does; a run that can only open, before a
// word, is not the writer's to step over.
bool runAtCaretCloses(QStringView text, qsizetype caret, char16_t c)
{
    qsizetype start = caret;
    while (start > 0 && text[start - 1].unicode() == c)
        --start;
    qsizetype end = caret;
    while (end < text.size() && text[end].unicode() == c)
        ++end;
    const auto blank = [](std::optional<char16_t> ch) { return !ch || CharacterClass::isWhitespace(*ch); };
    const auto punctuation = [](std::optional<char16_t> ch) {
        return ch && (CharacterClass::isPunctuation(*ch) || CharacterClass::isSymbol(*ch));
    };
    const std::optional<char16_t> before = character(text, start - 1);
    const std::optional<char16_t> after = character(text, end);
    return !blank(before) && (!punctuation(before) || blank(after) || punctuation(after));
}

// How far after the caret a construct opening there is looked for: its paragraph, cut here.
constexpr qsizetype openingReach = 4096;

// The constructs of `source` whose marks are `c`.
qsizetype constructsOf(const QString &source, char16_t c)
{
    qsizetype count = 0;
    VarneMarkdown::parse(source).forEachNode([&](const MarkdownNode &node) {
        using Type = MarkdownNode::Type;
        switch (node.type()) {
        case Type::emphasis:
        case Type::strong:
        case Type::strikethrough:
        case Type::highlight:
            count += node.range.length > 0 && source[node.range.location] == c ? 1 : 0;
            break;
        case Type::code:
            count += c == u'`' ? 1 : 0;
            break;
        default:
            break;
        }
    });
    return count;
}

// Whether the run of `c` from the caret on opens a construct of its own that closes later in its
// paragraph ("*new|**bold**", "~~a|~~old~~", "`x|`make`"): read as it stood before the writer
// typed beside it (after a blank), the rest of the paragraph holds one more construct with the run
// than without it. Such a run is the next construct's opening, never a closing the writer may step
// over or double.
bool opensConstructAtCaret(QStringView text, qsizetype caret, char16_t c)
{
    qsizetype run = caret;
    while (run < text.size() && text[run].unicode() == c)
        ++run;
    if (run == caret || run >= text.size() || CharacterClass::isWhitespace(text[run].unicode()))
        return false;
    // The rest of the paragraph: up to a blank line.
    qsizetype end = caret;
    while (end < text.size() && end - caret < openingReach) {
        const qsizetype lineEnd = text.indexOf(u'\n', end);
        if (lineEnd < 0) {
            end = text.size();
            break;
        }
        end = lineEnd + 1;
        const qsizetype nextEnd = text.indexOf(u'\n', end);
        if (EditingSupport::isSpacesAndTabs(text.sliced(end, (nextEnd < 0 ? text.size() : nextEnd) - end)))
            break;
    }
    end = std::min(end, caret + openingReach);
    const QString prefix = QStringLiteral("x ");
    return constructsOf(prefix + text.sliced(caret, end - caret).toString(), c)
           > constructsOf(prefix + text.sliced(run, end - run).toString(), c);
}

bool onlyWhitespaceBeforeCaretOnLine(QStringView text, qsizetype caret)
{
    const qsizetype probe = std::min(caret, std::max<qsizetype>(text.size() - 1, 0));
    const TextRange line = TextLines::lineRange(text, probe);
    if (caret < line.location)
        return false;
    return EditingSupport::isSpacesAndTabs(text.sliced(line.location, caret - line.location));
}

// Whether the caret's line, but for quote marks before it, holds nothing but `c` and blanks: typed
// there, the mark may still make a thematic break ("* * *", "_ _ _"), which a paired closing mark
// would break.
bool mayBecomeRule(QStringView text, qsizetype caret, char16_t c)
{
    const qsizetype start = caret > 0 ? text.lastIndexOf(u'\n', caret - 1) + 1 : 0;
    qsizetype end = text.indexOf(u'\n', caret);
    if (end < 0)
        end = text.size();
    const auto isBlank = [](QChar ch) { return ch == u' ' || ch == u'\t' || ch == u'\r'; };
    qsizetype i = start;
    while (i < caret && (isBlank(text[i]) || text[i] == u'>'))
        ++i;
    const auto markOrBlank = [&](QChar ch) { return ch == c || isBlank(ch); };
    return std::all_of(text.begin() + i, text.begin() + end, markOrBlank);
}

// Whether the text from the line's start to `at` is nothing but blanks and container prefixes
// (quote marks, list markers): where a fence may begin.
bool onlyContainerPrefixBefore(QStringView text, qsizetype at)
{
    qsizetype i = TextLines::lineRange(text, std::min(at, std::max<qsizetype>(text.size() - 1, 0))).location;
    if (i > at)
        return false;
    const auto isBlank = [](QChar ch) { return ch == u' ' || ch == u'\t'; };
    while (i < at) {
        const QChar ch = text[i];
        if (isBlank(ch) || ch == u'>') {
            ++i;
            continue;
        }
        qsizetype marker = i;
        if (ch == u'-' || ch == u'+' || ch == u'*') {
            ++marker;
        } else {
            while (marker < at && marker - i < 9 && text[marker].unicode() >= u'0' && text[marker].unicode() <= u'9')
                ++marker;
            if (marker == i || marker >= at || (text[marker] != u'.' && text[marker] != u')'))
                return false;
            ++marker;
        }
        // A list marker counts only when a blank follows it.
        if (marker >= at || !isBlank(text[marker]))
            return false;
        i = marker;
    }
    return true;
}

// The pairing's own closing marks: a run of `c` at `p` that only blanks follow on its line, or
// the closing bracket of a pair typed around it.
qsizetype pairedClosers(QStringView text, qsizetype p, char16_t c)
{
    qsizetype end = p;
    while (end < text.size() && text[end].unicode() == c)
        ++end;
    if (end < text.size() && isCloser(text[end].unicode()))
        return end - p;
    qsizetype lineEnd = text.indexOf(u'\n', p);
    if (lineEnd < 0)
        lineEnd = text.size();
    return EditingSupport::isSpacesAndTabs(text.sliced(end, lineEnd - end)) ? end - p : 0;
}

// A mark that makes a run of three or more where a fence, a rule or a heading underline may
// begin ("```", "~~~", "***", "___", "===") is written as typed: it neither pairs nor doubles,
// and the closing marks paired for the shorter run go.
std::optional<Outcome> typedMarkRun(QStringView text, qsizetype p, char16_t c)
{
    if (!isMarkdownMark(c))
        return std::nullopt;
    qsizetype runStart = p;
    while (runStart > 0 && text[runStart - 1].unicode() == c)
        --runStart;
    if (p - runStart + 1 < 3 || !onlyContainerPrefixBefore(text, runStart))
        return std::nullopt;
    return Outcome::makeEdit({{p, pairedClosers(text, p, c)}, QString(QChar(c)), {p + 1, 0}});
}

// Whether `p` lies inside a code span opened earlier on its line: there every mark is literal.
bool insideCodeSpan(QStringView text, qsizetype p)
{
    qsizetype i = p > 0 ? text.lastIndexOf(u'\n', p - 1) + 1 : 0;
    qsizetype open = 0; // the length of the backtick run that opened the span
    while (i < p) {
        if (text[i] == u'\\' && open == 0) {
            i += 2;
            continue;
        }
        if (text[i] != u'`') {
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i < p && text[i] == u'`')
            ++i, ++run;
        if (open == 0)
            open = run;
        else if (run == open)
            open = 0;
    }
    return open > 0;
}

// A character that cannot open emphasis typed inside an empty pair of emphasis marks ("=|=",
// "**|**"): the closing marks the pairing added go. Before a blank the marks cannot open
// emphasis ("a = b", "x ** 2"); a dot there is a pattern's ("*.txt"), where a writer who means
// emphasis still gets exactly the marks typed; a closing bracket ends what the marks stand in,
// and steps over its own partner when that follows them ("(*)", "(file.*)").
std::optional<Outcome> typedInEmptyPairDropsIt(QStringView text, qsizetype p, char16_t c)
{
    const std::optional<char16_t> prev = character(text, p - 1);
    if (!prev || !isMarkdownMark(*prev) || *prev == u'`' || !runBeforeCaretOpens(text, p, *prev))
        return std::nullopt;
    // Nothing is paired inside code, so marks there are all the writer's own.
    if (insideCodeSpan(text, p))
        return std::nullopt;
    qsizetype runStart = p;
    while (runStart > 0 && text[runStart - 1].unicode() == *prev)
        --runStart;
    const qsizetype closers = pairedClosers(text, p, *prev);
    if (closers == 0 || closers > p - runStart)
        return std::nullopt;
    const bool stepsOver = isCloser(c) && character(text, p + closers) == c;
    return Outcome::makeEdit({{p, closers + (stepsOver ? 1 : 0)}, QString(QChar(c)), {p + 1, 0}});
}

} // namespace

std::optional<Outcome> typed(const QString &characterTyped, const QString &text, TextRange selection)
{
    if (characterTyped.size() != 1 || isSurrogate(characterTyped[0].unicode()))
        return std::nullopt;
    const char16_t c = characterTyped[0].unicode();
    if (!EditingSupport::isWithin(selection, text.size()))
        return std::nullopt;
    const qsizetype p = selection.location;
    if ((c == u' ' || c == u'\t' || c == u'.') && selection.length == 0)
        return typedInEmptyPairDropsIt(text, p, c);
    if (!opens(c) && !isCloser(c))
        return std::nullopt;

    if (selection.length > 0) {
        if (!opens(c))
            return std::nullopt;
        const QString replacement = QChar(c) + text.sliced(p, selection.length) + QChar(partner(c));
        return Outcome::makeEdit({selection, replacement, {p + 1, selection.length}});
    }

    const QStringView view(text);
    if (p > 0 && QChar::isHighSurrogate(view[p - 1].unicode()))
        return std::nullopt;
    if (p < view.size() && QChar::isLowSurrogate(view[p].unicode()))
        return std::nullopt;
    if (auto run = typedMarkRun(view, p, c))
        return run;
    if (c != u'`' && insideCodeSpan(view, p))
        return std::nullopt;
    if (isCloser(c)) {
        if (auto closed = typedInEmptyPairDropsIt(view, p, c))
            return closed;
    }
    const std::optional<char16_t> prev = character(view, p - 1);
    const std::optional<char16_t> next = character(view, p);

    if (next && prev && (isMarkdownMark(c) || c == u'[') && *prev == c && *next == partner(c)
        && runBeforeCaretOpens(view, p, c) && !(isMarkdownMark(c) && opensConstructAtCaret(view, p, c))) {
        const QString replacement = QString(QChar(c)) + QChar(partner(c)) + QChar(partner(c));
        return Outcome::makeEdit({{p, 1}, replacement, {p + 1, 0}});
    }
    if (next == c && (isMarkdownMark(c) || isCloser(c) || c == u'"')) {
        // Before a mark that opens ("|**bold**", "*new|**bold**"), the typed one is the writer's:
        // written as typed. Only a run that closes what the caret is in is stepped over.
        if (isMarkdownMark(c) && (!runAtCaretCloses(view, p, c) || opensConstructAtCaret(view, p, c)))
            return std::nullopt;
        return Outcome::makeMoveCaret(p + 1);
    }
    if (!isMarkdownMark(c) && !bracketPartner(c))
        return std::nullopt;
    if (next && isLetterOrNumber(*next))
        return std::nullopt;
    // A mark right after a letter or number closes emphasis or is part of a word ("n=0",
    // "*italic*" begun at a line start, which does not pair), and one after the same mark with
    // no pair around the caret lengthens a run the writer types ("**" at a line start, the
    // closing "``" of code): neither opens a pair.
    if (isMarkdownMark(c) && prev && (isLetterOrNumber(*prev) || *prev == c))
        return std::nullopt;
    // A mark after a dot inside a word is part of a name or pattern ("libtasn1.*", "a.*b").
    if (isMarkdownMark(c) && prev == u'.') {
        const std::optional<char16_t> beforeDot = character(view, p - 2);
        if (beforeDot && isLetterOrNumber(*beforeDot))
            return std::nullopt;
    }
    if (c == u'*' && onlyWhitespaceBeforeCaretOnLine(view, p))
        return std::nullopt;
    if ((c == u'*' || c == u'_') && mayBecomeRule(view, p, c))
        return std::nullopt;
    if (c == u'"' && prev && !CharacterClass::isWhitespace(*prev) && *prev != u'(' && *prev != u'[' && *prev != u'{')
        return std::nullopt;
    return Outcome::makeEdit({{p, 0}, QString(QChar(c)) + QChar(partner(c)), {p + 1, 0}});
}

bool makesMarkRun(const QString &character, const QString &text, TextRange selection)
{
    if (character.size() != 1 || selection.length != 0 || !EditingSupport::isWithin(selection, text.size()))
        return false;
    return typedMarkRun(text, selection.location, character[0].unicode()).has_value();
}

bool opensConstructAt(const QString &character, const QString &text, TextRange selection)
{
    if (character.size() != 1 || !isMarkdownMark(character[0].unicode()) || selection.length != 0
        || !EditingSupport::isWithin(selection, text.size()))
        return false;
    return opensConstructAtCaret(text, selection.location, character[0].unicode());
}

std::optional<EditorEdit> backspace(const QString &text, TextRange selection)
{
    const qsizetype p = selection.location;
    if (selection.length != 0 || p <= 0 || p >= text.size())
        return std::nullopt;
    const std::optional<char16_t> before = character(text, p - 1);
    const std::optional<char16_t> at = character(text, p);
    if (!before || !at)
        return std::nullopt;
    if ((isMarkdownMark(*before) && *at == *before) || bracketPartner(*before) == *at)
        return EditorEdit{{p - 1, 2}, QString(), {p - 1, 0}};
    return std::nullopt;
}

void PrintTo(const Outcome &outcome, std::ostream *os)
{
    if (outcome.kind == Outcome::Kind::moveCaret) {
        *os << "moveCaret(" << outcome.caret << ")";
        return;
    }
    *os << "edit({" << outcome.edit.range.location << ", " << outcome.edit.range.length << "} -> \""
        << outcome.edit.replacement.toStdString() << "\", selection {" << outcome.edit.selection.location << ", "
        << outcome.edit.selection.length << "})";
}

} // namespace DelimiterPairing
