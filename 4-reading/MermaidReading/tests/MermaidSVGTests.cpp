/*
 * Checks the SVG text written for a MermaidScene, mostly by exact comparison with expected
 * elements. The tests build small scenes by hand, write them with the print style, strip the fixed
 * opening and closing tags and compare the rest line by line, so element order counts as much as
 * attributes. MermaidSVG's number, colour, path and escaping functions are also tested directly.
 * The last tests start from pie text instead, checking the whole output for well-formedness and
 * rendering it with Qt's SVG renderer against the scene's own raster image.
 */
#include "QtPrinting.h"
#include "FixedMeasurer.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidSVG.h"
#include "MermaidReading/MermaidScene.h"
#include "SvgCheck.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <numbers>

namespace {

// Must match the writer's opening tag character for character, since body() cuts by its length. It
// is spelled for a 200 x 100 scene at 13 points.
const QString head = u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 200 100\" width=\"200\" "
                     "height=\"100\" font-family=\"-apple-system, BlinkMacSystemFont, 'Helvetica Neue', "
                     "sans-serif\" font-size=\"13\" style=\"max-width:100%;height:auto\">\n"_qs;

// Cuts off the head and the six characters of the closing svg tag without checking either. It
// therefore suits only output from a scene200x100() written at the print style's font size; with
// another size the cut would fall in the wrong place.
QString body(const QString &svg)
{
    return svg.mid(head.size(), svg.size() - head.size() - 6);
}

// A failure reports the parser's message together with the whole SVG, so the broken element can be
// found from the test log.
void expectWellFormed(const QString &svg)
{
    QString error;
    EXPECT_TRUE(isWellFormedXml(svg, &error)) << error.toStdString() << "\n" << svg.toStdString();
}

MermaidScene scene200x100()
{
    return MermaidScene(QSizeF(200, 100));
}

// Flags and indexes not set here keep the scene type's defaults, so a test switches on just what
// it wants to see in the output.
MermaidScene::Box box(QRectF frame, MermaidScene::Shape shape, const QString &label = {})
{
    MermaidScene::Box result;
    result.frame = frame;
    result.shape = shape;
    result.label = label;
    return result;
}

// The default line is solid, uncoloured and has an arrow at its end, as the golden for a labelled
// line shows.
MermaidScene::Line line(QList<QPointF> points)
{
    MermaidScene::Line result;
    result.points = std::move(points);
    return result;
}

// The goldens, checked in the C locale and again with a German one (decimal comma).
void checkGoldens()
{
    WithFixedMetrics fixed;
    // An empty scene has no background element: the closing tag follows the head directly.
    EXPECT_EQ(scene200x100().svg(MermaidStyle::print()), head + u"</svg>"_qs);

    // Angles start at the right and grow clockwise on screen because y points down. A quarter turn
    // from 0 therefore runs from (90, 50) to (50, 90), with sweep flag 1.
    MermaidScene wedge = scene200x100();
    wedge.wedges.append({{50, 50}, 40, 0, std::numbers::pi / 2, 0});
    EXPECT_EQ(body(wedge.svg(MermaidStyle::print())),
              u"<path d=\"M50,50 L90,50 A40,40 0 0 1 50,90 Z\" fill=\"#577094\" stroke=\"#FFFFFF\" "
              "stroke-width=\"1.5\"/>\n"_qs);

    // A smoothed corner is cut back 10 along both segments and bridged by an arc of radius 10,
    // here from (90, 0) to (100, 10). Without smoothing the corner point itself is kept.
    EXPECT_EQ(MermaidSVG::pathData({{0, 0}, {100, 0}, {100, 50}}, true), u"M0,0 L90,0 A10,10 0 0 1 100,10 L100,50"_qs);
    EXPECT_EQ(MermaidSVG::pathData({{0, 0}, {100, 0}, {100, 50}}, false), u"M0,0 L100,0 L100,50"_qs);

    // Numbers carry at most one decimal, halves round away from zero and a trailing ".0" is
    // dropped. A value that rounds to zero loses its minus sign, large values get no exponent, and
    // infinity and NaN become 0 so that the attribute stays a valid number.
    const QList<std::pair<double, const char16_t *>> numbers{
        {12.04, u"12"}, {3.25, u"3.3"}, {-3.25, u"-3.3"}, {-0.04, u"0"}, {2.5, u"2.5"}, {100, u"100"},
        {-0.0, u"0"}, {0.05, u"0.1"}, {-7, u"-7"}, {123456789.98, u"123456790"}, {qInf(), u"0"}, {qQNaN(), u"0"},
    };
    for (const auto &[value, text] : numbers)
        EXPECT_EQ(MermaidSVG::number(value), QString::fromUtf16(text)) << value;

    // Channels are clamped to 0..1, scaled by 255 and rounded: a third gives 85, or 55 in hex, and
    // 0.5 gives 127.5, or 80. Alpha does not show in the result; elements carry it in a separate
    // opacity attribute.
    EXPECT_EQ(MermaidSVG::hex({1.0 / 3, 1.0 / 3, 1.0 / 3, 1}), u"#555555"_qs);
    EXPECT_EQ(MermaidSVG::hex({0, 0, 0, 0.2}), u"#000000"_qs);
    EXPECT_EQ(MermaidSVG::hex({1, 1, 1, 1}), u"#FFFFFF"_qs);
    EXPECT_EQ(MermaidSVG::hex({0.34, 0.44, 0.58, 1}), u"#577094"_qs);
    EXPECT_EQ(MermaidSVG::hex({1.5, -1, 0.5, 1}), u"#FF0080"_qs);

    // A plain box: underlay, outline, label (line height 15, ascender 10.4).
    MermaidScene plain = scene200x100();
    // The opaque underlay hides whatever was painted beneath, which the 5 percent fill alone would
    // let through. The label's line is centred at 35, so its top is 27.5; 1 of spacing and the
    // ascender 10.4 put the baseline at 38.9.
    plain.boxes.append(box({10, 20, 60, 30}, MermaidScene::Shape::rectangle, u"A"_qs));
    EXPECT_EQ(body(plain.svg(MermaidStyle::print())),
              u"<rect x=\"10\" y=\"20\" width=\"60\" height=\"30\" fill=\"#FFFFFF\" stroke=\"none\"/>\n"
              "<rect x=\"10\" y=\"20\" width=\"60\" height=\"30\" fill=\"#000000\" fill-opacity=\"0.05\" "
              "stroke=\"#000000\" stroke-opacity=\"0.55\" stroke-width=\"1.2\"/>\n"
              "<text x=\"40\" y=\"38.9\" text-anchor=\"middle\" fill=\"#000000\">A</text>\n"_qs);

    // An uncoloured line with its arrow and a label on its plate.
    MermaidScene lined = scene200x100();
    // "hi" is 15.6 wide, rounded up to 16; with 4 on either side and 1 above and below the line,
    // the plate is 24 x 17, centred on the line's midpoint (50, 0). The arrowhead has its tip on
    // the last point and reaches back 7.2.
    MermaidScene::Line l = line({{0, 0}, {100, 0}});
    l.label = u"hi"_qs;
    lined.lines.append(l);
    EXPECT_EQ(body(lined.svg(MermaidStyle::print())),
              u"<path d=\"M0,0 L100,0\" fill=\"none\" stroke=\"#000000\" stroke-opacity=\"0.70\" stroke-width=\"1.2\"/>\n"
              "<polygon points=\"100,0 92.8,3.5 92.8,-3.5\" fill=\"#000000\" fill-opacity=\"0.70\" stroke=\"none\"/>\n"
              "<rect x=\"38\" y=\"-8.5\" width=\"24\" height=\"17\" fill=\"#FFFFFF\"/>\n"
              "<text x=\"50\" y=\"3.9\" text-anchor=\"middle\" fill=\"#555555\">hi</text>\n"_qs);
}

} // namespace

