#include "Tolm/Window/TolmContentView.h"

#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneEditorKit/Find/FindReplaceBar.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"
#include "VarneEditorKit/Focus/FocusChromeFade.h"
#include "VarneEditorKit/Focus/FocusWindowFit.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorScroll.h"
#include "Themes/AccessibilitySettings.h"

#include "Platform/WholeTextPasses.h"
#include "Platform/FontPoints.h"
#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "Themes/PlatformFonts.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Files/TolmKeptTextsBar.h"
#include "Tolm/Files/TolmOutsideChanges.h"
#include "UIComponents/WidgetRetirement.h"
#include "UIComponents/WindowFrameStore.h"
#include "Tolm/Editor/TolmFormatBar.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Editor/TolmWritingModes.h"
#include "Tolm/Files/TolmTransientBar.h"
#include "Tolm/Files/TolmWarningBar.h"
#include "Tolm/Window/TolmAppearanceChip.h"
#include "Tolm/Window/TolmChrome.h"
#include "Tolm/Window/TolmCrossfade.h"
#include "Tolm/Window/TolmFindBar.h"
#include "Tolm/Window/TolmFocusBar.h"
#include "Tolm/Window/TolmGoalPopover.h"
#include "Tolm/Window/TolmPagePanel.h"
#include "Tolm/Window/TolmStatusBar.h"
#include "Tolm/Window/TolmTitleBar.h"
#include "Tolm/Window/TolmWindowChrome.h"
#include "Tolm/Window/TolmWritingGoals.h"
#include "Platform/Clock.h"
#include "Themes/AccessibilitySettings.h"
#include "Tolm/Reading/TolmJump.h"
#include "Tolm/Reading/TolmOutlinePanel.h"
#include "Tolm/Reading/TolmReadingView.h"
#include "VarneEditorKit/RichText/ReadModeRichCopyAnchor.h"
#include "Tolm/Files/TolmSaveFormat.h"
#include "Tolm/Window/TolmWindowFrame.h"
#include "VarneEditorKit/Formatting/EditorFormattingState.h"
#include "VarneEditorKit/Formatting/EditorMenuState.h"
#include "VarneCore/Editing/InlineFormattingState.h"
#include "VarneCore/Editing/SelectionCount.h"
#include "VarneCore/Editing/WordCount.h"
#include "VarneCore/Markdown/MarkdownOutline.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

// A field of the window's chrome being edited; the document's own text view is none.
bool isEditingField(const QWidget *focus)
{
    if (const auto *field = qobject_cast<const QLineEdit *>(focus))
        return !field->isReadOnly();
    if (const auto *field = qobject_cast<const QAbstractSpinBox *>(focus))
        return !field->isReadOnly();
    if (qobject_cast<const TolmTextView *>(focus))
        return false;
    if (const auto *field = qobject_cast<const QTextEdit *>(focus))
        return !field->isReadOnly();
    if (const auto *field = qobject_cast<const QPlainTextEdit *>(focus))
        return !field->isReadOnly();
    return false;
}

const QString modeKey = QStringLiteral("tolm.mode");
const QString fadeChromeKey = QStringLiteral("tolm.fadeChrome");
const QString fontSizeKey = QStringLiteral("tolm.fontSize");
const QString formatBarKey = QStringLiteral("tolm.formatBar");
const QString contentFocusModeKey = QStringLiteral("tolm.focusMode");
const QString focusDimKey = QStringLiteral("tolm.focusDim");
const QString focusTypewriterKey = QStringLiteral("tolm.focusTypewriter");
// Settings only the editor reads, with their defaults.
const QList<std::pair<QString, bool>> editorSwitches = {
    {QStringLiteral("tolm.lineNumbers"), true},       {QStringLiteral("tolm.typewriterMode"), false},
    {QStringLiteral("tolm.smartPunctuation"), true},  {QStringLiteral("tolm.autoPair"), true},
    {QStringLiteral("tolm.bookParagraphs"), false},   {QStringLiteral("tolm.vimKeys"), false},
    {QStringLiteral("tolm.showMarkdownSyntax"), false},
};

bool editorSwitch(const QString &key)
{
    for (const auto &[name, fallback] : editorSwitches) {
        if (name == key)
            return defaults().boolValue(name, fallback);
    }
    return false;
}


// The page: every layer covers it, from the editor at the back to the outline at the front; the
// find and outline layers take only the height they need at the top.
class PageStack : public QWidget
{
public:
    using QWidget::QWidget;
    QList<QWidget *> filling;
    QWidget *find = nullptr;
    QWidget *outline = nullptr;

