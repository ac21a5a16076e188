/*
 * Turns Markdown into clipboard rich text and pasted rich text back into Markdown. On the way out,
 * the parsed Markdown is rendered as HTML and put on the clipboard next to the plain source. On
 * the way in, HTML is preferred: libxml2 builds a tree, and a recursive writer walks it, keeping
 * open lists and quote depth while it appends to one output string. Punctuation from the pasted
 * text carries a marker until the output is complete, and a last pass per line then turns markers
 * into backslashes where they are needed. RTF takes a separate path over runs of attributes, which
 * uses no markers but shares the rules for link addresses.
 */
#include "VarneEditorKit/RichText/MarkdownRichText.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/RichText/RTFReader.h"

#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/MarkdownParser.h"
#include "VarneCore/Markdown/VarneParser.h"

#include "Platform/CharacterClass.h"
#include "Platform/TextTrim.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QList>
#include <QMimeData>
#include <QSet>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace MarkdownRichText {

namespace {

QClipboard *clipboardOrDefault(QClipboard *clipboard)
{
    // A null argument stands for the application's own clipboard, which needs a running
    // QGuiApplication.
    return clipboard ? clipboard : QGuiApplication::clipboard();
}

// ---- Link addresses ------------------------------------------------------------------------

bool isBlankOrControl(char32_t c)
{
    // The ranges are the C0 controls with the blank, then DEL with the C1 controls. The last test
    // adds whatever else counts as whitespace beyond Latin-1.
    return c <= 0x20 || (c >= 0x7F && c <= 0x9F) || CharacterClass::isWhitespaceOrNewline(c);
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The address as a browser reads it: blanks and controls trimmed from both ends, tabs and line
// breaks inside removed.
QString cleanedAddress(QStringView href)
{
    // Both ends move by whole code points, so a surrogate pair is not split. The second loop stops
    // at `start`, so an address of nothing but blanks gives an empty string. Breaks inside go too,
    // because "java\nscript:x" has to reach `schemeOf` as "javascript:x" for its scheme to be
    // seen.
    qsizetype start = 0;
    qsizetype end = href.size();
    while (start < end && isBlankOrControl(CharacterClass::codePointAt(href, start)))
        start += CharacterClass::utf16Length(CharacterClass::codePointAt(href, start));
    while (end > start && isBlankOrControl(CharacterClass::codePointBefore(href, end)))
        end -= CharacterClass::utf16Length(CharacterClass::codePointBefore(href, end));
    QString result;
    result.reserve(end - start);
    for (qsizetype i = start; i < end; ++i) {
        if (href[i] != u'\t' && href[i] != u'\n' && href[i] != u'\r')
            result.append(href[i]);
    }
    return result;
}

// Lower-cased; none for a relative address.
std::optional<QString> schemeOf(QStringView address)
{
    // A scheme has to start with an ASCII letter, so "#part", "/a" and "1a:b" count as relative.
    if (address.isEmpty() || !isAsciiLetter(address[0]))
        return std::nullopt;
    for (qsizetype i = 1; i < address.size(); ++i) {
        const QChar c = address[i];
        if (c == u':')
            return address.first(i).toString().toLower();
        // The first character that cannot belong to a scheme ends the search. In "docs/a:b" the
        // slash comes before the colon, so the address is relative.
        if (!(isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'))
            return std::nullopt;
    }
    return std::nullopt;
}

// Writes each UTF-8 byte of the character as a percent sign and two upper-case hex digits: a blank
// gives "%20" and U+00A0 gives "%C2%A0". The cast to unsigned char keeps bytes above 0x7F from
// turning negative.
void appendPercentEncoded(QString &out, char32_t c)
{
    const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
    for (char byte : utf8)
        out.append(QStringLiteral("%%1").arg(int(static_cast<unsigned char>(byte)), 2, 16, QLatin1Char('0')).toUpper());
}

// Makes an address fit between the parentheses of a Markdown link: brackets and backslashes get a
// backslash, blanks and controls are percent-encoded, as a bare blank would end the destination.
// "a b(1)" becomes "a%20b\(1\)". The result must not be marked or escaped again.
QString escapedDestination(QStringView address)
{
    QString out;
    out.reserve(address.size() + 8);
    for (qsizetype i = 0; i < address.size();) {
        const char32_t c = CharacterClass::codePointAt(address, i);
        const qsizetype length = CharacterClass::utf16Length(c);
        if (c == U'\\' || c == U'(' || c == U')' || c == U'<' || c == U'>') {
            out.append(u'\\');
            out.append(QChar(char16_t(c)));
        } else if (isBlankOrControl(c)) {
            appendPercentEncoded(out, c);
        } else {
            out.append(address.sliced(i, length));
        }
        i += length;
    }
    return out;
}

// A pasted link's address as a Markdown link destination; none unless it is http, https, mailto
// or relative.
std::optional<QString> linkDestination(QStringView href)
{
    // The scheme is tested on the cleaned address, and that same string is the one written out, so
    // what was checked and what is pasted cannot differ.
    const QString address = cleanedAddress(href);
    if (address.isEmpty())
        return std::nullopt;
    const std::optional<QString> scheme = schemeOf(address);
    if (scheme && *scheme != u"http" && *scheme != u"https" && *scheme != u"mailto")
        return std::nullopt;
    return escapedDestination(address);
}

// ---- Text rules ----------------------------------------------------------------------------

QString collapse(QStringView text)
{
    // Turns each run of whitespace into a single blank, as HTML shows it: "a \n b" becomes "a b".
    // A run at either end also leaves its blank, which keeps words apart when the neighbouring
    // text sits in another node.
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = CharacterClass::codePointAt(text, i);
        const qsizetype length = CharacterClass::utf16Length(c);
        if (CharacterClass::isWhitespaceOrNewline(c)) {
            if (!inRun)
                out.append(u' ');
            inRun = true;
        } else {
            out.append(text.sliced(i, length));
            inRun = false;
        }
        i += length;
    }
    return out;
}

// ---- Pasted text as Markdown ---------------------------------------------------------------
//
// Whether a character of the pasted text would start Markdown often depends on what ends up
// around it (the start of its line, the character after it), which is only known once the whole
// output is there. So the writer marks every ASCII punctuation character of the text as it goes
// (the marker, then the character) and `resolvedMarks` decides at the end, with the whole line in
// view, which of them need a backslash. A marker in the output itself is doubled.

constexpr QChar textMark = QChar(0xFDD0);

// Covers the four ASCII punctuation ranges. Other characters need no mark, since a Markdown
// backslash escape works just before ASCII punctuation.
bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`') || (u >= u'{' && u <= u'~');
}

// Text that shows as it stands: its punctuation marked for `resolvedMarks`.
QString escape(QStringView text)
{
    // "a*b" comes out as "a", the marker, "*", "b". Letters, digits and blanks stay unmarked, so
    // later stages cannot tell them from the writer's own. The result has to pass through
    // `resolvedMarks` once, or the markers stay in the Markdown.
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (isAsciiPunctuation(c) || c == textMark)
            out.append(textMark);
        out.append(c);
    }
    return out;
}

// Markup or code written as it stands (no text marks): only a marker in it is doubled.
QString raw(QStringView text)
{
    if (!text.contains(textMark))
        return text.toString();
    QString out = text.toString();
    out.replace(textMark, QString(2, textMark));
    return out;
}

// One line of output with its marks read: each character and whether it came from the text.
struct MarkedLine {
    // `chars` and `fromText` run in step, one entry per character. An entry in `fromText` is true
    // just for marked punctuation, so a letter or digit from the pasted text reads false.
    QString chars;
    std::vector<bool> fromText;

    // `isText` and `at` accept an index off either end, which lets callers look at neighbours
    // freely; `at` then gives a null character that matches none of the tests. `plain` checks the
    // upper end alone, so its index must not be negative.
    bool isText(qsizetype i) const { return i >= 0 && i < chars.size() && fromText[size_t(i)]; }
    QChar at(qsizetype i) const { return i >= 0 && i < chars.size() ? chars[i] : QChar(); }
    bool plain(qsizetype i, QChar c) const { return i < chars.size() && !fromText[size_t(i)] && chars[i] == c; }
};

MarkedLine markedLine(QStringView line)
{
    MarkedLine result;
    result.chars.reserve(line.size());
    result.fromText.reserve(size_t(line.size()));
    for (qsizetype i = 0; i < line.size(); ++i) {
        // A marker as the last character of the line has nothing to pair with and is kept as an
        // ordinary character.
        if (line[i] == textMark && i + 1 < line.size()) {
            // The marker and a character from the text, or a doubled marker standing for itself.
            ++i;
            result.chars.append(line[i]);
            // After a doubled marker the entry is false, since the marker stands for itself and
            // needs no backslash.
            result.fromText.push_back(line[i] != textMark);
        } else {
            result.chars.append(line[i]);
            result.fromText.push_back(false);
        }
    }
    return result;
}

// Where the text of a line starts after the writer's own block markers (quote markers, list
// markers, a heading's number signs); `heading` tells whether the line is a heading.
qsizetype contentStart(const MarkedLine &line, bool &heading)
{
    // Block markers can be nested, so the loop strips one per round until none fits. For "> 1. a"
    // it passes ">" and a blank, then "1. ", and returns 5, the index of "a". Markers typed in the
    // pasted text are not skipped, because their punctuation is marked and `plain` rejects it.
    heading = false;
    qsizetype i = 0;
    const qsizetype n = line.chars.size();
    while (true) {
        while (line.plain(i, u' '))
            ++i;
        if (line.plain(i, u'>') && (i + 1 >= n || line.plain(i + 1, u' '))) {
            i += 1;
            continue;
        }
        // The blank after the dash is required, so a rule written as "---" is not mistaken for
        // list markers.
        if (line.plain(i, u'-') && line.plain(i + 1, u' ')) {
            i += 2;
            continue;
        }
        // Digits carry no mark, so it is the full stop that tells a number written for a list item
        // from one in the text: "1." from the text has a marked stop and fails the `plain` test
        // below.
        qsizetype digits = i;
        while (digits < n && !line.fromText[size_t(digits)] && line.chars[digits].isDigit())
            ++digits;
        if (digits > i && line.plain(digits, u'.') && line.plain(digits + 1, u' ')) {
            i = digits + 2;
            continue;
        }
        // Number signs count as a heading if a blank or the line's end follows. Nothing but inline
        // text can come after them, so the search ends here instead of going round again.
        if (line.plain(i, u'#')) {
            qsizetype j = i;
            while (line.plain(j, u'#'))
                ++j;
            if (j >= n || line.plain(j, u' ')) {
                heading = true;
                i = j;
                while (line.plain(i, u' '))
                    ++i;
            }
        }
        return i;
    }
}

// The line with a backslash before every character from the text that would otherwise be read
// as Markdown where it stands, and its marks removed.
QString resolvedLine(QStringView text)
{
    const MarkedLine line = markedLine(text);
    const qsizetype n = line.chars.size();
    // Decisions are collected first and written out in a single pass at the end. The block rules
    // and the inline rules may both pick the same character, and it still gets one backslash.
    std::vector<bool> escaped(size_t(n), false);
    bool heading = false;
    qsizetype start = contentStart(line, heading);
    while (start < n && line.chars[start] == u' ')
        ++start;
    if (heading) {
        // A closing run of number signs after a blank would be taken off the heading.
        qsizetype end = n;
        while (end > start && line.chars[end - 1] == u' ')
            --end;
        // One backslash before the first sign of the run is enough. For a heading with the text "a
        // ##" the line "# a ##" becomes "# a \##", and the signs stay visible. In "a#" no blank
        // comes before the run, so nothing is escaped.
        qsizetype run = end;
        while (run > start && line.isText(run - 1) && line.chars[run - 1] == u'#')
            --run;
        if (run < end && (run == start || line.chars[run - 1] == u' '))
            escaped[size_t(run)] = true;
    } else if (start < n) {
        // What would open a block at the start of a line.
        const QChar first = line.chars[start];
        // Other characters that can open a block, such as "*", "`", "~" and "_", are left out
        // because the switch below escapes them wherever they stand.
        static const QString blockOpeners = QStringLiteral("#>-+=:");
        if (line.isText(start) && blockOpeners.contains(first))
            escaped[size_t(start)] = true;
        // A number followed by "." or ")" would start an ordered list, so "1. May" becomes "1\.
        // May". Markdown allows up to nine digits there; the loop counts as far as ten so that a
        // longer number can be told apart and left alone. The 0x80 test shuts out digits of other
        // scripts, which `isDigit` accepts.
        qsizetype digits = start;
        while (digits < n && digits - start < 10 && line.chars[digits].isDigit() && line.chars[digits].unicode() < 0x80)
            ++digits;
        if (digits > start && digits - start <= 9 && line.isText(digits)
            && (line.chars[digits] == u'.' || line.chars[digits] == u')'))
            escaped[size_t(digits)] = true;
    }
    for (qsizetype i = 0; i < n; ++i) {
        if (!line.isText(i))
            continue;
        const QChar c = line.chars[i];
        // The neighbours may come from the text or from the writer's own markup, as a reader of
        // the finished line sees both alike.
        const QChar next = line.at(i + 1);
        const QChar before = line.at(i - 1);
        bool active = false;
        switch (c.unicode()) {
        case u'\\': case u'`': case u'*': case u'_': case u'[': case u']': case u'|': case u'~': case u'$':
            active = true;
            break;
        case u'<': // a tag, a comment or an autolink
            // "a < b" stays as it is, while the "<" of "<b" is picked and written as a reference
            // below.
            active = isAsciiLetter(next) || next == u'/' || next == u'!' || next == u'?';
            break;
        case u'&': // a character reference
            // "R & D" is left alone, but "AT&T" becomes "AT\&T", since a letter after the
            // ampersand could begin a named reference.
            active = isAsciiLetter(next) || (next >= u'0' && next <= u'9') || next == u'#';
            break;
        case u'=': // a highlight
            // Escaping the first sign breaks the pair: "a==b" becomes "a\==b". The second sign has
            // "b" after it and needs nothing.
            active = next == u'=';
            break;
        case u'^': // a block anchor
            active = before == u' ' || before == u'\t';
            break;
        default:
            break;
        }
        if (active)
            escaped[size_t(i)] = true;
    }
    QString out;
    out.reserve(n + 8);
    for (qsizetype i = 0; i < n; ++i) {
        // "<" as a reference: an address the autolink extension reads from the raw text would
        // take a backslash in and leave the "<" live.
        if (escaped[size_t(i)] && line.chars[i] == u'<') {
            out.append(QStringLiteral("&lt;"));
            continue;
        }
        if (escaped[size_t(i)])
            out.append(u'\\');
        out.append(line.chars[i]);
    }
    return out;
}

QString resolvedMarks(QStringView text)
{
    // Works line by line because the rules for block openers and headings need to know where a
    // line starts and ends. A line feed is not punctuation and so has no marker before it, which
    // means that splitting here cannot separate a marker from its character.
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(u'\n', start);
        out.append(resolvedLine(text.sliced(start, (end < 0 ? text.size() : end) - start)));
        if (end < 0)
            break;
        out.append(u'\n');
        start = end + 1;
    }
    return out;
}

