/*
 * Wraps a WritingTextView for Markdown and keeps source, shown text and styling in step. With a
 * projection, equations, tables and other objects stand in the shown text as single characters;
 * without one, shown text and source are the same. A change passes textViewShouldChange, then
 * textViewDidChange updates the projection, restyles and reports, and changeApplied may turn typed
 * math into an object. Edits in source terms enter through applySourceEdit, which maps them to the
 * display. Changes the view makes itself run under m_suppressesChangeCallback.
 */
#include "VarneEditorKit/WritingView/MarkdownWritingView.h"

#include "VarneCore/Editing/BlockFormatCommand.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Styling/BookParagraphs.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"
#include "VarneEditorKit/WritingView/WritingAccessibility.h"
#include "VarneEditorKit/WritingView/WritingLinkOpener.h"
#include "VarneEditorKit/WritingView/WritingUndoManager.h"
#include "VarneEditorKit/TextView/EditorKeyRules.h"

#include "VarneCore/Editing/ParagraphKeys.h"
#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/TaskMarker.h"

#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include "Platform/Regex.h"
#include "Themes/PlatformFonts.h"
#include "Platform/TextAffixes.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

namespace Key = TextAttributeKey;

// Two objects of the same kind and source share one key, and so one drawn picture. The null
// character keeps kind and source apart.
QString attachmentKey(const MarkdownRichProjection::Object &object)
{
    return MarkdownRichContent::rawValue(object.kind) + u'\0' + object.source;
}

// The first object whose display location is at or after `location`.
qsizetype firstObjectFrom(const QList<MarkdownRichProjection::Object> &objects, qsizetype location)
{
    // A binary search, so the objects must be in ascending display order. With objects at 3, 10
    // and 20, location 10 gives 1, 11 gives 2, and 21 gives 3, the count, which callers check
    // before they index.
    const auto it = std::lower_bound(objects.begin(), objects.end(), location,
                                     [](const MarkdownRichProjection::Object &o, qsizetype at) {
                                         return o.displayRange.location < at;
                                     });
    return it - objects.begin();
}

} // namespace

// The hooks only capture this, so they can be built in the initialiser list before the text view
// exists. applySurfaceStyle comes last because it writes to the text view and its document.
MarkdownWritingView::MarkdownWritingView(const MarkdownWritingStyle &style, QWidget *parent)
    : QWidget(parent), m_style(style), m_styling(stylingHooks(), {})
{
    WritingAccessibility::install();
    m_textView = new WritingTextView(this);
    m_styling.attach(m_textView);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->layoutManager()->setHidesMarkers(true);
    // A first width only: layoutOnce sets the real one from the viewport.
    m_textView->layoutManager()->setContainerWidth(style.measure);

    m_textView->setDelegate(this);
    // In typewriter mode the caret line stays in the middle as the writer types and moves by
    // keys; a click leaves the page where it is.
    connect(m_textView, &QTextEdit::cursorPositionChanged, this, [this] {
        followTypingIndent();
        // A release places the caret too (a click inside a selection).
        if (!m_textView->isHandlingMouse() && !(QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton)))
            centreCaret(true);
    });
    // The column follows the viewport's own size: it is settled only after the view's first
    // resize when the window is shown, and it changes as the scroll bar comes and goes.
    m_textView->viewport()->installEventFilter(this);
    applySurfaceStyle();
}

bool MarkdownWritingView::shouldChange(TextRange range, const QString &replacement)
{
    return textViewShouldChange(range, replacement);
}

// Remembers where the writer typed, for changeApplied to look for a finished equation there. Undo,
// redo and the view's own changes set no range; otherwise undoing an equation back to text could
// turn it into an object again at once.
void MarkdownWritingView::didChange(TextRange range, qsizetype)
{
    const WritingUndoManager *undo = pageUndoManager();
    if (!m_suppressesChangeCallback && !undo->isUndoing() && !undo->isRedoing())
        m_typedRange = range;
    textViewDidChange();
}

void MarkdownWritingView::changeApplied()
{
    showTypedEquations();
}

void MarkdownWritingView::setOnRichObjectDoubleClick(std::function<void(const Object &)> open)
{
    m_onRichObjectDoubleClick = std::move(open);
}

// The point must lie on the picture itself, as richObject judges it, and the object found must be
// the very character at index. Otherwise the double click is not taken.
bool MarkdownWritingView::characterDoubleClicked(qsizetype index, QPointF point)
{
    if (!m_onRichObjectDoubleClick)
        return false;
    const std::optional<Object> object = richObject(point);
    if (!object || object->displayRange.location != index)
        return false;
    m_onRichObjectDoubleClick(*object);
    return true;
}

void MarkdownWritingView::setWikiCompletionProvider(std::function<QStringList(const QString &)> provider)
{
    m_wikiCompletionProvider = std::move(provider);
    // Kept in step with the provider, so an empty function switches the offer off again.
    m_textView->offersWikiLinks = bool(m_wikiCompletionProvider);
}

void MarkdownWritingView::setOnHoverLink(std::function<void(const std::optional<QUrl> &, const QRectF &, qsizetype)> hover)
{
    m_onHoverLink = std::move(hover);
}

void MarkdownWritingView::linkHovered(const std::optional<QUrl> &url, const QRectF &rect, qsizetype offset)
{
    // Without a URL there is nothing to point at, so the rectangle goes out empty.
    if (m_onHoverLink)
        m_onHoverLink(url, url ? fromTextView(rect) : QRectF(), offset);
}

void MarkdownWritingView::setOnFootnoteHover(std::function<void(const std::optional<QString> &, const QRectF &)> hover)
{
    m_onFootnoteHover = std::move(hover);
}

void MarkdownWritingView::footnoteHovered(const std::optional<QString> &label, const QRectF &rect)
{
    if (m_onFootnoteHover)
        m_onFootnoteHover(label, rect);
}

void MarkdownWritingView::setOnFootnoteClick(std::function<void(const QString &)> click)
{
    m_onFootnoteClick = std::move(click);
}

bool MarkdownWritingView::footnoteClicked(const QString &label)
{
    // A click on a reference is the host's whenever it takes them.
    if (!m_onFootnoteClick)
        return false;
    m_onFootnoteClick(label);
    return true;
}

void MarkdownWritingView::setOnFootnoteNoteClick(std::function<bool(const QString &)> click)
{
    m_onFootnoteNoteClick = std::move(click);
}

// Here the host's answer decides whether the click was taken, while footnoteClicked counts it as
// taken whenever a handler is set. No handler means not taken.
bool MarkdownWritingView::footnoteNoteClicked(const QString &label)
{
    return m_onFootnoteNoteClick && m_onFootnoteNoteClick(label);
}

void MarkdownWritingView::setMentionAt(std::function<std::optional<WritingTextView::Mention>(qsizetype)> mentionAt)
{
    m_mentionAt = std::move(mentionAt);
}

std::optional<WritingTextView::Mention> MarkdownWritingView::mentionAt(qsizetype offset)
{
    return m_mentionAt ? m_mentionAt(offset) : std::nullopt;
}

// Shifts a rectangle from the viewport's coordinates to this view's by the place of the viewport's
// origin. Rectangles handed to the host for placing something over the page need this.
QRectF MarkdownWritingView::fromTextView(const QRectF &rect) const
{
    return rect.translated(m_textView->viewport()->mapTo(this, QPoint(0, 0)));
}

std::optional<QRectF> MarkdownWritingView::footnoteFrame(const QString &label) const
{
    const std::optional<QRectF> frame = m_textView->footnoteFrame(label);
    return frame ? std::optional(fromTextView(*frame)) : std::nullopt;
}

MarkdownWritingView::~MarkdownWritingView()
{
    // The text view outlives this part of the view: it asks nothing more of it.
    m_textView->setDelegate(nullptr);
    m_textView->viewport()->removeEventFilter(this);
    // Steps this view put in a shared history reach into it.
    if (WritingUndoManager *undo = pageUndoManager())
        undo->removeAllActions(this);
}

