/*
 * Turns a parsed Markdown tree into text attributes: fonts, colours, paragraph styles, links and
 * hidden-marker flags, written into an AttributeStore over the unchanged source text. A Pass walks
 * the tree from the root and hands a Style down, so nested nodes add to the font request of their
 * parents; a node's own attributes are written before its children's, which makes the child's
 * value the later one. During the walk the pass gathers code ranges and lone pictures, and the two
 * steps after the walk read them to mark block anchors and block pictures. The apply function runs
 * a pass on the caller's store, while linkAt runs one on a scratch store to find the link at a
 * single position.
 */
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/BlockImages/BlockImages.h"
#include "VarneEditorKit/Tables/TableGrid.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Editing/ParagraphEditing.h"
#include "VarneCore/Markdown/CodeHighlighter.h"
#include "VarneCore/Markdown/MarkdownSoleContent.h"
#include "VarneCore/Markdown/VarneBlockAnchor.h"
#include "VarneCore/Markdown/VarneInlineHTML.h"

#include "Themes/Appearance.h"
#include "Themes/PlatformFonts.h"

#include "Platform/CharacterClass.h"
#include "Platform/FontPoints.h"
#include "Platform/Regex.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <algorithm>
#include <cmath>

namespace MarkdownHighlighter {

namespace {

using Type = MarkdownNode::Type;
namespace Key = TextAttributeKey;

// The platform colours that code tokens take.
const QColor systemGreen(40, 205, 65);
const QColor systemOrange(255, 149, 0);
const QColor systemPurple(175, 82, 222);
const QColor systemTeal(89, 173, 196);

// Replaces the alpha and does not multiply it: a tier colour with alpha 26 of 255 comes back at
// 0.18 when 0.18 is asked for. The colour is a copy, so the caller's stays as it was.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// Space and tab only. Line endings are not blank here, so the marker scans that skip blanks stop
// at the end of the line they are on.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QString percentEncodedPath(const QString &text)
{
    // The listed characters stay as they are, so a slash in a name still separates path parts.
    // "#", "?" and "%" are not in the list and get encoded, which keeps them from starting a
    // fragment, a query or an escape. The result is pure ASCII, so Latin-1 decoding loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!$&'()*+,/:;=@"));
}

// The link attribute holds the address as its text: a QUrl keeps every part apart and costs
// several times the string, and a long text holds tens of thousands of them. Readers parse the
// text strictly, which gives back an equal address; one that would not stays a QUrl.
QVariant linkValue(const QUrl &url)
{
    QString address = url.toString(QUrl::FullyEncoded);
    if (address.isEmpty() || QUrl(address, QUrl::StrictMode) != url)
        return url;
    return address;
}

std::optional<QUrl> varneAddress(QStringView prefix, const QString &name)
{
    const QString encoded = percentEncodedPath(name);
    if (encoded.isEmpty())
        return std::nullopt;
    const QUrl url(prefix.toString() + encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// The font request that flows down the tree.
struct Style {
    double size = 0;
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
    bool mono = false;
    FontDesign design = FontDesign::standard;
    // Indexes are stored one higher than the list position, so that 0 can mean none; makeFont
    // subtracts the one again. When both this and the family are set, this one wins.
    int face = 0;   // index + 1 into the pass's fonts; 0: none
    int family = 0; // likewise

    // Compares all the fields, since the font cache uses a whole Style as its key. A field that
    // changes the font has to take part here, or two different requests would share one font.
    bool operator==(const Style &) const = default;
};

// A node's clipped range with its inner range, for the hide rule.
struct Scope {
    TextRange range;
    std::optional<TextRange> inner;
};

// One styling run. It holds references to the store, the text and the options, so these must
// outlive it; apply and linkAt build it as a temporary and call run once. The lists it gathers are
// not cleared, so a second run would start with the first one's ranges.
class Pass
{
public:
    Pass(AttributeStore &storage, const QString &text, const Options &options)
        : m_storage(storage), m_text(text), m_options(options), m_length(text.size())
    {
    }

    void run(const MarkdownNode &root)
    {
        Style base;
        base.size = FontPoints::points(m_options.bodyFont);
        base.design = design(m_options.bodyFont);
        // Both flags register the same body font, in separate slots. The family slot can later be
        // replaced by a named text style's font inside a highlight.
        if (m_options.typesetInBodyFace)
            base.face = addFont(m_options.bodyFont);
        if (m_options.followsBodyFamily)
            base.family = addFont(m_options.bodyFont);

        // The walk has to come first: markBlockAnchors asks insideCode about ranges that the walk
        // collects, and markBlockPictures reads the pictures it noted. Both then work on the
        // root's range clipped to the text.
        walk(root, base);
        markBlockAnchors(clip(root.range));
        markBlockPictures(clip(root.range));
    }

private:
    // MARK: fonts

    int addFont(const QFont &font)
    {
        // The list only grows during a pass, so an index held by a Style or by a cache key goes on
        // naming the same font. The size after the append is the one-based index that Style
        // expects.
        m_fonts.append(font);
        return int(m_fonts.size());
    }

    QFont font(const Style &style)
    {
        // A linear search: an entry is added per distinct Style, not per node, so the list grows
        // with the number of different looks in the text.
        for (const auto &[key, font] : m_fontCache) {
            if (key == style)
                return font;
        }
        QFont font = makeFont(style);
        m_fontCache.append({style, font});
        return font;
    }

    // Picks the font in a fixed order: monospaced first, then a registered face or family, then
    // the serif or plain system font. Code inside a text set in a custom face is therefore still
    // monospaced. Italic is applied last, to whichever font was chosen.
    QFont makeFont(const Style &style) const
    {
        QFont font;
        // Monospaced text is set two points below its surroundings: a style size of 16 gives 14.
        // The size in the Style itself is left alone, so nested monospaced nodes do not shrink
        // further.
        if (style.mono) {
            font = PlatformFonts::monospacedSystemFont(style.size - 2, style.weight);
        } else if (style.face || style.family) {
            // A registered font keeps its own weight until the style asks for DemiBold or more,
            // and then becomes Bold. A lighter request does not thin out a font that was bold to
            // begin with.
            font = FontPoints::sized(m_fonts[(style.face ? style.face : style.family) - 1], style.size);
            if (style.weight >= QFont::DemiBold)
                font.setWeight(QFont::Bold);
        } else {
            std::optional<QFont> serif;
            // The serif font is optional: where the platform gives none, the code falls through to
            // the plain system font at the same size and weight.
            if (style.design == FontDesign::serif)
                serif = PlatformFonts::serifSystemFont(style.size);
            if (serif) {
                font = *serif;
                font.setWeight(style.weight);
            } else {
                font = PlatformFonts::systemFont(style.size, style.weight);
            }
        }
        if (style.italic)
            font.setItalic(true);
        return font;
    }

    // MARK: the two rules

    TextRange clip(TextRange range) const
    {
        // Cuts a range to the text. With a length of 10, {8, 5} becomes {8, 2} and {-2, 5} becomes
        // {0, 3}. The end is clamped from the start upwards, so a negative length comes out as an
        // empty range, which the setters and hide then ignore.
        const qsizetype start = std::clamp<qsizetype>(range.location, 0, m_length);
        const qsizetype end = std::clamp<qsizetype>(range.location + range.length, start, m_length);
        return {start, end - start};
    }

    void set(const TextAttributes &attributes, TextRange range)
    {
        range = clip(range);
        if (range.length > 0)
            m_storage.addAttributes(attributes, range);
    }

    void set(const QString &key, const QVariant &value, TextRange range)
    {
        range = clip(range);
        if (range.length > 0)
            m_storage.addAttribute(key, value, range);
    }

    void setLink(const QUrl &url, TextRange range)
    {
        // With addresses on demand, the link attribute only says that there is a link, and the
        // long address string is not built. linkAt works out the address for one position by
        // running a pass with that option off.
        static const QVariant mark(true);
        set(AttributeKey::link, m_options.linkAddressesOnDemand ? mark : linkValue(url), range);
    }

    // A marker never hides its whole node: a range as long as the node is hidden only when it
    // lies after the node (a code span's closing run) and the node has visible content.
    void hide(TextRange range, const Scope &scope)
    {
        if (!m_options.renderMarkdown)
            return;
        range = clip(range);
        if (range.length == 0)
            return;
        // For "**bold**" the node is 8 long and each marker 2, so both are hidden. For a code span
        // the node covers just the content: in "`a`" the closing backtick is as long as the node,
        // but it lies after it and the content is not empty, so it is hidden by the second
        // condition.
        if (range.length < scope.range.length
            || (range.location >= scope.range.end() && scope.inner && scope.inner->length > 0))
            m_storage.addAttribute(Key::varneHiddenMarker, true, range);
    }

    // Hides without the length check, for the places where the marker may be all there is, such as
    // a thematic break or an empty heading. Those callers also put an anchor attribute on the last
    // hidden character.
    void hideDirectly(TextRange range)
    {
        if (!m_options.renderMarkdown)
            return;
        set(Key::varneHiddenMarker, true, range);
    }

    // Hides what lies between the node's range and its inner range, on both sides. For "**bold**"
    // at 10 the node is 10 to 18 and the inner range 12 to 16, so 10 to 12 and 16 to 18 are
    // hidden. A node without an inner range keeps its markers.
    void hideMarkers(const Scope &scope)
    {
        if (!scope.inner)
            return;
        hide({scope.range.location, scope.inner->location - scope.range.location}, scope);
        hide({scope.inner->end(), scope.range.end() - scope.inner->end()}, scope);
    }

    // MARK: walk

    void walk(const MarkdownNode &node, const Style &style)
    {
        // The node's range is clipped here once, so the block rules can index the text within it.
        // The inner range is taken as the node gives it, and the setters clip it when it is used.
        const Scope scope{clip(node.range), node.innerRange()};
        Style children = style;
        bool grid = false;

        switch (node.type()) {
        case Type::heading:
            children = heading(node, scope, style);
            break;
        case Type::codeBlock:
            codeBlock(node, scope, style);
            children.mono = true;
            break;
        case Type::query:
            set({{AttributeKey::font, font(monoOf(style))},
                 {Key::varneBlockBackground, withAlpha(m_options.tiers.quaternary, 0.18)}},
                scope.range);
            // Recorded like a code block, so that a caret sign and name at the end of a line
            // inside a query are not taken for a block anchor.
            m_codeBlocks.append(scope.range);
            children.mono = true;
            break;
        case Type::table:
            // A table that became a grid passes the inherited style on to its cells; only one left
            // as source text makes them monospaced. The flag is also needed after the children, to
            // fit the columns.
            grid = table(node, scope, style);
            if (!grid)
                children.mono = true;
            break;
        case Type::blockQuote:
            set(Key::varneQuoteBlock, true, scope.range);
            set(AttributeKey::foregroundColor, m_options.tiers.secondary, scope.range);
            // Runs after the whole quote has got its secondary colour, so that the markers'
            // tertiary colour is the later write.
            quoteMarkers(scope.range);
            break;
        case Type::callout:
            callout(node, scope, style);
            break;
        case Type::item:
            set(Key::varneListItem, true, scope.range);
            break;
        case Type::footnoteDefinition:
            set(Key::varneFootnoteBody, true, scope.range);
            break;
        case Type::taskItem:
            taskItem(node, scope, style);
            break;
        case Type::thematicBreak:
            thematicBreak(scope);
            break;
        case Type::definitionTerm: {
            Style semibold = style;
            // The term's children inherit the weight too, so a nested emphasis asks for a semibold
            // italic and not a regular one.
            semibold.weight = QFont::DemiBold;
            set(AttributeKey::font, font(semibold), scope.range);
            children = semibold;
            break;
        }
        case Type::definitionDescription:
            set(Key::varneDefinitionDescription, true, scope.range);
            if (auto marker = definitionMarker(scope.range))
                set(AttributeKey::foregroundColor, m_options.tiers.tertiary, *marker);
            break;
        case Type::paragraph:
            // Looks for break backslashes in the source itself, in addition to the tree's
            // lineBreak nodes, which breakBackslash handles when the walk reaches them.
            freshBreaks(node, scope);
            if (m_options.renderMarkdown && m_options.pictureImage)
                notePicture(node);
            break;
        case Type::lineBreak:
            breakBackslash(scope);
            break;
        case Type::link:
            link(node, scope);
            break;
        case Type::wikilink:
            wikilink(node, scope);
            break;
        case Type::tag:
            set(AttributeKey::foregroundColor, m_options.accent, scope.range);
            if (m_options.linkAttributesAreSafe) {
                if (auto url = varneAddress(u"varne://tag/", node.kind.name()))
                    setLink(*url, scope.range);
            }
            break;
        case Type::emphasis:
            // Changed on the inherited style before the font is made, so emphasis inside strong
            // asks for both at once. The same copy then goes down to the children.
            children.italic = true;
            set(AttributeKey::font, font(children), scope.range);
            hideMarkers(scope);
            break;
        case Type::strong:
            children.weight = QFont::DemiBold;
            set(AttributeKey::font, font(children), scope.range);
            hideMarkers(scope);
            break;
        case Type::strikethrough:
            set({{AttributeKey::strikethroughStyle, 1}, {AttributeKey::foregroundColor, m_options.tiers.secondary}},
                scope.range);
            hideMarkers(scope);
            break;
        case Type::code:
            codeSpan(scope, style);
            children.mono = true;
            break;
        case Type::highlight:
            children = highlight(node, scope, style);
            break;
        // Other nodes set nothing themselves, but their children are still walked with the
        // inherited style.
        default:
            break;
        }

        // Underline tags are siblings of the runs they underline.
        bool underlining = false;
        // An underline tag switches the flag for the siblings after it and is not walked itself.
        // The flag is local to this call, so a tag left open stops working at the end of its
        // parent. The underline is set before the sibling is walked, so a rule inside it, such as
        // a wikilink's underline, is written later.
        for (const MarkdownNode &child : node.children) {
            if (child.is(Type::htmlInline)) {
                if (const std::optional<bool> tag = VarneInlineHTML::underlineTag(child.literal)) {
                    hide(child.range, scope);
                    underlining = *tag;
                    continue;
                }
            }
            if (underlining)
                set(AttributeKey::underlineStyle, 1, child.range);
            walk(child, children);
        }
        // The cells' own fonts are in now: the columns follow their drawn widths.
        if (grid)
            TableGrid::fit(scope.range, node.kind.columns(), m_storage, m_text, font(style), m_options.tiers.quaternary);
    }

    static Style monoOf(Style style)
    {
        style.mono = true;
        return style;
    }

    // MARK: block rules

    Style heading(const MarkdownNode &node, const Scope &scope, const Style &style)
    {
        const TextRange range = scope.range;
        // The first character tells the two heading forms apart: "#" for a hash heading, anything
        // else for a title with an underline below it.
        const bool atx = range.length > 0 && m_text[range.location] == u'#';
        const int level = node.kind.level();

        // While the caret stands on the underline, the heading is not styled yet. In "Title"
        // followed by a line "-", that line starts at 6 and ends at 7, so a caret at 6 or 7 leaves
        // the title in the inherited style and reports the line. This keeps text from jumping to
        // heading size when a dash typed below it may be the start of a list.
        if (m_options.caret && range.length > 0 && !atx) {
            const TextLines::LineBounds last = TextLines::lineBounds(m_text, range.end() - 1);
            const qsizetype caret = *m_options.caret;
            if (last.start > range.location && last.start <= caret && caret <= last.contentsEnd) {
                if (m_options.onSetextDeferral)
                    m_options.onSetextDeferral(last.range());
                return style;
            }
        }

        const double bodySize = FontPoints::points(m_options.bodyFont);
        // Following the body family, the sizes scale with the body font and the line spacing is a
        // fifth of it, rounded: a body size of 16 gives 3.2, so 3. Otherwise both come from the
        // heading options. The spacing before and after comes from those options in either case.
        const double size = m_options.followsBodyFamily ? HeadingStyle::scaledSize(level, bodySize)
                                                        : m_options.heading.size(level);
        ParagraphStyle paragraph;
        paragraph.lineSpacing = m_options.followsBodyFamily ? std::round(bodySize * 0.2) : m_options.heading.lineSpacing;
        paragraph.paragraphSpacingBefore = m_options.heading.spacingBeforeLevel(level);
        paragraph.paragraphSpacing = m_options.heading.spacingAfter;

        Style children = style;
        children.size = size;
        children.weight = QFont::DemiBold;
        set({{AttributeKey::font, font(children)}, {AttributeKey::paragraphStyle, QVariant::fromValue(paragraph)}},
            range);

        // Past this point the text is indexed at the range, so an empty range has to leave here.
        if (range.length == 0)
            return children;
        if (!atx) {
            setextUnderline(range);
            return children;
        }

        qsizetype hashesEnd = range.location;
        while (hashesEnd < range.end() && m_text[hashesEnd] == u'#')
            ++hashesEnd;
        set(AttributeKey::foregroundColor, m_options.tiers.tertiary, {range.location, hashesEnd - range.location});
        if (!m_options.renderMarkdown)
            return children;

        const TextLines::LineBounds line = TextLines::lineBounds(m_text, range.location);
        // The blank scan is bounded by the line and not by the node, so blanks after the hashes
        // are found even when the node's range ends before them.
        qsizetype blanksEnd = hashesEnd;
        while (blanksEnd < line.contentsEnd && isBlank(m_text[blanksEnd]))
            ++blanksEnd;
        // For "# " the hashes end at 1 and the blanks at 2, the end of the line, so both
        // characters are hidden and the last one carries the hint "Heading 1". A lone "#" has no
        // blank after it: it goes on to hide, which refuses a range as long as the node, and so it
        // stays visible.
        if (blanksEnd > hashesEnd && blanksEnd == line.contentsEnd) {
            // An empty heading: hide the line and show its hint.
            hideDirectly({range.location, line.contentsEnd - range.location});
            set({{Key::varneEmptyBlockAnchor, true}, {Key::varneEmptyBlockPlaceholder, QStringLiteral("Heading %1").arg(level)}},
                {line.contentsEnd - 1, 1});
            return children;
        }
        hide({range.location, blanksEnd - range.location}, scope);
        return children;
    }

    // Hides the line of "=" or "-" under a title. It runs after the heading's font and spacing
    // were set on the whole range, because it puts the body font and a default paragraph style
    // back on that one line.
    void setextUnderline(TextRange range)
    {
        if (!m_options.renderMarkdown)
            return;
        const TextLines::LineBounds line = TextLines::lineBounds(m_text, range.end() - 1);
        // The last line has to start after the heading does; otherwise there is just the title
        // line and no underline to hide.
        if (line.start <= range.location)
            return;
        const TextRange content = line.contentsRange();
        const QStringView trimmedContent = trimmedView(QStringView(m_text).sliced(content.location, content.length),
                                                       TrimSet::whitespaceAndNewlines);
        if (trimmedContent.isEmpty())
            return;
        const QChar first = trimmedContent.front();
        // The trimmed line must repeat a single character: "---" passes, "-=-" and "- -" do not.
        // Text that merely begins with a dash is thus left visible.
        if ((first != u'=' && first != u'-')
            || std::any_of(trimmedContent.begin(), trimmedContent.end(), [&](QChar c) { return c != first; }))
            return;
        hideDirectly(content);
        set(Key::varneEmptyBlockAnchor, true, {content.end() - 1, 1});
        set({{AttributeKey::font, m_options.bodyFont}, {AttributeKey::paragraphStyle, QVariant::fromValue(ParagraphStyle{})}},
            content);
    }

    void codeBlock(const MarkdownNode &node, const Scope &scope, const Style &style)
    {
        // Recorded before the early return below, so a block without a known language still keeps
        // its lines from being read as block anchors.
        m_codeBlocks.append(scope.range);
        set({{AttributeKey::font, font(monoOf(style))},
             {Key::varneBlockBackground, withAlpha(m_options.tiers.quaternary, 0.18)}},
            scope.range);
        setsAsTyped(scope.range);
        const std::optional<CodeHighlighter::Language> language = CodeHighlighter::language(node.kind.info());
        if (!language || scope.range.length == 0)
            return;
        const QStringView code = QStringView(m_text).sliced(scope.range.location, scope.range.length);
        for (const CodeHighlighter::TokenRange &token : CodeHighlighter::tokens(code, *language)) {
            QColor colour;
            switch (token.token) {
            case CodeHighlighter::Token::comment: colour = m_options.tiers.secondary; break;
            case CodeHighlighter::Token::string: colour = systemGreen; break;
            // Token colours are written after the block's font and background, and touch neither
            // of them.
            case CodeHighlighter::Token::number: colour = systemOrange; break;
            case CodeHighlighter::Token::keyword: colour = systemPurple; break;
            case CodeHighlighter::Token::type: colour = systemTeal; break;
            }
            set(AttributeKey::foregroundColor, colour,
                {scope.range.location + token.range.location, token.range.length});
        }
    }

    // Answers whether the table became a grid.
    bool table(const MarkdownNode &node, const Scope &scope, const Style &style)
    {
        // A grid needs rendering switched on, a width limit other than zero and a table that
        // TableGrid accepts. If one of these fails, the source is shown in a monospaced font,
        // which keeps typed columns aligned.
        if (m_options.renderMarkdown && m_options.tableWidthLimit
            && TableGrid::apply(scope.range, node.kind.columns(), m_storage, m_text, font(style),
                                m_options.tiers.secondary, m_options.tiers.quaternary, m_options.tableWidthLimit)) {
            setsAsTyped(scope.range);
            return true;
        }
        set(AttributeKey::font, font(monoOf(style)), scope.range);
        setsAsTyped(scope.range);
        return false;
    }

    // Code and tables are set as typed: no justification, no hyphenation.
    void setsAsTyped(TextRange range)
    {
        // The store may be shorter than the text, so positions are held to the shorter of the two
        // before the store is read or written.
        const qsizetype limit = std::min(m_storage.length(), m_length);
        const qsizetype start = std::clamp<qsizetype>(range.location, 0, limit);
        const qsizetype end = std::clamp<qsizetype>(range.end(), start, limit);
        qsizetype position = start;
        while (position < end) {
            // Paragraph styles are changed for whole paragraphs, even when the range starts or
            // ends inside one. A paragraph that is neither justified nor hyphenated is left alone,
            // and in the others the remaining fields, such as spacing, are kept.
            const TextLines::LineBounds paragraph = TextLines::paragraphBounds(m_text, position);
            if (paragraph.start < limit) {
                std::optional<ParagraphStyle> style = m_storage.paragraphStyle(paragraph.start);
                if (style && (style->alignment == ParagraphStyle::Alignment::justified || style->hyphenationFactor > 0)) {
                    style->alignment = ParagraphStyle::Alignment::natural;
                    style->hyphenationFactor = 0;
                    m_storage.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(*style),
                                           {paragraph.start, std::min(paragraph.end, limit) - paragraph.start});
                }
            }
            // Moves on by at least one character, so the loop ends even if a paragraph's reported
            // end does not lie past the position.
            position = std::max(paragraph.end, position + 1);
        }
    }

    // Colours the run of ">" and blanks at the start of each line in the range. In "> > a" that is
    // the first four characters; a later ">" in the line is ordinary text. After the run the
    // line-start flag is cleared without moving further, so a line with no marker cannot stall the
    // loop.
    void quoteMarkers(TextRange range)
    {
        qsizetype i = range.location;
        bool lineStart = true;
        while (i < range.end()) {
            if (lineStart) {
                qsizetype j = i;
                while (j < range.end() && (m_text[j] == u'>' || isBlank(m_text[j])))
                    ++j;
                if (j > i)
                    set(AttributeKey::foregroundColor, m_options.tiers.tertiary, {i, j - i});
                lineStart = false;
                i = j;
                continue;
            }
            lineStart = m_text[i] == u'\n';
            ++i;
        }
    }

    void callout(const MarkdownNode &node, const Scope &scope, const Style &style)
    {
        const TextRange range = scope.range;
        set(Key::varneCalloutKind, node.kind.calloutKind(), range);
        set(AttributeKey::foregroundColor, m_options.tiers.secondary, range);
        quoteMarkers(range);

        qsizetype i = range.location;
        while (i < range.end() && (m_text[i] == u'>' || isBlank(m_text[i])))
            ++i;
        if (i >= range.end() || m_text[i] != u'[')
            return;
        // Searched within the callout only: a text without a bracket after it is not read to its end.
        const qsizetype close = QStringView(m_text).first(range.end()).indexOf(u']', i);
        if (close < 0)
            return;
        // A fold sign right after the bracket belongs to the label. In "> [!note]- Title" the
        // bracket opens at 2 and closes at 8, the "-" at 9 is taken in, and 2 to 10 gets the
        // accent colour and the semibold font.
        qsizetype end = close + 1;
        if (end < range.end() && (m_text[end] == u'+' || m_text[end] == u'-'))
            ++end;
        set({{AttributeKey::foregroundColor, m_options.accent},
             {AttributeKey::font, PlatformFonts::systemFont(style.size, QFont::DemiBold)}},
            {i, end - i});
    }

    void taskItem(const MarkdownNode &node, const Scope &scope, const Style &style)
    {
        const TextRange range = scope.range;
        const bool checked = node.kind.checked();
        set(Key::varneTaskChecked, checked, range);
        // The dimmed colour goes on the whole item first, so the accent on the box below is the
        // later write.
        if (checked)
            set(AttributeKey::foregroundColor, m_options.tiers.secondary, range);

        qsizetype i = range.location;
        while (i < range.end() && isBlank(m_text[i]))
            ++i;
        if (i >= range.end() || (m_text[i] != u'-' && m_text[i] != u'*' && m_text[i] != u'+'))
            return;
        ++i;
        while (i < range.end() && isBlank(m_text[i]))
            ++i;
        // The length check comes first, so that reading two characters past the bracket stays
        // within the item. In "- [x] buy" the bracket is found at 2 and the three characters from
        // there are styled. The character between the brackets is not looked at: the checked state
        // comes from the node.
        if (i + 3 > range.end() || m_text[i] != u'[' || m_text[i + 2] != u']')
            return;
        set({{AttributeKey::foregroundColor, m_options.accent},
             {AttributeKey::font, PlatformFonts::monospacedSystemFont(style.size - 2, QFont::Medium)}},
            {i, 3});
    }

    void thematicBreak(const Scope &scope)
    {
        if (!m_options.renderMarkdown)
            return;
        const TextLines::LineBounds line = TextLines::lineBounds(m_text, scope.range.location);
        const TextRange content = line.contentsRange();
        if (content.length == 0)
            return;
        // The line's content is the whole node here, which hide would refuse. The last hidden
        // character carries the rule's colour and the anchor flag.
        hideDirectly(content);
        set({{Key::varneEmptyBlockAnchor, true}, {Key::varneThematicRule, m_options.tiers.tertiary}},
            {content.end() - 1, 1});
    }

    std::optional<TextRange> definitionMarker(TextRange range) const
    {
        // At most three spaces may stand before the colon: "  : text" gives the marker at 2. With
        // four spaces the scan stops on the fourth, which is no colon, and there is no marker.
        qsizetype i = range.location;
        while (i < range.end() && i - range.location < 3 && m_text[i] == u' ')
            ++i;
        if (i < range.end() && m_text[i] == u':')
            return TextRange{i, 1};
        return std::nullopt;
    }

    // A hard break written as a backslash at a line end.
    void breakBackslash(const Scope &scope)
    {
        if (!m_options.renderMarkdown || m_length == 0)
            return;
        // A break at the very end of the text may point past the last character, so the position
        // is pulled back before its line is looked up.
        const qsizetype at = std::min(scope.range.location, m_length - 1);
        const TextLines::LineBounds line = TextLines::lineBounds(m_text, at);
        const qsizetype last = line.contentsEnd - 1;
        // A line holding nothing but a backslash has no text to break after, so the backslash
        // stays.
        if (last <= line.start)
            return;
        // The backslash is the line's last character and may lie from one place before the node up
        // to its end. One further away belongs to something else on that line.
        if (m_text[last] == u'\\' && last >= scope.range.location - 1 && last <= scope.range.end()
            && !stillTyped(last))
            hide({last, 1}, scope);
    }

    // A backslash the caret stands right after is one the writer is still typing: it stays shown
    // text until the caret moves on (the view restyles it then).
    bool stillTyped(qsizetype backslash) const { return m_options.caret && *m_options.caret == backslash + 1; }

    // Break backslashes at the end of a paragraph's inner lines (a backslash at the end of its last
    // line is no break: it stays text).
    void freshBreaks(const MarkdownNode &node, const Scope &scope)
    {
        // The unclipped range is tested on purpose: after clipping, a paragraph that reaches past
        // the text would look whole, and its last visible line might be mistaken for an inner one.
        if (!m_options.renderMarkdown || node.range.location < 0 || node.range.end() > m_length
            || node.range.length < 2)
            return;
        const TextRange range = scope.range;

        // The line endings within the range, found there: a part of a long line is not read to
        // the line's ends. A line's last character before its ending is a break's backslash when
        // the line holds more than that character.
        const auto isTerminator = [&](qsizetype at) { return TextLines::isLineTerminator(m_text[at].unicode()); };
        for (qsizetype position = range.location; position < range.end(); ++position) {
            if (!isTerminator(position))
                continue;
            qsizetype contentsEnd = position;
            // A CRLF counts as one ending. The position steps over the LF so that it is not seen
            // as a second, empty line, while the content still ends before the CR.
            if (m_text[position] == u'\r' && position + 1 < m_length && m_text[position + 1] == u'\n')
                ++position;
            else if (m_text[position] == u'\n' && position > 0 && m_text[position - 1] == u'\r')
                contentsEnd = position - 1; // the range starts within a CRLF, the CR's line's ending
            // This ending closes the paragraph's last line, as no text of the range follows it, so
            // a backslash before it is not a break.
            if (position + 1 >= range.end())
                break;
            const qsizetype last = contentsEnd - 1;
            // With "ab", a backslash and a line feed at 3, the content ends at 3 and the backslash
            // is at 2, after a character that is no line ending, so it is a candidate. The check
            // of the character before it excludes a line made of the backslash alone.
            if (last >= 1 && !isTerminator(last - 1) && m_text[last] == u'\\'
                && ParagraphEditing::breakMarker(contentsEnd, m_text) && !stillTyped(last))
                hide({last, 1}, scope);
        }
    }

    // MARK: inline rules

    void link(const MarkdownNode &node, const Scope &scope)
    {
        if (!scope.inner)
            return;
        const TextRange inner = *scope.inner;
        set(AttributeKey::foregroundColor, m_options.linkInk.value_or(m_options.accent), inner);
        // The host's callback turns the written address into a real one. If it gives nothing, the
        // text keeps the link colour but gets no link attribute.
        if (m_options.linkAttributesAreSafe && m_options.link) {
            if (const std::optional<QUrl> url = m_options.link(node.kind.url()))
                setLink(*url, inner);
        }
        hideMarkers(scope);
    }

    void wikilink(const MarkdownNode &node, const Scope &scope)
    {
        const TextRange range = scope.range;
        const QString &target = node.kind.target();
        const QColor &accent = m_options.accent;
        // Without a callback each target counts as resolved, so a host that cannot look notes up
        // does not show its links as missing.
        const bool resolved = !m_options.wikiIsResolved || m_options.wikiIsResolved(target);
        if (resolved && m_options.wikiLinkMarks) {
            set({{AttributeKey::foregroundColor, accent},
                 {AttributeKey::underlineStyle, m_options.solidLinkMarks ? 3 : 257},
                 {AttributeKey::underlineColor, accent}},
                range);
        } else if (resolved) {
            set(AttributeKey::foregroundColor, accent, range);
        } else if (m_options.wikiLinkMarks) {
            set({{AttributeKey::foregroundColor, accent},
                 {AttributeKey::underlineStyle, 1},
                 {AttributeKey::underlineColor, accent},
                 {wavyUnderlineKey, true}},
                range);
        } else {
            set({{AttributeKey::foregroundColor, m_options.tiers.secondary}, {AttributeKey::underlineStyle, 257}},
                range);
        }

        // An embed opens with "![[", one character more than a plain "[[". The length check below
        // keeps a clipped or damaged node from giving the inner range a negative length.
        const qsizetype opening = node.kind.isEmbed() ? 3 : 2;
        const qsizetype closing = 2;
        if (range.length < opening + closing)
            return;
        hide({range.location, opening}, scope);
        hide({range.end() - closing, closing}, scope);
        const TextRange inner{range.location + opening, range.length - opening - closing};
        const QStringView innerText = QStringView(m_text).sliced(inner.location, inner.length);
        // In "[[Note|shown]]" the inner text starts at 2 and the pipe is its character 4, so five
        // more characters are hidden and "shown" remains. Without a pipe, "[[Note#Part]]" hides
        // from the "#" on and shows "Note". The pipe is tested first because a "#" before it is
        // part of the hidden target anyway.
        if (const qsizetype pipe = innerText.indexOf(u'|'); pipe >= 0) {
            hide({inner.location, pipe + 1}, scope);
        } else if (const qsizetype hash = innerText.indexOf(u'#'); hash >= 0) {
            hide({inner.location + hash, inner.length - hash}, scope);
        }

        if (m_options.linkAttributesAreSafe) {
            if (const std::optional<QUrl> url = varneAddress(u"varne://note/", target))
                setLink(*url, inner);
        }
        // A second check, apart from the one that chose the colours. It is written last and on the
        // inner text only, so its underline replaces the one set above for that stretch.
        if (m_options.wikilinkResolves && !target.isEmpty() && !m_options.wikilinkResolves(target))
            set({{AttributeKey::underlineStyle, 257}, {AttributeKey::underlineColor, accent}}, inner);
    }

    // The node's range covers the content without its backticks, so both runs are counted outwards
    // from it, up to the ends of the text. For "`code`" the range is {1, 4}, each run is 1 long,
    // and the font and background go on {0, 6}.
    void codeSpan(const Scope &scope, const Style &style)
    {
        const qsizetype start = scope.range.location;
        const qsizetype end = scope.range.end();
        qsizetype opening = 0;
        while (start - opening > 0 && m_text[start - opening - 1] == u'`')
            ++opening;
        qsizetype closing = 0;
        while (end + closing < m_length && m_text[end + closing] == u'`')
            ++closing;
        set({{AttributeKey::font, font(monoOf(style))},
             {Key::varneInlineBackground, withAlpha(m_options.tiers.quaternary, 0.25)}},
            {start - opening, end + closing - (start - opening)});
        hide({start - opening, opening}, scope);
        hide({end, closing}, scope);
    }

    // "{.name}" directly after `end`.
    std::optional<std::pair<QString, TextRange>> nameSuffix(qsizetype end) const
    {
        // With the highlight ending at 10, "{.key}" gives the name "key" and the range {10, 6},
        // braces included. Names are ASCII letters, digits, "_" and "-"; an empty name, another
        // character or a missing brace gives no suffix.
        if (end + 2 > m_length || m_text[end] != u'{' || m_text[end + 1] != u'.')
            return std::nullopt;
        qsizetype i = end + 2;
        while (i < m_length) {
            const char16_t c = m_text[i].unicode();
            if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
                  || c == u'-'))
                break;
            ++i;
        }
        if (i == end + 2 || i >= m_length || m_text[i] != u'}')
            return std::nullopt;
        return std::pair{m_text.sliced(end + 2, i - end - 2), TextRange{end, i + 1 - end}};
    }

