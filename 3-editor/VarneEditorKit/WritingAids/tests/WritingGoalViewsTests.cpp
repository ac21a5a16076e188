/*
 * Tests the writing goal ring and its controls as plain widgets, with no window around them. The
 * ring is judged by its fraction, arc colour and one grabbed pixel; the controls by filling
 * fields, pressing buttons and comparing what the callbacks collected. Sprint time comes from a
 * ManualClock, so the countdown moves only when the test advances it.
 */
#include "VarneEditorKit/WritingAids/WritingGoalControls.h"
#include "VarneEditorKit/WritingAids/WritingGoalRing.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(WritingGoalRing, LineWidthsAndArcColours)
{
    EXPECT_EQ(WritingGoalRing::lineWidth(7), 1.5);
    EXPECT_EQ(WritingGoalRing::lineWidth(14), 2.0);
    const QColor track(Qt::gray), fill(Qt::blue), reached(Qt::green);
    // With a goal of 0 the fraction stays 0 and the arc keeps the fill colour, whatever has been
    // written.
    WritingGoalRing noTarget({50, 0}, 14, track, fill, reached);
    EXPECT_EQ(noTarget.progress().fraction(), 0);
    EXPECT_EQ(noTarget.arcColour(), fill);
    // 2500 of 2000 would be 1.25: the fraction is held at 1 and the arc takes the reached colour.
    WritingGoalRing over({2500, 2000}, 14, track, fill, reached);
    EXPECT_EQ(over.progress().fraction(), 1);
    EXPECT_EQ(over.arcColour(), reached);
    EXPECT_EQ(over.accessibleName(), u"Writing goal"_qs);

    // A full ring in the reached colour at the top of its circle.
    over.resize(over.sizeHint());
    const QImage image = over.grab().toImage();
    EXPECT_EQ(image.pixelColor(7, 1), reached);
}

TEST(WritingGoalControls, GoalField)
{
    QList<std::optional<qint64>> set;
    struct Case {
        QString typed;
        bool enabled;
        std::optional<qint64> value;
        QString after;
    };
    // Grouping commas are dropped, 3000000 is held to 1000000, and empty, zero or wordless input
    // reports nothing and stays as typed.
    for (const Case &c : {Case{u"1,500"_qs, true, 1500, u"1500"_qs}, Case{u"3000000"_qs, true, 1000000, u"1000000"_qs},
                          Case{QString(), false, {}, QString()}, Case{u"0"_qs, false, {}, u"0"_qs},
                          Case{u"many"_qs, false, {}, u"many"_qs}}) {
        set.clear();
        WritingGoalControls controls(std::nullopt, 10, std::nullopt, [&](std::optional<qint64> v) { set.append(v); },
                                     {}, {});
        EXPECT_EQ(controls.clearButton(), nullptr);
        controls.goalField()->setText(c.typed);
        EXPECT_EQ(controls.setButton()->isEnabled(), c.enabled) << c.typed.toStdString();
        // Return is sent even while the button is disabled, so the field has to refuse bad input
        // by itself.
        emit controls.goalField()->returnPressed();
        EXPECT_EQ(set, c.value ? QList<std::optional<qint64>>{c.value} : QList<std::optional<qint64>>{});
        EXPECT_EQ(controls.goalField()->text(), c.after);
    }
    WritingGoalControls withGoal(800, 1200, std::nullopt, [&](std::optional<qint64> v) { set.append(v); }, {}, {});
    EXPECT_EQ(withGoal.goalField()->text(), u"800"_qs);
    EXPECT_TRUE(withGoal.progressLabel()->text().startsWith(u"Goal reached: "));
    set.clear();
    withGoal.clearButton()->click();
    // Clearing reports one empty value, which differs from reporting nothing.
    EXPECT_EQ(set, QList<std::optional<qint64>>{std::nullopt});
    EXPECT_TRUE(withGoal.goalField()->text().isEmpty());
}

TEST(WritingGoalControls, SprintStartAndCountdown)
{
    QList<std::pair<qint64, qint64>> started;
    WritingGoalControls controls(std::nullopt, 0, std::nullopt, {},
                                 [&](qint64 m, qint64 w) { started.append({m, w}); }, {});
    EXPECT_EQ(controls.minutesField()->text(), u"25"_qs);
    // The number is read out of "45 min" and an empty words field counts as 0, which gives {45,
    // 0}.
    controls.minutesField()->setText(u"45 min"_qs);
    controls.sprintWordsField()->clear();
    controls.sprintButton()->click();
    controls.minutesField()->setText(u"500"_qs);
    controls.sprintWordsField()->setText(u"1,000"_qs);
    controls.sprintButton()->click();
    EXPECT_EQ(started, (QList<std::pair<qint64, qint64>>{{45, 0}, {500, 1000}}));
    // The twenty-digit number does not fit in a qint64 and must disable the button just as 0 does.
    for (const QString &bad : {u"0"_qs, u"none"_qs, u"99999999999999999999"_qs}) {
        controls.minutesField()->setText(bad);
        EXPECT_FALSE(controls.sprintButton()->isEnabled()) << bad.toStdString();
    }

    ManualClock clock;
    const WritingSprint sprint(clock.now(), 10, 500, 100);
    WritingGoalControls running(std::nullopt, 280, sprint, {}, {}, {}, clock);
    EXPECT_EQ(running.sprintButton()->text(), u"End Sprint"_qs);
    EXPECT_EQ(running.sprintLine()->text(), sprint.label(280, clock.now()));
    // One second past the 600 of a ten-minute sprint.
    clock.advance(601);
    running.tick();
    EXPECT_TRUE(running.sprintLine()->text().startsWith(u"Sprint over: "));
    EXPECT_EQ(running.sprintButton()->text(), u"End Sprint"_qs); // until drawn again
    WritingGoalControls over(std::nullopt, 280, sprint, {}, {}, {}, clock);
    EXPECT_EQ(over.sprintButton()->text(), u"Done"_qs);
}
