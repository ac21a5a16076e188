/*
 * Pins how a word goal is read, how progress towards it is worded, and how a timed sprint counts
 * down. A goal comes either from typed text or from a front matter value. A sprint measures words
 * against the count it started with and reports its own progress in the same form as a goal. Times
 * are passed in as arguments, so no test waits on a real clock. The fixture fixes the locale,
 * since the labels group digits by it.
 */
#include "VarneCore/Editing/WritingGoals.h"
#include "VarneCore/Editing/WritingSprint.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QTimeZone>

namespace {

class WritingGoalsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default locale belongs to the whole process, so it is saved here and put back in
        // TearDown for the tests that run afterwards.
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

TEST_F(WritingGoalsTest, ParsesTypedGoals)
{
    // ASCII digits are gathered and other text is dropped, so "-300" gives 300 and "2.5k" gives
    // 25. Results above 1,000,000 are held there, but digits too many for a signed 64-bit number
    // give no goal. A number character outside ASCII rejects the whole text, even after valid
    // digits as in "20 ½".
    const struct {
        QString text;
        std::optional<qint64> goal;
    } cases[] = {
        {"", std::nullopt},
        {"words", std::nullopt},
        {"   ", std::nullopt},
        {"0", std::nullopt},
        {"000", std::nullopt},
        {"1", 1},
        {"1,500", 1500},
        {"1 500 words", 1500},
        {"-300", 300},
        {"2.5k", 25},
        {"1000000", 1'000'000},
        {"1000001", 1'000'000},
        {"5000000", 1'000'000},
        {"9223372036854775807", 1'000'000},
        {"9223372036854775808", std::nullopt},
        {QString(25, u'9'), std::nullopt},
        {u"\u00BD"_qs, std::nullopt},
        {u"20 \u00BD"_qs, std::nullopt},
        {u"\u00B2"_qs, std::nullopt},
        {u"\u0663"_qs, std::nullopt}, // Arabic-Indic three
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(WritingGoals::parse(c.text), c.goal);
    }
}

TEST_F(WritingGoalsTest, ReadsTheGoalFromFrontMatter)
{
    // The key matches in any case, but its hyphen is required. The value may be written as loosely
    // as a typed goal.
    EXPECT_EQ(WritingGoals::target({{"Word-Goal", "750"}}), 750);
    EXPECT_EQ(WritingGoals::target({{"title", "A"}, {"WORD-GOAL", "1,000 words"}}), 1000);
    EXPECT_EQ(WritingGoals::target({{"wordgoal", "750"}}), std::nullopt);
    EXPECT_EQ(WritingGoals::target({{"word-goal", "many"}}), std::nullopt);
    EXPECT_EQ(WritingGoals::target({}), std::nullopt);
}

TEST_F(WritingGoalsTest, ProgressTowardsAGoal)
{
    // Negative input is held to 0. A goal of 0 has fraction 0, with no division by it, and does
    // not count as reached although 0 of 0 words are written.
    const WritingGoalProgress none = WritingGoals::progress(-5, -1);
    EXPECT_EQ(none, (WritingGoalProgress{0, 0}));
    EXPECT_EQ(none.fraction(), 0);
    EXPECT_EQ(none.remaining(), 0);
    EXPECT_FALSE(none.isReached());
    EXPECT_EQ(none.label(), "0 of 0 words");

    const WritingGoalProgress halfway(1250, 2000);
    EXPECT_DOUBLE_EQ(halfway.fraction(), 0.625);
    EXPECT_EQ(halfway.remaining(), 750);
    EXPECT_FALSE(halfway.isReached());
    EXPECT_EQ(halfway.label(), "1,250 of 2,000 words");

    const WritingGoalProgress past(2500, 2000);
    // The fraction stops at 1 and the remainder at 0, while the label still shows the real count.
    EXPECT_EQ(past.fraction(), 1.0);
    EXPECT_EQ(past.remaining(), 0);
    EXPECT_TRUE(past.isReached());
    EXPECT_EQ(past.label(), "Goal reached: 2,500 of 2,000 words");

    EXPECT_EQ(WritingGoalProgress(1, 1).label(), "Goal reached: 1 of 1 words");
}

TEST_F(WritingGoalsTest, SprintClockAndLabel)
{
    const QDateTime start(QDate(2024, 3, 1), QTime(9, 0), QTimeZone::utc());
    // 25 minutes, a target of 500 words, and 1000 words already in the text when the sprint
    // starts.
    const WritingSprint sprint(start, 25, 500, 1000);
    EXPECT_EQ(sprint.duration, 1500);
    EXPECT_EQ(sprint.ends(), start.addSecs(1500));
    EXPECT_EQ(sprint.clock(start), "25:00");
    // Part seconds are dropped, so 1499.6 seconds left show as 24:59.
    EXPECT_EQ(sprint.clock(start.addMSecs(400)), "24:59");
    // 545 seconds are left, 9 minutes and 5 seconds. Seconds are padded to two digits and minutes
    // are not.
    EXPECT_EQ(sprint.clock(start.addSecs(1500 - 545)), "9:05");
    // The first argument is the text's total, from which the baseline is taken: 1180 - 1000 = 180.
    EXPECT_EQ(sprint.label(1180, start.addSecs(750)), u"12:30 \u00B7 180 of 500 words"_qs);
    EXPECT_FALSE(sprint.isOver(start.addSecs(1499)));

    const QDateTime end = start.addSecs(1500);
    // The end moment itself already counts as over, and later times stay at 0 instead of going
    // negative.
    EXPECT_TRUE(sprint.isOver(end));
    EXPECT_EQ(sprint.remaining(end), 0);
    EXPECT_EQ(sprint.remaining(end.addSecs(60)), 0);
    EXPECT_EQ(sprint.clock(end.addSecs(60)), "0:00");
    EXPECT_EQ(sprint.label(1412, end), "Sprint over: 412 of 500 words");

    // Text deleted during the sprint writes no negative words.
    EXPECT_EQ(sprint.wordsWritten(900), 0);
    EXPECT_EQ(sprint.progress(1250), (WritingGoalProgress{250, 500}));
}

TEST_F(WritingGoalsTest, SprintHoldsItsInputs)
{
    const QDateTime start(QDate(2024, 3, 1), QTime(9, 0), QTimeZone::utc());
    // The length is held between 1 and 180 minutes, that is 60 to 10,800 seconds.
    EXPECT_EQ(WritingSprint(start, 0, 0, 0).duration, 60);
    EXPECT_EQ(WritingSprint(start, 500, 0, 0).duration, 10'800);
    // The clock has no hours field, so minutes run past 59.
    EXPECT_EQ(WritingSprint(start, 180, 0, 0).clock(start), "180:00");

    const WritingSprint noTarget(start, 25, -10, -4);
    EXPECT_EQ(noTarget.targetWords, 0);
    EXPECT_EQ(noTarget.baselineWords, 0);
    // Without a target the label shows the bare count. One millisecond is enough to leave 25:00.
    EXPECT_EQ(noTarget.label(0, start.addMSecs(1)), u"24:59 \u00B7 0 words"_qs);
    EXPECT_EQ(noTarget.label(12345, start), u"25:00 \u00B7 12,345 words"_qs);
}

} // namespace