TEST(MermaidSVG, Goldens)
{
    checkGoldens();
}

TEST(MermaidSVG, GoldensUnderAGermanLocale)
{
    // The object has to outlive the checkGoldens() call for the locale to matter there. If the
    // locale is not installed, the assertion stops the test, which would otherwise pass under
    // plain C formatting and prove nothing.
    GermanNumbers german;
    ASSERT_TRUE(german.active()) << "scripts/install-deps generates de_DE.UTF-8";
    checkGoldens();
}

TEST(MermaidSVG, WedgeArcFlags)
{
    MermaidScene scene = scene200x100();
    // Exactly half a turn still counts as the small arc, flag 0; the next wedge, 0.1 radian wider,
    // needs the large-arc flag 1. With the wrong flag a renderer would draw the other part of the
    // circle.
    scene.wedges.append({{50, 50}, 40, 0, std::numbers::pi, 1});
    scene.wedges.append({{50, 50}, 40, 0, std::numbers::pi + 0.1, 2});
    // A whole disc is written as two half arcs: an arc whose ends meet would draw nothing.
    scene.wedges.append({{50, 50}, 40, -std::numbers::pi / 2, 3 * std::numbers::pi / 2, 3});
    const QStringList paths = body(scene.svg(MermaidStyle::print())).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(paths.size(), 3);
    EXPECT_TRUE(paths[0].contains(u"A40,40 0 0 1 10,50 Z"_qs)) << paths[0].toStdString();
    EXPECT_TRUE(paths[1].contains(u" 0 1 1 "_qs)) << paths[1].toStdString();
    EXPECT_TRUE(paths[2].startsWith(u"<path d=\"M50,50 L50,10 A40,40 0 0 1 50,90 A40,40 0 0 1 50,10 Z\""_qs))
        << paths[2].toStdString();
}

