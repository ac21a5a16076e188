/*
 * Renders an editor page to an image and checks single pixels against the colours the layout was
 * given, so these tests cover painting and not just geometry. Each test sets text and attributes
 * on a fixture, asks the layout where a line lies, then grabs the picture and probes points worked
 * out from that line. The grab has to follow the last change, since a probe reads only the image
 * it is handed. Except in the last test the page is not scrolled, so a line's place plus the
 * container's origin is also its place in the picture.
 */
#include "EditorLayoutFixture.h"

#include "VarneEditorKit/Attributes/TableRowGeometry.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "Themes/OrvelWritingPalette.h"

#include "TestSupport.h"

#include <QTextBlock>

#include <QScrollBar>

#include <gtest/gtest.h>

namespace Key = TextAttributeKey;

namespace {

// Compares each of red, green and blue on its own and ignores alpha. With the default tolerance
// 100 matches 102 but not 103; one channel out of range is enough to fail.
bool same(QColor a, QColor b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Takes image pixels as they are, with no device pixel ratio applied, so a point must equal a
// pixel here.
QColor pixel(const QImage &image, double x, double y)
{
    // Floor rather than a plain cast, so that -0.5 becomes -1, outside the picture, and not column
    // 0.
    return image.pixelColor(int(std::floor(x)), int(std::floor(y)));
}

// Where a character's line fragment lies in the viewport (no scrolling in these tests).
QRectF lineRect(const EditorLayoutFixture &f, qsizetype character)
{
    const auto fragment = f.layout().lineFragment(character);
    // A character without a line gives an empty rect at the origin, so a wrong index shows up as
    // failing colour probes.
    return fragment ? fragment->rect.translated(f.layout().containerOrigin()) : QRectF();
}

// A page with every kind of decoration the layout draws.
QString fixtureText()
{
    // The heading has to stay first, because the theme test looks for ink on the line of character
    // 2, the "A" after "# ". Added text must also keep the page within that test's height of 1700.
    return QStringLiteral(
        "# A heading over the page\n"
        "\n"
        "Prose with **strong**, *emphasis*, `inline code`, ==a highlight==, ~~struck~~ and a "
        "[link](https://example.com), then a note.[^1] The line runs on long enough to wrap once.\n"
        "\n"
        "## A second heading\n"
        "\n"
        "- a bullet\n"
        "  - a nested bullet\n"
        "- [ ] an open task\n"
        "- [x] a done task\n"
        "\n"
        "1. first\n"
        "2. second\n"
        "\n"
        "> A quoted paragraph that is long enough to wrap onto a second line in the editor.\n"
        "\n"
        "> [!note] Callout title text\n"
        "> with a second line.\n"
        "\n"
        "| Name | Value | Note |\n"
        "| :--- | ---: | :---: |\n"
        "| alpha | 1 | x |\n"
        "| beta | 22 | y |\n"
        "\n"
        "```swift\n"
        "let x = 1 // code\n"
        "print(\"hello\")\n"
        "```\n"
        "\n"
        "```mermaid\n"
        "graph TD\n"
        "A --> B\n"
        "B --> C\n"
        "```\n"
        "\n"
        "$$x^2 + y^2 = z^2$$\n"
        "\n"
        "Inline math $a+b$ in text.\n"
        "\n"
        "---\n"
        "\n"
        "#\n"
        "\n"
        "[^1]: The footnote's text.\n");
}

} // namespace

TEST(EditorLayoutPixels, QuoteBarStandsAtItsIndentLessSixteen)
{
    EditorLayoutFixture f;
    f.setMarkdown(QStringLiteral("Intro\n\n> A quoted line\n\nAfter"));
    // The search starts at 6, past "Intro" and its line end, and finds the "A" at 9, the first
    // character after the quote marker.
    const qsizetype quote = f.edit->text().indexOf(u'A', 6);
    const double indent = *f.store().number(Key::varneQuoteBarIndent, quote);
    const QRectF line = lineRect(f, quote);
    const QImage image = f.grab();
    const double x = line.left() + indent - 16;
    const QColor bar = f.colours.tiers.tertiary;
    EXPECT_TRUE(same(pixel(image, x, line.center().y()), bar)) << pixel(image, x, line.center().y()).name().toStdString();
    // Page colour 2 points to either side limits the bar to the three pixel columns around x.
    EXPECT_TRUE(same(pixel(image, x - 2, line.center().y()), f.colours.page));
    EXPECT_TRUE(same(pixel(image, x + 2, line.center().y()), f.colours.page));
    // The bar stops 2 points short of the line's top.
    EXPECT_TRUE(same(pixel(image, x, line.top() + 1), f.colours.page));
}

TEST(EditorLayoutPixels, TableLinesStandAtTheDividers)
{
    EditorLayoutFixture f;
    f.setMarkdown(QStringLiteral("Intro\n\n| a | bb |\n|---|---|\n| 1 | 2 |\n\nAfter"));
    const qsizetype body = f.edit->text().indexOf(QStringLiteral("| 1"));
    const std::optional<TableRowGeometry> row = f.store().value<TableRowGeometry>(Key::varneTableRow, body);
    ASSERT_TRUE(row);
    // Two columns have one divider between them; the outer edges are not in the list and are
    // probed from the row's left and width.
    ASSERT_EQ(row->dividers.size(), 1);
    const QRectF line = lineRect(f, body);
    // Rounded to a whole pixel, as the divider's place is below, so that a probe falls on a thin
    // line and not beside it.
    const double left = std::round(line.left() + EditorLayoutManager::lineFragmentPadding);
    const double y = line.center().y();
    const QColor lines = f.colours.tiers.quaternary;
    const QImage image = f.grab();
    // The right edge is drawn inside the row's width, hence the 1 taken off.
    for (double x : {left, std::round(left + row->dividers[0]), left + row->width - 1})
        EXPECT_TRUE(same(pixel(image, x, y), lines)) << x << " " << pixel(image, x, y).name().toStdString();
    for (double x : {left + 3, std::round(left + row->dividers[0]) + 3, left + row->width + 2})
        EXPECT_TRUE(same(pixel(image, x, y), f.colours.page)) << x;
    // The last row's bottom edge closes the table.
    EXPECT_TRUE(same(pixel(image, left + 4, std::round(line.bottom()) - 1), lines));
}

TEST(EditorLayoutPixels, CodeBlockBackgroundHasRoundedCorners)
{
    EditorLayoutFixture f;
    f.setMarkdown(QStringLiteral("Intro\n\n```\ncode line\n```\n\nAfter"));
    const QTextBlock opening = f.edit->document()->findBlockByNumber(2);
    const QTextBlock code = f.edit->document()->findBlockByNumber(3);
    // The box is inset 1 point from the container on each side, and reaches 3 points above its
    // first line and below its last.
    const double left = f.layout().containerOrigin().x() + 1;
    const double top = lineRect(f, opening.position()).top() - 3;
    // Both fences hidden: the box runs from the opening fence's (empty) line to the code's last
    // line, and one more line, as tall as the opening one, at its foot.
    const double bottom = lineRect(f, code.position()).bottom() + lineRect(f, opening.position()).height() + 3;
    const QImage image = f.grab();
    const QColor page = f.colours.page;
    EXPECT_TRUE(same(pixel(image, left, top), page));                // outside the corner's arc
    EXPECT_TRUE(same(pixel(image, left, bottom - 1), page));
    // Six points along is far enough from the corner for the top edge to be painted, while the
    // corner pixel itself stays bare.
    EXPECT_FALSE(same(pixel(image, left + 6, top + 1), page, 4));    // the straight top edge
    EXPECT_FALSE(same(pixel(image, left + 1, top + 8), page, 4));    // the straight left edge
    EXPECT_FALSE(same(pixel(image, left + 505, top + 8), page, 4));  // the container's width, less 1 each side
    EXPECT_TRUE(same(pixel(image, left + 511, top + 8), page));
    EXPECT_TRUE(same(pixel(image, left + 6, top - 2), page));
}

TEST(EditorLayoutPixels, BlockPictureIsDrawnInItsReservedRoom)
{
    EditorLayoutFixture f;
    f.setMarkdown(QStringLiteral("Intro\n\n```mermaid\ngraph TD\nA --> B\n```\n\nAfter"));
    // Searching for the fence together with the text after it skips the opening fence; adding 2
    // gives the third backtick, the character that carries the picture.
    const qsizetype anchor = f.edit->text().indexOf(QStringLiteral("```\n\nAfter")) + 2;
    ASSERT_TRUE(f.store().has(Key::varneBlockImage, anchor));
    const QRectF line = lineRect(f, anchor);
    const double x = line.left() + f.layout().location(anchor).x();
    const QImage image = f.grab();
    // This works only while the fixture's diagram has the colour of its top left pixel at the
    // probed places too, and is wider than 120 but narrower than 300 points.
    EXPECT_TRUE(same(pixel(image, x + 120, line.center().y()), f.diagram.pixelColor(0, 0)));
    EXPECT_TRUE(same(pixel(image, x + 2, line.top() + 6 + 2), f.diagram.pixelColor(0, 0)));
    EXPECT_TRUE(same(pixel(image, x + 2, line.top() + 2), f.colours.page)); // 6 points of room above
    // No code-block box behind a diagram.
    EXPECT_TRUE(same(pixel(image, x + 300, line.center().y()), f.colours.page));
}

// The selection lies under the glyphs; a selected line end fills to the container's edge.
TEST(EditorLayoutPixels, SelectionFillsToTheEdgePastALineEnd)
{
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("first\nsecond"));
    QPalette palette = f.edit->palette();
    const QColor highlight(250, 200, 60);
    // Both colour groups are set, so the result does not depend on whether the window is active.
    palette.setColor(QPalette::Active, QPalette::Highlight, highlight);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, highlight);
    f.edit->setPalette(palette);
    // Characters 2 to 8 are selected. The first line's end, at 5, is among them, so that line
    // fills to the edge; the second line's selection stops at x(9), after "sec".
    f.edit->setSelectedRange({2, 7}); // "rst\nsec"
    const QRectF first = lineRect(f, 0);
    const QRectF second = lineRect(f, 6);
    const double o = f.layout().containerOrigin().x();
    const QImage image = f.grab();
    // Probes stay clear of the glyphs' ink: x-height letters leave the line's top row bare.
    EXPECT_TRUE(same(pixel(image, o + 505, first.center().y()), highlight));
    EXPECT_TRUE(same(pixel(image, o + f.x(0) - 2, first.center().y()), f.colours.page));
    EXPECT_TRUE(same(pixel(image, o + f.x(6) + 1, second.top() + 1), highlight));
    EXPECT_TRUE(same(pixel(image, o + f.x(9) + 2, second.top() + 1), f.colours.page));
}

