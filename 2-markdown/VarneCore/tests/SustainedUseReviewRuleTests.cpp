/*
 * Replays histories of use against stored defaults and checks when the rule grants a review
 * request, and for which reason it refuses one. A History row describes the runs, verdictAfter
 * plays them through a hand-set clock, and the final question returns a Verdict. State lives in
 * the UserDefaults passed to the calls, so a second rule object with the same prefix carries on
 * from the first. The remaining tests call the rule directly to pin what it stores, how a taken
 * request blocks later ones, and how reasons and days are written.
 */
#include "VarneCore/Support/SustainedUseReviewRule.h"

#include "Platform/Clock.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using ReviewRule = SustainedUseReviewRule;
using Reason = ReviewRule::Reason;
using Verdict = ReviewRule::Verdict;

// A fixed calendar and zone keep the day boundaries the same whatever zone the test machine is set
// to.
const ReviewRule::Calendar berlin{QCalendar(QCalendar::System::Gregorian), QTimeZone("Europe/Berlin")};

std::unique_ptr<UserDefaults> freshDefaults()
{
    // The counter gives each call its own suite name, so one case in this process does not start
    // with the counts of another.
    static int serial = 0;
    return std::make_unique<UserDefaults>(QStringLiteral("tolm-review-test-%1").arg(++serial));
}

QDateTime dayAt(int day, QTime time)
{
    // Day 0 is 1 January 2025, so day 14 is 15 January. Adding days to the date keeps the local
    // time of day, even across a clock change.
    return QDateTime(QDate(2025, 1, 1).addDays(day), time, berlin.zone);
}

// A history of use: runs on `useDays` different days between day 0 and day `spanDays`, the
// core actions on day 0, and a final run on day `spanDays` asked `secondsIn` after it began.
struct History {
    // The defaults for days, span and actions sit exactly on the limits: 7, 14 and 20 pass, while
    // 6, 13 and 19 are refused below. A row can therefore test one limit by changing one field.
    int useDays = 7;
    int spanDays = 14;
    int actions = 20;
    QTime firstLaunch = QTime(10, 0);
    bool finalFirstOfDay = false;
    int secondsIn = 600;
    bool trouble = false;
    bool isAppStore = true;
    std::optional<std::pair<QString, int>> lastAsk = std::nullopt; // version, days before the question
    const char *name = "";
    Verdict expected = Verdict::yes();
};

// Keep spanDays above useDays - 2, or the clock would run backwards before the final day. A
// useDays of 1 still records two days, since day 0 and the final day are both noted.
Verdict verdictAfter(const History &h, UserDefaults &defaults, ManualClock &clock)
{
    const ReviewRule rule(u"tolm.review"_qs);
    clock.setNow(dayAt(0, h.firstLaunch));
    rule.noteUse(clock.now(), u"run-0"_qs, defaults, berlin);
    for (int i = 0; i < h.actions; ++i)
        rule.noteCoreAction(clock.now(), u"run-0"_qs, defaults, berlin);
    // Day 0 and the final day count too, so the loop adds two fewer than useDays: for 7 it notes
    // days 1 to 5.
    for (int day = 1; day < h.useDays - 1; ++day) {
        clock.setNow(dayAt(day, QTime(10, 0)));
        rule.noteUse(clock.now(), u"run-"_qs + QString::number(day), defaults, berlin);
    }
    // This 08:00 run takes the place of the day's first, so the first-minute limit does not hold
    // back the final run at 12:00.
    if (!h.finalFirstOfDay) {
        clock.setNow(dayAt(h.spanDays, QTime(8, 0)));
        rule.noteUse(clock.now(), u"morning"_qs, defaults, berlin);
    }
    clock.setNow(dayAt(h.spanDays, QTime(12, 0)));
    rule.noteUse(clock.now(), u"final"_qs, defaults, berlin);
    if (h.trouble)
        rule.noteTrouble(u"final"_qs, defaults);
    clock.advance(h.secondsIn);
    // Noted after the clock has advanced, so the gap to the question is exactly the given number
    // of days; that matters for the 119 and 120 day rows.
    if (h.lastAsk)
        rule.noteAsked(clock.now().addDays(-h.lastAsk->second), h.lastAsk->first, defaults);
    return rule.verdict(clock.now(), u"final"_qs, u"2.0"_qs, h.isAppStore, defaults, berlin);
}

} // namespace