// Two code spans side by side would read as one run of backticks, and an address the autolink
// extension reads from the raw text would take in the opening backticks of code holding a "<",
// leaving markup live: a blank keeps them apart.
void appendInline(QString &to, QStringView piece)
{
    // A backtick at the end of `to` closes a code span unless a marker stands before it, which
    // makes it pasted text. `piece` needs no such check: a text backtick would come after its
    // marker, so a piece that starts with a backtick starts with code. "`a`" followed by "`b`"
    // gives "`a` `b`".
    const bool afterCode = to.endsWith(u'`') && !(to.size() >= 2 && to[to.size() - 2] == textMark);
    const bool codeWithTag = piece.startsWith(u'`') && piece.contains(u'<');
    if (piece.startsWith(u'`') && !to.isEmpty() && (afterCode || (codeWithTag && !to.back().isSpace())))
        to.append(u' ');
    to.append(piece);
}

// Gives 0 when `c` does not occur, so a fence built as this length plus one has at least one
// character.
qsizetype longestRun(QStringView text, QChar c)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (QChar x : text) {
        run = x == c ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// A code span that shows exactly `code`: more backticks around it than any run inside, padded
// with a blank when the code starts or ends with a backtick or with blanks at both ends (one of
// each would be taken off), line breaks read as blanks.
QString codeSpan(QStringView text)
{
    QString code = text.toString();
    code.replace(u'\r', u' ');
    code.replace(u'\n', u' ');
    // The fence is one longer than the longest run inside: "a`b" is written as "``a`b``", and "`a"
    // gets padding as well and becomes "`` `a ``".
    const QString fence(longestRun(code, u'`') + 1, u'`');
    // Markdown does not strip blanks from a span made of nothing else, so padding one would show
    // extra blanks.
    const bool allBlanks = std::all_of(code.begin(), code.end(), [](QChar c) { return c == u' '; });
    const bool pad = code.startsWith(u'`') || code.endsWith(u'`')
        || (code.startsWith(u' ') && code.endsWith(u' ') && !allBlanks);
    const QString padding = pad ? QStringLiteral(" ") : QString();
    return fence + padding + raw(code) + padding + fence;
}

// The text of a link from rich text, where nothing else is escaped: only what could end it early.
QString escapedLinkText(QStringView text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == u'[' || c == u']' || c == u'\\')
            out.append(u'\\');
        out.append(c);
    }
    return out;
}

