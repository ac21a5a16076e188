#include "EditorLayoutFixture.h"
#include "TestSupport.h"

#include "VarneEditorKit/TextView/EditorFolding.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/TextView/HiddenMarkCaret.h"
#include "VarneEditorKit/TextView/HiddenMarkEditing.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString foldedDocument = QStringLiteral("# Title\nIntro\n## Two\nbody two\n\n### Three\ndeep\n## Four\nlast\n");
// "## Two" is the heading at 14; its body runs from 21 up to "## Four" at 46.
constexpr TextRange twoBody{21, 25};

struct Folded : EditorLayoutFixture {
    EditorFolding folding{edit.get()};

    Folded()
    {
        setMarkdown(foldedDocument);
        // The editor host's selection rule: out of folded text first, then settled beside markers.
        QObject::connect(edit.get(), &QTextEdit::cursorPositionChanged, edit.get(), [this] {
            const TextRange selection = edit->selectedRange();
            TextRange adjusted = folding.adjust({selection}).first();
            if (adjusted.length == 0)
                adjusted.location = HiddenMarkCaret::settled(adjusted.location, edit->text(), store());
            if (adjusted != selection)
                edit->setSelectedRange(adjusted);
        });
    }

    qsizetype caret() const { return edit->selectedRange().location; }
};

} // namespace

TEST(EditorFolding, FoldHidesTheBodyAndItsSubsections)
{
    Folded f;
    EXPECT_FALSE(f.folding.hasFolds());
    ASSERT_TRUE(f.folding.foldSection(16));
    EXPECT_TRUE(f.folding.hasFolds());
    EXPECT_EQ(f.caret(), 20); // the end of the heading's text
    EXPECT_EQ(f.folding.painted(), (QList<TextRange>{twoBody}));
    for (qsizetype i = 0; i < f.edit->text().size(); ++i)
        EXPECT_EQ(f.store().has(EditorFolding::attribute, i), twoBody.contains(i)) << i;

    // The body's lines, the level-3 heading's among them, take no room.
    for (const qsizetype i : {21, 30, 31, 41}) {
        const auto line = f.layout().lineFragment(i);
        ASSERT_TRUE(line) << i;
        EXPECT_EQ(line->rect.height(), 0) << i;
    }
    EXPECT_GT(f.layout().lineFragment(51)->rect.height(), 0);

    // Line ends keep their glyphs; other characters of the body lose theirs.
    EXPECT_TRUE(EditorFolding::hidesGlyph(21, f.edit->text(), f.store()));
    EXPECT_FALSE(EditorFolding::hidesGlyph(29, f.edit->text(), f.store()));
    EXPECT_FALSE(EditorFolding::hidesGlyph(51, f.edit->text(), f.store()));

    // Folding again, or a section without a body, answers false.
    EXPECT_FALSE(f.folding.foldSection(16));
    f.setMarkdown(QStringLiteral("## A\n## B\n"));
    EXPECT_FALSE(f.folding.foldSection(1));
}

TEST(EditorFolding, UpAndDownSkipFoldedSections)
{
    Folded f;
    ASSERT_TRUE(f.folding.foldSection(16));
    ASSERT_EQ(f.caret(), 20);

    QTest::keyClick(f.edit.get(), Qt::Key_Down);
    EXPECT_EQ(f.caret(), twoBody.end() + 3); // after the body, past the next heading's hidden marker
    QTest::keyClick(f.edit.get(), Qt::Key_Up);
    EXPECT_EQ(f.caret(), 20);

    // The arrows along the line do the same (left over the next heading's hidden marker through
    // the editor's arrow rule).
    QTest::keyClick(f.edit.get(), Qt::Key_Right);
    EXPECT_EQ(f.caret(), twoBody.end() + 3);
    EXPECT_TRUE(HiddenMarkEditing::moveLeft(*f.edit));
    EXPECT_EQ(f.caret(), 20);
}

TEST(EditorFolding, EditsInsideTheBodyUnfold)
{
    Folded f;
    ASSERT_TRUE(f.folding.foldSection(16));
    // Typing at the end of the heading line does not unfold.
    f.folding.unfoldIfEdited({20, 0});
    EXPECT_TRUE(f.folding.hasFolds());
    // A caret at the body's very start or end is not inside it either.
    f.folding.unfoldIfEdited({twoBody.location, 0});
    f.folding.unfoldIfEdited({twoBody.end(), 0});
    EXPECT_TRUE(f.folding.hasFolds());
    // A selection across the heading and the body unfolds before the change.
    f.folding.unfoldIfEdited({18, 5});
    EXPECT_FALSE(f.folding.hasFolds());
    EXPECT_FALSE(f.store().has(EditorFolding::attribute, 21));
    EXPECT_GT(f.layout().lineFragment(21)->rect.height(), 0);

    ASSERT_TRUE(f.folding.foldSection(16));
    f.folding.unfoldIfEdited({25, 0});
    EXPECT_FALSE(f.folding.hasFolds());
}