TEST(SustainedUseReviewRule, VerdictsForUseHistories)
{
    // Designated initialisers must follow the order of the fields in History. Rows that break two
    // conditions fix which reason wins: the store before the day count, and trouble before the day
    // count. The 23:59 launch shows that calendar days are counted, as only about 13 and a half
    // days pass before the final run.
    const History cases[] = {
        {.name = "sustained use", .expected = Verdict::yes()},
        {.firstLaunch = QTime(23, 59), .name = "first launch late on the first day", .expected = Verdict::yes()},
        {.useDays = 6, .name = "six days", .expected = Verdict::no(Reason::tooFewUseDays)},
        {.spanDays = 13, .name = "thirteen calendar days", .expected = Verdict::no(Reason::tooSoonAfterFirstLaunch)},
        {.actions = 19, .name = "nineteen actions", .expected = Verdict::no(Reason::tooFewCoreActions)},
        {.isAppStore = false, .name = "edition outside the store", .expected = Verdict::no(Reason::notAppStore)},
        {.useDays = 1, .isAppStore = false, .name = "store test first", .expected = Verdict::no(Reason::notAppStore)},
        {.trouble = true, .name = "trouble this run", .expected = Verdict::no(Reason::somethingWentWrong)},
        {.useDays = 2, .trouble = true, .name = "trouble before counts", .expected = Verdict::no(Reason::somethingWentWrong)},
        {.finalFirstOfDay = true, .secondsIn = 59, .name = "59 s into the day", .expected = Verdict::no(Reason::firstMinuteOfTheDay)},
        {.finalFirstOfDay = true, .secondsIn = 60, .name = "60 s into the day", .expected = Verdict::yes()},
        {.secondsIn = 5, .name = "early in a later run", .expected = Verdict::yes()},
        {.lastAsk = std::pair(u"2.0"_qs, 400), .name = "asked in this version", .expected = Verdict::no(Reason::askedThisVersion)},
        {.lastAsk = std::pair(u"1.0"_qs, 119), .name = "asked 119 days ago", .expected = Verdict::no(Reason::askedRecently)},
        {.lastAsk = std::pair(u"1.0"_qs, 120), .name = "asked 120 days ago", .expected = Verdict::yes()},
    };
    for (const History &h : cases) {
        auto defaults = freshDefaults();
        ManualClock clock;
        const Verdict got = verdictAfter(h, *defaults, clock);
        EXPECT_EQ(got, h.expected) << h.name << ": got " << (got.ask ? "ask" : ReviewRule::rawValue(got.reason).toStdString());
    }
}

TEST(SustainedUseReviewRule, UsesOpenPeriodsAndCountDays)
{
    auto defaults = freshDefaults();
    const ReviewRule rule(u"tolm.review"_qs);
    const QDateTime morning = dayAt(0, QTime(9, 0));
    rule.noteUse(morning, u"A"_qs, *defaults, berlin);
    // The key is spelled out here, unlike those below, so renaming it in the rule fails the test
    // instead of losing stored dates.
    EXPECT_EQ(defaults->dateValue(u"tolm.review.firstLaunch"_qs), morning);
    EXPECT_EQ(defaults->integerValue(rule.useDaysKey), 1);
    EXPECT_EQ(defaults->stringValue(rule.lastUseDayKey), u"2025-1-1");
    EXPECT_EQ(defaults->stringValue(rule.sessionKey), u"A");
    EXPECT_EQ(defaults->dateValue(rule.sessionStartKey), morning);
    EXPECT_TRUE(defaults->boolValue(rule.sessionFirstOfDayKey));

    rule.noteUse(morning.addSecs(3600), u"A"_qs, *defaults, berlin); // same run, same day: nothing
    EXPECT_EQ(defaults->dateValue(rule.sessionStartKey), morning);

    rule.noteUse(morning.addSecs(7200), u"B"_qs, *defaults, berlin); // another run that day
    EXPECT_EQ(defaults->integerValue(rule.useDaysKey), 1);
    EXPECT_EQ(defaults->stringValue(rule.sessionKey), u"B");
    // A new run moves the session start to 11:00 and clears the first-of-day flag, but the day was
    // already counted.
    EXPECT_EQ(defaults->dateValue(rule.sessionStartKey), morning.addSecs(7200));
    EXPECT_FALSE(defaults->boolValue(rule.sessionFirstOfDayKey));

    const QDateTime pastMidnight = dayAt(1, QTime(0, 5)); // the run goes on past midnight
    // The run is still B, yet the new day counts as a second use day and restarts the session as
    // the first of that day.
    rule.noteUse(pastMidnight, u"B"_qs, *defaults, berlin);
    EXPECT_EQ(defaults->integerValue(rule.useDaysKey), 2);
    EXPECT_EQ(defaults->dateValue(rule.sessionStartKey), pastMidnight);
    EXPECT_TRUE(defaults->boolValue(rule.sessionFirstOfDayKey));
    EXPECT_EQ(defaults->dateValue(rule.firstLaunchKey), morning);

    // A value of the wrong kind where a date belongs counts as missing.
    defaults->setValue(rule.firstLaunchKey, u"yesterday"_qs);
    // The run is ten minutes old and its session keys are intact, so the unreadable first launch
    // alone leads to noSession.
    EXPECT_EQ(rule.verdict(pastMidnight.addSecs(600), u"B"_qs, u"1"_qs, true, *defaults, berlin),
              Verdict::no(Reason::noSession));
}

