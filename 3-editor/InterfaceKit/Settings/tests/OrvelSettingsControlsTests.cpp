/*
 * Checks the settings controls: the pane sizer's height limits, the scale found through ancestors,
 * the wrapping row of tiles, the tiles with their selection ring, and the stepper pill. Box serves
 * as a child of known size, so the expected numbers can be worked out by hand. Layouts are mostly
 * asked directly for sizes and given rectangles, while the keyboard tests need a shown and active
 * window because focus depends on it.
 */
#include "InterfaceKit/Settings/OrvelSettingsControls.h"

#include "Platform/FontPoints.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace OrvelKit;

namespace {
// A child of a fixed ideal size, or of a height that depends on its width.
class Box : public QWidget {
public:
    Box(QSize size, QWidget *parent = nullptr) : QWidget(parent), ideal(size) {}
    QSize ideal;
    int perWidth = 0; // when set, the height is perWidth * 1000 / width
    QSize sizeHint() const override { return ideal; }
    bool hasHeightForWidth() const override { return perWidth > 0; }
    // The height depends strongly on the width asked about, which exposes measuring at the wrong
    // one: perWidth 120 gives 300 at width 400 but 2400 at an ideal width of 50.
    int heightForWidth(int w) const override { return perWidth * 1000 / w; }
};
}

TEST(OrvelSettingsPaneSizer, HeightRoundsUpCapsAndKeepsOnePoint)
{
    // The lower limit of one point wins over the cap: a maximum of 0.5 still gives 1, as do wanted
    // heights of 0 and -3. Fractions go up, so 300.2 becomes 301 and nothing is cut off.
    const struct {
        double wanted, maxHeight, height;
    } cases[] = {{300.2, 500, 301}, {300, 500, 300}, {620, 500, 500}, {0, 500, 1}, {40, 0.5, 1}, {-3, 500, 1}};
    for (const auto &c : cases)
        EXPECT_EQ(OrvelSettingsPaneSizer::height(c.wanted, c.maxHeight), c.height) << c.wanted << " " << c.maxHeight;
}

TEST(OrvelSettingsPaneSizer, MeasuresFirstItemAtItsWidthAndPlacesEveryItemOverTheWhole)
{
    QWidget pane;
    auto *sizer = new OrvelSettingsPaneSizer(400, 500, &pane);
    // An empty sizer already has its full width and the one-point minimum height.
    EXPECT_EQ(sizer->sizeHint(), QSize(400, 1));

    auto *content = new Box(QSize(50, 20), &pane);
    content->perWidth = 120; // 300 points at the sizer's width of 400
    auto *second = new Box(QSize(900, 900), &pane);
    sizer->addWidget(content);
    sizer->addWidget(second);
    // The second child wants 900 by 900, yet the result stays at 300: only the first item is
    // measured.
    EXPECT_EQ(sizer->sizeHint(), QSize(400, 300));
    content->perWidth = 620; // 1550 at 400: capped
    // Writing perWidth tells the layout nothing; this call announces that the content's size wish
    // has changed.
    content->updateGeometry();
    EXPECT_EQ(sizer->sizeHint(), QSize(400, 500));

    // Offered any size, the pane keeps its width; every item covers it, the second on top of the first.
    pane.resize(700, 900);
    sizer->setGeometry(QRect(0, 0, 400, 500));
    EXPECT_EQ(content->geometry(), QRect(0, 0, 400, 500));
    EXPECT_EQ(second->geometry(), QRect(0, 0, 400, 500));
    // The maximum equals the capped size hint, so the layout does not ask for the 700 by 900 the
    // pane was given.
    EXPECT_EQ(sizer->maximumSize(), QSize(400, 500));
}

TEST(OrvelSettingsScale, ReadFromTheNearestAncestorElseUnscaled)
{
    QWidget window;
    QWidget pane(&window);
    QWidget control(&pane);
    EXPECT_EQ(orvelSettingsScale(&control), OrvelSettingsScale::unscaled);
    setOrvelSettingsScale(&window, {1.5, 1.25});
    EXPECT_EQ(orvelSettingsScale(&control), (OrvelSettingsScale{1.5, 1.25}));
    setOrvelSettingsScale(&pane, {2, 2});
    // The nearest scale replaces the outer one and is not multiplied with it, which would give 3
    // by 2.5. The window's own value is unaffected by what is set on the pane.
    EXPECT_EQ(orvelSettingsScale(&control), (OrvelSettingsScale{2, 2}));
    EXPECT_EQ(orvelSettingsScale(&window), (OrvelSettingsScale{1.5, 1.25}));
}

