/*
 * Turns Markdown nodes into attributed text. The string form of inlineText sets formulas aside,
 * parses the rest and hands the nodes to run, which walks siblings and calls attributed for each;
 * attributed recurses through children with an adjusted copy of the style. Styles therefore flow
 * down the tree and never back up. Text that parses to more than one paragraph goes through
 * blockText, which flattens blocks into lines, while summary does the same for blocks that are
 * already built.
 */
#include "MarkdownReading/MarkdownRenderer.h"

#include "MarkdownReading/ProtectedMath.h"

#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/VarneInlineHTML.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Themes/OrvelTheme.h"
#include "Themes/PlatformFonts.h"

#include "Platform/Regex.h"
#include "Platform/TextTrim.h"

namespace MarkdownRenderer {

namespace {

using Type = MarkdownNode::Type;

// Built once on first use, so a later change of the theme's body font does not reach it. The
// italic font below behaves the same way.
const QFont &semiboldFont()
{
    static const QFont font = [] {
        QFont f = OrvelTheme::readingBodyFont();
        f.setWeight(QFont::DemiBold);
        return f;
    }();
    return font;
}

const QFont &italicFont()
{
    static const QFont font = [] {
        QFont f = OrvelTheme::readingBodyFont();
        f.setItalic(true);
        return f;
    }();
    return font;
}

// Starts from semiboldFont, so a change of weight there carries over to bold italic text.
const QFont &semiboldItalicFont()
{
    static const QFont font = [] {
        QFont f = semiboldFont();
        f.setItalic(true);
        return f;
    }();
    return font;
}

const QFont &codeFont()
{
    static const QFont font = PlatformFonts::monospacedSystemFont(13);
    return font;
}

// Read again on every call, unlike the cached fonts, so a palette override takes effect the next
// time text is built.
Color accentColour()
{
    if (const auto palette = OrvelTheme::paletteOverride())
        return palette->accent;
    return OrvelTheme::baseVarneAccent();
}

// A colour with a single appearance stays single; otherwise both variants get the same alpha.
Color withAlpha(const Color &colour, float alpha)
{
    QColor light = colour.light();
    QColor dark = colour.dark();
    light.setAlphaF(alpha);
    dark.setAlphaF(alpha);
    return colour.isDynamic() ? Color(light, dark) : Color(light);
}

QColor fromRGB(const HighlightColour::RGB &rgb)
{
    return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue), float(rgb.alpha));
}

const Regex &closingAnchorPattern()
{
    static const Regex pattern = Regex::shared(u"^</a\\s*>$", Regex::CaseInsensitive);
    return pattern;
}

bool isClosingAnchor(const MarkdownNode &node)
{
    return node.is(Type::htmlInline)
        && closingAnchorPattern().matchesEntirely(TextTrim::trimmedView(node.literal, TrimSet::whitespaceAndNewlines));
}

// The characters a URL path keeps as they are.
QString percentEncodedForPath(const QString &text)
{
    // The slash stays, so a name can hold a path, while ? and # are escaped and cannot begin a
    // query or fragment: A/B?c #1 becomes A/B%3Fc%20%231.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!$&'()*+,;=:@/"));
}

// Joins an already encoded prefix and a name that still needs encoding. nullopt means that the
// strict parse failed, and callers then keep the text without setting a link.
std::optional<QUrl> appLink(QStringView prefix, const QString &name)
{
    const QUrl url(prefix.toString() + percentEncodedForPath(name), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Decides whether a written address becomes a link. One with a scheme or a leading # passes
// whatever the flag says, while notes/a.md passes only with allowsRelativeLinks. Empty or
// malformed text gives nullopt.
std::optional<QUrl> linkTarget(const QString &written, bool allowsRelativeLinks)
{
    const QString trimmed = TextTrim::trimmed(written, TrimSet::whitespace);
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid())
        return std::nullopt;
    if (!url.scheme().isEmpty())
        return url;
    if (trimmed.startsWith(u'#') || allowsRelativeLinks)
        return url;
    return std::nullopt;
}

InlineStyle defaultStyle(bool allowsRelativeLinks)
{
    InlineStyle style;
    style.allowsRelativeLinks = allowsRelativeLinks;
    return style;
}

// Removes one line feed at most, so a blank line at the end of a code block survives in part: two
// final line feeds become one.
QString withoutFinalLineFeed(const QString &text)
{
    return text.endsWith(u'\n') ? text.chopped(1) : text;
}

} // namespace

