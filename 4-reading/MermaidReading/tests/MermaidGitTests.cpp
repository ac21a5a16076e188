#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidGraphTestSupport.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidGit.h"

#include <gtest/gtest.h>

// Numbers below use the fixed metrics at 13 points: a character is 7.8 wide (6.6 in the small
// face at 11 points), a line 15 high.

namespace {

using CommitKind = MermaidGit::Commit::Kind;


std::optional<MermaidGit::Graph> graph(const QString &body)
{
    return MermaidGit::parse(preparedLines(u"gitGraph\n"_qs + body));
}

MermaidScene gitLayout(const QString &body)
{
    const auto scene = MermaidGit::scene(preparedLines(u"gitGraph\n"_qs + body), MermaidStyle::print());
    return scene ? *scene : MermaidScene{};
}

// The centres of the commit dots, in commit order (branch boxes and tags are rounded).
QList<QPointF> dots(const MermaidScene &scene)
{
    QList<QPointF> centres;
    for (const auto &box : scene.boxes) {
        if (box.shape != MermaidScene::Shape::rounded && box.frame.width() >= 14)
            centres.append(box.frame.center());
    }
    return centres;
}

} // namespace

TEST(MermaidGit, ReadsBranchesMergesAndCherryPicks)
{
    const auto g = graph(u"commit id: \"A\"\nbranch dev\nCOMMIT id:B tag:v1\ncheckout main\ncommit msg: \"two words\"\n"
                         "merge dev id: M type: HIGHLIGHT\nswitch dev\ncherry-pick id: \"A\" tag: c1\n"
                         "branch main\ncheckout nowhere\nmerge dev\nmerge ghost\ncommit ID: x"_qs);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->branches.size(), 2);
    EXPECT_EQ(g->branches[1], (MermaidGit::Branch{u"dev"_qs, 1}));
    const auto &c = g->commits;
    ASSERT_EQ(c.size(), 6);
    EXPECT_EQ(c[0].label, u"A"_qs);
    EXPECT_TRUE(c[0].parents.isEmpty());
    EXPECT_EQ(c[1].lane, 1);
    EXPECT_EQ(c[1].parents, (QList<int>{0}));
    EXPECT_EQ(c[1].tag, u"v1"_qs);
    EXPECT_EQ(c[2].label, u"two words"_qs);
    EXPECT_EQ(c[2].parents, (QList<int>{0}));
    // The merge: our head, then theirs.
    EXPECT_EQ(c[3].kind, CommitKind::highlight);
    EXPECT_EQ(c[3].parents, (QList<int>{2, 1}));
    EXPECT_EQ(c[3].label, u"M"_qs);
    // The cherry-pick on dev copies A; its parent is dev's head.
    EXPECT_EQ(c[4].kind, CommitKind::cherryPick);
    EXPECT_EQ(c[4].lane, 1);
    EXPECT_EQ(c[4].parents, (QList<int>{1}));
    EXPECT_EQ(c[4].cherryFrom, 0);
    EXPECT_EQ(c[4].label, u"cherry-pick: A"_qs);
    EXPECT_EQ(c[4].tag, u"c1"_qs);
    // "branch main" and the unknown checkout leave dev current; merging dev into itself and an
    // unknown branch make nothing; attribute keys are matched with case, so "ID:" is no id.
    EXPECT_EQ(c[5].lane, 1);
    EXPECT_EQ(c[5].parents, (QList<int>{4}));
    EXPECT_FALSE(c[5].label);

    EXPECT_FALSE(graph(u"branch dev\ncheckout dev"_qs));
    EXPECT_FALSE(graph(QString()));
}

TEST(MermaidGit, MergeKindsAndOrders)
{
    const auto g = graph(u"branch first order: 0\nbranch above order:-1\nbranch late\ncommit type: reverse\n"
                         "checkout main\ncommit\nmerge late type: Reverse\nmerge first"_qs);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->branches[1].order, 0);
    EXPECT_EQ(g->branches[2].order, -1);
    EXPECT_EQ(g->branches[3].order, 3);
    EXPECT_EQ(g->commits[0].kind, CommitKind::reverse);
    EXPECT_TRUE(g->commits[0].parents.isEmpty()); // the branches were made before any commit
    EXPECT_EQ(g->commits[2].kind, CommitKind::reverse);
    EXPECT_EQ(g->commits[2].parents, (QList<int>{1, 0}));
    // "first" has no head: the merge is a commit with main's head as its one parent.
    ASSERT_EQ(g->commits.size(), 4);
    EXPECT_EQ(g->commits[3].kind, CommitKind::merge);
    EXPECT_EQ(g->commits[3].parents, (QList<int>{2}));
}

TEST(MermaidGit, CommitCap)
{
    QStringList body;
    for (int i = 0; i < 1001; ++i)
        body.append(u"commit id: c"_qs + QString::number(i));
    body.append(u"branch late"_qs);
    const auto g = graph(body.join(u'\n'));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->commits.size(), MermaidGit::maxCommits);
    EXPECT_EQ(g->commits.last().label, u"c999"_qs);
    EXPECT_EQ(g->branches.size(), 1); // every line after the cap is skipped
}

