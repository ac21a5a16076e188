// Selections and the caret as the writer makes them with real keys and clicks in the shown editor:
// what is cut, copied, deleted or made bold is what the writer sees, and a drawn picture is one
// step for the caret.
#include "TolmEditorFixture.h"

#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneEditorKit/BlockImages/MathSheet.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include "QStringPrinting.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString clipboard()
{
    return QApplication::clipboard()->text();
}

// A point on the character at `at`, in the viewport.
QPoint pointOn(TolmEditorFixture &f, qsizetype at)
{
    const QRectF caret = f.layout().caretRect(at).translated(-EditorViewGeometry::scrollOffset(f.view()));
    return QPointF(caret.center().x() + 3, caret.center().y()).toPoint();
}

bool drawn(TolmEditorFixture &f)
{
    const AttributeStore &store = f.store();
    for (qsizetype i = 0; i < store.length(); ++i) {
        if (store.has(TextAttributeKey::varneBlockImage, i))
            return true;
    }
    return false;
}

} // namespace

TEST(TolmTextViewSelection, AListLineCutWithShiftDownInWriteAsInSource)
{
    for (const EditorViewMode mode : {EditorViewMode::write, EditorViewMode::source}) {
        TolmEditorFixture f(QStringLiteral("- a\n- b\n- c"), mode);
        f.key(Qt::Key_Home, Qt::ControlModifier);
        f.key(Qt::Key_Down);
        f.key(Qt::Key_Home);
        f.key(Qt::Key_Down, Qt::ShiftModifier);
        f.key(Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(f.text(), QStringLiteral("- a\n- c")) << mode.rawValue().toStdString();
        EXPECT_EQ(clipboard(), QStringLiteral("- b\n")) << mode.rawValue().toStdString();
        // Pasted back where it was cut, the list is whole again; undo takes the paste and the cut back.
        f.key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(f.text(), QStringLiteral("- a\n- b\n- c")) << mode.rawValue().toStdString();
        f.key(Qt::Key_Z, Qt::ControlModifier);
        f.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(f.text(), QStringLiteral("- a\n- b\n- c"));
        EXPECT_EQ(f.selection(), (TextRange{4, 4})) << mode.rawValue().toStdString();
    }
}

TEST(TolmTextViewSelection, ShiftArrowsAndClicksTakeHiddenMarksWhole)
{
    // Shift+Right over a bold word takes its marks: Ctrl+X and Backspace take the word whole.
    {
        TolmEditorFixture f(QStringLiteral("a **bold** c"));
        f.key(Qt::Key_Home, Qt::ControlModifier);
        f.key(Qt::Key_Right);
        f.key(Qt::Key_Right);
        for (int i = 0; i < 4; ++i)
            f.key(Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(f.selection(), (TextRange{2, 8}));
        f.key(Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(f.text(), QStringLiteral("a  c"));
        EXPECT_EQ(clipboard(), QStringLiteral("**bold**"));
    }
    {
        TolmEditorFixture f(QStringLiteral("a **bold** c"));
        f.key(Qt::Key_End, Qt::ControlModifier);
        for (int i = 0; i < 2; ++i)
            f.key(Qt::Key_Left);
        for (int i = 0; i < 4; ++i)
            f.key(Qt::Key_Left, Qt::ShiftModifier);
        f.key(Qt::Key_Backspace);
        EXPECT_EQ(f.text(), QStringLiteral("a  c"));
    }
    // Shift+Left at a list item's visible start takes its bullet, once more the line end before
    // it: Delete then joins the lines.
    {
        TolmEditorFixture f(QStringLiteral("- a\n- b"));
        f.key(Qt::Key_End, Qt::ControlModifier);
        f.key(Qt::Key_Home);
        f.key(Qt::Key_Left, Qt::ShiftModifier);
        EXPECT_EQ(f.selection(), (TextRange{4, 2}));
        f.key(Qt::Key_Left, Qt::ShiftModifier);
        EXPECT_EQ(f.selection(), (TextRange{3, 3}));
        f.key(Qt::Key_Delete);
        EXPECT_EQ(f.text(), QStringLiteral("- ab"));
    }
    // A double-click on a bold word selects it with its marks; copied, it pastes its Markdown.
    {
        TolmEditorFixture f(QStringLiteral("a **bold** c"));
        QTest::mouseDClick(f.view().viewport(), Qt::LeftButton, {}, pointOn(f, 5));
        QTest::mouseRelease(f.view().viewport(), Qt::LeftButton, {}, pointOn(f, 5));
        EXPECT_EQ(f.selection(), (TextRange{2, 8}));
        f.key(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(clipboard(), QStringLiteral("**bold**"));
        f.key(Qt::Key_End, Qt::ControlModifier);
        f.key(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(f.text(), QStringLiteral("a **bold** c**bold**"));
    }
}

TEST(TolmTextViewSelection, TypingOverHalfABoldWordKeepsTheRestBold)
{
    // "old te" of "Some bold text", selected with the keys: typing, Backspace or a paste takes the
    // letters the writer selected and keeps the hidden closing marks, so "b" stays bold and no
    // asterisk shows. A cut keeps those marks too and takes the letters alone; pasted back at the
    // same place it gives the text as it was.
    struct Case {
        const char *what;
        std::function<void(TolmEditorFixture &)> edit;
        QString after;
    };
    const Case cases[] = {
        {"typed over", [](TolmEditorFixture &f) { f.type(QStringLiteral("Q")); }, QStringLiteral("Some **bQ**xt")},
        {"Backspace", [](TolmEditorFixture &f) { f.key(Qt::Key_Backspace); }, QStringLiteral("Some **b**xt")},
        {"pasted over",
         [](TolmEditorFixture &f) {
             QApplication::clipboard()->setText(QStringLiteral("Z"));
             f.key(Qt::Key_V, Qt::ControlModifier);
         },
         QStringLiteral("Some **bZ**xt")},
        {"cut and pasted back",
         [](TolmEditorFixture &f) {
             f.key(Qt::Key_X, Qt::ControlModifier);
             EXPECT_EQ(clipboard(), QStringLiteral("old te"));
             EXPECT_EQ(f.text(), QStringLiteral("Some **b**xt"));
             f.key(Qt::Key_V, Qt::ControlModifier);
         },
         QStringLiteral("Some **bold** text")},
    };
    for (const Case &c : cases) {
        const QString before = QStringLiteral("Some **bold** text");
        TolmEditorFixture f(before);
        f.key(Qt::Key_Home, Qt::ControlModifier);
        for (int i = 0; i < 6; ++i)
            f.key(Qt::Key_Right);
        for (int i = 0; i < 6; ++i)
            f.key(Qt::Key_Right, Qt::ShiftModifier);
        ASSERT_EQ(f.selection(), (TextRange{8, 8})) << c.what;
        c.edit(f);
        EXPECT_EQ(f.text(), c.after) << c.what;
        f.key(Qt::Key_Z, Qt::ControlModifier);
        if (f.text() != before)
            f.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(f.text(), before) << c.what;
    }
    // In Source the markers are text: the edit takes exactly what is selected.
    TolmEditorFixture source(QStringLiteral("Some **bold** text"), EditorViewMode::source);
    source.select(8, 8);
    source.type(QStringLiteral("Q"));
    EXPECT_EQ(source.text(), QStringLiteral("Some **bQxt"));
}

TEST(TolmTextViewSelection, ADrawnDiagramIsOneStepForTheCaret)
{
    const QString diagram = QStringLiteral("```mermaid\nflowchart TD\n    A --> B\n```");
    const QString text = QStringLiteral("Above\n\n") + diagram + QStringLiteral("\n\nBelow");
    TolmEditorFixture f(text);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return drawn(f); }));
    // Down from the line above passes the diagram; typing goes after it, its source untouched.
    f.key(Qt::Key_Home, Qt::ControlModifier);
    f.key(Qt::Key_Down);
    f.key(Qt::Key_Down);
    f.type(QStringLiteral("X"));
    EXPECT_TRUE(f.text().contains(diagram)) << f.text().toStdString();
    EXPECT_LT(f.text().indexOf(diagram), f.text().indexOf(u'X')) << f.text().toStdString();
    // Up from below passes it the other way; typing goes before it.
    f.key(Qt::Key_Up);
    f.type(QStringLiteral("Y"));
    EXPECT_TRUE(f.text().contains(diagram)) << f.text().toStdString();
    EXPECT_GT(f.text().indexOf(diagram), f.text().indexOf(u'Y')) << f.text().toStdString();
    EXPECT_TRUE(f.text().startsWith(QStringLiteral("Above"))) << f.text().toStdString();
    // Left and Right step over it whole.
    const qsizetype y = f.text().indexOf(u'Y') + 1;
    f.caret(y);
    f.key(Qt::Key_Right);
    f.key(Qt::Key_Right);
    const qsizetype after = f.selection().location;
    EXPECT_GE(after, f.text().indexOf(diagram) + diagram.size()) << after;
    f.key(Qt::Key_Left);
    f.key(Qt::Key_Left);
    EXPECT_LE(f.selection().location, f.text().indexOf(diagram)) << f.selection().location;
}

// Keys beside a drawn block act on what the writer sees: Backspace after it and Delete before it
// take the block as a selection (a second press removes it whole with its blank lines), never
// gluing a line to its fence; typing before a block at the text's start or after one at its end writes a paragraph of
// its own.
TEST(TolmTextViewSelection, KeysBesideADrawnBlockNeverEditItsFence)
{
    const QString diagram = QStringLiteral("```mermaid\nflowchart TD\n    A --> B\n```");
    const QString formula = QStringLiteral("$$\nx^2 + y^2\n$$");
    for (const QString &block : {diagram, formula}) {
        const std::string name = block.left(3).toStdString();
        {
            const QString text = QStringLiteral("Above\n\n") + block + QStringLiteral("\n\nBelow");
            TolmEditorFixture f(text);
            ASSERT_TRUE(TestSupport::waitUntil([&] { return drawn(f); })) << name;
            const qsizetype below = text.indexOf(QStringLiteral("Below"));
            f.caret(below);
            f.key(Qt::Key_Backspace);
            EXPECT_EQ(f.text().toStdString(), text.toStdString()) << name;
            EXPECT_EQ(f.selection(), (TextRange{7, block.size()})) << name;
            f.key(Qt::Key_Backspace);
            EXPECT_EQ(f.text().toStdString(), "Above\n\nBelow") << name << ": no blank lines stay where it stood";
            f.key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(f.text().toStdString(), text.toStdString()) << name;
            // Delete at the end of the line above takes it the same way.
            f.caret(5);
            f.key(Qt::Key_Delete);
            EXPECT_EQ(f.text().toStdString(), text.toStdString()) << name;
            EXPECT_EQ(f.selection(), (TextRange{7, block.size()})) << name;
        }
        // A block that is the whole text's start or end: typing before or after it.
        {
            const QString text = block + QStringLiteral("\n\nMiddle\n\n") + block;
            TolmEditorFixture f(text);
            ASSERT_TRUE(TestSupport::waitUntil([&] { return drawn(f); })) << name;
            f.key(Qt::Key_Home, Qt::ControlModifier);
            f.type(QStringLiteral("X"));
            EXPECT_EQ(f.text().toStdString(), (QStringLiteral("X\n\n") + text).toStdString()) << name;
            f.key(Qt::Key_End, Qt::ControlModifier);
            f.type(QStringLiteral("Y"));
            EXPECT_EQ(f.text().toStdString(), (QStringLiteral("X\n\n") + text + QStringLiteral("\n\nY")).toStdString()) << name;
            // Undone, the caret is right after the block again: Backspace takes the block.
            f.key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(f.text().toStdString(), (QStringLiteral("X\n\n") + text).toStdString()) << name;
            EXPECT_EQ(f.selection(), (TextRange{text.size() + 3, 0})) << name;
            f.key(Qt::Key_Backspace);
            EXPECT_EQ(f.text().toStdString(), (QStringLiteral("X\n\n") + text).toStdString()) << name;
            EXPECT_EQ(f.selection(), (TextRange{text.size() + 3 - block.size(), block.size()})) << name;
        }
    }
}

TEST(TolmBlockPictures, ARelativePictureShowsOnceTheDocumentHasAFolder)
{
    QTemporaryDir folder;
    QImage blue(120, 60, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(folder.filePath(QStringLiteral("picture.png"))));
    TolmEditorFixture f(QStringLiteral("Text.\n\n![pic](picture.png)\n"));
    QTest::qWait(50);
    EXPECT_FALSE(drawn(f)); // untitled: there is no folder to read it from
    // The first save gives the document its folder.
    f.inputs.fileURL = folder.filePath(QStringLiteral("note.md"));
    f.update();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return drawn(f); }));
}

