/*
 * Puts the caret or the pointer at chosen places of a small Markdown table in an editor view, then
 * checks which handles, add buttons and menu entries the table chrome offers there and where it
 * draws them. In the chrome's own tests a callback records the chosen commands instead of running
 * them, so the text and its offsets stay fixed. Running a command on the text, with undo, is
 * tested apart through TolmFormatActions. The last test asks which typed pipes are to be escaped
 * in a table row.
 */
#include "TolmEditorFixture.h"

#include "Tolm/Editor/TolmFormatActions.h"

#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/Tables/TableChrome.h"
#include "VarneEditorKit/Tables/TableTyping.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>

namespace {

// Rows count from the header as 0, so apple is row 1 and pear row 2; the delimiter line has no row
// number. The paragraphs around the table give places outside it.
const QString chromeTable = QStringLiteral("Intro\n\n"
                                           "| Name | Size |\n"
                                           "| --- | --- |\n"
                                           "| apple | 3 |\n"
                                           "| pear | 5 |\n\n"
                                           "After\n");

// Flattens a menu into strings, a separator as "-" and a disabled entry with " (off)" appended, so
// one list comparison checks order, grouping and enabled state together.
QStringList titles(const QMenu &menu)
{
    QStringList result;
    for (const QAction *action : menu.actions())
        result << (action->isSeparator() ? QStringLiteral("-") : action->text() + (action->isEnabled() ? "" : " (off)"));
    return result;
}

// The chrome is a child widget of the viewport, which deletes it, so the pointer kept here is not
// an owning one.
struct ChromeFixture : TolmEditorFixture {
    TableChrome *chrome = nullptr;
    // Commands in the order they were chosen. The offset is empty when a command is meant for the
    // caret's place, and set when it names a place of its own.
    QList<std::pair<MarkdownTableCommand, std::optional<qsizetype>>> performed;

    explicit ChromeFixture(const QString &text = chromeTable) : TolmEditorFixture(text)
    {
        chrome = TableChrome::install(view());
        // The callback captures this, so the fixture has to stay where it was built for as long as
        // the chrome may call it.
        chrome->perform = [this](MarkdownTableCommand command, std::optional<qsizetype> offset) {
            performed.append({command, offset});
        };
        QCoreApplication::processEvents();
    }
    // Moves the caret and refreshes at once, so a test can read the layout on its next line
    // without running the event loop.
    void at(qsizetype location)
    {
        caret(location);
        chrome->refresh();
    }
    // Finds the first occurrence, so a needle has to be in the text and to appear first at the
    // place meant: "3 |" is found in the apple row.
    qsizetype offsetOf(const QString &needle) { return text().indexOf(needle); }
};

} // namespace

TEST(TableChrome, InstallsOnceOverTheViewport)
{
    ChromeFixture f;
    EXPECT_EQ(TableChrome::install(f.view()), f.chrome);
    EXPECT_EQ(f.chrome->parentWidget(), f.view().viewport());
}