TEST(SustainedUseReviewRule, ARequestIsTakenOncePerVersionAndThenRestsForACooldown)
{
    auto defaults = freshDefaults();
    ManualClock clock;
    History h;
    // Leaves the history in defaults and the clock at 12:10 on day 14. The checks below build on
    // that state, so a failure here ends the test.
    ASSERT_EQ(verdictAfter(h, *defaults, clock), Verdict::yes());
    const ReviewRule rule(u"tolm.review"_qs);
    const QDateTime asked = clock.now();
    EXPECT_TRUE(rule.takeRequest(asked, u"final"_qs, u"2.0"_qs, true, *defaults, berlin));
    EXPECT_EQ(defaults->dateValue(rule.lastAskKey), asked);
    EXPECT_EQ(defaults->stringValue(rule.lastAskVersionKey), u"2.0");
    EXPECT_FALSE(rule.takeRequest(asked.addSecs(1), u"final"_qs, u"2.0"_qs, true, *defaults, berlin));
    // 500 days is far beyond the cooldown, so only the unchanged version can refuse. The next two
    // checks change the version and leave the cooldown to decide, at 119 and 120 days.
    EXPECT_EQ(rule.verdict(asked.addDays(500), u"final"_qs, u"2.0"_qs, true, *defaults, berlin),
              Verdict::no(Reason::askedThisVersion));
    EXPECT_EQ(rule.verdict(asked.addDays(119), u"final"_qs, u"2.1"_qs, true, *defaults, berlin),
              Verdict::no(Reason::askedRecently));
    EXPECT_EQ(rule.verdict(asked.addDays(120), u"final"_qs, u"2.1"_qs, true, *defaults, berlin), Verdict::yes());
    // Outside the store nothing is recorded.
    EXPECT_FALSE(rule.takeRequest(asked.addDays(200), u"final"_qs, u"3.0"_qs, false, *defaults, berlin));
    EXPECT_EQ(defaults->stringValue(rule.lastAskVersionKey), u"2.0");
}

TEST(SustainedUseReviewRule, NamesAndDayStamps)
{
    EXPECT_EQ(ReviewRule::reasonFromRaw(u"askedRecently"), Reason::askedRecently);
    EXPECT_EQ(ReviewRule::reasonFromRaw(u"AskedRecently"), std::nullopt);
    // Takes the values from 0 up to askedRecently, so a Reason with a greater value would not be
    // checked here.
    for (int r = 0; r <= int(Reason::askedRecently); ++r)
        EXPECT_EQ(ReviewRule::reasonFromRaw(ReviewRule::rawValue(Reason(r))), Reason(r));
    const ReviewRule rule(u"p"_qs);
    EXPECT_EQ(rule.troubleSessionKey, u"p.troubleSession");
    EXPECT_EQ(rule.lastAskKey, u"p.lastAskDate");
    // Month and day carry no leading zero. Stored stamps are compared with such text, so padding
    // them would change what is kept under lastUseDayKey.
    EXPECT_EQ(ReviewRule::dayStamp(QDateTime(QDate(2025, 3, 7), QTime(12, 0), berlin.zone), berlin), u"2025-3-7");
    EXPECT_EQ(ReviewRule::dayStamp(QDateTime(QDate(2025, 12, 25), QTime(0, 0), berlin.zone), berlin), u"2025-12-25");
    // The day is the zone's: 23:30 UTC on 6 March is already 7 March in Berlin.
    EXPECT_EQ(ReviewRule::dayStamp(QDateTime(QDate(2025, 3, 6), QTime(23, 30), Qt::UTC), berlin), u"2025-3-7");
    // Two calls in one process must agree, or one run would look like several.
    EXPECT_EQ(ReviewRule::processSession(), ReviewRule::processSession());
    EXPECT_FALSE(ReviewRule::processSession().isEmpty());
}