    void place()
    {
        const QRect r = rect();
        for (QWidget *layer : filling)
            layer->setGeometry(r);
        if (find) {
            const int height = std::max(find->sizeHint().height(), 0);
            find->setGeometry(0, 0, r.width(), height);
        }
        if (outline) {
            const QSize hint = outline->sizeHint();
            const int width = std::min(std::max(hint.width(), 0), r.width());
            outline->setGeometry((r.width() - width) / 2, 0, width, std::max(hint.height(), 0));
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    bool event(QEvent *event) override
    {
        // A layer whose content changed size (the outline after filtering) asks to be placed again.
        if (event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(event);
    }
};

FindReplaceBar::Palette findPalette(TolmTheme theme)
{
    const TolmFindBar::Palette p = TolmFindBar::palette(theme);
    return {p.ink, p.secondary, p.page, p.accent};
}

} // namespace

TolmContentView::Timings &TolmContentView::timings()
{
    static Timings t;
    return t;
}

TolmContentView::TolmContentView(TolmDocumentObject *document, const TolmEditorServices &services, QWidget *parent)
    : QWidget(parent), m_document(document)
{
    setObjectName(QStringLiteral("TolmContentView"));
    setMinimumSize(TolmWindowFrame::minimumSize.toSize());
    setAutoFillBackground(false);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_chrome = new TolmChrome(this);
    m_pagePanel = new TolmPagePanel(this);
    // The top row: the title bar, or in focus mode the focus bar.
    m_topRow = new QWidget(this);
    m_topRow->setObjectName(QStringLiteral("topRow"));
    auto *topColumn = new QVBoxLayout(m_topRow);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(0);
    m_titleBar = new TolmTitleBar(this);
    topColumn->addWidget(m_titleBar);
    m_focusBar = new TolmFocusBar(this);
    m_focusBar->hide();
    m_focusChrome = new FocusChromeFade(this);
    connect(m_focusChrome, &FocusChromeFade::isFadedChanged, m_focusBar, &FocusChromeRow::setFaded);
    connect(m_focusBar, &FocusChromeRow::pointerEntered, m_focusChrome, &FocusChromeFade::show);
    topColumn->addWidget(m_focusBar);
    column->addWidget(m_topRow);

    auto *page = new PageStack(this);
    m_page = page;
    m_findSession = new FindReplaceSession(this);
    m_focusFit = std::make_unique<FocusWindowFit>();
    m_editor = new TolmEditor(m_document, editorInputs(), page, services);
    TolmWritingModes::bindFind(*m_findSession, *m_editor->textView());
    connect(m_editor->textView(), &TolmTextView::findBarRequested, this,
            [this] { toggleFind(FindReplaceSession::showFindInterface); });
    m_formattingState = new EditorFormattingState(this);
    m_editor->textView()->setFormattingReport([state = QPointer(m_formattingState)](
                                                  TolmTextView &view, const std::optional<BlockFormat> &block) {
        if (!state)
            return;
        // The text view knows incrementally whether the caret is in code; a long text is read
        // around the caret only.
        InlineFormattingSelection inlineState;
        if (block != BlockFormat(BlockFormat::codeBlock)) {
            std::optional<CaretScope> scope = CaretScope::inBulletItem(view.text(), view.selectedRange());
            if (!scope)
                scope = CaretScope::around(view.text(), view.selectedRange(), TolmTextView::largeTextForReports);
            inlineState = InlineFormattingSelection::read(scope->text, scope->selection);
        }
        state->report(block, inlineState);
        state->reportSelection(SelectionCount::of(view.text(), view.countedSelection()));
    });
    m_formattingState->applyParagraphStyle = [view = QPointer(m_editor->textView())](BlockFormat format) {
        if (!view || !view->isEditable())
            return;
        view->perform(TolmTextAction::setBlockFormat, format);
    };
    m_readingSlot = new QWidget(page);
    m_readingSlot->setObjectName(QStringLiteral("readingViewSlot"));
    new QVBoxLayout(m_readingSlot);
    m_readingSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_readingSlot->hide();
    m_jump = new TolmJump(this);
    m_jump->toLocation = [this](qsizetype location) { m_editor->reveal(location); };
    m_findLayer = new QWidget(page);
    m_findLayer->setObjectName(QStringLiteral("findLayer"));
    auto *findRow = new QHBoxLayout(m_findLayer);
    findRow->setContentsMargins(0, 0, 4, 0); // the bar keeps 12 points around its panel for the shadow
    findRow->addStretch(1);
    m_findBar = new TolmFindBar(theme(), m_findLayer);
    m_findBar->setBar(new FindReplaceBar(m_findSession, findPalette(theme()), FindReplaceBar::Chrome::card));
    findRow->addWidget(m_findBar, 0, Qt::AlignTop);
    m_findLayer->hide();
    connect(m_findSession, &FindReplaceSession::showingChanged, this, [this] { applyComposition(); });
    connect(m_findSession, &FindReplaceSession::changed, this, [this] {
        if (m_findSession->isShowing()) {
            static_cast<PageStack *>(m_page)->place();
            coverTextUnderFind();
        }
    });
    m_outlineLayer = new QWidget(page);
    m_outlineLayer->setObjectName(QStringLiteral("outlineLayer"));
    auto *outlineColumn = new QVBoxLayout(m_outlineLayer);
    outlineColumn->setContentsMargins(0, 14, 0, 0);
    m_outlineLayer->hide();
    page->filling = {m_editor, m_readingSlot};
    page->find = m_findLayer;
    page->outline = m_outlineLayer;
    column->addWidget(page, 1);

    m_warningSlot = new QWidget(this);
    m_warningSlot->setObjectName(QStringLiteral("warningBarSlot"));
    new QVBoxLayout(m_warningSlot);
    m_warningSlot->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_warningSlot);

    m_outsideChanges = new TolmOutsideChanges(
        m_document,
        {[this] { return m_document ? m_document->text() : QString(); },
         [this](const QString &text, const QString &actionName) { m_editor->replaceText(text, actionName); },
         [this](const QString &message) { say(message); }, [this] { return theme(); }},
        m_warningSlot, this);
    m_warningSlot->layout()->addWidget(m_outsideChanges->warningBar());
    m_warningSlot->layout()->addWidget(m_outsideChanges->keptTextsBar());
    // Undoing a reload drops another program's version: it is kept aside first.
    connect(m_editor->textView(), &EditorTextEdit::aboutToUndo, m_outsideChanges, [this](const QString &name) {
        if (name == TolmOutsideChanges::reloadAction)
            m_outsideChanges->reloadUndone();
    });
    connect(&m_outsideChanges->fileState(), &TolmFileState::conditionChanged, this, &TolmContentView::setFileCondition);

    m_noticeBar = new TolmTransientBar(this);
    m_noticeBar->setObjectName(QStringLiteral("noticeBar"));
    m_noticeBar->hide();
    column->addWidget(m_noticeBar);

    m_formatBarSlot = new QWidget(this);
    m_formatBarSlot->setObjectName(QStringLiteral("formatBarSlot"));
    new QVBoxLayout(m_formatBarSlot);
    m_formatBarSlot->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_formatBarSlot);
    m_formatBar = new TolmFormatBar(theme(), m_formattingState, m_formatBarSlot);
    m_formatBarSlot->layout()->addWidget(m_formatBar);
    // The formatting bar fades with the chrome while typing.
    m_chrome->follow(m_formatBarSlot);