    // A suffix is tried as a named text style first, which replaces the font and leaves out the
    // background. Failing that, the node gets a background wash, whose colour is chosen in steps
    // where a later choice overrides an earlier one: accent, emoji or default colour, then named
    // highlight.
    Style highlight(const MarkdownNode &node, const Scope &scope, const Style &style)
    {
        const std::optional<std::pair<QString, TextRange>> suffix = nameSuffix(scope.range.end());

        if (suffix && m_options.namedTextStyle) {
            if (const std::optional<NamedTextStyleLook> look = m_options.namedTextStyle(suffix->first)) {
                TextAttributes attributes{{AttributeKey::font, look->font}, {AttributeKey::kern, look->tracking}};
                if (look->color)
                    attributes.insert(AttributeKey::foregroundColor, *look->color);
                set(attributes, scope.range);
                hideMarkers(scope);
                hide(suffix->second, scope);
                Style children = style;
                // The children take the look's size and family, so that fonts they set for
                // themselves, such as for emphasis, are built from these and not from the
                // surrounding text.
                children.size = FontPoints::points(look->font);
                children.family = addFont(look->font);
                return children;
            }
        }

        QColor wash = withAlpha(m_options.accent, highlightWashAlpha);
        std::optional<HighlightColour> colour;
        std::optional<TextRange> emoji;
        const std::optional<HighlightColour::Marked> marked = HighlightColour::marked(node);
        if (marked) {
            const std::optional<QString> mark = marked->colour.emoji();
            const TextRange range = marked->emojiRange;
            // The tree's emoji range is compared with the text before it is used, since the range
            // will be hidden. Where the text there differs, the mark is ignored and the default
            // colour applies.
            if (mark && range.location >= 0 && range.end() <= m_length
                && QStringView(m_text).sliced(range.location, range.length) == *mark) {
                colour = marked->colour;
                emoji = range;
            }
        }
        if (!emoji)
            colour = m_options.highlightColour;
        if (colour) {
            // A colour lacking a wash for light or dark leaves the accent wash in place.
            if (const std::optional<Color> dynamic = highlightWash(*colour))
                wash = dynamic->resolved(appearance());
        }

        TextAttributes attributes;
        bool hidesSuffix = false;
        if (suffix && m_options.namedHighlight) {
            if (const std::optional<NamedHighlightLook> look = m_options.namedHighlight(suffix->first)) {
                wash = withAlpha(look->color, highlightWashAlpha);
                if (look->underlineStyle != 0) {
                    attributes.insert(AttributeKey::underlineStyle, look->underlineStyle);
                    attributes.insert(AttributeKey::underlineColor, look->color);
                }
                // The suffix is hidden only when a look was found for its name; an unknown
                // "{.name}" stays visible as text.
                hidesSuffix = true;
            }
        }
        attributes.insert(Key::varneInlineBackground, wash);
        set(attributes, scope.range);

        hideMarkers(scope);
        if (hidesSuffix)
            hide(suffix->second, scope);
        if (emoji)
            hide(*emoji, scope);
        // The wash changes the background and perhaps the underline, not the font, so the children
        // go on with the inherited style.
        return style;
    }

