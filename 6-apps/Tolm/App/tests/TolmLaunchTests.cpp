/*
 * Follows the stored launch choice from its text value to what the user sees at start and on
 * reopen. The decision functions are run over tables of cases without windows, and then a delegate
 * is taken through applicationWillFinishLaunching and applicationDidFinishLaunching with a clock
 * the test moves by hand. The stored choice, the shared document controller and the welcome window
 * outlive a single test, so the fixture resets them before and after. The last test raises real
 * signals in the test process and puts their default handling back.
 */
#include "Tolm/App/TolmApp.h"
#include "Tolm/App/TolmAppDelegate.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Preferences/TolmFace.h"
#include "Tolm/Preferences/TolmLaunch.h"
#include "Tolm/App/TolmWelcome.h"

#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QPointer>
#include <csignal>

using Action = TolmAppDelegate::LaunchAction;
using Hide = TolmWelcome::HideDecision;

namespace {

// Null removes the key, which is a different case from storing an empty string; the table below
// tries both.
void setLaunch(const char *raw)
{
    if (raw)
        UserDefaults::standard().setValue(TolmLaunch::defaultsKey, QString::fromLatin1(raw));
    else
        UserDefaults::standard().remove(TolmLaunch::defaultsKey);
}

// The answer for unsaved documents has to be in place before closeAll, or a changed document could
// stop the test with a question. The leftover windows are discarded last.
void closeEverything()
{
    TolmDocumentController &controller = TolmDocumentController::shared();
    controller.prompts().closeUnsaved = closeWithoutSaving;
    controller.closeAll();
    discardTolmWindows();
}

// The one clock serves both the welcome window and the delegates built in the tests, so a single
// advance moves the launch second and the welcome window's 2 s guard together.
class TolmLaunchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        closeEverything();
        TolmWelcome::setClock(&clock);
    }
    void TearDown() override
    {
        closeEverything();
        // The welcome window keeps a pointer to the fixture's clock, so it must be dropped before
        // the fixture is destroyed.
        TolmWelcome::setClock(nullptr);
        setLaunch(nullptr);
    }

    ManualClock clock;
};

} // namespace

TEST(TolmLaunch, ReadsTheStoredChoiceExactly)
{
    struct Case { const char *stored; TolmLaunch expected; };
    // The match is exact: "OpenPanel" differs from "openPanel" only in its first letter and still
    // falls back to welcome, as do the empty string and a missing key.
    const Case cases[] = {{nullptr, TolmLaunch::welcome},          {"welcome", TolmLaunch::welcome},
                          {"newDocument", TolmLaunch::newDocument}, {"openPanel", TolmLaunch::openPanel},
                          {"OpenPanel", TolmLaunch::welcome},       {"", TolmLaunch::welcome}};
    for (const Case &c : cases) {
        setLaunch(c.stored);
        EXPECT_EQ(TolmLaunch::current(), c.expected) << (c.stored ? c.stored : "(none)");
    }
    // This test runs without the fixture, so it has to remove the key itself.
    setLaunch(nullptr);
}

TEST(TolmLaunch, ChoiceActsOnlyWhenNothingIsUp)
{
    struct Case { TolmAppDelegate::Scene scene; TolmLaunch door; Action expected; };
    // With all three scene flags false, each choice maps to its own action. A single true flag is
    // enough to turn it into nothing, whatever the choice.
    const Case cases[] = {
        {{false, false, false}, TolmLaunch::welcome, Action::showWelcome},
        {{false, false, false}, TolmLaunch::newDocument, Action::newDocument},
        {{false, false, false}, TolmLaunch::openPanel, Action::openPanel},
        {{true, false, false}, TolmLaunch::welcome, Action::nothing},      // a window is up
        {{false, true, false}, TolmLaunch::newDocument, Action::nothing}, // a document opened at launch
        {{false, false, true}, TolmLaunch::openPanel, Action::nothing},   // the own dialog shows
    };
    for (const Case &c : cases)
        EXPECT_EQ(TolmAppDelegate::launchAction(c.scene, c.door), c.expected);
    // The limit itself counts as past the first second: 0.99 is refused and 1.0 accepted.
    EXPECT_FALSE(TolmAppDelegate::reopenAppliesLaunchChoice(0.99));
    EXPECT_TRUE(TolmAppDelegate::reopenAppliesLaunchChoice(1.0));
}

