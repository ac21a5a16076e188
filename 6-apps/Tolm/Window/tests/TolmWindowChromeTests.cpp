/*
 * Drives whole document windows and single controls of their chrome with synthetic clicks, keys
 * and settings, and reads the results back from the bars, panels and stored defaults. The fixture
 * opens windows through a document controller, on untitled documents or on files in a temporary
 * folder, and the tests then work through the window's content view. Much of the control runs
 * through shared defaults: a test writes a key, lets the event loop turn, and checks what the open
 * window made of it. The defaults, the count timings, the frame store's clock and the focus
 * scheduler belong to the whole process, so what a test changes there has to be put back before
 * the next one runs.
 */
#include "Tolm/Window/TolmAppearanceChip.h"
#include "Tolm/Window/TolmChrome.h"
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Controls/TolmDrawnButton.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Window/TolmFindBar.h"
#include "VarneEditorKit/Find/FindReplaceBar.h"
#include "VarneEditorKit/Focus/FocusChromeFade.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "Tolm/Window/TolmFocusBar.h"
#include "Tolm/Window/TolmFocusButton.h"
#include "Tolm/Window/TolmGoalPopover.h"
#include "Tolm/App/TolmMenuBar.h"
#include "Tolm/Window/TolmModeSwitch.h"
#include "Tolm/Files/TolmOutsideChanges.h"
#include "Tolm/Window/TolmPagePanel.h"
#include "Tolm/Window/TolmPagePopover.h"
#include "Tolm/Preferences/TolmCaret.h"
#include "Tolm/Settings/TolmSettingsControls.h"

#include <QPainter>
#include "Tolm/Preferences/TolmFace.h"
#include "Tolm/Preferences/TolmMeasure.h"
#include "Tolm/Preferences/TolmType.h"
#include "Tolm/Files/TolmSaveFormat.h"
#include "Tolm/Window/TolmStatusBar.h"
#include "Tolm/Controls/TolmSwitch.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Window/TolmTitleBar.h"
#include "Tolm/Window/TolmWindowFrame.h"
#include "Tolm/Window/TolmWritingGoals.h"
#include "UIComponents/WindowFrameStore.h"
#include "VarneCore/Editing/ReadingTime.h"
#include "VarneCore/Editing/SelectionCount.h"
#include "VarneCore/Editing/WordCount.h"
#include "VarneCore/Editing/WritingGoalProgress.h"

#include "Platform/Clock.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Themes/AccessibilitySettings.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"

#include <limits>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>

#include <QApplication>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Settings removed before and after a test of the fixture, so that it starts from the built-in
// defaults. A test that writes a key missing from this list has to remove it itself, as the page
// popover test does with tolm.focusDim; otherwise the value leaks into later tests.
const QStringList chromeKeys = {
    QStringLiteral("tolm.mode"),          QStringLiteral("tolm.theme"),         QStringLiteral("tolm.fontSize"),
    QStringLiteral("tolm.measure"),       QStringLiteral("tolm.focusMode"),     QStringLiteral("tolm.typewriterMode"),
    QStringLiteral("tolm.readingSpeed"),  QStringLiteral("tolm.wordGoals"),     QStringLiteral("tolm.saveFormat"),
    AccessibilitySettings::reduceMotionKey, QStringLiteral("tolm.fadeChrome"),   QStringLiteral("tolm.writingFace"),
    QStringLiteral("tolm.focusWindowFrame"),
};

// googletest builds a new fixture for each test, so the controller and the folder are not shared
// between tests. Members are destroyed in reverse order, the folder before the controller, which
// is why TearDown closes the windows itself and does not leave them to the destructors.
class TolmWindowChromeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The removal has to come before the write below: the reduced motion key is in the list
        // too, and the other order would erase the value just set. A test about crossfades turns
        // reduced motion off again in its own body.
        for (const QString &key : chromeKeys)
            UserDefaults::standard().remove(key);
        // Pictures of the crossfade are not what these tests look at.
        UserDefaults::standard().setValue(AccessibilitySettings::reduceMotionKey, true);
        // The controller is new for each test, so this has to be done again here and not once for
        // the whole suite.
        openDocumentWindowsUnprompted(controller);
        // A fatal failure in SetUp makes googletest skip the test body but still run TearDown, so
        // no test goes on to write files without a folder.
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // Windows go before the settings. An open window reacts to changed defaults, which the
        // tests rely on, so removing the keys first would send it through a round of updates while
        // it is on its way out.
        controller.closeAll();
        discardTolmWindows();
        for (const QString &key : chromeKeys)
            UserDefaults::standard().remove(key);
        // The timings are one shared object behind a reference. The large text test sets the
        // recount delay to an hour, and without this reset every later test in the process would
        // inherit it.
        TolmContentView::timings() = {};
    }

    // Brings a document's window to a common starting state: 900 by 640, exposed, with the first
    // events handled, so that geometry, clicks and grabbed pictures have something to work on. The
    // checks are EXPECT because ASSERT returns without a value and does not compile in a function
    // that returns a window.
    TolmDocumentWindow *show(TolmDocumentObject *document)
    {
        auto *window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(document));
        EXPECT_TRUE(window);
        window->resize(900, 640);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        return window;
    }
    // Opens a new document and sets its text before the window is resized and waited for. With no
    // argument setText is not called at all, so the document stays as the controller made it.
    TolmDocumentWindow *untitled(const QString &text = {})
    {
        TolmDocumentObject *document = controller.newDocument(true);
        if (!text.isEmpty())
            document->setText(text);
        return show(document);
    }
    // Writes the bytes into the temporary folder first and then opens that path, so the view has a
    // real file path. The goal and rename tests need one: goals are stored by path and a rename
    // moves a file on disk.
    TolmDocumentWindow *saved(const QString &name, const QByteArray &text)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(TestSupport::writeFile(path, text));
        return show(*controller.openDocument(path, true));
    }
    // Two passes, because handling the first batch of events can post more, such as a layout or an
    // update, which the second then delivers. It does not wait: a timer that is not yet due stays
    // pending, and tests that depend on one use waitUntil instead.
    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Tests replace entries in its prompts() to answer a save panel without showing one. Those
    // closures capture locals of the test body, which are gone by the time TearDown closes the
    // windows.
    TolmDocumentController controller;
    QTemporaryDir dir;
};

// Makes n words of five characters each, the closing space included, so the length is 5 * n. The
// trailing space matters to callers that append: large + "one two" begins a new word and does not
// lengthen the last one.
QString words(int n)
{
    QString text;
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("word ");
    return text;
}

// The expected labels come from calling the counters directly on the same text, so this checks
// that the bar passes them the right text and speed, not that the counters themselves are right.
TEST_F(TolmWindowChromeTest, StatusBarCountsAreTheCountersOfTheSameText)
{
    // Order matters: the check after the loop reads what the last text left in the bar, so the
    // 15000 words have to stay at the end. They take 64 minutes at the default speed, which also
    // covers the form with hours.
    const QString texts[] = {QString(), QStringLiteral("one"), QStringLiteral("# Title\n\nTwo more words."),
                             words(2380), words(15000)};
    TolmDocumentWindow *window = untitled();
    TolmContentView *view = window->contentView();
    TolmStatusBar *bar = view->statusBar();
    for (const QString &text : texts) {
        view->document()->setText(text);
        // The editor is updated with the inputs it already has, so the document's text is the one
        // thing that differs from the pass before.
        view->editor()->updateEditor(view->editor()->inputs());
        settle();
        const qint64 w = WordCount::count(text);
        EXPECT_EQ(bar->wordText(), TolmStatusBar::wordLabel(w));
        EXPECT_EQ(bar->readingText(), ReadingTime::label(w, ReadingTime::defaultWordsPerMinute));
        EXPECT_TRUE(bar->wordToolTip().isEmpty()); // writing aids are off
    }
    EXPECT_EQ(bar->readingText(), QStringLiteral("1 hr 4 min read"));
    // Empty text is a case of its own: the count stays as "0 words" while the reading time
    // disappears instead of showing zero minutes.
    view->document()->setText(QString());
    settle();
    EXPECT_EQ(bar->wordText(), QStringLiteral("0 words"));
    EXPECT_EQ(bar->readingText(), QString());

    // A selection of two words replaces the count and hides the reading time.
    const QString text = QStringLiteral("Alpha beta gamma delta");
    view->document()->setText(text);
    settle();
    // The range is a start and a length: "Alpha " takes the first 6 characters, and the next 10
    // are "beta gamma", two words.
    view->editor()->textView()->setSelectedRange({6, 10});
    settle();
    const SelectionCount selection = SelectionCount::of(text, {6, 10}).value();
    EXPECT_EQ(bar->wordText(), selection.label());
    EXPECT_EQ(bar->wordToolTip(), selection.charactersLabel());
    EXPECT_EQ(bar->readingText(), QString());

    // A reading speed out of range is clamped for the time but named as stored.
    view->editor()->textView()->setSelectedRange({0, 0});
    // Stored as it is, far above what the reading time accepts. TearDown removes it with the other
    // keys.
    UserDefaults::standard().setValue(QStringLiteral("tolm.readingSpeed"), 5000);
    view->document()->setText(words(3000));
    settle();
    // At 5000 words a minute 3000 words would take 0.6 of a minute, so three minutes can only come
    // from a lower, clamped speed. The tooltip below still names the 5000.
    EXPECT_EQ(bar->readingText(), QStringLiteral("3 min read"));
    EXPECT_TRUE(bar->readingToolTip().startsWith(QStringLiteral("At 5000 words a minute.")));
}