    // Looked up at the first highlight that needs it and kept for the pass, so the washes of one
    // pass agree, and a text without such highlights does not ask for it.
    Appearance appearance()
    {
        if (!m_appearance)
            m_appearance = m_options.appearance ? *m_options.appearance : AppearanceScope::effective(nullptr);
        return *m_appearance;
    }

    // MARK: after the walk

    // Block anchors of the styled tree's lines. Anchors outside it keep what the pass that styled
    // them set, since the caller resets only the restyled range; anchors inside code are code.
    // An anchor ends its line: only the ends of lines within the region (or just after it) are
    // read, so a long line styled part by part is not read whole for each part.
    void markBlockAnchors(TextRange region)
    {
        static const Regex anchor = Regex::shared(VarneBlockAnchor::pattern.toString(), Regex::AnchorsMatchLines);
        if (region.length == 0)
            return;
        const auto isNewline = [&](qsizetype at) { return CharacterClass::isNewline(m_text[at].unicode()); };
        // The scan may go past the region to find the end of its last line, but no further than
        // the reach. If no line end turns up by then, that last line is not marked in this pass.
        const qsizetype limit = std::min(m_length, region.end() + anchorReach);
        // The region's last line, when it goes on past the region, is the region's too.
        const bool endsWithLine = isNewline(region.end() - 1);
        // Starts before the region, because an anchor that ends inside it may have begun earlier
        // on the same line.
        qsizetype lineStart = std::max<qsizetype>(0, region.location - anchorReach);
        const auto markLineEndingAt = [&](qsizetype at) {
            const qsizetype from = std::max(lineStart, at - anchorReach);
            lineStart = at + 1;
            // A plain search for the caret sign spares most line ends the regular expression.
            if (QStringView(m_text).sliced(from, at - from).lastIndexOf(u'^') < 0)
                return;
            const std::optional<Regex::Match> match = anchor.firstMatch(m_text, TextRange{from, at - from});
            if (!match || insideCode(match->range.location))
                return;
            const TextRange range = clip(match->range);
            if (range.length == 0)
                return;
            m_storage.addAttribute(AttributeKey::foregroundColor, m_options.tiers.tertiary, range);
            // An anchor alone on its line is coloured but stays visible; one that follows text on
            // its line is hidden when Markdown is rendered.
            const bool startsLine = range.location == 0 || isNewline(range.location - 1);
            if (m_options.renderMarkdown && !startsLine)
                m_storage.addAttribute(Key::varneHiddenMarker, true, range);
        };
        // The loop includes the limit itself, because the end of the text ends a line just as a
        // newline does. Past the region's end one line end at most is handled, and none if the
        // region already closed with a newline, since the next line is then not part of it.
        for (qsizetype at = region.location; at <= limit; ++at) {
            if (at < m_length && !isNewline(at))
                continue;
            if (at >= region.end()) {
                if (!endsWithLine)
                    markLineEndingAt(at);
                break;
            }
            markLineEndingAt(at);
        }
    }

