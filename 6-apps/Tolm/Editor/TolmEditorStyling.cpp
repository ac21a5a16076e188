/*
 * Styles the editor's text by answering the callbacks of a styling pass. highlight() hands the
 * pass a text, the pass calls back into restyle() for a range and its parse, and the styled hook
 * then reapplies folds and the typing indent. The link and block queries read the same parse and
 * the same options, so what they report matches what was styled. A view has to be attached first;
 * until then highlighting does nothing and the queries come back empty.
 */
#include "Tolm/Editor/TolmEditorStyling.h"

#include "Tolm/Editor/TolmBlockPictures.h"
#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/Styling/BookParagraphs.h"
#include "VarneEditorKit/Styling/EditorStylingScope.h"
#include "VarneEditorKit/TextView/EditorFolding.h"

#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/HighlightColour.h"

#include "Themes/PlatformFonts.h"

#include "Platform/FontPoints.h"
#include "Platform/MainQueue.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

constexpr double editorLineSpacing = 6;

ParagraphStyle editorParagraph()
{
    ParagraphStyle style;
    style.lineSpacing = editorLineSpacing;
    return style;
}

} // namespace

// Both references are kept, so the look and the pictures must outlive this object. hooks() runs
// while m_pass is being initialised, before m_columnChanges and m_longLine exist; that works
// because its lambdas capture this alone and read members when called, so hooks() itself must not
// touch those later members.
TolmEditorStyling::TolmEditorStyling(const TolmEditorLook &look, TolmBlockPictures &pictures,
                                     std::function<QString()> currentText)
    : m_look(look), m_pictures(pictures), m_currentText(std::move(currentText)), m_pass(hooks(), {.inSlices = true, .parsedUncached = true})
{
}

void TolmEditorStyling::attach(TolmTextView *view)
{
    m_textView = view;
    m_pass.attach(view);
    // Folds follow the headings of the pass's parse, which each key keeps up to date.
    view->folding().outline = [pass = QPointer<EditorStylingPass>(&m_pass)](const QString &text) {
        // The lambda is stored in the view, so it holds the pass through a QPointer and answers
        // with no outline once the pass is gone.
        return pass ? pass->outline(text) : std::nullopt;
    };
}

EditorStylingPass::Hooks TolmEditorStyling::hooks()
{
    EditorStylingPass::Hooks hooks;
    hooks.rendersMarkdown = [this] { return m_look.mode.rendersMarkdown(); };
    // The key travels as a QVariant and is rebuilt at each call, so a changed look is noticed
    // without anyone announcing it.
    hooks.styleKey = [this] { return QVariant::fromValue(styleKey()); };
    hooks.style = [this](const QString &text, TextRange range, const MarkdownNode *tree, TextRange &invalid) {
        return restyle(text, range, tree, invalid);
    };
    // Runs after restyle(), which sets the typing attributes to the plain paragraph. The indent
    // has to be aligned afterwards or it would be overwritten.
    hooks.styled = [this](const QString &text) {
        m_textView->folding().reapply();
        alignTypingIndent(text);
    };
    hooks.slicedThrough = [this] {
        m_longLine.reset();
        m_textView->folding().reapply();
    };
    return hooks;
}

// A caller that already holds the text passes it as knownText, which spares the call to
// m_currentText. With `again`, the text should be the one already styled, as restyleArrived()
// does.
void TolmEditorStyling::highlight(std::optional<QString> knownText, std::optional<TextRange> again)
{
    if (!m_textView)
        return;
    m_longLine.reset(); // the look or the pictures may have changed since
    m_pass.highlight(knownText ? *knownText : m_currentText(), again);
}

// Calls in quick succession collapse into one. Each takes the next number: after three calls
// numbered 1, 2 and 3, the delayed blocks of the first two find 3 in m_columnChanges and return,
// and the third does the work.
void TolmEditorStyling::restyleColumnBound()
{
    const quint64 change = ++m_columnChanges;
    MainQueue::after(150, &m_pass, [self = this, change] {
        // Besides a newer change, a vanished view or a text that was never highlighted ends it
        // here, as there is nothing to fit to the column.
        if (self->m_columnChanges != change || !self->m_textView || !self->m_pass.lastHighlightedText)
            return;
        // Only a text that shows a grid or a picture depends on the column; it is styled whole, as
        // after a new look. While a text being opened is styled in slices, the slices take the
        // new column.
        if (self->m_pass.stylesInSlices() && !self->m_pass.scope().isReady())
            return;
        const AttributeStore &store = self->m_textView->attributes();
        bool bound = false;
        for (const QString &key : {TextAttributeKey::varneBlockImage, TextAttributeKey::varneTableRow}) {
            store.enumerateAttribute(key, {0, store.length()}, [&](const QVariant &value, TextRange) {
                // The `bound ||` keeps a hit from the first key while the second key is looked
                // through.
                bound = bound || value.isValid();
                return !bound;
            });
        }
        if (!bound)
            return;
        // The column width is not part of StyleKey, so text and key look unchanged to the pass.
        // Forgetting its last state first is what makes the following highlight() style
        // everything.
        self->m_pass.forget();
        self->highlight();
    });
}