// Sets palette, font and typing attributes. The typing attributes hold the same font, colour and
// paragraph style that restyle writes as its base, so new text looks like its surroundings before
// the next styling pass. Text already styled changes only when it is restyled, which setStyle does
// right after.
void MarkdownWritingView::applySurfaceStyle()
{
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Base, m_style.pageColor);
    palette.setColor(QPalette::Window, m_style.pageColor);
    palette.setColor(QPalette::Text, m_style.textColor);
    m_textView->setPalette(palette);
    m_textView->viewport()->setAutoFillBackground(true);
    setAutoFillBackground(true);
    QPalette own = this->palette();
    own.setColor(QPalette::Window, m_style.pageColor);
    setPalette(own);
    m_textView->setFont(m_style.bodyFont);
    m_textView->document()->setDefaultFont(m_style.bodyFont);
    m_textView->setInsertionPointColor(m_style.textColor);
    m_textView->typingAttributes = {{AttributeKey::font, m_style.bodyFont},
                                    {AttributeKey::foregroundColor, m_style.textColor},
                                    {AttributeKey::paragraphStyle, QVariant::fromValue(m_style.bodyParagraphStyle())}};
}

void MarkdownWritingView::setStyle(const MarkdownWritingStyle &style)
{
    m_style = style;
    applySurfaceStyle();
    followTypingIndent();
    // The host draws its pictures in the style's colours and fonts.
    rehighlight();
    layoutView();
}

// Pictures from the previous provider must not survive the change; rehighlight empties the cache
// before it styles, so each object is asked for anew.
void MarkdownWritingView::setRichObjectAttachment(AttachmentProvider provider)
{
    m_attachment = std::move(provider);
    rehighlight();
}

// With a projection the text view holds object characters in place of some Markdown, so only the
// projection knows the source.
QString MarkdownWritingView::text() const
{
    return m_projection ? m_projection->source() : m_textView->text();
}

// Puts in a whole new text with the callback suppressed, so that it is not filtered, padded or
// reported as typing. The caret is clamped: 12 in a text of 5 characters lands at 5.
void MarkdownWritingView::showString(const QString &shown, qsizetype caret)
{
    m_suppressesChangeCallback = true;
    m_textView->setText(shown);
    m_textView->setSelectedRange({std::clamp<qsizetype>(caret, 0, shown.size()), 0});
    m_suppressesChangeCallback = false;
}

// Projects the source anew and carries the caret over. When the caret's source location has no
// place in the display, the source offset itself is used, held to the display's length.
void MarkdownWritingView::showProjected(const QString &source, qsizetype sourceCaret)
{
    m_projection = MarkdownRichProjection(source, m_kinds);
    const qsizetype shown = m_projection->displayLocation(sourceCaret, MarkdownRichProjection::Affinity::before)
                                .value_or(std::min(m_projection->display().size(), sourceCaret));
    showString(m_projection->display(), shown);
}

// Setting the text that is already there does nothing, so a host that hands back what onTextChange
// gave it costs the writer neither caret nor undo history.
void MarkdownWritingView::setText(const QString &newText)
{
    if (newText == text())
        return;
    qsizetype caret = m_textView->selectedRange().location;
    // Read through the old projection, before showProjected replaces it: the caret is kept in
    // source terms, as display offsets shift when objects come or go.
    if (m_projection)
        caret = m_projection->sourceLocation(caret).value_or(caret);
    if (m_projection)
        showProjected(newText, caret);
    else
        showString(newText, caret);
    // The text view's own steps and those this view registered both describe the old text, and
    // would be undone over the new one.
    m_textView->removeOwnUndoSteps();
    pageUndoManager()->removeAllActions(this);
    m_styling.forget();
    highlight();
    layoutView();
}

void MarkdownWritingView::rehighlight()
{
    // Asked for by the host (say, once a picture it draws has loaded): every object anew.
    m_attachments.clear();
    m_styling.forget();
    highlight();
}

void MarkdownWritingView::focus()
{
    if (window())
        m_textView->setFocus(Qt::OtherFocusReason);
}

WritingUndoManager *MarkdownWritingView::pageUndoManager() const
{
    return m_textView->undoManager();
}

// The steps must leave the old manager before the swap. Afterwards pageUndoManager returns the new
// one, and the old would keep steps that reach into this view.
void MarkdownWritingView::setPageUndoManager(WritingUndoManager *manager)
{
    pageUndoManager()->removeAllActions(this);
    m_textView->setUndoManager(manager);
}

// MARK: - Layout

void MarkdownWritingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutView();
}