TEST(EditorFolding, FoldsFollowTheirSections)
{
    Folded f;
    ASSERT_TRUE(f.folding.foldSection(16));

    // Renaming the heading keeps the fold: its index is unchanged.
    f.edit->replace({17, 3}, QStringLiteral("Deux"));
    f.restyle();
    f.folding.reapply();
    ASSERT_EQ(f.folding.foldedSections().size(), 1);
    EXPECT_EQ(f.folding.foldedSections().first().title, QStringLiteral("Deux"));

    // A heading inserted above: the fold goes to the section that now has the old index.
    f.edit->replace({0, 0}, QStringLiteral("# New\n"));
    f.restyle();
    f.folding.reapply();
    ASSERT_EQ(f.folding.foldedSections().size(), 1);
    EXPECT_EQ(f.folding.foldedSections().first().title, QStringLiteral("Title"));
    EXPECT_FALSE(f.store().has(EditorFolding::attribute, 8)); // the heading line "# Title" is not folded
    EXPECT_TRUE(f.store().has(EditorFolding::attribute, 14));

    // When no section has the old index any more, the fold follows its title.
    f.setMarkdown(QStringLiteral("# A\n## B\nb\n"));
    f.folding.unfoldAll();
    ASSERT_TRUE(f.folding.foldSection(5)); // "B", index 1
    f.edit->replace({0, 4}, QString()); // "## B\nb\n": B is now index 0
    f.restyle();
    f.folding.reapply();
    ASSERT_EQ(f.folding.foldedSections().size(), 1);
    EXPECT_EQ(f.folding.foldedSections().first().index, 0);
    // A fold whose section lost its body is forgotten.
    f.edit->replace({5, 2}, QString());
    f.folding.reapply();
    EXPECT_FALSE(f.folding.hasFolds());
}

TEST(EditorFolding, PillsUnfold)
{
    Folded f;
    ASSERT_TRUE(f.folding.foldSection(16));
    QImage canvas(f.edit->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        f.folding.drawMarkers(painter, canvas.rect());
    }
    ASSERT_EQ(f.folding.markers().size(), 1);
    const EditorFolding::Marker pill = f.folding.markers().first();
    EXPECT_EQ(pill.index, 1);
    const QRectF heading = EditorViewGeometry::toViewport(*f.edit, f.layout().boundingRect({14, 6}));
    EXPECT_DOUBLE_EQ(pill.rect.left(), heading.right() + 8);
    EXPECT_NEAR(pill.rect.center().y(), heading.center().y(), 0.01);
    // The pill is painted: a tinted capsule where the page was white.
    EXPECT_NE(canvas.pixelColor(pill.rect.center().toPoint() + QPoint(-int(pill.rect.width() / 2) + 2, 0)),
              QColor(Qt::white));
    if (TestSupport::artifactsEnabled())
        canvas.save(TestSupport::artifactPath(QStringLiteral("EditorFolding-pill.png")));

    // A click elsewhere on the heading line is not taken; one within 2 points of the pill is.
    EXPECT_FALSE(f.folding.markerHit(heading.center()));
    EXPECT_TRUE(f.folding.hasFolds());
    EXPECT_TRUE(f.folding.markerHit(pill.rect.topRight() + QPointF(1.5, -1.5)));
    EXPECT_FALSE(f.folding.hasFolds());
    EXPECT_FALSE(f.store().has(EditorFolding::attribute, 21));
}

TEST(EditorFolding, ToggleAndUnfoldAll)
{
    Folded f;
    EXPECT_TRUE(f.folding.toggleSection(16));
    EXPECT_TRUE(f.folding.hasFolds());
    EXPECT_TRUE(f.folding.toggleSection(16));
    EXPECT_FALSE(f.folding.hasFolds());
    EXPECT_FALSE(f.folding.unfoldSection(16));

    ASSERT_TRUE(f.folding.foldSection(16));
    ASSERT_TRUE(f.folding.foldSection(49)); // "## Four"
    EXPECT_EQ(f.folding.painted().size(), 2);
    f.folding.unfoldAll();
    EXPECT_FALSE(f.folding.hasFolds());
    EXPECT_TRUE(f.folding.painted().isEmpty());
    EXPECT_EQ(f.folding.adjust({{25, 0}}), (QList<TextRange>{TextRange{25, 0}}));
}