// The boxes share one frame, so differences between the expected elements come from shape and
// flags alone.
TEST(MermaidSVG, BoxesInEveryForm)
{
    WithFixedMetrics fixed;
    MermaidScene scene = scene200x100();
    const QRectF frame(10, 10, 40, 20);
    MermaidScene::Box strong = box(frame, MermaidScene::Shape::rounded);
    strong.strong = true;
    // Tint 9 wraps round the eight colours to 1, so this box shares #CC8540 with the band below.
    // Being strong raises the outline to 2.2.
    strong.tint = 9;
    scene.boxes.append(strong);
    MermaidScene::Box routine = box(frame, MermaidScene::Shape::subroutine);
    // Dividers are scene coordinates, not offsets from the box: 15 and 25 come out as y values
    // unchanged. The subroutine's own bars stand 7 inside the left and right edges, at 17 and 43.
    routine.dividers = {15, 25};
    scene.boxes.append(routine);
    MermaidScene::Box filled = box(frame, MermaidScene::Shape::subroutine, u"F"_qs);
    // Index 0 is a real colour, not "no fill". A filled box is painted as a single opaque
    // rectangle, with neither underlay nor outline.
    filled.fillIndex = 0;
    filled.labelBold = true;
    scene.boxes.append(filled);
    // The trailing newline makes a second, empty title line, which is still written as a text
    // element 15 below the first. The dot flag is set to show that being a group takes precedence.
    MermaidScene::Box group = box(frame, MermaidScene::Shape::rounded, u"G\n"_qs);
    group.isGroup = true;
    group.isDot = true;
    scene.boxes.append(group);
    MermaidScene::Box band = box(frame, MermaidScene::Shape::rectangle);
    band.band = true;
    band.tint = 1;
    scene.boxes.append(band);
    // A dot is one solid ellipse: no underlay, no outline, and its label is not written.
    MermaidScene::Box dot = box(frame, MermaidScene::Shape::circle, u"ignored"_qs);
    dot.isDot = true;
    scene.boxes.append(dot);
    // These shapes give an underlay and an outline with the same geometry. For the 20-high frame
    // the stadium's corner radius is 10, half the height, and the hexagon's slanted ends are also
    // 10 deep.
    for (const auto shape : {MermaidScene::Shape::stadium, MermaidScene::Shape::cylinder, MermaidScene::Shape::circle,
                             MermaidScene::Shape::diamond, MermaidScene::Shape::hexagon})
        scene.boxes.append(box(frame, shape));

    const QString svg = scene.svg(MermaidStyle::print());
    expectWellFormed(svg);
    const QStringList lines = body(svg).split(u'\n', Qt::SkipEmptyParts);
    const QStringList expected{
        // Groups and bands first, whatever their other flags, each with its title.
        u"<rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" rx=\"6\" fill=\"#000000\" fill-opacity=\"0.025\" "
        "stroke=\"#000000\" stroke-opacity=\"0.3\" stroke-width=\"1\" stroke-dasharray=\"4 3\"/>"_qs,
        u"<text x=\"18\" y=\"26.4\" text-anchor=\"start\" fill=\"#555555\" font-weight=\"600\">G</text>"_qs,
        u"<text x=\"18\" y=\"41.4\" text-anchor=\"start\" fill=\"#555555\" font-weight=\"600\"></text>"_qs,
        u"<rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" fill=\"#CC8540\" fill-opacity=\"0.08\" stroke=\"none\"/>"_qs,
        u"<rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" rx=\"6\" fill=\"#FFFFFF\" stroke=\"none\"/>"_qs,
        u"<rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" rx=\"6\" fill=\"#CC8540\" fill-opacity=\"0.22\" "
        "stroke=\"#CC8540\" stroke-opacity=\"1\" stroke-width=\"2.2\"/>"_qs,
        u"<rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" fill=\"#FFFFFF\" stroke=\"none\"/>"_qs,
        u"<rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" fill=\"#000000\" fill-opacity=\"0.05\" "
        "stroke=\"#000000\" stroke-opacity=\"0.55\" stroke-width=\"1.2\"/>"_qs,
        u"<line x1=\"17\" y1=\"10\" x2=\"17\" y2=\"30\" stroke=\"#000000\" stroke-opacity=\"0.55\" stroke-width=\"1.2\"/>"_qs,
        u"<line x1=\"43\" y1=\"10\" x2=\"43\" y2=\"30\" stroke=\"#000000\" stroke-opacity=\"0.55\" stroke-width=\"1.2\"/>"_qs,
        u"<line x1=\"10\" y1=\"15\" x2=\"50\" y2=\"15\" stroke=\"#000000\" stroke-opacity=\"0.55\" stroke-width=\"1\"/>"_qs,
        u"<line x1=\"10\" y1=\"25\" x2=\"50\" y2=\"25\" stroke=\"#000000\" stroke-opacity=\"0.55\" stroke-width=\"1\"/>"_qs,
        // A filled subroutine has no bars; its bold label sits centred.
        u"<rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" fill=\"#577094\" stroke=\"none\"/>"_qs,
        u"<text x=\"30\" y=\"23.9\" text-anchor=\"middle\" fill=\"#000000\" font-weight=\"600\">F</text>"_qs,
        u"<ellipse cx=\"30\" cy=\"20\" rx=\"20\" ry=\"10\" fill=\"#000000\"/>"_qs,
        u"<rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" rx=\"10\" fill=\"#FFFFFF\" stroke=\"none\"/>"_qs,
        u"<rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" rx=\"10\" fill=\"#000000\" fill-opacity=\"0.05\" "
        "stroke=\"#000000\" stroke-opacity=\"0.55\" stroke-width=\"1.2\"/>"_qs,
        u"<rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" rx=\"10\" ry=\"5\" fill=\"#FFFFFF\" stroke=\"none\"/>"_qs,
        u"<rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" rx=\"10\" ry=\"5\" fill=\"#000000\" fill-opacity=\"0.05\" "
        "stroke=\"#000000\" stroke-opacity=\"0.55\" stroke-width=\"1.2\"/>"_qs,
        u"<ellipse cx=\"30\" cy=\"20\" rx=\"20\" ry=\"10\" fill=\"#FFFFFF\" stroke=\"none\"/>"_qs,
        u"<ellipse cx=\"30\" cy=\"20\" rx=\"20\" ry=\"10\" fill=\"#000000\" fill-opacity=\"0.05\" "
        "stroke=\"#000000\" stroke-opacity=\"0.55\" stroke-width=\"1.2\"/>"_qs,
        u"<polygon points=\"30,10 50,20 30,30 10,20\" fill=\"#FFFFFF\" stroke=\"none\"/>"_qs,
        u"<polygon points=\"30,10 50,20 30,30 10,20\" fill=\"#000000\" fill-opacity=\"0.05\" "
        "stroke=\"#000000\" stroke-opacity=\"0.55\" stroke-width=\"1.2\"/>"_qs,
        u"<polygon points=\"20,10 40,10 50,20 40,30 20,30 10,20\" fill=\"#FFFFFF\" stroke=\"none\"/>"_qs,
        u"<polygon points=\"20,10 40,10 50,20 40,30 20,30 10,20\" fill=\"#000000\" fill-opacity=\"0.05\" "
        "stroke=\"#000000\" stroke-opacity=\"0.55\" stroke-width=\"1.2\"/>"_qs,
    };
    // Comparing whole lists also catches missing, extra or reordered elements; order matters
    // because later SVG elements paint over earlier ones.
    EXPECT_EQ(lines, expected);
}