bool MarkdownWritingView::eventFilter(QObject *watched, QEvent *event)
{
    // The column follows the visible width, which settles after this view's own resize (a
    // window shown for the first time, a scroller coming or going; a hidden viewport resized
    // gets no resize event when it is shown).
    if (watched == m_textView->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        layoutView();
    return QWidget::eventFilter(watched, event);
}

// Laying out can resize the viewport, whose event filter calls this again. The inner call only
// sets m_layoutAgain and returns, and the outer loop goes round once more, three times at most, so
// a scroll bar that keeps coming and going cannot hold it for ever.
void MarkdownWritingView::layoutView()
{
    if (m_layingOut) {
        m_layoutAgain = true;
        return;
    }
    m_layingOut = true;
    // A scroller that comes and goes with the width it causes settles within a few rounds.
    for (int round = 0; round < 3; ++round) {
        m_layoutAgain = false;
        layoutOnce();
        if (!m_layoutAgain)
            break;
    }
    m_layingOut = false;
}

void MarkdownWritingView::layoutOnce()
{
    m_textView->setGeometry(rect());
    EditorLayoutManager *layout = m_textView->layoutManager();
    const double width = std::max(0.0, double(m_textView->viewport()->width()));
    const double height = m_textView->viewport()->height();
    // With a width of 1000, margins of 50 and a measure of 600 the column is 600 and the inset
    // 200. At a width of 500 the column is 400 and the inset 50. The floor of 1 keeps a viewport
    // narrower than its margins from giving a negative column.
    const double column = std::min(std::max(width - 2 * m_style.horizontalMargin, 1.0), m_style.measure);
    const double inset = std::max(m_style.horizontalMargin, (width - column) / 2);
    // When typewriter mode starts from the middle, the inset pushes the first line down: at a
    // height of 800 it is 360, unless the style's own top inset is larger.
    double top = m_style.topInset;
    if (m_typewriterMode && !m_typewriterStartsAtTop)
        top = std::max(m_style.topInset, height * 0.5 - 40);
    // The container's width holds the column and its line-fragment padding.
    layout->setContainerWidth(column + 2 * EditorLayoutManager::lineFragmentPadding);
    // The container starts one padding further left, so that the text, not the container's edge,
    // stands at the inset.
    layout->setContainerInset({inset - EditorLayoutManager::lineFragmentPadding, top});
    // The layout leaves the inset below the text too: the room turns it into the bottom inset
    // (in typewriter mode from the middle the raised top stays), plus, from the top, the room to
    // scroll the last line to the middle.
    double room = m_style.bottomInset - top;
    if (m_typewriterMode && !m_typewriterStartsAtTop)
        room = 0;
    // With a top inset of 20, a bottom inset of 60 and a height of 800 the room is 40 to begin
    // with, and 400 - 40 - 20 = 340 is added, 380 in all. A low viewport adds nothing, never a
    // negative amount.
    if (m_typewriterMode && m_typewriterStartsAtTop)
        room += std::max(height * 0.5 - 40 - std::min(m_style.bottomInset, m_style.topInset), 0.0);
    layout->setBottomRoom(room);
    // A new column width has the host draw its pictures again, since rehighlight empties the
    // cache. Differences of up to 1 are let pass, so small shifts of the width do not set off a
    // full restyle.
    if (m_projection && (!m_lastRichObjectMeasure || std::abs(*m_lastRichObjectMeasure - column) > 1)) {
        m_lastRichObjectMeasure = column;
        rehighlight();
    }
    // The caret is centred again only when the height has changed, so a change of width alone does
    // not move the page. Outside this mode the remembered height goes back to 0, which makes the
    // next entry centre anew.
    if (m_typewriterMode && m_typewriterStartsAtTop) {
        if (height >= 1 && std::abs(height - m_typewriterLaidOutHeight) > 0.5) {
            m_typewriterLaidOutHeight = height;
            centreCaret(false);
        }
    } else {
        m_typewriterLaidOutHeight = 0;
    }
}

void MarkdownWritingView::setTypewriterMode(bool on)
{
    if (on == m_typewriterMode)
        return;
    m_typewriterMode = on;
    // The insets depend on the mode, so they are settled before the caret is centred. When the
    // mode was just switched off, centreCaret returns at once.
    layoutView();
    centreCaret(false);
}

void MarkdownWritingView::setTypewriterStartsAtTop(bool atTop)
{
    if (atTop == m_typewriterStartsAtTop)
        return;
    m_typewriterStartsAtTop = atTop;
    layoutView();
    centreCaret(false);
}

void MarkdownWritingView::centreCaret(bool animated)
{
    if (!m_typewriterMode)
        return;
    // Without a height there is no middle to scroll to; layoutOnce centres the caret once the
    // viewport has one.
    if (m_typewriterStartsAtTop && m_textView->viewport()->height() < 1)
        return;
    m_typewriter.centre(*m_textView, m_style.topInset, animated, !m_typewriterStartsAtTop);
}

// MARK: - Styling pass

void MarkdownWritingView::highlight(std::optional<QString> knownText)
{
    // A caller that already holds the shown text passes it to spare a second read, so it must be
    // exactly that text.
    m_styling.highlight(knownText ? *knownText : m_textView->text());
}

// These are the styling pass's ways into this view. Within the style hook, text comes before
// objects: restyle writes the base paragraph style over the range, and styleObjects then replaces
// it on lines with pictures. The other way round, the line heights of pictures would be lost.
EditorStylingPass::Hooks MarkdownWritingView::stylingHooks()
{
    EditorStylingPass::Hooks hooks;
    hooks.rendersMarkdown = [this] { return m_style.rendersMarkdown; };
    hooks.style = [this](const QString &text, TextRange range, const MarkdownNode *tree, TextRange &invalid) {
        const BlockTypography::Result result = restyle(text, range, tree);
        // Book paragraphs also set the first line after a restyled range (its indent follows
        // what precedes it): objects there are styled again over it, and it is laid out again.
        const TextRange touched = m_style.rendersMarkdown && m_style.bookParagraphs && !text.isEmpty()
                                      ? BookParagraphs::reach(range, text)
                                      : range;
        styleObjects(touched);
        // United, not assigned, so a wider range the pass already holds is kept.
        invalid = invalid.united(touched);
        return result;
    };
    hooks.groupStyled = [this] { updateObjectLabels(); };
    hooks.styled = [this](const QString &text) {
        if (m_style.rendersMarkdown && m_style.bookParagraphs)
            alignTypingIndent(text);
    };
    return hooks;
}

// Lays the look on in layers, later ones over earlier: base attributes, Markdown highlighting,
// book paragraphs, block typography and last the front matter. Moving a layer changes which one
// wins where they overlap.
BlockTypography::Result MarkdownWritingView::restyle(const QString &text, TextRange range, const MarkdownNode *tree)
{
    const qsizetype length = text.size();
    const ParagraphStyle paragraph = m_style.bodyParagraphStyle();
    AttributeStore &store = m_textView->attributes();
    store.setAttributes({{AttributeKey::font, m_style.bodyFont},
                         {AttributeKey::foregroundColor, m_style.textColor},
                         {AttributeKey::paragraphStyle, QVariant::fromValue(paragraph)}},
                        range);
    // Without a tree or any text, the base look just set is the final one.
    if (!tree || length == 0)
        return {};

    MarkdownHighlighter::Options options;
    options.renderMarkdown = true;
    options.linkAttributesAreSafe = true;
    options.accent = m_style.accentColor;
    options.tiers = {m_style.secondaryColor, m_style.tertiaryColor, m_style.quaternaryColor};
    options.heading = MarkdownHighlighter::HeadingStyle::standard();
    options.bodyFont = m_style.bodyFont;
    options.followsBodyFamily = m_style.followsBodyFamily;
    // Parsing is strict: a destination it rejects, such as one with a bare space, gets no URL.
    options.link = [](const QString &destination) -> std::optional<QUrl> {
        const QUrl url(destination, QUrl::StrictMode);
        return url.isValid() ? std::optional(url) : std::nullopt;
    };
    options.wikiIsResolved = wikiIsResolved;
    options.wikiLinkMarks = m_style.wikiLinkMarks;
    options.solidLinkMarks = m_style.solidLinkMarks;
    options.namedHighlight = m_style.namedHighlight;
    options.namedTextStyle = m_style.namedTextStyle;
    options.caret = m_textView->selectedRange().location;

    // The front matter is shown as the application's Write mode shows it.
    const std::optional<TextRange> frontmatter = ProseExclusions::frontmatterRange(text);
    MarkdownHighlighter::apply(*tree, store, text, options);
    // Called on both ways out, after the other layers, so that none of them writes over it. Only
    // the part inside the range is touched: front matter from 0 to 40 and a range from 30 to 60
    // meet in 30 to 40. A body size of 17 points gives 15 here.
    auto styleFrontmatter = [&] {
        if (!frontmatter)
            return;
        if (const std::optional<TextRange> overlap = frontmatter->intersection(range); overlap && overlap->length > 0)
            store.addAttributes({{AttributeKey::font, PlatformFonts::monospacedSystemFont(
                                                          std::round(m_style.bodyFont.pointSizeF() - 2), QFont::Normal)},
                                 {AttributeKey::foregroundColor, m_style.secondaryColor}},
                                *overlap);
    };
    if (m_style.bookParagraphs) {
        // The reach can go past the range. The style hook computes the same reach for objects and
        // layout, so the two have to stay alike, or lines changed here would not be laid out
        // again.
        const TextRange reach = BookParagraphs::reach(range, text);
        BookParagraphs::resetBlankLines(reach, text, store, paragraph);
        // The distance from one body line to the next: the font's line spacing and the style's
        // extra spacing together.
        const double pitch = QFontMetricsF(m_style.bodyFont).lineSpacing() + m_style.lineSpacing;
        BookParagraphs::apply(store, text, reach, m_style.bodyFont, m_style.indentsFirstParagraph, pitch);
    }
    if (!m_style.typesetsBlocks) {
        styleFrontmatter();
        return {};
    }
    const BlockTypography::Result result =
        BlockTypography::apply(store, text, range, m_style.bodyFont, m_style.tertiaryColor, m_style.accentColor,
                               m_style.secondaryColor, m_style.textColor, m_style.foldsNotes,
                               BlockTypography::Profile::manuscript, &m_styling.notes());
    styleFrontmatter();
    return result;
}

// An empty answer is cached as well, so a provider without a picture for an object is not asked
// again at each pass, only after rehighlight has cleared the cache. The provider must be set,
// which styleObjects checks first.
std::optional<QImage> MarkdownWritingView::attachmentFor(const Object &object)
{
    const QString key = attachmentKey(object);
    if (const auto found = m_attachments.constFind(key); found != m_attachments.constEnd())
        return *found;
    std::optional<QImage> picture = m_attachment(object);
    m_attachments.insert(key, picture);
    return picture;
}

// Stores each picture on its object's character and gives the line around it a fitting paragraph
// style. Since objects come in display order, those of one line follow each other, and a line can
// be written out when the next one begins.
void MarkdownWritingView::styleObjects(TextRange range)
{
    if (!m_projection || !m_attachment)
        return;
    AttributeStore &store = m_textView->attributes();
    const QString &display = m_textView->text();
    const QList<Object> &objects = m_projection->objects();
    // The objects of one line share its look, so the line is found, judged and styled once
    // however many it holds: a long pasted line with thousands of pictures stays linear.
    TextRange line{TextRange::notFound, 0};
    std::optional<ParagraphStyle> lineStyle;
    // Writes the gathered style to the current line and forgets it. It runs when an object opens a
    // new line and once more after the loop, without which the last line would get no style.
    auto styleLine = [&] {
        if (lineStyle)
            store.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(*lineStyle), line);
        lineStyle.reset();
    };
    for (qsizetype i = firstObjectFrom(objects, range.location); i < objects.size(); ++i) {
        const Object &object = objects[i];
        if (object.displayRange.location >= range.end() && range.length > 0)
            break;
        // An object past the end of the store or the text has no character to style. Later objects
        // lie further on still, so the loop ends.
        if (object.displayRange.end() > store.length() || object.displayRange.end() > display.size())
            break;
        const std::optional<QImage> picture = attachmentFor(object);
        if (!picture || picture->isNull())
            continue;
        store.addAttribute(Key::varneBlockImage, QVariant::fromValue(*picture), object.displayRange);
        if (!lineStyle || object.displayRange.location >= line.end()) {
            styleLine();
            // The object's line is as tall as its tallest picture; a lone equation or diagram is
            // centred. A paragraph takes the look of its first pictured object: one that starts
            // with text keeps its own (list indents, justification).
            line = TextLines::paragraphRange(display, object.displayRange.location);
            // Alone means that one object character is left once white space is trimmed off the
            // line; two pictures side by side are not alone.
            const bool alone = trimmedView(QStringView(display).mid(line.location, line.length),
                                           TrimSet::whitespaceAndNewlines)
                == QString(QChar(MarkdownRichProjection::objectCharacter));
            ParagraphStyle paragraph;
            if (alone || object.displayRange.location == line.location) {
                paragraph.lineSpacing = m_style.lineSpacing;
                if (alone && (object.kind == Kind::equation || object.kind == Kind::mermaidDiagram))
                    paragraph.alignment = ParagraphStyle::Alignment::center;
            } else {
                paragraph = store.paragraphStyle(line.location).value_or(m_style.bodyParagraphStyle());
            }
            lineStyle = paragraph;
        }
        // Pictures 30 and 52 high on one line raise the minimum to 34 and then to 56; a lower one
        // after them leaves it there. The size is device independent, so a picture with a pixel
        // ratio of 2 counts at half its pixels.
        lineStyle->minimumLineHeight =
            std::max(lineStyle->minimumLineHeight, picture->deviceIndependentSize().height() + 4);
    }
    styleLine();
}

