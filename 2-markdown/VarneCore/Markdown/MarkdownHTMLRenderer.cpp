/*
 * Turns a parsed Markdown tree into HTML, appended piece by piece to one string. The render method
 * holds back the top-level footnote definitions, sends the other children through renderNode,
 * which picks a writer by node type and recurses through renderChildren, and then writes the notes
 * as a closing section. The note count and the tally of written references are members that render
 * sets before the walk and the reference writer reads during it, so one object serves one render
 * at a time. The static methods at the end build a content security policy and reduce picture
 * addresses to their origins.
 */
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"

#include "Platform/Paths.h"
#include "Platform/TextCompare.h"
#include "VarneCore/Markdown/CodeHighlighter.h"
#include "VarneCore/Markdown/HTMLText.h"
#include "VarneCore/Markdown/HighlightColour.h"
#include "VarneCore/Markdown/MarkdownParser.h"
#include "VarneCore/Markdown/RawHTMLFilter.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

using Type = MarkdownNode::Type;
namespace {

// Block writers call this before a tag that must begin a line. It adds nothing to an empty string
// or after an existing line feed, so repeated calls leave no blank lines.
void lineStart(QString &out)
{
    if (!out.isEmpty() && !out.endsWith(u'\n'))
        out.append(u'\n');
}

// Drops the fraction, so 320.9 is written as 320. The cast to qint64 is only defined for values in
// its range, so callers ask fitsWholeNumber first.
void appendWhole(QString &out, double value)
{
    out.append(QString::number(qint64(std::trunc(value))));
}

// Refuses NaN, the infinities and magnitudes from 9.0e15 up; what remains lies well inside the
// range of qint64.
bool fitsWholeNumber(double value)
{
    return std::isfinite(value) && std::fabs(value) < 9.0e15;
}

void appendTitle(QString &out, const QString &title)
{
    if (title.isEmpty())
        return;
    out.append(u" title=\"");
    HTMLText::appendEscapedHTML(out, title);
    out.append(u'"');
}

// Copies the code in order, wrapping each token in a span and escaping the stretches between them.
// The cursor marks how far the code has been written. A language the highlighter does not know
// gives plain escaped code.
void appendHighlighted(QString &out, QStringView code, QStringView language)
{
    const CodeHighlighter::Language *found = CodeHighlighter::find(language);
    if (!found) {
        HTMLText::appendEscapedHTML(out, code);
        return;
    }
    qsizetype cursor = 0;
    for (const CodeHighlighter::TokenRange &token : CodeHighlighter::tokens(code, *found)) {
        // A token that starts inside one already written is dropped, since its text would
        // otherwise appear twice: after a token over 0 to 5, one starting at 3 is skipped.
        if (token.range.location < cursor)
            continue;
        HTMLText::appendEscapedHTML(out, code.sliced(cursor, token.range.location - cursor));
        out.append(u"<span class=\"tok-");
        switch (token.token) {
        case CodeHighlighter::Token::comment: out.append(u"comment"); break;
        case CodeHighlighter::Token::string: out.append(u"string"); break;
        case CodeHighlighter::Token::number: out.append(u"number"); break;
        case CodeHighlighter::Token::keyword: out.append(u"keyword"); break;
        case CodeHighlighter::Token::type: out.append(u"type"); break;
        }
        out.append(u"\">");
        HTMLText::appendEscapedHTML(out, code.sliced(token.range.location, token.range.length));
        out.append(u"</span>");
        cursor = token.range.end();
    }
    // The rest after the last token, or the whole code when there was none.
    HTMLText::appendEscapedHTML(out, code.sliced(cursor));
}

} // namespace

const QSet<QString> &MarkdownHTMLRenderer::imageExtensions()
{
    // Built on the first call and shared afterwards. The names are lower case because
    // looksLikeImage lowers the extension before it looks it up.
    static const QSet<QString> extensions = [] {
        const QStringList names = QStringLiteral("png jpg jpeg gif svg webp heic bmp tiff avif").split(u' ');
        return QSet<QString>(names.begin(), names.end());
    }();
    return extensions;
}