    m_statusBarView = new TolmStatusBar(this);
    m_statusBar = m_statusBarView;
    column->addWidget(m_statusBar);

    m_windowChrome = new TolmWindowChrome(this, [this] { onPointerMoved(); });
    auto *leaveFocus = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    leaveFocus->setContext(Qt::WindowShortcut);
    leaveFocus->setEnabled(false);
    connect(leaveFocus, &QShortcut::activated, this, [this] {
        if (m_isFocusing)
            toggleFocus();
    });
    // A text field being edited (the find field, the goal field) takes its own Esc: the key goes
    // to the field, which cancels its editing, and focus mode stays.
    const auto updateLeaveFocus = [this, leaveFocus] {
        leaveFocus->setEnabled(m_isFocusing && !isEditingField(QApplication::focusWidget()));
    };
    connect(this, &TolmContentView::chromeStateChanged, leaveFocus, updateLeaveFocus);
    connect(qApp, &QApplication::focusChanged, leaveFocus, updateLeaveFocus);

    // Takes no room and no clicks: it only hands the window over to the frame store.
    m_windowFrame = new TolmWindowFrame(this);

    if (m_document) {
        connect(m_document, &TolmDocumentObject::textChanged, this, &TolmContentView::documentTextChanged);
        connect(m_document, &TolmDocumentObject::filePathChanged, this, &TolmContentView::filePathChanged);
        connect(m_document, &TolmDocumentObject::displayNameChanged, this, &TolmContentView::updateTitle);
        // A failed save stays shown, with the system's reason, and the title keeps the edits
        // marked, until a save goes through.
        connect(m_document, &TolmDocumentObject::autosaveFailureChanged, this, [this](const QString &message) {
            updateTitle();
            if (!message.isEmpty()) {
                say(message);
            } else {
                applyComposition();
                emit noticeChanged();
            }
        });
    }
    connect(&defaults(), &UserDefaults::changed, this, &TolmContentView::settingChanged);

    m_appliedMode = mode();
    updateTitle();
    applyLook();
    applyMode();
    applyReplaceRule();
    // A window opened while the mode is Read shows no formatting bar over its page.
    applyComposition();
    // The keys start with the text, not with the first title-bar control Tab could reach.
    if (mode() != EditorViewMode::read)
        if (TolmTextView *text = m_editor->textView())
            text->setFocus();
}

TolmContentView::~TolmContentView() = default;

TolmDocumentObject *TolmContentView::document() const
{
    return m_document;
}

QString TolmContentView::filePath() const
{
    return m_document ? m_document->filePath() : QString();
}

EditorViewMode TolmContentView::modeFor(QStringView storedMode, FileCondition condition)
{
    const EditorViewMode stored = EditorViewMode::fromRaw(storedMode).value_or(EditorViewMode::write);
    if (condition == FileCondition::readOnly && stored != EditorViewMode::source)
        return EditorViewMode::read;
    return stored;
}

EditorViewMode TolmContentView::mode() const
{
    return modeFor(defaults().stringValue(modeKey, QStringLiteral("write")), m_condition);
}

TolmTheme TolmContentView::theme() const
{
    return TolmTheme::stored(defaults());
}

TolmFace TolmContentView::writingFace() const
{
    return TolmFace::fromRaw(defaults().stringValue(TolmFace::writingFaceKey, QStringLiteral("duo"))).value_or(TolmFace::duo);
}

TolmFace TolmContentView::readingFace() const
{
    return TolmFace::fromRaw(defaults().stringValue(TolmFace::readingFaceKey, QStringLiteral("serif")))
        .value_or(TolmFace::serif);
}

TolmMeasure TolmContentView::measure() const
{
    return TolmMeasure::fromRaw(defaults().stringValue(TolmMeasure::defaultsKey, QStringLiteral("normal")))
        .value_or(TolmMeasure::normal);
}

