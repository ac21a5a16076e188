/*
 * Tests sequence diagrams at two stages: reading source lines into participants and events, and
 * laying those out as a scene of boxes, lines and labels. The reading tests go through reading and
 * check names, arrows, numbering and blocks; the layout tests go through sequenceLayout and check
 * coordinates. A layout test creates WithFixedMetrics before it lays anything out, because its
 * expected numbers depend on those text sizes. The line matcher is also compared with a regular
 * expression on random input.
 */
#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidGraphTestSupport.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidSequence.h"
#include "Platform/Regex.h"
#include "SceneText.h"

#include <gtest/gtest.h>

#include <random>

// Numbers below use the fixed metrics at 13 points: a line is 15 high, a character 7.8 wide (the
// small face at 11 points: 6.6 wide, 13 high); a header box is 15 + 20 = 35 high.

namespace {

using EventKind = MermaidSequence::Event::Kind;
using EndMark = MermaidScene::Line::EndMark;


// Puts the header line in front, so a test's body starts on the second line of the source.
MermaidSequence::Reading reading(const QString &body)
{
    return MermaidSequence::read(preparedLines(u"sequenceDiagram\n"_qs + body));
}

// A diagram that yields no scene becomes an empty one here. Tests that index into boxes or lines
// therefore assert the count first, and a missing scene shows up as a wrong count.
MermaidScene sequenceLayout(const QString &body)
{
    const auto scene = MermaidSequence::scene(preparedLines(u"sequenceDiagram\n"_qs + body), MermaidStyle::print());
    return scene ? *scene : MermaidScene{};
}

// One entry per message, with "-" for a message that has no number. Other events are left out, so
// positions in the list count messages only.
QStringList numbers(const MermaidSequence::Reading &r)
{
    QStringList list;
    for (const auto &event : r.events) {
        if (event.kind == EventKind::message)
            list.append(event.number.value_or(u"-"_qs));
    }
    return list;
}

// Picks out headers by their rounded shape. They come in pairs, a participant's top box and then
// its bottom box, so frames 0 and 2 are the top boxes of the first two participants.
QList<QRectF> headerFrames(const MermaidScene &scene)
{
    QList<QRectF> frames;
    for (const auto &box : scene.boxes) {
        if (box.shape == MermaidScene::Shape::rounded)
            frames.append(box.frame);
    }
    return frames;
}

} // namespace

TEST(MermaidSequence, ParticipantsAndDisplayNames)
{
    auto r = reading(u"participant A as Alice\nA->>B: hi\nB->>C: x\nparticipant C as \"Carol\""_qs);
    EXPECT_EQ(r.participants, (QStringList{u"A"_qs, u"B"_qs, u"C"_qs}));
    EXPECT_EQ(r.displayText(u"A"_qs), u"Alice"_qs);
    EXPECT_EQ(r.displayText(u"B"_qs), u"B"_qs);
    EXPECT_EQ(r.displayText(u"C"_qs), u"Carol"_qs); // declared later: earlier place, later name

    // Keywords match in either case, but the alias word must be a lower-case "as": with "AS" the
    // whole rest of the line becomes the name. Names themselves are case-sensitive, so "a" and "A"
    // are two participants.
    r = reading(u"Participant X\nACTOR Y\nparticipant A AS Alice\na->>A: x"_qs);
    EXPECT_EQ(r.participants, (QStringList{u"X"_qs, u"Y"_qs, u"A AS Alice"_qs, u"a"_qs, u"A"_qs}));
    EXPECT_TRUE(r.displayNames.isEmpty());

    // Only the first line counts. "A->>B" has no colon and so is no message, which is why B does
    // not become a participant; Q is not added either.
    r = reading(u"A->>A: self\nA->>B\nactivate A\ntitle Hello\nbox Aqua\ncreate participant Q"_qs);
    EXPECT_EQ(r.participants, (QStringList{u"A"_qs}));
    ASSERT_EQ(r.events.size(), 1);
    EXPECT_EQ(r.events[0].from, u"A"_qs);
    EXPECT_EQ(r.events[0].to, u"A"_qs);

    // Nothing but comments, titles and ignored statements: no diagram.
    EXPECT_FALSE(MermaidSequence::scene(preparedLines(u"sequenceDiagram"_qs), MermaidStyle::print()));
    EXPECT_FALSE(MermaidSequence::scene(preparedLines(u"sequenceDiagram\n%% c\ntitle T\nactivate A"_qs),
                                        MermaidStyle::print()));
}