QString MarkdownHTMLRenderer::escapeHTML(QStringView text)
{
    // Text with none of these characters is returned as a plain copy. The test has to cover
    // whatever appendEscapedHTML replaces, or such text would come back unescaped.
    bool needs = false;
    for (QChar c : text) {
        if (c == u'&' || c == u'<' || c == u'>' || c == u'"') {
            needs = true;
            break;
        }
    }
    if (!needs)
        return text.toString();
    QString out;
    out.reserve(text.size() + 16);
    HTMLText::appendEscapedHTML(out, text);
    return out;
}

QString MarkdownHTMLRenderer::escapeHref(QStringView text)
{
    QString out;
    out.reserve(text.size() + 16);
    HTMLText::appendEscapedHref(out, text);
    return out;
}

bool MarkdownHTMLRenderer::isAllowedAddress(QStringView address) { return HTMLText::isAllowed(address, HTMLText::Use::picture); }


// Gives the coloured code without the surrounding pre and code tags, which renderCodeBlock writes
// itself.
QString MarkdownHTMLRenderer::highlighted(QStringView code, QStringView language)
{
    QString out;
    out.reserve(code.size() + code.size() / 2 + 16);
    appendHighlighted(out, code, language);
    return out;
}

bool MarkdownHTMLRenderer::looksLikeImage(QStringView target)
{
    return imageExtensions().contains(TextCompare::lowercased(Paths::pathExtension(target)));
}

// Uses a fresh renderer with default options, so no image policy, link callback or other setting
// of an existing object applies.
QString MarkdownHTMLRenderer::html(const QString &markdown)
{
    return MarkdownHTMLRenderer().render(
        MarkdownParser::parse(markdown, MarkdownParser::gfmExtensions(), true));
}

// Writes the children of the node but no tags for the node itself, so it is meant for a document
// root.
QString MarkdownHTMLRenderer::render(const MarkdownNode &node) const
{
    QString out;
    // Markup roughly doubles prose; one reservation spares the copies of growing.
    out.reserve(std::max<qsizetype>(node.range.length * 2, 256));
    // Counted before the walk, because a reference usually comes before its definition and has to
    // know whether that note exists.
    m_notes = footnoteCount(node);
    m_referencesWritten.clear();
    QList<MarkdownNode> notes;
    for (const MarkdownNode &child : node.children) {
        // Only definitions directly below the root are held back for the closing section; a nested
        // one is written in place by renderNode as its bare children.
        if (child.is(MarkdownNode::Type::footnoteDefinition))
            notes.append(child);
        else
            renderNode(child, out, false, false);
    }
    renderNotes(notes, out);
    // With a count of zero, referenceNumber accepts no number, so nothing from this document
    // carries over.
    m_notes = 0;
    return out;
}

// Looks at direct children only, the same ones render collects, so the highest accepted reference
// number equals the number of list items written.
qsizetype MarkdownHTMLRenderer::footnoteCount(const MarkdownNode &root)
{
    return std::count_if(root.children.begin(), root.children.end(),
                         [](const MarkdownNode &child) { return child.is(MarkdownNode::Type::footnoteDefinition); });
}

// Reads the reference's literal as a decimal number, with 0 meaning that there is no such note.
// With 2 notes, "2" gives 2, while "3", "0" and "x" give 0.
int MarkdownHTMLRenderer::referenceNumber(const MarkdownNode &reference, qsizetype notes)
{
    bool ok = false;
    const int number = reference.literal.toInt(&ok);
    return ok && number >= 1 && number <= notes ? number : 0;
}

void MarkdownHTMLRenderer::renderNotes(const QList<MarkdownNode> &definitions, QString &out) const
{
    if (definitions.isEmpty())
        return;
    lineStart(out);
    out.append(u"<section class=\"footnotes\">\n<hr />\n<ol>\n");
    for (qsizetype i = 0; i < definitions.size(); ++i) {
        const MarkdownNode &definition = definitions[i];
        // The number is the definition's place in the list, counted from 1. It must match what
        // referenceNumber returns, as both go into the fn- and fnref- anchors.
        const QString number = QString::number(i + 1);
        out.append(u"<li id=\"fn-").append(number).append(u"\">\n");
        // Each note is built in a string of its own, so the test for a closing paragraph below
        // sees only this note's ending.
        QString note;
        renderChildren(definition, note, false, false);
        const QString back = u"<a href=\"#fnref-"_qs + number + u"\" class=\"footnote-back\">\u21A9</a>"_qs;
        // The way back ends the note's last paragraph when it has one.
        if (note.endsWith(u"</p>\n"))
            note.insert(note.size() - 5, u' ' + back);
        else
            note.append(back).append(u'\n');
        out.append(note);
        out.append(u"</li>\n");
    }
    out.append(u"</ol>\n</section>\n");
}