// The wash is used only when both the light and the dark value exist; otherwise the accent colour
// at 22 percent stands in for both.
Color highlightFill(HighlightColour colour)
{
    const auto light = colour.wash(false);
    const auto dark = colour.wash(true);
    if (light && dark)
        return Color(fromRGB(*light), fromRGB(*dark));
    return withAlpha(accentColour(), 0.22f);
}

// Turns the flags into attributes for a single run. Bold with italic is tested first because it
// needs a font of its own, and plain text is given no font here.
AttributedString styled(const QString &text, const InlineStyle &style)
{
    ReadingAttributes a;
    if (style.bold && style.italic) {
        a.font = semiboldItalicFont();
        a.intent = ReadingAttributes::emphasized | ReadingAttributes::stronglyEmphasized;
    } else if (style.bold) {
        a.font = semiboldFont();
        a.intent = ReadingAttributes::stronglyEmphasized;
    } else if (style.italic) {
        a.font = italicFont();
        a.intent = ReadingAttributes::emphasized;
    }
    if (style.struck) {
        a.strikethrough = true;
        a.foreground = OrvelTheme::textSecondary();
    }
    if (style.underlined)
        a.underline = true;
    // A highlight that names no colour of its own takes the current one at the moment the text is
    // built.
    if (style.highlighted)
        a.background = highlightFill(style.highlightColour.value_or(HighlightColour::current()));
    // Comes after the strikethrough step on purpose of order: a struck link ends up with the
    // accent colour, not the secondary one.
    if (style.accent)
        a.foreground = accentColour();
    a.link = style.link;
    return AttributedString(text, a);
}

AttributedString children(const MarkdownNode &node, const InlineStyle &style)
{
    AttributedString result = run(node.children, style);
    // A node whose children give no text falls back to its own literal, so leaf-like nodes of
    // other types still show something.
    if (result.isEmpty() && !node.literal.isEmpty())
        return styled(node.literal, style);
    return result;
}