// highlightOptions(), restyle() and alignTypingIndent() all take the font from here, so typed and
// styled text agree.
QFont TolmEditorStyling::bodyFont(const TolmEditorLook &look)
{
    if (look.mode == EditorViewMode::source)
        return PlatformFonts::monospacedSystemFont(look.fontSize, QFont::Normal);
    return look.face.nsFont(look.fontSize);
}

TolmEditorStyling::StyleKey TolmEditorStyling::styleKey() const
{
    // The order must follow the fields of StyleKey, since this is aggregate initialisation. A
    // missing picture folder becomes an empty string, so it compares equal to an empty one. A new
    // setting that affects styling needs a field here, or changing it will not force a whole
    // restyle.
    return {m_look.mode,
            m_look.theme,
            m_look.face,
            m_look.fontSize,
            m_look.bookParagraphs,
            m_look.showsSyntax,
            m_pictures.pictureFolder().value_or(QString()),
            HighlightColour::current()};
}

// Reads the caret and the column width from the view, so callers must have one attached. restyle()
// and linkAt() share these options; only restyle() adds the long line's pictures to its copy.
MarkdownHighlighter::Options TolmEditorStyling::highlightOptions() const
{
    const TolmTextView *view = m_textView;
    const TolmEditorLook &look = m_look;
    const OrvelWritingPalette palette = look.theme.palette();
    const QFont body = bodyFont(m_look);
    const double bodySize = FontPoints::points(body);
    const EditorLayoutManager *layout = view->layoutManager();
    MarkdownHighlighter::Options options;
    options.renderMarkdown = !look.showsSyntax;
    options.linkAttributesAreSafe = true;
    options.linkAddressesOnDemand = true;
    options.accent = palette.accent;
    options.tiers = look.theme.tiers();
    options.heading = MarkdownHighlighter::HeadingStyle::proportional(bodySize, {34, 28, 20}, 3, 6);
    options.bodyFont = body;
    options.followsBodyFamily = false;
    // A monospaced body (Duo, Mono, Source) sets its bold and italic in its own family, never in
    // the proportional system font beside it.
    options.typesetInBodyFace = QFontInfo(body).fixedPitch();
    // Strict parsing turns away malformed destinations: an empty one, or "50%.md", where the
    // percent sign has no two hex digits after it, gives no link.
    options.link = [](const QString &destination) -> std::optional<QUrl> {
        const QUrl url(destination, QUrl::StrictMode);
        return url.isValid() ? std::optional(url) : std::nullopt;
    };
    options.caret = view->landingSelection().location;
    // The padding sits on both sides of the line, so it comes off twice: a container 600 wide with
    // a padding of 5 would leave 590 for a table.
    options.tableWidthLimit = layout->containerWidth() - 2 * EditorLayoutManager::lineFragmentPadding;
    options.diagramImage = m_pictures.diagramRenderer();
    options.mathImage = m_pictures.mathRenderer();
    options.pictureImage = m_pictures.pictureRenderer();
    options.highlightColour = HighlightColour::current();
    // The editor is drawn in its theme's colours, so its washes are the theme's, light or dark.
    options.appearance = look.theme.appearance();

    return options;
}

QVariant TolmEditorStyling::linkAt(qsizetype location)
{
    TolmTextView *view = m_textView;
    if (!view || !m_look.mode.rendersMarkdown())
        return {};
    const QString &text = view->text();
    // The end of the text is outside: in a text of 10 characters the last location that can hold a
    // link is 9. Locations before the parse start are turned away too, as no block covers them.
    if (location < EditorStylingScope::parseStartOf(text) || location >= text.size())
        return {};
    // The blocks around the link, parsed as the styling parses them, so the address is the one
    // its styling would have given.
    const EditorStylingScope::Local local = m_pass.blocksAround(text, {location, 0});
    return MarkdownHighlighter::linkAt(local.tree, text, highlightOptions(), location);
}

EditorStylingScope::Local TolmEditorStyling::blocksAround(TextRange range)
{
    if (!m_textView)
        return {};
    return m_pass.blocksAround(m_textView->text(), range);
}