TEST_F(TolmWindowChromeTest, LargeTextsAreCountedInTheBackgroundNotByTheBar)
{
    // No background count lands during the burst, however slowly the machine settles it.
    TolmContentView::timings().recountDelayMs = 3'600'000;
    // Just over the size at which a text counts as large. A word is five bytes, and the ten extra
    // words make up for what the integer division drops: a limit of 1003 bytes would give 200 + 10
    // words, which is 1050 bytes.
    const QString large = words(int(TolmContentView::largeFileBytes / 5) + 10);
    TolmDocumentWindow *window = untitled(large);
    TolmContentView *view = window->contentView();
    TolmStatusBar *bar = view->statusBar();
    settle();
    const qint64 before = WordCount::count(large);
    // The first count is there after a settle although the recount delay is an hour, so it does
    // not wait for that delay. What follows needs this number as the one the bar holds on to.
    ASSERT_EQ(view->largeFileWords(), before);
    EXPECT_EQ(bar->wordText(), TolmStatusBar::wordLabel(before));

    // A burst of edits in one turn costs what one edit costs, and the bar keeps the last
    // background count instead of counting the large text itself. Each is measured once what it
    // set off has run (the editor reloads a text set on the document, and selects anew).
    // A loaded machine can let a timer of the chrome land inside one measurement and add a
    // refresh that is not the edits' own; the fewest over a few tries is what the edits cost.
    const auto refreshesFor = [&](const QStringList &edits) {
        // Starts at the largest int so that the first attempt replaces it whatever it measured.
        int fewest = std::numeric_limits<int>::max();
        for (int attempt = 0; attempt < 4; ++attempt) {
            // Puts the plain large text back so that each attempt starts from the same state, and
            // lets the reload that this causes run out before the counter is read.
            view->document()->setText(large);
            for (int turn = 0; turn < 5; ++turn)
                settle();
            // Hides the outer variable of the same name: this one is a number of refreshes, the
            // outer one a number of words.
            const int before = bar->refreshCount();
            // No events are handled between these calls, which makes them a burst within one turn.
            // Each edit replaces the whole text, so the edits do not add up: after "one ", "one
            // two " and "one two three " the document holds three extra words, not six.
            for (const QString &edit : edits)
                view->document()->setText(large + edit);
            for (int turn = 0; turn < 5; ++turn)
                settle();
            fewest = std::min(fewest, bar->refreshCount() - before);
        }
        return fewest;
    };
    const int one = refreshesFor({QStringLiteral("one two three ")});
    // Guards the comparison below. If the bar did not refresh at all, both measurements would be 0
    // and would match without proving anything.
    EXPECT_GE(one, 1);
    EXPECT_EQ(refreshesFor({QStringLiteral("one "), QStringLiteral("one two "), QStringLiteral("one two three ")}), one);
    settle();
    // The document now has three words more than this. The bar shows the old count because the
    // recount is still an hour away.
    EXPECT_EQ(bar->wordText(), TolmStatusBar::wordLabel(before));
    // The next edit's count, due soon, reaches the bar.
    TolmContentView::timings().recountDelayMs = 10;
    // Four extra words this time, so that before + 4 differs both from the first count and from
    // the text of the burst. Only the recount of this edit can produce it.
    view->document()->setText(large + QStringLiteral("one two three four "));
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        settle();
        return bar->wordText() == TolmStatusBar::wordLabel(before + 4);
    }));
}