// Puts an emphasis marker around the text, keeping blanks outside it, because Markdown does not
// read "** a **" as bold: " a " becomes " **a** ". Text that is empty or blank is returned as it
// came, so no bare "****" is left in the output.
QString wrap(const QString &text, QStringView marker)
{
    const QStringView core = trimmedView(text, TrimSet::whitespace);
    if (core.isEmpty())
        return text;
    QString out;
    if (text.startsWith(u' '))
        out.append(u' ');
    out.append(marker);
    out.append(core);
    out.append(marker);
    if (text.endsWith(u' '))
        out.append(u' ');
    return out;
}

QString trimmedLines(QStringView text)
{
    return trimmed(text, TrimSet::whitespaceAndNewlines);
}

// ---- libxml2 access ------------------------------------------------------------------------

QString fromXml(const xmlChar *text)
{
    // A null pointer gives a null QString, not merely an empty one. `list` relies on this to tell
    // a missing attribute from an empty one.
    return text ? QString::fromUtf8(reinterpret_cast<const char *>(text)) : QString();
}

bool isElement(const xmlNode *node)
{
    return node->type == XML_ELEMENT_NODE;
}

bool isText(const xmlNode *node)
{
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

QString nameOf(const xmlNode *node)
{
    return fromXml(node->name).toLower();
}

QString attribute(const xmlNode *node, const char *name)
{
    // libxml2 hands over a string the caller owns, so it is copied into a QString before it is
    // freed. `textContent` follows the same pattern.
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    const QString result = fromXml(value);
    xmlFree(value);
    return result;
}

QString textContent(const xmlNode *node)
{
    xmlChar *content = xmlNodeGetContent(node);
    const QString result = fromXml(content);
    xmlFree(content);
    return result;
}

// The name of the element when it is one of `names`.
bool named(const xmlNode *node, std::initializer_list<QStringView> names)
{
    // Text and comment nodes give false, so callers can pass any child without checking its type
    // first.
    if (!isElement(node))
        return false;
    const QString name = nameOf(node);
    for (QStringView candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

// ---- HTML to Markdown ----------------------------------------------------------------------

class HTMLWriter
{
public:
    // Holds marked text while the tree is walked. It is not valid Markdown until `resolvedMarks`
    // has been over it.
    QString output;

    static const QSet<QString> &blockNames()
    {
        // These names make `hasBlockChildren` answer yes, so the parent is walked child by child
        // through `block` instead of being flattened to one piece by `inline_`. An element that
        // should start its own block when nested has to be listed here as well as handled in
        // `block`.
        static const QSet<QString> names = {
            QStringLiteral("p"),       QStringLiteral("div"),     QStringLiteral("h1"),      QStringLiteral("h2"),
            QStringLiteral("h3"),      QStringLiteral("h4"),      QStringLiteral("h5"),      QStringLiteral("h6"),
            QStringLiteral("ul"),      QStringLiteral("ol"),      QStringLiteral("li"),      QStringLiteral("pre"),
            QStringLiteral("blockquote"), QStringLiteral("table"), QStringLiteral("hr"),     QStringLiteral("section"),
            QStringLiteral("article"), QStringLiteral("header"),  QStringLiteral("footer"),  QStringLiteral("figure"),
            QStringLiteral("main"),
        };
        return names;
    }

    void block(const xmlNode *node, int depth)
    {
        // The limit bounds the recursion, so deeply nested input cannot exhaust the stack. Content
        // below it is dropped.
        if (depth > maxHTMLDepth)
            return;
        if (isText(node)) {
            emitText(fromXml(node->content));
            return;
        }
        if (!isElement(node))
            return;
        const QString name = nameOf(node);
        // The contents of these elements are not shown on a page, and their text would otherwise
        // land in the output.
        if (name == u"script" || name == u"style" || name == u"head" || name == u"title" || name == u"meta"
            || name == u"noscript")
            return;
        if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6') {
            paragraphBreak();
            appendQuotePrefix();
            output.append(QString(name[1].unicode() - u'0', u'#'));
            output.append(u' ');
            // A heading is one line: its line breaks become blanks, also those a link's trimmed
            // text begins or ends with (the rest of the heading would follow as a paragraph).
            output.append(trimmedLines(inline_(node, depth)).replace(QStringLiteral("  \n"), QStringLiteral(" ")).replace(u'\n', u' '));
            paragraphBreak();
        } else if (name == u"p") {
            paragraphBreak();
            appendQuotePrefix();
            // `inline_` is given the block element itself. Its name matches none of the inline
            // cases there, so what comes back is the joined text of its children.
            output.append(trimmedLines(inline_(node, depth)));
            paragraphBreak();
        } else if (name == u"br") {
            // Two blanks before a line feed make a hard break. The quote prefix follows at once,
            // because a new line has begun.
            output.append(QStringLiteral("  \n"));
            appendQuotePrefix();
        } else if (name == u"hr") {
            // The blank line before it is needed: "---" directly under a line of text would turn
            // that text into a heading.
            paragraphBreak();
            output.append(QStringLiteral("---"));
            paragraphBreak();
        } else if (name == u"pre") {
            pre(node);
        } else if (name == u"blockquote") {
            paragraphBreak();
            // The depth counts just while the children are written, so a quote within a quote
            // starts its lines with "> > ".
            ++m_quoteDepth;
            children(node, depth);
            --m_quoteDepth;
            paragraphBreak();
        } else if (name == u"ul" || name == u"ol") {
            list(node, name == u"ol", depth);
        } else if (name == u"li") {
            item(node, depth);
        } else if (name == u"table") {
            paragraphBreak();
            table(node, depth);
            paragraphBreak();
        } else if (name == u"div" || name == u"section" || name == u"article") {
            container(node, true, depth);
        } else if (name == u"main" || name == u"body" || name == u"html" || name == u"header" || name == u"footer"
                   || name == u"figure" || name == u"span" || name == u"font" || name == u"center"
                   || name == u"tbody" || name == u"thead") {
            container(node, false, depth);
        } else if (hasBlockChildren(node, depth)) {
            // An element with no rule of its own is walked as blocks if it holds any, so
            // paragraphs inside it stay apart. Otherwise it joins the current line as inline text.
            children(node, depth);
        } else {
            appendInline(output, inline_(node, depth));
        }
    }

    // Named with a trailing underscore: "inline" is a keyword.
    static QString inline_(const xmlNode *node, int depth, bool inLink = false)
    {
        // Being static, this returns its piece and touches neither `output` nor the list and quote
        // state. That lets callers trim or rework the piece before they append it.
        if (depth > maxHTMLDepth)
            return {};
        if (isText(node))
            return escape(collapse(fromXml(node->content)));
        if (!isElement(node))
            return {};
        const QString name = nameOf(node);
        if (name == u"script" || name == u"style")
            return {};
        if (name == u"code" || name == u"kbd" || name == u"samp") {
            // Takes the plain text of everything inside, since markup within a code span would
            // show as literal characters. An empty element gives nothing, as two bare backticks
            // are not a span.
            const QString code = textContent(node);
            if (code.isEmpty())
                return {};
            return codeSpan(code);
        }
        if (name == u"img") {
            const QString source = attribute(node, "src");
            const QString alt = escape(collapse(attribute(node, "alt")));
            if (!source.startsWith(u"http"))
                return alt;
            // Only a picture at a web address; its address cannot end the destination early.
            const QString address = cleanedAddress(source);
            // The prefix test above lets through things like "httpx:a" or the relative path
            // "http/a.png"; the exact scheme decides here. Those, and pictures embedded as data,
            // leave their alternative text.
            const std::optional<QString> scheme = schemeOf(address);
            if (!scheme || (*scheme != u"http" && *scheme != u"https"))
                return alt;
            return QStringLiteral("![") + alt + QStringLiteral("](") + raw(escapedDestination(address)) + u')';
        }
        if (name == u"br")
            return QStringLiteral("  \n");

        QString inner;
        // `inLink` turns true below an "a" element and stays true for all its descendants, however
        // deep a second link sits.
        for (const xmlNode *child = node->children; child; child = child->next)
            appendInline(inner, inline_(child, depth + 1, inLink || name == u"a"));
        const QString style = attribute(node, "style").toLower();

        // A bold element whose own style sets normal weight shows as plain text, so wrapping it
        // would make everything inside it bold.
        if (name == u"strong" || name == u"b")
            return style.contains(u"font-weight:normal") ? inner : wrap(inner, u"**");
        if (name == u"em" || name == u"i" || name == u"cite")
            return wrap(inner, u"*");
        if (name == u"del" || name == u"s" || name == u"strike")
            return wrap(inner, u"~~");
        // Links do not nest: a link inside one keeps its text only.
        if (name == u"a")
            return inLink ? inner : link(attribute(node, "href"), inner);
        // Both styles can apply, and the wraps then nest: "x" becomes "**x**" and after that
        // "***x***".
        if (name == u"span") {
            QString result = inner;
            if (style.contains(u"font-weight:700") || style.contains(u"font-weight:bold"))
                result = wrap(result, u"**");
            if (style.contains(u"font-style:italic"))
                result = wrap(result, u"*");
            return result;
        }
        return inner;
    }

private:
    // `number` is the number the next item will get, not that of the last one written.
    struct OpenList {
        bool ordered = false;
        qint64 number = 1;
    };
    // The innermost list is last, and the size of the stack sets the indentation of an item.
    QList<OpenList> m_lists;
    int m_quoteDepth = 0;

    static QString link(const QString &href, const QString &inner)
    {
        // Only web, mail and relative addresses stay links; the text stays either way.
        const std::optional<QString> destination = linkDestination(href);
        if (!destination)
            return inner;
        // The label is empty when the link holds no text, for instance just a picture without
        // alternative text. The address then has to serve as the visible part.
        const QString label = trimmed(inner, TrimSet::whitespace);
        if (!label.isEmpty())
            return u'[' + label + QStringLiteral("](") + raw(*destination) + u')';
        // An autolink only for an absolute address that needs no escaping; anything else could
        // read as an HTML tag between angle brackets.
        const QString address = cleanedAddress(href);
        if (schemeOf(address) && *destination == address)
            return u'<' + raw(address) + u'>';
        // As a label the address is pasted text and is marked like any other. As a destination it
        // already has its backslashes, so it goes through `raw`, which keeps `resolvedMarks` from
        // adding more.
        return u'[' + escape(address) + QStringLiteral("](") + raw(*destination) + u')';
    }

    void appendQuotePrefix()
    {
        // Writes one "> " per open quote. It belongs directly after a line feed, before any
        // indentation or marker.
        for (int i = 0; i < m_quoteDepth; ++i)
            output.append(QStringLiteral("> "));
    }

    void children(const xmlNode *element, int depth)
    {
        for (const xmlNode *child = element->children; child; child = child->next)
            block(child, depth + 1);
    }

    void paragraphBreak()
    {
        // Safe to repeat, which is why blocks call it both before and after their content: "a" and
        // "a\n" both end up as "a\n\n", and a second call changes nothing. At the very start
        // nothing is written, so the result has no leading blank lines.
        if (output.isEmpty())
            return;
        while (output.endsWith(u' '))
            output.chop(1);
        if (output.endsWith(QStringLiteral("\n\n")))
            return;
        output.append(output.endsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral("\n\n"));
    }

    void emitText(const QString &text)
    {
        const QString collapsed = collapse(text);
        // Line breaks and indentation between block elements arrive as text nodes of their own;
        // they are dropped here.
        if (trimmedView(collapsed, TrimSet::whitespace).isEmpty())
            return;
        output.append(escape(collapsed));
    }

    static bool hasBlockChildren(const xmlNode *element, int depth)
    {
        if (depth > maxHTMLDepth)
            return false;
        for (const xmlNode *child = element->children; child; child = child->next) {
            if (!isElement(child))
                continue;
            // Looks through the whole subtree, so a "p" inside a "span" inside a "div" is found.
            // Beyond the depth limit the answer is no.
            if (blockNames().contains(nameOf(child)) || hasBlockChildren(child, depth + 1))
                return true;
        }
        return false;
    }

    void container(const xmlNode *element, bool breaks, int depth)
    {
        // With blocks inside, the element adds nothing itself and its children make their own
        // breaks. Without them its text acts as a paragraph if `breaks` is set, or else continues
        // the current line. If no text is left the method returns before any break, so empty
        // wrappers leave no gaps.
        if (hasBlockChildren(element, depth)) {
            children(element, depth);
            return;
        }
        const QString text = trimmedLines(inline_(element, depth));
        if (text.isEmpty())
            return;
        if (breaks)
            paragraphBreak();
        // Mid-line a quote prefix would show as a stray ">", so it is written just at the start of
        // a line.
        if (output.endsWith(u'\n'))
            appendQuotePrefix();
        appendInline(output, text);
        if (breaks)
            paragraphBreak();
    }

    void pre(const xmlNode *element)
    {
        paragraphBreak();
        // Taking the text content drops markup inside the code, such as the spans of syntax
        // colouring.
        QString code = textContent(element);
        qsizetype start = 0;
        qsizetype end = code.size();
        // Line breaks alone are trimmed at the ends; blanks stay, as they may be the indentation
        // of the first line of code.
        while (start < end && (code[start] == u'\n' || code[start] == u'\r'))
            ++start;
        while (end > start && (code[end - 1] == u'\n' || code[end - 1] == u'\r'))
            --end;
        code = code.sliced(start, end - start);
        // Longer than any run of backticks inside, so no line of the code can close it.
        const QString fence(std::max<qsizetype>(3, longestRun(code, u'`') + 1), u'`');
        output.append(fence + u'\n' + raw(code) + u'\n' + fence);
        paragraphBreak();
    }

    static qint64 startNumber(const QString &value)
    {
        // The whole value as a decimal integer with an optional sign.
        QStringView digits = value;
        // Digits are checked by hand because `toLongLong` would also accept surrounding blanks.
        // "+5" gives 5 and "-3" gives -3, while "", "3a" and a lone sign give 1.
        if (digits.startsWith(u'+') || digits.startsWith(u'-'))
            digits = digits.sliced(1);
        if (digits.isEmpty())
            return 1;
        for (QChar c : digits) {
            if (c < u'0' || c > u'9')
                return 1;
        }
        bool ok = false;
        const qint64 number = value.startsWith(u'+') ? value.sliced(1).toLongLong(&ok) : value.toLongLong(&ok);
        // The conversion fails if the digits do not fit into 64 bits, and counting then starts at
        // 1.
        return ok ? number : 1;
    }

    void list(const xmlNode *element, bool ordered, int depth)
    {
        // The outermost list is set off by blank lines. A nested one just moves to a new line, as
        // a blank line there would make the outer list loose.
        if (m_lists.isEmpty())
            paragraphBreak();
        else if (!output.endsWith(u'\n'))
            output.append(u'\n');
        const QString start = attribute(element, "start");
        // The entry must be on the stack while the children are written, since `item` reads its
        // kind, number and depth from there, and it must go before the check for an empty stack
        // below.
        m_lists.append({ordered, start.isNull() ? 1 : startNumber(start)});
        children(element, depth);
        m_lists.removeLast();
        if (m_lists.isEmpty())
            paragraphBreak();
    }

    void item(const xmlNode *element, int depth)
    {
        if (!output.isEmpty() && !output.endsWith(u'\n'))
            output.append(u'\n');
        // An item outside any list is still written, unindented and with a dash. Each further
        // level adds two blanks, so an item at the third level has four.
        const qsizetype indent = m_lists.isEmpty() ? 0 : m_lists.size() - 1;
        QString marker = QStringLiteral("- ");
        if (!m_lists.isEmpty() && m_lists.last().ordered) {
            // This reference must not outlive the block: a nested list appends to `m_lists`
            // further down, which may move its elements.
            qint64 &number = m_lists.last().number;
            marker = QString::number(number) + QStringLiteral(". ");
            // The largest number cannot count further; later items repeat it.
            if (number < std::numeric_limits<qint64>::max())
                ++number;
        }
        appendQuotePrefix();
        output.append(QString(indent * 2, u' '));
        output.append(marker);
        for (const xmlNode *child = element->children; child; child = child->next) {
            // A nested list needs the stack and lines of its own, so it goes through `block`.
            // Paragraphs and the like are flattened and trimmed to keep their text on the line of
            // the marker: an item holding a paragraph "a" becomes "- a".
            if (named(child, {u"ul", u"ol"}))
                block(child, depth + 1);
            else if (named(child, {u"p", u"div", u"blockquote", u"pre"}))
                appendInline(output, trimmedLines(inline_(child, depth + 1)));
            else
                appendInline(output, inline_(child, depth + 1));
        }
    }

    void collect(const xmlNode *element, QList<QStringList> &rows, int depth) const
    {
        if (depth > maxHTMLDepth)
            return;
        for (const xmlNode *child = element->children; child; child = child->next) {
            // Rows may stand directly in the table or inside a section, and both kinds land in
            // `rows` in document order. Other children, such as a caption, are passed over.
            if (named(child, {u"tr"})) {
                QStringList cells;
                for (const xmlNode *cell = child->children; cell; cell = cell->next) {
                    if (!named(cell, {u"td", u"th"}))
                        continue;
                    // `depth + 2` because a cell lies two levels below `element`, with the row
                    // between them. Pipes are handled while the marks are still in place, as those
                    // show which pipes come from text.
                    QString text = escapingCodePipes(trimmedLines(inline_(cell, depth + 2)));
                    // A table row has to stay on one line, so a hard break in a cell becomes a
                    // blank.
                    text.replace(QStringLiteral("  \n"), QStringLiteral(" "));
                    cells.append(text);
                }
                if (!cells.isEmpty())
                    rows.append(cells);
            } else if (named(child, {u"thead", u"tbody", u"tfoot"})) {
                collect(child, rows, depth + 1);
            }
        }
    }

    // A "|" of a code span in a cell would end the cell; one from the text is marked already.
    static QString escapingCodePipes(const QString &cell)
    {
        QString out;
        out.reserve(cell.size());
        for (qsizetype i = 0; i < cell.size(); ++i) {
            // A marker and its character are copied as a pair. Without this a pipe from the text
            // would get one backslash here and another from `resolvedMarks`. In code, "a|b"
            // becomes "a\|b".
            if (cell[i] == textMark && i + 1 < cell.size()) {
                out.append(cell[i]);
                out.append(cell[++i]);
                continue;
            }
            if (cell[i] == u'|')
                out.append(u'\\');
            out.append(cell[i]);
        }
        return out;
    }

    void table(const xmlNode *element, int depth)
    {
        QList<QStringList> rows;
        collect(element, rows, depth);
        if (rows.isEmpty())
            return;
        // The widest row sets the width and shorter ones are filled with empty cells: next to a
        // row of three, "a" and "b" become "| a | b |  |".
        qsizetype columns = 0;
        for (const QStringList &row : rows)
            columns = std::max(columns, row.size());
        const auto line = [columns](QStringList cells) {
            while (cells.size() < columns)
                cells.append(QString());
            return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
        };
        // A Markdown table cannot do without a header, so the first row takes that place whether
        // or not its cells are header cells. The delimiter line under it must have the same number
        // of columns, or the whole would not be read as a table.
        QStringList lines{line(rows.first())};
        QString delimiter = QStringLiteral("|");
        for (qsizetype c = 0; c < columns; ++c)
            delimiter.append(QStringLiteral(" --- |"));
        lines.append(delimiter);
        for (qsizetype r = 1; r < rows.size(); ++r)
            lines.append(line(rows[r]));
        output.append(lines.join(u'\n'));
    }
};

// Every run of three or more line feeds becomes two.
QString collapsingBlankLines(const QString &text)
{
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (QChar c : text) {
        if (c == u'\n') {
            if (++run > 2)
                continue;
        } else {
            run = 0;
        }
        out.append(c);
    }
    return out;
}

struct DocumentFree {
    // Frees the whole tree with the document, so node pointers are good only while the owning
    // pointer lives.
    void operator()(xmlDoc *document) const { xmlFreeDoc(document); }
};

std::optional<QString> rtfMarkdown(const QMimeData *mimeData)
{
    for (const QString &type : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                                QStringLiteral("text/richtext")}) {
        if (!mimeData->hasFormat(type))
            continue;
        // The first format present decides. If it cannot be read the result is none, and the
        // remaining types are not tried.
        const std::optional<RTFReader::Document> document = RTFReader::read(mimeData->data(type));
        if (!document)
            return std::nullopt;
        return markdownFromAttributed(document->text, document->attributes);
    }
    return std::nullopt;
}

} // namespace

