/*
 * Lays out a fixed list of flowcharts and of state, class and entity diagrams at two font sizes,
 * and checks rules that hold whatever the exact coordinates are. The nodes are picked out of the
 * finished scene first, because the layer and line-end checks would go wrong on group boxes; the
 * margin check then takes the whole scene. The same list is rendered again on the main thread and
 * on two others to compare the SVG text. The last test goes past the size limits, expects no
 * scene, and then trims some of those diagrams until they are accepted.
 */
#include "QtPrinting.h"
#include "MermaidGraphTestSupport.h"
#include "SceneText.h"
#include "SvgCheck.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidText.h"
#include "Platform/Regex.h"

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

// Properties every laid-out graph diagram keeps, over diagrams of all four kinds in all four
// directions, measured with the bundled face.

namespace {

// A tangle of random edges over n nodes, the same every run.
QString generatedFlowchart(const QString &direction, int n, unsigned seed)
{
    // The seed fixes the engine's numbers, but the standard leaves the distribution's mapping to
    // the library, so another standard library may draw other edges. The checks rely on no
    // particular edge.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pick(0, n - 1);
    QStringList lines{u"graph "_qs + direction};
    // Taking the pick modulo i gives a source below i, so these edges form one connected tree
    // without cycles: i = 1 can only give N0 --> N1. Both %1 marks are filled by the first arg.
    for (int i = 1; i < n; ++i)
        lines.append(u"N%1[Node %1] --> N%2"_qs.arg(pick(random) % i).arg(i));
    // These picks are free, so they may point backwards, repeat an edge or join a node to itself.
    // For 60 nodes they add 30 edges to the 59 of the tree.
    for (int i = 0; i < n / 2; ++i)
        lines.append(u"N%1 -.-> N%2"_qs.arg(pick(random)).arg(pick(random)));
    return lines.join(u'\n');
}

const QStringList &corpus()
{
    // Built once, on the first call, under the language's guarantee for static locals, and only
    // read afterwards, so several threads can go through it together.
    static const QStringList diagrams{
        u"graph TD\n  A[Start] --> B{Is it?}\n  B -->|Yes| C[OK]\n  C --> D[Rethink]\n  D --> B\n"
        u"  B ---->|No| E[End]\n  subgraph one [Group one]\n  F((circle)) -.-> G[(database)]\n  end\n"
        u"  E --> F\n  G --> G\n  A --> E\n  A --> E\n  E --> A"_qs,
        u"flowchart LR\n  a([stadium]) == thick ==> b[[subroutine]]\n  b --o c{{hexagon}}\n"
        u"  c x--x d>flag]\n  d <--> a\n  subgraph s1 [Left side]\n    e --> f\n  end\n"
        u"  subgraph s2 [A rather long title for a small group]\n    g\n  end\n  f -- two words --> g\n"
        u"  a ~~~ g"_qs,
        u"graph BT\n  A & B --> C & D\n  C --> E[\"Multi<br>line<br/>label\"]\n  D --> E\n  A --> E"_qs,
        u"graph RL\n  A((One)) --> B{Two}\n  B --> C((Three))\n  C --> A\n  B -->|back| A"_qs,
        u"flowchart TD\n  S --> A1 --> A2 --> A3 --> A4 --> A5\n  S --> A5\n  S --> A3\n  A5 --> S\n"
        u"  A1 --> A1\n  B1 --> B2"_qs,
        generatedFlowchart(u"TD"_qs, 60, 7),
        generatedFlowchart(u"LR"_qs, 40, 11),
        u"stateDiagram-v2\n  [*] --> Still\n  Still --> [*]\n  Still --> Moving : push\n"
        u"  Moving --> Still : stop\n  Moving --> Crash\n  Crash --> [*]\n  state Moving {\n"
        u"    [*] --> Slow\n    Slow --> Fast : faster\n    Fast --> [*]\n  }\n  Crash : Broken\n"
        u"  Crash : for good"_qs,
        u"stateDiagram\n  direction LR\n  [*] --> A\n  A --> B\n  B --> A\n  B --> B : again\n"
        u"  state \"A long description\" as C\n  A --> C\n  C --> [*]"_qs,
        u"classDiagram\n  Animal <|-- Duck\n  Animal <|-- Fish\n  Animal <|-- Zebra\n"
        u"  Animal : +int age\n  Animal : +String gender\n  Animal: +isMammal()\n  Animal: +mate()\n"
        u"  class Duck{\n    +String beakColor\n    +swim()\n    +quack()\n  }\n"
        u"  Customer \"1\" --> \"*\" Ticket\n  Student \"1\" --> \"1..*\" Course\n"
        u"  Galaxy --> \"many\" Star : contains\n  Car *-- Wheel : has\n  Pond o-- Duck\n"
        u"  Shape ..|> Drawable\n  Shape ..> Canvas\n  namespace Geometry {\n    class Square~T~\n"
        u"    class Circle\n  }\n  <<interface>> Drawable"_qs,
        u"classDiagram\n  direction RL\n  A --> B : uses\n  B --> C\n  C --> A\n  class B {\n    <<service>>\n"
        u"    +run(List~int~ items) bool\n  }"_qs,
        u"erDiagram\n  CUSTOMER ||--o{ ORDER : places\n  ORDER ||--|{ LINE-ITEM : contains\n"
        u"  CUSTOMER }|..|{ DELIVERY-ADDRESS : uses\n  CUSTOMER {\n    string name PK \"the name\"\n"
        u"    string custNumber\n    string sector\n  }\n  ORDER {\n    int orderNumber PK\n"
        u"    string deliveryAddress FK\n  }\n  p[Person] only one to zero or more c[Car] : drives"_qs,
        u"erDiagram\n  direction LR\n  A ||--|| B : one\n  A ||--o{ B : two\n  B }o..o| C : three\n"
        u"  C ||--|{ A : back"_qs,
    };
    return diagrams;
}

// Whether a point lies on the outline of a box of that shape.
bool onOutline(const MermaidScene::Box &box, QPointF p)
{
    // Applies to the scaled offsets below, not to points: on a box 56 wide it allows 0.000028
    // points sideways.
    constexpr double tolerance = 1e-6;
    const QRectF f = box.frame;
    const QPointF c = f.center();
    const double rx = f.width() / 2;
    const double ry = f.height() / 2;
    // Dividing by half the size turns each outline into a unit shape. On a 100 x 40 diamond, a
    // point 25 right of the centre and 10 below it gives 0.5 + 0.5 = 1 and so lies on the edge.
    // The frame must have a width and a height above zero.
    const double dx = (p.x() - c.x()) / rx;
    const double dy = (p.y() - c.y()) / ry;
    if (box.isDot || box.shape == MermaidScene::Shape::circle)
        return std::abs(std::hypot(dx, dy) - 1) < tolerance;
    if (box.shape == MermaidScene::Shape::diamond)
        return std::abs(std::abs(dx) + std::abs(dy) - 1) < tolerance;
    // The remaining shapes count as their bounding rectangle. Without this bound, a point in line
    // with an edge but far past the corner, such as dx = 1 and dy = 3, would pass.
    const bool inside = std::abs(dx) <= 1 + tolerance && std::abs(dy) <= 1 + tolerance;
    return inside && (std::abs(std::abs(dx) - 1) < tolerance || std::abs(std::abs(dy) - 1) < tolerance);
}

// Recognises a loop by its form alone: four points that go 22 to the right and come back to the
// starting x, such as (72, 28), (94, 20), (94, 48), (72, 40). The 22 has to follow the layout's
// own loop width. Otherwise loops on circles and diamonds, which end on the frame's right edge and
// not on the outline, would fail checkEnds.
bool isSelfLoop(const MermaidScene::Line &line)
{
    return line.points.size() == 4 && line.points[1].x() == line.points[0].x() + 22
        && line.points[2].x() == line.points[1].x() && line.points[3].x() == line.points[0].x();
}

// No overlap within a layer: the nodes of one layer share their centre on the rank axis, and
// neighbours keep at least the node gap between them.
void checkLayers(const QList<MermaidScene::Box> &nodes, bool horizontal, const std::string &name)
{
    // These must not exceed the gaps the layout keeps; a layout with wider gaps still passes.
    const double nodeGap = horizontal ? 22 : 28;
    std::map<long long, QList<QRectF>> layers;
    for (const MermaidScene::Box &box : nodes) {
        const double along = horizontal ? box.frame.center().x() : box.frame.center().y();
        // Layers are recovered from the drawing itself. Rounding the centre to a thousandth of a
        // point keeps nodes together that differ only by floating-point error, and a whole number
        // makes a dependable map key.
        layers[std::llround(along * 1000)].append(box.frame);
    }
    for (auto &[key, frames] : layers) {
        // Boxes arrive in node order, not by position. Once they are sorted by leading edge,
        // checking each neighbouring pair is enough to cover the whole layer.
        std::sort(frames.begin(), frames.end(), [&](const QRectF &a, const QRectF &b) {
            return horizontal ? a.top() < b.top() : a.left() < b.left();
        });
        for (qsizetype i = 1; i < frames.size(); ++i) {
            const double gap =
                horizontal ? frames[i].top() - frames[i - 1].bottom() : frames[i].left() - frames[i - 1].right();
            EXPECT_GE(gap, nodeGap - 1e-6) << name << ": nodes of one layer overlap or crowd";
        }
    }
}

// Every line starts and ends on a node's outline (a self-loop on its node's right edge).
void checkEnds(const MermaidScene &scene, const QList<MermaidScene::Box> &nodes, const std::string &name)
{
    for (const MermaidScene::Line &line : scene.lines) {
        // Guards first() and last() below, which need a point to return. A failure leaves this
        // helper only, and the caller goes on with its next check.
        ASSERT_GE(line.points.size(), 2) << name;
        for (const QPointF end : {line.points.first(), line.points.last()}) {
            // Any node will do, so this does not show that a line reaches the nodes its text
            // names. For a self-loop only the x of its ends is compared.
            const bool onNode = std::any_of(nodes.cbegin(), nodes.cend(), [&](const MermaidScene::Box &box) {
                return onOutline(box, end) || (isSelfLoop(line) && std::abs(end.x() - box.frame.right()) < 1e-9);
            });
            EXPECT_TRUE(onNode) << name << ": a line ends at (" << end.x() << ", " << end.y()
                                << ") off every node outline";
        }
    }
}

// Everything drawn keeps 16 points from every edge of the scene.
void checkMargins(const MermaidScene &scene, const MermaidStyle &style, const std::string &name)
{
    const MermaidFont regular = MermaidFont::regular(style.fontSize);
    // A scene of 88 x 68 leaves 56 x 36 here, just the room of one small node.
    const QRectF inner(16, 16, scene.size.width() - 32, scene.size.height() - 32);
    // Spelled out because QRectF::contains allows no rounding slack and refuses a rectangle
    // without size, which is how the points of a line are passed below.
    const auto inside = [&](const QRectF &r) {
        return r.left() >= inner.left() - 1e-9 && r.top() >= inner.top() - 1e-9 && r.right() <= inner.right() + 1e-9
            && r.bottom() <= inner.bottom() + 1e-9;
    };
    for (const MermaidScene::Box &box : scene.boxes)
        EXPECT_TRUE(inside(box.frame)) << name << ": a box reaches into the margin";
    for (const MermaidScene::Line &line : scene.lines) {
        for (const QPointF p : line.points)
            EXPECT_TRUE(inside(QRectF(p, QSizeF(0, 0)))) << name << ": a line reaches into the margin";
        if (line.label && !line.label->isEmpty()) {
            // The label's area is centred on the line's midpoint, with 4 added at each side and 1
            // above and below: a text of 24 x 15 takes 32 x 17.
            const QSizeF size = MermaidText::size(*line.label, regular);
            const QPointF m = MermaidScene::midpoint(line.points);
            EXPECT_TRUE(inside(QRectF(m.x() - size.width() / 2 - 4, m.y() - size.height() / 2 - 1,
                                      size.width() + 8, size.height() + 2)))
                << name << ": a line label reaches into the margin";
        }
    }
    for (const QRectF &text : textRects(scene, style))
        EXPECT_TRUE(inside(text)) << name << ": a label or title reaches into the margin";
}

} // namespace