TEST(MermaidSequence, MessageArrows)
{
    // An empty mark stands for a plain line end, as in "->" and "-->".
    struct Case {
        QString line;
        bool dashed;
        std::optional<EndMark> mark;
        QString from, to, text;
    };
    // Two dashes make the line dashed, and the characters after them choose the mark: ">>" arrow,
    // ">" none, "x" cross, ")" open. A "+" or "-" before the receiver is dropped, and <br> becomes
    // a line break in the text.
    const QList<Case> cases{
        {u"A->>+B: hi"_qs, false, EndMark::Kind::arrow, u"A"_qs, u"B"_qs, u"hi"_qs},
        {u"A-->>B: hi"_qs, true, EndMark::Kind::arrow, u"A"_qs, u"B"_qs, u"hi"_qs},
        {u"A->B: hi"_qs, false, std::nullopt, u"A"_qs, u"B"_qs, u"hi"_qs},
        {u"A-->B: hi"_qs, true, std::nullopt, u"A"_qs, u"B"_qs, u"hi"_qs},
        {u"A-xB: lost"_qs, false, EndMark::Kind::cross, u"A"_qs, u"B"_qs, u"lost"_qs},
        {u"A--)B: async"_qs, true, EndMark::Kind::open, u"A"_qs, u"B"_qs, u"async"_qs},
        {u"Big Al  -->>- Bob :  two<br>lines"_qs, true, EndMark::Kind::arrow, u"Big Al"_qs, u"Bob"_qs,
         u"two\nlines"_qs},
        {u"A->>B:"_qs, false, EndMark::Kind::arrow, u"A"_qs, u"B"_qs, QString()},
    };
    for (const Case &c : cases) {
        const auto r = reading(c.line);
        ASSERT_EQ(r.events.size(), 1) << c.line.toStdString();
        const auto &event = r.events[0];
        EXPECT_EQ(event.kind, EventKind::message);
        EXPECT_EQ(event.dashed, c.dashed) << c.line.toStdString();
        EXPECT_EQ(event.mark, c.mark) << c.line.toStdString();
        EXPECT_EQ(event.from, c.from);
        EXPECT_EQ(event.to, c.to);
        EXPECT_EQ(event.text, c.text);
    }
}

TEST(MermaidSequence, AutonumberSequences)
{
    // The note between the messages uses up no number.
    EXPECT_EQ(numbers(reading(u"autonumber\nA->>B: a\nB->>A: b\nnote over A: n\nA->>B: c"_qs)),
              (QStringList{u"1"_qs, u"2"_qs, u"3"_qs}));
    EXPECT_EQ(numbers(reading(u"autonumber 10 5\nA->>B: a\nA->>B: b\nA->>B: c"_qs)),
              (QStringList{u"10"_qs, u"15"_qs, u"20"_qs}));
    // Fractions are kept while counting, but a whole value prints without decimals: 0.5 + 2 × 0.25
    // gives "1".
    EXPECT_EQ(numbers(reading(u"autonumber 0.5 0.25\nA->>B: a\nA->>B: b\nA->>B: c\nA->>B: d"_qs)),
              (QStringList{u"0.5"_qs, u"0.75"_qs, u"1"_qs, u"1.25"_qs}));
    // Messages before the first "autonumber" and after "off" have no number. An argument that is
    // not a number still turns numbering on, starting again from 1.
    EXPECT_EQ(numbers(reading(u"A->>B: a\nautonumber\nA->>B: b\nAUTONUMBER off\nA->>B: c\nautonumber x\nA->>B: d"_qs)),
              (QStringList{u"-"_qs, u"1"_qs, u"-"_qs, u"1"_qs}));
    EXPECT_EQ(MermaidSequence::numberText(1e9), u"1e+09"_qs);
    EXPECT_EQ(MermaidSequence::numberText(-3), u"-3"_qs);
    EXPECT_EQ(MermaidSequence::numberText(2.5), u"2.5"_qs);
}