QString clipboardHTML(const QString &markdown)
{
    // Frontmatter is split off first, so it does not appear in the pasted rich text.
    const QString body = VarneParser::splitFrontmatter(markdown).second;
    const MarkdownNode tree = MarkdownParser::parse(body, MarkdownParser::gfmExtensions(), true);
    const MarkdownHTMLRenderer renderer({.filtersRawHTML = true, .imagePolicy = [](const QString &url, const QString &) {
        // Local pictures cannot travel with the clipboard.
        return url.startsWith(u"http") ? MarkdownHTMLRenderer::ImageOutput::makeSource(url)
                                       : MarkdownHTMLRenderer::ImageOutput::altTextOnly();
    }});
    // The closing tag pairs with a div that `htmlPrefix` has to leave open; the two must be
    // changed together.
    return htmlPrefix.toString() + renderer.render(tree) + QStringLiteral("</div>");
}

void copy(const QString &markdown, QClipboard *clipboard)
{
    auto *mimeData = new QMimeData;
    mimeData->setHtml(clipboardHTML(markdown));
    // The plain text is the full Markdown source, frontmatter included, for programs that take no
    // HTML.
    mimeData->setText(markdown);
    // The clipboard takes ownership of the object, so it is not deleted here.
    clipboardOrDefault(clipboard)->setMimeData(mimeData);
}

