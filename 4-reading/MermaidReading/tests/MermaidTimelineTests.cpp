#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidGraphTestSupport.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidFlowchart.h"
#include "MermaidReading/MermaidTimeline.h"
#include "Platform/Regex.h"

#include <gtest/gtest.h>

#include <random>

// Numbers below use the fixed metrics at 13 points: a character is 7.8 wide (8.45 semibold), a
// line 15 high.

namespace {

std::optional<MermaidTimeline::Chart> timelineChart(const QString &body)
{
    return MermaidTimeline::parse(preparedLines(u"timeline\n"_qs + body));
}

MermaidScene timelineLayout(const QString &body)
{
    const auto scene = MermaidTimeline::scene(preparedLines(u"timeline\n"_qs + body), MermaidStyle::print());
    return scene ? *scene : MermaidScene{};
}

} // namespace

TEST(MermaidTimeline, Split)
{
    EXPECT_EQ(MermaidTimeline::split(u"2004 : Facebook : Google"), (QStringList{u"2004"_qs, u"Facebook"_qs, u"Google"_qs}));
    EXPECT_EQ(MermaidTimeline::split(u"10:30 Meeting"), (QStringList{u"10:30 Meeting"_qs}));
    EXPECT_EQ(MermaidTimeline::split(u"see http://x.org : site"), (QStringList{u"see http://x.org"_qs, u"site"_qs}));
    EXPECT_EQ(MermaidTimeline::split(u"2002 : : LinkedIn"), (QStringList{u"2002"_qs, QString(), u"LinkedIn"_qs}));
    EXPECT_EQ(MermaidTimeline::split(u"a:"), (QStringList{u"a"_qs, QString()}));
    EXPECT_EQ(MermaidTimeline::split(u"\"quoted\" :\tb"), (QStringList{u"quoted"_qs, u"b"_qs}));
}

// The linear splitter must cut exactly where the separator pattern matches.
TEST(MermaidTimeline, SplitAgreesWithPattern)
{
    const Regex separator = Regex::shared(uR"re(\s*:(?:\s+|$))re");
    const QString alphabet = u"ab :\t:\u2003"_qs;
    std::mt19937 random(11);
    std::uniform_int_distribution<int> letter(0, int(alphabet.size()) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int i = 0; i < 20000; ++i) {
        QString sample;
        const int n = length(random);
        for (int k = 0; k < n; ++k)
            sample += alphabet[letter(random)];
        QStringList expected;
        qsizetype start = 0;
        for (const Regex::Match &match : separator.matches(sample)) {
            expected.append(MermaidFlowchart::clean(QStringView(sample).mid(start, match.range.location - start)));
            start = match.range.end();
        }
        expected.append(MermaidFlowchart::clean(QStringView(sample).mid(start)));
        ASSERT_EQ(MermaidTimeline::split(sample), expected) << sample.toStdString();
    }
}

TEST(MermaidTimeline, Reading)
{
    auto c = timelineChart(u"title History\n: orphan\n2002 : : LinkedIn\n2004 : Facebook : Google\n: Twitter\n"
                           "section Later\n2010 : Instagram\nsection Empty\naccTitle: x\ntitle\nsection"_qs);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, u"History"_qs);
    EXPECT_EQ(c->sections, (QStringList{u"Later"_qs, u"Empty"_qs}));
    ASSERT_EQ(c->periods.size(), 5);
    EXPECT_EQ(c->periods[0], (MermaidTimeline::Period{u"2002"_qs, {u"LinkedIn"_qs}, std::nullopt}));
    EXPECT_EQ(c->periods[1].events, (QStringList{u"Facebook"_qs, u"Google"_qs, u"Twitter"_qs}));
    EXPECT_EQ(c->periods[2].section, 0);
    // A bare "title" or "section" is a period of that name, in the section read last.
    EXPECT_EQ(c->periods[3].title, u"title"_qs);
    EXPECT_EQ(c->periods[3].section, 1);
    EXPECT_EQ(c->periods[4].title, u"section"_qs);

    EXPECT_FALSE(timelineChart(u": a\n%% c"_qs));

    // The 301st period line is passed over; a continuation still feeds the 300th.
    QStringList body;
    for (int i = 0; i < 301; ++i)
        body.append(u"p"_qs + QString::number(i));
    body.append(u": late"_qs);
    c = timelineChart(body.join(u'\n'));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->periods.size(), MermaidTimeline::maxPeriods);
    EXPECT_EQ(c->periods.last().title, u"p299"_qs);
    EXPECT_EQ(c->periods.last().events, (QStringList{u"late"_qs}));

    QString many = u"p"_qs;
    for (int i = 0; i < 250; ++i)
        many += u" : e"_qs + QString::number(i);
    c = timelineChart(many);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->periods[0].events.size(), MermaidTimeline::maxEventsPerLine);
}

TEST(MermaidTimeline, Layout)
{
    WithFixedMetrics fixed;
    const MermaidScene scene = timelineLayout(u"2001 : a : b\n2002\nsection S\n2003 : c"_qs);
    // Short texts: columns 110 wide, 126 apart; fitting moves all 4 right (the axis starts at 12).
    QList<MermaidScene::Box> headers;
    for (const auto &box : scene.boxes) {
        if (box.labelBold)
            headers.append(box);
    }
    // One band (the periods before the section have none), then three headers.
    ASSERT_EQ(headers.size(), 4);
    const double bandH = 15 + 12;
    EXPECT_EQ(headers[0].frame, QRectF(2 * 126 + 16 + 4, 16, 110, bandH));
    EXPECT_EQ(headers[0].tint, 0);
    const double y = 16 + bandH + 12;
    EXPECT_EQ(headers[1].frame, QRectF(20, y, 110, 31));
    EXPECT_EQ(headers[1].tint, 0);
    EXPECT_EQ(headers[2].tint, 1); // no section: its own index
    EXPECT_EQ(headers[3].tint, 0);
    const double axisY = y + 31 + 18;
    EXPECT_EQ(scene.lines[0].points, (QList<QPointF>{{16, axisY}, {2 * 126 + 16 + 110 + 12 + 4, axisY}}));
    EXPECT_TRUE(scene.lines[0].arrowAtEnd);
    // Event cards under the axis, 10 apart; stems from the header to the last card or the axis.
    EXPECT_EQ(scene.boxes[4].frame, QRectF(20, axisY + 18, 110, 29));
    EXPECT_EQ(scene.boxes[5].frame, QRectF(20, axisY + 18 + 29 + 10, 110, 29));
    EXPECT_EQ(scene.lines[1].points, (QList<QPointF>{{75, y + 31}, {75, axisY + 18 + 29 + 10 + 29}}));
    EXPECT_TRUE(scene.lines[1].dashed);
    EXPECT_TRUE(scene.lines[1].faint);
    EXPECT_EQ(scene.lines[2].points.last().y(), axisY);
}

TEST(MermaidTimeline, ColumnWidths)
{
    WithFixedMetrics fixed;
    auto width = [](const QString &body) {
        const MermaidScene scene = timelineLayout(body);
        return scene.boxes.isEmpty() ? 0.0 : scene.boxes[0].frame.width();
    };
    EXPECT_EQ(width(u"a : b"_qs), 110);
    // A widest text of 100 (an event of 100 / 7.8 characters is not whole: 13 give 101.4 -> 102).
    EXPECT_EQ(width(u"a : "_qs + QString(13, u'e')), 102 + 24);
    // A word too long to wrap reaches 170: columns 194.
    EXPECT_EQ(width(u"a : "_qs + QString(30, u'e')), 194);
}
