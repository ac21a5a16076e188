/*
 * Picks the line to quote under a backlink in one pass over the text. Title and lines are compared
 * in lower case, while the quotation is taken from the line as written. A line with a wiki link
 * ends the search at once; the first whole-word mention and the first plain occurrence are only
 * remembered until the end. A board's digest goes through the same search after its bare link
 * lines are removed.
 */
#include "VarneNotes/Links/BacklinkQuote.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <QList>

namespace {

// A line without the "\r" of a CR LF ending: quotes never end in a carriage return.
QStringView withoutCarriageReturn(QStringView line)
{
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

// Expects both arguments in lower case. The character after the title must end the name part of
// the link: for "plan", "[[plan|x]]" and "[[plan#a]]" count, but "[[planet]]" does not.
bool links(QStringView lower, QStringView title)
{
    const QString needle = u"[["_qs + title.toString();
    qsizetype from = 0;
    while (true) {
        const qsizetype at = lower.indexOf(needle, from);
        if (at < 0)
            return false;
        const qsizetype end = at + needle.size();
        if (end >= lower.size())
            return false;
        const QChar next = lower[end];
        if (next == u']' || next == u'|' || next == u'#' || next == u'^')
            return true;
        from = end;
    }
}

bool isWordCharacter(char32_t c)
{
    return CharacterClass::isLetter(c) || CharacterClass::isNumber(c);
}

bool mentionsAsWord(QStringView lower, QStringView title)
{
    // An empty title would be found at the same place again and again, and the loop might never
    // end.
    if (title.isEmpty())
        return false;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = lower.indexOf(title, from);
        if (at < 0)
            return false;
        const qsizetype end = at + title.size();
        // A match that splits a character (a mark after the title's last letter) is no word.
        if (!Graphemes::isBoundary(lower, at) || !Graphemes::isBoundary(lower, end)) {
            // Moves on by one only, since a valid match may overlap the rejected one.
            from = at + 1;
            continue;
        }
        // Steps back a whole character, so a letter followed by a combining mark is still seen as
        // a letter.
        const bool before = at > 0 && isWordCharacter(CharacterClass::codePointAt(lower, Graphemes::previous(lower, at)));
        const bool after = end < lower.size() && isWordCharacter(CharacterClass::codePointAt(lower, end));
        if (!before && !after)
            return true;
        from = end;
    }
}

QString quoted(QStringView line)
{
    return u"\u201C"_qs + trimmedView(line).toString() + u"\u201D"_qs;
}

} // namespace

namespace BacklinkQuote {

std::optional<QString> line(const QString &title, QStringView text)
{
    const QString t = TextCompare::lowercased(title);
    std::optional<QChar> fence;
    std::optional<QString> wordQuote;
    std::optional<QString> substringQuote;
    for (QStringView raw : text.split(u'\n')) {
        const QStringView line = withoutCarriageReturn(raw);
        const QStringView trimmedLine = trimmedView(line);
        if (trimmedLine.isEmpty())
            continue;
        const QChar first = trimmedLine.front();
        if ((first == u'`' || first == u'~') && trimmedLine.startsWith(QString(3, first))) {
            // Only the character that opened the block closes it: "~~~" inside a "```" block
            // changes nothing. An unclosed block runs to the end of the text.
            if (!fence)
                fence = first;
            else if (*fence == first)
                fence.reset();
            continue;
        }
        if (fence)
            continue;
        const QString lower = TextCompare::lowercased(line);
        if (links(lower, t))
            return quoted(line);
        if (!wordQuote && mentionsAsWord(lower, t))
            wordQuote = quoted(line);
        if (!substringQuote && lower.contains(t))
            substringQuote = quoted(line);
    }
    return wordQuote ? wordQuote : substringQuote;
}

std::optional<QString> boardLine(const QString &title, QStringView digest)
{
    const QString selfLink = TextCompare::lowercased(u"[["_qs + title + u"]]"_qs);
    QStringList kept;
    for (QStringView raw : digest.split(u'\n')) {
        // Only a line that is nothing but the link is dropped; "see [[title]]" stays and can be
        // quoted.
        if (TextCompare::lowercased(trimmedView(withoutCarriageReturn(raw))) != selfLink)
            kept.append(raw.toString());
    }
    return line(title, kept.join(u'\n'));
}

} // namespace BacklinkQuote