TEST(MermaidLayoutCorpus, InvariantsHold)
{
    // Searches the whole text, so a corpus diagram must not use LR or RL as a separate word except
    // as its direction, or checkLayers would apply the wrong axis and gap.
    const Regex horizontal = Regex::shared(u"\\b(LR|RL)\\b");
    for (const MermaidStyle &style : {MermaidStyle::print(), [] {
                                          // A second size shows that the rules do not depend on
                                          // the metrics of the print style.
                                          MermaidStyle large = MermaidStyle::print();
                                          large.fontSize = 17;
                                          return large;
                                      }()}) {
        for (const QString &text : corpus()) {
            const std::string name = text.left(40).toStdString();
            const auto scene = Mermaid::scene(text, style);
            ASSERT_TRUE(scene) << name;
            QList<MermaidScene::Box> nodes;
            // A group's frame surrounds its members, so in checkLayers it would look like an
            // overlap.
            for (const MermaidScene::Box &box : scene->boxes) {
                if (!box.isGroup)
                    nodes.append(box);
            }
            ASSERT_FALSE(nodes.isEmpty()) << name;
            checkLayers(nodes, horizontal.contains(text), name);
            checkEnds(*scene, nodes, name);
            checkMargins(*scene, style, name);
            QString error;
            EXPECT_TRUE(isWellFormedXml(scene->svg(style), &error)) << name << error.toStdString();
        }
    }
}