void MarkdownHTMLRenderer::renderChildren(const MarkdownNode &node, QString &out, bool tight, bool insideStrong) const
{
    for (const MarkdownNode &child : node.children)
        renderNode(child, out, tight, insideStrong);
}

// Raw HTML is not escaped on either path; the option alone decides whether the filter runs over
// it.
void MarkdownHTMLRenderer::appendRaw(QString &out, QStringView html) const
{
    if (m_options.filtersRawHTML)
        out.append(RawHTMLFilter::filtered(html));
    else
        out.append(html);
}

// Two flags travel down the walk. With tight set, paragraphs lose their p tags; insideStrong tells
// a strong node that its parent is strong too. Most writers pass insideStrong on as false, so
// emphasis between two strong nodes makes the inner one write its tags again.
void MarkdownHTMLRenderer::renderNode(const MarkdownNode &node, QString &out, bool tight, bool insideStrong) const
{
    switch (node.type()) {
    case Type::document: renderChildren(node, out, tight, insideStrong); break;
    case Type::paragraph: renderParagraph(node, out, tight); break;
    case Type::heading: renderHeading(node, out); break;
    case Type::blockQuote: renderBlock(node, out, u"<blockquote>\n", u"</blockquote>\n", false); break;
    case Type::list: renderList(node, out); break;
    case Type::item:
    case Type::taskItem: renderItem(node, out, tight); break;
    case Type::codeBlock: renderCodeBlock(node, out); break;
    case Type::query: renderQuery(node, out); break;
    case Type::htmlBlock:
        lineStart(out);
        appendRaw(out, node.literal);
        break;
    case Type::thematicBreak:
        lineStart(out);
        out.append(u"<hr />\n");
        break;
    case Type::table: renderTable(node, out); break;
    case Type::tableRow:
    case Type::tableCell:
    case Type::footnoteReference: renderFootnoteReference(node, out, tight); break;
    case Type::footnoteDefinition:
    case Type::customBlock:
    case Type::unknown:
    case Type::customInline: renderChildren(node, out, tight, false); break;
    case Type::callout: renderCallout(node, out); break;
    // Passing tight as true writes paragraphs within terms and descriptions without p tags.
    case Type::definitionList: renderBlock(node, out, u"<dl>\n", u"</dl>\n", true); break;
    case Type::definitionTerm: renderInline(node, out, u"<dt>", u"</dt>\n", true); break;
    case Type::definitionDescription: renderInline(node, out, u"<dd>", u"</dd>\n", true); break;
    case Type::text: HTMLText::appendEscapedHTML(out, node.literal); break;
    case Type::softBreak: out.append(u'\n'); break;
    case Type::lineBreak: out.append(u"<br />\n"); break;
    case Type::code:
        out.append(u"<code>");
        HTMLText::appendEscapedHTML(out, node.literal);
        out.append(u"</code>");
        break;
    case Type::htmlInline: appendRaw(out, node.literal); break;
    case Type::emphasis: renderInline(node, out, u"<em>", u"</em>", tight); break;
    case Type::strong: renderStrong(node, out, tight, insideStrong); break;
    case Type::strikethrough: renderInline(node, out, u"<del>", u"</del>", tight); break;
    case Type::highlight: renderHighlight(node, out, tight); break;
    case Type::link: renderLink(node, out, tight); break;
    case Type::image: renderPicture(node, out); break;
    case Type::wikilink: renderWikilink(node, out); break;
    case Type::tag:
        out.append(u"<span class=\"tag\">#");
        HTMLText::appendEscapedHTML(out, node.kind.name());
        out.append(u"</span>");
        break;
    }
}