// Reads the cache only and asks the provider for nothing. An object without a picture, or whose
// picture has no description, gets no label. The labels hang on display locations, which move with
// the text, so the whole table is built anew after styling.
void MarkdownWritingView::updateObjectLabels()
{
    QHash<qsizetype, QString> labels;
    if (m_projection && m_attachment) {
        for (const Object &object : m_projection->objects()) {
            const auto found = m_attachments.constFind(attachmentKey(object));
            if (found == m_attachments.constEnd() || !*found)
                continue;
            const QString description = (*found)->text(QStringLiteral("Description"));
            if (!description.isEmpty())
                labels.insert(object.displayRange.location, description);
        }
    }
    m_textView->richObjectAccessibilityLabels = std::move(labels);
}

// MARK: - Changes from the text view

bool MarkdownWritingView::textViewShouldChange(TextRange range, const QString &replacement)
{
    // What the view puts in itself passes untouched. From here on, true lets the change in as
    // given, and false means that it was refused or has already been made in another form, so the
    // caller must not insert it as well.
    if (m_suppressesChangeCallback)
        return true;
    // A deletion takes the Markdown hidden behind what it removes with it.
    if (replacement.isEmpty() && removesSourceBackedDeletion(range))
        return false;
    TextRange source = range;
    if (m_projection) {
        // Typing into or over an object character never goes through; deleting one removes it whole.
        if (!m_projection->editText(range, replacement)) {
            if (replacement.isEmpty() && widensDeletions())
                removeSourceBackedSelection(range, QStringLiteral("Delete"));
            return false;
        }
        // The host and its rules speak in source terms. With "$x^2$", five characters long, shown
        // as one object further up, display location 3 is source location 7. A range without a
        // source counterpart is used as it is.
        source = m_projection->sourceRange(range).value_or(range);
    }
    // Undo and redo put back exactly what a step changed: no host rule and no padding applies.
    const WritingUndoManager *undo = pageUndoManager();
    if (undo->isUndoing() || undo->isRedoing()) {
        if (onTextEdit)
            onTextEdit(source, replacement.size());
        return true;
    }
    // Text an input method is still composing is not offered to the host's rules, since replacing
    // it would cut the composition short.
    const bool typed = !replacement.isEmpty() && !m_textView->hasMarkedText();
    if (typed && typingEdit) {
        if (std::optional<TypingEdit> edit = typingEdit(source, replacement)) {
            // The change the edit itself makes is not offered back to the host.
            auto host = std::exchange(typingEdit, {});
            bool applied = true;
            if (m_projection)
                applied = applySourceEdit({edit->range, edit->replacement, edit->selection}, {}, true);
            else
                m_textView->apply(edit->range, edit->replacement, edit->selection, {}, false);
            typingEdit = std::move(host);
            // The hook is back in place before didApply runs, so the host may set another one
            // there without losing it. An edit the projection turned down does not count as
            // applied.
            if (applied && edit->didApply)
                edit->didApply();
            return false;
        }
    }
    if (typed && typingFilter) {
        const std::optional<QString> filtered = typingFilter(source, replacement);
        // A filter that returns nothing or the very same text leaves the change to go on as typed.
        // Otherwise its output goes in instead, with the caret behind it.
        if (filtered && *filtered != replacement) {
            // Unset while its own output goes in: a filter that changes that output again
            // would otherwise never end.
            auto filter = std::exchange(typingFilter, {});
            m_textView->apply(range, *filtered, TextRange{range.location + filtered->size(), 0}, {}, false);
            typingFilter = std::move(filter);
            return false;
        }
    }
    // Beside an object whose Markdown is a block of lines, typed text goes on lines of its own
    // and a deletion may not pull text onto the block's lines or against a table: they stay whole
    // (a fence closed, a paragraph not a row). Source edits say what they insert; their
    // deletions are held to the same rule.
    const BesideObject beside = besideBlockObject(range, replacement);
    if (beside.refused)
        return false;
    if (const std::optional<QString> &padded = beside.padded; padded && !m_sourceEditing) {
        // The caret goes behind the typed text but before the line feeds that follow it: at
        // location 10, with two feeds in front and one letter typed, it lands at 13. The padded
        // text passes through this method again, where it now keeps its distance and is reported
        // to the host.
        const qsizetype caret = range.location + beside.leadingFeeds + replacement.size();
        auto edit = std::exchange(typingEdit, {});
        auto filter = std::exchange(typingFilter, {});
        m_textView->apply(range, *padded, TextRange{caret, 0}, {}, false);
        typingEdit = std::move(edit);
        typingFilter = std::move(filter);
        return false;
    }
    if (onTextEdit)
        onTextEdit(source, replacement.size());
    // The second "[" of a wiki link opens the list of titles once the bracket is in.
    if (replacement == u"[" && m_wikiCompletionProvider && range.location > 0
        && m_textView->text().at(range.location - 1) == u'[') {
        // The bracket goes in only after this method has returned true, so the list waits for the
        // next turn of the event loop. The text view may be gone by then.
        QPointer<WritingTextView> textView(m_textView);
        QTimer::singleShot(0, m_textView, [textView] {
            if (textView)
                textView->complete();
        });
    }
    return true;
}