// Maps one node to text. Container nodes change inner, a copy, so their siblings keep the original
// style. Underline tags and split anchor pairs span several nodes and are dealt with in run before
// this is called.
AttributedString attributed(const MarkdownNode &node, const InlineStyle &style)
{
    InlineStyle inner = style;
    switch (node.type()) {
    case Type::text:
        return styled(node.literal, style);
    case Type::softBreak:
        return styled(QStringLiteral(" "), style);
    case Type::lineBreak:
        return styled(QStringLiteral("\n"), style);
    case Type::code: {
        // The attributes are built afresh instead of through styled, so bold, italic, underline or
        // highlight around code has no effect on it. Just the link is carried over.
        ReadingAttributes a;
        a.font = codeFont();
        a.intent = ReadingAttributes::code;
        QColor grey(142, 142, 147);
        grey.setAlphaF(0.15f);
        a.background = Color(grey);
        a.link = style.link;
        return AttributedString(node.literal, a);
    }
    case Type::htmlInline: {
        static const Regex lineBreakTag = Regex::shared(u"^<br\\s*/?>$", Regex::CaseInsensitive);
        if (lineBreakTag.matchesEntirely(node.literal))
            return styled(QStringLiteral("\n"), style);
        // An anchor marks a place and has no visible text; inlineAnchors collects its name
        // separately.
        if (emptyAnchorTarget(node.literal))
            return {};
        // A comment is never shown.
        if (node.literal.startsWith(u"<!--"))
            return {};
        // Other tags are shown as they were written.
        return styled(node.literal, style);
    }
    case Type::footnoteReference: {
        // Zero means that the reference has no number, and it is then shown in its source form,
        // such as [^x]. A reference numbered 3 shows a raised 3 that links to #fn-3.
        const int number = MarkdownHTMLRenderer::referenceNumber(node, style.footnotes);
        if (!number)
            return styled(u"[^"_qs + node.literal + u']', style);
        // A raised number that links to its note.
        inner.link = QUrl(u"#fn-"_qs + QString::number(number));
        AttributedString reference = styled(QString::number(number), inner);
        // The number is a single styled piece of text, so its first run holds all the attributes
        // to copy before raising it.
        ReadingAttributes raised = reference.runs().first().attributes;
        raised.superscript = true;
        return AttributedString(reference.text(), raised);
    }
    case Type::emphasis:
        inner.italic = true;
        return children(node, inner);
    case Type::strong:
        inner.bold = true;
        return children(node, inner);
    case Type::strikethrough:
        inner.struck = true;
        return children(node, inner);
    case Type::highlight:
        inner.highlighted = true;
        // When the highlight carries a colour mark, the stripped node is rendered in its place so
        // that the mark itself does not appear in the text.
        if (const auto marked = HighlightColour::marked(node)) {
            inner.highlightColour = marked->colour;
            return children(marked->stripped, inner);
        }
        return children(node, inner);
    case Type::link:
        inner.accent = true;
        // A refused address leaves the inherited link in place, and the text still gets the accent
        // colour.
        if (const auto target = linkTarget(node.kind.url(), style.allowsRelativeLinks))
            inner.link = target;
        return children(node, inner);
    case Type::image:
        return styled(node.plainText(), style);
    case Type::wikilink: {
        inner.accent = true;
        AttributedString result = styled(node.kind.display(), inner);
        // The link is set on the finished text, and without a valid address the display text
        // simply stays as accented text.
        if (const auto url = appLink(u"varne://note/", node.kind.target()))
            result.setLink(url);
        return result;
    }
    case Type::tag: {
        inner.accent = true;
        AttributedString result = styled(u'#' + node.kind.name(), inner);
        if (const auto url = appLink(u"varne://tag/", node.kind.name()))
            result.setLink(url);
        return result;
    }
    default:
        return children(node, style);
    }
}

// Renders siblings in order. Underlining is kept in a local copy of the style, because its opening
// and closing tags are separate nodes with the underlined content between them. An unclosed tag
// thus lasts to the end of this list, nested content included, and does not reach the parent's
// later siblings.
AttributedString run(const QList<MarkdownNode> &nodes, const InlineStyle &style)
{
    InlineStyle own = style;
    AttributedString result;
    qsizetype i = 0;
    while (i < nodes.size()) {
        const MarkdownNode &node = nodes[i];
        if (node.is(Type::htmlInline)) {
            // An anchor written as two adjacent tags is dropped as a pair; otherwise attributed
            // would print both tags.
            if (openingAnchorTarget(node.literal) && i + 1 < nodes.size() && isClosingAnchor(nodes[i + 1])) {
                i += 2;
                continue;
            }
            // True stands for an opening tag and false for a closing one, while no value means
            // some other HTML, which falls through to attributed.
            if (const std::optional<bool> opening = VarneInlineHTML::underlineTag(node.literal)) {
                own.underlined = *opening;
                ++i;
                continue;
            }
        }
        result.append(attributed(node, own));
        ++i;
    }
    return result;
}

AttributedString inlineText(const QList<MarkdownNode> &nodes, bool allowsRelativeLinks)
{
    return run(nodes, defaultStyle(allowsRelativeLinks));
}

AttributedString inlineText(const QString &markdown, bool allowsRelativeLinks)
{
    // Formulas are taken out before Markdown reads the text, as for whole documents.
    const ProtectedMath math = ProtectedMath::protect(markdown);
    const MarkdownNode root = math.tree();
    // A lone paragraph is rendered without block handling. Everything else, such as a list or an
    // empty text, takes the blockText path, and both results pass through the same math object
    // that removed the formulas.
    if (root.children.size() == 1 && root.children.first().is(Type::paragraph))
        return math.marked(run(root.children.first().children, defaultStyle(allowsRelativeLinks)));
    return math.marked(blockText(root.children, allowsRelativeLinks));
}

