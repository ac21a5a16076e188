/*
 * Converts Markdown to HTML for the clipboard and turns pasted HTML or RTF back into Markdown.
 * Going out, frontmatter is split off, the rest is parsed and rendered, and the HTML is stored
 * beside the plain Markdown. Coming in, HTML is preferred: libxml2 builds a tree that HTMLWriter
 * walks, its block methods appending to one shared output while inline_ returns strings and
 * touches no writer state. RTF is read into text with attributes and converted run by run. Both
 * incoming paths pass link addresses through linkDestination, which decides whether a link
 * survives.
 */
#include "VarneEditorKit/MarkdownRichText.h"

#include "VarneEditorKit/AttributeStore.h"
#include "VarneEditorKit/RTFReader.h"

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

#include <mutex>

namespace MarkdownRichText {

namespace {

// A null argument stands for the application's own clipboard, so callers can pass a different one
// when they need to.
QClipboard *clipboardOrDefault(QClipboard *clipboard)
{
    return clipboard ? clipboard : QGuiApplication::clipboard();
}

// ---- Link addresses ------------------------------------------------------------------------

bool isBlankOrControl(char32_t c)
{
    // Covers the ASCII controls and space, then DEL with the C1 controls, then Unicode blanks such
    // as the no-break space.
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
    // Both trims step by whole code points, because a character outside the basic plane takes two
    // UTF-16 units and must not be split.
    qsizetype start = 0;
    qsizetype end = href.size();
    while (start < end && isBlankOrControl(CharacterClass::codePointAt(href, start)))
        start += CharacterClass::utf16Length(CharacterClass::codePointAt(href, start));
    while (end > start && isBlankOrControl(CharacterClass::codePointBefore(href, end)))
        end -= CharacterClass::utf16Length(CharacterClass::codePointBefore(href, end));
    QString result;
    result.reserve(end - start);
    // Removing inner tabs and line breaks here means schemeOf sees the joined text: "mail\nto:x"
    // becomes "mailto:x" and its scheme is recognised.
    for (qsizetype i = start; i < end; ++i) {
        if (href[i] != u'\t' && href[i] != u'\n' && href[i] != u'\r')
            result.append(href[i]);
    }
    return result;
}

// Lower-cased; none for a relative address.
std::optional<QString> schemeOf(QStringView address)
{
    // A scheme starts with a letter and runs to the first colon. "MAILTO:x" gives "mailto", while
    // "docs/a:b" stops at the slash and counts as relative.
    if (address.isEmpty() || !isAsciiLetter(address[0]))
        return std::nullopt;
    for (qsizetype i = 1; i < address.size(); ++i) {
        const QChar c = address[i];
        if (c == u':')
            return address.first(i).toString().toLower();
        if (!(isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'))
            return std::nullopt;
    }
    return std::nullopt;
}

// Writes the character's UTF-8 bytes as upper-case hex pairs: a space becomes %20 and a no-break
// space, two bytes long, becomes %C2%A0.
void appendPercentEncoded(QString &out, char32_t c)
{
    const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
    for (char byte : utf8)
        out.append(QStringLiteral("%%1").arg(int(static_cast<unsigned char>(byte)), 2, 16, QLatin1Char('0')).toUpper());
}

// Makes an address fit between the parentheses of a Markdown link. Blanks and controls would end
// the destination, so they are percent-encoded; brackets and backslashes get a backslash: "a (b)"
// becomes "a%20\(b\)".
QString escapedDestination(QStringView address)
{
    QString out;
    out.reserve(address.size() + 8);
    for (qsizetype i = 0; i < address.size();) {
        const char32_t c = CharacterClass::codePointAt(address, i);
        const qsizetype length = CharacterClass::utf16Length(c);
        if (c == U'\\' || c == U'(' || c == U')' || c == U'<' || c == U'>') {
            out.append(u'\\');
            // The narrowing cast loses nothing, since the five characters tested above are all
            // ASCII.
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
    // Cleaning comes before the scheme test so that the address tested is the same one that is
    // written out.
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
    // Source line breaks and indentation mean nothing in HTML text, so a run of blanks becomes one
    // space: "a \n b" gives "a b". The ends are not trimmed, because a space there may separate
    // this text from a neighbouring element.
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

// Inside a link's text a backslash is escaped too: left alone it could escape the bracket that
// ends the text ("[a\\](u)") or the escape of a bracket in it.
QString escape(QStringView text, bool inLinkText = false)
{
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == u'*' || c == u'_' || c == u'`' || c == u'[' || c == u']' || (inLinkText && c == u'\\'))
            out.append(u'\\');
        out.append(c);
    }
    return out;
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

// Markdown does not read "** word **" as bold, so the markers must touch the text. Outer spaces
// move outside them: " word " with ** gives " **word** ". Text that is blank throughout is
// returned unmarked, which avoids an empty pair of markers.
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
    // libxml2 strings are UTF-8. Null becomes a null QString, which list() uses to tell a missing
    // start attribute from one that is present.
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
    // xmlGetProp returns an allocated copy that belongs to the caller, so it is converted first
    // and then released with xmlFree.
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    const QString result = fromXml(value);
    xmlFree(value);
    return result;
}

// Joins the text of all descendants with no collapsing or escaping, which is what code needs: its
// spacing and punctuation must stay literal. The returned buffer is owned here and freed.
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
    QString output;

    // The elements that make hasBlockChildren choose block layout for their ancestors. The set is
    // built once, on first use.
    static const QSet<QString> &blockNames()
    {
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

    // Writes a node that may start its own lines, choosing the layout by element name. Text and
    // block children recurse with a growing depth, and a subtree beyond maxHTMLDepth is dropped,
    // which bounds the stack used by deeply nested input.
    void block(const xmlNode *node, int depth)
    {
        if (depth > maxHTMLDepth)
            return;
        if (isText(node)) {
            emitText(fromXml(node->content));
            return;
        }
        if (!isElement(node))
            return;
        const QString name = nameOf(node);
        if (name == u"script" || name == u"style" || name == u"head" || name == u"title" || name == u"meta"
            || name == u"noscript")
            return;
        // The length test comes first so that indexing is valid; the digit range then keeps "hr"
        // out. For "h3" the digit yields three hash signs.
        if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6') {
            paragraphBreak();
            appendQuotePrefix();
            output.append(QString(name[1].unicode() - u'0', u'#'));
            output.append(u' ');
            output.append(trimmedLines(inline_(node, depth)));
            paragraphBreak();
        } else if (name == u"p") {
            // Breaks are requested on both sides of a block. paragraphBreak adds nothing when a
            // blank line is already there, so neighbouring blocks do not pile up empty lines.
            paragraphBreak();
            appendQuotePrefix();
            output.append(trimmedLines(inline_(node, depth)));
            paragraphBreak();
        } else if (name == u"br") {
            // Two spaces before the line feed make a Markdown hard break. The new line then needs
            // the quote prefix again to stay inside the quote.
            output.append(QStringLiteral("  \n"));
            appendQuotePrefix();
        } else if (name == u"hr") {
            paragraphBreak();
            output.append(QStringLiteral("---"));
            paragraphBreak();
        } else if (name == u"pre") {
            pre(node);
        } else if (name == u"blockquote") {
            paragraphBreak();
            // The depth must be raised before the children are written and lowered after them,
            // because they read it through appendQuotePrefix when they begin a line.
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
            // An element not named above is laid out as blocks if one lies somewhere inside it;
            // otherwise its whole content is one piece of inline text.
            children(node, depth);
        } else {
            output.append(inline_(node, depth));
        }
    }

    // Named with a trailing underscore: "inline" is a keyword.
    static QString inline_(const xmlNode *node, int depth, bool inLink = false)
    {
        // Returns the Markdown for a node as a string instead of appending it, so callers can
        // trim, wrap or escape it first. Block elements met here lose their layout and contribute
        // their text alone.
        if (depth > maxHTMLDepth)
            return {};
        if (isText(node))
            return escape(collapse(fromXml(node->content)), inLink);
        if (!isElement(node))
            return {};
        const QString name = nameOf(node);
        if (name == u"script" || name == u"style")
            return {};
        if (name == u"code" || name == u"kbd" || name == u"samp") {
            const QString code = textContent(node);
            if (code.isEmpty())
                return {};
            // A backtick in the code would close a single-backtick span, so such code gets a
            // double fence: a`b is written as ``a`b``.
            const QString fence = code.contains(u'`') ? QStringLiteral("``") : QStringLiteral("`");
            return fence + code + fence;
        }
        if (name == u"img") {
            const QString source = attribute(node, "src");
            const QString alt = attribute(node, "alt");
            // A cheap filter before the exact scheme test below. A name such as "httpfoo.png"
            // passes it but has no scheme, so the alternative text is used instead.
            if (!source.startsWith(u"http"))
                return alt;
            // Only a picture at a web address; its address cannot end the destination early.
            const QString address = cleanedAddress(source);
            const std::optional<QString> scheme = schemeOf(address);
            if (!scheme || (*scheme != u"http" && *scheme != u"https"))
                return alt;
            return QStringLiteral("![") + alt + QStringLiteral("](") + escapedDestination(address) + u')';
        }
        if (name == u"br")
            return QStringLiteral("  \n");

        QString inner;
        // Children are converted before this element's markers are added, so nested styles build
        // from the inside out. Once inside an "a" element, inLink stays set for all deeper text,
        // so backslashes are escaped there as well.
        for (const xmlNode *child = node->children; child; child = child->next)
            inner.append(inline_(child, depth + 1, inLink || name == u"a"));
        const QString style = attribute(node, "style").toLower();

        // An inline style can cancel the element's own weight, in which case the text passes
        // through without markers.
        if (name == u"strong" || name == u"b")
            return style.contains(u"font-weight:normal") ? inner : wrap(inner, u"**");
        if (name == u"em" || name == u"i" || name == u"cite")
            return wrap(inner, u"*");
        if (name == u"del" || name == u"s" || name == u"strike")
            return wrap(inner, u"~~");
        if (name == u"a")
            return link(attribute(node, "href"), inner);
        // Spans carry their formatting in the style attribute. Bold is applied first and italic
        // around it, so "x" with both becomes "***x***".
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
    // One level of list nesting. The number is the one the next ordered item will show; unordered
    // lists leave it unused.
    struct OpenList {
        bool ordered = false;
        qint64 number = 1;
    };
    // Open lists with the innermost last. list() pushes and pops, while item() takes its marker
    // from the last entry and its indentation from the size.
    QList<OpenList> m_lists;
    int m_quoteDepth = 0;

    // The inner text has already been through inline_ with inLink set, so its brackets are escaped
    // and it must not be escaped a second time.
    static QString link(const QString &href, const QString &inner)
    {
        // Only web, mail and relative addresses stay links; the text stays either way.
        const std::optional<QString> destination = linkDestination(href);
        if (!destination)
            return inner;
        const QString label = trimmed(inner, TrimSet::whitespace);
        if (!label.isEmpty())
            return u'[' + label + QStringLiteral("](") + *destination + u')';
        // An autolink only for an absolute address that needs no escaping; anything else could
        // read as an HTML tag between angle brackets.
        const QString address = cleanedAddress(href);
        // Comparing the escaped and the plain address shows whether escaping changed anything.
        // "mailto:x" becomes "<mailto:x>", while the relative "docs/a" falls through to
        // "[docs/a](docs/a)".
        if (schemeOf(address) && *destination == address)
            return u'<' + address + u'>';
        return u'[' + escape(address, true) + QStringLiteral("](") + *destination + u')';
    }

    // Called at the start of a line; two open quotes give "> > ".
    void appendQuotePrefix()
    {
        for (int i = 0; i < m_quoteDepth; ++i)
            output.append(QStringLiteral("> "));
    }

    void children(const xmlNode *element, int depth)
    {
        for (const xmlNode *child = element->children; child; child = child->next)
            block(child, depth + 1);
    }

    // Ends the current block with a blank line, adding only the line feeds that are lacking: "a"
    // gains two, "a\n" gains one and "a\n\n" stays as it is. Empty output is left alone so that
    // the document does not open with blank lines.
    void paragraphBreak()
    {
        if (output.isEmpty())
            return;
        // Trailing spaces go first, since they would hide the line feeds that the checks below
        // look for.
        while (output.endsWith(u' '))
            output.chop(1);
        if (output.endsWith(QStringLiteral("\n\n")))
            return;
        output.append(output.endsWith(u'\n') ? QStringLiteral("\n") : QStringLiteral("\n\n"));
    }

    void emitText(const QString &text)
    {
        // Blank text between block tags is only source formatting and is dropped. Other text keeps
        // its edge spaces, which may separate it from inline neighbours.
        const QString collapsed = collapse(text);
        if (trimmedView(collapsed, TrimSet::whitespace).isEmpty())
            return;
        output.append(escape(collapsed));
    }

    // Looks at all descendants within the depth limit, not just direct children: a div holding a
    // span that holds a p counts as having blocks.
    static bool hasBlockChildren(const xmlNode *element, int depth)
    {
        if (depth > maxHTMLDepth)
            return false;
        for (const xmlNode *child = element->children; child; child = child->next) {
            if (!isElement(child))
                continue;
            if (blockNames().contains(nameOf(child)) || hasBlockChildren(child, depth + 1))
                return true;
        }
        return false;
    }

    void container(const xmlNode *element, bool breaks, int depth)
    {
        // With blocks inside, the children place their own breaks and none are added here.
        // Otherwise the content is one inline string, so each piece of text is written by exactly
        // one of the two routes.
        if (hasBlockChildren(element, depth)) {
            children(element, depth);
            return;
        }
        const QString text = trimmedLines(inline_(element, depth));
        if (text.isEmpty())
            return;
        if (breaks)
            paragraphBreak();
        // The prefix belongs at the start of a line; text that continues a line must not receive
        // it.
        if (output.endsWith(u'\n'))
            appendQuotePrefix();
        output.append(text);
        if (breaks)
            paragraphBreak();
    }

    void pre(const xmlNode *element)
    {
        paragraphBreak();
        QString code = textContent(element);
        qsizetype start = 0;
        qsizetype end = code.size();
        // Strips line breaks at either end but not spaces, so the indentation of the first code
        // line survives.
        while (start < end && (code[start] == u'\n' || code[start] == u'\r'))
            ++start;
        while (end > start && (code[end - 1] == u'\n' || code[end - 1] == u'\r'))
            --end;
        code = code.sliced(start, end - start);
        // Code that itself contains three backticks would close a backtick fence early, so tildes
        // are used for it.
        const QString fence = code.contains(QStringLiteral("```")) ? QStringLiteral("~~~") : QStringLiteral("```");
        output.append(fence + u'\n' + code + u'\n' + fence);
        paragraphBreak();
    }

    static qint64 startNumber(const QString &value)
    {
        // The whole value as a decimal integer with an optional sign.
        QStringView digits = value;
        if (digits.startsWith(u'+') || digits.startsWith(u'-'))
            digits = digits.sliced(1);
        if (digits.isEmpty())
            return 1;
        // Digits are checked by hand because toLongLong also accepts surrounding blanks. "-3"
        // gives -3 and "+7" gives 7, while "4a" and a value too large for 64 bits give 1.
        for (QChar c : digits) {
            if (c < u'0' || c > u'9')
                return 1;
        }
        bool ok = false;
        const qint64 number = value.startsWith(u'+') ? value.sliced(1).toLongLong(&ok) : value.toLongLong(&ok);
        return ok ? number : 1;
    }

    // Only the outermost list is set off by blank lines. A nested one merely starts on a new line,
    // which keeps it attached to its parent item.
    void list(const xmlNode *element, bool ordered, int depth)
    {
        if (m_lists.isEmpty())
            paragraphBreak();
        else if (!output.endsWith(u'\n'))
            output.append(u'\n');
        const QString start = attribute(element, "start");
        // The entry must be on the stack before the children run, since item() reads its marker
        // and indentation from there.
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
        // The outermost list has no indent and each further level adds two spaces, so an unordered
        // item at the second level starts with "  - ". An item outside any list is treated as an
        // unindented bullet.
        const qsizetype indent = m_lists.isEmpty() ? 0 : m_lists.size() - 1;
        QString marker = QStringLiteral("- ");
        if (!m_lists.isEmpty() && m_lists.last().ordered) {
            // Taken by reference so that the count advances in the stored entry: a list starting
            // at 3 writes "3. " and then "4. ".
            qint64 &number = m_lists.last().number;
            marker = QString::number(number) + QStringLiteral(". ");
            // The largest number cannot count further; later items repeat it.
            if (number < std::numeric_limits<qint64>::max())
                ++number;
        }
        appendQuotePrefix();
        output.append(QString(indent * 2, u' '));
        output.append(marker);
        // Nested lists go through block() because they need their own lines and the list stack.
        // Everything else is inline, so it stays on the marker's line apart from hard breaks.
        for (const xmlNode *child = element->children; child; child = child->next) {
            if (named(child, {u"ul", u"ol"}))
                block(child, depth + 1);
            else if (named(child, {u"p", u"div", u"blockquote", u"pre"}))
                output.append(trimmedLines(inline_(child, depth + 1)));
            else
                output.append(inline_(child, depth + 1));
        }
    }

    // Gathers rows in document order, descending only into the table's sections. A table nested in
    // a cell therefore adds no rows here; its text becomes part of that cell.
    void collect(const xmlNode *element, QList<QStringList> &rows, int depth) const
    {
        if (depth > maxHTMLDepth)
            return;
        for (const xmlNode *child = element->children; child; child = child->next) {
            if (named(child, {u"tr"})) {
                QStringList cells;
                for (const xmlNode *cell = child->children; cell; cell = cell->next) {
                    if (!named(cell, {u"td", u"th"}))
                        continue;
                    // A Markdown row must stay on one line with pipes marking the cells. Pipes are
                    // escaped after the conversion, which also covers those in link addresses, and
                    // hard breaks become spaces.
                    QString text = trimmedLines(inline_(cell, depth + 2));
                    text.replace(u'|', QStringLiteral("\\|"));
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

    // Markdown tables need a header, so the first row takes that role whether its cells are th or
    // td.
    void table(const xmlNode *element, int depth)
    {
        QList<QStringList> rows;
        collect(element, rows, depth);
        if (rows.isEmpty())
            return;
        qsizetype columns = 0;
        for (const QStringList &row : rows)
            columns = std::max(columns, row.size());
        // Pads short rows to the widest one: a single cell "a" in three columns gives "| a |  |
        // |". The cells are taken by value, leaving the collected rows unchanged.
        const auto line = [columns](QStringList cells) {
            while (cells.size() < columns)
                cells.append(QString());
            return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
        };
        QStringList lines{line(rows.first())};
        QString delimiter = QStringLiteral("|");
        // One group per column, so two columns give "| --- | --- |".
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

// Lets a unique_ptr own the libxml2 document, so it is freed on whichever return path is taken.
struct DocumentFree {
    void operator()(xmlDoc *document) const { xmlFreeDoc(document); }
};

std::optional<QString> rtfMarkdown(const QMimeData *mimeData)
{
    // The first format present decides the outcome: if its data cannot be read, the remaining ones
    // are not tried.
    for (const QString &type : {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                                QStringLiteral("text/richtext")}) {
        if (!mimeData->hasFormat(type))
            continue;
        const std::optional<RTFReader::Document> document = RTFReader::read(mimeData->data(type));
        if (!document)
            return std::nullopt;
        return markdownFromAttributed(document->text, document->attributes);
    }
    return std::nullopt;
}

} // namespace

// The closing div is added here, so htmlPrefix has to leave one open.
QString clipboardHTML(const QString &markdown)
{
    const QString body = VarneParser::splitFrontmatter(markdown).second;
    const MarkdownNode tree = MarkdownParser::parse(body, MarkdownParser::gfmExtensions(), true);
    MarkdownHTMLRenderer renderer(true, false, false);
    renderer.headingLevelOffset = 0;
    renderer.imagePolicy = [](const QString &url, const QString &) {
        // Local pictures cannot travel with the clipboard.
        return url.startsWith(u"http") ? MarkdownHTMLRenderer::ImageOutput::makeSource(url)
                                       : MarkdownHTMLRenderer::ImageOutput::altTextOnly();
    };
    return htmlPrefix.toString() + renderer.render(tree) + QStringLiteral("</div>");
}

void copy(const QString &markdown, QClipboard *clipboard)
{
    // The clipboard takes ownership of the object in setMimeData, so it is not deleted here.
    // Receivers can choose between the formatted HTML and the unchanged Markdown, which still
    // includes its frontmatter.
    auto *mimeData = new QMimeData;
    mimeData->setHtml(clipboardHTML(markdown));
    mimeData->setText(markdown);
    clipboardOrDefault(clipboard)->setMimeData(mimeData);
}

std::optional<QString> markdown(const QMimeData *mimeData)
{
    if (!mimeData)
        return std::nullopt;
    // Empty HTML falls through to RTF, but HTML that is present and fails to convert ends the
    // attempt with no result.
    if (mimeData->hasHtml()) {
        const QString html = mimeData->html();
        if (!html.isEmpty())
            return markdownFromHTML(html);
    }
    return rtfMarkdown(mimeData);
}

std::optional<QString> markdown(QClipboard *clipboard)
{
    // Qt may return null data here, which the other overload turns into no result.
    return markdown(clipboardOrDefault(clipboard)->mimeData());
}

std::optional<QString> markdownFromHTML(const QString &html)
{
    static std::once_flag initialised;
    // libxml2's global setup has to run before parsing, and the flag makes it happen once even
    // when several threads arrive together.
    std::call_once(initialised, [] { xmlInitParser(); });

    const QByteArray utf8 = html.toUtf8();
    // htmlReadMemory takes its length as an int, so longer input is refused before the cast could
    // overflow.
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
    // Starts at the body when the root has one, which skips the head; otherwise the root itself is
    // converted.
    const xmlNode *start = root;
    for (const xmlNode *child = root->children; child; child = child->next) {
        if (isElement(child) && nameOf(child) == u"body") {
            start = child;
            break;
        }
    }
    HTMLWriter writer;
    writer.block(start, 0);
    // Trimming removes the break that the last block leaves behind. HTML with no visible content
    // yields an empty string, not a missing result.
    return trimmedLines(collapsingBlankLines(writer.output));
}

QString markdownFromAttributed(const QString &text, const AttributeStore &attributes)
{
    QString result;
    // Text and attributes may differ in length; taking the shorter keeps the requested range
    // inside both.
    attributes.enumerateAttributes({0, std::min(text.size(), attributes.length())},
                                   [&](const TextAttributes &runAttributes, TextRange range) {
        const QStringView run = QStringView(text).sliced(range.location, range.length);
        if (run.isEmpty())
            return true;
        bool bold = false;
        bool italic = false;
        const QVariant font = runAttributes.value(AttributeKey::font);
        // The stored type is tested first, so a run with no font attribute simply stays neither
        // bold nor italic.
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

        qsizetype leading = 0;
        while (leading < run.size() && run[leading] == u' ')
            ++leading;
        qsizetype trailing = 0;
        // Subtracting the leading count stops a run made only of spaces from being counted twice:
        // three spaces give leading 3 and trailing 0.
        while (trailing < run.size() - leading && run[run.size() - 1 - trailing] == u' ')
            ++trailing;
        const QStringView core = run.sliced(leading, run.size() - leading - trailing);

        result.append(run.first(leading));
        // Emphasis and links cannot span the paragraph break that a line feed turns into below, so
        // such a run is written as plain text.
        if (!core.isEmpty() && !core.contains(u'\n')) {
            const std::optional<QString> destination = link ? linkDestination(*link) : std::nullopt;
            QString styled = destination ? escapedLinkText(core) : core.toString();
            // Markers are added from the inside out, with the link outermost: bold italic linked
            // text becomes "[***x***](destination)".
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
    // Each line becomes its own Markdown paragraph. A source blank line has by then grown to four
    // line feeds, which the next step brings back to two: "a\n\nb" ends up unchanged.
    result.replace(u'\n', QStringLiteral("\n\n"));
    result.replace(QStringLiteral("\n\n\n\n"), QStringLiteral("\n\n"));
    return result;
}

} // namespace MarkdownRichText
