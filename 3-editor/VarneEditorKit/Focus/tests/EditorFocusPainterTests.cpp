#include "EditorLayoutFixture.h"

#include "VarneEditorKit/Focus/EditorFocusPainter.h"
#include "VarneEditorKit/Focus/EditorFocusPresentation.h"
#include "VarneEditorKit/Focus/EditorTypewriter.h"

#include "Platform/UserDefaults.h"
#include "Themes/AccessibilitySettings.h"

#include "TestSupport.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

struct Overrides {
    Overrides()
    {
        EditorFocusPainter::reduceMotionOverride = false;
        EditorTypewriter::reduceMotionOverride = false;
    }
    ~Overrides()
    {
        EditorFocusPainter::reduceMotionOverride.reset();
        EditorFocusPainter::increasedContrastOverride.reset();
        EditorFocusPainter::fadeDuration = 0.18;
        EditorTypewriter::reduceMotionOverride.reset();
        EditorTypewriter::glideDuration = 0.15;
    }
};

} // namespace

// Chrome shows only outside focus mode, and then only when it shows anyway.
TEST(EditorFocusPresentation, ChromeShowsOnlyOutsideFocusMode)
{
    static_assert(EditorFocusPresentation::shows(false));
    static_assert(!EditorFocusPresentation::shows(true));
    static_assert(EditorFocusPresentation::shows(true, false));
    static_assert(!EditorFocusPresentation::shows(false, false));
    static_assert(!EditorFocusPresentation::shows(true, true));
    static_assert(!EditorFocusPresentation::shows(false, true));
    EXPECT_TRUE(EditorFocusPresentation::shows(/*inFocusMode*/ false));
}

TEST(EditorFocusPainter, FocusRangeIsTheSentenceInProseElseTheParagraph)
{
    const QString text = QStringLiteral("One two. Three four.  Five.\n# Head. Line.\n- item. more\nsingle sentence\nLast. End");
    struct Case {
        qsizetype caret;
        TextRange expected;
    };
    const Case cases[] = {
        {0, {0, 9}},          // the first sentence with the space after it
        {8, {0, 9}},          // in the space after a sentence
        {9, {9, 13}},
        {25, {22, 6}},        // the last sentence takes the line end
        {30, {28, 14}},       // a heading: the whole paragraph
        {45, {42, 13}},       // a list item
        {60, {55, 16}},       // one sentence: the whole paragraph
        {text.size(), {77, 3}}, // after the last character: the last sentence
    };
    for (const Case &c : cases)
        EXPECT_EQ(EditorFocusPainter::focusRange(text, c.caret), c.expected) << c.caret;
    EXPECT_EQ(EditorFocusPainter::focusRange(u"", 0), (TextRange{0, 0}));
}

TEST(EditorFocusPainter, SubtractKeepsThePartsOutside)
{
    using Parts = std::vector<TextRange>;
    EXPECT_EQ(EditorFocusPainter::subtract({2, 3}, {2, 3}), Parts{});
    EXPECT_EQ(EditorFocusPainter::subtract({4, 0}, {2, 3}), (Parts{{2, 3}}));
    EXPECT_EQ(EditorFocusPainter::subtract({4, 2}, {2, 8}), (Parts{{2, 2}, {6, 4}}));
    EXPECT_EQ(EditorFocusPainter::subtract({0, 4}, {2, 8}), (Parts{{4, 6}}));
}

namespace {

using Runs = std::vector<std::pair<TextRange, QColor>>;

std::vector<TextRange> rangesOf(const Runs &runs)
{
    std::vector<TextRange> ranges;
    for (const auto &run : runs)
        ranges.push_back(run.first);
    return ranges;
}

} // namespace

TEST(EditorFocusPainter, DimsAllButThePassageAndFadesWhenItMoves)
{
    Overrides overrides;
    EditorLayoutFixture f; // ink (20, 20, 20) on white
    f.setPlain(QStringLiteral("First one. Second one. Third one."));
    EditorFocusPainter painter(f.edit.get());
    painter.dim = QColor(200, 200, 200);
    painter.strongDim = QColor(100, 100, 100);
    using Ranges = std::vector<TextRange>;

    f.edit->setSelectedRange({0, 0});
    painter.apply(true, true); // no earlier passage: at once
    EXPECT_FALSE(painter.isFading());
    const Runs steady = painter.paintedRuns({0, 33}).runs;
    EXPECT_EQ(rangesOf(steady), (Ranges{{11, 22}}));
    // A veil of the page strong enough to turn ink into the dim colour.
    EXPECT_EQ(steady.front().second.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(steady.front().second.alphaF(), (200.0 - 20) / (255 - 20), 0.02);
    // Only the drawn characters are answered for.
    EXPECT_EQ(rangesOf(painter.paintedRuns({20, 5}).runs), (Ranges{{20, 5}}));

    // Typing inside the passage (same start) repaints without a fade.
    f.edit->replace({3, 0}, QStringLiteral("x"));
    painter.apply(true, true);
    EXPECT_FALSE(painter.isFading());
    EXPECT_EQ(painter.focusedRange(), (TextRange{0, 12}));

    // Moving to the next sentence fades: at its start the old passage is bright and the new one
    // still dim; then the old one dims as the new one brightens.
    f.edit->setSelectedRange({14, 0});
    painter.apply(true, true);
    EXPECT_TRUE(painter.isFading());
    const Runs fading = painter.paintedRuns({0, 34}).runs;
    EXPECT_EQ(rangesOf(fading), (Ranges{{24, 10}, {12, 12}}));
    EXPECT_EQ(fading[1].second, fading[0].second);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !painter.isFading(); }));
    EXPECT_EQ(rangesOf(painter.paintedRuns({0, 34}).runs), (Ranges{{0, 12}, {24, 10}}));

    // Increased contrast uses the strong dim; reduced motion never fades.
    EditorFocusPainter::increasedContrastOverride = true;
    EditorFocusPainter::reduceMotionOverride = true;
    f.edit->setSelectedRange({0, 0});
    painter.apply(true, true);
    EXPECT_FALSE(painter.isFading());
    const Runs strong = painter.paintedRuns({0, 34}).runs;
    EXPECT_EQ(rangesOf(strong), (Ranges{{12, 22}}));
    EXPECT_NEAR(strong.front().second.alphaF(), (100.0 - 20) / (255 - 20), 0.02);

    painter.apply(false, false);
    EXPECT_TRUE(painter.paintedRuns({0, 34}).runs.empty());
    EXPECT_EQ(painter.focusedRange(), std::nullopt);
}