TolmCaret TolmContentView::caret() const
{
    return TolmCaret::stored(defaults());
}

double TolmContentView::fontSize() const
{
    return defaults().doubleValue(fontSizeKey, 15);
}

void TolmContentView::setFileCondition(FileCondition condition)
{
    if (condition == m_condition)
        return;
    m_condition = condition;
    // The chrome stays shown while the file needs attention.
    m_chrome->setOverride(condition != FileCondition::fine);
    applyMode();
    applyReplaceRule();
    applyComposition();
    m_titleBar->refresh();
    emit chromeStateChanged();
}

void TolmContentView::say(const QString &message)
{
    const int token = ++m_noteToken;
    m_transientNote = message;
    applyComposition();
    m_chrome->show();
    emit noticeChanged();
    MainQueue::after(timings().noticeMs, this, [this, token] {
        if (token != m_noteToken)
            return;
        m_transientNote.reset();
        applyComposition();
        emit noticeChanged();
    });
}

bool TolmContentView::isNoticeVisible() const
{
    return m_noticeBar->isVisibleTo(const_cast<TolmContentView *>(this));
}

namespace {

// The UTF-8 length of a stretch without building the UTF-8 bytes; a pair of surrogates counts
// as the one character it is.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}



// The whole lines around [location, location + length) of `text`: words never run over a line
// feed, so a text's count is the sum of its lines' counts. None when the lines reach further
// than `reach` characters, where counting them is no cheaper than counting the text.
std::optional<TextRange> linesAround(const QString &text, qsizetype location, qsizetype length, qsizetype reach)
{
    if (location < 0 || length < 0 || location + length > text.size())
        return std::nullopt;
    const qsizetype from = std::max<qsizetype>(0, location - reach);
    const qsizetype before = QStringView(text).sliced(from, location - from).lastIndexOf(u'\n');
    if (before < 0 && from > 0)
        return std::nullopt;
    const qsizetype start = before < 0 ? 0 : from + before + 1;
    const qsizetype tail = std::min(text.size() - (location + length), reach);
    const qsizetype after = QStringView(text).sliced(location + length, tail).indexOf(u'\n');
    if (after < 0 && location + length + tail < text.size())
        return std::nullopt;
    const qsizetype end = after < 0 ? text.size() : location + length + after;
    return TextRange{start, end - start};
}

} // namespace

void TolmContentView::recountLargeFile(const QString &text)
{
    // The editor's own push: the length follows from the stretch its edits replaced, widened by
    // one character on each side so a surrogate pair cut by the edit counts the same both times;
    // the words follow from the whole lines the edit touched.
    std::optional<qsizetype> followed;
    std::optional<qsizetype> followedWords;
    // The same text counted whole a moment ago (the window being opened) is not counted again.
    std::optional<qsizetype> countedWhole;
    if (const auto counted = std::exchange(m_unfollowedCount, std::nullopt);
        counted && counted->first.constData() == text.constData() && counted->first.size() == text.size())
        countedWhole = counted->second;
    const TolmTextView *view = m_editor ? m_editor->textView() : nullptr;
    if (m_counted && view && text.constData() == view->text().constData()) {
        if (const std::optional<EditorTextEdit::TextChange> change = view->changeSince(m_countedRevision)) {
            const qsizetype from = std::max<qsizetype>(0, change->location - 1);
            const qsizetype oldEnd = std::min(m_countedText.size(), change->location + change->oldLength + 1);
            const qsizetype newEnd = std::min(text.size(), change->location + change->newLength + 1);
            if (text.size() - m_countedText.size() == change->newLength - change->oldLength && oldEnd >= from
                && newEnd >= from) {
                followed = m_countedBytes - utf8Length(QStringView(m_countedText).sliced(from, oldEnd - from))
                           + utf8Length(QStringView(text).sliced(from, newEnd - from));
                constexpr qsizetype reach = 1 << 16;
                const auto oldLines = linesAround(m_countedText, change->location, change->oldLength, reach);
                const auto newLines = linesAround(text, change->location, change->newLength, reach);
                if (m_countedWords && oldLines && newLines)
                    followedWords = *m_countedWords - WordCount::count(m_countedText, *oldLines)
                                    + WordCount::count(text, *newLines);
            }
        }
    }
    if (!followed)
        WholeTextPasses::note();
    const qsizetype bytes = followed ? *followed : utf8Length(text);
    m_countedText = text;
    m_countedBytes = bytes;
    m_countedWords = followedWords ? followedWords : countedWhole;
    m_countedRevision = view ? view->revision() : 0;
    m_counted = true;
    // Every call takes a new token, a small text too: a background count still running for a
    // large text that has since shrunk must not bring its stale figure back.
    const int token = ++m_countToken;
    if (bytes <= largeFileBytes) {
        if (m_largeFileWords) {
            m_largeFileWords.reset();
            emit chromeStateChanged();
        }
        return;
    }
    if (!m_largeFileWords) {
        m_largeFileWords = m_countedWords ? *m_countedWords : WordCount::count(text);
        m_countedWords = m_largeFileWords;
        emit chromeStateChanged();
        return;
    }
    const auto apply = [this, token](qsizetype words) {
        if (token == m_countToken && m_largeFileWords != words) {
            m_largeFileWords = words;
            emit chromeStateChanged();
        }
    };
    if (followedWords) {
        // Known already; shown when the writer pauses, as a count made then would be. Nothing
        // here holds the text, so the editor's next keystroke edits it in place.
        MainQueue::after(timings().recountDelayMs, this, [apply, words = *followedWords] { apply(words); });
        return;
    }
    MainQueue::after(timings().recountDelayMs, this, [this, token, text, apply] {
        if (token != m_countToken)
            return;
        Background::run([text] { return WordCount::count(text); }, this, [this, token, apply](qsizetype words) {
            if (token == m_countToken)
                m_countedWords = words;
            apply(words);
        });
    });
}

