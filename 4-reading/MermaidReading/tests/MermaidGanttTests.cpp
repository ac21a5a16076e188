/*
 * Exercises the Gantt reader, its date and tick arithmetic, and the scene made from a chart. Most
 * parsing tests pass a body through ganttChart, which adds the header and prepares the lines as
 * the front door does, and compare the resolved dates as UTC text. The scene tests install fixed
 * text metrics before laying anything out, so that positions can be worked out by hand. A fixture
 * changes the process time zone around each test, so a conversion through local time would shift
 * the expected values.
 */
#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidGraphTestSupport.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidGantt.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <ctime>

using namespace MermaidGantt;

namespace {

// Gives seconds since the epoch, so tests can step by a day by adding 86400; UTC has no clock
// changes to upset that.
Date utc(int year, int month, int day, int hour = 0, int minute = 0)
{
    return double(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch());
}

// A missing date becomes "none" rather than being dereferenced, so an unresolved task shows up as
// a readable mismatch. Seconds are not printed and would go unnoticed in a comparison.
QString iso(std::optional<Date> date)
{
    if (!date)
        return u"none"_qs;
    return QDateTime::fromSecsSinceEpoch(qint64(*date), Qt::UTC).toString(u"yyyy-MM-dd HH:mm"_qs);
}

std::optional<Chart> ganttChart(const QString &body)
{
    // The header is needed because preparedLines returns an empty list for text whose kind is not
    // recognised.
    return parse(preparedLines(u"gantt\n"_qs + body));
}

// "name start end" per task.
QStringList spans(const QString &body)
{
    // A failed parse leaves this list empty. Comparing whole lists reports that, but a test that
    // calls first() or last() on the result needs a body that parses.
    QStringList list;
    if (const auto c = ganttChart(body)) {
        for (const Task &task : c->tasks)
            list.append(task.name + u' ' + iso(task.start) + u" / "_qs + iso(task.end));
    }
    return list;
}

// Dates must not depend on the machine's time zone: every test here runs under one far from UTC.
class MermaidGanttTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // qgetenv returns an empty array both for an unset variable and for an empty one, so
        // whether it was set is kept separately and TearDown can restore either state.
        m_previous = qgetenv("TZ");
        m_hadPrevious = qEnvironmentVariableIsSet("TZ");
        // Auckland is 12 or 13 hours ahead of UTC. Midnight on 2024-01-01 read as local time would
        // be 11:00 on 2023-12-31 in UTC, so a slip changes even the day.
        qputenv("TZ", "Pacific/Auckland");
        tzset();
    }
    void TearDown() override
    {
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        // The C library must reread TZ after it is restored, or later tests in the process could
        // keep the Auckland rules.
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

} // namespace

TEST_F(MermaidGanttTest, ResolvesDependentTasks)
{
    // A lone field is the end: "Test : 1d" has no start of its own and begins where Build ended.
    EXPECT_EQ(spans(u"Design : d1, 2024-01-01, 3d\nBuild : after d1, 2d\nTest : 1d"_qs),
              (QStringList{u"Design 2024-01-01 00:00 / 2024-01-04 00:00"_qs,
                           u"Build 2024-01-04 00:00 / 2024-01-06 00:00"_qs,
                           u"Test 2024-01-06 00:00 / 2024-01-07 00:00"_qs}));
    // A reference to a later task waits for it over the sweeps.
    EXPECT_EQ(spans(u"A : after b, 1d\nB : b, 2024-03-01, 2d"_qs),
              (QStringList{u"A 2024-03-03 00:00 / 2024-03-04 00:00"_qs, u"B 2024-03-01 00:00 / 2024-03-03 00:00"_qs}));
    // Cycles leave their tasks unresolved; they are dropped.
    EXPECT_FALSE(ganttChart(u"A : a, after b, 1d\nB : b, after a, 1d"_qs));
    // Dropping the cycle does not spoil the rest of the chart: C still resolves.
    EXPECT_EQ(spans(u"A : a, after b, 1d\nB : b, after a, 1d\nC : 2024-01-01, 1d"_qs),
              (QStringList{u"C 2024-01-01 00:00 / 2024-01-02 00:00"_qs}));
    // An until that names no known task falls back to the start, giving a zero-length task; a
    // known one, as in the next check, ends at that task's start.
    EXPECT_EQ(spans(u"A : 2024-01-01, until x"_qs), (QStringList{u"A 2024-01-01 00:00 / 2024-01-01 00:00"_qs}));
    EXPECT_EQ(spans(u"A : 2024-01-01, until b\nB : b, 2024-01-05, 1d"_qs).first(),
              u"A 2024-01-01 00:00 / 2024-01-05 00:00"_qs);
    // With neither start nor duration, the milestone sits at the previous task's end, 2024-01-03.
    EXPECT_EQ(spans(u"A : 2024-01-01, 2d\nLaunch : milestone"_qs).last(), u"Launch 2024-01-03 00:00 / 2024-01-03 00:00"_qs);
    EXPECT_FALSE(ganttChart(QString()));
    EXPECT_FALSE(ganttChart(u"title T\ndateFormat YYYY-MM-DD\nsection S"_qs));
}