// The flag given here replaces the one from outside: a block quote in a tight list passes false,
// so its paragraphs get their p tags back. The second lineStart puts the closing tag on its own
// line even when the last child ended without a line feed.
void MarkdownHTMLRenderer::renderBlock(const MarkdownNode &node, QString &out, QStringView open, QStringView close,
                                       bool tight) const
{
    lineStart(out);
    out.append(open);
    renderChildren(node, out, tight, false);
    lineStart(out);
    out.append(close);
}

void MarkdownHTMLRenderer::renderInline(const MarkdownNode &node, QString &out, QStringView open, QStringView close,
                                        bool tight) const
{
    out.append(open);
    renderChildren(node, out, tight, false);
    out.append(close);
}

// In a tight list the item holds the text directly, as in <li>a</li>. In a loose one the same item
// becomes <li>, a line feed, <p>a</p>, a line feed and </li>.
void MarkdownHTMLRenderer::renderParagraph(const MarkdownNode &node, QString &out, bool tight) const
{
    if (tight) {
        renderChildren(node, out, true, false);
        return;
    }
    lineStart(out);
    renderInline(node, out, u"<p>", u"</p>\n", false);
}

void MarkdownHTMLRenderer::renderHeading(const MarkdownNode &node, QString &out) const
{
    // The clamp keeps the tag within h1 to h6 whatever the offset: level 5 with an offset of 3
    // gives 6. It also keeps the level to one digit, which the next line relies on.
    const int level = std::clamp(node.kind.level() + m_options.headingLevelOffset, 1, 6);
    const QChar digit(u'0' + level);
    lineStart(out);
    out.append(u"<h").append(digit).append(u'>');
    renderChildren(node, out, false, false);
    out.append(u"</h").append(digit).append(u">\n");
}

void MarkdownHTMLRenderer::renderList(const MarkdownNode &node, QString &out) const
{
    const MarkdownNode::Kind &kind = node.kind;
    lineStart(out);
    // A start of 1 is what HTML assumes for an ordered list, so the attribute is written only for
    // other numbers.
    if (!kind.ordered())
        out.append(u"<ul>\n");
    else if (kind.start() == 1)
        out.append(u"<ol>\n");
    else
        out.append(u"<ol start=\"").append(QString::number(kind.start())).append(u"\">\n");
    // Each list sets tightness for its own items, so a loose list inside a tight one keeps its
    // paragraphs.
    renderChildren(node, out, kind.tight(), false);
    lineStart(out);
    out.append(kind.ordered() ? u"</ol>\n" : u"</ul>\n");
}

void MarkdownHTMLRenderer::renderItem(const MarkdownNode &node, QString &out, bool tight) const
{
    lineStart(out);
    out.append(u"<li>");
    // The checkbox is disabled in both states, so the page shows the task's state but does not let
    // the reader change it.
    if (node.is(Type::taskItem))
        out.append(node.kind.checked() ? u"<input checked=\"\" disabled=\"\" type=\"checkbox\"> "
                                       : u"<input disabled=\"\" type=\"checkbox\"> ");
    renderChildren(node, out, tight, false);
    out.append(u"</li>\n");
}

void MarkdownHTMLRenderer::renderCodeBlock(const MarkdownNode &node, QString &out) const
{
    lineStart(out);
    QStringView language;
    // Only the first word of the info string names the language: "swift numbered" gives swift.
    // Leading spaces yield no word, and an empty string leaves the language empty.
    for (QStringView word : QStringView(node.kind.info()).split(u' ', Qt::SkipEmptyParts)) {
        language = word;
        break;
    }
    if (language.isEmpty()) {
        out.append(u"<pre><code>");
    } else {
        out.append(u"<pre><code class=\"language-");
        HTMLText::appendEscapedHTML(out, language);
        out.append(u"\">");
    }
    // The language class above is written even when colouring is off or the highlighter does not
    // know the language.
    if (m_options.highlightsCode && !language.isEmpty())
        appendHighlighted(out, node.literal, language);
    else
        HTMLText::appendEscapedHTML(out, node.literal);
    out.append(u"</code></pre>\n");
}