TEST(TableChrome, HandlesFollowTheCaretsRowAndColumn)
{
    ChromeFixture f;
    // The caret goes to the first match of `at` plus `offset`. An empty row and column mean that
    // no layout is expected. The case outside the table has to stay last, as the check after the
    // loop reads the state it leaves.
    const struct {
        const char *name;
        QString at;
        qsizetype offset;
        std::optional<qsizetype> row, column;
    } cases[] = {
        {"body row, first cell", "apple", 2, 1, 0},
        {"body row, second cell", "3 |", 0, 1, 1},
        {"header row", "Size", 1, 0, 1},
        {"last row", "pear", 0, 2, 0},
        {"delimiter line", "| --- | --- |", 3, std::nullopt, std::nullopt},
        {"outside", "Intro", 1, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        f.at(f.offsetOf(c.at) + c.offset);
        const auto &layout = f.chrome->caretLayout();
        // Stops the test on a mismatch, so past this line a layout implies that c.row holds a
        // value and may be dereferenced.
        ASSERT_EQ(layout.has_value(), c.row.has_value()) << c.name;
        if (!layout)
            continue;
        EXPECT_EQ(layout->caretRow, c.row) << c.name;
        EXPECT_EQ(layout->caretColumn, c.column) << c.name;
        EXPECT_EQ(layout->rows.size(), 3) << c.name;
        EXPECT_EQ(layout->columns.size(), 2) << c.name;
        const QList<TableChrome::VisiblePart> parts = f.chrome->visibleParts();
        ASSERT_EQ(parts.size(), 2) << c.name;
        EXPECT_EQ(parts[0].part, TableChrome::Part::rowHandle);
        EXPECT_EQ(parts[0].rect.size(), QSizeF(8, 20));
        EXPECT_EQ(parts[1].part, TableChrome::Part::columnHandle);
        EXPECT_EQ(parts[1].rect.size(), QSizeF(20, 12));
        // The column handle stands above the caret's column, the row handle beside its row.
        const auto [minX, maxX] = layout->columns[*c.column];
        // A column is known by its horizontal span alone; the rectangle's y of 0 and height of 1
        // are fillers, since only the centre's x is compared.
        const QRectF column = EditorViewGeometry::toViewport(f.view(), QRectF(minX, 0, maxX - minX, 1));
        const QRectF row = EditorViewGeometry::toViewport(f.view(), layout->rows[*c.row].rect);
        const QRectF frame = EditorViewGeometry::toViewport(f.view(), layout->frame);
        EXPECT_DOUBLE_EQ(parts[1].rect.center().x(), column.center().x()) << c.name;
        EXPECT_DOUBLE_EQ(parts[1].rect.bottom(), frame.top() - 3) << c.name;
        EXPECT_DOUBLE_EQ(parts[0].rect.center().y(), row.center().y()) << c.name;
        // The handle is 8 wide and starts 18 left of the frame, but no further left than 1. A
        // frame at 50 gives a right edge of 32 + 8 = 40; a frame at 10 gives 1 + 8 = 9.
        EXPECT_DOUBLE_EQ(parts[0].rect.right(), std::max(frame.left() - 18, 1.0) + 8) << c.name;
        EXPECT_TRUE(f.chrome->isVisible()) << c.name;
    }
    EXPECT_FALSE(f.chrome->isVisible()); // the last case: no parts, clicks pass through
}

TEST(TableChrome, NoHandlesForASelectionAReadOnlyViewOrTheLineAfterTheText)
{
    {
        ChromeFixture f;
        f.select(f.offsetOf("apple"), 3);
        f.chrome->refresh();
        EXPECT_FALSE(f.chrome->caretLayout());
        // Another widget of the window has the keys.
        auto *other = new QLineEdit(f.editor.get());
        other->show();
        other->setFocus();
        f.at(f.offsetOf("apple"));
        EXPECT_FALSE(f.chrome->caretLayout());
        // The caret returns to the same offset, so the focus alone accounts for the handles coming
        // back; the read-only check below works the same way.
        f.view().setFocus();
        f.at(f.offsetOf("apple"));
        EXPECT_TRUE(f.chrome->caretLayout());
        f.view().setEditable(false);
        f.at(f.offsetOf("apple"));
        EXPECT_FALSE(f.chrome->caretLayout());
    }
    {
        // The caret on the empty line after a table that ends the text.
        ChromeFixture f(QStringLiteral("| a | b |\n| --- | --- |\n| c | d |\n"));
        f.at(f.text().size());
        EXPECT_FALSE(f.chrome->caretLayout());
        // Two back from the end is just before the last row's closing pipe, which still counts as
        // inside the table.
        f.at(f.text().size() - 2);
        EXPECT_TRUE(f.chrome->caretLayout());
    }
}

TEST(TableChrome, MenusOfferTheCommandsTheRowAndColumnAllow)
{
    ChromeFixture f;
    f.at(f.offsetOf("Size"));
    // With a null parent the menu belongs to the unique_ptr. The header row can be neither moved
    // nor deleted, and nothing can be inserted above it.
    std::unique_ptr<QMenu> header(f.chrome->rowMenu(*f.chrome->caretLayout(), nullptr));
    EXPECT_EQ(titles(*header), QStringList{"Insert Row Below"});

    f.at(f.offsetOf("apple"));
    // Apple is the first body row, so it cannot move up past the header, while pear below it
    // leaves room to move down.
    std::unique_ptr<QMenu> rows(f.chrome->rowMenu(*f.chrome->caretLayout(), nullptr));
    EXPECT_EQ(titles(*rows), (QStringList{"Insert Row Above", "Insert Row Below", "-", "Move Row Up (off)",
                                          "Move Row Down", "-", "Delete Row"}));
    std::unique_ptr<QMenu> columns(f.chrome->columnMenu(*f.chrome->caretLayout(), nullptr));
    EXPECT_EQ(titles(*columns),
              (QStringList{"Insert Column Left", "Insert Column Right", "-", "Move Column Left (off)", "Move Column Right",
                           "-", "Align Column Left", "Align Column Centre", "Align Column Right", "-", "Delete Column"}));
    // Choosing an entry runs its command at the caret.
    columns->actions().last()->trigger();
    ASSERT_EQ(f.performed.size(), 1);
    EXPECT_EQ(f.performed[0].first, MarkdownTableCommand::deleteColumn);
    EXPECT_FALSE(f.performed[0].second);

    ChromeFixture single(QStringLiteral("| a |\n| --- |\n| b |\n\nx"));
    single.at(single.offsetOf("b"));
    ASSERT_TRUE(single.chrome->caretLayout());
    std::unique_ptr<QMenu> one(single.chrome->columnMenu(*single.chrome->caretLayout(), nullptr));
    // A table's sole column cannot be deleted. The match is on the exact title, which a disabled
    // entry would not have because of its " (off)".
    EXPECT_FALSE(titles(*one).contains("Delete Column"));
}

TEST(TableChrome, AddButtonsFollowThePointerAndAddAtTheTablesEdges)
{
    ChromeFixture f;
    // With the caret outside the table there are no handles, so the two visible parts below come
    // from the pointer.
    f.at(f.offsetOf("Intro"));
    const QRectF frame =
        EditorViewGeometry::toViewport(f.view(), TableChrome::layout(f.offsetOf("apple"), f.view(), false)->frame);
    f.chrome->pointerMoved(frame.center());
    ASSERT_TRUE(f.chrome->hoverLayout());
    const QList<TableChrome::VisiblePart> parts = f.chrome->visibleParts();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].part, TableChrome::Part::addColumn);
    EXPECT_EQ(parts[1].part, TableChrome::Part::addRow);
    // 3 points outside a part still hits it; 4 points outside does not.
    const QRectF addRow = parts[1].rect;
    EXPECT_TRUE(f.chrome->partAt(QPointF(addRow.center().x(), addRow.bottom() + 2.9)));
    EXPECT_FALSE(f.chrome->partAt(QPointF(addRow.center().x(), addRow.bottom() + 4)));

    f.chrome->click(addRow.center());
    f.chrome->click(parts[0].rect.center());
    ASSERT_EQ(f.performed.size(), 2);
    // The buttons name a place in the last row or column, since the caret is elsewhere: offset 53,
    // where "pear" starts, for a row below it, and 16 + 4 = 20, the end of "Size", for a column to
    // its right.
    EXPECT_EQ(f.performed[0], (std::pair{MarkdownTableCommand(MarkdownTableCommand::rowBelow),
                                         std::optional<qsizetype>(f.offsetOf("pear"))}));
    EXPECT_EQ(f.performed[1], (std::pair{MarkdownTableCommand(MarkdownTableCommand::columnRight),
                                         std::optional<qsizetype>(f.offsetOf("Size") + 4)}));

    // Far from the table the add buttons go; a read-only view never shows them.
    f.chrome->pointerMoved(frame.bottomRight() + QPointF(31, 100));
    EXPECT_FALSE(f.chrome->hoverLayout());
    f.view().setEditable(false);
    // The same point showed both buttons earlier, so their absence now comes from the view being
    // read-only.
    f.chrome->pointerMoved(frame.center());
    EXPECT_TRUE(f.chrome->visibleParts().isEmpty());
}