TEST(TolmLaunch, LaunchPanelRule)
{
    using F = TolmWelcome::PanelFacts;
    // An open dialog that is neither the welcome window's nor the delegate's and is not hidden
    // yet. The rows below start from it and change one condition at a time.
    const F foreign{true, false, false, false};
    struct Case { std::optional<F> panel; bool hasOwn; bool launching; TolmLaunch door; Hide expected; };
    const Case cases[] = {
        {std::nullopt, false, true, TolmLaunch::welcome, Hide::leave},
        {F{false, false, false, false}, false, true, TolmLaunch::welcome, Hide::leave}, // not an open dialog
        {foreign, false, true, TolmLaunch::welcome, Hide::hide},
        {foreign, false, false, TolmLaunch::welcome, Hide::leave},   // after the first second
        {foreign, false, true, TolmLaunch::openPanel, Hide::leave},  // the choice is the open dialog
        {F{true, true, false, false}, false, true, TolmLaunch::welcome, Hide::leave}, // welcome's own
        {F{true, false, true, false}, true, true, TolmLaunch::welcome, Hide::leave},  // the delegate's own
        {foreign, true, true, TolmLaunch::welcome, Hide::hide},
        {foreign, true, true, TolmLaunch::newDocument, Hide::hide},
        {F{true, false, false, true}, false, true, TolmLaunch::welcome, Hide::alreadyHidden},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TolmWelcome::hideLaunchPanelDecision(c.panel, c.hasOwn, c.launching, c.door), c.expected);

    // The guard is open at its end: 1900 ms after showing still cancels, exactly 2000 ms does not.
    // Without a time of showing there is nothing to measure from, and the answer is no.
    const QDateTime shown = QDateTime::fromSecsSinceEpoch(1000000, Qt::UTC);
    EXPECT_TRUE(TolmWelcome::shouldCancelForeignPanels(true, shown, shown.addMSecs(1900)));
    EXPECT_FALSE(TolmWelcome::shouldCancelForeignPanels(true, shown, shown.addMSecs(2000)));
    EXPECT_FALSE(TolmWelcome::shouldCancelForeignPanels(false, shown, shown.addMSecs(100)));
    EXPECT_FALSE(TolmWelcome::shouldCancelForeignPanels(true, std::nullopt, shown));
}

TEST_F(TolmLaunchTest, LaunchMigratesTheSerifSwitch)
{
    UserDefaults &defaults = UserDefaults::standard();
    struct Case { std::optional<bool> serif; std::optional<QString> face; std::optional<QString> expected; };
    // An old false becomes "sans" and an old true needs no face at all. A face already stored wins
    // over the old switch, so "mono" stays even though serif is false.
    const Case cases[] = {
        {false, std::nullopt, QStringLiteral("sans")},
        {true, std::nullopt, std::nullopt},
        {false, QStringLiteral("mono"), QStringLiteral("mono")},
    };
    for (const Case &c : cases) {
        // Both keys go before each row, since the first row leaves "sans" behind and the second
        // expects no face.
        defaults.remove(TolmFace::legacySerifKey);
        defaults.remove(TolmFace::readingFaceKey);
        if (c.serif)
            defaults.setValue(TolmFace::legacySerifKey, *c.serif);
        if (c.face)
            defaults.setValue(TolmFace::readingFaceKey, *c.face);
        TolmAppDelegate delegate(&clock);
        // The move happens in this first step of the launch, so the test does not need
        // applicationDidFinishLaunching.
        delegate.applicationWillFinishLaunching();
        EXPECT_FALSE(defaults.contains(TolmFace::legacySerifKey));
        EXPECT_EQ(defaults.contains(TolmFace::readingFaceKey), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(defaults.stringValue(TolmFace::readingFaceKey), *c.expected);
        }
    }
    // TearDown clears only the launch choice, so the face has to be removed here.
    defaults.remove(TolmFace::readingFaceKey);
}

