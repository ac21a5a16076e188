/*
 * Checks how Mermaid sources become pictures, how the results are cached and what a block shows
 * when there is no picture. Layouts and drawings are counted separately: a layout depends on the
 * source and the text size, a drawing on the theme as well. The counters and caches belong to
 * TolmMermaid as a whole, so the tests that count use a fixture that empties them. The block tests
 * wait for the state to leave "drawing" before they look at the result.
 */
#include "Tolm/Reading/TolmMermaid.h"

#include "MarkdownReading/ReadingText.h"

#include "Platform/FontPoints.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

const QString flowchart = QStringLiteral("graph TD\n  A[Start] --> B[End]\n");

class MermaidCache : public ::testing::Test
{
protected:
    // Cleared before as well as after, so that diagrams drawn by tests outside this fixture cannot
    // disturb the counts.
    void SetUp() override { TolmMermaid::clearCachesForTesting(); }
    void TearDown() override { TolmMermaid::clearCachesForTesting(); }
};

} // namespace

TEST(TolmMermaidStyle, DiagramTextSizeAndThemeColours)
{
    // The diagram text is two points smaller than the body, rounded to a whole number and never
    // below 11: 13.5 gives 11.5 and so 12, 20.5 gives 18.5 and so 19, and 8 is raised from 6 to
    // 11.
    const struct {
        double body;
        double diagram;
    } sizes[] = {{15, 13}, {17, 15}, {12, 11}, {13.5, 12}, {13, 11}, {8, 11}, {20.5, 19}};
    for (const auto &s : sizes)
        EXPECT_EQ(TolmMermaid::style(TolmTheme::paper, s.body).fontSize, s.diagram) << s.body;
    const OrvelWritingPalette black = TolmTheme(TolmTheme::black).palette();
    const MermaidStyle style = TolmMermaid::style(TolmTheme::black, 15);
    EXPECT_EQ(style.ink.qColor().rgb(), black.ink.rgb());
    EXPECT_EQ(style.page.qColor().rgb(), black.page.rgb());
    EXPECT_EQ(style.secondary.qColor().rgb(), black.secondary.rgb());
    EXPECT_EQ(style.accent.qColor().rgb(), black.accent.rgb());
}

TEST_F(MermaidCache, OneLayoutPerDiagramSizeOnePicturePerTheme)
{
    const std::optional<QImage> paper = TolmMermaid::image(flowchart, TolmTheme::paper, 15);
    const std::optional<QImage> black = TolmMermaid::image(flowchart, TolmTheme::black, 15);
    ASSERT_TRUE(paper && black);
    // The second theme reuses the first one's layout and adds just a drawing.
    EXPECT_EQ(TolmMermaid::layoutsForTesting(), 1);
    EXPECT_EQ(TolmMermaid::drawingsForTesting(), 2);
    EXPECT_NE(*paper, *black);
    // Drawn at twice the points.
    EXPECT_EQ(paper->devicePixelRatio(), 2);
    // Body sizes 12 and 13 share the 11-point layout.
    TolmMermaid::image(flowchart, TolmTheme::paper, 12);
    TolmMermaid::image(flowchart, TolmTheme::paper, 13);
    // The first of these two calls adds one layout and one drawing; the second finds the finished
    // picture, so both counters rise by one and not by two.
    EXPECT_EQ(TolmMermaid::layoutsForTesting(), 2);
    EXPECT_EQ(TolmMermaid::drawingsForTesting(), 3);
}

TEST_F(MermaidCache, FailuresAreRememberedAndCostNothingAgain)
{
    const QString notDrawn = QStringLiteral("sankey-beta\n  a,b,1\n");
    EXPECT_FALSE(TolmMermaid::image(notDrawn, TolmTheme::paper, 15));
    EXPECT_TRUE(TolmMermaid::knownFailure(notDrawn, TolmMermaid::style(TolmTheme::paper, 15)));
    EXPECT_FALSE(TolmMermaid::image(notDrawn, TolmTheme::black, 15));
    // Changing the theme does not bring a second attempt: the count stays at the one layout that
    // failed.
    EXPECT_EQ(TolmMermaid::layoutsForTesting(), 1);
    EXPECT_EQ(TolmMermaid::cachedImageCountForTesting(), 0);
}