TEST_F(MermaidGanttTest, TaskLines)
{
    // Tags are read only from the front of the list. In Tidy2 the field t1 is not a tag, so it
    // ends them and becomes the id, which leaves "done" as the start and the date as the end. The
    // vert line makes no task, hence two tasks from three lines.
    auto c = ganttChart(u"Tidy : done, crit, t1, 2024-01-01, 1d\nTidy2 : t1, done, 2024-01-01, 1d\nV : vert, 2024-01-01"_qs);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->tasks.size(), 2);
    EXPECT_EQ(c->tasks[0].tags, (QSet<QString>{u"done"_qs, u"crit"_qs}));
    EXPECT_EQ(c->tasks[0].id, u"t1"_qs);
    EXPECT_TRUE(c->tasks[1].tags.isEmpty());
    EXPECT_EQ(c->tasks[1].id, u"t1"_qs);
    EXPECT_EQ(c->tasks[1].startSpec, u"done"_qs);
    EXPECT_EQ(c->tasks[1].endSpec, u"2024-01-01"_qs);
    // Its start is unreadable, so the previous end; its end is earlier, so it is zero-length.
    EXPECT_EQ(iso(c->tasks[1].start), u"2024-01-02 00:00"_qs);
    EXPECT_EQ(iso(c->tasks[1].end), u"2024-01-02 00:00"_qs);

    // "title: x" has a colon straight after the word, so it is read as a task named "title" in
    // section One. The last line has no colon and is ignored.
    c = ganttChart(u"section One\nA : 2024-01-01, 1d\ntitle: x\nsection Two\nB : 1d\nNo colon here"_qs);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->sections, (QStringList{u"One"_qs, u"Two"_qs}));
    ASSERT_EQ(c->tasks.size(), 3);
    EXPECT_EQ(c->tasks[1].name, u"title"_qs);
    EXPECT_EQ(c->tasks[1].section, 0);
    EXPECT_EQ(c->tasks[2].section, 1);

    QStringList many;
    // With the first task this makes 1002, so the reader has to stop at its cap and still return a
    // chart.
    for (int i = 0; i < 1001; ++i)
        many.append(u"T : 1h"_qs);
    c = ganttChart(u"A : 2024-01-01, 1h\n"_qs + many.join(u'\n'));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->tasks.size(), maxTasks);
}

