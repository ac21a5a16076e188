/*
 * Shows the state of the content view as a row of small texts, pulled afresh by refresh() and
 * never stored by the callers. Changes in the text, the selection, the user defaults or the chrome
 * state go through scheduleRefresh(), which folds them into one refresh on the next turn of the
 * event loop. refresh() leaves the word count and goal progress in members, from which the goal
 * painter and the sprint timer work between refreshes. Opacity takes its own path through
 * applyOpacity(), and in focus mode the texts stay as they were until focus ends.
 */
#include "Tolm/Window/TolmStatusBar.h"

#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Themes/PlatformFonts.h"
#include "Tolm/Window/TolmAppearanceChip.h"
#include "Tolm/Window/TolmChrome.h"
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Controls/TolmDrawnButton.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Window/TolmPagePanel.h"
#include "Tolm/Window/TolmPagePopover.h"
#include "Tolm/Editor/TolmTextView.h"
#include "VarneCore/Editing/ReadingTime.h"
#include "VarneCore/Editing/WordCount.h"
#include "VarneEditorKit/WritingAids/WritingGoalRing.h"
#include "WritingAids/WritingAidsSettings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace {

// Read anew in each refresh; the constructor's connection to UserDefaults::changed makes a new
// value show without reopening the window.
const QString readingSpeedKey = QStringLiteral("tolm.readingSpeed");
const QString focusModeKey = QStringLiteral("tolm.focusMode");
const QString typewriterModeKey = QStringLiteral("tolm.typewriterMode");

// Both the labels and the painters use this font, and refresh() measures the button widths with
// it. A different font in one place would clip the drawn text or leave a gap.
QFont barFont(QFont::Weight weight = QFont::Normal)
{
    QFont font = PlatformFonts::systemFont(10.5, weight);
    return font;
}

// Starts hidden, so an item without content takes no room before refresh() decides. The parent
// owns the label.
QLabel *item(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(barFont());
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->hide();
    return label;
}

// HexArgb writes the alpha into the sheet; the plain form of name() would drop it and draw a
// translucent palette colour solid.
void setColour(QWidget *widget, const QColor &colour)
{
    // Setting a style sheet restyles the widget even when it is the same one: done only on change.
    const QString sheet = QStringLiteral("color: %1; background: transparent;").arg(colour.name(QColor::HexArgb));
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// Compares with isVisibleTo() because isVisible() is false for every child while the window itself
// is hidden, which would make a shown item look as if it still had to be shown.
void setShown(QWidget *widget, bool shown)
{
    if (widget->isVisibleTo(widget->parentWidget()) != shown)
        widget->setVisible(shown);
}

const QColor systemGreen(52, 199, 89);

} // namespace