TEST_F(TolmWindowChromeTest, ModeLabelReadOnlyAndFocusHideAndShowItems)
{
    // Reading wins over both settings and gives no label. Otherwise the active ones are named,
    // joined by a middle dot when both are on, and no label is different from an empty one.
    const struct { bool reading, dim, typewriter; std::optional<QString> label; } cases[] = {
        {false, true, true, QStringLiteral("Dim \u00B7 Typewriter")},
        {false, true, false, QStringLiteral("Dim")},
        {false, false, true, QStringLiteral("Typewriter")},
        {false, false, false, std::nullopt},
        {true, true, true, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TolmStatusBar::modeLabel(c.reading, c.dim, c.typewriter), c.label);

    TolmDocumentWindow *window = untitled(QStringLiteral("text"));
    TolmContentView *view = window->contentView();
    UserDefaults::standard().setValue(QStringLiteral("tolm.typewriterMode"), true);
    // Source is an editing mode as far as the label goes, so "Typewriter" shows. Dim is missing
    // from the label because its key was cleared in SetUp.
    UserDefaults::standard().setValue(QStringLiteral("tolm.mode"), QStringLiteral("source"));
    settle();
    EXPECT_EQ(view->statusBar()->modeText(), QStringLiteral("Typewriter"));
    // A locked file cannot be written, so both ways into writing are closed with it: the mode
    // switch and the focus button.
    view->setFileCondition(TolmContentView::FileCondition::readOnly);
    settle();
    EXPECT_TRUE(view->statusBar()->showsReadOnly());
    EXPECT_FALSE(view->titleBar()->modeSwitch()->isSwitchEnabled());
    EXPECT_FALSE(view->titleBar()->focusButton()->isEnabled());
}

TEST_F(TolmWindowChromeTest, GoalAndSprintFromTheGoalPopover)
{
    // Four words in a real file: the goal is stored under the path, and the 4 comes back below as
    // the goal's progress and as the baseline of the sprint.
    TolmDocumentWindow *window = saved(QStringLiteral("Goal.md"), "one two three four");
    TolmContentView *view = window->contentView();
    TolmStatusBar *bar = view->statusBar();
    // Looked up at each use and not kept in a variable, because the panel is closed and opened
    // again in the course of the test.
    auto popover = [&] { return view->pagePanel()->panel()->findChild<TolmGoalPopover *>(); };

    view->openGoalPopover(); // no goal yet: opens at the appearance chip
    ASSERT_TRUE(view->pagePanel()->isOpen());
    popover()->goalField()->setText(QStringLiteral("0"));
    popover()->commitGoal(); // no number: nothing happens
    EXPECT_EQ(view->goal(), std::nullopt);
    // A grouping comma is accepted, so this is read as 2500 and not refused or cut at the comma. A
    // successful commit also closes the panel, whereas after the refused "0" the same popover is
    // still used.
    popover()->goalField()->setText(QStringLiteral("2,500"));
    popover()->commitGoal();
    EXPECT_EQ(view->goal(), 2500);
    EXPECT_FALSE(view->pagePanel()->isOpen());
    EXPECT_EQ(TolmWritingGoals::goal(view->filePath(), UserDefaults::standard()), 2500);
    settle();
    EXPECT_EQ(bar->goalText(), WritingGoalProgress(4, 2500).label());

    // The goal button opens it now; without minutes no sprint starts, no words no target.
    QTest::mouseClick(bar->goalButton(), Qt::LeftButton);
    ASSERT_TRUE(view->pagePanel()->isOpen());
    popover()->minutesField()->setText(QString());
    popover()->startSprint();
    EXPECT_FALSE(view->sprint());
    popover()->minutesField()->setText(QStringLiteral("25"));
    // Words are optional where minutes are not: text that is no number gives a target of 0 and the
    // sprint still starts, while the empty minutes field above stopped it.
    popover()->wordsField()->setText(QStringLiteral("none"));
    popover()->startSprint();
    ASSERT_TRUE(view->sprint());
    // Minutes are typed, seconds are stored: 25 becomes 1500.
    EXPECT_EQ(view->sprint()->duration, 25 * 60);
    EXPECT_EQ(view->sprint()->targetWords, 0);
    EXPECT_EQ(view->sprint()->baselineWords, 4);
    settle();
    EXPECT_EQ(bar->sprintButtonTitle(), QStringLiteral("End"));
    // The same button that belongs to the sprint ends it. Its text is gone from the bar after
    // that, which shows that the bar follows the view's state.
    QTest::mouseClick(bar->sprintButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(view->sprint());
    EXPECT_EQ(bar->sprintText(), QString());

    // Called directly, past the fields, with values out of range: 500 minutes are cut to 180,
    // which is 10800 seconds, and a target of -3 becomes 0.
    view->startSprint(500, -3);
    EXPECT_EQ(view->sprint()->duration, 180 * 60);
    EXPECT_EQ(view->sprint()->targetWords, 0);

    // The goal follows a rename of the file.
    const QString old = view->filePath();
    // The name is typed without an extension and the file ends up as Renamed.md. The goal has to
    // move with it: nothing is left under the old path, and the 2500 is found under the new one.
    view->titleBar()->beginEditing();
    view->titleBar()->nameField()->setText(QStringLiteral("Renamed"));
    view->titleBar()->commitRename();
    EXPECT_EQ(TolmWritingGoals::goal(old, UserDefaults::standard()), std::nullopt);
    EXPECT_EQ(TolmWritingGoals::goal(dir.filePath(QStringLiteral("Renamed.md")), UserDefaults::standard()), 2500);
}

// Every button of the title and status bars has a name for assistive technology, the drawn
// document name and goal ring among them.
TEST_F(TolmWindowChromeTest, EveryButtonOfTheBarsHasAnAccessibleName)
{
    TolmDocumentWindow *window = saved(QStringLiteral("Named.md"), "one two three four");
    TolmContentView *view = window->contentView();
    // The goal and the sprint are set so that their buttons are part of the check. The loop below
    // passes over hidden buttons, so without them these two would go unchecked.
    view->setGoal(500);
    view->startSprint(25, 0);
    settle();
    // A widget without an accessible interface gives an empty name, which fails the checks below
    // with a message and does not dereference a null pointer.
    const auto name = [](QWidget *widget) {
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(widget);
        return access ? access->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(name(view->titleBar()->nameButton()), QStringLiteral("Named.md"));
    EXPECT_EQ(name(view->statusBar()->goalButton()),
              QStringLiteral("Writing goal: ") + WritingGoalProgress(4, 500).label());
    for (QWidget *bar : {static_cast<QWidget *>(view->titleBar()), static_cast<QWidget *>(view->statusBar())}) {
        for (QAbstractButton *button : bar->findChildren<QAbstractButton *>()) {
            // Asks whether the button would show if the window did, so it looks at hidden parents
            // between the two but does not depend on the window itself.
            if (button->isVisibleTo(window)) {
                EXPECT_FALSE(name(button).isEmpty()) << button->objectName().toStdString();
            }
        }
    }
}

// Opened from the menu, the goal panel takes the keyboard in its field; Tab stays among its
// controls, and Escape gives the keyboard back to the text.
TEST_F(TolmWindowChromeTest, GoalPopoverTakesTheKeyboardAndGivesItBack)
{
    TolmDocumentWindow *window = untitled(QStringLiteral("# Goal\n\ntext"));
    TolmContentView *view = window->contentView();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget *text = view->editor()->textView();
    text->setFocus();
    // Focus arrives through the event loop after activation, so it is waited for. Escape is
    // expected to give the keyboard back to this widget, which means it has to have had it before
    // the panel opens.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == text; }));

    view->openGoalPopover();
    ASSERT_TRUE(view->pagePanel()->isOpen());
    auto *popover = view->pagePanel()->panel()->findChild<TolmGoalPopover *>();
    ASSERT_TRUE(popover);
    // Checked without a click or a wait: opening the panel is enough to move the keyboard. The
    // keys below go to whatever has the focus, so text ending up elsewhere would show.
    EXPECT_EQ(QApplication::focusWidget(), popover->goalField());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("600"));
    EXPECT_TRUE(popover->goalField()->text().endsWith(u"600"));
    // Tab and Backtab take turns, three of each, and after every key the focus has to lie inside
    // the panel. It is the border that is of interest: stepping back from the first field must not
    // lead out to the text either.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        EXPECT_TRUE(view->pagePanel()->panel()->isAncestorOf(QApplication::focusWidget()));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(view->pagePanel()->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), text);
    // The document is unchanged, so neither the digits, the tabs nor the Escape reached the editor
    // behind the panel.
    EXPECT_EQ(view->editor()->textView()->text(), QStringLiteral("# Goal\n\ntext"));
    window->close();
}

TEST_F(TolmWindowChromeTest, PanelClosesOnAClickOutsideThatStillLands)
{
    TolmDocumentWindow *window = untitled(QStringLiteral("text"));
    TolmContentView *view = window->contentView();
    TolmAppearanceChip *chip = view->statusBar()->appearanceChip();
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(view->pagePanel()->isOpen());
    QWidget *panel = view->pagePanel()->panel();
    EXPECT_EQ(panel->width(), TolmPagePanel::width);
    // The chip lies inside nested bars, so its rectangle is mapped to window coordinates before it
    // is compared with the panel's geometry.
    const QRect chipRect(chip->mapTo(window, QPoint(0, 0)), chip->size());
    // The card's right edge on the chip's, its bottom above the chip's top.
    EXPECT_EQ(panel->geometry().right() - TolmPanelCard::margin, chipRect.right());
    // The panel widget is larger than the card drawn in it by a margin, so the margin is taken off
    // to get the edge the user sees. The same goes for the right edge above.
    EXPECT_LT(panel->geometry().bottom() - TolmPanelCard::margin, chipRect.top());

    // A click inside acts and keeps it open.
    auto *black = panel->findChild<TolmDrawnButton *>(QStringLiteral("swatch.black"));
    ASSERT_TRUE(black);
    QTest::mouseClick(black, Qt::LeftButton);
    // The theme changes at once, so the click did reach the swatch, and the panel surviving it is
    // not just the result of a click that went nowhere.
    EXPECT_EQ(view->theme(), TolmTheme(TolmTheme::black));
    EXPECT_TRUE(view->pagePanel()->isOpen());
    // So does a click on a part that takes none (a row's title), which the window behind gets.
    for (QLabel *title : panel->findChildren<QLabel *>()) {
        if (title->text() == u"Type size") {
            QTest::mouseClick(title, Qt::LeftButton);
            break;
        }
    }
    EXPECT_TRUE(view->pagePanel()->isOpen());

    // A click elsewhere closes it and reaches what was clicked.
    QTest::mouseClick(view->titleBar()->focusButton(), Qt::LeftButton);
    EXPECT_FALSE(view->pagePanel()->isOpen());
    EXPECT_TRUE(view->isFocusing());

    // An anchor in no window opens nothing and leaves what is open.
    view->toggleFocus();
    // Focus mode came on with the click above and has just been left again, so the chip opens the
    // panel from the ordinary bars.
    QTest::mouseClick(chip, Qt::LeftButton);
    ASSERT_TRUE(view->pagePanel()->isOpen());
    QWidget *open = view->pagePanel()->panel();
    QWidget loose;
    bool built = false;
    // The content comes from a function so that it is made only when the panel really opens. The
    // flag shows that a refused anchor does not even get that far, and the panel that was open
    // stays the same object.
    view->pagePanel()->show(&loose, [&] {
        built = true;
        return new QLabel(QStringLiteral("never"));
    });
    EXPECT_FALSE(built);
    EXPECT_EQ(view->pagePanel()->panel(), open);
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(view->pagePanel()->isOpen());
}

TEST_F(TolmWindowChromeTest, PagePopoverStepsOnTheLadder)
{
    // The value beside a false flag is not used; the size is then expected to stay as it is. The
    // last two rows start off the ladder: 11 steps up to 14, just as 13 does, and 19 goes down to
    // 14 or up to 16, both below where it started.
    const struct { double size; bool canDown, canUp; double down, up; } cases[] = {
        {13, false, true, 13, 14}, {32, true, false, 28, 32}, {11, false, true, 13, 14}, {19, true, true, 14, 16},
    };
    for (const auto &c : cases) {
        double size = c.size;
        TolmMeasure measure = TolmMeasure::narrow;
        TolmTheme theme;
        // Each binding is a getter and a setter over a local, so a click shows up directly in
        // size, measure or theme without touching the defaults. The two optional bindings at the
        // end are left out.
        TolmPagePopover popover({{[&] { return theme; }, [&](const TolmTheme &t) { theme = t; }},
                                 {[&] { return size; }, [&](const double &s) { size = s; }},
                                 {[&] { return measure; }, [&](const TolmMeasure &m) { measure = m; }},
                                 std::nullopt,
                                 std::nullopt});
        const auto steppers = popover.findChildren<QWidget *>(QStringLiteral("stepperRow"));
        ASSERT_EQ(steppers.size(), 2);
        auto *down = steppers[0]->findChild<TolmDrawnButton *>(QStringLiteral("decrease"));
        auto *up = steppers[0]->findChild<TolmDrawnButton *>(QStringLiteral("increase"));
        EXPECT_EQ(down->isEnabled(), c.canDown) << c.size;
        EXPECT_EQ(up->isEnabled(), c.canUp) << c.size;
        EXPECT_EQ(steppers[0]->findChild<QLabel *>(QStringLiteral("stepperValue"))->text(), TolmPagePopover::sizeLabel(c.size));
        // Clicked even when it is disabled: a disabled button ignores click(), so the size is
        // expected unchanged in that case.
        down->click();
        EXPECT_EQ(size, c.canDown ? c.down : c.size);
        // The click on the lower step may have changed the size. It is put back so that the upper
        // step is measured from the size of the case: from 32 down to 28, and not from 28 on.
        size = c.size;
        up->click();
        EXPECT_EQ(size, c.canUp ? c.up : c.size);
        // Narrow cannot narrow further; a step up gives normal.
        EXPECT_FALSE(steppers[1]->findChild<TolmDrawnButton *>(QStringLiteral("decrease"))->isEnabled());
        steppers[1]->findChild<TolmDrawnButton *>(QStringLiteral("increase"))->click();
        EXPECT_EQ(measure, TolmMeasure(TolmMeasure::normal));
        EXPECT_EQ(steppers[1]->findChild<TolmDrawnButton *>(QStringLiteral("increase"))->accessibleName(),
                  QStringLiteral("Increase line width"));
    }
}

// Each stepper is one Tab stop stepped by Up and Down, and keeps the keyboard when the rows are
// rebuilt for the new value.
TEST_F(TolmWindowChromeTest, PagePopoverSteppersAreOneStopSteppedByTheArrows)
{
    UserDefaults &defaults = UserDefaults::standard();
    const QString sizeKey = QStringLiteral("tolm.fontSize");
    // Here the size lives in the defaults and not in a local as in the test before, so what is
    // compared after a key is the stored value.
    defaults.setValue(sizeKey, 16.0);
    TolmMeasure measure = TolmMeasure::normal;
    TolmTheme theme;
    TolmPagePopover popover({{[&] { return theme; }, [&](const TolmTheme &t) { theme = t; }},
                             {[&] { return defaults.doubleValue(sizeKey, 16); }, [&](const double &s) { defaults.setValue(sizeKey, s); }},
                             {[&] { return measure; }, [&](const TolmMeasure &m) { measure = m; }},
                             std::nullopt,
                             std::nullopt});
    popover.show();
    QApplication::setActiveWindow(&popover);
    // The popover is a window of its own here and has to be active for its focus widget to receive
    // keys as it would in use.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&popover));
    const auto sizeStepper = [&] {
        // Both steppers carry the object name "stepper", so the accessible name tells them apart.
        // Hidden ones are passed over, because a stepper that is not on screen cannot be the one
        // the user steps.
        for (QWidget *w : popover.findChildren<QWidget *>(QStringLiteral("stepper"))) {
            if (w->accessibleName() == u"Type size" && w->isVisible())
                return w;
        }
        // The cast gives this return the same type as the one in the loop; a lambda without a
        // declared return type needs them to agree.
        return static_cast<QWidget *>(nullptr);
    };
    QWidget *stepper = sizeStepper();
    ASSERT_TRUE(stepper);
    EXPECT_NE(stepper->focusPolicy(), Qt::NoFocus);
    // The chevrons are for the mouse alone. If they took the focus, a stepper would be three stops
    // for Tab and not one.
    for (auto *chevron : stepper->findChildren<TolmDrawnButton *>())
        EXPECT_EQ(chevron->focusPolicy(), Qt::NoFocus);
    stepper->setFocus();
    const double up = TolmType::step(16, +1);
    QTest::keyClick(popover.focusWidget(), Qt::Key_Up);
    EXPECT_EQ(defaults.doubleValue(sizeKey, 0), up);
    // The rows are rebuilt for the new value; the new stepper has the keyboard.
    const auto focusedShows = [&](double size) {
        QWidget *focused = popover.focusWidget();
        const QLabel *value = focused ? focused->findChild<QLabel *>(QStringLiteral("stepperValue")) : nullptr;
        return focused && focused->accessibleName() == u"Type size" && value
               && value->text() == TolmPagePopover::sizeLabel(size);
    };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return focusedShows(up); }, 5000));
    // Sent to the current focus widget and not to the pointer taken at the start, since the
    // rebuild for the first key may have replaced that stepper.
    QTest::keyClick(popover.focusWidget(), Qt::Key_Down);
    EXPECT_EQ(defaults.doubleValue(sizeKey, 0), 16.0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return focusedShows(16); }, 5000));
    // Tab goes from the type size to the line width, not through the chevrons.
    QWidget *next = popover.focusWidget()->nextInFocusChain();
    while (next && !((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()))
        next = next->nextInFocusChain();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->accessibleName(), QStringLiteral("Line width"));
}

