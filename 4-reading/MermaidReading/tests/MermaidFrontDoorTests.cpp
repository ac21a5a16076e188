/*
 * Checks the entry points that take a whole diagram text: finding its kind, preparing its lines,
 * building a scene and naming its first word. The tests call the static Mermaid functions directly
 * and share only a small line-repeating helper. Together they fix the order of work: comments,
 * front matter and leading blank lines go first, then the first word decides the kind and the
 * remaining lines are counted against the limit.
 */
#include "QtPrinting.h"
#include "MermaidReading/Mermaid.h"

#include <gtest/gtest.h>

namespace {

QString repeatedLines(const QString &line, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(line);
    // Joining leaves no trailing line feed, so the result has exactly count lines; the limit test
    // below relies on that.
    return lines.join(u'\n');
}

} // namespace

TEST(MermaidFrontDoor, RecognisesKindsAfterNormalising)
{
    struct Case {
        QString text;
        std::optional<MermaidKind> kind;
    };
    // The first word is matched without regard to case and may end in one colon, but "pie::"
    // fails. Front matter that is never closed is not skipped, so the gantt line inside it is not
    // found.
    const QList<Case> cases{
        {u"%%{init: {'theme': 'dark'}}%%\ngraph TD\nA-->B"_qs, MermaidKind::flowchart},
        {u"---\ntitle: Plan\n---\ngantt\ntitle x"_qs, MermaidKind::gantt},
        {u"---\ntitle: Plan\ngantt"_qs, std::nullopt},
        {u"\n\n   pie\n\"a\": 1"_qs, MermaidKind::pie},
        {u"flowchart: LR"_qs, MermaidKind::flowchart},
        {u"Flowchart"_qs, MermaidKind::flowchart},
        {u"graph\tTD"_qs, MermaidKind::flowchart},
        {u"stateDiagram-v2"_qs, MermaidKind::state},
        {u"gitGraph:"_qs, MermaidKind::gitGraph},
        {u"ERDIAGRAM"_qs, MermaidKind::entityRelationship},
        {u"classDiagram-v2"_qs, MermaidKind::classDiagram},
        {u"sequenceDiagram"_qs, MermaidKind::sequence},
        {u"mindmap\r\n  root"_qs, MermaidKind::mindmap},
        {u"timeline"_qs, MermaidKind::timeline},
        {u"journey"_qs, MermaidKind::journey},
        {u"flowchart-elk TD"_qs, MermaidKind::flowchart},
        {u"info"_qs, std::nullopt},
        {u"quadrantChart"_qs, std::nullopt},
        {u"pie::"_qs, std::nullopt},
        {u""_qs, std::nullopt},
        {u"  \n\t\n"_qs, std::nullopt},
        {u"%% only a comment"_qs, std::nullopt},
        {u"---\ntitle: only\n---\n"_qs, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto diagram = Mermaid::recognise(c.text);
        EXPECT_EQ(diagram ? std::optional(diagram->kind) : std::nullopt, c.kind) << c.text.toStdString();
    }
}

TEST(MermaidFrontDoor, LinesHandedToTheBuilder)
{
    const auto diagram = Mermaid::recognise(u"%% c\n  graph\tTD  \n\tA-->B\n  %% inner comment\n  B-->C\n"_qs);
    ASSERT_TRUE(diagram);
    // Each tab becomes four spaces, indented comment lines vanish, and the final line feed leaves
    // an empty last line. The first line loses its indentation while later ones keep theirs.
    EXPECT_EQ(diagram->lines, (QStringList{u"graph    TD"_qs, u"    A-->B"_qs, u"  B-->C"_qs, u""_qs}));
}

TEST(MermaidFrontDoor, LineLimitCountsAfterCommentsAndFrontMatter)
{
    const QString comments = repeatedLines(u"%% note"_qs, 300);
    const QString frontMatter = u"---\ntitle: t\n---\n"_qs;
    // The pie line and 4999 entries make 5000 lines, the most that is accepted; the front matter
    // and 300 comments do not count.
    const QString atLimit = frontMatter + comments + u"\npie\n"_qs + repeatedLines(u"\"a\": 1"_qs, 4999);
    const auto diagram = Mermaid::recognise(atLimit);
    ASSERT_TRUE(diagram);
    EXPECT_EQ(diagram->lines.size(), 5000);
    EXPECT_TRUE(Mermaid::scene(atLimit, MermaidStyle::print()).has_value());

    const QString overLimit = atLimit + u"\n\"a\": 1"_qs;
    EXPECT_FALSE(Mermaid::recognise(overLimit).has_value());
    EXPECT_FALSE(Mermaid::scene(overLimit, MermaidStyle::print()).has_value());
}

TEST(MermaidFrontDoor, SceneRoutesByKind)
{
    EXPECT_TRUE(Mermaid::scene(u"pie\n\"Dogs\": 3"_qs, MermaidStyle::print()).has_value());
    // The kind is recognised here, but a pie without entries gives no scene.
    EXPECT_FALSE(Mermaid::scene(u"pie"_qs, MermaidStyle::print()).has_value());
    EXPECT_FALSE(Mermaid::scene(u"info"_qs, MermaidStyle::print()).has_value());
}

TEST(MermaidFrontDoor, KindNamesTheFirstWordAsWritten)
{
    EXPECT_EQ(Mermaid::kind(u""_qs), u"diagram"_qs);
    EXPECT_EQ(Mermaid::kind(u"---\ntitle: t\n---\n    sequenceDiagram\n  A->>B: hi"_qs), u"sequenceDiagram"_qs);
    // The colon stays in the name, although recognition ignores it.
    EXPECT_EQ(Mermaid::kind(u"gitGraph:"_qs), u"gitGraph:"_qs);
    EXPECT_EQ(Mermaid::kind(u"%% x\n\nquadrantChart\n"_qs), u"quadrantChart"_qs);
    EXPECT_EQ(Mermaid::kind(u"  info  extra"_qs), u"info"_qs);
    EXPECT_EQ(Mermaid::kind(u"%% only\n"_qs), u"diagram"_qs);
}

TEST(MermaidFrontDoor, IsMermaidForwards)
{
    EXPECT_TRUE(Mermaid::isMermaid(u"Mermaid extra"));
    EXPECT_FALSE(Mermaid::isMermaid(u"{mermaid}"));
}