void TolmContentView::setMenuBar(QWidget *menuBar)
{
    static_cast<QVBoxLayout *>(layout())->insertWidget(layout()->indexOf(m_topRow) + 1, menuBar);
    // Faded, the bar keeps its room and its shortcuts.
    m_focusBar->fadeWith(menuBar);
    // Alt goes to whichever widget has the keyboard, so it is watched application-wide.
    qApp->installEventFilter(this);
}

bool TolmContentView::eventFilter(QObject *watched, QEvent *event)
{
    // Alt and F10 reach for the menus: a faded focus chrome comes back.
    const auto reachesMenus = [](int key) { return key == Qt::Key_Alt || key == Qt::Key_F10; };
    if (event->type() == QEvent::KeyPress && m_isFocusing && reachesMenus(static_cast<QKeyEvent *>(event)->key())) {
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->window() == window())
            m_focusChrome->show();
    }
    return QWidget::eventFilter(watched, event);
}

void TolmContentView::setChipView(QWidget *view)
{
    m_chipView = view;
}

void TolmContentView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_chipView)
        setChipView(m_statusBarView->appearanceChip());
    if (m_appeared)
        return;
    m_appeared = true;
    theme().install();
    m_chrome->setEnabled(defaults().boolValue(fadeChromeKey, true));
    m_outsideChanges->begin();
    // A later recount of the document's text keeps largeFileWords in line.
    recountLargeFile(m_document ? m_document->text() : QString());
    m_goal = TolmWritingGoals::goal(filePath(), defaults());
    emit chromeStateChanged();
    // The editor is on screen: untitled documents follow the new-document format.
    TolmSaveFormat::applyToUntitledDocuments();
}

void TolmContentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme().palette().page);
}

void TolmContentView::settingChanged(const QString &key)
{
    if (key == modeKey) {
        applyMode();
        applyReplaceRule();
        applyComposition();
    } else if (key == TolmTheme::defaultsKey || key == TolmTheme::matchSystemKey) {
        theme().install();
        applyLook();
        emit chromeStateChanged();
        applyReadingView();
    } else if (key == TolmSaveFormat::defaultsKey) {
        TolmSaveFormat::applyToUntitledDocuments();
    } else if (key == fadeChromeKey) {
        // Without fading the chrome stays shown.
        m_chrome->setEnabled(defaults().boolValue(fadeChromeKey, true));
    } else if (key == formatBarKey) {
        applyComposition();
    } else if (key == fontSizeKey || key == TolmFace::writingFaceKey || key == TolmFace::readingFaceKey ||
               key == TolmMeasure::defaultsKey || key == TolmCaret::shapeKey || key == TolmCaret::colourKey ||
               key == TolmCaret::weightKey || key == TolmCaret::blinkKey || key == contentFocusModeKey ||
               key == focusDimKey || key == focusTypewriterKey ||
               std::any_of(editorSwitches.begin(), editorSwitches.end(),
                           [&](const auto &entry) { return entry.first == key; })) {
        applyLook();
        applyReadingView();
    } else if (key == QLatin1String("HighlightColour")) {
        if (m_readingView)
            m_readingView->rebuild();
    }
}

void TolmContentView::applyLook()
{
    const TolmTheme t = theme();
    m_editor->updateEditor(editorInputs());
    m_noticeBar->setTheme(t);
    m_outsideChanges->refresh();
    m_titleBar->refresh();
    m_focusBar->refresh();
    m_findBar->setTheme(t);
    m_formatBar->setTheme(t);
    if (auto *bar = qobject_cast<FindReplaceBar *>(m_findBar->bar()))
        bar->setPalette(findPalette(t));
    m_windowChrome->apply(t.palette().page);
    update();
}