TEST(TolmBlockPictures, TheDiagramSheetTakesTheKeysAndFollowsEachEdit)
{
    const QString text = QStringLiteral("Above\n\n```mermaid\nsequenceDiagram\n    Alice->>Bob: hello\n```\n\nBelow");
    TolmEditorFixture f(text);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return drawn(f); }));
    qsizetype anchor = -1;
    for (qsizetype i = 0; i < f.store().length() && anchor < 0; ++i) {
        if (f.store().has(TextAttributeKey::varneBlockImage, i))
            anchor = i;
    }
    QTest::mouseClick(f.view().viewport(), Qt::LeftButton, {}, pointOn(f, anchor) + QPoint(10, 0));
    auto *sheet = f.editor->window()->findChild<MathSheet::Sheet *>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // The field has the keyboard: keys typed at once reach it.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == sheet->editor(); }));
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("    Bob->>Carol: and more"));
    EXPECT_TRUE(sheet->editor()->toPlainText().endsWith(QStringLiteral("Bob->>Carol: and more")));
    // Once drawn, the edit shows, at the picture's own size (more than the least room).
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !sheet->preview()->pixmap().isNull(); }));
    const QSizeF shown = sheet->preview()->pixmap().deviceIndependentSize();
    EXPECT_GT(shown.height(), 82);
    EXPECT_GE(sheet->preview()->height(), int(shown.height()));
    sheet->reject();
}