TEST_F(MermaidGanttTest, EndsDurationsAndExcludes)
{
    struct Case {
        QString body;
        QString end;
    };
    // 2024-01-05 is a Friday: three days without weekends are the 5th, 8th and 9th, so the end is
    // the 10th. Only days and weeks stretch like this; 72h runs straight through. Inclusive ends
    // add a day to a written date but not to a duration. Months and years clamp to the last day of
    // a shorter month, and the half in 1.5M is dropped. Units are case-sensitive (m is minutes, M
    // months), an end before the start becomes the start, and 999999d is cut to 100000 days.
    // Neither "sun" nor "2024-1-8" excludes anything.
    const QList<Case> cases{
        {u"inclusiveEndDates\nA : 2024-01-01, 2024-01-03"_qs, u"2024-01-04 00:00"_qs},
        {u"inclusiveEndDates\nA : 2024-01-01, 3d"_qs, u"2024-01-04 00:00"_qs},
        {u"excludes weekends\nA : 2024-01-05, 3d"_qs, u"2024-01-10 00:00"_qs},
        {u"excludes weekends\nA : 2024-01-05, 72h"_qs, u"2024-01-08 00:00"_qs},
        {u"excludes saturday,Sunday 2024-01-08\nA : 2024-01-05, 3d"_qs, u"2024-01-11 00:00"_qs},
        {u"excludes weekends\nA : 2024-01-06, 1w"_qs, u"2024-01-17 00:00"_qs},
        {u"excludes sun 2024-1-8\nA : 2024-01-05, 3d"_qs, u"2024-01-08 00:00"_qs},
        {u"A : 2024-03-10, 2024-03-01"_qs, u"2024-03-10 00:00"_qs},
        {u"A : 2024-01-31, 1M"_qs, u"2024-02-29 00:00"_qs},
        {u"A : 2024-01-01, 1.5M"_qs, u"2024-02-01 00:00"_qs},
        {u"A : 2024-02-29, 1y"_qs, u"2025-02-28 00:00"_qs},
        {u"A : 2024-01-01, 90m"_qs, u"2024-01-01 01:30"_qs},
        {u"A : 2024-01-01, 1 d"_qs, u"2024-01-02 00:00"_qs},
        {u"A : 2024-01-01, 1D"_qs, u"2024-01-01 00:00"_qs}, // not a duration, not a date
        {u"A : 2024-01-01, 999999d"_qs, iso(utc(2024, 1, 1) + 100000.0 * 86400)},
        {u"dateFormat DD/MM/YYYY\nA : 05/01/2024, 06/01/2024"_qs, u"2024-01-06 00:00"_qs},
    };
    for (const Case &c : cases) {
        const auto parsed = ganttChart(c.body);
        ASSERT_TRUE(parsed) << c.body.toStdString();
        // Only the first task's end is compared, so each body needs just one task.
        EXPECT_EQ(iso(parsed->tasks.first().end), c.end) << c.body.toStdString();
    }
}

TEST_F(MermaidGanttTest, DateFormats)
{
    // The default format has no time of day, yet a date followed by a time is still read.
    EXPECT_EQ(spans(u"Meeting : 2024-01-01 10:00, 2h"_qs), (QStringList{u"Meeting 2024-01-01 10:00 / 2024-01-01 12:00"_qs}));
    EXPECT_EQ(spans(u"dateFormat YYYY-MM-DD HH:mm\nMeeting : 2024-01-01 10:00, 2h"_qs),
              (QStringList{u"Meeting 2024-01-01 10:00 / 2024-01-01 12:00"_qs}));
    // X reads a number as seconds since the epoch, so 86400 is one day after 1970-01-01; B shows
    // that a plain date is still accepted under it. The lower-case x below counts milliseconds.
    EXPECT_EQ(spans(u"dateFormat X\nA : 86400, 1d\nB : 2024-01-01, 1d"_qs),
              (QStringList{u"A 1970-01-02 00:00 / 1970-01-03 00:00"_qs, u"B 2024-01-01 00:00 / 2024-01-02 00:00"_qs}));
    EXPECT_EQ(spans(u"dateFormat x\nA : 86400000, 1d"_qs).first(), u"A 1970-01-02 00:00 / 1970-01-03 00:00"_qs);
    EXPECT_EQ(spans(u"A : 2024-01-01T08:30:00, 1h"_qs).first(), u"A 2024-01-01 08:30 / 2024-01-01 09:30"_qs);
    // Out of range or not finite: unreadable, so there is no start.
    EXPECT_FALSE(ganttChart(u"dateFormat X\nA : 1e300, 1d"_qs));
    EXPECT_FALSE(ganttChart(u"dateFormat X\nA : nan, 1d"_qs));

    EXPECT_EQ(DateParser::convert(u"YYYY-MM-DD"), u"yyyy-MM-dd"_qs);
    EXPECT_EQ(DateParser::convert(u"DD/MM/YYYY HH:mm"), u"dd/MM/yyyy HH:mm"_qs);
    // Letters that are not part of a format token are put in quotes, so that Qt prints them
    // literally: the "o" of "Do" becomes 'o'.
    EXPECT_EQ(DateParser::convert(u"Do MMM YY, h:mm:ss.SSS A"), u"d'o' MMM yy, h:mm:ss.SSS a"_qs);
    // Square brackets do not act as quoting here: they pass through, and each Q is quoted by
    // itself.
    EXPECT_EQ(DateParser::convert(u"[Q]Q"), u"['Q']'Q'"_qs);
}