TEST(MermaidSequence, NotesBlocksAndDividers)
{
    // "note above" and the note without a colon are skipped. "else", "and" and "option" divide
    // whichever block is open, whatever its kind, so a loop may hold an "and".
    const auto r = reading(u"Note over A,B: both\nnote above A: x\nnote left of C\nnote RIGHT OF D: r\n"
                           "par p\nA->>B: a\nelse e\nend\nloop\nand\noption o\nend\nrect rgb(0,0,0)\nend\nend"_qs);
    EXPECT_EQ(r.participants, (QStringList{u"A"_qs, u"B"_qs, u"D"_qs})); // no colon, no note, no C
    // By index: 0 and 1 notes, 2 par, 3 message, 4 else, 5 close, 6 loop, 7 and, 8 option, 9
    // close, 10 rect, 11 and 12 closes.
    ASSERT_EQ(r.events.size(), 13);
    EXPECT_EQ(r.events[0].over, (QStringList{u"A"_qs, u"B"_qs}));
    EXPECT_EQ(r.events[0].side, MermaidSequence::Side::over);
    EXPECT_EQ(r.events[1].side, MermaidSequence::Side::right);
    EXPECT_EQ(r.events[1].text, u"r"_qs);
    EXPECT_EQ(r.events[2].blockKind, u"par"_qs);
    EXPECT_EQ(r.events[2].label, u"p"_qs);
    EXPECT_EQ(r.events[4].kind, EventKind::divider);
    EXPECT_EQ(r.events[4].label, u"e"_qs);
    EXPECT_EQ(r.events[6].blockKind, u"loop"_qs);
    EXPECT_EQ(r.events[6].label, QString());
    EXPECT_EQ(r.events[7].kind, EventKind::divider);
    EXPECT_EQ(r.events[8].label, u"o"_qs);
    // The colour after "rect" is not kept as a label, so no title can be drawn from it.
    EXPECT_EQ(r.events[10].blockKind, u"rect"_qs);
    EXPECT_EQ(r.events[10].label, QString());
    EXPECT_EQ(r.events[12].kind, EventKind::close); // an extra "end" still reads as a close
}

// The linear matcher must agree with the pattern it stands for on every line.
TEST(MermaidSequence, MessageMatcherAgreesWithPattern)
{
    // The groups are sender, dashes, arrow head, receiver and text. The sender is lazy, so the
    // earliest arrow that lets the rest match wins; the receiver needs at least one character.
    const Regex pattern =
        Regex::shared(uR"re(^([^\s:<>+-][^:<>]*?)\s*(--?)(>>|>|x|\))\s*[+-]?\s*([^:]+?)\s*:\s?(.*)$)re");
    // Mostly characters with a meaning in the pattern, so that short random strings often come
    // close to a message. The tab and the no-break space check that both sides agree on what
    // counts as white space.
    const QString alphabet = u"Ab -->x):+<\t\u00a0"_qs;
    // The fixed seed repeats the same samples on every run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> letter(0, int(alphabet.size()) - 1);
    std::uniform_int_distribution<int> length(1, 14);
    // Cases where the pattern has to step back. In "A->>: x" nothing is left for the receiver
    // after ">>", so the head shrinks to ">" and the receiver is ">". In "A->>+: x" the "+"
    // becomes the receiver instead of a sign. In "A--B->>C: x" no head follows the first dashes,
    // so the sender is "A--B".
    QStringList samples{u"A->>: x"_qs, u"A->> : x"_qs, u"A->>+ : x"_qs, u"A->>+: x"_qs, u"A--B->>C: x"_qs,
                        u"A -x- B: y"_qs, u"A->>B:  two"_qs};
    for (int i = 0; i < 30000; ++i) {
        QString sample;
        const int n = length(random);
        for (int k = 0; k < n; ++k)
            sample += alphabet[letter(random)];
        samples.append(sample);
    }
    int matched = 0;
    for (const QString &sample : samples) {
        const auto expected = pattern.firstMatch(sample);
        const auto actual = MermaidSequence::matchMessage(sample);
        // Stops the test on a disagreement, because *actual is read below whenever the pattern
        // matched.
        ASSERT_EQ(actual.has_value(), expected.has_value()) << sample.toStdString();
        if (!expected)
            continue;
        ++matched;
        const MermaidSequence::MessageMatch groups{
            expected->captured(sample, 1).toString(), expected->captured(sample, 2).toString(),
            expected->captured(sample, 3).toString(), expected->captured(sample, 4).toString(),
            expected->captured(sample, 5).toString()};
        EXPECT_EQ(*actual, groups) << sample.toStdString();
    }
    // Guards against an empty success: if almost no sample matched, agreement would say little
    // about the captured groups.
    EXPECT_GT(matched, 200);
}