TEST(TolmSelectionPainting, AWordDoubleClickedAtAWrappedLinesStartPaintsNothingOnTheLineAbove)
{
    TolmEditorFixture f(QStringLiteral("Words that run on and on until the line wraps somewhere along the way, and then "
                                       "they run on further still so that there is a second line."),
                        EditorViewMode::write, QSize(520, 400));
    const QTextBlock block = f.view().document()->firstBlock();
    ASSERT_GE(block.layout()->lineCount(), 2);
    const qsizetype second = block.position() + block.layout()->lineAt(1).textStart();
    QTest::mouseDClick(f.view().viewport(), Qt::LeftButton, {}, pointOn(f, second + 1));
    QTest::mouseRelease(f.view().viewport(), Qt::LeftButton, {}, pointOn(f, second + 1));
    ASSERT_EQ(f.selection().location, second);
    ASSERT_GT(f.selection().length, 0);
    QCoreApplication::processEvents();
    const QImage painted = f.view().viewport()->grab().toImage();
    const QColor selection = f.view().palette().color(QPalette::Highlight);
    // From the end of the first line's words to the right edge, on the first line's band.
    const QRectF end = f.layout().caretRect(second).translated(-EditorViewGeometry::scrollOffset(f.view()));
    const QRectF firstEnd =
        f.layout().caretRect(second - 1).translated(-EditorViewGeometry::scrollOffset(f.view()));
    ASSERT_LT(firstEnd.bottom(), end.bottom());
    const QRect band(int(firstEnd.right()) + 8, int(firstEnd.top()) + 2, painted.width() - int(firstEnd.right()) - 8,
                     int(firstEnd.height()) - 4);
    qsizetype filled = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right() && x < painted.width(); ++x)
            filled += painted.pixelColor(x, y).rgb() == selection.rgb();
    EXPECT_EQ(filled, 0);
}