    // How far before a line's end its anchor is sought.
    static constexpr qsizetype anchorReach = 4096;

    // Covers code blocks and queries, the two kinds the walk records. Inline code spans are not in
    // the list.
    bool insideCode(qsizetype location) const
    {
        return std::any_of(m_codeBlocks.begin(), m_codeBlocks.end(),
                           [&](TextRange block) { return block.contains(location); });
    }

    // Math, Mermaid fences and embed lines become pictures only when the host passes their
    // callbacks. Pictures of the styled stretch only: the rest of the text keeps its own.
    void markBlockPictures(TextRange region)
    {
        if (!m_options.renderMarkdown)
            return;
        if (m_options.mathImage)
            BlockImages::markMath(m_storage, m_text, m_options.mathImage, region, m_options.longLine);
        if (m_options.diagramImage)
            BlockImages::markDiagrams(m_storage, m_text, m_options.diagramImage, region, m_options.longLine);
        if (m_options.embedImage)
            BlockImages::markEmbeds(m_storage, m_text, m_options.embedImage, region, m_options.longLine);
        // Uses the list gathered by notePicture in place of the region, as those ranges come from
        // the walked tree already.
        if (m_options.pictureImage)
            BlockImages::markPictures(m_storage, m_text, m_options.pictureImage, m_pictures);
    }