TEST(MermaidSVG, LinesMarksAndLabels)
{
    WithFixedMetrics fixed;
    MermaidScene scene = scene200x100();
    scene.lines.append(line({{5, 5}})); // one point: nothing at all
    MermaidScene::Line faint = line({{0, 10}, {50, 10}});
    faint.faint = true;
    faint.dashed = true;
    faint.smooth = false;
    faint.arrowAtStart = true;
    // The start mark is set separately here, so the two ends differ. The circle of radius 4 is
    // centred at 46 so that its edge touches the line's end at 50, while the triangle has its tip
    // on the start point.
    faint.endMark = MermaidScene::Line::EndMark::Kind::circle;
    faint.startMark = MermaidScene::Line::EndMark::Kind::triangle;
    // An empty label leaves out both the plate and the text.
    faint.label = u""_qs;
    scene.lines.append(faint);
    MermaidScene::Line thick = line({{0, 20}, {50, 20}});
    thick.thick = true;
    // This line is added before the coloured one but must be written after it, since onTop lines
    // are painted later.
    thick.onTop = true;
    // The cross is centred 5 back from the end, at (45, 20), with arms reaching 4 each way; its
    // copy at the start is centred at (5, 20).
    thick.endMark = MermaidScene::Line::EndMark::Kind::cross;
    thick.arrowAtStart = true; // no start mark: the end mark at both ends
    scene.lines.append(thick);
    MermaidScene::Line coloured = line({{0, 30}, {50, 30}});
    // Index -1 does not look up a branch colour but gives a grey, drawn fully opaque and 2 wide.
    // The open mark has the arrowhead's measurements as an unfilled polyline.
    coloured.colourIndex = -1;
    coloured.endMark = MermaidScene::Line::EndMark::Kind::open;
    scene.lines.append(coloured);

    MermaidScene::Label small;
    // The text already holds "&amp;", which must come out as "&amp;amp;": input is literal text,
    // so entities in it are escaped again. Single quotes stay as they are.
    small.text = u"a & b <c> \"d\" 'e' &amp;"_qs;
    small.origin = {7, 8};
    small.small = true;
    small.bold = true;
    small.secondary = true;
    small.alignment = MermaidScene::Label::Alignment::right;
    scene.labels.append(small);
    MermaidScene::Label empty;
    empty.origin = {1, 2};
    // When both flags are set, inverse wins over secondary and the text is white. An empty label
    // still produces its text element, and natural alignment is written as a middle anchor.
    empty.inverse = true;
    empty.secondary = true;
    empty.alignment = MermaidScene::Label::Alignment::natural;
    scene.labels.append(empty);

    const QString svg = scene.svg(MermaidStyle::print());
    expectWellFormed(svg);
    const QStringList lines = body(svg).split(u'\n', Qt::SkipEmptyParts);
    const QStringList expected{
        u"<path d=\"M0,10 L50,10\" fill=\"none\" stroke=\"#000000\" stroke-opacity=\"0.30\" stroke-width=\"1\" "
        "stroke-dasharray=\"4 3\"/>"_qs,
        u"<circle cx=\"46\" cy=\"10\" r=\"4\" fill=\"#FFFFFF\" stroke=\"#000000\" stroke-opacity=\"0.30\" stroke-width=\"1.2\"/>"_qs,
        u"<polygon points=\"0,10 12,3 12,17\" fill=\"#FFFFFF\" stroke=\"#000000\" stroke-opacity=\"0.30\" "
        "stroke-width=\"1.2\"/>"_qs,
        u"<path d=\"M0,30 L50,30\" fill=\"none\" stroke=\"#8C8C8C\" stroke-opacity=\"1.00\" stroke-width=\"2\"/>"_qs,
        u"<polyline points=\"42.8,33.5 50,30 42.8,26.5\" fill=\"none\" stroke=\"#8C8C8C\" stroke-opacity=\"1.00\" "
        "stroke-width=\"1.2\"/>"_qs,
        u"<path d=\"M0,20 L50,20\" fill=\"none\" stroke=\"#000000\" stroke-opacity=\"0.70\" stroke-width=\"2.4\"/>"_qs,
        u"<polyline points=\"41,16 49,24\" fill=\"none\" stroke=\"#000000\" stroke-opacity=\"0.70\" stroke-width=\"1.2\"/>"_qs,
        u"<polyline points=\"41,24 49,16\" fill=\"none\" stroke=\"#000000\" stroke-opacity=\"0.70\" stroke-width=\"1.2\"/>"_qs,
        u"<polyline points=\"9,24 1,16\" fill=\"none\" stroke=\"#000000\" stroke-opacity=\"0.70\" stroke-width=\"1.2\"/>"_qs,
        u"<polyline points=\"9,16 1,24\" fill=\"none\" stroke=\"#000000\" stroke-opacity=\"0.70\" stroke-width=\"1.2\"/>"_qs,
        // Small text: 11 points, ascender 8.8.
        u"<text x=\"7\" y=\"17.8\" text-anchor=\"end\" fill=\"#555555\" font-weight=\"600\" font-size=\"11\">"
        "a &amp; b &lt;c&gt; &quot;d&quot; 'e' &amp;amp;</text>"_qs,
        u"<text x=\"1\" y=\"13.4\" text-anchor=\"middle\" fill=\"#FFFFFF\"></text>"_qs,
    };
    EXPECT_EQ(lines, expected);
}