// The fixture page in each of the application's themes, for a person to look at.
TEST(EditorLayoutPixels, FixturePageInEveryTheme)
{
    const QList<std::pair<QString, OrvelWritingPalette>> themes = {{QStringLiteral("paper"), OrvelWritingPalette::paper()},
                                                                   {QStringLiteral("white"), OrvelWritingPalette::white()},
                                                                   {QStringLiteral("grey"), OrvelWritingPalette::grey()},
                                                                   {QStringLiteral("black"), OrvelWritingPalette::inkPalette()}};
    for (const auto &[name, palette] : themes) {
        EditorLayoutColours colours;
        colours.page = palette.page;
        colours.ink = palette.ink;
        colours.accent = palette.accent;
        // The tiers are filled by position, so the order of these three matters.
        colours.tiers = {palette.secondary, palette.tertiary, palette.wash};
        EditorLayoutFixture f(QSize(640, 1700), colours);
        f.setMarkdown(fixtureText());
        const QImage image = f.grab();
        ASSERT_FALSE(image.isNull());
        EXPECT_LE(f.layout().documentSize().height(), 1700) << "the fixture fits the picture";
        // Ink reaches the page: the first heading's line is not blank.
        const QRectF heading = lineRect(f, 2);
        bool inked = false;
        // Walks along the middle of the heading and stops at the first pixel that differs from the
        // page by more than 30 in some channel, so a faint tint does not count as ink.
        for (double x = heading.left(); x < heading.left() + 200 && !inked; x += 1)
            inked = !same(pixel(image, x, heading.center().y()), palette.page, 30);
        EXPECT_TRUE(inked) << name.toStdString();
        if (TestSupport::artifactsEnabled())
            image.save(TestSupport::artifactPath(QStringLiteral("editor-layout-%1.png").arg(name)));
    }
}