TEST(EditorFocusPainter, DimmedTextIsDrawnInTheDimColour)
{
    Overrides overrides;
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("Bright words here. Dim words there."));
    f.edit->setSelectedRange({0, 0});
    EditorFocusPainter painter(f.edit.get());
    painter.dim = QColor(180, 180, 180);
    painter.apply(true, false);
    const QImage image = f.grab();
    // The darkest pixel of each sentence's glyphs: ink in the first, the dim colour in the second.
    auto darkestOf = [&](qsizetype from, qsizetype to) {
        const QRectF a = f.layout().caretRect(from);
        const QRectF b = f.layout().caretRect(to);
        int darkest = 255;
        for (int x = int(a.left()); x < int(b.left()); ++x) {
            for (int y = int(a.top()); y < int(a.bottom()); ++y)
                darkest = std::min(darkest, image.pixelColor(x, y).green());
        }
        return darkest;
    };
    EXPECT_LT(darkestOf(0, 17), 60);
    EXPECT_NEAR(darkestOf(19, 34), 180, 15);
}

TEST(EditorTypewriter, CentresTheCaretLineAndRaisesTheInset)
{
    Overrides overrides;
    EditorLayoutFixture f(QSize(600, 500));
    f.edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Line %1\n").arg(i);
    f.setPlain(text);
    EditorTypewriter typewriter;
    const double half = 0.5 * f.edit->viewport()->height();

    // Near the top: the inset rises to half - 40 and the origin stays at 0.
    f.edit->setSelectedRange({0, 0});
    typewriter.centre(*f.edit, 60, false);
    EXPECT_DOUBLE_EQ(f.layout().containerInset().height(), half - 40);
    EXPECT_EQ(f.edit->verticalScrollBar()->value(), 0);

    // Far down: the caret line's middle sits at the view's middle.
    const qsizetype at = text.indexOf(u"Line 120");
    f.edit->setSelectedRange({at, 0});
    typewriter.centre(*f.edit, 60, false);
    const QRectF line = EditorTypewriter::caretLineRect(*f.edit);
    const double middle = line.center().y() + f.layout().containerOrigin().y();
    EXPECT_NEAR(f.edit->verticalScrollBar()->value(), middle - half, 1);

    // Animated: a glide heads there; asking again for the same target starts nothing new.
    f.edit->setSelectedRange({text.indexOf(u"Line 60"), 0});
    typewriter.centre(*f.edit, 60, true);
    ASSERT_TRUE(typewriter.glideTarget());
    const double target = *typewriter.glideTarget();
    typewriter.centre(*f.edit, 60, true);
    EXPECT_EQ(typewriter.glideTarget(), target);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !typewriter.glideTarget(); }));
    EXPECT_NEAR(f.edit->verticalScrollBar()->value(), target, 1);

    // The empty line after a final line break is measured itself.
    f.edit->setSelectedRange({text.size(), 0});
    const QRectF last = EditorTypewriter::caretLineRect(*f.edit);
    f.edit->setSelectedRange({text.size() - 1, 0});
    EXPECT_GT(last.top(), EditorTypewriter::caretLineRect(*f.edit).top());

    // Reset gives the inset back; a larger minimum leaves it.
    EditorTypewriter::reset(*f.edit, 500);
    EXPECT_DOUBLE_EQ(f.layout().containerInset().height(), half - 40);
    EditorTypewriter::reset(*f.edit, 60);
    EXPECT_DOUBLE_EQ(f.layout().containerInset().height(), 60);
}

TEST(EditorFocusPainter, IncreasedContrastFollowsTheApplicationsSetting)
{
    EditorFocusPainter::increasedContrastOverride.reset();
    UserDefaults::standard().setValue(AccessibilitySettings::increaseContrastKey, true);
    EXPECT_TRUE(EditorFocusPainter::increasesContrast());
    UserDefaults::standard().setValue(AccessibilitySettings::increaseContrastKey, false);
    EXPECT_FALSE(EditorFocusPainter::increasesContrast());
    UserDefaults::standard().remove(AccessibilitySettings::increaseContrastKey);
}