TEST(OrvelSettingsTileRow, WrapsWhenATileWouldPassTheWidth)
{
    QWidget host;
    auto *row = new OrvelSettingsTileRow(10, 8, &host);
    // A row without tiles takes no space, not even spacing.
    EXPECT_EQ(row->sizeThatFits(300), QSizeF(0, 0));
    for (int i = 0; i < 3; ++i)
        row->addWidget(new Box(QSize(80, 50), &host));

    // Three tiles of 80 with gaps of 10 need 3 * 80 + 2 * 10 = 260. One point less leaves two in
    // the first row, 80 + 10 + 80 = 170 wide and 50 + 8 + 50 = 108 high. At 85 each tile has its
    // own row, which makes 3 * 50 + 2 * 8 = 166.
    const struct {
        std::optional<double> width;
        QSizeF size;
        qsizetype rows;
    } cases[] = {
        {std::nullopt, {260, 50}, 1},
        {260, {260, 50}, 1}, // ends exactly at the width: stays
        {259, {170, 108}, 2},
        {85, {80, 166}, 3},
        {50, {50, 166}, 3}, // a tile wider than the width sits alone; the width is capped
    };
    for (const auto &c : cases) {
        EXPECT_EQ(row->sizeThatFits(c.width), c.size) << c.width.value_or(-1);
        // Here 1e9 stands for an unlimited width, while -1 is just the label a failure shows for
        // the case without one.
        EXPECT_EQ(row->rows(c.width.value_or(1e9)).size(), c.rows) << c.width.value_or(-1);
    }
}

TEST(OrvelSettingsTileRow, PlacesRowsLeadingAndTilesAtTheTopOfTheirRow)
{
    QWidget host;
    auto *row = new OrvelSettingsTileRow(10, 8, &host);
    auto *a = new Box(QSize(80, 30), &host);
    auto *b = new Box(QSize(60, 70), &host);
    auto *c = new Box(QSize(100, 20), &host);
    row->addWidget(a);
    row->addWidget(b);
    row->addWidget(c);
    // The first two tiles take 80 + 10 + 60 = 150; the third would bring that to 260, past 200, so
    // it wraps. Each row is as high as its tallest tile.
    EXPECT_EQ(row->heightForWidth(200), 70 + 8 + 20);
    row->setGeometry(QRect(5, 7, 200, 98));
    // Tile positions start from the rectangle's corner at 5, 7: the second is at 5 + 80 + 10 = 95
    // and the wrapped one at 7 + 70 + 8 = 85. The first keeps its height of 30 beside a neighbour
    // of 70.
    EXPECT_EQ(a->geometry(), QRect(5, 7, 80, 30));
    EXPECT_EQ(b->geometry(), QRect(95, 7, 60, 70));
    EXPECT_EQ(c->geometry(), QRect(5, 85, 100, 20));
}