// Small text is 2 points below the base size, so a base of 10 would give 8; the lower bound raises
// it to 9. The baseline is 1 + 7.2 = 8.2. A fragment is searched for instead of using body(),
// whose head is spelled for 13 points.
TEST(MermaidSVG, SmallTextNeverBelowNinePoints)
{
    WithFixedMetrics fixed;
    MermaidScene scene = scene200x100();
    MermaidScene::Label small;
    small.text = u"s"_qs;
    small.small = true;
    scene.labels.append(small);
    MermaidStyle style = MermaidStyle::print();
    style.fontSize = 10;
    // 9 points: ascender 7.2.
    EXPECT_TRUE(scene.svg(style).contains(u"<text x=\"0\" y=\"8.2\" text-anchor=\"middle\" fill=\"#000000\" "
                                          "font-size=\"9\">s</text>"_qs));
}

TEST(MermaidSVG, SmoothPaths)
{
    // A straight continuation and a turn back are plain corners; zero-length segments too.
    EXPECT_EQ(MermaidSVG::pathData({{0, 0}, {10, 0}, {20, 0}}, true), u"M0,0 L10,0 L20,0"_qs);
    EXPECT_EQ(MermaidSVG::pathData({{0, 0}, {10, 0}, {0, 0}}, true), u"M0,0 L10,0 L0,0"_qs);
    EXPECT_EQ(MermaidSVG::pathData({{0, 0}, {0, 0}, {0, 10}}, true), u"M0,0 L0,0 L0,10"_qs);
    // Turning up instead of down mirrors the corner, so the arc's sweep flag becomes 0.
    EXPECT_EQ(MermaidSVG::pathData({{0, 0}, {100, 0}, {100, -50}}, true), u"M0,0 L90,0 A10,10 0 0 0 100,-10 L100,-50"_qs);
    // Too few points for a corner: two give a plain line, one gives a bare move, and none gives an
    // empty string without failing.
    EXPECT_EQ(MermaidSVG::pathData({{0, 0}, {10, 0}}, true), u"M0,0 L10,0"_qs);
    EXPECT_EQ(MermaidSVG::pathData({{3, 4}}, true), u"M3,4"_qs);
    EXPECT_EQ(MermaidSVG::pathData({}, true), u""_qs);
}