TEST_F(MermaidCache, BoundedInEntriesAndBytes)
{
    // The number makes each source different, so every call adds an entry and the limit is passed
    // by 40.
    for (int i = 0; i < TolmMermaid::maxImages + 40; ++i)
        ASSERT_TRUE(TolmMermaid::image(QStringLiteral("graph TD\n  N%1 --> M\n").arg(i), TolmTheme::paper, 15));
    EXPECT_LE(TolmMermaid::cachedImageCountForTesting(), TolmMermaid::maxImages);
    EXPECT_LE(TolmMermaid::cachedImageBytesForTesting(), TolmMermaid::maxImageBytes);
    EXPECT_LE(TolmMermaid::cachedSceneCountForTesting(), TolmMermaid::maxScenes);
    // An evicted entry is simply made again.
    EXPECT_TRUE(TolmMermaid::image(QStringLiteral("graph TD\n  N0 --> M\n"), TolmTheme::paper, 15));
}

TEST_F(MermaidCache, BlockShowsPictureOrCaptionAndSource)
{
    TolmMermaidBlock drawn(flowchart, TolmTheme::paper, 15);
    // The caches are empty here, so the block may need time to draw before it has a picture.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return drawn.state() != TolmMermaidBlock::State::drawing; }));
    ASSERT_EQ(drawn.state(), TolmMermaidBlock::State::picture);
    const QSizeF natural = drawn.picture().deviceIndependentSize();
    // Never wider than its own width; narrower columns shrink it with its aspect ratio.
    EXPECT_EQ(drawn.pictureRect(2000).width(), qRound(natural.width()));
    const QRect narrow = drawn.pictureRect(int(natural.width() / 2));
    EXPECT_EQ(narrow.width(), int(natural.width() / 2));
    // The width was cut to a whole number, so the height may be off by up to a point.
    EXPECT_NEAR(narrow.height(), natural.height() / 2, 1);
    EXPECT_EQ(drawn.pictureRect(2000).topLeft(), QPoint(0, 0));

    // A cached picture shows at once.
    TolmMermaidBlock again(flowchart, TolmTheme::paper, 15);
    EXPECT_EQ(again.state(), TolmMermaidBlock::State::picture);

    // An empty caption means that its wording is not checked. In the second source the comment
    // line is passed over when the caption names the kind of diagram.
    const struct {
        QString source;
        QString caption;
    } failing[] = {
        {QString(), QStringLiteral("Mermaid diagram is not drawn in Tolm yet. The source:")},
        {QStringLiteral("%% note\nsankey-beta\n  a,b,1"), QStringLiteral("Mermaid sankey-beta is not drawn in Tolm yet. The source:")},
        {QStringLiteral("graph TD\n  A -->"), QString()},
    };
    // Laid out, but larger than any picture may be: shown as its source too.
    QString chain = QStringLiteral("graph LR\n");
    // Left to right, 700 labelled boxes in one row make a very wide picture from a source that is
    // itself valid.
    for (int i = 0; i < 700; ++i)
        chain += QStringLiteral("  N%1[Node number %1 with a long label] --> N%2\n").arg(i).arg(i + 1);
    EXPECT_FALSE(TolmMermaid::image(chain, TolmTheme::paper, 15));
    TolmMermaidBlock tooLarge(chain, TolmTheme::paper, 15);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return tooLarge.state() != TolmMermaidBlock::State::drawing; }));
    EXPECT_EQ(tooLarge.state(), TolmMermaidBlock::State::source);

    for (const auto &f : failing) {
        TolmMermaidBlock block(f.source, TolmTheme::paper, 15);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return block.state() != TolmMermaidBlock::State::drawing; }));
        if (block.state() == TolmMermaidBlock::State::picture)
            continue; // the engine draws it after all
        EXPECT_EQ(block.state(), TolmMermaidBlock::State::source);
        // Never an empty block: the caption and the source take room.
        EXPECT_GT(block.heightForWidth(400), 40);
        const auto texts = block.findChildren<ReadingText *>();
        // The caption comes first and the source second; the checks below rely on that order.
        ASSERT_EQ(texts.size(), 2);
        if (!f.caption.isEmpty()) {
            EXPECT_EQ(texts[0]->text().text(), f.caption);
        }
        EXPECT_EQ(texts[1]->text().text(), f.source);
        // The expected size goes through FontPoints::sized too, so any adjustment made there
        // applies to both sides.
        EXPECT_EQ(texts[1]->style().font.pointSizeF(), FontPoints::sized(texts[1]->style().font, 13).pointSizeF());
    }
}
