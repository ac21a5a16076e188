/*
 * Clicks pictures drawn in a laid-out editor and checks what each click leads to: an equation or
 * diagram click opens a source sheet, an embed click hands its target to a callback, and a miss is
 * refused. A test finds the character that carries a picture, turns it into a viewport point,
 * clicks there, then edits and closes the sheet found under the editor. The outcome is read from
 * the editor's text, compared with the starting document in which one known range is replaced. The
 * ranges are fixed offsets, so the document and its ranges must change together.
 */
#include "EditorLayoutFixture.h"

#include "VarneEditorKit/BlockImages/BlockImageEditing.h"
#include "VarneEditorKit/BlockImages/BlockImages.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/BlockImages/MathSheet.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The body ends in blank lines on purpose: its text differs from its trimmed form, which the
// diagram tests depend on.
const QString blocksDocument = QStringLiteral("Text\n\n$$ x^2 $$\n\n```mermaid\ngraph TD\nA-->B\n\n\n```\n\nEnd\n");
// "Text" and two line breaks fill 0 to 5, "$$ " fills 6 to 8, so the formula starts at 9. The
// blanks beside it are outside the range and survive a replacement.
constexpr TextRange latex{9, 3};   // "x^2"
// The opening fence line fills 17 to 27, so the body starts at 28: 9 + 6 + 1 = 16 characters, up
// to 44. The line break at 44 stays outside, which keeps the closing fence on its own line when
// the body is replaced.
constexpr TextRange diagramBody{28, 16};  // "graph TD\nA-->B\n\n"

// Each test builds its own instance, so text, undo steps and recorded calls never carry over. The
// renderers capture this object and the sheet's preview calls back into it, so it has to outlive
// an open sheet.
struct Editing : EditorLayoutFixture {
    QStringList opened;
    QStringList previews;

    Editing() { setMarkdown(blocksDocument); }

    // The centre of the picture drawn on `anchor`, in viewport coordinates.
    QPointF picture(qsizetype anchor) const
    {
        // The line and the image are dereferenced unchecked: the anchor must be a character that
        // carries a picture, not the -1 of a failed search.
        const auto line = layout().lineFragment(anchor);
        const QImage image = *store().value<QImage>(TextAttributeKey::varneBlockImage, anchor);
        // The left edge is the line's left plus the anchor's place within the line. The height is
        // that of the whole line, so the centre is halfway down the line.
        const QRectF rect(line->rect.left() + layout().location(anchor).x(), line->rect.top(),
                          BlockImages::pointSize(image).width(), line->rect.height());
        return EditorViewGeometry::toViewport(*edit, rect).center();
    }
    // Gives the first character whose source is of this kind, or -1 when there is none. The
    // picture sits on one character of its span, so the scan asks at every position.
    qsizetype anchorOf(BlockImageSource::Kind kind) const
    {
        for (qsizetype i = 0; i < edit->text().size(); ++i) {
            const auto source = BlockImages::sourceAt(store(), i);
            if (source && source->kind == kind)
                return i;
        }
        return -1;
    }

    bool click(QPointF point, bool withDiagrams = true)
    {
        // Records each request, so a test can see what was asked for and whether as display math.
        // Text with "!" stands for a formula that fails to render; other text gets the same
        // picture.
        const BlockImages::MathRenderer math = [this](const QString &text, bool display) -> std::optional<QImage> {
            previews.append(text + (display ? QStringLiteral(" (display)") : QString()));
            if (text.contains(u'!'))
                return std::nullopt;
            return displayMath;
        };
        const BlockImages::DiagramRenderer diagrams = [this](const QString &) -> std::optional<QImage> {
            return diagram;
        };
        // An empty function stands for an app without a diagram renderer.
        return BlockImageEditing::click(point, *edit, math, withDiagrams ? diagrams : BlockImages::DiagramRenderer(),
                                        [this](const QString &target) { opened.append(target); });
    }
    // Null when no sheet is open, which the tests use to show that a click opened none.
    MathSheet::Sheet *sheet() const { return edit->findChild<MathSheet::Sheet *>(); }
    // Types into the open sheet and presses Done.
    void finish(const QString &text)
    {
        MathSheet::Sheet *s = sheet();
        ASSERT_NE(s, nullptr);
        s->editor()->setPlainText(text);
        // The sheet is deleted at once instead of waiting for the event loop, so a later search
        // under the editor cannot find a closed one. The null check above leaves only this helper;
        // the calling test goes on.
        s->accept();
        delete s;
    }
};

} // namespace