TEST_F(TolmLaunchTest, TheLaunchChoiceShowsWelcomeNewDocumentOrTheOwnDialog)
{
    setLaunch("welcome");
    {
        TolmAppDelegate delegate(&clock);
        // The choice is applied a while after applicationDidFinishLaunching. Cutting the delay to
        // 1 ms keeps the wait short, and waitUntil runs until the result shows.
        delegate.timings().launchChoiceMs = 1;
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(TestSupport::waitUntil([] { return TolmWelcome::window() && TolmWelcome::window()->isVisible(); }));
    }
    // A window or document left from this part would make the next choice do nothing, so each part
    // starts from an empty screen.
    closeEverything();

    setLaunch("newDocument");
    {
        TolmAppDelegate delegate(&clock);
        delegate.timings().launchChoiceMs = 1;
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(TestSupport::waitUntil([] { return TolmDocumentController::shared().documents().size() == 1; }));
        EXPECT_TRUE(TolmDocumentController::shared().documents().first()->isUntitled());
        // A document is up: a reopen request with no visible window changes nothing more.
        clock.advance(2);
        // The clock is 2 s on, so the time limit no longer holds the request back; only the open
        // document does.
        delegate.applicationShouldHandleReopen(false);
        EXPECT_EQ(TolmDocumentController::shared().documents().size(), 1);
    }
    closeEverything();

    setLaunch("openPanel");
    {
        TolmAppDelegate delegate(&clock);
        delegate.timings().launchChoiceMs = 1;
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate.frontDoor() != nullptr; }));
        // A guarded pointer, because the delegate may delete the dialog once it is rejected.
        QPointer<QFileDialog> panel = delegate.frontDoor();
        EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles); // several files, no folders
        EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptOpen);
        // The own dialog is never hidden by the launch rule, even in the first second.
        EXPECT_EQ(panel->windowOpacity(), 1.0);
        // Cancelling clears the delegate's pointer at once and opens no document in its place.
        panel->reject();
        EXPECT_EQ(delegate.frontDoor(), nullptr);
        EXPECT_TRUE(TolmDocumentController::shared().documents().isEmpty());
    }
}

TEST_F(TolmLaunchTest, ReopenAppliesTheChoiceOnlyAfterTheFirstSecond)
{
    setLaunch("welcome");
    TolmAppDelegate delegate(&clock);
    // applicationDidFinishLaunching is left out, so the welcome window at the end is the reopen
    // request's doing.
    delegate.applicationWillFinishLaunching();
    clock.advance(0.5);
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(false));
    EXPECT_TRUE(!TolmWelcome::window() || !TolmWelcome::window()->isVisible());
    // With a visible window the request returns true and still opens nothing.
    EXPECT_TRUE(delegate.applicationShouldHandleReopen(true));
    EXPECT_TRUE(!TolmWelcome::window() || !TolmWelcome::window()->isVisible());
    // Two steps of 0.5 make 1.0, the first moment at which the choice applies.
    clock.advance(0.5);
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(false));
    ASSERT_TRUE(TolmWelcome::window());
    EXPECT_TRUE(TolmWelcome::window()->isVisible());
}