    // A paragraph that is only a picture (blank text and line breaks aside) shows it as a block.
    void notePicture(const MarkdownNode &paragraph)
    {
        const MarkdownNode *only = markdownSoleContent(paragraph);
        if (only && only->is(Type::image))
            m_pictures.append({clip(only->range), only->kind.url()});
    }

    AttributeStore &m_storage;
    const QString &m_text;
    const Options &m_options;
    // Taken once from the text and used as the bound for clipping, so the text must not change
    // while the pass runs.
    const qsizetype m_length;
    QList<QFont> m_fonts;
    QList<std::pair<Style, QFont>> m_fontCache;
    QList<TextRange> m_codeBlocks;
    QList<BlockImages::Picture> m_pictures;
    std::optional<Appearance> m_appearance;
};

} // namespace

void apply(const MarkdownNode &root, AttributeStore &storage, const QString &source, const Options &options)
{
    Pass(storage, source, options).run(root);
}

// Takes the options by value, because it changes them for its own pass. The result is an invalid
// QVariant when the position lies outside the text or has no link.
QVariant linkAt(const MarkdownNode &root, const QString &source, Options options, qsizetype location)
{
    if (location < 0 || location >= source.size())
        return {};
    // The caller's store may hold only the mark that setLink writes on demand, so this pass has to
    // produce the addresses themselves.
    options.linkAddressesOnDemand = false;
    // Only the attributes are wanted: no pictures are made and nobody is told of deferrals.
    options.mathImage = {};
    options.embedImage = {};
    options.diagramImage = {};
    options.pictureImage = {};
    options.onSetextDeferral = {};
    // As long as the source, so the attribute positions match and the caller's store is not
    // touched. The tree is styled in full for each call, which makes this fit for a single lookup
    // and not for a loop over many positions.
    AttributeStore scratch(source.size());
    Pass(scratch, source, options).run(root);
    return scratch.attribute(AttributeKey::link, location);
}