// Shows the query's source as escaped code and does not run it.
void MarkdownHTMLRenderer::renderQuery(const MarkdownNode &node, QString &out) const
{
    lineStart(out);
    out.append(u"<pre><code class=\"language-varne\">");
    HTMLText::appendEscapedHTML(out, node.kind.source());
    out.append(u"</code></pre>\n");
}

void MarkdownHTMLRenderer::renderFootnoteReference(const MarkdownNode &node, QString &out, bool tight) const
{
    const int number = referenceNumber(node, m_notes);
    // A reference without a matching note writes its children and no link, which would lead
    // nowhere.
    if (!number) {
        renderChildren(node, out, tight, false);
        return;
    }
    const QString n = QString::number(number);
    // Counts how often this note has been referred to, so that ids stay unique: the first
    // reference to note 2 gets fnref-2, the second fnref-2-2.
    const int written = m_referencesWritten.value(number) + 1;
    m_referencesWritten.insert(number, written);
    // Only the first reference carries the anchor the note links back to.
    out.append(u"<sup class=\"footnote-ref\"><a href=\"#fn-").append(n).append(u"\" id=\"fnref-").append(n);
    if (written > 1)
        out.append(u'-').append(QString::number(written));
    out.append(u"\">").append(n).append(u"</a></sup>");
}

void MarkdownHTMLRenderer::renderStrong(const MarkdownNode &node, QString &out, bool tight, bool insideStrong) const
{
    // With collapsing on, a strong node directly inside another writes only its content, so the
    // page has one pair of tags instead of two.
    const bool marked = !(insideStrong && m_options.collapsesNestedStrong);
    if (marked)
        out.append(u"<strong>");
    // True is passed on even when this node wrote no tags, so a third nested level collapses as
    // well.
    renderChildren(node, out, tight, true);
    if (marked)
        out.append(u"</strong>");
}

void MarkdownHTMLRenderer::renderHighlight(const MarkdownNode &node, QString &out, bool tight) const
{
    // When the content names a colour, the children come from the stripped copy rather than from
    // the node, which would show the colour marker as text.
    if (const auto marked = HighlightColour::marked(node)) {
        out.append(u"<mark class=\"").append(marked->colour.cssClass()).append(u"\">");
        renderChildren(marked->stripped, out, tight, false);
    } else {
        out.append(u"<mark>");
        renderChildren(node, out, tight, false);
    }
    out.append(u"</mark>");
}

void MarkdownHTMLRenderer::renderLink(const MarkdownNode &node, QString &out, bool tight) const
{
    const MarkdownNode::Kind &kind = node.kind;
    if (!HTMLText::isAllowed(kind.url(), HTMLText::Use::link)) {
        renderChildren(node, out, tight, false); // an address we will not write: its text only
        return;
    }
    out.append(u"<a href=\"");
    HTMLText::appendEscapedHref(out, kind.url());
    out.append(u'"');
    appendTitle(out, kind.title());
    out.append(u'>');
    renderChildren(node, out, tight, false);
    out.append(u"</a>");
}

void MarkdownHTMLRenderer::renderPicture(const MarkdownNode &node, QString &out) const
{
    const MarkdownNode::Kind &kind = node.kind;
    // With a policy set, the address goes to it before any check here; renderImage then checks the
    // address the policy answers with.
    if (m_options.imagePolicy) {
        renderImage(kind.url(), node.plainText(), out);
        return;
    }
    if (!HTMLText::isAllowed(kind.url(), HTMLText::Use::picture)) {
        // A refused picture leaves its alternative text, so the reader still sees what stood
        // there.
        HTMLText::appendEscapedHTML(out, node.plainText());
        return;
    }
    out.append(u"<img src=\"");
    HTMLText::appendEscapedHref(out, kind.url());
    out.append(u"\" alt=\"");
    HTMLText::appendEscapedHTML(out, node.plainText());
    out.append(u'"');
    appendTitle(out, kind.title());
    out.append(u" />");
}