TEST(OrvelSettingsTile, ScaledCaptionTooltipActionAndRing)
{
    QWidget window;
    // The two factors differ, so using the wrong one shows: the ring's reach of 2.5 becomes 3.75
    // with 1.5 but would be 5 with 2.
    setOrvelSettingsScale(&window, {1.5, 2});
    int runs = 0;
    auto *chosen = new OrvelSettingsTile(QStringLiteral("Dark"), true, std::nullopt, [&] { ++runs; },
                                         [] { return new Box(QSize(60, 40)); }, &window);
    auto *other = new OrvelSettingsTile(QStringLiteral("Light"), false, QStringLiteral("Use light pages"), [] {},
                                        [] { return new Box(QSize(60, 40)); }, &window);
    window.resize(400, 300);
    window.show();
    chosen->adjustSize();
    other->move(200, 0);
    other->adjustSize();

    EXPECT_DOUBLE_EQ(FontPoints::points(chosen->caption()->font()), 22);
    EXPECT_EQ(chosen->caption()->font().weight(), QFont::DemiBold);
    EXPECT_EQ(other->caption()->font().weight(), QFont::Normal);
    // Without a tooltip of its own a tile shows its label there, while the other tile's explicit
    // text takes precedence.
    EXPECT_EQ(chosen->toolTip(), QStringLiteral("Dark"));
    EXPECT_EQ(other->toolTip(), QStringLiteral("Use light pages"));
    EXPECT_EQ(chosen->accessibleName(), QStringLiteral("Dark"));
    EXPECT_TRUE(chosen->isChecked());
    EXPECT_FALSE(other->isChecked());

    // Picture padded by 3·m, caption 6·m below; the ring reaches 2.5·m outside the padded picture.
    EXPECT_EQ(chosen->picture()->width(), 60);
    // With m = 1.5 the padding of 4.5 counts as 5 on each side and the gap above the caption is 9,
    // so the tile needs at least 59 plus the caption's height.
    EXPECT_GE(chosen->height(), 40 + 2 * 5 + 9 + chosen->caption()->height());
    EXPECT_EQ(chosen->ringRect().top(), -3.75);
    EXPECT_EQ(chosen->ringOpacity(), 1);
    EXPECT_EQ(other->ringOpacity(), 0);

    // Clicks anywhere on the tile, picture included, run the action and leave the choice to the host.
    QTest::mouseClick(chosen, Qt::LeftButton, {}, chosen->picture()->geometry().center() + QPoint(0, 5));
    QTest::mouseClick(chosen, Qt::LeftButton, {}, chosen->caption()->geometry().center());
    // One run for each click shows that neither the picture nor the caption keeps the mouse event
    // from the tile.
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(chosen->isChecked());
}

// The tiles as drawn, at two scales: every caption shows and only the chosen tile has its ring.
// Pictures a person can look at: build/test-artifacts/settings-tiles-*.png with TOLM_TEST_ARTIFACTS=1.
TEST(OrvelSettingsTile, PicturesAtScales)
{
    for (const double scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        QWidget pane;
        setOrvelSettingsScale(&pane, {scale, scale});
        auto *row = new OrvelSettingsTileRow(14 * scale, 12 * scale, &pane);
        for (const char *name : {"Light", "Dark", "Automatic", "Paper"})
            row->addWidget(new OrvelSettingsTile(QString::fromLatin1(name), name[0] == 'D', std::nullopt, [] {},
                                                 [=] { return new Box(QSize(int(72 * scale), int(48 * scale))); },
                                                 &pane));
        // The 10 extra points leave bare pane under the tiles, where the background colour is
        // sampled from the bottom-right corner.
        pane.resize(int(300 * scale), row->heightForWidth(int(300 * scale)) + 10);
        pane.show();
        const QImage image = pane.grab().toImage();
        TestSupport::saveArtifact(image, QStringLiteral("settings-tiles-%1.png").arg(scale));
        // The rectangles below are in widget points but index image pixels, so the test stops here
        // unless the two sizes match.
        ASSERT_EQ(image.size(), pane.size());
        const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
        const QList<OrvelSettingsTile *> tiles = pane.findChildren<OrvelSettingsTile *>();
        ASSERT_EQ(tiles.size(), 4);
        for (OrvelSettingsTile *tile : tiles) {
            SCOPED_TRACE(tile->label().toStdString());
            EXPECT_GT(TestSupport::inkPixels(image, TestSupport::rectIn(&pane, tile->caption()), background), 0);
            // The middle of the ring's left side, outside the picture's frame.
            const QRectF ring = tile->ringRect().translated(tile->mapTo(&pane, QPoint()));
            // A strip 2 wide over the middle half of the ring's height, starting a quarter of the
            // height above its centre, which keeps clear of the corners.
            const QRect side = QRectF(ring.left(), ring.center().y() - ring.height() / 4, 2, ring.height() / 2)
                                   .toAlignedRect();
            // Comparing two booleans checks both directions: a chosen tile must have ink there and
            // the others must have none.
            EXPECT_EQ(TestSupport::inkPixels(image, side, background) > 0, tile->ringOpacity() > 0);
        }
    }
}