FontDesign design(const QFont &font)
{
    // "Sans Serif" is the desktop's generic sans family here, never a serif.
    const QString family = font.family();
    // Goes by the family name alone, and the match is case-sensitive. A name without the word
    // "Serif" counts as standard, whatever its letters look like.
    return family.contains(u"Serif") && !family.contains(u"Sans Serif") ? FontDesign::serif : FontDesign::standard;
}

std::optional<Color> highlightWash(HighlightColour colour)
{
    const std::optional<HighlightColour::RGB> light = colour.wash(false);
    const std::optional<HighlightColour::RGB> dark = colour.wash(true);
    // Both variants are needed to build a colour that follows the appearance, so one without the
    // other counts as none.
    if (!light || !dark)
        return std::nullopt;
    const auto toColour = [](const HighlightColour::RGB &rgb) {
        return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue), float(rgb.alpha));
    };
    return Color(toColour(*light), toColour(*dark));
}

Tiers Tiers::system()
{
    // Black at three falling alphas: 128, 66 and 26 of 255, or about 50, 26 and 10 percent. The
    // values are fixed and do not depend on the appearance.
    return {QColor(0, 0, 0, 128), QColor(0, 0, 0, 66), QColor(0, 0, 0, 26)};
}

} // namespace MarkdownHighlighter