void MarkdownHTMLRenderer::renderTable(const MarkdownNode &table, QString &out) const
{
    lineStart(out);
    out.append(u"<table>\n");
    // The body is opened at the first ordinary row, so a table with only a header gets no empty
    // tbody.
    bool bodyOpen = false;
    for (const MarkdownNode &row : table.children) {
        if (!row.is(Type::tableRow))
            continue;
        if (row.kind.isHeader()) {
            out.append(u"<thead>\n");
            renderRow(row, table.kind.alignments(), u"th", out);
            out.append(u"</thead>\n");
        } else {
            if (!bodyOpen) {
                out.append(u"<tbody>\n");
                bodyOpen = true;
            }
            renderRow(row, table.kind.alignments(), u"td", out);
        }
    }
    if (bodyOpen)
        out.append(u"</tbody>\n");
    out.append(u"</table>\n");
}

void MarkdownHTMLRenderer::renderRow(const MarkdownNode &row, const QList<MarkdownNode::TableAlignment> &alignments,
                                     QStringView tag, QString &out) const
{
    out.append(u"<tr>\n");
    for (qsizetype i = 0; i < row.children.size(); ++i) {
        // A row may have more cells than the table has alignments: with 2 alignments, the third
        // cell gets no align attribute.
        const auto alignment = i < alignments.size() ? alignments[i] : MarkdownNode::TableAlignment::none;
        out.append(u'<').append(tag);
        switch (alignment) {
        case MarkdownNode::TableAlignment::none: break;
        case MarkdownNode::TableAlignment::left: out.append(u" align=\"left\""); break;
        case MarkdownNode::TableAlignment::center: out.append(u" align=\"center\""); break;
        case MarkdownNode::TableAlignment::right: out.append(u" align=\"right\""); break;
        }
        out.append(u'>');
        // Cells are written tight, so a paragraph in one adds no p tags.
        renderChildren(row.children[i], out, true, false);
        out.append(u"</").append(tag).append(u">\n");
    }
    out.append(u"</tr>\n");
}

void MarkdownHTMLRenderer::renderCallout(const MarkdownNode &node, QString &out) const
{
    const QString &kindText = node.kind.calloutKind();
    lineStart(out);
    QString boxStyle;
    QString titleStyle;
    if (m_options.calloutTint) {
        // The dark tint is asked for only when there is a light one. Without a tint both style
        // strings stay empty and the box is left to the style sheet.
        if (const auto tint = m_options.calloutTint(kindText)) {
            QString darkPart;
            if (m_options.calloutTintDark) {
                if (const auto dark = m_options.calloutTintDark(kindText))
                    darkPart = QStringLiteral(";--callout-dark:") + escapeHTML(*dark);
            }
            // Escaped because the tint ends up inside a quoted style attribute.
            const QString tintText = escapeHTML(*tint);
            // The two digits added for the background act as alpha after a six-digit hex colour:
            // #336699 gives #3366991F. A tint in another notation, such as a colour name, would
            // not form a valid value here.
            boxStyle = QStringLiteral(" style=\"border-left-color:") + tintText + QStringLiteral(";background:")
                + tintText + QStringLiteral("1F") + darkPart + u'"';
            titleStyle = QStringLiteral(" style=\"color:") + tintText + darkPart + u'"';
        }
    }
    out.append(u"<div class=\"callout ");
    HTMLText::appendEscapedHTML(out, kindText);
    out.append(u'"').append(boxStyle).append(u">\n");
    out.append(u"<span class=\"callout-title\"").append(titleStyle).append(u'>');
    HTMLText::appendEscapedHTML(out, node.kind.title());
    out.append(u"</span>\n");
    renderChildren(node, out, false, false);
    lineStart(out);
    out.append(u"</div>\n");
}

