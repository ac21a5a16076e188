/*
 * Checks which saves count as use, when a calm moment leads to a review request, and which window
 * closings report such a moment. The counting tests join a private settings store and a
 * hand-driven clock in a Context, so time passes only through advance(). Queued work reaches the
 * main thread only when its events run, hence the processEvents() calls before results are read.
 * The requester is a global hook, so the test that replaces it puts the old one back.
 */
#include "Tolm/App/TolmReviewPrompter.h"

#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditorServices.h"
#include "Tolm/App/TolmWelcome.h"
#include "TolmTestWindows.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using Rule = SustainedUseReviewRule;

// The counter gives each call in this process a new store name, starting with
// tolm-prompter-test-1, so counts from one case can't leak into the next.
std::unique_ptr<UserDefaults> freshDefaults()
{
    static int serial = 0;
    return std::make_unique<UserDefaults>(QStringLiteral("tolm-prompter-test-%1").arg(++serial));
}

} // namespace

TEST(TolmReviewPrompter, SavesCountAtMostOnceEveryTwoMinutes)
{
    // Every case begins with a save at 0, so n gaps mean n + 1 saves. The gap runs from the last
    // counted save, not the last save: 119, 1, 119 puts saves at 0, 119, 120 and 239; 0 and 120
    // count, and 239 is only 119 seconds after 120.
    const struct {
        QList<int> secondsApart;
        qint64 actions;
    } cases[] = {
        {{}, 1},
        {{119}, 1},
        {{120}, 2},
        {{60, 60}, 2},   // 0, 60 (not counted), 120 (counted)
        {{119, 1, 119}, 2},
    };
    for (const auto &c : cases) {
        auto defaults = freshDefaults();
        ManualClock clock;
        const TolmReviewPrompter::Context context{*defaults, clock};
        // Empty means that nothing has been counted in this run. noteSave keeps its state here
        // between calls, so it must live outside the inner loop.
        std::optional<QDateTime> last;
        TolmReviewPrompter::noteSave(context, last);
        for (int seconds : c.secondsApart) {
            clock.advance(seconds);
            TolmReviewPrompter::noteSave(context, last);
        }
        EXPECT_EQ(defaults->integerValue(TolmReviewPrompter::rule().coreActionsKey), c.actions)
            << c.secondsApart.size();
    }
}

TEST(TolmReviewPrompter, FirstSaveOfARunCountsAndSavesOffTheMainThreadReportThere)
{
    auto defaults = freshDefaults();
    ManualClock clock;
    const TolmReviewPrompter::Context context{*defaults, clock, Rule::Calendar::current(), u"run-1"_qs};
    std::optional<QDateTime> previousRun;
    EXPECT_TRUE(TolmReviewPrompter::noteSave(context, previousRun));
    // One second is far inside the two-minute limit, so the next save can count only because it
    // comes with an empty last time.
    clock.advance(1);
    std::optional<QDateTime> thisRun; // a relaunch forgets the last counted save
    bool counted = false;
    QThread *worker = QThread::create([&] { counted = TolmReviewPrompter::noteSave(context, thisRun); });
    worker->start();
    // The lambda writes to locals of this test, so the thread must have ended before they are read
    // or go out of scope.
    worker->wait();
    delete worker;
    EXPECT_TRUE(counted);
    // Delivers what the worker's call queued for this thread; without it the stored total could
    // still be 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(defaults->integerValue(TolmReviewPrompter::rule().coreActionsKey), 2);
}