TEST(MermaidGit, RowsAndColumns)
{
    WithFixedMetrics fixed;
    // Without tags rows are 56 apart from 30; the name column is 20 + "main" (31.2, so 32).
    MermaidScene scene = gitLayout(u"commit\ncommit\nbranch dev\ncommit"_qs);
    QList<QPointF> centres = dots(scene);
    ASSERT_EQ(centres.size(), 3);
    const double first = 16 + 52 + 30;
    EXPECT_EQ(centres[0], QPointF(first, 30));
    EXPECT_EQ(centres[1], QPointF(first + 44, 30));
    EXPECT_EQ(centres[2], QPointF(first + 88, 86));
    // Branch boxes: the name column wide, 15 + 8 high, tinted by lane.
    EXPECT_EQ(scene.boxes[1].frame, QRectF(16, 86 - 11.5, 52, 23));
    EXPECT_EQ(scene.boxes[1].tint, 1);
    EXPECT_EQ(scene.boxes[1].label, u"dev"_qs);
    // Branch lines run from the name column to 30 past the last commit.
    EXPECT_EQ(scene.lines[0].points, (QList<QPointF>{{16 + 52 + 6, 30}, {first + 88 + 30, 30}}));
    EXPECT_TRUE(scene.lines[0].dashed);
    // The first parent on another row: down at the parent's column first.
    EXPECT_EQ(scene.lines[3].points, (QList<QPointF>{centres[1], {first + 44, 86}, centres[2]}));
    EXPECT_EQ(scene.lines[3].colourIndex, 1);

    // With a tag (even an empty one) rows are 78 apart from 52, and the tag widens its column.
    scene = gitLayout(u"commit\nbranch dev\ncommit tag: \"\"\ncommit tag: v1.0"_qs);
    centres = dots(scene);
    ASSERT_EQ(centres.size(), 3);
    EXPECT_EQ(centres[0].y(), 52);
    EXPECT_EQ(centres[1].y(), 130);
    // Half-widths: 0, then (0 + 16) / 2 = 8, then (32 + 16) / 2 = 24 ("v1.0" is 31.2, so 32).
    EXPECT_EQ(centres[1].x() - centres[0].x(), 44);
    EXPECT_EQ(centres[2].x() - centres[1].x(), 8 + 24 + 14);
    int tagBoxes = 0;
    for (const auto &box : scene.boxes) {
        if (box.label == u"v1.0") {
            ++tagBoxes;
            EXPECT_EQ(box.frame, QRectF(centres[2].x() - 16 - 8, 130 - 7 - 8 - 15 - 6, 48, 21));
        }
    }
    EXPECT_EQ(tagBoxes, 1);
}

TEST(MermaidGit, CommitShapesAndLines)
{
    WithFixedMetrics fixed;
    const MermaidScene scene = gitLayout(u"commit id: a\nbranch dev\ncommit type: HIGHLIGHT\ncommit type: reverse\n"
                                         "checkout main\nmerge dev\ncherry-pick id: a"_qs);
    // Branch boxes, then per commit its dots.
    const auto &boxes = scene.boxes;
    ASSERT_EQ(boxes.size(), 2 + 1 + 1 + 2 + 1 + 1);
    EXPECT_EQ(boxes[2].fillIndex, 0);
    EXPECT_EQ(boxes[3].shape, MermaidScene::Shape::rectangle);
    EXPECT_EQ(boxes[3].fillIndex, 1);
    EXPECT_EQ(boxes[4].fillIndex, 1);
    EXPECT_EQ(boxes[5].frame, boxes[4].frame.adjusted(4, 4, -4, -4));
    EXPECT_EQ(boxes[5].tint, 1);
    EXPECT_EQ(boxes[6].frame.width(), 16); // a merge dot has radius 8
    EXPECT_TRUE(boxes[6].strong);
    EXPECT_EQ(boxes[6].tint, 0);
    EXPECT_TRUE(boxes[7].strong);
    EXPECT_EQ(boxes[7].frame.width(), 14);

    // Lines: 2 branch lines; highlight <- a, reverse <- highlight; the merge's two parents; the
    // cherry-pick's parent and its dashed line from its source.
    ASSERT_EQ(scene.lines.size(), 2 + 1 + 1 + 2 + 2);
    const auto &merge = scene.lines[5];
    const QPointF m = boxes[6].frame.center();
    const QPointF r = boxes[4].frame.center();
    EXPECT_EQ(merge.points, (QList<QPointF>{r, {m.x(), r.y()}, m})); // along the parent's row first
    EXPECT_EQ(merge.colourIndex, 1);
    const auto &cherry = scene.lines[7];
    EXPECT_TRUE(cherry.dashed);
    EXPECT_TRUE(cherry.faint);
    EXPECT_FALSE(cherry.colourIndex);
    EXPECT_EQ(cherry.points.first(), boxes[2].frame.center());

    ASSERT_EQ(scene.labels.size(), 2);
    EXPECT_EQ(scene.labels[0].text, u"a"_qs);
    EXPECT_EQ(scene.labels[0].origin, QPointF(boxes[2].frame.center().x(), boxes[2].frame.center().y() + 7 + 4));
    EXPECT_TRUE(scene.labels[0].small);
    EXPECT_TRUE(scene.labels[0].secondary);
    EXPECT_EQ(scene.labels[1].text, u"cherry-pick: a"_qs);
}

TEST(MermaidGit, RowsFollowBranchOrder)
{
    WithFixedMetrics fixed;
    // "up" sorts above main (order -1); "level" (order 0) right below main, before "next".
    const QList<QPointF> centres =
        dots(gitLayout(u"branch next\ncommit\nbranch up order: -1\ncommit\nbranch level order: 0\ncommit\n"
                       "checkout main\ncommit"_qs));
    ASSERT_EQ(centres.size(), 4);
    EXPECT_EQ(centres[0].y(), 30 + 3 * 56); // next
    EXPECT_EQ(centres[1].y(), 30);          // up
    EXPECT_EQ(centres[2].y(), 30 + 2 * 56); // level
    EXPECT_EQ(centres[3].y(), 30 + 56);     // main
}