// Compares the line feeds between an object and the text beside it before and after the planned
// change. Only a change that makes a sufficient gap too small is acted on: typed text is padded
// and a deletion refused. A gap that was already short stays as it is, so such text can still be
// edited.
MarkdownWritingView::BesideObject MarkdownWritingView::besideBlockObject(TextRange range,
                                                                       const QString &replacement) const
{
    if (!m_projection)
        return {};
    const QString &shown = m_textView->text();
    const QList<Object> &objects = m_projection->objects();
    // The line feeds an object's Markdown needs between it and text: one for a block of lines
    // (its own lines stay whole, a fence closed), two for a table, which takes the lines right
    // below or above it as rows.
    const auto needs = [](const Object &object) -> qsizetype {
        if (object.kind == Kind::table)
            return 2;
        return object.source.contains(u'\n') ? 1 : 0;
    };
    const qsizetype change = replacement.size() - range.length;
    const qsizetype newLength = shown.size() + change;
    // Reads the text as the change will leave it, without building a copy. If "abc" replaces the
    // characters from 4 to 6, indexes 4 to 6 come from the replacement and index 7 from shown
    // character 6.
    const auto now = [&](qsizetype i) {
        if (i < range.location)
            return shown.at(i);
        if (i < range.location + replacement.size())
            return replacement.at(i - range.location);
        return shown.at(i - change);
    };
    const auto was = [&](qsizetype i) { return shown.at(i); };
    // How far text stands from an object: the line feeds between them (up to `need`), or `need`
    // when nothing but line feeds follows (or precedes) it.
    const auto gapAfter = [](auto at, qsizetype end, qsizetype length, qsizetype need) {
        qsizetype feeds = 0;
        while (feeds < need && end + feeds < length && at(end + feeds) == u'\n')
            ++feeds;
        // With a need of 2, an object followed by one feed and "abc" has a gap of 1, by two feeds
        // and "abc" a gap of 2. A single feed that ends the text counts as 2, as there is no text
        // to keep away.
        return end + feeds < length ? feeds : need;
    };
    const auto gapBefore = [](auto at, qsizetype start, qsizetype need) {
        qsizetype feeds = 0;
        while (feeds < need && start - 1 - feeds >= 0 && at(start - 1 - feeds) == u'\n')
            ++feeds;
        return start - 1 - feeds >= 0 ? feeds : need;
    };

    // The object before the change and the one after it, when the change lies in their reach.
    qsizetype padBefore = 0;
    qsizetype padAfter = 0;
    // One step back from the first object at or after the change is the last one that starts
    // before it; -1 means there is none.
    const qsizetype i = firstObjectFrom(objects, range.location) - 1;
    if (i >= 0) {
        const Object &object = objects[i];
        const qsizetype need = needs(object);
        const qsizetype end = object.displayRange.end();
        // A change that starts further behind the object than the feeds it needs cannot shorten
        // the gap.
        if (need > 0 && range.location <= end + need) {
            const qsizetype gap = gapAfter(now, end, newLength, need);
            if (gap < need && gapAfter(was, end, shown.size(), need) >= need)
                padBefore = need - gap;
        }
    }
    const qsizetype j = firstObjectFrom(objects, range.end());
    if (j < objects.size()) {
        const Object &object = objects[j];
        const qsizetype need = needs(object);
        const qsizetype start = object.displayRange.location;
        if (need > 0 && range.end() >= start - need) {
            // The following object moves with the change, so in the new text it starts at start +
            // change.
            const qsizetype gap = gapBefore(now, start + change, need);
            if (gap < need && gapBefore(was, start, need) >= need)
                padAfter = need - gap;
        }
    }
    if (padBefore == 0 && padAfter == 0)
        return {};
    // Padding would turn a deletion into an insertion, so it is refused instead.
    if (replacement.isEmpty())
        return {true, std::nullopt};
    // On a line of the object's own the text keeps a blank line from it.
    if (padBefore == 1 && (range.location == 0 || shown.at(range.location - 1) != u'\n'))
        padBefore = 2;
    if (padAfter == 1 && (range.end() >= shown.size() || shown.at(range.end()) != u'\n'))
        padAfter = 2;
    // Typing "a" right behind a fenced block that ends the text: the need is 1 and the gap falls
    // to 0, so one feed is missing. As the character before is the object, it becomes two, and two
    // feeds and "a" go in.
    return {false, QString(padBefore, u'\n') + replacement + QString(padAfter, u'\n'), padBefore};
}

// Brings the projection up to date with the shown text by finding the difference, turning it into
// a source edit and applying that. A difference the projection cannot take is put back. Styling
// and the report come last, so onTextChange is given the new source.
void MarkdownWritingView::textViewDidChange()
{
    m_compositionUnreported = false;
    const QString shown = m_textView->text();
    // The two already agree when the projection was set before the text, as swapProjection and
    // showSnapshot do, or when followComposition has kept up; then only styling and the report are
    // left.
    if (m_projection && shown != m_projection->display()) {
        std::optional<MarkdownRichProjection> next;
        if (const std::optional<MarkdownRichProjection::SourceEdit> edit = m_projection->edit(shown))
            next = m_projection->applyingProseEdit(*edit, shown);
        if (!next) {
            // Back to what the projection shows, history included: the typed step must not
            // stay behind to be undone over text that is no longer there.
            m_textView->forgetLastChange();
            const qsizetype caret = m_textView->selectedRange().location;
            showString(m_projection->display(), std::min(caret, m_projection->display().size()));
            return;
        }
        m_projection = std::move(next);
    }
    highlight(shown);
    if (!m_suppressesChangeCallback && onTextChange)
        onTextChange(text());
}

// Lets the projection follow text an input method is still composing, without styling or reporting
// it. m_compositionUnreported notes that both are owed, and once no marked text is left
// textViewDidChange makes up for them.
void MarkdownWritingView::followComposition()
{
    if (!m_projection)
        return;
    const QString shown = m_textView->text();
    if (shown != m_projection->display()) {
        if (const std::optional<MarkdownRichProjection::SourceEdit> edit = m_projection->edit(shown)) {
            if (std::optional<MarkdownRichProjection> next = m_projection->applyingProseEdit(*edit, shown)) {
                m_projection = std::move(next);
                m_compositionUnreported = true;
            }
        }
    }
    if (m_compositionUnreported && !m_textView->hasMarkedText())
        textViewDidChange();
}

// The first handler to take the command ends it, so the order is their rank: the host, Return on a
// selected object, Backspace beside a block object, the paragraph rule, and last the plain line
// break. False means that none took it.
bool MarkdownWritingView::doCommand(WritingTextView::Command command, const QKeyEvent *event)
{
    using Command = WritingTextView::Command;
    if (onCommand && onCommand(command))
        return true;
    if (command == Command::insertNewline && m_projection && m_onRichObjectDoubleClick) {
        const TextRange selection = m_textView->selectedRange();
        // The selection must be exactly the object's own character. With text selected along with
        // it, Return stays an ordinary Return.
        for (const Object &object : m_projection->objects()) {
            if (object.displayRange == selection) {
                m_onRichObjectDoubleClick(object);
                return true;
            }
        }
    }
    if (command == Command::deleteBackward && takeBackBesideBlockObject())
        return true;
    const bool lineBreak = command == Command::insertLineBreak || EditorInputTextEdit::isLineBreak(event);
    if (m_paragraphRule && applyParagraphKey(command, lineBreak))
        return true;
    if (command != Command::insertLineBreak)
        return false;
    if (EditorInputTextEdit::isTheKey(event) || m_textView->isReadOnly()) {
        m_textView->platformCommand(Command::insertNewline);
        return true;
    }
    applySourceEdit(ParagraphEditing::plainLineBreak(sourceSelectedRange()), {}, true);
    return true;
}

