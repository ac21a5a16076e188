/*
 * Feeds one sample text per diagram kind through recognition, layout, PNG and SVG output, then
 * repeats the samples on a thread pool and compares the SVG with what one thread made. The sample
 * list is shared by the first two tests, and its order matters because results are matched to
 * samples by index. The two tests after them build their own texts: some that hold nothing to
 * draw, and some with thousands of lines that must still give a scene.
 */
#include "QtPrinting.h"
#include "SvgCheck.h"
#include "TestSupport.h"
#include "MermaidReading/Mermaid.h"

#include <QFile>
#include <QImage>
#include <QtConcurrent/QtConcurrentMap>

#include <gtest/gtest.h>

#include <cmath>

// Sequence diagrams, gantt charts, git graphs, mind maps, timelines and user journeys through the
// front door with the bundled face: every sample becomes a scene whose content lies inside it,
// a PNG and a well-formed SVG, the same on any thread.

namespace {

struct Sample {
    const char *name;
    QString text;
    MermaidKind kind;
};

// Built on the first call and then handed out by reference; C++ runs that construction once even
// when threads race for it. Later calls see the same order, which the thread test needs to pair
// results with names.
const QList<Sample> &samples()
{
    static const QList<Sample> list{
        {"sequence",
         u"sequenceDiagram\n  autonumber\n  participant A as Alice\n  actor B as Bob\n  A->>B: Hello Bob, how are you?\n"
         u"  loop Every minute\n    B-->>A: Great!<br>Thanks\n    alt is sick\n      B->>B: Think\n    else is well\n"
         u"      B-)A: Fine\n    end\n  end\n  Note right of B: Rational thoughts<br/>prevail!\n"
         u"  Note over A,B: A typical interaction\n  rect rgb(0, 255, 0)\n    A-xB: Lost\n  end\n"
         u"  note left of A: far left"_qs,
         MermaidKind::sequence},
        {"gantt",
         u"gantt\n  title A Gantt Diagram\n  dateFormat YYYY-MM-DD\n  axisFormat %d %b\n  excludes weekends\n"
         u"  section Section\n  A task :done, a1, 2024-01-01, 30d\n  Another task :active, after a1, 20d\n"
         u"  section Another\n  Task in sec :crit, 2024-01-12, 12d\n  another task : 24d\n"
         u"  Release : milestone, m1, 2024-03-01, 0d"_qs,
         MermaidKind::gantt},
        {"git",
         u"gitGraph\n  commit id: \"init\"\n  commit\n  branch develop\n  checkout develop\n  commit tag: \"v0.1\"\n"
         u"  commit type: HIGHLIGHT\n  checkout main\n  merge develop id: \"merge-1\"\n  branch feature order: 1\n"
         u"  commit type: REVERSE\n  checkout main\n  cherry-pick id: \"init\"\n  commit msg: \"last\""_qs,
         MermaidKind::gitGraph},
        {"mindmap",
         u"mindmap\n  root((mindmap))\n    Origins\n      Long history\n      ::icon(fa fa-book)\n"
         u"      Popularisation\n        British popular psychology author Tony Buzan\n    Research\n"
         u"      On effectiveness<br/>and features\n      On Automatic creation\n    Tools\n"
         u"      Pen and paper\n      Mermaid\n    a{{Hexagon}}\n    b))Bang((\n    c[Square]"_qs,
         MermaidKind::mindmap},
        {"timeline",
         u"timeline\n  title History of Social Media Platform\n  section Early days\n"
         u"  2002 : LinkedIn\n  2004 : Facebook : Google\n  : Twitter at 10:30\n  section Later\n"
         u"  2005 : YouTube\n  2006 : A rather long event text that has to wrap over several lines"_qs,
         MermaidKind::timeline},
        {"journey",
         u"journey\n  title My working day\n  section Go to work\n    Make tea: 5: Me\n"
         u"    Go upstairs: 3: Me, Cat\n    Do work: 1: Me, Cat\n  section Go home\n"
         u"    Go downstairs: 5: Me\n    Sit down: 2: Me"_qs,
         MermaidKind::journey},
    };
    return list;
}

// A failed scene becomes an empty string, so the function can be mapped over plain texts. Two
// failures would compare equal; that the samples give a scene at all is asserted in the first
// test.
QString rendered(const QString &text)
{
    const auto scene = Mermaid::scene(text, MermaidStyle::print());
    return scene ? scene->svg(MermaidStyle::print()) : QString();
}

} // namespace