// Layers attributes from general to specific: body font, ink and paragraph first, then Markdown,
// book paragraphs, block typography and front matter. Later steps rely on the earlier ones being
// in place, so the order matters.
BlockTypography::Result TolmEditorStyling::restyle(const QString &text, TextRange range, const MarkdownNode *tree,
                                                       TextRange &invalid)
{
    TolmTextView *view = m_textView;
    const TolmEditorLook &look = m_look;
    const OrvelWritingPalette palette = look.theme.palette();
    const QFont body = bodyFont(m_look);
    const ParagraphStyle paragraph = editorParagraph();
    // The typing attributes get the same base values, so newly typed characters match the body
    // before the next pass reaches them.
    view->typingAttributes.insert(AttributeKey::paragraphStyle, QVariant::fromValue(paragraph));
    view->typingAttributes.insert(AttributeKey::font, body);
    view->typingAttributes.insert(AttributeKey::foregroundColor, palette.ink);

    AttributeStore &store = view->attributes();
    store.setAttributes({{AttributeKey::font, body},
                         {AttributeKey::foregroundColor, palette.ink},
                         {AttributeKey::paragraphStyle, QVariant::fromValue(paragraph)}},
                        range);
    // Without a parse the text keeps the base attributes alone, and the default result is
    // returned.
    if (!tree)
        return {};

    MarkdownHighlighter::Options options = highlightOptions();
    options.longLine = &m_longLine;

    const std::optional<TextRange> frontmatter = ProseExclusions::frontmatterRange(text);
    MarkdownHighlighter::apply(*tree, store, text, options);
    // Book paragraphs can reach beyond the range that was asked for. Blank lines are reset before
    // the new layout is applied, and `invalid` grows to cover the whole reach so the caller learns
    // of the changes outside `range`.
    if (look.bookParagraphs) {
        const TextRange reach = BookParagraphs::reach(range, text);
        BookParagraphs::resetBlankLines(reach, text, store, paragraph);
        // The pitch is the font's line height plus the spacing of editorParagraph(): 20 and 6 make
        // 26. Both use editorLineSpacing, so they change together.
        const double pitch = QFontMetricsF(body).lineSpacing() + editorLineSpacing;
        BookParagraphs::apply(store, text, reach, body, false, pitch);
        invalid = invalid.united(reach);
    }
    BlockTypography::Result result;
    // With the syntax shown this step is left out and the result stays as default constructed.
    if (!look.showsSyntax)
        result = BlockTypography::apply(store, text, range, body, palette.tertiary, palette.accent, palette.secondary,
                                        palette.ink, false, BlockTypography::Profile::markdownEditor, &m_pass.notes());
    if (frontmatter) {
        // Only the part of the front matter inside the range is touched: front matter 0 to 40 and
        // a range 30 to 80 give 30 to 40. It comes last so its font and colour win over the
        // Markdown styling. The size is rounded after subtracting 2, so 15.6 becomes 14.
        if (const std::optional<TextRange> overlap = frontmatter->intersection(range); overlap && overlap->length > 0)
            store.addAttributes({{AttributeKey::font,
                                  PlatformFonts::monospacedSystemFont(std::round(look.fontSize - 2), QFont::Normal)},
                                 {AttributeKey::foregroundColor, palette.secondary}},
                                *overlap);
    }
    return result;
}

void TolmEditorStyling::alignTypingIndent(const QString &text)
{
    TolmTextView *view = m_textView;
    if (!view || !m_look.bookParagraphs || !m_look.mode.rendersMarkdown())
        return;
    const TextRange selection = view->selectedRange();
    // Only a bare caret at the very end qualifies. "abc\n" with the caret at 4 gets the indent;
    // "abc" with the caret at 3 does not, because typing there continues an existing paragraph.
    if (selection.length != 0 || selection.location != text.size())
        return;
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        return;
    const QFont body = bodyFont(m_look);
    ParagraphStyle style = editorParagraph();
    style.firstLineHeadIndent = BookParagraphs::indent(text.size(), text, body, false);
    // Replaces the whole set, where restyle() inserts single keys, so anything else held from the
    // preceding text is dropped.
    view->typingAttributes = {{AttributeKey::font, body},
                              {AttributeKey::foregroundColor, m_look.theme.palette().ink},
                              {AttributeKey::paragraphStyle, QVariant::fromValue(style)}};
}

std::optional<TextRange> TolmEditorStyling::ruleWindow(TextRange range) const
{
    // The pass's blocks are positions in the text it styled last, so they mean nothing once the
    // view's text differs.
    if (!m_textView || !m_pass.styledLast(m_textView->text()))
        return std::nullopt;
    return m_pass.scope().blockSpan(range, m_textView->text().size());
}

bool TolmEditorStyling::parseKnown() const
{
    // Stricter than ruleWindow(): the scope must also be ready, which it may not be while a text
    // is still being styled in slices.
    return m_textView && m_pass.styledLast(m_textView->text()) && m_pass.scope().isReady();
}

std::optional<TextRange> TolmEditorStyling::literalBlockAt(qsizetype location) const
{
    return parseKnown() ? m_pass.scope().literalBlockAt(location) : std::nullopt;
}

void TolmEditorStyling::restyleArrived(const QStringList &sources)
{
    // Brings the current text up to date first, so the ranges found below are restyled in a text
    // the pass already knows.
    highlight();
    if (!m_pass.lastHighlightedText)
        return;
    // A copy, because the highlight() calls in the loop may write lastHighlightedText while it is
    // being searched.
    const QString text = *m_pass.lastHighlightedText;
    for (const QString &source : sources) {
        // An empty string is found at every position and would not move the search forward.
        if (source.isEmpty())
            continue;
        int shown = 0;
        // Each search starts after the previous match, so matches do not overlap: "aa" in "aaaa"
        // is found at 0 and 2. At most 64 places per source are restyled, which bounds the work
        // for a source repeated many times.
        for (qsizetype at = text.indexOf(source); at >= 0 && shown < 64; at = text.indexOf(source, at + source.size())) {
            highlight(text, TextRange{at, source.size()});
            ++shown;
        }
    }
}