TEST_F(TolmWindowChromeTest, PagePopoverRowsFollowWhereItOpened)
{
    TolmDocumentWindow *window = untitled(QStringLiteral("text"));
    TolmContentView *view = window->contentView();
    // Reads the first label of each toggle row, in the order of the rows. That order also matters
    // for the clicks below, where the first switch has to be the one for dimming.
    auto rowTitles = [](QWidget *popover) {
        QStringList titles;
        for (QWidget *row : popover->findChildren<QWidget *>(QStringLiteral("toggleRow")))
            titles << row->findChild<QLabel *>()->text();
        return titles;
    };
    TolmPagePopover status(view->pageBindings(false));
    EXPECT_EQ(rowTitles(&status), (QStringList{QStringLiteral("Dim other sentences"), QStringLiteral("Typewriter")}));
    TolmPagePopover focus(view->pageBindings(true));
    EXPECT_EQ(rowTitles(&focus), (QStringList{QStringLiteral("Dim others"), QStringLiteral("Typewriter")}));
    // The status bar's switches write the window settings, the focus bar's the focus settings.
    status.findChildren<TolmSwitch *>().first()->setFocus();
    // Both popovers show much the same rows but write different keys: this one tolm.focusMode, the
    // one for the focus bar tolm.focusDim. Bound to the wrong key, a switch would change the other
    // place's setting.
    QTest::mouseClick(status.findChildren<TolmSwitch *>().first(), Qt::LeftButton);
    EXPECT_TRUE(UserDefaults::standard().boolValue(QStringLiteral("tolm.focusMode"), false));
    QTest::mouseClick(focus.findChildren<TolmSwitch *>().first(), Qt::LeftButton);
    // The fallback given to boolValue is the opposite of what is expected, here and above, so a
    // key that was not written at all fails the check.
    EXPECT_FALSE(UserDefaults::standard().boolValue(QStringLiteral("tolm.focusDim"), true));
    // This key is not in the fixture's list, so it is removed here.
    UserDefaults::standard().remove(QStringLiteral("tolm.focusDim"));
}

