/*
 * Finds LaTeX formulas in plain text and returns them in text order without overlaps. Four
 * patterns run one after another over the whole text, and a match is dropped if it overlaps one
 * that an earlier pattern had accepted. The rest of the filter separates formulas from ordinary
 * prose: dollar forms are checked for escapes and, when inline, for neighbouring characters, while
 * backslash forms need a LaTeX-looking character or, for display, lines of their own. A rejected
 * match reserves nothing, so a later pattern may still claim its text.
 */
#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/Regex.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <algorithm>
#include <array>

namespace MarkdownMathSyntax {

namespace {

struct Pattern {
    Regex regex;
    bool isDisplay;
    bool backslashed;
};

// Display patterns first, so "$$" wins over "\[", and display over inline.
const QList<Pattern> &patterns()
{
    // Compiled once, on first use. A pattern that fails to compile is left out, and the order of
    // the others stays.
    static const QList<Pattern> list = [] {
        struct Entry {
            const char16_t *pattern;
            bool isDisplay;
            bool backslashed;
        };
        const std::array<Entry, 4> entries{{
            {uR"re(\$\$(.+?)\$\$)re", true, false},
            {uR"re(\\\[(.+?)\\\])re", true, true},
            {uR"re(\$([^\$\n]+?)\$)re", false, false},
            {uR"re(\\\((.+?)\\\))re", false, true},
        }};
        QList<Pattern> result;
        for (const Entry &entry : entries) {
            // Only display formulas may run over line breaks; inline ones end on the line they
            // start on.
            const auto options = entry.isDisplay ? Regex::Options(Regex::DotMatchesLineSeparators)
                                                 : Regex::Options();
            auto compiled = Regex::compile(QStringView(entry.pattern), options);
            if (compiled)
                result.append({*compiled, entry.isDisplay, entry.backslashed});
        }
        return result;
    }();
    return list;
}

// Backslashes immediately before `offset`.
qsizetype backslashesBefore(QStringView text, qsizetype offset)
{
    qsizetype count = 0;
    for (qsizetype i = offset - 1; i >= 0 && text[i] == u'\\'; --i)
        ++count;
    return count;
}

// Half of a surrogate pair cannot be classified on its own, so the neighbour checks below treat it
// as no obstacle.
bool isSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// A dollar glued to a word before it, or followed by a digit (amounts like "$5 and $10").
bool gluedToNeighbours(QStringView text, TextRange range)
{
    // In "$5 and $10" the match is "$5 and $" and the next character is 1, so it is rejected; so
    // is "a$x$", for the letter before it.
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

bool overlapsAny(TextRange range, const QList<Span> &accepted)
{
    return std::any_of(accepted.begin(), accepted.end(), [&](const Span &span) {
        const auto overlap = span.range.intersection(range);
        // Formulas that merely touch share no characters and may both stay.
        return overlap && overlap->length > 0;
    });
}

} // namespace

QList<Span> spans(QStringView text)
{
    QList<Span> accepted;
    for (const Pattern &pattern : patterns()) {
        for (const Regex::Match &match : pattern.regex.matches(text)) {
            const TextRange range = match.range;
            if (overlapsAny(range, accepted))
                continue;
            const TextRange content = match.group(1);
            if (content.isNotFound())
                continue;
            if (!pattern.isDisplay && gluedToNeighbours(text, range))
                continue;
            if (!pattern.backslashed) {
                // An odd run means the last backslash escapes the dollar; in an even run the
                // backslashes pair off among themselves and the dollar still opens a formula.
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
                // "\(note\)" may be just escaped brackets, so it stays text, while "\(x^2\)"
                // passes through its ^. A display formula standing on its own lines needs no such
                // sign.
                const bool exempt = pattern.isDisplay && ownsItsLines(range, text);
                if (!exempt && !hasLatexSignal(latex))
                    continue;
                if (backslashesBefore(text, range.location) % 2 == 1)
                    continue;
            }
            accepted.append({range, latex, pattern.isDisplay});
        }
    }
    // Spans were gathered pattern by pattern, so they are put back into text order here.
    std::stable_sort(accepted.begin(), accepted.end(), [](const Span &a, const Span &b) {
        return a.range.location < b.range.location;
    });
    return accepted;
}

bool ownsItsLines(TextRange range, QStringView text)
{
    // Also keeps `range.end() - 1` below on a real character.
    if (range.length <= 0 || range.location < 0 || range.end() > text.size())
        return false;
    const TextRange firstLine = TextLines::lineRange(text, range.location);
    const TextRange lastLine = TextLines::lineRange(text, range.end() - 1);
    // A formula within a single line does not qualify, even when nothing else is on that line.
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