TEST(BlockImageEditing, EquationSheetWritesTheLatexBack)
{
    Editing e;
    ASSERT_TRUE(e.click(e.picture(e.anchorOf(BlockImageSource::Kind::math))));
    MathSheet::Sheet *sheet = e.sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Edit Equation"));
    EXPECT_EQ(sheet->editor()->toPlainText(), QStringLiteral("x^2"));
    // Read before any typing: opening the sheet asks for exactly one picture.
    EXPECT_EQ(e.previews, QStringList{QStringLiteral("x^2 (display)")});
    EXPECT_FALSE(sheet->preview()->pixmap().isNull());
    // The preview follows the typing; a failed render empties it.
    sheet->editor()->setPlainText(QStringLiteral("bad!"));
    EXPECT_TRUE(sheet->preview()->pixmap().isNull());

    e.finish(QStringLiteral("  y^3\n"));
    EXPECT_EQ(e.edit->text(), QString(blocksDocument).replace(latex.location, latex.length, QStringLiteral("y^3")));
    // One undo restores the whole document, so the write is a single undo step.
    e.edit->undo();
    EXPECT_EQ(e.edit->text(), blocksDocument);
}

TEST(BlockImageEditing, NothingIsWrittenWithoutAChange)
{
    // In turn: the same text, the same text once trimmed, nothing, and only blanks. The last two
    // show that a formula cannot be emptied through the sheet.
    const QString kept[] = {QStringLiteral("x^2"), QStringLiteral("  x^2 \n\n"), QString(), QStringLiteral(" \n")};
    for (const QString &typed : kept) {
        Editing e;
        ASSERT_TRUE(e.click(e.picture(e.anchorOf(BlockImageSource::Kind::math))));
        e.finish(typed);
        EXPECT_EQ(e.edit->text(), blocksDocument) << typed.toStdString();
    }
    Editing cancelled;
    ASSERT_TRUE(cancelled.click(cancelled.picture(cancelled.anchorOf(BlockImageSource::Kind::math))));
    cancelled.sheet()->editor()->setPlainText(QStringLiteral("z"));
    cancelled.sheet()->reject();
    EXPECT_EQ(cancelled.edit->text(), blocksDocument);
}

TEST(BlockImageEditing, ChangedSourceIsNeverOverwritten)
{
    // Another edit under the formula while the sheet is open.
    Editing e;
    ASSERT_TRUE(e.click(e.picture(e.anchorOf(BlockImageSource::Kind::math))));
    // The new text has the same length, so the range still fits and only a comparison of its
    // content can reveal the change.
    e.edit->replace(latex, QStringLiteral("a^2"));
    e.finish(QStringLiteral("y^3"));
    EXPECT_EQ(e.edit->text(), QString(blocksDocument).replace(latex.location, latex.length, QStringLiteral("a^2")));

    // A reload with other text of the same length.
    Editing reloaded;
    ASSERT_TRUE(reloaded.click(reloaded.picture(reloaded.anchorOf(BlockImageSource::Kind::math))));
    // "Note" is as long as "Text", so every offset stays valid after the reload and the range now
    // holds "q^9" where the sheet opened with "x^2".
    const QString disk = QString(blocksDocument).replace(0, 4, QStringLiteral("Note"));
    reloaded.edit->setText(QString(disk).replace(latex.location, latex.length, QStringLiteral("q^9")));
    const QString before = reloaded.edit->text();
    reloaded.finish(QStringLiteral("y^3"));
    EXPECT_EQ(reloaded.edit->text(), before);

    // The editor went away: nothing happens.
    auto gone = std::make_unique<Editing>();
    ASSERT_TRUE(gone->click(gone->picture(gone->anchorOf(BlockImageSource::Kind::math))));
    EXPECT_FALSE(BlockImageEditing::writeBack(nullptr, latex, QStringLiteral("x^2"), QStringLiteral("y")));
}

TEST(BlockImageEditing, DiagramSheet)
{
    Editing e;
    const qsizetype anchor = e.anchorOf(BlockImageSource::Kind::diagram);
    ASSERT_GE(anchor, 0);
    // Without a diagram renderer the click is not taken.
    EXPECT_FALSE(e.click(e.picture(anchor), false));
    EXPECT_EQ(e.sheet(), nullptr);

    ASSERT_TRUE(e.click(e.picture(anchor)));
    ASSERT_NE(e.sheet(), nullptr);
    EXPECT_EQ(e.sheet()->windowTitle(), QStringLiteral("Edit Diagram"));
    EXPECT_EQ(e.sheet()->editor()->toPlainText(), e.edit->text().mid(diagramBody.location, diagramBody.length));
    // Accepted unchanged, a body that ends in blank lines is written back trimmed; the fence stays.
    e.finish(e.sheet()->editor()->toPlainText());
    // The sheet compares the trimmed text with the untrimmed text it opened with, so the two
    // trailing line breaks alone count as a change.
    EXPECT_EQ(e.edit->text(), QString(blocksDocument).replace(diagramBody.location, diagramBody.length, QStringLiteral("graph TD\nA-->B")));
}

