#include "EditorLayoutFixture.h"

#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/TextView/TaskBoxes.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

namespace {

// Where the box of the item whose text starts at `character` is drawn, in viewport coordinates:
// right-aligned half a font size before the line's first visible glyph, on its baseline.
QPointF boxCentre(const EditorLayoutFixture &f, qsizetype character)
{
    const auto fragment = f.layout().lineFragment(character);
    const QFontMetricsF metrics(EditorLayoutFixture::body());
    const double glyphWidth = metrics.horizontalAdvance(QStringLiteral("☐"));
    const double right = f.x(character) - 0.5 * 15;
    const double baseline = fragment->rect.top() + f.layout().location(character).y();
    const QRectF box(right - glyphWidth, baseline - metrics.ascent(), glyphWidth, metrics.height());
    return EditorViewGeometry::toViewport(*f.edit, box).center();
}

} // namespace

TEST(TaskBoxes, ClickTicksAndClearsInOneUndoStep)
{
    EditorLayoutFixture f;
    f.setMarkdown(QStringLiteral("- [ ] a"));
    ASSERT_EQ(f.store().string(TextAttributeKey::varneListGlyph, 6), QStringLiteral("☐"));
    const QPointF box = boxCentre(f, 6);

    const auto hit = TaskBoxes::taskCheckboxLocation(*f.edit, box);
    ASSERT_EQ(hit, 6);
    EXPECT_TRUE(TaskBoxes::toggleTask(*hit, *f.edit));
    EXPECT_EQ(f.edit->text(), QStringLiteral("- [x] a"));
    // One undo step takes it back.
    f.edit->undo();
    EXPECT_EQ(f.edit->text(), QStringLiteral("- [ ] a"));
    f.edit->redo();
    EXPECT_EQ(f.edit->text(), QStringLiteral("- [x] a"));

    // Within four points of the box, after the host restyled the line.
    f.restyle();
    const double halfBox = QFontMetricsF(EditorLayoutFixture::body()).height() / 2;
    const auto again = TaskBoxes::taskCheckboxLocation(*f.edit, boxCentre(f, 6) - QPointF(0, halfBox + 3));
    ASSERT_EQ(again, 6);
    EXPECT_TRUE(TaskBoxes::toggleTask(*again, *f.edit));
    EXPECT_EQ(f.edit->text(), QStringLiteral("- [ ] a"));

    f.edit->undo();
    EXPECT_EQ(f.edit->text(), QStringLiteral("- [x] a"));
}

TEST(TaskBoxes, OnlyBoxesTakeTheClick)
{
    EditorLayoutFixture f;
    f.setMarkdown(QStringLiteral("- [ ] a\n\n- bullet"));
    // The task's text and an ordinary bullet are not boxes.
    const QPointF text = EditorViewGeometry::toViewport(*f.edit, f.layout().boundingRect({6, 1})).center();
    EXPECT_EQ(TaskBoxes::taskCheckboxLocation(*f.edit, text), std::nullopt);
    EXPECT_EQ(TaskBoxes::taskCheckboxLocation(*f.edit, boxCentre(f, 11)), std::nullopt);
    EXPECT_EQ(TaskBoxes::taskCheckboxLocation(*f.edit, boxCentre(f, 6)), 6);
    // More than four points above the box is outside it.
    const double halfBox = QFontMetricsF(EditorLayoutFixture::body()).height() / 2;
    EXPECT_EQ(TaskBoxes::taskCheckboxLocation(*f.edit, boxCentre(f, 6) - QPointF(0, halfBox + 5)), std::nullopt);

    // An item without text carries its box on the marker's last character.
    f.setMarkdown(QStringLiteral("- [ ] "));
    ASSERT_EQ(f.store().string(TextAttributeKey::varneListGlyph, 5), QStringLiteral("☐"));
}

TEST(TaskBoxes, Toggle)
{
    EditorLayoutFixture f;
    const struct {
        const char *before;
        qsizetype index;
        const char *after;
        bool toggled;
    } cases[] = {
        {"- [X] a", 0, "- [ ] a", true},
        {"text\n  * [ ] b", 7, "text\n  * [x] b", true},
        {"- [ ] a", 99, "- [x] a", true}, // past the end: the last character's line
        {"1. [ ] a", 0, "1. [ ] a", false}, // ordered tasks have no box to flip here
        {"- [ ]a", 0, "- [ ]a", false},
        {"plain", 0, "plain", false},
        {"", 0, "", false},
    };
    for (const auto &c : cases) {
        f.setPlain(QString::fromUtf8(c.before));
        EXPECT_EQ(TaskBoxes::toggleTask(c.index, *f.edit), c.toggled) << c.before;
        EXPECT_EQ(f.edit->text(), QString::fromUtf8(c.after)) << c.before;
    }
}