// The counterpart of the padding in textViewShouldChange: Backspace takes back the text typed
// beside a block object in one step of its own. It needs a bare caret, a writable page and no
// composition under way.
bool MarkdownWritingView::takeBackBesideBlockObject()
{
    const TextRange selection = m_textView->selectedRange();
    if (!m_projection || m_textView->isReadOnly() || m_textView->hasMarkedText() || selection.length > 0)
        return false;
    const QString &shown = m_textView->text();
    const QList<Object> &objects = m_projection->objects();
    // Objects whose Markdown is a block of lines: those that typing beside keeps a blank line from.
    const auto blockAt = [&](qsizetype at, bool end) {
        return std::any_of(objects.begin(), objects.end(), [&](const Object &object) {
            return (object.source.contains(u'\n') || object.kind == Kind::table)
                   && (end ? object.displayRange.end() : object.displayRange.location) == at;
        });
    };
    // Right behind an object, Backspace is meant for the object itself, and at the start of the
    // text there is nothing to take back.
    if (selection.location < 1 || shown.at(selection.location - 1) == QChar(MarkdownRichProjection::objectCharacter))
        return false;
    const std::optional<TextRange> gone = BlockFormatCommand::typedBesideBlockTakenBack(
        shown, selection.location, [&](qsizetype at) { return blockAt(at, true); },
        [&](qsizetype at) { return blockAt(at, false); });
    if (!gone)
        return false;
    m_textView->apply(*gone, QString(), TextRange{gone->location, 0}, {}, true);
    return true;
}

// The rule is given the source and the selection in it, so it judges real Markdown and not object
// characters. False, when there is no edit or the projection refuses it, lets doCommand go on to
// what comes next.
bool MarkdownWritingView::applyParagraphKey(WritingTextView::Command command, bool lineBreak)
{
    if (!m_paragraphRule || m_textView->isReadOnly() || m_textView->hasMarkedText())
        return false;
    const std::optional<EditorEdit> edit =
        EditorKeyRules::paragraphEdit(command, text(), sourceSelectedRange(), *m_paragraphRule, lineBreak);
    return edit && applySourceEdit(*edit, {}, true);
}

// Right after "[[" only the provider's titles are offered, even if there are none, and then the
// selected index is -1. Elsewhere the host's words come first and the given ones follow; without
// any host words the given list is returned as it is.
QStringList MarkdownWritingView::completions(const QStringList &words, TextRange partial, int *selectedIndex) const
{
    const QString shown = m_textView->text();
    const QString word = shown.mid(partial.location, partial.length);
    if (m_wikiCompletionProvider && partial.location >= 2
        && QStringView(shown).mid(partial.location - 2, 2) == u"[[") {
        const QStringList titles = m_wikiCompletionProvider(word);
        if (selectedIndex)
            *selectedIndex = titles.isEmpty() ? -1 : 0;
        return titles;
    }
    if (!completionProvider)
        return words;
    QStringList merged = completionProvider(word);
    if (merged.isEmpty())
        return words;
    const qsizetype own = merged.size();
    for (const QString &w : words) {
        // Only the host's own entries are searched, the first own of the merged list: host words a
        // and b with given words b and c make a, b, c.
        if (!merged.first(own).contains(w))
            merged.append(w);
    }
    if (selectedIndex)
        *selectedIndex = 0;
    return merged;
}

bool MarkdownWritingView::clickLink(const QVariant &link)
{
    QUrl url;
    // The type is compared exactly because a string converts to a QUrl too, and would then skip
    // the strict parsing below.
    if (link.canConvert<QUrl>() && link.metaType() == QMetaType::fromType<QUrl>())
        url = link.toUrl();
    else if (link.canConvert<QString>())
        url = QUrl(link.toString(), QUrl::StrictMode);
    if (url.isEmpty() || !url.isValid())
        return false;
    if (onOpenLink && onOpenLink(url))
        return true;
    return WritingLinkOpener::open(url);
}

// MARK: - Rich projection

void MarkdownWritingView::setRichProjectionEnabled(bool enabled, const QSet<Kind> &kinds)
{
    // Source and caret are taken from the old projection before m_kinds or m_projection change. A
    // call that would change nothing, with the same kinds or switching off what is off, returns
    // early and so keeps the undo history.
    QString source;
    qsizetype caret = m_textView->selectedRange().location;
    if (m_projection) {
        if (enabled && kinds == m_kinds)
            return;
        source = m_projection->source();
        caret = m_projection->sourceLocation(caret).value_or(caret);
    } else {
        if (!enabled)
            return;
        source = m_textView->text();
    }
    m_kinds = kinds;
    QPointer<MarkdownWritingView> self(this);
    // Only a projection has to follow a composition, so the callback is removed when it is
    // switched off. The text view keeps the function, hence the guarded pointer to this view.
    m_textView->onMarkedTextChange = enabled ? std::function<void()>([self] {
        if (self)
            self->followComposition();
    })
                                             : std::function<void()>();
    m_sourceRanges.reset();
    if (enabled) {
        showProjected(source, caret);
    } else {
        m_projection.reset();
        showString(source, caret);
    }
    // Older steps hold ranges in a display that has just been replaced, so none of them may be
    // undone any more.
    m_textView->removeOwnUndoSteps();
    pageUndoManager()->removeAllActions(this);
    m_styling.forget();
    // With no remembered width, layoutOnce takes the column as new and has the pictures drawn for
    // it.
    m_lastRichObjectMeasure.reset();
    layoutView();
    highlight();
}

// Finds the object whose picture lies under a point. A hit test gives a caret position, which over
// the right half of a character is the one behind it, so the position before is tried as well.
std::optional<MarkdownWritingView::Object> MarkdownWritingView::richObject(QPointF viewportPoint) const
{
    if (!m_projection)
        return std::nullopt;
    // The layout counts from the top of the document: y 100 in a viewport scrolled by 400 is 500.
    const QPointF content = viewportPoint
        + QPointF(m_textView->horizontalScrollBar()->value(), m_textView->verticalScrollBar()->value());
    const EditorLayoutManager *layout = m_textView->layoutManager();
    const qsizetype at = layout->hitTest(content, Qt::FuzzyHit);
    const QList<Object> &objects = m_projection->objects();
    for (const qsizetype location : {at, at - 1}) {
        const qsizetype i = firstObjectFrom(objects, location);
        if (i >= objects.size() || objects[i].displayRange.location != location)
            continue;
        // Only over the picture itself: its width from the caret before it, its block's height.
        const std::optional<QImage> picture =
            m_textView->attributes().value<QImage>(Key::varneBlockImage, location);
        // An object without a drawn picture has no box that could be hit.
        if (!picture)
            continue;
        const QRectF block = layout->blockBoundingRect(m_textView->document()->findBlock(int(location)));
        const double left = layout->caretRect(location).left();
        const QRectF box(left, block.top(), picture->deviceIndependentSize().width(), block.height());
        if (box.contains(content))
            return objects[i];
    }
    return std::nullopt;
}

// A selection the projection cannot map becomes a bare caret at its display location, held to the
// source's length, so callers always get a range within the source.
TextRange MarkdownWritingView::sourceSelectedRange() const
{
    const TextRange selection = m_textView->selectedRange();
    if (!m_projection)
        return selection;
    return m_projection->sourceRange(selection).value_or(
        TextRange{std::min(m_projection->source().size(), selection.location), 0});
}

void MarkdownWritingView::setSourceSelectedRange(TextRange range)
{
    if (m_projection)
        range = m_projection->displayRange(range).value_or(range);
    m_textView->setSelectedRange(range);
}