TEST(TolmSelectionPainting, SelectAllTintsCodeBoxesAndDiagramsTranslucently)
{
    const QString text =
        QStringLiteral("Text\n\n```\ncode line\n```\n\n```mermaid\nflowchart LR\n    A --> B\n```\n\nMore");
    TolmEditorFixture f(text);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return drawn(f); }));
    f.key(Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const QImage painted = f.view().viewport()->grab().toImage();
    const QColor selection = f.view().palette().color(QPalette::Highlight);
    const QColor page = f.view().palette().color(QPalette::Base);
    const auto beside = [&](qsizetype at) {
        const QRectF r = f.layout().caretRect(at).translated(-EditorViewGeometry::scrollOffset(f.view()));
        return painted.pixelColor(int(r.right()) + 24, int(r.center().y()));
    };
    // Beside the code and beside the diagram: a tint of the box or page, not the selection's own colour.
    const qsizetype codeEnd = text.indexOf(QStringLiteral("code line")) + 9;
    const qsizetype diagramEnd = text.indexOf(QStringLiteral("```\n\nMore")) + 3;
    for (const qsizetype at : {codeEnd, diagramEnd}) {
        const QColor seen = beside(at);
        EXPECT_NE(seen.rgb(), selection.rgb()) << at;
        EXPECT_NE(seen.rgb(), page.rgb()) << at;
    }
    // Running text keeps the plain fill.
    EXPECT_EQ(beside(4).rgb(), selection.rgb());
}