TEST_F(TolmWindowChromeTest, ModeSwitchStoresTheModeUnderACrossfade)
{
    // SetUp turned reduced motion on. Without this no picture would be made and the counts below
    // would stay at 0.
    UserDefaults::standard().setValue(AccessibilitySettings::reduceMotionKey, false);
    TolmDocumentWindow *window = untitled(QStringLiteral("# Title\n\ntext"));
    window->activateWindow();
    TolmModeSwitch *modeSwitch = window->contentView()->titleBar()->modeSwitch();
    EXPECT_EQ(modeSwitch->segments().size(), 2);
    // Counts the crossfade pictures now in the window. Each stays until its own fade is over, so
    // the numbers add up: 1 after the mode change, 2 after the theme change.
    auto pictures = [&] { return window->findChildren<QWidget *>(QStringLiteral("crossfadePicture")).size(); };

    // A press on a segment stays the switch's: passed up to the title bar it would move the window.
    struct PressCounter : QObject {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Adds 1 for a press and 0 for other events. Returning false lets the event go on to
            // the title bar, so counting does not change what happens.
            presses += event->type() == QEvent::MouseButtonPress;
            return false;
        }
    } counter;
    window->contentView()->titleBar()->installEventFilter(&counter);
    // A segment is a pair whose second part is its rectangle in the switch's own coordinates; its
    // centre is where the click lands. This is the segment already chosen.
    QTest::mouseClick(modeSwitch, Qt::LeftButton, {}, modeSwitch->segments()[0].second.center().toPoint());
    EXPECT_EQ(counter.presses, 0);
    window->contentView()->titleBar()->removeEventFilter(&counter);
    EXPECT_EQ(pictures(), 0); // the current mode: nothing happens
    QTest::mouseClick(modeSwitch, Qt::LeftButton, {}, modeSwitch->segments()[1].second.center().toPoint());
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("tolm.mode")), QStringLiteral("read"));
    ASSERT_EQ(pictures(), 1);
    // The picture begins below the title bar, so the switch stays live and uncovered while the
    // page fades.
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("crossfadePicture"))->y(), TolmTitleBar::height);

    // A theme change crossfades the whole window.
    window->contentView()->storeTheme(TolmTheme::grey);
    EXPECT_EQ(window->contentView()->theme(), TolmTheme(TolmTheme::grey));
    EXPECT_EQ(pictures(), 2);
    // The same theme a second time makes no picture. A view that did not compare first would be at
    // 3 here.
    window->contentView()->storeTheme(TolmTheme::grey);
    EXPECT_EQ(pictures(), 2);

    UserDefaults::standard().setValue(AccessibilitySettings::reduceMotionKey, true);
    UserDefaults::standard().setValue(QStringLiteral("tolm.mode"), QStringLiteral("source"));
    settle();
    // Source, set through the defaults, adds its own segment while it is the current mode; in
    // Write and Read there are two.
    EXPECT_EQ(modeSwitch->segments().size(), 3);
    window->contentView()->storeMode(EditorViewMode::write);
    EXPECT_EQ(window->contentView()->mode(), EditorViewMode::write);
    EXPECT_EQ(pictures(), 2); // no new picture with reduced motion
}

// To the keyboard and assistive technology the switch is a named group of radio buttons; on a
// locked file its pill shows the mode the page shows.
TEST_F(TolmWindowChromeTest, ModeSwitchIsARadioGroupForKeysAndAssistiveTechnology)
{
    UserDefaults::standard().setValue(AccessibilitySettings::reduceMotionKey, true);
    TolmDocumentWindow *window = untitled(QStringLiteral("text"));
    window->activateWindow();
    TolmModeSwitch *modeSwitch = window->contentView()->titleBar()->modeSwitch();
    EXPECT_TRUE(modeSwitch->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *group = QAccessible::queryAccessibleInterface(modeSwitch);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name), QStringLiteral("Mode"));
    ASSERT_EQ(group->childCount(), 2);
    // Collects the names of the checked children and looks at their roles on the way. A list is
    // compared and not one name, so two checked segments, or none, fail as well.
    const auto checked = [&] {
        QStringList names;
        for (int i = 0; i < group->childCount(); ++i) {
            EXPECT_EQ(group->child(i)->role(), QAccessible::RadioButton);
            if (group->child(i)->state().checked)
                names << group->child(i)->text(QAccessible::Name);
        }
        return names;
    };
    EXPECT_EQ(checked(), QStringList{QStringLiteral("Write")});

    // Keys: the arrow moves the ring, Space chooses.
    modeSwitch->setFocus(Qt::TabFocusReason);
    // The arrow alone does not change the mode; Space does. The check after Space therefore covers
    // both keys: without the arrow, Space would have chosen Write again.
    QTest::keyClick(modeSwitch, Qt::Key_Right);
    QTest::keyClick(modeSwitch, Qt::Key_Space);
    settle();
    EXPECT_EQ(window->contentView()->mode(), EditorViewMode::read);
    EXPECT_EQ(checked(), QStringList{QStringLiteral("Read")});
    window->contentView()->storeMode(EditorViewMode::write);
    settle();

    // A locked file reads: the pill says so although the stored mode is Write.
    window->contentView()->setFileCondition(TolmContentView::FileCondition::readOnly);
    settle();
    // mode() gives the mode in effect, not the stored one: the defaults still hold Write, set just
    // above, while the locked file is shown in Read.
    EXPECT_EQ(window->contentView()->mode(), EditorViewMode::read);
    EXPECT_EQ(checked(), QStringList{QStringLiteral("Read")});
    // The drawn pill is compared with the rectangle of the Read segment, because the accessible
    // state could be right while the picture still points to Write.
    EXPECT_EQ(modeSwitch->pill(), modeSwitch->segments()[1].second);
    UserDefaults::standard().remove(AccessibilitySettings::reduceMotionKey);
}

TEST_F(TolmWindowChromeTest, TitleBarRenamesAndRefusesTakenNames)
{
    TolmDocumentWindow *window = saved(QStringLiteral("Draft.md"), "draft");
    ASSERT_TRUE(TestSupport::writeFile(dir.filePath(QStringLiteral("Other.md")), "other"));
    TolmContentView *view = window->contentView();
    TolmTitleBar *bar = view->titleBar();
    EXPECT_EQ(bar->displayName(), QStringLiteral("Draft.md"));
    EXPECT_EQ(bar->nameButton()->toolTip(), QStringLiteral("Click to rename"));

    // One whole rename as a user does it: click the name, replace the text, press Return. Editing
    // has to end in all cases, a refusal included, so the reason for the refusal is shown outside
    // the field.
    auto commit = [&](const QString &name) {
        QTest::mouseClick(bar->nameButton(), Qt::LeftButton);
        EXPECT_TRUE(bar->isEditingTitle());
        bar->nameField()->setText(name);
        QTest::keyClick(bar->nameField(), Qt::Key_Return);
        EXPECT_FALSE(bar->isEditingTitle());
    };
    QTest::mouseClick(bar->nameButton(), Qt::LeftButton);
    // A saved document offers its full name with the extension for editing and needs no
    // placeholder. An untitled one does the opposite, as the next test shows.
    EXPECT_EQ(bar->nameField()->text(), QStringLiteral("Draft.md"));
    EXPECT_TRUE(bar->nameField()->placeholderText().isEmpty());
    QTest::keyClick(bar->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isEditingTitle());

    // Typed without an extension, the name stands for Other.md, which exists. Both files are read
    // back afterwards, because a rename that went ahead would have overwritten one of them.
    commit(QStringLiteral("Other")); // taken: refused, both files intact
    EXPECT_EQ(view->filePath(), dir.filePath(QStringLiteral("Draft.md")));
    EXPECT_EQ(TestSupport::readFile(dir.filePath(QStringLiteral("Draft.md"))), "draft");
    EXPECT_EQ(TestSupport::readFile(dir.filePath(QStringLiteral("Other.md"))), "other");
    // Said where the writer looks, not by a beep alone, until the name is edited again.
    const QString taken = QStringLiteral("\u201COther.md\u201D already exists in this folder.");
    EXPECT_TRUE(view->shownNotice().startsWith(taken)) << view->shownNotice().toStdString();
    EXPECT_TRUE(bar->nameButton()->toolTip().startsWith(taken)) << bar->nameButton()->toolTip().toStdString();
    commit(QStringLiteral("a/b"));
    EXPECT_TRUE(view->shownNotice().contains(QStringLiteral("\u201Ca/b\u201D cannot be a file name")))
        << view->shownNotice().toStdString();
    // Editing is begun and given up without a change. That is enough to take back the refusal: the
    // tooltip is the ordinary one again.
    QTest::mouseClick(bar->nameButton(), Qt::LeftButton);
    QTest::keyClick(bar->nameField(), Qt::Key_Escape);
    EXPECT_EQ(bar->nameButton()->toolTip(), QStringLiteral("Click to rename"));

    commit(QStringLiteral("Notes"));
    const QString notes = dir.filePath(QStringLiteral("Notes.md"));
    EXPECT_EQ(view->filePath(), notes);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Draft.md"))));
    // The watch for changes from outside has to move to the new path along with the view. Left on
    // Draft.md, it would be looking at a file that no longer exists.
    EXPECT_EQ(view->outsideChanges()->fileState().url(), notes);
    EXPECT_EQ(bar->displayName(), QStringLiteral("Notes.md"));
    // "Continue writing" offers the file under its new name, in the old one's place.
    const QStringList recent = controller.recentDocumentPaths();
    // The new name is first in the list and the old one is gone, so the rename replaced the entry
    // and did not add a second.
    EXPECT_EQ(recent.value(0), notes);
    EXPECT_FALSE(recent.contains(dir.filePath(QStringLiteral("Draft.md"))));
}