TEST(OrvelSettingsTile, RingWholeAtThePaneEdgeAndGoneWithItsTile)
{
    QWidget window;
    window.resize(300, 200);
    auto *pane = new QWidget(&window);
    pane->setGeometry(20, 20, 260, 160);
    // Counted before the tile exists, so that after its deletion any widget it left behind, at
    // whatever depth, makes the totals differ.
    const int before = int(window.findChildren<QWidget *>().size());
    auto *tile = new OrvelSettingsTile(QStringLiteral("Dark"), true, std::nullopt, [] {},
                                       [] { return new Box(QSize(60, 40)); }, pane);
    window.show();
    tile->adjustSize();
    tile->move(0, 0);
    // At the pane's top-left corner the ring would be cut by the pane; it is drawn whole above it.
    ASSERT_TRUE(tile->ringHost());
    const QRect ring = tile->ringRect().translated(tile->mapTo(tile->ringHost(), QPoint())).toAlignedRect();
    EXPECT_TRUE(tile->ringHost()->rect().contains(ring));
    // Moving the pane carries the ring with it.
    pane->move(40, 30);
    // The tile's position within the pane has not changed, so it gets no move event of its own;
    // the ring has to follow the pane's move. The expected place is mapped afresh and then looked
    // for among the host's direct children.
    const QRect moved = tile->ringRect().translated(tile->mapTo(tile->ringHost(), QPoint())).toAlignedRect();
    const QList<QWidget *> rings = tile->ringHost()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    EXPECT_TRUE(std::any_of(rings.begin(), rings.end(), [&](QWidget *w) { return w->geometry() == moved; }));
    // A tile rebuilt by its host takes its ring with it.
    delete tile;
    EXPECT_EQ(window.findChildren<QWidget *>().size(), before);
}

TEST(OrvelSettingsTile, KeyboardReachesAndChoosesIt)
{
    QWidget window;
    int runs = 0;
    auto *first = new OrvelSettingsTile(QStringLiteral("Light"), false, std::nullopt, [&] { ++runs; },
                                        [] { return new Box(QSize(60, 40)); }, &window);
    auto *second = new OrvelSettingsTile(QStringLiteral("Dark"), true, std::nullopt, [&] { runs += 10; },
                                         [] { return new Box(QSize(60, 40)); }, &window);
    second->move(100, 0);
    window.show();
    window.activateWindow();
    // Qt gives keyboard focus only within the active window, so going on without it would make the
    // key presses below meaningless.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), second);
    QTest::keyClick(second, Qt::Key_Return);
    // The tiles add 1 and 10, so 11 means each ran exactly once: Space on the first and Return on
    // the second.
    EXPECT_EQ(runs, 11);
}

TEST(OrvelSettingsStepperPill, NewValueInPlaceKeepsTheFocus)
{
    QWidget window;
    int size = 71;
    OrvelSettingsStepperPill *pill = nullptr;
    // The lambda holds pill by reference because the pill is created after it; it must not run
    // before that assignment. Like a host, it puts the new text and limits into the same pill, so
    // the buttons and their focus survive.
    const auto step = [&](int by) {
        size += by;
        pill->setValue(QStringLiteral("%1 pt").arg(size), size > 8, size < 72);
    };
    pill = new OrvelSettingsStepperPill(QStringLiteral("71 pt"), true, true, QStringLiteral("Smaller"),
                                        QStringLiteral("Larger"), [&] { step(-1); }, [&] { step(1); }, &window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    pill->increaseButton()->setFocus(Qt::TabFocusReason);

    // The cases run in order and each starts from the size the one before left: 71, 72, 71, 72,
    // 71, 70. Arrow keys change the value whichever button has the focus, while Space presses the
    // focused button, which is the decreasing one by then.
    const struct {
        Qt::Key key;
        int size;
        QAbstractButton *focused;
    } cases[] = {
        {Qt::Key_Up, 72, pill->decreaseButton()}, // at the top: the disabled chevron hands the focus over
        {Qt::Key_Left, 71, pill->decreaseButton()},
        {Qt::Key_Right, 72, pill->decreaseButton()},
        {Qt::Key_Space, 71, pill->decreaseButton()},
        {Qt::Key_Down, 70, pill->decreaseButton()},
    };
    for (const auto &c : cases) {
        // The key goes to whatever has the focus now, so a focus lost in one case would also break
        // the next.
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(size, c.size) << c.key;
        EXPECT_EQ(QApplication::focusWidget(), c.focused) << c.key;
    }
    EXPECT_EQ(pill->value(), QStringLiteral("70 pt"));
    EXPECT_EQ(pill->increaseButton()->accessibleDescription(), QStringLiteral("70 pt"));
    // At 72 the upper limit disabled this button; at 70 it has to be usable again, although the
    // focus stayed on the other one.
    EXPECT_TRUE(pill->increaseButton()->isEnabled());
}
