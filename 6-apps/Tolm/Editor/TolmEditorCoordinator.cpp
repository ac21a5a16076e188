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
#include "VarneCore/Markdown/NativeText.h"

#include "MarkdownReading/EmbeddedPicture.h"

#include "MathReading/MarkdownMath.h"
#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include "Themes/PlatformFonts.h"

#include "Platform/FontPoints.h"
#include "Platform/MainQueue.h"
#include "Platform/Paths.h"
#include "Platform/TextLines.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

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
    : QObject(parent), m_styling(stylingHooks(), true), onTyping(std::move(onTyping)), m_document(document)
{
    // The one link rule of the application, the same as the reading page's.
    openLink = TolmReadingView::open;
}

EditorStylingPass::Hooks TolmEditorCoordinator::stylingHooks()
{
    EditorStylingPass::Hooks hooks;
    hooks.rendersMarkdown = [this] { return m_look.mode.rendersMarkdown(); };
    hooks.styleKey = [this] { return styleKey(); };
    hooks.style = [this](const QString &text, TextRange range, const MarkdownNode *tree, TextRange &invalid) {
        return restyle(text, range, tree, invalid);
    };
    hooks.styled = [this](const QString &text) {
        m_textView->folding().reapply();
        alignTypingIndent(text);
    };
    hooks.slicedThrough = [this] { m_textView->folding().reapply(); };
    return hooks;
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
    m_styling.attach(view);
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
    if (!m_textView || !m_styling.styledLast(m_textView->text()))
        return std::nullopt;
    return m_styling.scope().blockSpan(range, m_textView->text().size());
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
        if (self->m_styling.stylesInSlices() && !self->m_styling.scope().isReady())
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
    if (!m_textView)
        return;
    m_styling.highlight(knownText ? *knownText : wellFormedText(), again);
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
    if (location < EditorStylingScope::parseStartOf(text) || location >= text.size())
        return {};
    // The blocks around the link, parsed as the styling parses them, so the address is the one
    // its styling would have given.
    const EditorStylingScope::Local local = m_styling.blocksAround(text, {location, 0});
    return MarkdownHighlighter::linkAt(local.tree, text, highlightOptions(), location);
}

BlockTypography::Result TolmEditorCoordinator::restyle(const QString &text, TextRange range, const MarkdownNode *tree,
                                                       TextRange &invalid)
{
    TolmTextView *view = m_textView;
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
    if (!tree)
        return {};

    const MarkdownHighlighter::Options options = highlightOptions();

    const std::optional<TextRange> frontmatter = ProseExclusions::frontmatterRange(text);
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
                                        palette.ink, false, BlockTypography::Profile::markdownEditor, &m_styling.notes());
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