TEST(TolmReviewPrompter, OutsideTheStoreACalmMomentAsksNothing)
{
    auto defaults = freshDefaults();
    ManualClock clock;
    const TolmReviewPrompter::Context context{*defaults, clock};
    const Rule &rule = TolmReviewPrompter::rule();
    EXPECT_EQ(rule.firstLaunchKey, u"tolm.review.firstLaunch");
    // A history that would ask in the store edition.
    rule.noteUse(clock.now(), u"old"_qs, *defaults, context.calendar);
    for (int i = 0; i < 20; ++i)
        rule.noteCoreAction(clock.now(), u"old"_qs, *defaults, context.calendar);
    // Written directly rather than by simulating thirty separate days of use.
    defaults->setValue(rule.useDaysKey, 30);
    clock.advance(40 * 86400);
    rule.noteUse(clock.now(), context.session, *defaults, context.calendar);
    clock.advance(120);
    int requests = 0;
    // The hook is shared by the whole process, and the replacement captures a local counter, so
    // the original has to return before this test ends.
    const auto keep = TolmReviewPrompter::requester();
    TolmReviewPrompter::requester() = [&] { ++requests; };

    // The last argument is the only difference from the successful call further down with regard
    // to the edition. The refusal must also leave no trace of an ask, or it would hold back a
    // later real one.
    EXPECT_FALSE(TolmReviewPrompter::calmMoment(context, u"1.0"_qs, false));
    EXPECT_FALSE(defaults->contains(rule.lastAskKey));
    EXPECT_FALSE(defaults->contains(rule.lastAskVersionKey));
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 0);

    // With no version at all, a request blocks later requests of versions without one too.
    EXPECT_TRUE(TolmReviewPrompter::calmMoment(context, QString(), true));
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
    // 400 days pass and new use is noted, so the wait since the last request is long over and the
    // unchanged empty version is what blocks.
    clock.advance(400 * 86400.0);
    rule.noteUse(clock.now(), context.session, *defaults, context.calendar);
    clock.advance(120);
    EXPECT_FALSE(TolmReviewPrompter::calmMoment(context, QString(), true));
    TolmReviewPrompter::requester() = keep;
}

TEST(TolmReviewPrompter, OnlyClosingADocumentWindowIsACalmMoment)
{
    int calm = 0;
    // Created without a parent, so the test owns it. Installed on the application, it sees the
    // events of every window.
    QObject *observer = TolmReviewPrompter::closeObserver(nullptr, [&] { ++calm; });
    qApp->installEventFilter(observer);

    TolmWelcome::show();
    QCoreApplication::processEvents();
    if (QWidget *welcome = TolmWelcome::window())
        welcome->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(calm, 0);

    TolmDocumentController controller;
    controller.setWindowFactory([&controller](TolmDocumentObject *document) -> QWidget * {
        return new TolmDocumentWindow(document, controller, TolmEditorServices::documentWindow());
    });
    // A close the window refuses is no calm moment.
    controller.prompts().closeUnsaved = [](TolmDocumentObject &, QWidget *) {
        return TolmDocumentController::CloseAnswer::cancel;
    };
    TolmDocumentObject *document = controller.newDocument(true);
    document->setText(u"unsaved"_qs);
    // A close may delete the window, and the guarded pointer then turns null instead of dangling.
    QPointer<QWidget> window = controller.windowFor(document);
    ASSERT_NE(window, nullptr);
    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(calm, 0);
    // The same window is closed again below, so it must have survived the refusal.
    ASSERT_TRUE(window && window->isVisible());

    controller.prompts().closeUnsaved = closeWithoutSaving;
    window->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(calm, 1);

    // Removed before closeAll(), so that closings during cleanup no longer reach the callback and
    // its local counter.
    delete observer;
    controller.closeAll();
    discardTolmWindows();
}

TEST(TolmReviewPrompter, InATestProgramNothingIsRecorded)
{
    UserDefaults &standard = UserDefaults::standard();
    const QStringList before = standard.keys();
    TolmReviewPrompter::install();
    TolmReviewPrompter::noteUse();
    TolmReviewPrompter::noteSave();
    TolmReviewPrompter::calmMoment();
    QCoreApplication::processEvents();
    EXPECT_EQ(standard.keys(), before);
    // Comparing key lists can't reveal a key that was already there beforehand, so this one is
    // also checked by name.
    EXPECT_FALSE(standard.contains(TolmReviewPrompter::rule().firstLaunchKey));
}
