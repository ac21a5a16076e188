#include "Tolm/Editor/TolmEditorCoordinator.h"

#include "Tolm/Reading/TolmInlineImage.h"
#include "Tolm/Reading/TolmLinkDestination.h"
#include "Tolm/Reading/TolmMermaid.h"
#include "Tolm/Reading/TolmReadingView.h"
#include "Tolm/Editor/TolmEditorServices.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Editor/TolmWritingAids.h"
#include "Tolm/Files/TolmDocumentObject.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/BlockImages/BlockImageEditing.h"
#include "VarneEditorKit/BlockImages/MathSheet.h"
#include "VarneEditorKit/Styling/BlockTypography.h"
#include "VarneEditorKit/Styling/BookParagraphs.h"
#include "VarneEditorKit/TextView/EditorFolding.h"
#include "VarneEditorKit/TextView/LineNumberGutter.h"
#include "VarneEditorKit/Focus/EditorFocusPainter.h"
#include "VarneEditorKit/Focus/EditorTypewriter.h"
#include "VarneEditorKit/WritingAids/WritingAidsController.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/Spelling/EditorSpellChecker.h"
#include "VarneEditorKit/Styling/EditorStylingScope.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/HighlightColour.h"
#include "VarneCore/Markdown/IncrementalHighlightScope.h"
#include "VarneCore/Markdown/NativeText.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "MarkdownReading/EmbeddedPicture.h"

#include "MathReading/MarkdownMath.h"
#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include "Themes/PlatformFonts.h"

#include "Platform/FontPoints.h"
#include "Platform/MainQueue.h"
#include "Platform/Paths.h"
#include "Platform/TextLines.h"

#include <QDesktopServices>
#include <QElapsedTimer>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QScrollBar>

#include <algorithm>
#include <malloc.h>
#include <cmath>

namespace {

qsizetype parseStartOf(const QString &text) { return EditorStylingScope::parseStartOf(text); }

// A group that starts where the parse starts takes in the front matter before it too.
TextRange fromTextStart(TextRange group, qsizetype parseStart)
{
    const qsizetype start = group.location == parseStart ? 0 : group.location;
    return {start, group.end() - start};
}

constexpr double lineSpacing = 6;
constexpr double topInset = 60;

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

ParagraphStyle baseParagraph()
{
    ParagraphStyle style;
    style.lineSpacing = lineSpacing;
    return style;
}

} // namespace

TolmEditorCoordinator::TolmEditorCoordinator(TolmDocumentObject *document, std::function<void()> onTyping,
                                             QObject *parent)
    : QObject(parent), onTyping(std::move(onTyping)), m_document(document)
{
    // The one link rule of the application, the same as the reading page's.
    openLink = TolmReadingView::open;
}

TolmDocumentObject *TolmEditorCoordinator::document() const
{
    return m_document;
}

TolmEditorCoordinator::~TolmEditorCoordinator()
{
    if (m_textView && m_observesFrame)
        m_textView->viewport()->removeEventFilter(this);
}

void TolmEditorCoordinator::attach(TolmTextView *view, const TolmEditorServices &services)
{
    m_textView = view;
    if (services.lineNumbers) {
        // On the viewport, so it stays beside the lines it numbers.
        m_gutter = new LineNumberGutter(view->viewport());
        m_gutter->textView = view;
        m_gutter->hide();
    }
    if (services.spelling) {
        m_spelling = new EditorSpellChecker(this);
        // Words are read in the blocks the styling pass parsed around them; math is not prose.
        QPointer<TolmEditorCoordinator> self(this);
        m_spelling->context = [self](TextRange range) { return self ? self->ruleWindow(range) : std::nullopt; };
        m_spelling->extraExclusions = [](QStringView text) {
            QList<TextRange> ranges;
            for (const MarkdownMathSyntax::Span &span : MarkdownMathSyntax::spans(text))
                ranges.append(span.range);
            return ranges;
        };
        m_spelling->attach(view);
        view->spellChecker = m_spelling;
    }
    if (services.writingModes) {
        m_focus = std::make_unique<EditorFocusPainter>(view);
        m_typewriter = std::make_unique<EditorTypewriter>();
    }
    connect(view, &EditorTextEdit::textDidChange, this, [this] { textDidChange(); });
    connect(view, &TolmTextView::selectionDidChange, this, &TolmEditorCoordinator::textViewDidChangeSelection);
    view->coordinator = this;
}

std::optional<TextRange> TolmEditorCoordinator::ruleWindow(TextRange range) const
{
    if (!m_textView || !lastHighlightedText || lastHighlightedText->constData() != m_textView->text().constData())
        return std::nullopt;
    return m_scope.blockSpan(range, m_textView->text().size());
}

bool TolmEditorCoordinator::clickedOnBlockPicture(QPointF point)
{
    return m_textView
           && BlockImageEditing::click(point, *m_textView, mathRenderer(), diagramRenderer(), [](const QString &) {});
}

LineNumberGutter *TolmEditorCoordinator::gutter() const
{
    return m_gutter;
}

EditorSpellChecker *TolmEditorCoordinator::spellChecker() const
{
    return m_spelling;
}

WritingAidsController *TolmEditorCoordinator::writingAids() const
{
    return m_writingAids;
}

void TolmEditorCoordinator::attachWritingAids()
{
    // Owned by the editor around the view (this coordinator's parent).
    if (m_textView && !m_writingAids)
        m_writingAids = TolmWritingAids::attach(*m_textView, parent() ? parent() : this);
}