TEST(MermaidSVG, TextThatXmlCannotCarryIsLeftOut)
{
    // A control character and the noncharacter U+FFFE are dropped, but the emoji must survive. It
    // is stored as two surrogates, so a filter that rejected surrogates one by one would lose it.
    EXPECT_EQ(MermaidSVG::escaped(u"a\u0001b\uFFFEc\U0001F600"), u"abc\U0001F600"_qs);
    MermaidScene scene = scene200x100();
    MermaidScene::Label label;
    // The unpaired surrogate is appended as a QChar because a string literal cannot spell one. On
    // its own it is no character, and XML cannot contain it.
    label.text = u"x\u0002y"_qs + QChar(0xD800) + u"z"_qs;
    scene.labels.append(label);
    expectWellFormed(scene.svg(MermaidStyle::print()));
}

// Runs without fixed metrics, so coordinates depend on the real font and are not compared. The
// title tests escaping on the full route from source text, and the ending shows that labels are
// written last.
TEST(MermaidSVG, PieWithTheBundledFaceIsWellFormed)
{
    const auto scene = Mermaid::scene(u"pie title Pets & <friends>\n\"Dogs\": 386\n\"Cats\": 85\n\"Rats\": 15"_qs,
                                      MermaidStyle::print());
    ASSERT_TRUE(scene);
    const QString svg = scene->svg(MermaidStyle::print());
    expectWellFormed(svg);
    EXPECT_TRUE(svg.contains(u">Pets &amp; &lt;friends&gt;</text>"_qs));
    EXPECT_TRUE(svg.endsWith(u"</text>\n</svg>"_qs));
}