TEST_F(TolmLaunchTest, ForeignOpenDialogsAreHiddenWhileLaunching)
{
    setLaunch("welcome");
    TolmAppDelegate delegate(&clock);
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();

    auto *foreign = new QFileDialog;
    foreign->setAttribute(Qt::WA_DeleteOnClose);
    // A native dialog would not show its state through the widget, and the opacity and visibility
    // read below would say little.
    foreign->setOption(QFileDialog::DontUseNativeDialog);
    QPointer<QFileDialog> watched = foreign;
    foreign->show();
    // The dialog is made transparent as soon as it shows, before the event loop runs, so it does
    // not flash. Closing it comes later, hence the wait on the next line.
    EXPECT_EQ(foreign->windowOpacity(), 0.0);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !watched || !watched->isVisible(); }));

    // After the first second a foreign dialog is left alone, unless the welcome window has
    // shown for less than 2 s.
    clock.advance(1.5);
    auto *later = new QFileDialog;
    later->setOption(QFileDialog::DontUseNativeDialog);
    later->show();
    EXPECT_EQ(later->windowOpacity(), 1.0);
    TolmWelcome::show();
    EXPECT_FALSE(later->isVisible()); // showing the welcome window cancels visible foreign dialogs
    // This dialog has no delete-on-close attribute, so cancelling only hides it and the test still
    // owns it.
    delete later;

    // The welcome window was shown when the clock stood at 1.5. At 1.9 s after that a foreign
    // dialog is still cancelled; the further 0.1 below makes 2.0, and the dialog stays.
    clock.advance(1.9);
    auto *another = new QFileDialog;
    another->setOption(QFileDialog::DontUseNativeDialog);
    another->show();
    TolmWelcome::cancelForeignOpenPanels(clock.now());
    EXPECT_FALSE(another->isVisible());
    another->show();
    clock.advance(0.1);
    TolmWelcome::cancelForeignOpenPanels(clock.now());
    EXPECT_TRUE(another->isVisible());
    delete another;
}

TEST_F(TolmLaunchTest, ADocumentWindowBecomingKeyDismissesTheWelcomeWindowAndTheOwnDialog)
{
    TolmWelcome::show();
    ASSERT_TRUE(TolmWelcome::window()->isVisible());
    clock.advance(3); // past the welcome window's 2 s guard

    setLaunch("openPanel");
    TolmAppDelegate delegate(&clock);
    delegate.timings().launchChoiceMs = 1;
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // The welcome window is up and the own dialog is still expected, so the welcome window does
    // not count as a window that stops the launch choice.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return delegate.frontDoor() != nullptr; }));
    QPointer<QFileDialog> panel = delegate.frontDoor();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->isVisible());

    // A panel becoming key dismisses nothing.
    QDialog other;
    other.show();
    other.activateWindow();
    QCoreApplication::processEvents();
    EXPECT_TRUE(TolmWelcome::window()->isVisible());
    EXPECT_TRUE(panel && panel->isVisible());

    QWidget document(nullptr, Qt::Window);
    document.show();
    document.activateWindow();
    // A plain top-level widget is enough to dismiss both, so the rule goes by the kind of window
    // and not by the document window's class.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !TolmWelcome::window()->isVisible(); }));
    EXPECT_EQ(delegate.frontDoor(), nullptr);
    EXPECT_TRUE(!panel || !panel->isVisible());
}

// SIGTERM (a logout, a service manager), SIGHUP (the terminal or session going) and SIGINT each
// end the session through the event loop running then, instead of killing the process or being
// left unhandled.
TEST(TolmSignals, EachEndingSignalReachesTheEventLoop)
{
    const QList<int> expected{SIGINT, SIGTERM, SIGHUP};
    EXPECT_EQ(TolmApp::endingSignals(), expected);
    auto context = std::make_unique<QObject>();
    QList<int> ended;
    int current = 0;
    // The handler is not told which signal arrived, so the test notes the number in current before
    // raising it.
    TolmApp::endOnSignals(context.get(), [&] { ended << current; });
    for (const int signal : expected) {
        current = signal;
        ASSERT_EQ(::raise(signal), 0);
        // The next signal is raised only after this one was handled; otherwise current could
        // already hold the next number.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return ended.contains(signal); })) << signal;
    }
    // Comparing the whole list also shows that each signal was handled once and in order.
    EXPECT_EQ(ended, expected);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    // The handlers belong to the whole process, so the default action is restored and the signals
    // can end the test program again.
    for (const int signal : expected)
        ::sigaction(signal, &standard, nullptr);
}