// The view must already have its chrome and editor, as both are used here unchecked. The document
// and the text view may be null, and are then left unconnected.
TolmStatusBar::TolmStatusBar(TolmContentView *view) : QWidget(view), m_view(view)
{
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(height);
    setCursor(Qt::ArrowCursor);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(18, 0, 18, 0);
    m_row->setSpacing(8);

    m_vim = item(this, "vimLabel");
    m_vim->setFont(barFont(QFont::DemiBold));
    m_words = item(this, "wordCount");
    // The one label shown from the start: refresh() changes its text but not its visibility.
    m_words->show();
    m_reading = item(this, "readingTime");

    m_goalButton = new TolmDrawnButton(this);
    m_goalButton->setObjectName(QStringLiteral("goalButton"));
    m_goalButton->setToolTip(QStringLiteral("Writing goal. Click to change it or start a sprint."));
    m_goalButton->setAccessibleDescription(m_goalButton->toolTip());
    // Paints from m_goalProgress, so refresh() must set that before it asks for a repaint. Without
    // a goal nothing is drawn.
    m_goalButton->setPainter([this](QPainter &p, const QRectF &r, const TolmDrawnButton &) {
        if (!m_goalProgress || !m_view)
            return;
        const OrvelWritingPalette palette = m_view->theme().palette();
        QColor track = palette.ink;
        track.setAlphaF(0.2);
        // The ring is 11 wide and centred: in a button 20 high the centre is at 10 and the ring
        // runs from 4.5 to 15.5.
        WritingGoalRing::draw(p, QRectF(0, r.center().y() - 5.5, 11, 11), *m_goalProgress, track, palette.accent,
                              systemGreen);
        p.setFont(barFont());
        p.setPen(palette.secondary);
        // The text starts at 16, after the ring and a gap of 5. The width computed in refresh()
        // relies on the same two numbers.
        p.drawText(QRectF(11 + 5, 0, r.width() - 16, r.height()), Qt::AlignVCenter | Qt::AlignLeft, m_goalProgress->label());
    });
    connect(m_goalButton, &QAbstractButton::clicked, this, [this] {
        if (m_view)
            m_view->openGoalPopover();
    });
    m_goalButton->hide();

    m_sprint = item(this, "sprintClock");
    m_sprintButton = new TolmDrawnButton(this);
    m_sprintButton->setObjectName(QStringLiteral("sprintButton"));
    m_sprintButton->setPainter([this](QPainter &p, const QRectF &r, const TolmDrawnButton &b) {
        if (!m_view)
            return;
        p.setFont(barFont());
        p.setPen(m_view->theme().palette().accent);
        p.drawText(r, Qt::AlignCenter, b.text());
    });
    connect(m_sprintButton, &QAbstractButton::clicked, this, [this] {
        if (m_view)
            m_view->endSprint();
    });
    m_sprintButton->hide();
    m_block = item(this, "blockFormat");
    m_mode = item(this, "modeLabel");

    m_row->addWidget(m_vim);
    m_row->addWidget(m_words);
    m_row->addWidget(m_reading);
    m_row->addWidget(m_goalButton);
    m_row->addWidget(m_sprint);
    m_row->addWidget(m_sprintButton);
    m_row->addWidget(m_block);
    m_row->addWidget(m_mode);
    // What is added after the stretch, the read-only label and the chip, is pushed to the trailing
    // end.
    m_row->addStretch(1);
    m_readOnly = item(this, "readOnly");
    m_readOnly->setText(tr("Read-only"));
    m_row->addWidget(m_readOnly);
    m_chip = new TolmAppearanceChip(this);
    connect(m_chip, &QAbstractButton::clicked, this, [this] {
        if (!m_view || !m_view->chipView())
            return;
        m_view->pagePanel()->toggle(m_view->chipView(), [view = m_view] {
            return TolmPagePopover::inCard(view->pageBindings(false));
        });
    });
    m_row->addWidget(m_chip);

    m_sprintClock = new QTimer(this);
    m_sprintClock->setInterval(1000);
    // A tick rewrites only the clock's text, with the word count the last refresh stored, so the
    // running clock costs no counting.
    connect(m_sprintClock, &QTimer::timeout, this, [this] {
        if (m_view && m_view->sprint())
            m_sprint->setText(m_view->sprint()->label(m_wordCount, Clock::system().now()));
    });

    m_fading = new TolmFadingOpacity(this);
    connect(view->chrome(), &TolmChrome::opacityChanged, this, [this] { applyOpacity(true); });
    // The scheduled refresh is also what catches up after focus mode, when refresh() had returned
    // early.
    connect(view, &TolmContentView::chromeStateChanged, this, [this] {
        applyOpacity(true);
        scheduleRefresh();
    });
    if (TolmDocumentObject *document = view->document())
        connect(document, &TolmDocumentObject::textChanged, this, &TolmStatusBar::scheduleRefresh);
    if (TolmTextView *textView = view->editor()->textView())
        connect(textView, &TolmTextView::selectionDidChange, this, &TolmStatusBar::scheduleRefresh);
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, &TolmStatusBar::scheduleRefresh);
    // Called directly, not scheduled, so the items have their texts before the first paint. The
    // opacity is then set without animation, so the bar doesn't fade in as the window opens.
    refresh();
    applyOpacity(false);
}

QString TolmStatusBar::readabilityHelp(bool writingAids, EditorViewMode mode,
                                       const std::optional<WritingAidReadability> &readability)
{
    // An empty result matters: it clears a summary left in the tool tip by an earlier refresh.
    if (!writingAids || mode != EditorViewMode::write || !readability)
        return {};
    return readability->summary();
}