TEST(MermaidSequence, LongLinesStayCheap)
{
    // A backtracking engine takes quadratic time on this line; the reader does not.
    const QString line = u"A"_qs + QString(400'000, u' ') + u"-"_qs + QString(400'000, u' ') + u"->> B"_qs;
    const auto r = reading(line);
    EXPECT_TRUE(r.participants.isEmpty());
}

TEST(MermaidSequence, ParticipantCap)
{
    QStringList body;
    for (int i = 0; i < MermaidSequence::maxParticipants; ++i)
        body.append(u"participant P"_qs + QString::number(i));
    // The cap is already reached, so Extra cannot be added and the whole message is dropped. The
    // next line uses known names and must still be read.
    body.append(u"P0->>Extra: dropped"_qs);
    body.append(u"P0->>P1: kept"_qs);
    const auto r = reading(body.join(u'\n'));
    EXPECT_EQ(r.participants.size(), MermaidSequence::maxParticipants);
    ASSERT_EQ(r.events.size(), 1);
    EXPECT_EQ(r.events[0].text, u"kept"_qs);
}

TEST(MermaidSequence, OneParticipant)
{
    WithFixedMetrics fixed;
    const MermaidScene scene = sequenceLayout(u"participant A"_qs);
    // The width is 16 + 80 + 16 = 112, 80 being the least width of a header. The height is 16 + 35
    // + 22 + 6 + 35 + 16 = 130.
    EXPECT_EQ(scene.size, QSizeF(80 + 32, 2 * 35 + 60));
    ASSERT_EQ(scene.boxes.size(), 2);
    EXPECT_EQ(scene.boxes[0].frame, QRectF(16, 16, 80, 35));
    EXPECT_EQ(scene.boxes[1].frame, QRectF(16, 16 + 35 + 22 + 6, 80, 35));
    ASSERT_EQ(scene.lines.size(), 1);
    // The lifeline runs at the middle of the header, 16 + 40 = 56, from the bottom of the upper
    // box (16 + 35) to the top of the lower one.
    EXPECT_EQ(scene.lines[0].points, (QList<QPointF>{{56, 51}, {56, 79}}));
    EXPECT_TRUE(scene.lines[0].dashed);
    EXPECT_FALSE(scene.lines[0].arrowAtEnd);
}

TEST(MermaidSequence, ColumnsWidenForMessages)
{
    WithFixedMetrics fixed;
    auto centres = [](const MermaidScene &scene) {
        QList<double> xs;
        const auto frames = headerFrames(scene);
        // Steps by two to take each participant's top box and skip the bottom box at the same x.
        for (qsizetype i = 0; i < frames.size(); i += 2)
            xs.append(frames[i].center().x());
        return xs;
    };
    EXPECT_EQ(centres(sequenceLayout(u"A->>B: hi"_qs)), (QList<double>{56, 186}));
    // 40 characters: 312 wide, so the gap becomes 312 + 36 = 348.
    const QString wide(40, u'w');
    EXPECT_EQ(centres(sequenceLayout(u"A->>B: "_qs + wide)), (QList<double>{56, 56 + 348}));
    // First to third: the shortage of 348 - 260 is shared by both gaps.
    EXPECT_EQ(centres(sequenceLayout(u"participant A\nparticipant B\nparticipant C\nA->>C: "_qs + wide)),
              (QList<double>{56, 56 + 174, 56 + 348}));
    // A self-message on the last participant widens the picture instead of a gap.
    const MermaidScene self = sequenceLayout(u"A->>B: x\nB->>B: "_qs + wide);
    EXPECT_EQ(centres(self), (QList<double>{56, 186}));
    // The last header ends at 186 + 40 = 226 and the margin adds 16; the 348 is the text's 312
    // plus 36, as for a gap.
    EXPECT_EQ(self.size.width(), 186 + 40 + 16 + 348);
}