TEST(TableChrome, CommandsRunThroughTheTextViewAsOneUndoStep)
{
    // Uses the plain fixture, since ChromeFixture's callback would only record. A single undo has
    // to bring back the whole text, which proves that the command was one step.
    TolmEditorFixture f(chromeTable, EditorViewMode::write, QSize(1000, 700), {.tableChrome = true});
    const qsizetype apple = f.text().indexOf("apple");
    TolmFormatActions::runTableCommand(f.view(), MarkdownTableCommand::rowBelow, apple);
    EXPECT_EQ(f.text().count(u'\n'), chromeTable.count(u'\n') + 1);
    f.view().performUndo();
    EXPECT_EQ(f.text(), chromeTable);
    // An offset past the end leaves the caret where it is: outside a table nothing happens.
    f.caret(0);
    TolmFormatActions::runTableCommand(f.view(), MarkdownTableCommand::deleteRow, f.text().size() + 5);
    EXPECT_EQ(f.text(), chromeTable);
}

TEST(TableTyping, APipeInATableRowIsEscaped)
{
    // The C++ literal "c\\" puts one backslash in the text. Nothing is typed into the editor, so
    // the offsets taken from `text` hold for all the cases.
    TolmEditorFixture f(QStringLiteral("| a | b |\n| --- | --- |\n| c\\ | d |\n\nplain\n"));
    const QString &text = f.text();
    const struct {
        const char *name;
        QString typed;
        qsizetype at;
        // The text to insert instead of what was typed, or empty when the typed text is to go in
        // as it is. After a backslash, for example, the pipe is already escaped.
        std::optional<QString> result;
    } cases[] = {
        {"inside a cell", "|", text.indexOf("a |"), "\\|"},
        {"before the line's first pipe", "|", 0, "\\|"},
        // A delimiter row has no cell text, and a pipe that ends a row's text closes a cell.
        {"on the delimiter line", "|", text.indexOf("---"), std::nullopt},
        {"at the end of a row", "|", text.indexOf("\n| ---"), std::nullopt},
        {"after a backslash", "|", text.indexOf("\\") + 1, std::nullopt},
        {"two pipes at once", "||", text.indexOf("a |"), std::nullopt},
        {"another character", "x", text.indexOf("a |"), std::nullopt},
        {"a line outside the table", "|", text.indexOf("plain") + 2, std::nullopt},
        {"the empty line after the text", "|", text.size(), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TableTyping::replacement(c.typed, c.at, text, f.store()), c.result) << c.name;
    // In an empty text offset 0 is also the end, and there is no row to protect, even though the
    // store still describes the fixture's table.
    EXPECT_EQ(TableTyping::replacement("|", 0, QString(), f.store()), std::nullopt);
}