TEST_F(TolmWindowChromeTest, TitleBarNamesAndFirstSavesAnUntitledDocument)
{
    int asked = 0;
    // Stands in for the save panel and answers with the document's own name and type. The typed
    // name therefore has to reach the document before the panel is asked: "Letter.txt" becomes the
    // name "Letter" with the plain text type, and the answer is Letter.txt.
    controller.prompts().saveLocation = [&](TolmDocumentObject &document, QWidget *) -> std::optional<QString> {
        ++asked;
        return dir.filePath(document.displayName() +
                            (document.fileType() == TolmSaveFormat::plainTextType ? QStringLiteral(".txt") : QStringLiteral(".md")));
    };
    TolmDocumentWindow *window = untitled(QStringLiteral("A letter."));
    TolmContentView *view = window->contentView();
    TolmTitleBar *bar = view->titleBar();
    EXPECT_EQ(bar->displayName(), QStringLiteral("Untitled.md"));
    EXPECT_EQ(bar->nameButton()->toolTip(), QStringLiteral("Click to name and save"));
    QTest::mouseClick(bar->nameButton(), Qt::LeftButton);
    EXPECT_TRUE(bar->nameField()->text().isEmpty());
    EXPECT_EQ(bar->nameField()->placeholderText(), QStringLiteral("Name this document"));
    // Spaces count as nothing typed. Without that rule this would open the save panel, and asked
    // would be 1.
    bar->nameField()->setText(QStringLiteral("   "));
    bar->commitRename(); // nothing typed: no save, no beep
    settle();
    EXPECT_EQ(asked, 0);

    QTest::mouseClick(bar->nameButton(), Qt::LeftButton);
    bar->nameField()->setText(QStringLiteral("Letter.txt"));
    view->editor()->textView()->setFocus(); // leaving the field commits it
    EXPECT_FALSE(bar->isEditingTitle());
    const QString letter = dir.filePath(QStringLiteral("Letter.txt"));
    // The save comes after the field has closed and not within the focus change, so the file is
    // waited for.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(letter); }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(TestSupport::readFile(letter), "A letter.");
    EXPECT_EQ(view->filePath(), letter);
    // The typed .txt chose the format too: the document is plain text now, not just a file with
    // another ending.
    EXPECT_EQ(view->document()->fileType(), TolmSaveFormat::plainTextType);
    EXPECT_EQ(bar->displayName(), QStringLiteral("Letter.txt"));
}

// A first save given up in the save panel leaves the document untitled under its old name: the
// window's title and the drawn name still name the same document.
TEST_F(TolmWindowChromeTest, ACancelledFirstSaveKeepsTheUntitledName)
{
    int asked = 0;
    // No location is what a cancelled panel returns. The counter is what tells a cancelled save
    // from one that was not tried.
    controller.prompts().saveLocation = [&](TolmDocumentObject &, QWidget *) -> std::optional<QString> {
        ++asked;
        return std::nullopt;
    };
    TolmDocumentWindow *window = untitled(QStringLiteral("A letter."));
    TolmContentView *view = window->contentView();
    TolmTitleBar *bar = view->titleBar();
    const QString before = view->document()->displayName();
    const QString title = window->windowTitle();
    ASSERT_TRUE(title.startsWith(before));
    QTest::mouseClick(bar->nameButton(), Qt::LeftButton);
    // The .txt ending would change both the name and the type, so there are two things to take
    // back when the save is given up. The last check of the test looks at the type.
    bar->nameField()->setText(QStringLiteral("draft.txt"));
    QTest::keyClick(bar->nameField(), Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return asked == 1; }));
    settle();
    EXPECT_TRUE(view->document()->isUntitled());
    EXPECT_EQ(view->document()->displayName(), before);
    EXPECT_EQ(window->windowTitle(), title);
    EXPECT_EQ(bar->displayName(), QStringLiteral("Untitled.md"));
    EXPECT_NE(view->document()->fileType(), TolmSaveFormat::plainTextType);
}

TEST_F(TolmWindowChromeTest, FocusModesNarrowFrameIsNeverStoredAsTheWindowsFrame)
{
    UserDefaults::standard().setValue(AccessibilitySettings::reduceMotionKey, true);
    ManualClock clock;
    // The store gets a pointer to a clock of this test, so the time it sees moves only when the
    // test advances it.
    WindowFrameStore::setClock(&clock);
    TolmDocumentWindow *window = untitled(QStringLiteral("one two three"));
    TolmContentView *view = window->contentView();
    window->setGeometry(40, 40, 1000, 700);
    settle();
    const QRect wide = window->geometry();
    // The wide frame is stored first and its stored form kept, so that the later checks can
    // compare against it.
    WindowFrameStore::save(window, TolmWindowFrame::key, TolmWindowFrame::minimumSize);
    const QString stored = UserDefaults::standard().stringValue(TolmWindowFrame::key);
    ASSERT_FALSE(stored.isEmpty());

    view->toggleFocus();
    ASSERT_TRUE(view->isFocusing());
    ASSERT_LT(window->width(), wide.width());
    // What the frame store does after the resize settles, and long after, and on closing.
    WindowFrameStore::save(window, TolmWindowFrame::key, TolmWindowFrame::minimumSize);
    clock.advance(30);
    WindowFrameStore::save(window, TolmWindowFrame::key, TolmWindowFrame::minimumSize);
    EXPECT_EQ(UserDefaults::standard().stringValue(TolmWindowFrame::key), stored);

    view->toggleFocus();
    // Leaving focus mode restores the exact geometry, position included, and so the save after it
    // writes what was already stored.
    EXPECT_EQ(window->geometry(), wide);
    WindowFrameStore::save(window, TolmWindowFrame::key, TolmWindowFrame::minimumSize);
    EXPECT_EQ(UserDefaults::standard().stringValue(TolmWindowFrame::key), stored);
    // Out of focus mode the window's own moves are stored again.
    clock.advance(30);
    // A frame different from the wide one in position and size, so that a save that works has to
    // change the stored text. This shows that saving was held back for focus mode and not switched
    // off for good.
    window->setGeometry(60, 60, 980, 690);
    WindowFrameStore::save(window, TolmWindowFrame::key, TolmWindowFrame::minimumSize);
    EXPECT_NE(UserDefaults::standard().stringValue(TolmWindowFrame::key), stored);
    // The clock is a local of this test. The store has to let go of it before the function ends,
    // or it would keep a pointer to an object that is gone.
    WindowFrameStore::setClock(nullptr);
    UserDefaults::standard().remove(TolmWindowFrame::key);
    UserDefaults::standard().remove(QStringLiteral("tolm.focusWindowFrame"));
}