// Far down a long text (where the text engine keeps places to 1/64 of a point), every line of a
// paragraph laid out in pieces is drawn, the last of each piece too.
TEST(EditorLayoutPixels, EveryLineOfAPieceIsDrawnFarDown)
{
    EditorLayoutFixture f;
    f.edit->resize(500, 400);
    f.layout().setPieceLength(120);
    f.setPlain(QStringLiteral("word ").repeated(3000));
    // Lines of a height no 1/64 of a point divides.
    ParagraphStyle style;
    // 3.3 times 64 is 211.2, so rounding differences can build up from line to line.
    style.lineSpacing = 3.3;
    f.store().addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(style), {0, f.edit->text().size()});
    f.layout().setTopRoom(2e7 + 0.37);
    // The scroll bar clamps to its range, so the new height has to reach it before the value is
    // set.
    QApplication::processEvents();
    QScrollBar *bar = f.edit->verticalScrollBar();
    bar->setValue(int(2e7) + 2000);
    QImage image = f.grab();
    // Read back from the bar, since the value asked for may have been clamped.
    const int top = bar->value();
    const double originY = f.layout().containerOrigin().y();
    const QColor ink = f.colours.ink;
    int checked = 0;
    for (const EditorLayoutManager::LineFragment &line : f.layout().lineFragments({0, f.edit->text().size()})) {
        const double y0 = originY + line.usedRect.top() - top;
        const double y1 = originY + line.usedRect.bottom() - top;
        // Lines cut by the viewport's edge, or within 2 points of it, are left out, as their ink
        // may not show.
        if (y0 < 2 || y1 > image.height() / image.devicePixelRatio() - 2)
            continue;
        bool inked = false;
        for (int y = int(y0); y < int(y1) && !inked; ++y) {
            for (int x = 0; x < image.width() && !inked; ++x) {
                // Here y counts points and is scaled to the image's pixels, while x already runs
                // over the pixels.
                const QColor c = image.pixelColor(x, int(y * image.devicePixelRatio()));
                // Ink means darker than halfway between page and text: for lightness 250 and 30,
                // below 140. This needs a text colour darker than the page.
                inked = c.lightness() < (f.colours.page.lightness() + ink.lightness()) / 2;
            }
        }
        EXPECT_TRUE(inked) << "line at " << line.characters.location;
        ++checked;
    }
    // Without this the test would pass with no line in view, for instance after a wrong scroll
    // position.
    EXPECT_GT(checked, 8);
}