TEST(MermaidSVG, RendersAsTheSceneDraws)
{
    // A single slice is a whole disc in SVG too, and its wedge sits where the raster puts it.
    for (const QString &text : {u"pie\n\"all\": 1"_qs, u"pie title Pets\n\"Dogs\": 386\n\"Cats\": 85"_qs}) {
        const auto scene = Mermaid::scene(text, MermaidStyle::print());
        ASSERT_TRUE(scene);
        QSvgRenderer renderer(scene->svg(MermaidStyle::print()).toUtf8());
        ASSERT_TRUE(renderer.isValid());
        QImage image(scene->size.toSize(), QImage::Format_ARGB32_Premultiplied);
        // Starting from transparent pixels lets the alpha checks below tell painted areas from
        // untouched ones.
        image.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is read, so that drawing is
            // complete by then.
            QPainter painter(&image);
            renderer.render(&painter, QRectF(QPointF(0, 0), scene->size));
        }
        // Scale 1 makes bitmap pixels match scene units, so one probe position serves both images.
        const QImage raster = scene->image(MermaidStyle::print(), 1).bitmap;
        const QPointF centre = scene->wedges.first().centre;
        // The probes lie 42 and 60 from the centre, well inside the radius of 86, so smoothed
        // edges cannot blur the comparison. In the two-slice pie they fall within Dogs, which
        // covers about 295 degrees clockwise from the top.
        for (const QPointF probe : {centre + QPointF(30, -30), centre + QPointF(-30, 30), centre + QPointF(0, 60)}) {
            EXPECT_EQ(image.pixelColor(probe.toPoint()), raster.pixelColor(probe.toPoint())) << text.toStdString();
            // Two transparent pixels would also compare equal, so full opacity is required as
            // well.
            EXPECT_EQ(image.pixelColor(probe.toPoint()).alpha(), 255);
        }
        // This pixel is in the 16-wide margin and shows that the SVG paints no background.
        EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
    }
}