TEST_F(TolmWindowChromeTest, FocusModeSwapsTheRowsAndEscapeLeavesIt)
{
    TolmDocumentWindow *window = untitled(QStringLiteral("one two three"));
    TolmContentView *view = window->contentView();
    UserDefaults::standard().setValue(QStringLiteral("tolm.mode"), QStringLiteral("read"));
    // Focus mode is for writing, so in Read the toggle does nothing. The mode is set back to Write
    // before the real attempt.
    view->toggleFocus();
    EXPECT_FALSE(view->isFocusing()); // not in Read
    UserDefaults::standard().setValue(QStringLiteral("tolm.mode"), QStringLiteral("write"));

    view->toggleOutline();
    ASSERT_TRUE(view->outlineShowing());
    view->toggleFocus();
    ASSERT_TRUE(view->isFocusing());
    // Entering focus mode closes the outline, which was open a moment ago; the assertion above
    // makes sure there was something to close.
    EXPECT_FALSE(view->outlineShowing());
    EXPECT_FALSE(view->titleBar()->isVisible());
    EXPECT_TRUE(view->focusBar()->isVisible());
    // The status bar is not asked to be hidden, only to let the mouse through, so clicks in its
    // place reach what lies behind it.
    EXPECT_TRUE(view->statusBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The word count at the moment of entry. The session's change is counted from here: 5 words
    // later on make 5 - 3 = +2.
    EXPECT_EQ(view->focusBaseline(), 3);

    view->document()->setText(QStringLiteral("one two three four five"));
    settle();
    EXPECT_EQ(view->focusBar()->wordText(), QStringLiteral("5 words"));
    EXPECT_EQ(view->focusBar()->wordToolTip(), QStringLiteral("5 words \u00B7 +2 this session"));
    // A session can also lose words: 1 against a baseline of 3 gives 2 fewer, written with a true
    // minus sign and not a hyphen.
    EXPECT_EQ(TolmFocusBar::sessionToolTip(1, 3), QStringLiteral("1 words \u00B7 \u22122 this session"));

    window->activateWindow();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(view->isFocusing());
    EXPECT_TRUE(view->titleBar()->isVisible());
    EXPECT_FALSE(view->statusBar()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Esc in focus mode leaves it from the text, while a field being edited takes the key itself:
// the find field closes the find bar, the goal field its panel, and focus mode stays.
TEST_F(TolmWindowChromeTest, EscapeInAFieldBeingEditedStaysInFocusMode)
{
    // The function opens whatever the field belongs to and returns the widget that is to get the
    // key. leaves says whether Escape there should end focus mode.
    const struct {
        const char *name;
        std::function<QWidget *(TolmContentView *)> focus;
        bool leaves;
    } cases[] = {
        {"text view", [](TolmContentView *view) -> QWidget * { return view->editor()->textView(); }, true},
        {"find field",
         [](TolmContentView *view) -> QWidget * {
             view->toggleFind();
             EXPECT_TRUE(view->findSession()->isShowing());
             return qobject_cast<FindReplaceBar *>(view->findBar()->bar())->findField();
         },
         false},
        {"goal field",
         [](TolmContentView *view) -> QWidget * {
             view->openGoalPopover();
             EXPECT_TRUE(view->pagePanel()->isOpen());
             auto *popover = view->pagePanel()->panel()->findChild<TolmGoalPopover *>();
             // A missing popover gives null, which the assertion in the loop reports under the
             // name of the case.
             return popover ? popover->goalField() : nullptr;
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TolmDocumentWindow *window = untitled(QStringLiteral("one two three"));
        TolmContentView *view = window->contentView();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        view->toggleFocus();
        ASSERT_TRUE(view->isFocusing());
        QWidget *target = c.focus(view);
        ASSERT_TRUE(target);
        target->setFocus();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == target; }));
        TestSupport::saveArtifact(window->grab().toImage(), QStringLiteral("focus-escape-%1.png").arg(c.name));
        QTest::keyClick(target, Qt::Key_Escape);
        // The find bar and the panel have to be closed in all three cases. In the field cases this
        // shows that Escape did its work there and was not just ignored.
        EXPECT_EQ(view->isFocusing(), !c.leaves);
        EXPECT_FALSE(view->findSession()->isShowing());
        EXPECT_FALSE(view->pagePanel()->isOpen());
        // Closed so that the window of the next case can become the active one; keys and focus
        // depend on that.
        window->close();
    }
}

// Entering focus narrows the window to the writing face's column at the measure and size, not to
// the column the editor happens to lay out: Source mode lays out a monospaced one.
TEST_F(TolmWindowChromeTest, FocusNarrowsTheWindowToTheWritingColumn)
{
    UserDefaults::standard().setValue(QStringLiteral("tolm.mode"), QStringLiteral("source"));
    UserDefaults::standard().setValue(TolmFace::writingFaceKey, QStringLiteral("sans"));
    TolmDocumentWindow *window = untitled(QStringLiteral("one two three"));
    TolmContentView *view = window->contentView();
    const QRect screen = window->screen()->availableGeometry();
    // As wide as the screen allows, up to 1240, so that there is room to narrow.
    window->setGeometry(screen.x(), screen.y(), std::min(screen.width(), 1240), 600);
    settle();
    // 15 is the type size in effect while none is stored. The expected column is worked out from
    // the sans face although the window is in Source, which is the point of the test.
    const double column = TolmMeasure(TolmMeasure::normal).focusColumnWidth(TolmFace(TolmFace::sans).widthFactor(), 15);
    EXPECT_EQ(view->focusColumnWidth(), column);
    const double laidOut = view->editor()->textView()->layoutManager()->containerWidth();
    // Makes sure that the two columns differ clearly. If they were about equal, the width after
    // narrowing could not tell which one was used.
    ASSERT_GT(laidOut, column + 20) << "the monospaced column is wider than the writing face's";
    // The column plus 240 for the sides, but at least 760: a column of 600 gives 840, one of 500
    // gives 740 and so 760. The cast drops the fraction, hence the tolerance of one pixel below.
    const int expected = int(std::max(760.0, column + 240));
    // A window already narrower than the target would pass or fail for the wrong reason, so that
    // is ruled out first.
    ASSERT_GT(window->width(), expected);
    view->toggleFocus();
    ASSERT_TRUE(view->isFocusing());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return std::abs(window->width() - expected) <= 1; }))
        << window->width() << " for " << expected;
    view->toggleFocus();
}

TEST_F(TolmWindowChromeTest, TypingFadesTheBarsAndThePointerBringsThemBack)
{
    TolmDocumentWindow *window = untitled(QStringLiteral("text"));
    TolmContentView *view = window->contentView();
    // The effect that does the drawing is checked along with the chrome's own number, so a value
    // that changes without reaching the title bar is noticed.
    auto *fade = view->titleBar()->findChild<TolmFadingOpacity *>();
    ASSERT_TRUE(fade);
    view->editor()->textView()->setFocus();
    QTest::keyClicks(view->editor()->textView(), QStringLiteral("abc"));
    // Typing does not fade at once: the fade is first pending, then reached, which is why the
    // opacity is waited for.
    EXPECT_TRUE(view->chrome()->isFadePending());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->chrome()->opacity() == TolmChrome::fadedOpacity; }));
    EXPECT_EQ(fade->target(), TolmChrome::fadedOpacity);
    QTest::mouseMove(window->windowHandle(), QPoint(300, 300));
    // A second point, so that there is a real movement between the two wherever the pointer was
    // before.
    QTest::mouseMove(window->windowHandle(), QPoint(310, 305));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return view->chrome()->opacity() == 1.0; }));
    EXPECT_EQ(fade->target(), 1.0);

    // A notice shows the chrome and cancels a pending fade.
    QTest::keyClicks(view->editor()->textView(), QStringLiteral("d"));
    view->say(QStringLiteral("Saved."));
    // Checked directly after say, without a settle: the notice itself has to cancel the fade, or
    // the bar could fade away while the message is being read.
    EXPECT_FALSE(view->chrome()->isFadePending());
}

// Focus mode's pause, moved by hand: a task runs once the time passes its due moment.
struct FocusPause
{
    // The context is held weakly. If the object that asked for the pause is destroyed, the pointer
    // becomes null and advance drops the task.
    struct Task { double due; QPointer<QObject> context; std::function<void()> run; };
    double now = 0;
    std::vector<Task> tasks;
    // Filled before the constructor body runs, so it holds the scheduler that was there before and
    // not the replacement.
    FocusChromeFade::Scheduler saved = FocusChromeFade::scheduler();

    FocusPause()
    {
        // Replaces the shared scheduler, so a pause asked for at time 1 for 0.4 seconds is only
        // noted as due at 1.4. Nothing runs until advance is called. The closure keeps a pointer
        // to this object, so the destructor has to put the old one back.
        FocusChromeFade::scheduler() = [this](double seconds, QObject *context, std::function<void()> task) {
            tasks.push_back({now + seconds, context, std::move(task)});
        };
    }
    ~FocusPause() { FocusChromeFade::scheduler() = saved; }
    // Moves the due tasks out of the list before running them. A task may ask for another pause,
    // which appends to the list, and that would upset a loop still walking over it. Such a new
    // task waits for the next call.
    void advance(double seconds)
    {
        now += seconds;
        std::vector<Task> due;
        std::erase_if(tasks, [&](Task &t) {
            // The small allowance takes up rounding: times such as 1 + 0.3 + 0.3 + 0.1 need not
            // sum to exactly the due moment 1.7.
            if (t.due > now + 1e-9)
                return false;
            due.push_back(std::move(t));
            return true;
        });
        for (Task &t : due)
            if (t.context)
                t.run();
    }
};

