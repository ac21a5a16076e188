/*
 * Checks a colour well that writes each change to its binding at once but reports a settled colour
 * only after a pause. SteppedTime takes the place of the well's shared scheduler, so most tests
 * move the clock by hand and one uses the real timer. WellHost keeps live writes and settled
 * reports in separate lists. SteppedTime is declared before the wells, so it is destroyed after
 * them.
 */
#include "InterfaceKit/Pickers/NativeColorWell.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QTest>

#include <algorithm>

using namespace OrvelKit;

namespace {

// Steps the well's settle timer by hand instead of waiting.
struct SteppedTime {
    struct Job {
        int at;
        std::function<void()> work;
    };
    int now = 0;
    std::vector<Job> jobs;

    // Copied before the constructor body replaces the shared scheduler, so the destructor can put
    // the former one back.
    NativeColorWell::Scheduler saved = NativeColorWell::scheduler();

    SteppedTime()
    {
        NativeColorWell::scheduler() = [this](int ms, std::function<void()> work) {
            jobs.push_back({now + ms, std::move(work)});
        };
    }
    ~SteppedTime() { NativeColorWell::scheduler() = saved; }
    void advance(int ms)
    {
        now += ms;
        for (;;) {
            auto due = std::find_if(jobs.begin(), jobs.end(), [&](const Job &job) { return job.at <= now; });
            if (due == jobs.end())
                return;
            // The job is moved out and erased before it runs, because it may schedule another;
            // that can grow the vector and invalidate due. The search then starts again, so a new
            // job already due runs in the same call.
            auto work = std::move(due->work);
            jobs.erase(due);
            work();
        }
    }
};

struct WellHost {
    QColor colour = Qt::white;
    QList<QColor> written;
    QList<QColor> settled;
    Binding<QColor> binding()
    {
        return {[this] { return colour; }, [this](const QColor &c) {
                    colour = c;
                    written << c;
                }};
    }
    NativeColorWellOptions options()
    {
        NativeColorWellOptions o;
        o.onColorChange = [this](const QColor &c) { settled << c; };
        return o;
    }
};

// The user picks a colour in the well's open chooser.
void pick(ColorWell &well, const QColor &colour)
{
    // Opens the chooser only if it is closed, so that a burst of picks stays within one opening.
    if (!well.isActive())
        well.performClick();
    well.chooser()->setCurrentColor(colour);
}

}

TEST(NativeColorWell, OneSettledReportPerBurst)
{
    SteppedTime time;
    WellHost host;
    NativeColorWell well(host.binding(), host.options());
    EXPECT_EQ(well.size(), QSize(32, 22));
    EXPECT_EQ(well.coordinator()->pendingCommit, nullptr);

    const QColor a(200, 0, 0), b(0, 200, 0), c(0, 0, 200), d(90, 90, 0);
    // The picks fall at 0, 50 and 100, and the 200 ms count from the last one. At 299 nothing is
    // settled; at 300 only c is reported.
    pick(well, a);
    time.advance(50);
    pick(well, b);
    time.advance(50);
    pick(well, c);
    EXPECT_EQ(host.written, (QList<QColor>{a, b, c})); // the binding follows live
    time.advance(199);
    EXPECT_TRUE(host.settled.isEmpty());
    time.advance(1);
    EXPECT_EQ(host.settled, QList<QColor>{c});

    // A change well after the burst is a burst of its own.
    time.advance(300);
    pick(well, d);
    time.advance(200);
    EXPECT_EQ(host.settled, (QList<QColor>{c, d}));
    time.advance(1000);
    EXPECT_EQ(host.settled.size(), 2);
}

TEST(NativeColorWell, BindingFollowsWithoutACallback)
{
    SteppedTime time;
    WellHost host;
    NativeColorWell well(host.binding());
    pick(well, QColor(1, 2, 3));
    time.advance(200);
    EXPECT_EQ(host.colour, QColor(1, 2, 3));
    EXPECT_TRUE(time.jobs.empty());
}

TEST(NativeColorWell, ViewUpdatesMoveTheWellWithoutAReport)
{
    SteppedTime time;
    WellHost host;
    NativeColorWellOptions options = host.options();
    options.width = 40;
    options.height = 24;
    NativeColorWell well(host.binding(), options);
    EXPECT_EQ(well.size(), QSize(40, 24));
    EXPECT_EQ(well.color(), QColor(Qt::white));

    host.colour = QColor(10, 20, 30);
    well.refresh();
    EXPECT_EQ(well.color(), QColor(10, 20, 30));
    time.advance(1000);
    EXPECT_TRUE(host.written.isEmpty());
    EXPECT_TRUE(host.settled.isEmpty());

    // While the chooser is open a host's new colour moves the chooser too.
    well.performClick();
    host.colour = QColor(40, 50, 60);
    well.refresh();
    EXPECT_EQ(well.chooser()->currentColor(), QColor(40, 50, 60));
    // QColorDialog signals a colour set from code as well, so the well must keep the host's own
    // colour from coming back as a user's change.
    EXPECT_TRUE(host.written.isEmpty());
}

TEST(NativeColorWell, NoReportOnceTheWellIsGone)
{
    SteppedTime time;
    WellHost host;
    auto *well = new NativeColorWell(host.binding(), host.options());
    pick(*well, QColor(5, 5, 5));
    delete well;
    // The job sits in time.jobs and can outlive the well, so running it now must neither touch the
    // deleted object nor report.
    time.advance(200);
    EXPECT_EQ(host.written, QList<QColor>{QColor(5, 5, 5)});
    EXPECT_TRUE(host.settled.isEmpty());
}

TEST(NativeColorWell, SettlesOnARealTimer)
{
    // The default timer, once: the report comes after the burst, not during it.
    WellHost host;
    NativeColorWell well(host.binding(), host.options());
    pick(well, QColor(7, 7, 7));
    pick(well, QColor(8, 8, 8));
    EXPECT_TRUE(host.settled.isEmpty());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !host.settled.isEmpty(); }));
    // The extra wait leaves room for a wrong second report to arrive before the list is compared.
    QTest::qWait(50);
    EXPECT_EQ(host.settled, QList<QColor>{QColor(8, 8, 8)});
}

TEST(ColorWell, OneChooserAtATime)
{
    ColorWell first, second;
    int firstActions = 0, secondActions = 0;
    first.action = [&](ColorWell *) { ++firstActions; };
    second.action = [&](ColorWell *) { ++secondActions; };
    first.performClick();
    EXPECT_TRUE(first.isActive());
    second.performClick();
    EXPECT_FALSE(first.isActive());
    EXPECT_TRUE(second.isActive());
    // A hidden chooser reports to no one.
    first.chooser()->setCurrentColor(Qt::red);
    second.chooser()->setCurrentColor(Qt::blue);
    EXPECT_EQ(firstActions, 0);
    EXPECT_EQ(secondActions, 1);
    EXPECT_EQ(second.color(), QColor(Qt::blue));

    // setColor shows a colour without running the action.
    second.setColor(Qt::green);
    EXPECT_EQ(secondActions, 1);
    EXPECT_EQ(second.chooser()->currentColor(), QColor(Qt::green));

    // A click on the well opens its chooser.
    first.resize(32, 22);
    first.show();
    QTest::mouseClick(&first, Qt::LeftButton);
    EXPECT_TRUE(first.isActive());
}