QString TolmStatusBar::wordLabel(qint64 words)
{
    // 0 gives "0 words", 1 gives "1 word" and 12345 gives "12345 words", without a thousands
    // separator.
    return words == 1 ? QStringLiteral("1 word") : QString::number(words) + QStringLiteral(" words");
}

std::optional<QString> TolmStatusBar::modeLabel(bool reading, bool focusMode, bool typewriterMode)
{
    if (reading)
        return std::nullopt;
    // The pair is tested first; either single test below would otherwise catch it and drop the
    // other half.
    if (focusMode && typewriterMode)
        return QStringLiteral("Dim \u00B7 Typewriter");
    if (focusMode)
        return QStringLiteral("Dim");
    if (typewriterMode)
        return QStringLiteral("Typewriter");
    return std::nullopt;
}

void TolmStatusBar::scheduleRefresh()
{
    // Many changes in one turn (a keystroke: text, selection, format) cost one count.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // The bar is the timer's context object, so a call still waiting when the bar is destroyed is
    // dropped.
    QTimer::singleShot(0, this, [this] {
        // A direct refresh() in the meantime has already cleared the flag, and the waiting call
        // then has nothing left to do.
        if (m_refreshPending)
            refresh();
    });
}

// Focus mode overrides the chrome's own opacity with 0.
void TolmStatusBar::applyOpacity(bool animated)
{
    if (!m_view)
        return;
    const bool focusing = m_view->isFocusing();
    // A widget at opacity 0 would still take clicks; with this attribute they reach what lies
    // beneath the bar.
    setAttribute(Qt::WA_TransparentForMouseEvents, focusing);
    m_fading->setTarget(focusing ? 0.0 : m_view->chrome()->opacity(), animated);
}