// A widget without an opacity effect is drawn in full, so it counts as 1.0.
double drawnOpacity(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

TEST_F(TolmWindowChromeTest, FocusRowAndMenuBarFadeWhileTypingAndComeBackWithThePointer)
{
    // Comes before the window, so that the pauses of its focus chrome already go through the
    // hand-moved time.
    FocusPause pause;
    TolmDocumentWindow *window = untitled(QStringLiteral("text"));
    TolmContentView *view = window->contentView();
    auto *menuBar = window->findChild<TolmMenuBar *>();
    ASSERT_TRUE(menuBar);
    TolmFocusBar *row = view->focusBar();
    QWidget *text = view->editor()->textView();
    // This and the next function are not opposites: each asks for all parts to agree, so a half
    // faded state, or a row and menu bar out of step, satisfies neither.
    const auto shown = [&] {
        return !view->focusChrome()->isFaded() && row->opacity() == 1.0 && row->bar()->isVisible() &&
               row->exitButton()->isVisible() && !row->testAttribute(Qt::WA_TransparentForMouseEvents) &&
               drawnOpacity(menuBar) == 1.0 && !menuBar->testAttribute(Qt::WA_TransparentForMouseEvents);
    };
    const auto gone = [&] {
        return view->focusChrome()->isFaded() && row->opacity() == 0.0 && !row->bar()->isVisible() &&
               !row->exitButton()->isVisible() && row->testAttribute(Qt::WA_TransparentForMouseEvents) &&
               drawnOpacity(menuBar) == 0.0 && menuBar->testAttribute(Qt::WA_TransparentForMouseEvents);
    };

    // Outside focus mode typing leaves the focus chrome alone.
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("a"));
    pause.advance(1);
    EXPECT_FALSE(view->focusChrome()->isFaded());

    view->toggleFocus();
    ASSERT_TRUE(view->isFocusing());
    ASSERT_TRUE(shown());
    // The bar sits centred, the leave button 24 points from the trailing edge.
    EXPECT_EQ(row->exitButton()->geometry().right() + 1, row->width() - 24);
    EXPECT_NEAR(row->bar()->geometry().center().x(), row->width() / 2.0, 1);
    // Each keystroke restarts the pause: the chrome goes 0.4 s after the last one.
    QTest::keyClicks(text, QStringLiteral("b"));
    // Time stands at 1 here, so "b" is due at 1.4 and "c", typed at 1.3, at 1.7. At 1.6 the task
    // of "b" has run and the chrome still has to show, so an outdated task must do nothing. At 1.7
    // the chrome goes.
    pause.advance(0.3);
    QTest::keyClicks(text, QStringLiteral("c"));
    pause.advance(0.3);
    EXPECT_TRUE(shown());
    pause.advance(0.1);
    EXPECT_TRUE(gone());
    pause.advance(1);
    EXPECT_TRUE(gone());
    // The menu bar keeps its room and its keys while faded.
    EXPECT_TRUE(menuBar->isVisible());
    // Named through QWidget because TolmFocusBar has a height of its own that hides the inherited
    // function. The row keeps its full height while faded, so the text below does not jump.
    EXPECT_EQ(row->QWidget::height(), TolmFocusBar::height);

    QTest::mouseMove(window->windowHandle(), QPoint(300, 300));
    QTest::mouseMove(window->windowHandle(), QPoint(302, 301));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown(); }));

    // A movement during the pause cancels the fade.
    QTest::keyClicks(text, QStringLiteral("d"));
    QTest::mouseMove(window->windowHandle(), QPoint(320, 310));
    // The fade is called off before time moves on. Only then does the second that follows prove
    // anything, since it is longer than the pause.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !view->focusChrome()->isFadePending(); }));
    pause.advance(1);
    EXPECT_TRUE(shown());

    // Alt, reaching for the menus, brings them back too.
    QTest::keyClicks(text, QStringLiteral("e"));
    pause.advance(1);
    ASSERT_TRUE(gone());
    QTest::keyPress(text, Qt::Key_Alt);
    // Checked between press and release: the menus have to be visible as soon as Alt goes down.
    EXPECT_TRUE(shown());
    QTest::keyRelease(text, Qt::Key_Alt);

    // Leaving focus mode shows everything and cancels a pending fade.
    QTest::keyClicks(text, QStringLiteral("f"));
    // The pause of "f" is still running when focus mode ends. A task left over must not hide the
    // menu bar of an ordinary window, which the second of time below would bring out.
    view->toggleFocus();
    pause.advance(1);
    EXPECT_FALSE(view->focusChrome()->isFaded());
    EXPECT_EQ(drawnOpacity(menuBar), 1.0);
}

TEST_F(TolmWindowChromeTest, FindBarHostTakesTheWindowsTheme)
{
    TolmDocumentWindow *window = untitled(QStringLiteral("text"));
    TolmContentView *view = window->contentView();
    TolmFindBar *host = view->findBar();
    EXPECT_TRUE(qobject_cast<FindReplaceBar *>(host->bar())); // the window's find bar
    auto *bar = new QLineEdit;
    // Any widget can be put in as the bar. A plain line edit does here, since its palette and
    // cursor can be read directly.
    host->setBar(bar);
    EXPECT_TRUE(host->isVisibleTo(view->findLayer()));
    // A line edit has the text cursor of its own accord, so the arrow shows that the host set it.
    EXPECT_EQ(bar->cursor().shape(), Qt::ArrowCursor);
    UserDefaults::standard().setValue(TolmTheme::defaultsKey, QStringLiteral("black"));
    const OrvelWritingPalette ink = TolmTheme(TolmTheme::black).palette();
    // No settle after the change of the setting: the host has taken the new theme by the time
    // setValue returns.
    EXPECT_EQ(TolmFindBar::palette(host->theme()), (TolmFindBar::Palette{ink.ink, ink.secondary, ink.page, ink.accent}));
    EXPECT_EQ(bar->palette().color(QPalette::Text), ink.ink);
    EXPECT_EQ(bar->palette().color(QPalette::Base), ink.page);
}

TEST_F(TolmWindowChromeTest, SwitchFlipsOnlyWhenEnabled)
{
    bool on = false;
    // Both switches of this test are bound to the same variable and theme. The comparison of
    // pictures at the end needs that, as it expects the two to show the same value.
    TolmSwitch enabled({[&] { return on; }, [&](const bool &v) { on = v; }}, TolmTheme::black, true);
    QTest::mouseClick(&enabled, Qt::LeftButton);
    EXPECT_TRUE(on);
    EXPECT_EQ(enabled.knobPosition(), 1.0); // not on screen: no slide
    TolmSwitch disabled({[&] { return on; }, [&](const bool &v) { on = v; }}, TolmTheme::black, false);
    QTest::mouseClick(&disabled, Qt::LeftButton);
    EXPECT_TRUE(on);
    // Disabled later, as a row disables it: it no longer flips and draws faded.
    const QImage shown = enabled.grab().toImage();
    enabled.setEnabled(false);
    QTest::mouseClick(&enabled, Qt::LeftButton);
    EXPECT_TRUE(on);
    EXPECT_NE(enabled.grab().toImage(), shown);
    // Disabled at construction or later has to look the same, pixel for pixel.
    EXPECT_EQ(enabled.grab().toImage(), disabled.grab().toImage());
}

// Every bar drawn in every theme: the title bar and status bar carry their texts and buttons, and
// the page and goal panels open with their contents.
TEST_F(TolmWindowChromeTest, ScreenshotsOfEveryBarInEveryTheme)
{
    TolmDocumentWindow *window = saved(QStringLiteral("Chapter One.md"),
                                       "# Chapter one\n\nThe window shows every bar: the title bar with the name, "
                                       "the mode switch and the focus button, and the status bar with counts.\n");
    TolmContentView *view = window->contentView();
    // The goal and the sprint are set so that the status bar carries their texts and buttons in
    // the pictures too.
    view->setGoal(1000);
    view->startSprint(25, 300);
    // A panel that did not open gives an empty image, so the ink check after it fails and no null
    // panel is grabbed.
    const auto drawnPanel = [&](const QString &name) {
        settle();
        TestSupport::saveArtifact(window->grab().toImage(), name);
        return view->pagePanel()->isOpen() ? view->pagePanel()->panel()->grab().toImage() : QImage();
    };
    // One window goes through all the themes, so this also checks that an open window changes over
    // completely.
    for (TolmTheme theme : TolmTheme::allCases()) {
        SCOPED_TRACE(theme.rawValue().toStdString());
        UserDefaults::standard().setValue(TolmTheme::defaultsKey, theme.rawValue());
        settle();
        const QImage bars = window->grab().toImage();
        TestSupport::saveArtifact(bars, QStringLiteral("chrome-%1.png").arg(theme.rawValue()));
        // A point near the top edge in the middle of the window, expected to be bare page colour.
        // It catches a title bar that kept the colour of the theme before.
        EXPECT_EQ(bars.pixelColor(window->width() / 2, 4), theme.palette().page);
        EXPECT_GT(TestSupport::inkPixels(bars, TestSupport::rectIn(window, view->titleBar())), 100);
        EXPECT_GT(TestSupport::inkPixels(bars, TestSupport::rectIn(window, view->statusBar())), 100);

        QTest::mouseClick(view->statusBar()->appearanceChip(), Qt::LeftButton);
        const QImage pagePanel = drawnPanel(QStringLiteral("chrome-%1-page-panel.png").arg(theme.rawValue()));
        EXPECT_GT(TestSupport::inkPixels(pagePanel), 100);
        view->pagePanel()->close();
        view->openGoalPopover();
        const QImage goalPanel = drawnPanel(QStringLiteral("chrome-%1-goal-panel.png").arg(theme.rawValue()));
        EXPECT_GT(TestSupport::inkPixels(goalPanel), 100);
        // Both panels use the same holder, so the pictures are compared: if the goal panel did not
        // replace the page panel's content, they would be equal.
        EXPECT_NE(goalPanel, pagePanel);
        view->pagePanel()->close();
    }
}

} // namespace