// MARK: - Applying the settings

void TolmEditorCoordinator::apply(const TolmEditorLook &wanted)
{
    m_look = wanted;
    m_look.fontSize = std::clamp(m_look.fontSize, 13.0, 32.0);
    TolmTextView *view = m_textView;
    if (!view)
        return;
    const TolmEditorLook &look = m_look;
    const OrvelWritingPalette palette = look.theme.palette();

    view->setTheme(look.theme);
    view->copiesRichText = look.mode == EditorViewMode::write;
    view->hidesMarks = look.mode.rendersMarkdown() && !look.showsSyntax;
    view->layoutManager()->setHidesMarkers(view->hidesMarks);
    view->setEditable(look.mode.isEditable());
    // Unstyled room (an empty text, the caret on an empty last line) takes the body font.
    if (const QFont body = bodyFont(); view->document()->defaultFont() != body)
        view->document()->setDefaultFont(body);

    // The page behind the text, its ink and the selection; the caret colour follows in applyCaret.
    QPalette colours = view->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, palette.page);
        colours.setColor(group, QPalette::Window, palette.page);
        colours.setColor(group, QPalette::Text, palette.ink);
        colours.setColor(group, QPalette::Highlight, palette.accentLight);
        colours.setColor(group, QPalette::HighlightedText, palette.ink);
    }
    if (colours != view->palette())
        view->setPalette(colours);
    view->setInsertionPointColor(palette.accent);
    // No automatic correction; continuous spell checking in Write mode only.
    if (m_spelling)
        m_spelling->setEnabled(look.mode == EditorViewMode::write);

    if (m_gutter) {
        if (m_gutter->numberColor != palette.secondary) {
            m_gutter->numberColor = palette.secondary;
            m_gutter->update();
        }
        const bool shown = look.mode == EditorViewMode::source && look.lineNumbers;
        m_gutter->setVisible(shown);
        if (gutterIsStale && shown) {
            m_gutter->textDidChange(view->text());
            gutterIsStale = false;
        }
    }

    layOutMeasure();
    if (!m_observesFrame) {
        m_observesFrame = true;
        view->viewport()->installEventFilter(this);
    }

    highlight();

    if (!look.typewriterMode && m_typewriter)
        EditorTypewriter::reset(*view, topInset);

    const QString key = QStringList{look.mode.rawValue(),
                                    look.theme.rawValue(),
                                    look.face.rawValue(),
                                    QString::number(look.fontSize),
                                    look.measureWidth.rawValue(),
                                    flag(look.focusMode),
                                    flag(look.typewriterMode),
                                    flag(look.lineNumbers),
                                    flag(look.showsSyntax)}
                            .join(u'|');
    const bool unchanged = key == lastAppliedKey;
    lastAppliedKey = key;

    const Appearance appearance = AppearanceScope::effective(view);
    const QString paletteKey =
        look.theme.rawValue() + u'|' + (appearance == Appearance::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    if (paletteKey != writingAidsPaletteKey) {
        writingAidsPaletteKey = paletteKey;
        if (m_writingAids)
            TolmWritingAids::setPalette(*m_writingAids, look.theme);
    } else if (!unchanged && m_writingAids) {
        m_writingAids->repaintAll();
    }

    applyFocus(!unchanged);
    centreCaretLine(!unchanged);
}

void TolmEditorCoordinator::layOutMeasure()
{
    TolmTextView *view = m_textView;
    if (!view)
        return;
    EditorLayoutManager *layout = view->layoutManager();
    const double width = view->viewport()->width();
    const TolmFace face = m_look.mode == EditorViewMode::source ? TolmFace(TolmFace::mono) : m_look.face;
    const double factor = face.widthFactor();
    const double column = m_look.measureWidth.columnWidth(width, factor, m_look.fontSize);
    const double inset = TolmMeasure::horizontalInset(width, column);
    const QSizeF current = layout->containerInset();
    // Typewriter mode keeps the top inset it raised.
    const double top = m_look.typewriterMode ? std::max(current.height(), topInset) : topInset;
    if (std::abs(inset - current.width()) > 0.5 || current.height() != top)
        layout->setContainerInset({std::abs(inset - current.width()) > 0.5 ? inset : current.width(), top});
    const bool newColumn = std::abs(layout->containerWidth() - column) > 0.5;
    layout->setContainerWidth(column);
    layOutGutter(inset);
    if (newColumn && lastHighlightedText)
        restyleColumnBound();
}

void TolmEditorCoordinator::restyleColumnBound()
{
    const quint64 change = ++m_columnChanges;
    QPointer<TolmEditorCoordinator> self(this);
    MainQueue::after(150, this, [self, change] {
        if (!self || self->m_columnChanges != change || !self->m_textView || !self->lastHighlightedText)
            return;
        // Only a text that shows a grid or a picture depends on the column; it is styled whole, as
        // after a new look. While a text being opened is styled in slices, the slices take the
        // new column.
        if (self->m_slicing && !self->m_scope.isReady())
            return;
        const AttributeStore &store = self->m_textView->attributes();
        bool bound = false;
        for (const QString &key : {TextAttributeKey::varneBlockImage, TextAttributeKey::varneTableRow}) {
            store.enumerateAttribute(key, {0, store.length()}, [&](const QVariant &value, TextRange) {
                bound = bound || value.isValid();
                return !bound;
            });
        }
        if (!bound)
            return;
        self->lastHighlightedText.reset();
        self->highlight();
    });
}

