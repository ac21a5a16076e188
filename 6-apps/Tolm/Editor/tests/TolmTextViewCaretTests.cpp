/*
 * Drives a real editor through the fixture and checks what reaches the screen: the caret's pixels,
 * the line number gutter and the jump of a Ctrl+click on a footnote. Settings are written to the
 * fixture's inputs and handed on with update(), so a change is followed by that call before
 * anything is measured. Places in the text come from the layout in its own coordinates and are
 * moved by the scroll offset into those of the viewport, where pixels are read and clicks are
 * sent.
 */
#include "TolmEditorFixture.h"

#include "VarneEditorKit/TextView/EditorCaretStyle.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/TextView/LineNumberGutter.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

namespace {

// An editor with its line numbers, as a document window makes it.
struct ServedFixture {
    explicit ServedFixture(const QString &text, const TolmCaret &caret, EditorViewMode mode = EditorViewMode::source)
    {
        f = std::make_unique<TolmEditorFixture>(text, mode, QSize(1000, 700), TolmEditorServices{.lineNumbers = true});
        f->inputs.caret = caret;
        f->update();
    }
    // The caret's spot in the viewport, drawn in the platform's hidden phase and in its shown one.
    QImage paint()
    {
        // Pending layout and paint events run first, so the grab shows the settled view.
        QCoreApplication::processEvents();
        return f->view().viewport()->grab().toImage();
    }
    QRectF caretInViewport()
    {
        const qsizetype at = f->view().selectedRange().location;
        return f->layout().caretRect(at).translated(-EditorViewGeometry::scrollOffset(f->view()));
    }
    std::unique_ptr<TolmEditorFixture> f;
};

// Counts exact matches only, so a pixel blended at the edge of a glyph is left out. The bounds of
// a QRect are inclusive, hence the <= in both loops.
int countColour(const QImage &image, const QRect &area, const QColor &colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y).rgb() == colour.rgb();
    return n;
}

} // namespace

TEST(TolmTextViewCaret, EachShapeAndWeightAsDrawn)
{
    struct Case {
        EditorCaretStyle::Shape shape;
        EditorCaretStyle::Weight weight;
        // A value of -1 is skipped by the checks below; it stands for a side that the case leaves
        // open.
        int width;     // columns holding the caret colour
        int height;    // rows holding it
    };
    const QList<Case> cases{
        {EditorCaretStyle::Shape::bar, EditorCaretStyle::Weight::thin, 1, -1},
        {EditorCaretStyle::Shape::bar, EditorCaretStyle::Weight::thick, 3, -1},
        {EditorCaretStyle::Shape::underline, EditorCaretStyle::Weight::thick, -1, 3},
        {EditorCaretStyle::Shape::block, EditorCaretStyle::Weight::thin, -1, -1},
    };
    for (const Case &c : cases) {
        TolmCaret caret;
        caret.shape = c.shape;
        caret.weight = c.weight;
        caret.blink = EditorCaretStyle::Blink::off;
        caret.colour = TolmCaret::Colour::red;
        ServedFixture s(QStringLiteral("Mm\nx"), caret);
        s.f->caret(0);
        const QColor colour = caret.colour.resolve(s.f->inputs.theme);
        // The area reaches 30 pixels to the right because an underline or a block spreads over the
        // letter, beyond a thin bar at its left edge.
        const QRect spot = s.caretInViewport().toAlignedRect().adjusted(-2, -2, 30, 2);
        const QImage image = s.paint();
        // Blink off: shown in every phase, drawn by the view itself when the platform hides it.
        QSet<int> columns, rows;
        // Distinct columns and rows are collected, not pixels: a bar 3 wide and 20 tall gives 3
        // and 20, not 60.
        for (int y = spot.top(); y <= spot.bottom(); ++y)
            for (int x = spot.left(); x <= spot.right(); ++x)
                if (image.pixelColor(x, y).rgb() == colour.rgb()) {
                    columns.insert(x);
                    rows.insert(y);
                }
        ASSERT_FALSE(columns.isEmpty()) << EditorCaretStyle::rawValue(c.shape).toStdString();
        if (c.width > 0) {
            EXPECT_EQ(columns.size(), c.width) << EditorCaretStyle::rawValue(c.shape).toStdString();
        }
        if (c.height > 0) {
            EXPECT_EQ(rows.size(), c.height) << EditorCaretStyle::rawValue(c.shape).toStdString();
        }
        if (c.shape == EditorCaretStyle::Shape::block) {
            // As wide as the "M" it covers, with the letter cut out in the page colour.
            const double letter = s.f->layout().boundingRect({0, 1}).width();
            EXPECT_NEAR(columns.size(), letter, 1.5);
            const QColor page = s.f->inputs.theme.palette().page;
            EXPECT_GT(countColour(image, spot, page), 0);
        }
        // Redraws of the caret's spot are widened to cover the caret.
        EXPECT_GE(s.f->layout().cursorWidth(), c.shape == EditorCaretStyle::Shape::bar ? 4 : 20);
    }
}

TEST(TolmTextViewCaret, SourceModeNumbersItsLines)
{
    ServedFixture s(QStringLiteral("one\ntwo\nthree\n"), TolmCaret{});
    auto *gutter = s.f->view().viewport()->findChild<LineNumberGutter *>();
    ASSERT_TRUE(gutter);
    EXPECT_TRUE(gutter->isVisible());
    EXPECT_GT(gutter->width(), 0);
    // If the text container starts at x = 80, the gutter's last column may be 65 at most.
    EXPECT_LE(gutter->geometry().right(), s.f->layout().containerOrigin().x() - 16 + 1);
    // Write mode hides the numbers.
    s.f->inputs.mode = EditorViewMode::write;
    // The same pointer is asked afterwards, so a change of mode has to hide the gutter and not
    // delete it.
    s.f->update();
    EXPECT_FALSE(gutter->isVisible());
}

TEST(TolmTextViewCaret, ControlClickFollowsAFootnote)
{
    TolmEditorFixture f(QStringLiteral("See[^1] here.\n\n[^1]: The note."), EditorViewMode::source);
    const auto click = [&](qsizetype at, Qt::KeyboardModifiers modifiers) {
        const QPointF point = f.layout().caretRect(at).center() - EditorViewGeometry::scrollOffset(f.view());
        QTest::mouseClick(f.view().viewport(), Qt::LeftButton, modifiers, point.toPoint());
    };
    // Offset 4 lies inside the reference, just after its opening bracket; the definition starts at
    // 15, so the caret must land there or later.
    click(4, Qt::ControlModifier);
    EXPECT_GE(f.selection().location, f.text().indexOf(QStringLiteral("[^1]:")));
    click(4, Qt::NoModifier);
    EXPECT_EQ(f.selection().length, 0);
}