void MarkdownHTMLRenderer::renderWikilink(const MarkdownNode &node, QString &out) const
{
    const MarkdownNode::Kind &kind = node.kind;
    // Embedded pictures come first and never reach the link callback. An embed of any other kind
    // is treated like an ordinary wikilink.
    if (kind.isEmbed() && looksLikeImage(kind.target())) {
        renderImage(kind.target(), kind.display(), out);
        return;
    }
    if (m_options.wikilinkHref) {
        // An empty heading is handed over as no value, so the callback can tell a link to a whole
        // note from one to a section.
        const std::optional<QString> heading = kind.heading().isEmpty() ? std::nullopt
                                                                        : std::optional<QString>(kind.heading());
        // The caller's own internal scheme is allowed here besides the usual ones.
        if (const auto address = m_options.wikilinkHref(kind.target(), heading); address && HTMLText::isAllowed(*address, HTMLText::Use::internalLink)) {
            out.append(u"<a class=\"wikilink\" href=\"");
            HTMLText::appendEscapedHref(out, *address);
            out.append(u"\">");
            HTMLText::appendEscapedHTML(out, kind.display());
            out.append(u"</a>");
            return;
        }
    }
    // Reached when there is no callback, when it gives no address or when its address is refused;
    // the display text remains without a link.
    out.append(u"<span class=\"wikilink\">");
    HTMLText::appendEscapedHTML(out, kind.display());
    out.append(u"</span>");
}

// Shared by Markdown pictures under a policy and by embedded wikilinks. Without a policy the
// address is used as given and no size is written.
void MarkdownHTMLRenderer::renderImage(const QString &url, const QString &alt, QString &out) const
{
    QString source = url;
    std::optional<double> width;
    std::optional<double> height;
    if (m_options.imagePolicy) {
        const ImageOutput answer = m_options.imagePolicy(url, alt);
        if (answer.kind == ImageOutput::Kind::altTextOnly) {
            out.append(u"<em>");
            HTMLText::appendEscapedHTML(out, alt);
            out.append(u"</em>");
            return;
        }
        source = answer.source;
        width = answer.width;
        height = answer.height;
    }
    // The check comes after the policy, so an address the policy supplies has to pass it too.
    if (!HTMLText::isAllowed(source, HTMLText::Use::picture)) {
        HTMLText::appendEscapedHTML(out, alt);
        return;
    }
    out.append(u"<img src=\"");
    HTMLText::appendEscapedHref(out, source);
    out.append(u"\" alt=\"");
    HTMLText::appendEscapedHTML(out, alt);
    out.append(u'"');
    // A size that is not a finite whole-number-sized value is left out.
    if (width && fitsWholeNumber(*width)) {
        out.append(u" width=\"");
        appendWhole(out, *width);
        out.append(u'"');
    }
    if (height && fitsWholeNumber(*height)) {
        out.append(u" height=\"");
        appendWhole(out, *height);
        out.append(u'"');
    }
    out.append(u" />");
}

QString MarkdownHTMLRenderer::securityPolicy(const QStringList &pictureOrigins)
{
    // Inline data pictures are always permitted; with no origins given, the picture part reads
    // img-src data: and nothing more.
    QString images = QStringLiteral("data:");
    QStringList seen;
    for (const QString &origin : pictureOrigins) {
        if (seen.contains(origin) || !pictureOrigin(origin))
            continue;
        seen.append(origin);
        images += u' ' + origin;
    }
    // Everything is denied unless named here. Inline styles have to stay allowed, because tinted
    // callouts carry their colours in style attributes.
    return QStringLiteral("default-src 'none'; style-src 'unsafe-inline'; img-src ") + images
           + QStringLiteral("; form-action 'none'; base-uri 'none'");
}

std::optional<QString> MarkdownHTMLRenderer::pictureOrigin(QStringView address)
{
    // Strict mode makes QUrl reject a malformed address instead of repairing it.
    const QUrl url(address.toString(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only web addresses with a host have an origin to give; relative paths, file and data
    // addresses return nothing.
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    // Scheme, host and an explicit port remain, so port 8080 is part of the answer, while path,
    // query, fragment and user name are cut off.
    const QString origin = url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                        | QUrl::RemoveUserInfo | QUrl::FullyEncoded);
    // Only characters that cannot end the policy's value or a directive.
    for (const QChar c : origin) {
        // Colon and brackets are needed for ports and IPv6 hosts. Any character outside the list,
        // such as a percent sign, refuses the whole address rather than being dropped.
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringView(u".-:/[]").contains(c))
            return std::nullopt;
    }
    return origin;
}