TEST(MermaidChartKinds, RenderThroughTheFrontDoor)
{
    for (const Sample &sample : samples()) {
        SCOPED_TRACE(sample.name);
        const auto diagram = Mermaid::recognise(sample.text);
        // The checks below dereference the result, so a failure ends the whole test here and later
        // samples are not tried.
        ASSERT_TRUE(diagram);
        EXPECT_EQ(diagram->kind, sample.kind);
        const auto scene = Mermaid::scene(sample.text, MermaidStyle::print());
        ASSERT_TRUE(scene);
        // QRectF counts its edges as inside, so content may touch the border. Lines are judged by
        // their points alone, without the pen's width.
        const QRectF bounds(QPointF(0, 0), scene->size);
        for (const auto &box : scene->boxes)
            EXPECT_TRUE(bounds.contains(box.frame)) << box.label.toStdString();
        for (const auto &line : scene->lines) {
            for (const QPointF &p : line.points)
                EXPECT_TRUE(bounds.contains(p));
        }
        // Whole sizes make the doubled size exact, so the pixel check below does not depend on
        // rounding.
        EXPECT_EQ(scene->size.width(), std::ceil(scene->size.width()));
        EXPECT_EQ(scene->size.height(), std::ceil(scene->size.height()));

        const auto png = scene->png(MermaidStyle::print(), 2);
        ASSERT_TRUE(png);
        const QImage image = QImage::fromData(*png, "PNG");
        EXPECT_EQ(image.size(), (scene->size * 2).toSize());
        QString error;
        const QString svg = scene->svg(MermaidStyle::print());
        EXPECT_TRUE(isWellFormedXml(svg, &error)) << error.toStdString();
        if (TestSupport::artifactsEnabled()) {
            QFile out(TestSupport::artifactPath(u"mermaid-%1.png"_qs.arg(QString::fromLatin1(sample.name))));
            if (out.open(QIODevice::WriteOnly))
                out.write(*png);
        }
    }
}

TEST(MermaidChartKinds, SameSceneOnEveryThread)
{
    QStringList texts;
    for (const Sample &sample : samples())
        texts.append(sample.text);
    QStringList expected;
    for (const QString &text : texts)
        expected.append(rendered(text));
    QStringList repeated;
    for (int round = 0; round < 8; ++round)
        repeated += texts;
    // blockingMapped returns once the work is done and keeps the input order. With 6 samples and 8
    // rounds there are 48 results, and result 13 belongs to sample 13 % 6 = 1, the gantt chart.
    const QStringList results = QtConcurrent::blockingMapped(repeated, rendered);
    for (qsizetype i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], expected[i % texts.size()]) << samples()[i % texts.size()].name;
}

TEST(MermaidChartKinds, NothingToDraw)
{
    for (const QString &text : {u"sequenceDiagram\ntitle Only a title"_qs, u"gantt\ndateFormat YYYY-MM-DD"_qs,
                                u"gitGraph\nbranch dev"_qs, u"mindmap\n%% nothing"_qs, u"timeline\ntitle T"_qs,
                                u"journey\nsection S"_qs})
        EXPECT_FALSE(Mermaid::scene(text, MermaidStyle::print())) << text.toStdString();
}

// Hostile texts within the front door's 5000 lines stay cheap and within the kinds' caps.
TEST(MermaidChartKinds, LargeInputsStayBounded)
{
    QStringList gantt{u"gantt"_qs, u"excludes weekends 2024-01-02"_qs};
    // Every task waits for the next one; only the last readable one has a date, so resolving
    // takes the whole budget of sweeps, and each resolved task walks its day cap.
    for (int i = 0; i < 1500; ++i)
        gantt.append(u"T%1 : t%1, after t%2, 99999d"_qs.arg(i).arg(i + 1));
    // Two lines come before T0, so T998 is at index 1000 and the anchor goes in at 1001, directly
    // behind the task that waits for its id t999. The 50 tasks counted below are T998 back to
    // T949.
    gantt.insert(2 + 999, u"Anchor : t999, 2024-01-01, 99999d"_qs);
    gantt.append(u"tickInterval 1second"_qs);
    const auto chart = Mermaid::scene(gantt.join(u'\n'), MermaidStyle::print());
    ASSERT_TRUE(chart);
    int bars = 0;
    for (const auto &box : chart->boxes)
        bars += box.band ? 0 : 1;
    EXPECT_EQ(bars, 51); // the anchor and the 50 tasks before it reached within the sweeps

    QStringList git{u"gitGraph"_qs};
    // Each third round opens a branch and tags a commit on it, which makes 400 branches and 1200
    // commits in total.
    for (int i = 0; i < 1200; ++i)
        git.append(i % 3 ? u"commit"_qs : u"branch b%1\ncommit tag: t%1"_qs.arg(i));
    const auto gitScene = Mermaid::scene(git.join(u'\n'), MermaidStyle::print());
    ASSERT_TRUE(gitScene);

    QStringList sequence{u"sequenceDiagram"_qs};
    // Odd rounds open loops that stay open until the 1000 end lines below, so they nest 1000 deep;
    // even rounds name two new participants each, 2000 in total.
    for (int i = 0; i < 2000; ++i)
        sequence.append(i % 2 ? u"loop l"_qs : u"P%1->>P%2: message %1"_qs.arg(i).arg(i + 1));
    for (int i = 0; i < 1000; ++i)
        sequence.append(u"end"_qs);
    EXPECT_TRUE(Mermaid::scene(sequence.join(u'\n'), MermaidStyle::print()));

    QStringList mindmap{u"mindmap"_qs};
    // Indents climb from 0 to 199 spaces and then start over, 20 times in total, so the tree is
    // deep and is also cut back to the first node's level again and again.
    for (int i = 0; i < 4000; ++i)
        mindmap.append(QString(i % 200, u' ') + u"node"_qs + QString::number(i));
    EXPECT_TRUE(Mermaid::scene(mindmap.join(u'\n'), MermaidStyle::print()));
}