// The sheet is finished from the keyboard: Tab and Shift+Tab go between the field and the
// buttons, Ctrl+Return is Done and Escape is Cancel; it shows the page's colours.
TEST(BlockImageEditing, SheetIsFinishedFromTheKeyboard)
{
    const QString body = QStringLiteral("graph TD\nA-->B\n\n");
    for (bool done : {true, false}) {
        Editing e;
        QPalette dark = e.edit->palette();
        dark.setColor(QPalette::Base, QColor(20, 20, 20));
        dark.setColor(QPalette::Text, QColor(235, 235, 235));
        // Set before the click, because the sheet is checked for these colours as soon as it
        // opens.
        e.edit->setPalette(dark);
        ASSERT_TRUE(e.click(e.picture(e.anchorOf(BlockImageSource::Kind::diagram))));
        // The sheet deletes itself on closing, so the guarded pointer may turn null after the last
        // key. The check after that key accepts a deleted or a hidden sheet, and the final delete
        // does nothing on null.
        QPointer<MathSheet::Sheet> sheet = e.sheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->palette().color(QPalette::Window), QColor(20, 20, 20));
        EXPECT_EQ(sheet->palette().color(QPalette::WindowText), QColor(235, 235, 235));
        QPlainTextEdit *field = sheet->editor();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Tab);
        // Asks the sheet for its focus widget, which is known even when the test's window is not
        // the active one.
        auto *button = qobject_cast<QPushButton *>(sheet->focusWidget());
        ASSERT_NE(button, nullptr) << "Tab leaves the field";
        EXPECT_EQ(button->text(), QStringLiteral("Done"));
        QTest::keyClick(button, Qt::Key_Backtab);
        EXPECT_EQ(sheet->focusWidget(), field);
        EXPECT_EQ(field->toPlainText(), body) << "no tab typed";
        field->moveCursor(QTextCursor::End);
        // Typed after the trailing line breaks, the new line leaves a blank line inside the body.
        // Trimming reaches only the ends, so that blank line is written back.
        QTest::keyClicks(field, QStringLiteral("B-->C"));
        QTest::keyClick(field, done ? Qt::Key_Return : Qt::Key_Escape, done ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_TRUE(!sheet || !sheet->isVisible());
        const QString expected = done ? QString(blocksDocument).replace(diagramBody.location, diagramBody.length,
                                                                         QStringLiteral("graph TD\nA-->B\n\nB-->C"))
                                      : blocksDocument;
        EXPECT_EQ(e.edit->text(), expected) << (done ? "Ctrl+Return" : "Escape");
        delete sheet.data();
    }
}

TEST(BlockImageEditing, SheetPasteOfAnEmptyClipboardDoesNothing)
{
    // What an X clipboard nobody owns gives: data with no format at all.
    Editing e;
    ASSERT_TRUE(e.click(e.picture(e.anchorOf(BlockImageSource::Kind::diagram))));
    QPlainTextEdit *field = e.sheet()->editor();
    const QString before = field->toPlainText();
    QApplication::clipboard()->setMimeData(new QMimeData);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->toPlainText(), before);
    // Text on the clipboard still pastes.
    QApplication::clipboard()->setText(QStringLiteral("C-->D"));
    field->moveCursor(QTextCursor::End);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->toPlainText(), before + QStringLiteral("C-->D"));
    // The clipboard is shared by the whole process, so it is emptied for the tests that follow.
    QApplication::clipboard()->clear();
}

TEST(BlockImageEditing, EmbedsAndMisses)
{
    Editing e;
    e.setMarkdown(QStringLiteral("Before\n\n![[Some note]]\n"));
    // The embed is marked by hand with a picture 200 wide, which sets the distances used below.
    BlockImages::markEmbeds(e.store(), e.edit->text(), [](const QString &) {
        return EditorLayoutFixture::solid(QSize(200, 60), Qt::gray);
    });
    const qsizetype anchor = e.anchorOf(BlockImageSource::Kind::embed);
    ASSERT_GE(anchor, 0);
    EXPECT_TRUE(e.click(e.picture(anchor)));
    EXPECT_EQ(e.opened, QStringList{QStringLiteral("Some note")});
    EXPECT_EQ(e.sheet(), nullptr);

    // Beside the picture, or on ordinary text: not taken.
    const QPointF right = e.picture(anchor) + QPointF(150, 0);
    EXPECT_EQ(BlockImages::hit(right, *e.edit), std::nullopt);
    EXPECT_FALSE(e.click(right));
    EXPECT_FALSE(e.click(EditorViewGeometry::toViewport(*e.edit, e.layout().boundingRect({1, 1})).center()));
}

TEST(BlockImages, HitPicksThePictureUnderThePoint)
{
    Editing e;
    e.setMarkdown(QStringLiteral("$$a$$\n$$b$$\n"));
    // In "$$a$$" the span is 0 to 4, its picture sits on character 4 and the source is the one
    // character at 2. After the line break the second span starts at 6, with its picture on 10.
    ASSERT_EQ(*BlockImages::sourceAt(e.store(), 4),
              BlockImageSource::math({2, 1}, true, {0, 5}));
    const auto second = BlockImages::hit(e.picture(10), *e.edit);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->span, (TextRange{6, 5}));
    EXPECT_EQ(BlockImages::hit(e.picture(4), *e.edit)->span, (TextRange{0, 5}));
}