TEST_F(MermaidGanttTest, TickIntervals)
{
    // Weeks are turned into days, so two weeks come back as 14 days.
    EXPECT_EQ(tickInterval(u"2 weeks"), (std::pair{Unit::day, qint64(14)}));
    EXPECT_EQ(tickInterval(u"1day"), (std::pair{Unit::day, qint64(1)}));
    EXPECT_EQ(tickInterval(u"3months"), (std::pair{Unit::month, qint64(3)}));
    // Unit names are matched with case, the count must be above zero, and milliseconds and years
    // are not accepted.
    EXPECT_FALSE(tickInterval(u"1 Day"));
    EXPECT_FALSE(tickInterval(u"0 day"));
    EXPECT_FALSE(tickInterval(u"100 millisecond"));
    EXPECT_FALSE(tickInterval(u"1 year"));
    EXPECT_FALSE(tickInterval(u"99999999999999999999 day"));
    // This count fits in 64 bits, but multiplying it by seven for days would overflow, so it is
    // refused too.
    EXPECT_FALSE(tickInterval(u"2000000000000000000 week"));

    // An invalid value clears an earlier valid one.
    auto c = ganttChart(u"tickInterval 1day\ntickInterval 5 parsecs\nA : 2024-01-01, 1d"_qs);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->tick);
}

TEST_F(MermaidGanttTest, TickDates)
{
    // A fixed daily interval over three years gives the first 200 days.
    const QList<Date> daily = tickDates(utc(2024, 1, 1), utc(2027, 1, 1), std::pair{Unit::day, qint64(1)}, 5);
    // The maximum of 5 passed above does not restrict a fixed interval; the cap of 200 does. The
    // start is itself a tick, so the last lies 199 days after it.
    ASSERT_EQ(daily.size(), 200);
    EXPECT_EQ(daily.first(), utc(2024, 1, 1));
    EXPECT_EQ(daily.last(), utc(2024, 1, 1) + 199 * 86400.0);

    // The automatic choice takes the finest interval within the maximum, starting at the floored
    // first date: from 10:20 the hourly grid starts at 11:00.
    EXPECT_EQ(tickDates(utc(2024, 1, 1, 10, 20), utc(2024, 1, 1, 14, 0), std::nullopt, 4),
              (QList<Date>{utc(2024, 1, 1, 11), utc(2024, 1, 1, 12), utc(2024, 1, 1, 13), utc(2024, 1, 1, 14)}));
    // Flooring 31 January to the month gives 1 January, which lies before the range and is left
    // out; three monthly ticks remain, just within the maximum.
    EXPECT_EQ(tickDates(utc(2024, 1, 31), utc(2024, 4, 30), std::nullopt, 3),
              (QList<Date>{utc(2024, 2, 1), utc(2024, 3, 1), utc(2024, 4, 1)}));
    // Even 50-year steps give too many ticks: the two ends.
    const Date far = utc(2024, 1, 1) + 1000 * 365.25 * 86400;
    EXPECT_EQ(tickDates(utc(2024, 1, 1), far, std::nullopt, 2), (QList<Date>{utc(2024, 1, 1), far}));
}