// Inside a table row a pipe is escaped so that it does not end the cell. It is restored before the
// cell is parsed, so a \| b reads as a | b.
QString unescapingPipes(const QString &text)
{
    if (!text.contains(u"\\|"))
        return text;
    QString result = text;
    result.replace(QStringLiteral("\\|"), QStringLiteral("|"));
    return result;
}

AttributedString tableCell(const QString &markdown, bool allowsRelativeLinks)
{
    return inlineText(unescapingPipes(markdown), allowsRelativeLinks);
}

bool containsLink(const AttributedString &text)
{
    return text.containsLink();
}

// Flattens blocks into lines of text for places that can show only a single string. Headings lose
// their level and list items get a bullet, whether the list was ordered or not.
AttributedString blockText(const QList<MarkdownNode> &nodes, bool allowsRelativeLinks)
{
    const InlineStyle style = defaultStyle(allowsRelativeLinks);
    AttributedString result;
    for (const MarkdownNode &node : nodes) {
        if (!result.isEmpty())
            result.append(u"\n");
        switch (node.type()) {
        case Type::list:
            for (const MarkdownNode &item : node.children) {
                if (!result.isEmpty())
                    result.append(u"\n");
                result.append(u"• ");
                // An item's children are blocks, so their inline nodes are gathered into one list
                // and rendered as a single run, with no separator between two paragraphs.
                QList<MarkdownNode> content;
                for (const MarkdownNode &child : item.children)
                    content.append(child.children);
                result.append(run(content, style));
            }
            break;
        case Type::codeBlock:
            result.append(withoutFinalLineFeed(node.literal));
            break;
        case Type::heading:
        case Type::paragraph:
            result.append(run(node.children, style));
            break;
        default:
            // Going through run instead of attributed keeps its handling of tags for a block that
            // is itself inline HTML.
            result.append(run({node}, style));
            break;
        }
    }
    return result;
}

// Joins the text of blocks with line feeds, descending into quotes, indented blocks and details.
// Kinds without a branch, such as images, tables and dividers, add nothing, and a callout gives
// its body but not its title. Heading A, an image and a quote holding B give A and B on two lines.
AttributedString summary(const QList<Block> &blocks)
{
    AttributedString result;
    auto add = [&](const AttributedString &text) {
        // Skipping empty text here prevents blank lines between entries.
        if (text.isEmpty())
            return;
        if (!result.isEmpty())
            result.append(u"\n");
        result.append(text);
    };
    for (const Block &block : blocks) {
        if (const auto *b = block.as<Block::Heading>())
            add(b->text);
        else if (const auto *b = block.as<Block::Paragraph>())
            add(b->text);
        else if (const auto *b = block.as<Block::ListItem>())
            add(b->text);
        else if (const auto *b = block.as<Block::OrderedItem>())
            add(b->text);
        else if (const auto *b = block.as<Block::Task>())
            add(b->text);
        else if (const auto *b = block.as<Block::DefinitionTerm>())
            add(b->text);
        else if (const auto *b = block.as<Block::DefinitionDescription>())
            add(b->text);
        else if (const auto *b = block.as<Block::CodeBlock>())
            add(AttributedString(b->code));
        else if (const auto *b = block.as<Callout>())
            add(b->body);
        else if (const auto *b = block.as<Block::Quote>())
            add(summary(b->blocks));
        else if (const auto *b = block.as<Block::Indented>())
            add(summary(b->blocks));
        else if (const auto *b = block.as<Details>()) {
            // The summary and the inner text are joined first and added as one entry, so either
            // may be empty without leaving a stray line feed.
            AttributedString text = b->summary;
            const AttributedString inner = summary(b->children);
            if (!inner.isEmpty()) {
                if (!text.isEmpty())
                    text.append(u"\n");
                text.append(inner);
            }
            add(text);
        }
    }
    return result;
}

} // namespace MarkdownRenderer