TEST(MermaidLayoutCorpus, SameTextSameBytesOnAnyThread)
{
    const auto render = [] {
        QStringList svgs;
        for (const QString &text : corpus()) {
            const auto scene = Mermaid::scene(text, MermaidStyle::print());
            // A diagram without a scene still adds an entry, which keeps the lists aligned for the
            // comparison.
            svgs.append(scene ? scene->svg(MermaidStyle::print()) : QString());
        }
        return svgs;
    };
    const QStringList first = render();
    EXPECT_EQ(render(), first);
    QStringList fromThreads[2];
    // Each thread writes to its own list, so no lock is needed.
    QThread *threads[2] = {QThread::create([&] { fromThreads[0] = render(); }),
                           QThread::create([&] { fromThreads[1] = render(); })};
    // Both are started before either is waited for, so that the renders can overlap.
    for (QThread *thread : threads)
        thread->start();
    for (QThread *thread : threads) {
        // A QThread must have finished before it is deleted, and the wait also makes its list
        // ready to be read below.
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(fromThreads[0], first);
    EXPECT_EQ(fromThreads[1], first);
}

TEST(MermaidLayoutCorpus, HostileDiagramsGiveNothingQuickly)
{
    const MermaidStyle &style = MermaidStyle::print();
    // 500 by 500 nodes in one statement.
    const QString crossed = u"graph TD\n"_qs + repeated(u"A{i}"_qs, 500, u'&') + u" --> "_qs +
                            repeated(u"B{i}"_qs, 500, u'&');
    // Joining every left node to every right one would make 250,000 edges.
    EXPECT_FALSE(Mermaid::scene(crossed, style));
    // The same spread over lines of 60 by 60: each line fits, together they do not.
    QStringList lines{u"graph TD"_qs};
    // Each line asks for 3,600 edges, so the ten come to 36,000, over the same node names each
    // time.
    for (int line = 0; line < 10; ++line)
        lines.append(repeated(u"A{i}"_qs, 60, u'&') + u" --> "_qs + repeated(u"B{i}"_qs, 60, u'&'));
    EXPECT_FALSE(Mermaid::scene(lines.join(u'\n'), style));
    // A long chain of states with many transitions across all of it: few nodes and edges, but
    // hundreds of thousands of dummies.
    QStringList stateLines{u"stateDiagram-v2"_qs};
    for (int i = 0; i < 1200; ++i)
        stateLines.append(u"S%1 --> S%2"_qs.arg(i).arg(i + 1));
    // Each of these spans 1,200 ranks and needs 1,199 dummies, 239,800 in all.
    for (int i = 0; i < 200; ++i)
        stateLines.append(u"S0 --> S1200"_qs);
    EXPECT_FALSE(Mermaid::scene(stateLines.join(u'\n'), style));

    // Reading costs time in proportion to the text, so there is a limit on the text as a whole.
    const QString wide = QString(MermaidGraph::maxStatementLength - 10, u' ');
    for (const QString &keyword : {u"graph TD"_qs, u"stateDiagram"_qs, u"classDiagram"_qs, u"erDiagram"_qs}) {
        QStringList many{keyword, u"A"_qs};
        // Each line is 1 + (limit - 10) + 6 characters, 3 below the statement limit, so no single
        // line is too long and only the total can be refused.
        for (int i = 0; i < 600; ++i)
            many.append(u"A"_qs + wide + u"one or"_qs);
        EXPECT_FALSE(Mermaid::scene(many.join(u'\n'), style)) << keyword.toStdString();
        // Keeps the keyword, the first A and 400 of the same lines, which shows that the amount
        // was refused and not the form.
        many.resize(2 + 400);
        EXPECT_TRUE(Mermaid::scene(many.join(u'\n'), style)) << keyword.toStdString();
    }

    // Keeps the header, the whole chain and the first 49 long transitions, which need 58,751
    // dummies.
    stateLines.resize(1200 + 50);
    EXPECT_TRUE(Mermaid::scene(stateLines.join(u'\n'), style)); // 50 x 1199 dummies are fine
}