TEST_F(MermaidGanttTest, AxisLabelFormat)
{
    struct Case {
        Date date;
        QString pattern;
        QString text;
    };
    // An unknown letter such as %Q is kept with its percent sign, while a lone percent sign at the
    // end is dropped. %e is not padded but %m is, midnight is 12 AM, and 1 February is day 032 of
    // the year.
    const QList<Case> cases{
        {utc(2024, 1, 5), u"%d %b"_qs, u"05 Jan"_qs},
        {utc(2024, 1, 5), u"%e.%m."_qs, u"5.01."_qs},
        {utc(2024, 1, 5, 13), u"%I %p"_qs, u"01 PM"_qs},
        {utc(2024, 1, 5, 0), u"%I %p"_qs, u"12 AM"_qs},
        {utc(2024, 2, 1), u"%j"_qs, u"032"_qs},
        {utc(2024, 2, 1), u"%Q %%"_qs, u"%Q %"_qs},
        {utc(2024, 2, 1), u"%Y-%m-%d %"_qs, u"2024-02-01 "_qs},
        {utc(2024, 9, 8, 7, 6), u"%A %a %B %y %H:%M:%S"_qs, u"Sunday Sun September 24 07:06:00"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(format(c.date, c.pattern), c.text) << c.pattern.toStdString();
}

TEST_F(MermaidGanttTest, SceneWithoutSections)
{
    WithFixedMetrics fixed;
    const auto scene = MermaidGantt::scene(preparedLines(u"gantt\nA : 2024-01-01, 0d"_qs), MermaidStyle::print());
    ASSERT_TRUE(scene);
    // Label column 0, chart left 16, rows 27 high from 16, bars 19 high. The first tick's label
    // is centred on chart left, so fitting moves everything right by half its width (in the
    // regular face: 10 x 7.8 / 2 = 39), to keep that label 16 from the edge.
    const double dx = 39;
    ASSERT_EQ(scene->boxes.size(), 2);
    const auto &band = scene->boxes[0];
    EXPECT_TRUE(band.band);
    EXPECT_EQ(band.tint, 0);
    EXPECT_EQ(band.frame, QRectF(16 + dx, 16, 560, 27));
    const auto &bar = scene->boxes[1];
    // A task without length still gets a bar 3 wide. Half the row less half the bar, 13.5 - 9.5,
    // puts its top 4 below the row's top.
    EXPECT_EQ(bar.frame, QRectF(16 + dx, 16 + 13.5 - 9.5, 3, 19));
    EXPECT_TRUE(bar.label.isEmpty());
    const auto &name = scene->labels.last();
    EXPECT_EQ(name.text, u"A"_qs);
    // The name does not fit in the bar, so it starts 6 to the right of it; 7.5 is half of a 15
    // high line, which centres it on the row.
    EXPECT_EQ(name.origin, QPointF(16 + dx + 3 + 6, 16 + 13.5 - 7.5));
    EXPECT_EQ(name.alignment, MermaidScene::Label::Alignment::left);
    // One day at six-hour ticks ("2024-01-01" in the small face is 66 wide: at most 6 ticks).
    QStringList ticks;
    for (const auto &label : scene->labels) {
        if (label.small)
            ticks.append(label.text);
    }
    // The axis spans a full day although the only task has no length. Ticks at 0, 6, 12, 18 and 24
    // hours make five, as both ends count.
    EXPECT_EQ(ticks.size(), 5);
    EXPECT_EQ(scene->lines.last().points, (QList<QPointF>{{16 + dx, 43}, {576 + dx, 43}}));
}

TEST_F(MermaidGanttTest, SceneSectionsTintsAndNames)
{
    WithFixedMetrics fixed;
    const QString text = u"gantt\ntitle Plan\nA0 : 2024-01-01, 1d\nsection Alpha\nA : crit, done, 2024-01-01, 10d\n"
                         "section Beta\nB : active, 1d\nsection Gamma\nC : 2024-01-10, 1d\n"
                         "D : milestone, 2024-01-11, 0d"_qs;
    const auto scene = MermaidGantt::scene(preparedLines(text), MermaidStyle::print());
    ASSERT_TRUE(scene);
    QList<MermaidScene::Box> bands;
    QList<MermaidScene::Box> bars;
    // Splitting the boxes keeps their order, so the indexes below follow the sections for bands
    // and the tasks for bars.
    for (const auto &box : scene->boxes)
        (box.band ? bands : bars).append(box);
    ASSERT_EQ(bands.size(), 4);
    EXPECT_EQ(bands[0].tint, 0); // before the first section
    EXPECT_EQ(bands[1].tint, 0);
    EXPECT_EQ(bands[2].tint, 5);
    EXPECT_EQ(bands[3].tint, 0);
    // Gamma holds two tasks, and they share one band two rows high.
    EXPECT_EQ(bands[3].frame.height(), 2 * 27);
    ASSERT_EQ(bars.size(), 5);
    // A carries both crit and done and gets tint 3; B, which is active, keeps tint 0 but is strong
    // as well.
    EXPECT_EQ(bars[1].tint, 3);
    EXPECT_TRUE(bars[1].strong);
    EXPECT_EQ(bars[1].label, u"A"_qs); // wide enough to hold its name
    EXPECT_EQ(bars[2].tint, 0);
    EXPECT_TRUE(bars[2].strong);
    EXPECT_EQ(bars[4].shape, MermaidScene::Shape::diamond);
    EXPECT_EQ(bars[4].frame.width(), bars[4].frame.height());
    // Section names: the column is the widest name in semibold (5 x 8.45 = 42.25, so 43) + 24.
    QStringList sectionNames;
    for (const auto &label : scene->labels) {
        if (label.secondary && label.bold)
            sectionNames.append(label.text);
    }
    EXPECT_EQ(sectionNames, (QStringList{u"Alpha"_qs, u"Beta"_qs, u"Gamma"_qs}));
    // The 67 wide name column, a gap of 16 and the 560 wide chart add up to 643; leaving out the
    // 16 margin at the left gives 627.
    EXPECT_EQ(bands[0].frame.width(), 43 + 24 + 16 + 560 - 16);
    EXPECT_EQ(scene->labels.first().text, u"Plan"_qs);
}

TEST_F(MermaidGanttTest, NamesOutsideBars)
{
    WithFixedMetrics fixed;
    // B ends at the chart's right end, so its name goes left of its bar, right-aligned.
    const auto scene = MermaidGantt::scene(
        preparedLines(u"gantt\nA : 2024-01-01, 1d\nA long task name : 2024-01-10, 1d"_qs), MermaidStyle::print());
    ASSERT_TRUE(scene);
    const auto &name = scene->labels.last();
    EXPECT_EQ(name.text, u"A long task name"_qs);
    EXPECT_EQ(name.alignment, MermaidScene::Label::Alignment::right);
    // A right-aligned label's origin is its right edge, so the gap of 6 holds whatever the name's
    // width.
    EXPECT_EQ(name.origin.x(), scene->boxes.last().frame.left() - 6);
}

TEST_F(MermaidGanttTest, ExcludedDatesAcrossTheCalendarChange)
{
    // Day arithmetic and the calendar agree: the day before 1582-10-15 is the Julian 1582-10-04.
    const Calendar calendar;
    const DateParser parser(u"YYYY-MM-DD");
    const auto first = parser.date(u"1582-10-15");
    ASSERT_TRUE(first);
    Excludes excludes;
    // Commas and spaces both separate the dates.
    excludes.add(u"1582-10-04,1582-10-15 2024-01-08");
    EXPECT_TRUE(excludes.excludes(*first + 3600, calendar));
    // An hour before midnight on the 15th is 23:00 on 4 October, because the ten skipped dates
    // take up no time. A calendar that extends the Gregorian rules backwards would call it the
    // 14th, and the exclusion would not match.
    EXPECT_TRUE(excludes.excludes(*first - 3600, calendar));
    EXPECT_FALSE(excludes.excludes(*first + 86400, calendar));
    EXPECT_TRUE(excludes.excludes(utc(2024, 1, 8, 23, 59), calendar));
    EXPECT_FALSE(excludes.excludes(utc(2024, 1, 9), calendar));
    EXPECT_EQ(format(*first - 3600, u"%Y-%m-%d %a"), u"1582-10-04 Thu"_qs);
}