std::optional<QString> markdown(const QMimeData *mimeData)
{
    if (!mimeData)
        return std::nullopt;
    if (mimeData->hasHtml()) {
        const QString html = mimeData->html();
        // Non-empty HTML settles the outcome: if it cannot be converted the result is none,
        // without a second try through RTF. RTF is read if there is no HTML or it is empty.
        if (!html.isEmpty())
            return markdownFromHTML(html);
    }
    return rtfMarkdown(mimeData);
}

std::optional<QString> markdown(QClipboard *clipboard)
{
    return markdown(clipboardOrDefault(clipboard)->mimeData());
}

std::optional<QString> markdownFromHTML(const QString &html)
{
    static std::once_flag initialised;
    // libxml2's global state is set up once, and threads arriving together wait until that is
    // done.
    std::call_once(initialised, [] { xmlInitParser(); });

    const QByteArray utf8 = html.toUtf8();
    // `htmlReadMemory` takes its length as an int, so larger input is refused before the cast
    // could cut the number short.
    if (utf8.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    // No network, no entity loading, no messages; the text's own charset claims are ignored.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
        | HTML_PARSE_IGNORE_ENC;
    const std::unique_ptr<xmlDoc, DocumentFree> document(
        htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8", options));
    if (!document)
        return std::nullopt;
    const xmlNode *root = xmlDocGetRootElement(document.get());
    if (!root)
        return std::nullopt;
    // Starts at the body where there is one, and otherwise at the root element, so a bare fragment
    // is converted as well.
    const xmlNode *start = root;
    for (const xmlNode *child = root->children; child; child = child->next) {
        if (isElement(child) && nameOf(child) == u"body") {
            start = child;
            break;
        }
    }
    HTMLWriter writer;
    writer.block(start, 0);
    // The order matters: blank lines are reduced and the ends trimmed first, so that lines have
    // their final start and end when the marks are resolved against them.
    return resolvedMarks(trimmedLines(collapsingBlankLines(writer.output)));
}

QString markdownFromAttributed(const QString &text, const AttributeStore &attributes)
{
    QString result;
    // The smaller of the two lengths keeps the ranges inside both the text and the attributes, as
    // `sliced` must not reach past the end.
    attributes.enumerateAttributes({0, std::min(text.size(), attributes.length())},
                                   [&](const TextAttributes &runAttributes, TextRange range) {
        const QStringView run = QStringView(text).sliced(range.location, range.length);
        if (run.isEmpty())
            return true;
        bool bold = false;
        bool italic = false;
        const QVariant font = runAttributes.value(AttributeKey::font);
        // A run without a font, or with a value of another type, counts as neither bold nor
        // italic.
        if (font.metaType() == QMetaType::fromType<QFont>()) {
            bold = font.value<QFont>().bold();
            italic = font.value<QFont>().italic();
        }
        std::optional<QString> link;
        const QVariant linkValue = runAttributes.value(AttributeKey::link);
        if (linkValue.metaType() == QMetaType::fromType<QUrl>())
            link = linkValue.toUrl().toString(QUrl::FullyEncoded);
        else if (linkValue.metaType() == QMetaType::fromType<QString>())
            link = linkValue.toString();

        // Blanks at the ends are kept out of the markers, as in `wrap`, but all of them are
        // retained. The bound on the second loop stops blanks being counted twice: a run of three
        // blanks gives 3 leading, 0 trailing and an empty core.
        qsizetype leading = 0;
        while (leading < run.size() && run[leading] == u' ')
            ++leading;
        qsizetype trailing = 0;
        while (trailing < run.size() - leading && run[run.size() - 1 - trailing] == u' ')
            ++trailing;
        const QStringView core = run.sliced(leading, run.size() - leading - trailing);

        result.append(run.first(leading));
        // Emphasis and links cannot reach across paragraphs, and line feeds become paragraph
        // breaks below, so a run holding one is written without styling.
        if (!core.isEmpty() && !core.contains(u'\n')) {
            const std::optional<QString> destination = link ? linkDestination(*link) : std::nullopt;
            QString styled = destination ? escapedLinkText(core) : core.toString();
            // The markers nest from the inside out, bold, italic, then the link around both, so a
            // bold italic link "x" has the label "***x***".
            if (bold)
                styled = QStringLiteral("**") + styled + QStringLiteral("**");
            if (italic)
                styled = u'*' + styled + u'*';
            // Only web, mail and relative addresses stay links.
            if (destination)
                styled = u'[' + styled + QStringLiteral("](") + *destination + u')';
            result.append(styled);
        } else {
            result.append(core);
        }
        result.append(run.last(trailing));
        return true;
    });
    // A single line feed ends a paragraph in rich text, while Markdown needs a blank line. An
    // empty line between two paragraphs is thereby doubled to four feeds, which the next step
    // brings back to two.
    result.replace(u'\n', QStringLiteral("\n\n"));
    result.replace(QStringLiteral("\n\n\n\n"), QStringLiteral("\n\n"));
    return result;
}

} // namespace MarkdownRichText