TolmEditorInputs TolmContentView::editorInputs() const
{
    TolmEditorInputs inputs;
    const EditorViewMode m = mode();
    // Read shows the editor, invisible, in Write.
    inputs.mode = m == EditorViewMode::read ? EditorViewMode(EditorViewMode::write) : m;
    inputs.theme = theme();
    inputs.lineNumbers = editorSwitch(QStringLiteral("tolm.lineNumbers"));
    inputs.face = writingFace();
    inputs.fontSize = fontSize();
    inputs.measureWidth = measure();
    // In focus mode the focus settings add dimming and typewriter scrolling.
    inputs.focusMode = defaults().boolValue(contentFocusModeKey, false) ||
                       (m_isFocusing && defaults().boolValue(focusDimKey, true));
    inputs.typewriterMode = editorSwitch(QStringLiteral("tolm.typewriterMode")) ||
                            (m_isFocusing && defaults().boolValue(focusTypewriterKey, false));
    if (const QString path = filePath(); !path.isEmpty())
        inputs.fileURL = path;
    QPointer<TolmContentView> self(const_cast<TolmContentView *>(this));
    inputs.onTyping = [self] {
        if (self)
            self->onTyping();
    };
    inputs.onNotice = [self](const QString &message) {
        if (self)
            self->say(message);
    };
    inputs.caret = caret();
    inputs.smartPunctuationEnabled = editorSwitch(QStringLiteral("tolm.smartPunctuation"));
    inputs.autoPair = editorSwitch(QStringLiteral("tolm.autoPair"));
    inputs.bookParagraphs = editorSwitch(QStringLiteral("tolm.bookParagraphs"));
    inputs.vimKeys = editorSwitch(QStringLiteral("tolm.vimKeys"));
    inputs.showsSyntax = editorSwitch(QStringLiteral("tolm.showMarkdownSyntax"));
    inputs.onVimMode = [self](std::optional<QString> name) {
        if (!self)
            return;
        MainQueue::async(self, [self, name] {
            if (self && self->m_vimMode != name) {
                self->m_vimMode = name;
                emit self->chromeStateChanged();
            }
        });
    };
    inputs.writingAidsMode = m == EditorViewMode::write;
    inputs.onReadability = [self](std::optional<WritingAidReadability> readability) {
        // Taken on the next turn, as the editor's other reports.
        MainQueue::async(self, [self, readability] {
            if (self && self->m_readability != readability) {
                self->m_readability = readability;
                emit self->chromeStateChanged();
            }
        });
    };
    return inputs;
}

void TolmContentView::applyMode()
{
    const EditorViewMode m = mode();
    const bool reading = m == EditorViewMode::read;
    applyLook();
    // In Read the editor stays in place (its selection and undo history with it) but is
    // invisible and takes neither keys nor clicks: nothing can edit the text unseen.
    if (reading) {
        if (!m_editor->graphicsEffect()) {
            auto *effect = new QGraphicsOpacityEffect(m_editor);
            effect->setOpacity(0);
            m_editor->setGraphicsEffect(effect);
        }
        if (m_editor->hasFocus())
            m_editor->clearFocus();
        m_editor->setEnabled(false);
        m_editor->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        applyReadingView();
        m_readingSlot->show();
        m_readingSlot->raise();
    } else {
        if (m_editor->graphicsEffect())
            m_editor->setGraphicsEffect(nullptr);
        m_editor->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        m_editor->setEnabled(true);
        m_readingSlot->hide();
        applyReadingView();
        // Back from Read the writer types on at the caret, unless something else has the keys.
        // (Focus that fell to the title bar's controls when the editor went away counts as none.)
        QWidget *keys = window()->focusWidget();
        if (m_appliedMode == EditorViewMode::read && (!keys || m_titleBar->isAncestorOf(keys)))
            m_editor->textView()->setFocus();
    }
    m_findLayer->raise();
    m_outlineLayer->raise();
    m_appliedMode = m;
}

QString TolmContentView::shownNotice() const
{
    if (m_transientNote)
        return *m_transientNote;
    return m_document ? m_document->saveTroubleNotice() : QString();
}

void TolmContentView::applyComposition()
{
    const QString notice = shownNotice();
    const bool noticeShown = m_condition == FileCondition::fine && !notice.isEmpty();
    m_noticeBar->setMessage(notice);
    if (m_noticeBar->isVisibleTo(this) != noticeShown)
        m_noticeBar->setVisible(noticeShown);
    const bool formatBarShown =
        defaults().boolValue(formatBarKey, true) && mode() != EditorViewMode::read && !m_isFocusing;
    // The slot is empty until the formatting bar lands; it shows only when something is in it.
    const bool formatBarHasContent = m_formatBarSlot->layout()->count() > 0;
    m_formatBarSlot->setVisible(formatBarShown && formatBarHasContent);
    if (m_findLayer->isVisibleTo(this) != findShowing())
        m_findLayer->setVisible(findShowing());
    if (m_outlineLayer->isVisibleTo(this) != m_outlineShowing)
        m_outlineLayer->setVisible(m_outlineShowing);
    applyOutline();
    static_cast<PageStack *>(m_page)->place();
    coverTextUnderFind();
}

void TolmContentView::coverTextUnderFind()
{
    TolmTextView *view = m_editor->textView();
    double covered = 0;
    if (findShowing() && mode() != EditorViewMode::read) {
        // The card sits inside room for its shadow; a few points below it the text is clear.
        constexpr int shadowRoom = 12, clearance = 6;
        const int top = view->viewport()->mapTo(m_page, QPoint(0, 0)).y();
        covered = m_findLayer->geometry().top() + m_findLayer->sizeHint().height() - shadowRoom + clearance - top;
    }
    if (covered != EditorScroll::coveredTop(*view))
        EditorScroll::setCoveredTop(*view, covered);
}

bool TolmContentView::findShowing() const
{
    return m_findSession && m_findSession->isShowing();
}

void TolmContentView::applyReplaceRule()
{
    m_findCanReplace = mode() != EditorViewMode::read && m_condition != FileCondition::readOnly;
}