TEST(MermaidSequence, MessageRowsAndBadges)
{
    WithFixedMetrics fixed;
    const MermaidScene scene = sequenceLayout(u"autonumber 1000\nA->>B: hi\nB-->>A: back\nA->>A: me"_qs);
    const double top = 16 + 35 + 22;
    // Each of the three messages gives two labels, its text and then its number, so labels[4] is
    // the text of the self-message.
    ASSERT_EQ(scene.labels.size(), 6);
    EXPECT_EQ(scene.labels[0].origin, QPointF(121, top));
    // Lifelines first (last participant first), then the message lines.
    ASSERT_EQ(scene.lines.size(), 5);
    EXPECT_EQ(scene.lines[0].points.first().x(), 186);
    // The line lies 19 below the row's top, leaving room for the 15-high text, and stops 2 short
    // of the target's lifeline. Rows are 41 apart, which puts the next line at 19 + 41 = 60.
    EXPECT_EQ(scene.lines[2].points, (QList<QPointF>{{56, top + 19}, {184, top + 19}}));
    EXPECT_EQ(scene.lines[3].points, (QList<QPointF>{{186, top + 60}, {58, top + 60}}));
    EXPECT_TRUE(scene.lines[3].dashed);
    const double selfY = top + 41 + 41 + 19;
    // The loop goes 34 to the right, 18 down and back, ending 4 short of the lifeline it started
    // from.
    EXPECT_EQ(scene.lines[4].points,
              (QList<QPointF>{{56, selfY}, {90, selfY}, {90, selfY + 18}, {60, selfY + 18}}));
    EXPECT_EQ(scene.labels[4].alignment, MermaidScene::Label::Alignment::left);

    // "1000" in the small face: 26.4, so 27 wide, and 13 high; the disc is 16 high and 35 wide.
    const auto &disc = scene.boxes[0];
    EXPECT_TRUE(disc.isDot);
    EXPECT_EQ(disc.shape, MermaidScene::Shape::circle);
    EXPECT_EQ(disc.frame.width(), 35);
    EXPECT_EQ(disc.frame.height(), 16);
    EXPECT_EQ(disc.frame.center(), QPointF(56, top + 19));
    EXPECT_EQ(scene.labels[1].text, u"1000"_qs);
    EXPECT_TRUE(scene.labels[1].small);
    EXPECT_TRUE(scene.labels[1].inverse);
    // A label's origin is the top of its text, so half of the 13 is taken off to centre it in the
    // disc.
    EXPECT_EQ(scene.labels[1].origin, QPointF(56, top + 19 - 6.5));
    EXPECT_EQ(scene.size.height(), std::ceil(35 + selfY + 38 + 6 + 16));
}

TEST(MermaidSequence, LeftNoteShiftsThePicture)
{
    WithFixedMetrics fixed;
    // The note is 20 x 7.8 + 20 = 176 wide, its left edge 56 - 12 - 176 = -132 before the shift.
    const MermaidScene scene = sequenceLayout(u"participant A\nnote left of A: "_qs + QString(20, u'n'));
    ASSERT_EQ(scene.boxes.size(), 3);
    // The note comes before the headers in the box list. Moving its left edge from -132 to the
    // margin of 16 takes a shift of 148, which the headers, the lifeline and the picture's width
    // share.
    EXPECT_EQ(scene.boxes[0].frame.left(), 16);
    EXPECT_EQ(scene.boxes[1].frame.left(), 16 + 148);
    EXPECT_EQ(scene.lines[0].points[0].x(), 56 + 148);
    EXPECT_EQ(scene.size.width(), 112 + 148);
}