void TolmEditorCoordinator::layOutGutter(double inset)
{
    TolmTextView *view = m_textView;
    if (!view || !m_gutter)
        return;
    const double width = m_gutter->requiredWidth();
    const double room = inset - 16 - width;
    m_gutter->setGeometry(int(std::max(room, 0.0)), 0, int(std::ceil(width)), std::max(view->viewport()->height(), 1));
    // Shown again as soon as there is room: a window that starts narrow, or is narrowed and
    // widened again, gets its numbers back.
    const bool shown = m_look.mode == EditorViewMode::source && m_look.lineNumbers && room >= 0;
    m_gutter->setVisible(shown);
    if (shown && gutterIsStale) {
        m_gutter->textDidChange(view->text());
        gutterIsStale = false;
    }
    m_gutter->update();
}

void TolmEditorCoordinator::applyFocus(bool animated)
{
    TolmTextView *view = m_textView;
    if (!view || !m_focus)
        return;
    const OrvelWritingPalette palette = m_look.theme.palette();
    m_focus->dim = palette.focusDim;
    m_focus->strongDim = palette.secondary;
    m_focus->ink = palette.ink;
    m_focus->apply(m_look.focusMode && m_look.mode.isEditable(), animated);
}

void TolmEditorCoordinator::centreCaretLine(bool animated)
{
    if (m_textView && m_typewriter && m_look.typewriterMode)
        m_typewriter->centre(*m_textView, topInset, animated);
}