void TolmContentView::documentTextChanged(const QString &text)
{
    applyReadingView();
    recountLargeFile(text);
}

void TolmContentView::filePathChanged(const QString &oldPath, const QString &newPath)
{
    // The stored word goal follows the file to its new path.
    if (!oldPath.isEmpty() && !newPath.isEmpty())
        TolmWritingGoals::move(oldPath, newPath, defaults());
    // The word goal follows the file once it lands; the watcher, the title and the editor's
    // base for relative links follow now.
    m_outsideChanges->begin();
    updateTitle();
    m_editor->updateEditor(editorInputs());
    applyReadingView();
}

void TolmContentView::updateTitle()
{
    m_titleBar->refresh();
}

void TolmContentView::onTyping()
{
    m_chrome->typed();
    if (m_isFocusing)
        m_focusChrome->typed();
}

void TolmContentView::onPointerMoved()
{
    if (m_chrome->opacity() != TolmChrome::shownOpacity)
        m_chrome->show();
    m_focusChrome->pointerMoved();
}

qint64 TolmContentView::currentWordCount() const
{
    if (m_largeFileWords)
        return *m_largeFileWords;
    if (!m_document)
        return 0;
    // The count of the text last seen follows the editor's edits; a text not seen yet is counted.
    const QString &text = m_document->text();
    const bool seen = m_counted && m_countedText.size() == text.size() && m_countedText.constData() == text.constData();
    if (seen && m_countedWords)
        return *m_countedWords;
    WholeTextPasses::note();
    const qsizetype words = WordCount::count(text);
    if (seen)
        m_countedWords = words;
    else
        m_unfollowedCount = std::pair(text, words);
    return words;
}

void TolmContentView::setGoal(std::optional<qint64> goal)
{
    m_goal = goal && *goal >= 1 ? goal : std::nullopt;
    TolmWritingGoals::set(m_goal, filePath(), defaults());
    emit chromeStateChanged();
}

void TolmContentView::startSprint(qint64 minutes, qint64 words)
{
    const qint64 current = currentWordCount();
    m_sprint = WritingSprint(Clock::system().now(), minutes, std::max<qint64>(words, 0), std::max<qint64>(current, 0));
    emit chromeStateChanged();
}

void TolmContentView::endSprint()
{
    m_sprint.reset();
    emit chromeStateChanged();
}

void TolmContentView::applyTopRow()
{
    m_titleBar->setVisible(!m_isFocusing);
    m_focusBar->setVisible(m_isFocusing);
    m_titleBar->refresh();
    m_focusBar->refresh();
}

void TolmContentView::toggleFocus()
{
    const bool entering = !m_isFocusing;
    if (entering) {
        if (mode() == EditorViewMode::read || m_condition == FileCondition::readOnly)
            return;
        m_focusBaseline = currentWordCount();
    }
    m_pagePanel->close();
    if (entering) {
        if (m_findSession->isShowing())
            m_findSession->hide();
        m_outlineShowing = false;
    }
    m_focusChrome->show();
    m_chrome->show();
    m_isFocusing = !m_isFocusing;
    // The window's resizing below is not the document window's frame: skipped through the
    // animation, and the narrow frame is never stored while focusing.
    WindowFrameStore::suppressSaves((AccessibilitySettings::reduceMotion() ? 0.15 : 0.22) + 0.5);
    WindowFrameStore::holdSaves(window(), m_isFocusing);
    applyTopRow();
    applyComposition();
    m_editor->updateEditor(editorInputs());
    // A wide window narrows around the text while focusing and gets its frame back after.
    const QString frameKey = QStringLiteral("tolm.focusWindowFrame");
    if (m_isFocusing)
        m_focusFit->enter(window(), focusColumnWidth(), frameKey, AccessibilitySettings::reduceMotion());
    else
        m_focusFit->leave(window(), frameKey, AccessibilitySettings::reduceMotion());
    emit chromeStateChanged();
}

double TolmContentView::focusColumnWidth() const
{
    // The writing face's column, whatever the mode shows and however wide the window is now.
    return measure().focusColumnWidth(writingFace().widthFactor(), fontSize());
}

void TolmContentView::openGoalPopover()
{
    QWidget *anchor = m_goalAnchor ? m_goalAnchor.data() : m_chipView.data();
    if (!anchor)
        return;
    QPointer<TolmContentView> self(this);
    TolmGoalPopover::Inputs inputs;
    inputs.theme = theme();
    inputs.goal = m_goal;
    inputs.current = currentWordCount();
    inputs.sprint = m_sprint;
    inputs.setGoal = [self](std::optional<qint64> goal) {
        if (!self)
            return;
        self->setGoal(goal);
        self->m_pagePanel->close();
    };
    inputs.startSprint = [self](qint64 minutes, qint64 words) {
        if (!self)
            return;
        self->startSprint(minutes, words);
        self->m_pagePanel->close();
    };
    inputs.endSprint = [self] {
        if (!self)
            return;
        self->endSprint();
        self->m_pagePanel->close();
    };
    m_pagePanel->toggle(anchor, [inputs] { return TolmGoalPopover::inCard(inputs); });
}