TEST(MermaidSequence, BlockFrames)
{
    WithFixedMetrics fixed;
    const MermaidScene scene = sequenceLayout(u"A->>B: a\nloop Every minute\nalt x\nA->>B: b\nelse\nB->>A: c\nend\nend\n"
                                              "rect rgb(1,2,3)\nA->>B: d\nend"_qs);
    QList<MermaidScene::Box> groups;
    for (const auto &box : scene.boxes) {
        if (box.isGroup)
            groups.append(box);
    }
    // A frame is added when its block closes, so the inner "alt" comes before the "loop" around
    // it, and "rect" is last.
    ASSERT_EQ(groups.size(), 3);
    const auto &inner = groups[0];
    const auto &outer = groups[1];
    EXPECT_EQ(inner.label, u"alt  x"_qs);
    EXPECT_EQ(outer.label, u"loop  Every minute"_qs);
    EXPECT_EQ(groups[2].label, QString());
    // The inner frame starts from an extent 8 inside the participants' (4 outside the header
    // boxes), the outer one ends 10 outside it; the outer's left edge at 10 moves the picture
    // right by 6.
    const QList<QRectF> headers = headerFrames(scene);
    EXPECT_EQ(headers[0].left(), 16 + 6);
    // With the shift, the header starts at 22, the inner frame at 22 + 8 - 4 = 26 and the outer
    // one at 16, exactly on the margin.
    EXPECT_EQ(inner.frame.left(), headers[0].left() + 8 - 4);
    EXPECT_EQ(inner.frame.right(), headers[2].right() - 8 + 4);
    EXPECT_EQ(outer.frame.left(), inner.frame.left() - 10);
    EXPECT_EQ(outer.frame.right(), inner.frame.right() + 10);
    EXPECT_LT(outer.frame.top(), inner.frame.top());
    EXPECT_GT(outer.frame.bottom(), inner.frame.bottom());
    // The else divider: a dashed rule across the inner frame without a bracketed label.
    int rules = 0;
    // Messages run between lifelines, so a line that spans the inner frame from edge to edge must
    // be the divider.
    for (const auto &line : scene.lines) {
        if (line.points.size() == 2 && line.points[0].x() == inner.frame.left()
            && line.points[1].x() == inner.frame.right()) {
            ++rules;
            EXPECT_TRUE(line.dashed);
            EXPECT_FALSE(line.arrowAtEnd);
        }
    }
    EXPECT_EQ(rules, 1);
    for (const auto &label : scene.labels)
        EXPECT_FALSE(label.text.startsWith(u'['));
}

TEST(MermaidSequence, BlockTitlesAndDividerLabelsFitThePicture)
{
    WithFixedMetrics fixed;
    // 59 characters take about 389 even in the small face, against a picture 112 wide for one bare
    // participant, so the text itself has to widen the picture.
    const QString wide = u"a title far wider than the one narrow participant it frames"_qs;
    for (const QString &body : {u"loop "_qs + wide + u"\nA->>A: x\nend"_qs,
                                u"alt yes\nA->>A: x\nelse "_qs + wide + u"\nA->>A: y\nend"_qs,
                                u"par one\nA->>A: x\nand "_qs + wide + u"\nA->>A: y\nend"_qs,
                                u"critical "_qs + wide + u"\nA->>B: x\noption "_qs + wide + u"\nB->>A: y\nend"_qs}) {
        const MermaidScene scene = sequenceLayout(body);
        const QRectF picture(QPointF(0, 0), scene.size);
        for (const QRectF &text : textRects(scene, MermaidStyle::print()))
            EXPECT_TRUE(picture.contains(text)) << body.section(u'\n', 0, 0).toStdString() << ": text at " << text.left() << "…"
                                                << text.right() << " in " << scene.size.width();
    }
}