bool TolmEditorCoordinator::eventFilter(QObject *watched, QEvent *event)
{
    if (m_textView && watched == m_textView->viewport() && event->type() == QEvent::Resize)
        layOutMeasure();
    if (m_textView && watched == m_textView->viewport() && event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        if (std::exchange(m_parseAfterPaint, false)) {
            // The next turn: this paint finishes first.
            QPointer<TolmEditorCoordinator> self(this);
            MainQueue::async(this, [self] {
                if (self)
                    self->parseForSlices();
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

void TolmEditorCoordinator::reveal(qsizetype offset)
{
    TolmTextView *view = m_textView;
    if (!view)
        return;
    view->setFocus(Qt::OtherFocusReason);
    const qsizetype location = std::clamp<qsizetype>(offset, 0, view->text().size());
    view->setSelectedRange({location, 0});
    if (m_look.typewriterMode && m_typewriter) {
        centreCaretLine(true);
        return;
    }
    const EditorLayoutManager *layout = view->layoutManager();
    const QRectF caret = layout->caretRect(location);
    const double clip = view->viewport()->height();
    QScrollBar *bar = view->verticalScrollBar();
    const double target = std::clamp(caret.top() - clip / 3, 0.0, std::max(layout->documentSize().height() - clip, 0.0));
    bar->setValue(int(std::lround(target)));
}

// MARK: - Delegate calls

void TolmEditorCoordinator::textDidChange()
{
    TolmTextView *view = m_textView;
    if (!view || settingText)
        return;
    const QString text = wellFormedText();
    if (m_document)
        m_document->setEditedText(text);
    if (!m_gutter || m_gutter->isHidden())
        gutterIsStale = true;
    else
        m_gutter->textDidChange(text);
    layOutMeasure();
    highlight(text);
    if (m_writingAids)
        m_writingAids->textDidChange();
    applyFocus(true);
    centreCaretLine(true);
    view->reportBlockFormat();
    if (onTyping)
        onTyping();
}

void TolmEditorCoordinator::textViewDidChangeSelection()
{
    TolmTextView *view = m_textView;
    // A whole text being put in carries the caret to its end on the way (a long text's end is
    // costly to ask about); the host places the caret afterwards and reports it.
    if (!view || settingText)
        return;
    view->reportBlockFormat();
    if (m_look.bookParagraphs)
        alignTypingIndent(view->text());
    if (m_writingAids)
        m_writingAids->selectionDidChange();
    if (m_look.focusMode || m_look.typewriterMode) {
        applyFocus(true);
        centreCaretLine(true);
    }
}

bool TolmEditorCoordinator::clickedOnLink(const QVariant &link, qsizetype at)
{
    // Links are styled with a mark only: the address is read when one is clicked.
    if (link.metaType() == QMetaType::fromType<bool>() && at >= 0)
        return clickedOnLink(linkAt(at));
    QUrl url;
    if (link.metaType() == QMetaType::fromType<QUrl>())
        url = link.toUrl();
    else if (link.metaType() == QMetaType::fromType<QString>())
        url = QUrl(link.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return false;
    const std::optional<QString> document = m_textView ? m_textView->documentURL : std::nullopt;
    // Against the document's file, as the reading page resolves it.
    const std::optional<QUrl> resolved =
        TolmLinkDestination::resolve(url, document ? std::optional(QUrl::fromLocalFile(*document)) : std::nullopt);
    if (resolved && openLink)
        openLink(*resolved);
    return true;
}

// MARK: - The styling pass

QFont TolmEditorCoordinator::bodyFont() const
{
    if (m_look.mode == EditorViewMode::source)
        return PlatformFonts::monospacedSystemFont(m_look.fontSize, QFont::Normal);
    return m_look.face.nsFont(m_look.fontSize);
}

QString TolmEditorCoordinator::styleKey() const
{
    return QStringList{m_look.mode.rawValue(),
                       m_look.theme.rawValue(),
                       m_look.face.rawValue(),
                       QString::number(m_look.fontSize),
                       flag(m_look.bookParagraphs),
                       flag(m_look.showsSyntax),
                       pictureFolder().value_or(QString()),
                       HighlightColour::current().rawValue()}
        .join(u'|');
}

std::optional<QImage> TolmEditorCoordinator::diagramPicture(const QString &source, double fontSize, const QString &theme,
                                                            double shownWidth, double pixelRatio)
{
    const MermaidStyle style = TolmMermaid::style(TolmTheme::fromRaw(theme).value_or(TolmTheme::paper), fontSize);
    // The reading view's layout cache: a restyle asks again for every diagram.
    const std::shared_ptr<const MermaidScene> scene = TolmMermaid::scene(source, style);
    if (!scene)
        return std::nullopt;
    MermaidScene::Picture picture = scene->shownImage(style, shownWidth, pixelRatio);
    if (picture.bitmap.isNull())
        return std::nullopt;
    // A diagram wider than the column is shown at the column's width, keeping its proportions.
    if (shownWidth > 0 && picture.bitmap.deviceIndependentSize().width() > shownWidth)
        picture.bitmap.setDevicePixelRatio(picture.bitmap.width() / shownWidth);
    return picture.bitmap;
}

BlockImages::DiagramRenderer TolmEditorCoordinator::diagramRenderer() const
{
    // Drawn off the main thread, no larger than the text column shows it; the styling pass meets
    // a diagram not yet drawn as text, and a picture that arrives restyles the text once more.
    double shownWidth = 0;
    double pixelRatio = 2;
    if (m_textView) {
        shownWidth = m_textView->layoutManager()->containerWidth() - 2 * EditorLayoutManager::lineFragmentPadding;
        pixelRatio = std::clamp(m_textView->devicePixelRatioF(), 1.0, 4.0);
    }
    // The renderer is handed out by a const getter; what it schedules restyles this editor.
    auto *self = const_cast<TolmEditorCoordinator *>(this);
    return m_pictures.backgroundDiagramRenderer(
        [shownWidth, pixelRatio](const QString &source, double size, const QColor &, const QString &theme) {
            return diagramPicture(source, size, theme, shownWidth, pixelRatio);
        },
        FontPoints::points(bodyFont()), m_look.theme.palette().ink, m_look.theme.rawValue(), self,
        [self](const QString &source) {
            // Pictures arriving in one turn share one pass over the blocks that show them.
            if (self->m_arrivedDiagrams.isEmpty())
                MainQueue::async(self, [self] { self->restyleArrivedDiagrams(); });
            self->m_arrivedDiagrams.append(source);
        },
        shownWidth);
}

BlockImages::MathRenderer TolmEditorCoordinator::mathRenderer() const
{
    return m_pictures.mathRenderer(
        [](const QString &latex, bool display, double size, const QColor &colour) {
            return MarkdownMath::image(latex, display ? size * 1.15 : size, colour, display);
        },
        FontPoints::points(bodyFont()), m_look.theme.palette().ink, m_look.theme.rawValue());
}

std::optional<QImage> TolmEditorCoordinator::shownPicture(const QString &path, const std::optional<QString> &folder,
                                                          double shownWidth, double pixelRatio)
{
    const std::optional<QString> file = TolmInlineImage::resolve(path, folder);
    if (!file)
        return std::nullopt;
    const std::optional<QImage> image = EmbeddedPicture::image(*file);
    if (!image)
        return std::nullopt;
    const QSizeF points = EmbeddedPicture::pointSize(*image);
    if (points.width() <= 0 || points.height() <= 0)
        return std::nullopt;
    const double width = shownWidth > 0 ? std::min(points.width(), shownWidth) : points.width();
    const int pixels = std::clamp(int(std::ceil(width * std::clamp(pixelRatio, 1.0, 4.0))), 1, image->width());
    QImage shown = pixels < image->width() ? image->scaledToWidth(pixels, Qt::SmoothTransformation) : *image;
    shown.setDevicePixelRatio(shown.width() / width);
    return shown;
}

std::optional<QString> TolmEditorCoordinator::pictureFolder() const
{
    if (!m_textView || !m_textView->documentURL)
        return std::nullopt;
    return Paths::deletingLastPathComponent(*m_textView->documentURL);
}

BlockImages::PictureRenderer TolmEditorCoordinator::pictureRenderer() const
{
    if (!m_textView)
        return {};
    const double shownWidth =
        m_textView->layoutManager()->containerWidth() - 2 * EditorLayoutManager::lineFragmentPadding;
    const double pixelRatio = m_textView->devicePixelRatioF();
    const std::optional<QString> folder = pictureFolder();
    auto *self = const_cast<TolmEditorCoordinator *>(this);
    return m_pictures.backgroundPictureRenderer(
        [folder, shownWidth, pixelRatio](const QString &path) {
            return shownPicture(path, folder, shownWidth, pixelRatio);
        },
        folder.value_or(QString()), shownWidth, self,
        [self](const QString &path) {
            if (self->m_arrivedDiagrams.isEmpty())
                MainQueue::async(self, [self] { self->restyleArrivedDiagrams(); });
            self->m_arrivedDiagrams.append(path);
        });
}

void TolmEditorCoordinator::restyleArrivedDiagrams()
{
    const QStringList sources = std::exchange(m_arrivedDiagrams, {});
    if (!m_textView)
        return;
    // An open source sheet shows the picture it waited for.
    if (QWidget *window = m_textView->window()) {
        for (MathSheet::Sheet *sheet : window->findChildren<MathSheet::Sheet *>())
            sheet->redraw();
    }
    highlight();
    if (!lastHighlightedText)
        return;
    const QString text = *lastHighlightedText;
    for (const QString &source : sources) {
        if (source.isEmpty())
            continue;
        int shown = 0;
        for (qsizetype at = text.indexOf(source); at >= 0 && shown < 64; at = text.indexOf(source, at + source.size())) {
            highlight(text, TextRange{at, source.size()});
            ++shown;
        }
    }
}

void TolmEditorCoordinator::highlight(std::optional<QString> knownText, std::optional<TextRange> again)
{
    TolmTextView *view = m_textView;
    if (!view)
        return;
    const QString text = knownText ? *knownText : wellFormedText();
    const qsizetype length = text.size();
    const QString key = styleKey();
    // The view's record of what changed since the last styling, when it turned that very text
    // into this one.
    std::optional<IncrementalHighlightScope::KnownEdit> edit;
    if (lastHighlightedText) {
        if (const std::optional<EditorTextEdit::TextChange> change = view->changeSince(m_highlightRevision))
            edit = IncrementalHighlightScope::KnownEdit{*lastHighlightedText, change->location, change->oldLength,
                                                        change->newLength};
    }
    const bool unchanged = lastHighlightedText && IncrementalHighlightScope::sameText(*lastHighlightedText, text, edit)
                           && lastHighlightedStyle == key;
    if (unchanged && !again)
        return;

    const qsizetype parseStart = parseStartOf(text);
    const bool renders = m_look.mode.rendersMarkdown();
    const std::optional<QString> oldText = lastHighlightedStyle == key ? lastHighlightedText : std::nullopt;
    const bool opening = !lastHighlightedStyle;
    m_notes.expectEdit(edit);
    m_longLine.reset(); // the look or the pictures may have changed since
    if (!(unchanged && again))
        ++m_progressive; // a styling of the whole text under way is out of date

    // The stretch to restyle and, when the text is styled as Markdown, its parse.
    TextRange scope{0, length};
    std::optional<MarkdownNode> scopeTree;
    std::vector<TextRange> relinked; // uses of a link definition the edit changed
    bool progressive = false;
    bool afterEdit = false; // the blocks around an edit, which may be all there are
    bool followed = false;  // the sliced text's scope took the edit in
    if (unchanged && again) {
        if (!renders)
            return;
        if (std::optional<EditorStylingScope::Local> local = m_scope.blocksAround(text, *again)) {
            scope = local->range;
            scopeTree = std::move(local->tree);
        } else if (length > EditorLayoutManager::longTextLength) {
            // The whole parse is not ready yet (a long text still styled in slices): the group
            // around the stretch, not a restyle of the whole text for each picture that arrives.
            EditorStylingScope::Local local = EditorStylingScope::around(text, *again, parseStart,
                                                                         guessFor(text, parseStart, std::nullopt));
            scope = fromTextStart(local.range, parseStart);
            scopeTree = std::move(local.tree);
        }
    } else if (oldText && !renders) {
        if (const std::optional<TextRange> changed = IncrementalHighlightScope::changedRange(*oldText, text, edit))
            scope = TextLines::lineRange(text, *changed);
    } else if (oldText && renders && length > EditorLayoutManager::longTextLength
               && ((m_slicing && !m_scope.isReady()) || (edit && edit->newLength > largeEdit))) {
        // Typed while the text being opened is still styled in slices, or a change as large as
        // a document (a Replace All, a long paste): the edited group around the caret now, and
        // the whole text parsed off the main thread and styled in slices again.
        std::optional<TextRange> changed = IncrementalHighlightScope::changedRange(*oldText, text, edit);
        if (changed && changed->length > largeEdit) {
            const qsizetype caret = std::clamp<qsizetype>(view->selectedRange().location, 0, length);
            changed = TextRange{caret, 0};
        }
        if (changed) {
            std::optional<EditorStylingScope::Local> known;
            if (m_slicedScope && changed->length <= largeEdit)
                known = m_slicedScope->afterEdit(*oldText, text, parseStart, edit);
            followed = known.has_value();
            if (known) {
                scope = known->range;
                scopeTree = std::move(known->tree);
                relinked = std::move(known->alsoRestyle);
            } else {
                EditorStylingScope::Local local = EditorStylingScope::around(text, *changed, parseStart,
                                                                             guessFor(text, parseStart, edit));
                scope = fromTextStart(local.range, parseStart);
                scopeTree = std::move(local.tree);
            }
            progressive = true;
            m_scope.reset();
        }
    } else if (oldText) {
        if (std::optional<EditorStylingScope::Local> local = m_scope.afterEdit(*oldText, text, parseStart, edit)) {
            afterEdit = true;
            scope = local->range;
            scopeTree = std::move(local->tree);
            relinked = std::move(local->alsoRestyle);
        }
    } else if (opening && renders && length > EditorLayoutManager::longTextLength) {
        // A long document opens with its first page styled; the whole text is parsed off the
        // main thread and styled in slices after the window shows.
        EditorStylingScope::Local first = EditorStylingScope::opening(text, parseStart, progressivePage);
        scope = {0, first.range.end()};
        scopeTree = std::move(first.tree);
        progressive = true;
    }
    if (!followed && !(unchanged && again))
        m_slicedScope.reset();
    lastHighlightedText = text;
    lastHighlightedStyle = key;
    m_highlightRevision = view->revision();

    TextRange invalid = scope;
    AttributeStore &store = view->attributes();
    // A keystroke restyles the blocks around it, most of them as they were: only the characters
    // whose attributes changed are laid out and drawn again.
    // (A whole or sliced styling is laid out whole anyway; a key typed meanwhile restyles only
    // the group around it, compared as any key's.)
    const bool keyInSlices = progressive && oldText && !opening;
    const bool compares = (!progressive || keyInSlices) && (scope.length < length || afterEdit);
    const std::optional<AttributeStore::Snapshot> before =
        compares ? std::optional(store.snapshot(scope)) : std::nullopt;
    auto layoutReport = std::exchange(store.onChange, nullptr);
    store.beginEditing();
    const BlockTypography::Result result = restyle(text, scope, scopeTree ? &*scopeTree : nullptr, invalid);
    if (result.restyleRange && *result.restyleRange != scope && !progressive) {
        invalid = invalid.united(*result.restyleRange);
        restyle(text, *result.restyleRange, nullptr, invalid);
    }
    store.endEditing();
    store.onChange = std::move(layoutReport);
    std::optional<TextRange> changed = invalid;
    if (before && invalid == before->range)
        changed = store.changedSince(*before);

    view->folding().reapply();
    if (changed) {
        view->layoutManager()->invalidateCharacters(*changed);
        emit view->attributesDidChange(*changed, 0); // styled with the report off: find rechecks its matches
    }
    alignTypingIndent(text);
    if (progressive)
        styleInSlices();
    for (const TextRange &use : relinked)
        highlight(text, use);
}

const EditorStylingScope &TolmEditorCoordinator::guessFor(const QString &text, qsizetype parseStart,
                                                           const std::optional<IncrementalHighlightScope::KnownEdit> &edit)
{
    // Each key typed while a long text is styled in slices would otherwise read the whole text
    // for its definitions: they follow the edit from the lines it touched.
    const quint64 revision = m_textView ? m_textView->revision() : 0;
    if (m_guess && m_guessRevision == revision)
        return *m_guess;
    const bool follows = m_guess && edit && m_guessRevision == m_highlightRevision && lastHighlightedText
                         && m_guess->followGuess(*lastHighlightedText, text, *edit, parseStart);
    if (!follows)
        m_guess = EditorStylingScope::guessed(text, parseStart);
    m_guessRevision = revision;
    return *m_guess;
}

void TolmEditorCoordinator::styleInSlices()
{
    m_slicing = true;
    QPointer<TolmEditorCoordinator> self(this);
    // After the first paint, so the window shows first; one whole parse at a time, of the
    // latest text, while the writer types.
    MainQueue::after(m_parsing ? 0 : 50, this, [self] {
        if (!self)
            return;
        // A window being opened shows its first page before the whole parse takes a core; one
        // that is not drawn for a while (off screen, minimized) is parsed all the same.
        if (!self->m_painted && self->m_textView && self->m_textView->isVisible()) {
            self->m_parseAfterPaint = true;
            MainQueue::after(1000, self, [self] {
                if (self && std::exchange(self->m_parseAfterPaint, false))
                    self->parseForSlices();
            });
            return;
        }
        self->parseForSlices();
    });
}

void TolmEditorCoordinator::parseForSlices()
{
    if (m_parsing || !m_slicing || !lastHighlightedText)
        return;
    m_parsing = true;
    const quint64 generation = m_progressive;
    const QString text = *lastHighlightedText;
    const qsizetype parseStart = parseStartOf(text);
    QPointer<TolmEditorCoordinator> self(this);
    struct Parsed {
        MarkdownNode tree;
        EditorStylingScope scope;
    };
    Background::run(
        [shared = text, parseStart]() mutable {
            // A copy of its own, made here: while the view's text is shared, each key the writer
            // types meanwhile would copy that text whole to edit it.
            const QString own(shared.constData(), shared.size());
            shared = QString();
            Parsed parsed;
            parsed.tree = parseStart == 0 ? VarneMarkdown::parseUncached(own)
                                          : VarneMarkdown::parseUncached(own.mid(parseStart)).shifted(parseStart);
            // What later edits need of the whole parse, taken now: the slices can then let each
            // part of the tree go once it is styled.
            parsed.scope.rebuild(own, parsed.tree, parseStart);
            return parsed;
        },
        this, [self, generation, parseStart](Parsed parsed) {
            if (!self)
                return;
            self->m_parsing = false;
            if (self->m_progressive != generation || !self->lastHighlightedText) {
                // The text changed meanwhile: parse the latest one. The stale tree (millions of
                // nodes for a long line) is let go off the main thread, which a key waits for.
                QThreadPool::globalInstance()->start(
                    [stale = std::make_shared<Parsed>(std::move(parsed))]() mutable { stale.reset(); });
                self->parseForSlices();
                return;
            }
            // Unchanged since the parse began: the text last styled is the one parsed.
            auto state = std::make_shared<SliceState>();
            state->text = *self->lastHighlightedText;
            state->parseStart = parseStart;
            state->tree = std::move(parsed.tree);
            state->scope = std::move(parsed.scope);
            self->m_slicedScope = state->scope;
            state->order.reserve(std::size_t(state->tree.children.size()));
            for (qsizetype i = 0; i < state->tree.children.size(); ++i)
                state->order.push_back(i);
            std::stable_sort(state->order.begin(), state->order.end(), [&](qsizetype a, qsizetype b) {
                return state->tree.children[a].range.location < state->tree.children[b].range.location;
            });
            self->styleSlice(state, generation);
        });
}

void TolmEditorCoordinator::styleSlice(const std::shared_ptr<SliceState> &state, quint64 generation)
{
    TolmTextView *view = m_textView;
    if (!view || m_progressive != generation || !lastHighlightedText
        || lastHighlightedText->constData() != state->text.constData())
        return;
    const QString &text = state->text;
    const auto lineStart = [&](qsizetype at) { return QStringView(text).first(at).lastIndexOf(u'\n') + 1; };
    QElapsedTimer clock;
    clock.start();
    AttributeStore &store = view->attributes();
    TextRange invalid{0, 0};
    auto layoutReport = std::exchange(store.onChange, nullptr);
    store.beginEditing();
    const std::size_t count = state->order.size();
    const auto isLong = [](const MarkdownNode &block) {
        return block.is(MarkdownNode::Type::paragraph) && block.range.length > EditorStylingScope::longParagraph;
    };
    while (state->next < count && clock.elapsed() < 10) {
        if (const MarkdownNode &block = state->tree.children[state->order[state->next]]; isLong(block)) {
            // A long paragraph part by part, each parsed on its own as an edit in it is.
            const qsizetype start = lineStart(block.range.location);
            const qsizetype end = state->next + 1 < count
                                      ? lineStart(state->tree.children[state->order[state->next + 1]].range.location)
                                      : text.size();
            const TextRange paragraph{start, std::max(end, block.range.end()) - start};
            const std::optional<EditorStylingScope::Local> part =
                state->scope.longParagraphPart(text, paragraph, std::max(state->partFrom, start));
            if (part) {
                restyle(text, part->range, &part->tree, invalid);
                invalid = invalid.length == 0 ? part->range : invalid.united(part->range);
            }
            if (!part || part->range.end() >= paragraph.end()) {
                state->tree.children[state->order[state->next]] = MarkdownNode();
                ++state->next;
                state->partFrom = -1;
            } else {
                state->partFrom = part->range.end();
            }
            continue;
        }
        // Whole top-level blocks, about 16 KB at a time.
        const std::size_t first = state->next;
        const qsizetype start = first == 0 ? 0 : lineStart(state->tree.children[state->order[first]].range.location);
        std::size_t last = first;
        qsizetype end = text.size();
        MarkdownNode::Children children;
        while (last < count) {
            const MarkdownNode &child = state->tree.children[state->order[last]];
            const qsizetype childStart = lineStart(child.range.location);
            if (last > first && (childStart - start > 16 * 1024 || isLong(child))) {
                end = childStart;
                break;
            }
            children.append(child);
            // The stretch holds the block now; once it is styled the block's nodes go.
            state->tree.children[state->order[last]] = MarkdownNode();
            ++last;
        }
        state->next = last;
        const TextRange range{start, end - start};
        const MarkdownNode stretch(MarkdownNode::Kind(MarkdownNode::Type::document), QString(), range, std::move(children));
        restyle(text, range, &stretch, invalid);
        invalid = invalid.length == 0 ? range : invalid.united(range);
    }
    store.endEditing();
    store.onChange = std::move(layoutReport);
    view->layoutManager()->invalidateCharacters(invalid);
    emit view->attributesDidChange(invalid, 0);
    if (state->next < count) {
        QPointer<TolmEditorCoordinator> self(this);
        MainQueue::async(this, [self, state, generation] {
            if (self)
                self->styleSlice(state, generation);
        });
        return;
    }
    // Every block styled from the whole parse: later edits restyle locally.
    m_slicing = false;
    m_guess.reset();
    m_slicedScope.reset();
    m_scope = std::move(state->scope);
    m_longLine.reset();
    view->folding().reapply();
    state->tree = {};
    // The parse's transient memory came from a worker thread's heap: give it back.
    malloc_trim(0);
}

MarkdownHighlighter::Options TolmEditorCoordinator::highlightOptions() const
{
    const TolmTextView *view = m_textView;
    const TolmEditorLook &look = m_look;
    const OrvelWritingPalette palette = look.theme.palette();
    const QFont body = bodyFont();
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
    options.link = [](const QString &destination) -> std::optional<QUrl> {
        const QUrl url(destination, QUrl::StrictMode);
        return url.isValid() ? std::optional(url) : std::nullopt;
    };
    options.caret = view->selectedRange().location;
    options.tableWidthLimit = layout->containerWidth() - 2 * EditorLayoutManager::lineFragmentPadding;
    options.diagramImage = diagramRenderer();
    options.mathImage = mathRenderer();
    options.pictureImage = pictureRenderer();
    options.highlightColour = HighlightColour::current();
    // The editor is drawn in its theme's colours, so its washes are the theme's, light or dark.
    options.appearance = look.theme.appearance();

    return options;
}

QVariant TolmEditorCoordinator::linkAt(qsizetype location)
{
    TolmTextView *view = m_textView;
    if (!view || !m_look.mode.rendersMarkdown())
        return {};
    const QString &text = view->text();
    const qsizetype parseStart = parseStartOf(text);
    if (location < parseStart || location >= text.size())
        return {};
    // The blocks around the link, parsed as the styling parses them, so the address is the one
    // its styling would have given.
    const TextRange at{location, 0};
    std::optional<EditorStylingScope::Local> local;
    if (lastHighlightedText && lastHighlightedText->constData() == text.constData())
        local = m_scope.blocksAround(text, at);
    if (!local)
        local = EditorStylingScope::around(text, at, parseStart, guessFor(text, parseStart, std::nullopt));
    return MarkdownHighlighter::linkAt(local->tree, text, highlightOptions(), location);
}

BlockTypography::Result TolmEditorCoordinator::restyle(const QString &text, TextRange range, const MarkdownNode *tree,
                                                       TextRange &invalid)
{
    TolmTextView *view = m_textView;
    const qsizetype length = text.size();
    const TolmEditorLook &look = m_look;
    const OrvelWritingPalette palette = look.theme.palette();
    const QFont body = bodyFont();
    const ParagraphStyle paragraph = baseParagraph();
    view->defaultParagraphStyle = paragraph;
    view->typingAttributes.insert(AttributeKey::paragraphStyle, QVariant::fromValue(paragraph));
    view->typingAttributes.insert(AttributeKey::font, body);
    view->typingAttributes.insert(AttributeKey::foregroundColor, palette.ink);

    AttributeStore &store = view->attributes();
    store.setAttributes({{AttributeKey::font, body},
                         {AttributeKey::foregroundColor, palette.ink},
                         {AttributeKey::paragraphStyle, QVariant::fromValue(paragraph)}},
                        range);
    if (!look.mode.rendersMarkdown())
        return {};

    MarkdownHighlighter::Options options = highlightOptions();
    options.longLine = &m_longLine;

    const std::optional<TextRange> frontmatter = ProseExclusions::frontmatterRange(text);
    const qsizetype parseStart = frontmatter ? std::min(frontmatter->end(), length) : 0;
    MarkdownNode parsed;
    if (!tree) {
        TextRange parse = range;
        if (frontmatter && frontmatter->contains(range.location)) {
            const qsizetype start = frontmatter->end();
            parse = {start, std::max<qsizetype>(range.end() - start, 0)};
        }
        // A whole long text is parsed once: kept in the parse cache, its tree and its text would
        // stay in memory until four more parses pushed them out, one keystroke paying for that.
        const auto parseOf = [](const QString &part) {
            return part.size() > EditorLayoutManager::longTextLength ? VarneMarkdown::parseUncached(part) : VarneMarkdown::parse(part);
        };
        parsed = parse.length == length ? parseOf(text)
                                        : parseOf(text.mid(parse.location, parse.length)).shifted(parse.location);
        if (parse.location == parseStart && parse.end() == length) {
            m_scope.rebuild(text, parsed, parseStart);
            m_slicing = false;
        }
        else
            m_scope.reset();
        tree = &parsed;
    }
    MarkdownHighlighter::apply(*tree, store, text, options);
    if (look.bookParagraphs) {
        const TextRange reach = BookParagraphs::reach(range, text);
        BookParagraphs::resetBlankLines(reach, text, store, paragraph);
        const double pitch = QFontMetricsF(body).lineSpacing() + lineSpacing;
        BookParagraphs::apply(store, text, reach, body, false, pitch);
        invalid = invalid.united(reach);
    }
    BlockTypography::Result result;
    if (!look.showsSyntax)
        result = BlockTypography::apply(store, text, range, body, palette.tertiary, palette.accent, palette.secondary,
                                        palette.ink, false, BlockTypography::Profile::markdownEditor, &m_notes);
    if (frontmatter) {
        if (const std::optional<TextRange> overlap = frontmatter->intersection(range); overlap && overlap->length > 0)
            store.addAttributes({{AttributeKey::font,
                                  PlatformFonts::monospacedSystemFont(std::round(look.fontSize - 2), QFont::Normal)},
                                 {AttributeKey::foregroundColor, palette.secondary}},
                                *overlap);
    }
    return result;
}

QString TolmEditorCoordinator::wellFormedText()
{
    // A text stays free of unpaired surrogates when the stretch an edit wrote has none: only a
    // changed text with one in it is checked whole.
    const QString &text = m_textView->text();
    const std::optional<EditorTextEdit::TextChange> change = m_textView->changeSince(m_wellFormedRevision);
    bool clean = m_wellFormed && change;
    if (clean) {
        const qsizetype from = std::max<qsizetype>(change->location - 1, 0);
        const qsizetype to = std::min<qsizetype>(change->location + change->newLength + 1, text.size());
        for (qsizetype i = from; i < to && clean; ++i)
            clean = !text[i].isSurrogate();
    }
    m_wellFormedRevision = m_textView->revision();
    if (clean)
        return text;
    const QString fixed = NativeText::contiguous(text);
    m_wellFormed = fixed.constData() == text.constData();
    return fixed;
}

void TolmEditorCoordinator::alignTypingIndent(const QString &text)
{
    TolmTextView *view = m_textView;
    if (!view || !m_look.bookParagraphs || !m_look.mode.rendersMarkdown())
        return;
    const TextRange selection = view->selectedRange();
    if (selection.length != 0 || selection.location != text.size())
        return;
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        return;
    const QFont body = bodyFont();
    ParagraphStyle style = baseParagraph();
    style.firstLineHeadIndent = BookParagraphs::indent(text.size(), text, body, false);
    view->typingAttributes = {{AttributeKey::font, body},
                              {AttributeKey::foregroundColor, m_look.theme.palette().ink},
                              {AttributeKey::paragraphStyle, QVariant::fromValue(style)}};
}