void TolmStatusBar::refresh()
{
    // Cleared before the early return: left set during focus mode, it would make scheduleRefresh()
    // ignore every later change.
    m_refreshPending = false;
    // Invisible in focus mode: it catches up when focus ends.
    if (!m_view || m_view->isFocusing())
        return;
    ++m_refreshes;
    UserDefaults &defaults = UserDefaults::standard();
    const TolmTheme theme = m_view->theme();
    const OrvelWritingPalette palette = theme.palette();
    const EditorViewMode mode = m_view->mode();
    const QString text = m_view->document() ? m_view->document()->text() : QString();
    // Kept in a member so that the word label, reading time, goal, sprint and the timer's ticks
    // all work from one number.
    m_wordCount = m_view->currentWordCount();

    const std::optional<QString> vim = m_view->vimMode();
    setShown(m_vim, vim.has_value());
    if (vim) {
        m_vim->setText(*vim);
        m_vim->setAccessibleName(QStringLiteral("Vim mode: ") + vim->toLower());
        setColour(m_vim, palette.secondary);
    }

    std::optional<SelectionCount> selection;
    TolmTextView *textView = m_view->editor()->textView();
    if (textView)
        selection = SelectionCount::of(text, textView->countedSelection());
    // A counted selection takes the place of the document's count, and its character count
    // replaces the readability help.
    if (selection) {
        m_words->setText(selection->label());
        m_words->setToolTip(selection->charactersLabel());
    } else {
        m_words->setText(wordLabel(m_wordCount));
        m_words->setToolTip(readabilityHelp(defaults.boolValue(WritingAidsSettings::tolm().enabledKey()), mode,
                                            m_view->readability()));
    }
    setColour(m_words, palette.secondary);

    const qint64 speed = defaults.integerValue(readingSpeedKey, ReadingTime::defaultWordsPerMinute);
    const QString reading = ReadingTime::label(m_wordCount, speed);
    // The reading time is worked out for the whole document, so it is hidden while the words shown
    // are those of a selection.
    setShown(m_reading, !selection && !reading.isEmpty());
    m_reading->setText(reading);
    m_reading->setToolTip(QStringLiteral("At %1 words a minute. Change the speed in Settings > Appearance.").arg(speed));
    setColour(m_reading, palette.secondary);

    const std::optional<qint64> goal = m_view->goal();
    if (goal) {
        m_goalProgress = WritingGoalProgress(m_wordCount, *goal);
        // Ring 11, gap 5, text, and 2 to spare: a label 60 wide makes a button of 78, of which the
        // painter gives the text 62.
        const int width = 11 + 5 + QFontMetrics(barFont()).horizontalAdvance(m_goalProgress->label()) + 2;
        m_goalButton->setFixedHint(QSize(width, height - 8));
        // The ring and its words are drawn: assistive technology hears them from here.
        m_goalButton->setAccessibleName(QStringLiteral("Writing goal: ") + m_goalProgress->label());
        // The ring can advance while the size stays the same, and an unchanged size brings no
        // repaint by itself.
        m_goalButton->update();
        // The view learns of the button only while there is a goal; the other branch takes it
        // back, so nothing is anchored to a hidden button.
        m_view->setGoalAnchor(m_goalButton);
    } else {
        m_goalProgress.reset();
        m_view->setGoalAnchor(nullptr);
    }
    setShown(m_goalButton, goal.has_value());

    const std::optional<WritingSprint> sprint = m_view->sprint();
    if (sprint) {
        // One reading of the clock serves both the label and isOver(), so the time and the
        // button's title can't disagree.
        const QDateTime now = Clock::system().now();
        m_sprint->setText(sprint->label(m_wordCount, now));
        setColour(m_sprint, palette.accent);
        m_sprintButton->setText(sprint->isOver(now) ? QStringLiteral("Done") : QStringLiteral("End"));
        m_sprintButton->setFixedHint(QSize(QFontMetrics(barFont()).horizontalAdvance(m_sprintButton->text()) + 6, height - 8));
        // start() on a running QTimer begins its interval again: with refreshes less than a second
        // apart, as in steady typing, the tick would never come.
        if (!m_sprintClock->isActive())
            m_sprintClock->start();
    } else {
        m_sprintClock->stop();
    }
    setShown(m_sprint, sprint.has_value());
    setShown(m_sprintButton, sprint.has_value());

    std::optional<BlockFormat> block;
    // In Read the block format isn't asked for, and the label is hidden.
    if (textView && mode != EditorViewMode::read)
        block = textView->blockFormatAtSelection();
    setShown(m_block, block.has_value());
    if (block) {
        m_block->setText(block->title());
        setColour(m_block, palette.secondary);
    }

    const std::optional<QString> modeText = modeLabel(mode == EditorViewMode::read, defaults.boolValue(focusModeKey, false),
                                                      defaults.boolValue(typewriterModeKey, false));
    setShown(m_mode, modeText.has_value());
    m_mode->setText(modeText.value_or(QString()));
    setColour(m_mode, palette.accent);

    setShown(m_readOnly, m_view->fileCondition() == TolmContentView::FileCondition::readOnly);
    setColour(m_readOnly, palette.secondary);

    m_chip->setChip(theme.label(), theme);
    // Repaints the background, whose colour paintEvent() takes from the theme at that moment.
    update();
}

void TolmStatusBar::paintEvent(QPaintEvent *)
{
    if (!m_view)
        return;
    // The labels have transparent backgrounds, so this fill is what shows behind them.
    QPainter p(this);
    p.fillRect(rect(), m_view->theme().palette().page);
}

QString TolmStatusBar::wordText() const { return m_words->text(); }
QString TolmStatusBar::wordToolTip() const { return m_words->toolTip(); }
// A hidden label may still hold its last text, so visibility is checked first. Relative to the
// bar, the check also works before the window is shown.
QString TolmStatusBar::readingText() const { return m_reading->isVisibleTo(this) ? m_reading->text() : QString(); }
QString TolmStatusBar::readingToolTip() const { return m_reading->toolTip(); }
// The goal is drawn and its button has no text, so the progress itself is asked.
QString TolmStatusBar::goalText() const { return m_goalProgress ? m_goalProgress->label() : QString(); }
QString TolmStatusBar::sprintText() const { return m_sprint->isVisibleTo(this) ? m_sprint->text() : QString(); }
QString TolmStatusBar::sprintButtonTitle() const { return m_sprintButton->isVisibleTo(this) ? m_sprintButton->text() : QString(); }
QString TolmStatusBar::blockText() const { return m_block->isVisibleTo(this) ? m_block->text() : QString(); }
QString TolmStatusBar::modeText() const { return m_mode->isVisibleTo(this) ? m_mode->text() : QString(); }
bool TolmStatusBar::showsReadOnly() const { return m_readOnly->isVisibleTo(this); }