// Takes the selection an edit asks for, in source terms as they are after the edit, to the display
// after the edit, while m_projection still holds the state before. Up to the edit nothing has
// moved; within the inserted text the offset is counted from the display range; behind it the way
// goes through the old source. Nothing is returned if either end has no place.
std::optional<TextRange> MarkdownWritingView::mapEditSelection(const EditorEdit &edit, TextRange display) const
{
    const qsizetype first = edit.range.location;
    const qsizetype inserted = edit.replacement.size();
    const qsizetype sourceDelta = inserted - edit.range.length;
    const qsizetype displayDelta = inserted - display.length;
    auto map = [&](qsizetype p) -> std::optional<qsizetype> {
        if (p <= first)
            return m_projection->displayLocation(p, MarkdownRichProjection::Affinity::before);
        if (p <= first + inserted)
            return display.location + (p - first);
        // If five characters replace two, position 20 was 17 in the old source. Should 17 be shown
        // at 13, the result is 13 + 3 = 16.
        const std::optional<qsizetype> before =
            m_projection->displayLocation(p - sourceDelta, MarkdownRichProjection::Affinity::before);
        if (!before)
            return std::nullopt;
        return *before + displayDelta;
    };
    const std::optional<qsizetype> start = map(edit.selection.location);
    const std::optional<qsizetype> end = map(edit.selection.end());
    if (!start || !end || *end < *start)
        return std::nullopt;
    return TextRange{*start, *end - *start};
}

// While m_sourceEditing is set, textViewShouldChange does not pad the text. The former value is
// put back, not false, so an edit applied within another does not lift the mark too early.
bool MarkdownWritingView::applySourceEdit(const EditorEdit &edit, const QString &actionName, bool breakUndoCoalescing)
{
    // Edits in source terms say exactly what they want.
    const bool wasEditing = std::exchange(m_sourceEditing, true);
    const bool applied = applySourceEditAsGiven(edit, actionName, breakUndoCoalescing);
    m_sourceEditing = wasEditing;
    return applied;
}

bool MarkdownWritingView::applySourceEditAsGiven(const EditorEdit &edit, const QString &actionName,
                                                 bool breakUndoCoalescing)
{
    if (!m_projection)
        return m_textView->apply(edit.range, edit.replacement, edit.selection, actionName, breakUndoCoalescing);
    // All checks come before the first change: the range must map to the display, the projection
    // must accept the text and the selection must map too. If one fails, the text is untouched.
    const std::optional<TextRange> display = m_projection->displayRange(edit.range);
    if (!display || !m_projection->editText(*display, edit.replacement))
        return false;
    const std::optional<TextRange> selection = mapEditSelection(edit, *display);
    if (!selection)
        return false;
    return m_textView->apply(*display, edit.replacement, *selection, actionName, breakUndoCoalescing);
}

// Applies several edits as one undo step. They must run from the end of the text towards its start
// without overlapping, so that applying one does not shift the ranges still to come.
bool MarkdownWritingView::applySourceEdits(const QList<EditorEdit> &edits, const QString &actionName)
{
    if (m_textView->isReadOnly() || edits.isEmpty())
        return false;
    const qsizetype length = text().size();
    // Each edit may reach no further than the start of the one before it: 20 to 25 and then 5 to 8
    // passes, while the reverse is refused, as 25 lies beyond 5.
    qsizetype limit = length;
    for (const EditorEdit &edit : edits) {
        if (edit.range.location < 0 || edit.range.length < 0 || edit.range.end() > limit)
            return false;
        limit = edit.range.location;
        // Asked of the projection up front, so an edit it cannot take stops the call before any
        // text has changed.
        if (m_projection) {
            const std::optional<TextRange> display = m_projection->displayRange(edit.range);
            if (!display || !m_projection->editText(*display, edit.replacement))
                return false;
        }
    }
    WritingUndoManager *undo = pageUndoManager();
    m_textView->breakUndoCoalescing();
    undo->beginUndoGrouping();
    for (const EditorEdit &edit : edits) {
        // An edit can still be refused here, because those before it have changed the projection.
        // The group is then undone as a whole, so that no half of the list stays behind.
        if (!applySourceEdit(edit, {}, false)) {
            undo->undoNestedGroup();
            return false;
        }
        // Each edit sets its own selection, so the last one in the list decides where the caret
        // ends up.
        setSourceSelectedRange(edit.selection);
        m_textView->breakUndoCoalescing();
    }
    undo->endUndoGrouping();
    undo->setActionName(actionName);
    return true;
}

// The source is taken as a whole. The edit range and replacement length do not change the text;
// they only tell the host through onTextEdit what differs, so they must describe the same change.
void MarkdownWritingView::applyRichSourceSnapshot(const QString &source, TextRange selectionSource,
                                                  TextRange editRange, qsizetype replacementLength,
                                                  const QString &actionName)
{
    if (!m_projection)
        return;
    showSnapshot(MarkdownRichProjection(source, m_kinds), selectionSource, editRange, replacementLength, actionName,
                 sourceSelectedRange());
}

// Each call registers its own reverse, with the two selections and the two lengths exchanged. If 7
// characters took the place of 4 at location 10, the way back reports 7 characters at 10 replaced
// by 4. Run from undo, this registers the step that redo needs.
void MarkdownWritingView::showSnapshot(MarkdownRichProjection next, TextRange selectionSource, TextRange editRange,
                                       qsizetype replacementLength, const QString &actionName,
                                       TextRange selectionBefore)
{
    // Undo shows the very projection this step replaced, not its source projected anew (which may
    // find objects the writer's earlier steps still see as text): every older step stays valid.
    const MarkdownRichProjection old = *m_projection;
    WritingUndoManager *undo = pageUndoManager();
    QPointer<MarkdownWritingView> self(this);
    undo->registerUndo(this, [self, old, selectionBefore, selectionSource, editRange, replacementLength, actionName] {
        if (self && self->m_projection)
            self->showSnapshot(old, selectionBefore, {editRange.location, replacementLength}, editRange.length,
                               actionName, selectionSource);
    });
    undo->setActionName(actionName);
    m_textView->breakUndoCoalescing();
    if (onTextEdit)
        onTextEdit(editRange, replacementLength);
    // Set before the text, so that textViewDidChange finds both equal and does not try to read the
    // new display as an edit of the old one.
    m_projection = std::move(next);
    m_suppressesChangeCallback = true;
    m_textView->setText(m_projection->display());
    m_textView->setSelectedRange(m_projection->displayRange(selectionSource)
                                     .value_or(TextRange{m_projection->display().size(), 0}));
    m_suppressesChangeCallback = false;
    restyleChangedObjects();
}