EditorViewMode TolmContentView::storedMode() const
{
    return EditorViewMode::fromRaw(defaults().stringValue(modeKey, QStringLiteral("write"))).value_or(EditorViewMode::write);
}

void TolmContentView::storeMode(EditorViewMode mode)
{
    if (mode == storedMode())
        return;
    TolmCrossfade::storeMode(mode.rawValue());
}

void TolmContentView::storeTheme(TolmTheme theme)
{
    if (theme == this->theme())
        return;
    TolmCrossfade::storeTheme(theme.rawValue());
}

TolmPagePopover::Bindings TolmContentView::pageBindings(bool focusMode) const
{
    QPointer<TolmContentView> self(const_cast<TolmContentView *>(this));
    TolmPagePopover::Bindings bindings;
    bindings.theme = {[] { return TolmTheme::stored(defaults()); },
                      [self](const TolmTheme &theme) {
                          if (self)
                              self->storeTheme(theme);
                      }};
    bindings.fontSize = {[] { return defaults().doubleValue(fontSizeKey, 15); },
                         [](const double &size) { defaults().setValue(fontSizeKey, size); }};
    bindings.measureWidth = {[] {
                                 return TolmMeasure::fromRaw(defaults().stringValue(TolmMeasure::defaultsKey,
                                                                                    QStringLiteral("normal")))
                                     .value_or(TolmMeasure::normal);
                             },
                             [](const TolmMeasure &measure) {
                                 defaults().setValue(TolmMeasure::defaultsKey, measure.rawValue());
                             }};
    if (focusMode) {
        bindings.dimOthers = TolmBinding<bool>{[] { return defaults().boolValue(focusDimKey, true); },
                                               [](const bool &on) { defaults().setValue(focusDimKey, on); }};
        bindings.typewriter = TolmBinding<bool>{[] { return defaults().boolValue(focusTypewriterKey, false); },
                                                [](const bool &on) { defaults().setValue(focusTypewriterKey, on); }};
    }
    return bindings;
}

void TolmContentView::toggleOutline()
{
    m_outlineShowing = !m_outlineShowing;
    applyComposition();
}

void TolmContentView::toggleFind(std::optional<int> action)
{
    applyReplaceRule();
    m_findSession->canReplace = m_findCanReplace;
    if (action) {
        m_lastFindAction = action;
        m_findSession->perform(*action);
    } else {
        m_findSession->toggle();
    }
    applyComposition();
}

TolmReadingView *TolmContentView::readingView() const
{
    return m_readingView;
}

TolmOutlinePanel *TolmContentView::outlinePanel() const
{
    return m_outlinePanel;
}

void TolmContentView::applyReadingView()
{
    // The page exists only while Read is shown: Write-mode typing never rebuilds it, and coming
    // back to Read starts it afresh.
    if (mode() != EditorViewMode::read) {
        // Later, not now: the switch may come from inside the page's own menu, which still runs.
        WidgetRetirement::retire(m_readingView);
        m_readingView = nullptr;
        // Find searches the editor's text again.
        if (m_findSession->textView() != m_editor->textView())
            TolmWritingModes::bindFind(*m_findSession, *m_editor->textView());
        return;
    }
    TolmReadingView::Inputs inputs;
    inputs.text = m_document ? m_document->text() : QString();
    inputs.theme = theme();
    inputs.face = readingFace();
    inputs.fontSize = fontSize();
    inputs.measureWidth = measure();
    if (const QString path = filePath(); !path.isEmpty())
        inputs.fileURL = QUrl::fromLocalFile(path);
    if (m_readingView) {
        m_readingView->setInputs(std::move(inputs));
        return;
    }
    m_readingView = new TolmReadingView(std::move(inputs), m_jump, m_readingSlot);
    m_readingSlot->layout()->addWidget(m_readingView);
    // A copy from the page gives the Markdown behind it, as rich text.
    readModeRichCopy(m_readingView, [document = QPointer<TolmDocumentObject>(m_document)] {
        return document ? document->text() : QString();
    });
    // In Read, find searches the page as it reads, not the hidden editor.
    m_readingView->bindFind(m_findSession);
    if (isActiveWindow())
        m_readingView->setFocus();
}

void TolmContentView::applyOutline()
{
    if (!m_outlineShowing) {
        // Later, not now: the panel may be handling the key or click that closed it.
        WidgetRetirement::retire(m_outlinePanel);
        m_outlinePanel = nullptr;
        return;
    }
    if (m_outlinePanel)
        return;
    const QString text = m_document ? m_document->text() : QString();
    const qsizetype offset = ProseExclusions::frontmatterLength(text);
    QPointer<TolmContentView> self(this);
    auto hide = [self] {
        if (!self)
            return;
        self->m_outlineShowing = false;
        self->applyComposition();
    };
    m_outlinePanel = new TolmOutlinePanel(
        MarkdownOutline::items(text.sliced(offset), offset), theme(),
        [self, hide](const MarkdownOutlineItem &item) {
            if (!self)
                return;
            hide();
            if (self->mode() == EditorViewMode::read)
                self->m_jump->setReadingHeading(item.range.location);
            else if (self->m_jump->toLocation)
                self->m_jump->toLocation(item.range.location);
        },
        hide, m_outlineLayer);
    m_outlineLayer->layout()->addWidget(m_outlinePanel);
    m_outlinePanel->show();
}