// Turns typed math into an equation object, or an object's neighbourhood back into text. The cheap
// tests come first, because this runs after ordinary typing: the characters typed, then the math
// in the block around them, and only then a projection of the whole source.
void MarkdownWritingView::showTypedEquations()
{
    // Taking the range out clears it, so one stretch of typing is looked at once, and a later
    // change that sets no range finds none.
    const std::optional<TextRange> typed = std::exchange(m_typedRange, std::nullopt);
    if (!m_projection || !typed || typed->length <= 0 || !m_kinds.contains(Kind::equation)
        || m_textView->hasMarkedText())
        return;
    // Only a closing delimiter can finish an equation ("$", "\)" or "\]"), and only a character
    // next to one can unmake it (a digit after "$5 or $").
    const QString &shown = m_textView->text();
    const QStringView chars = QStringView(shown).mid(typed->location, typed->length);
    const auto isObject = [&](qsizetype at) {
        return at >= 0 && at < shown.size() && shown.at(at) == QChar(MarkdownRichProjection::objectCharacter);
    };
    const bool besideObject = isObject(typed->location - 1) || isObject(typed->end());
    if (!besideObject && !chars.contains(u'$') && !chars.contains(u')') && !chars.contains(u']'))
        return;
    const QString &source = m_projection->source();
    const std::optional<TextRange> typedSource = m_projection->sourceRange(*typed);
    if (!typedSource)
        return;
    // The blank-line separated block around the typing holds any equation it finished.
    qsizetype from = 0;
    if (typedSource->location >= 2) {
        // In "a", a blank line and "b $x$", the closing "$" is at 7. The search runs backwards
        // from 5, finds the two line feeds at 1, and the block starts at 3.
        const qsizetype blank = source.lastIndexOf(QStringLiteral("\n\n"), typedSource->location - 2);
        from = blank < 0 ? 0 : blank + 2;
    }
    qsizetype to = source.indexOf(QStringLiteral("\n\n"), typedSource->end());
    if (to < 0)
        to = source.size();
    const auto touchesTyping = [&](TextRange range) {
        return range.intersection(*typedSource).value_or(TextRange{}).length > 0;
    };
    const QList<MarkdownMathSyntax::Span> spans = MarkdownMathSyntax::spans(QStringView(source).sliced(from, to - from));
    // The spans count from the start of the block, hence the added from. If none touches the
    // typing and no object stands beside it, no equation was made or unmade.
    if (!besideObject && std::none_of(spans.begin(), spans.end(), [&](const MarkdownMathSyntax::Span &span) {
            return touchesTyping({from + span.range.location, span.range.length});
        }))
        return;
    // The whole text decides what is an equation (code and HTML hold none). Objects of other
    // kinds that the text now makes are taken too, but none in the block being typed: a table
    // still being typed stays text, math in its cells too.
    MarkdownRichProjection next(source, m_kinds);
    // Both projections come from the same source, so equal kind and range mean the same object.
    const auto key = [](const Object &object) { return std::pair(object.kind, object.sourceRange); };
    const auto settled = [&](const Object &object) {
        return object.kind == Kind::equation || object.sourceRange.end() < from || object.sourceRange.location > to;
    };
    const QList<Object> &before = m_projection->objects();
    const QList<Object> &after = next.objects();
    // The typing made or unmade an equation in its block.
    bool typedEquation = false;
    // Looks at the objects that one projection has and the other lacks, and gives up on the first
    // that is not settled. Called in both directions, it covers those newly made and those unmade,
    // and notes whether an equation in the typed block was among them.
    const auto differs = [&](const QList<Object> &these, const QList<Object> &others) {
        for (const Object &object : these) {
            if (std::any_of(others.begin(), others.end(), [&](const Object &o) { return key(o) == key(object); }))
                continue;
            if (!settled(object))
                return false;
            typedEquation = typedEquation
                || (object.kind == Kind::equation && object.sourceRange.end() >= from && object.sourceRange.location <= to);
        }
        return true;
    };
    if (!differs(after, before) || !differs(before, after) || !typedEquation)
        return;
    // Mapped while m_projection is still the old one: from the old display to the source, and from
    // there to the new display.
    const TextRange selection = next.displayRange(sourceSelectedRange()).value_or(TextRange{next.display().size(), 0});
    swapProjection(std::move(next), selection, true);
}

// Exchanges the projection for another of the same source. Only the display changes, so the host
// is not told of an edit. The step back calls this again with the old projection, which in turn
// registers the way forward.
void MarkdownWritingView::swapProjection(MarkdownRichProjection next, TextRange displaySelection, bool withLastStep,
                                         std::optional<TextRange> redoSelection)
{
    const MarkdownRichProjection old = *m_projection;
    // On the way back the caller names the selection the first swap had set, so that redo restores
    // that one and not wherever the caret stands during the undo.
    const TextRange oldSelection = redoSelection.value_or(m_textView->selectedRange());
    WritingUndoManager *undo = pageUndoManager();
    QPointer<MarkdownWritingView> self(this);
    auto back = [self, old, oldSelection, displaySelection] {
        if (self && self->m_projection)
            self->swapProjection(old, oldSelection, false, displaySelection);
    };
    // Joined to the typing that caused it, so one undo takes back both the closing delimiter and
    // the object it made.
    if (withLastStep)
        undo->registerUndoWithLast(this, std::move(back));
    else
        undo->registerUndo(this, std::move(back));
    // Only the stretch where the two shown texts differ is replaced: the styling pass and the
    // layout follow it as they follow typing.
    const QString &shown = m_textView->text();
    const QString &display = next.display();
    // From "a $x$ b" to the same text with an object, the prefix is 2 and the suffix 2, so three
    // characters are replaced by one. The suffix gets only what the prefix leaves of the shorter
    // text, or the two could overlap: from "aa" to "aaa" they are 2 and 0, and one letter goes in
    // at 2.
    const qsizetype shorter = std::min(shown.size(), display.size());
    const qsizetype prefix = TextAffixes::commonPrefixLength(QStringView(shown).utf16(), QStringView(display).utf16(), shorter);
    const qsizetype suffix = TextAffixes::commonSuffixLength(QStringView(shown).utf16(), shown.size(),
                                                             QStringView(display).utf16(), display.size(),
                                                             shorter - prefix);
    const TextRange changed{prefix, shown.size() - suffix - prefix};
    const QString replacement = display.sliced(prefix, display.size() - suffix - prefix);
    m_projection = std::move(next);
    m_suppressesChangeCallback = true;
    m_textView->replaceShown(changed, replacement, displaySelection);
    m_suppressesChangeCallback = false;
}

// When only an object's source has changed, the shown text is the same as before, so the styling
// pass has to forget its state before it is run again. The host is told after that, once the page
// is up to date.
void MarkdownWritingView::restyleChangedObjects()
{
    m_styling.forget();
    highlight();
    if (onTextChange)
        onTextChange(m_projection->source());
    if (onRichObjectChange)
        onRichObjectChange();
}

// The object's character stays where it is and only the source behind it changes. The text view
// therefore records no step, and this method registers the undo itself: the same call at the same
// location with the former source.
bool MarkdownWritingView::replaceRichObject(qsizetype displayLocation, const QString &source,
                                            const QString &actionName)
{
    if (!m_projection)
        return false;
    const QList<Object> &objects = m_projection->objects();
    const qsizetype i = firstObjectFrom(objects, displayLocation);
    if (i >= objects.size() || objects[i].displayRange.location != displayLocation)
        return false;
    // A copy, because objects belongs to m_projection, which is replaced further down while the
    // old range and source are still needed.
    const Object old = objects[i];
    std::optional<MarkdownRichProjection> next = m_projection->replacingObject(displayLocation, source);
    if (!next)
        return false;
    WritingUndoManager *undo = pageUndoManager();
    QPointer<MarkdownWritingView> self(this);
    undo->registerUndo(this, [self, displayLocation, oldSource = old.source, actionName] {
        if (self)
            self->replaceRichObject(displayLocation, oldSource, actionName);
    });
    undo->setActionName(actionName);
    m_textView->breakUndoCoalescing();
    if (onTextEdit)
        onTextEdit(old.sourceRange, source.size());
    m_projection = std::move(next);
    m_textView->setSelectedRange({displayLocation + 1, 0});
    restyleChangedObjects();
    return true;
}

bool MarkdownWritingView::toggleTask(qsizetype displayLocation)
{
    if (m_textView->isReadOnly())
        return false;
    qsizetype location = displayLocation;
    if (m_projection)
        location = m_projection->sourceLocation(displayLocation).value_or(displayLocation);
    const QString source = text();
    if (location < 0 || location >= source.size())
        return false;
    const TextRange paragraph = TextLines::paragraphRange(source, location);
    // Looked for in the source, within the paragraph that holds the clicked location. Group 2 is
    // the mark between the brackets; a match without it has nothing to toggle.
    const std::optional<Regex::Match> match = TaskMarker::patternOnEveryLine().firstMatch(source, paragraph);
    if (!match || match->group(2).location == TextRange::notFound)
        return false;
    // The pattern alone does not decide: the shown character must also carry the attribute of a
    // styled task.
    if (!m_textView->attributes().has(Key::varneTaskChecked, displayLocation))
        return false;
    const TextRange mark = match->group(2);
    // "X" counts as checked as well as "x" and becomes a space; any other mark becomes "x".
    const QString now = source.mid(mark.location, 1).toLower() == u"x" ? QStringLiteral(" ") : QStringLiteral("x");
    return applySourceEdit({mark, now, sourceSelectedRange()}, QStringLiteral("Toggle Task"), true);
}
