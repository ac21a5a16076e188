/*
 * Checks the formatting bar in real document windows: what its buttons and style pickers show for
 * the caret, what they do to the text, and how the row folds into a menu as it narrows. All tests
 * but the first use the fixture, which opens a window, puts the focus in its editor and reads the
 * bar through short lookups. The bar learns of a new caret or text through the event loop, so a
 * test settles before it reads a button's state. Settings live in the shared defaults, so a test
 * that changes one takes it out again.
 */
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Window/TolmWindowFrame.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmFormatActions.h"
#include "Tolm/Editor/TolmFormatBar.h"
#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/Formatting/AdaptiveFormattingRow.h"
#include "VarneEditorKit/Formatting/FormattingBarButton.h"
#include "VarneEditorKit/Formatting/FormattingBarHint.h"
#include "VarneEditorKit/Formatting/FormattingOverflowMenu.h"
#include "VarneEditorKit/Formatting/ParagraphStylePicker.h"
#include "VarneEditorKit/Tables/TableSizePicker.h"

#include "Platform/UserDefaults.h"
#include "TolmTestWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

namespace {

class TolmFormatBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The defaults are shared by the whole test process, so TearDown removes this key again.
        UserDefaults::standard().setValue(FormattingBarHint::countKey, qint64(3));
        openDocumentWindowsUnprompted(controller);
    }
    void TearDown() override
    {
        // Runs while the controller member still exists, since gtest destroys the fixture only
        // after TearDown.
        controller.closeAll();
        discardTolmWindows();
        UserDefaults::standard().remove(FormattingBarHint::countKey);
    }

    // A window on `text`, its editor focused, the state published.
    TolmDocumentWindow *open(const QString &text)
    {
        TolmDocumentObject *document = controller.newDocument(true);
        document->setText(text);
        window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(document));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        // Activating a window is only a request to the window system; this sets Qt's own active
        // window at once, so that the focus given next takes effect.
        QApplication::setActiveWindow(window);
        editor()->setFocus();
        settle();
        return window;
    }
    // The editor and the bar are looked up anew on each call, through the window opened last. Call
    // open() first, and don't keep a button across a theme change, which rebuilds the bar.
    TolmTextView *editor() { return window->contentView()->editor()->textView(); }
    QString text() { return editor()->text(); }
    TolmFormatBar *bar() { return window->contentView()->formatBar(); }
    FormattingBarButton *button(const char *id) { return bar()->button(QString::fromLatin1(id)); }
    void select(qsizetype location, qsizetype length)
    {
        editor()->setSelectedRange({location, length});
        settle();
    }
    static void settle()
    {
        // More than one pass, so that work queued while one pass runs is also done before the test
        // goes on.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    TolmDocumentController controller;
    TolmDocumentWindow *window = nullptr;
};

} // namespace

TEST(TolmFormatBarItems, TwelveItemsWithoutAHeadingButton)
{
    QStringList ids, helps;
    QList<int> groups;
    for (const TolmFormatBar::Item &item : TolmFormatBar::items()) {
        ids << item.id();
        groups << item.group();
        // The heading's help text is not compared, which leaves eleven helps for twelve items. The
        // kind is tested first because only a block item's format may be read here.
        if (item.kind != TolmFormatBar::Item::Kind::block || *item.format != BlockFormat::heading2)
            helps << item.help();
    }
    EXPECT_EQ(ids, (QStringList{"inline-Bold", "inline-Italic", "inline-Strikethrough", "inline-Inline Code", "link",
                                "block-heading2", "block-bulletList", "block-numberedList", "block-task", "block-quote",
                                "block-codeBlock", "block-table"}));
    EXPECT_EQ(groups, (QList<int>{0, 0, 0, 0, 1, 2, 3, 3, 3, 4, 4, 4}));
    EXPECT_EQ(helps, (QStringList{"Bold Ctrl+B", "Italic Ctrl+I", "Strikethrough", "Inline Code", "Link Ctrl+K",
                                  "Bulleted List", "Numbered List", "Task", "Quote", "Code Block", "Table"}));
}

TEST_F(TolmFormatBarTest, ShowsTheCaretsFormattingBelowThePage)
{
    open(QStringLiteral("Some **bold** text\n\n- item\n"));
    ASSERT_TRUE(bar()->isVisible());
    EXPECT_EQ(bar()->parentWidget(), window->contentView()->formatBarSlot());
    // The item list holds Heading 2, but the bar makes no button for it; the style picker offers
    // headings instead.
    EXPECT_FALSE(bar()->button("block-heading2"));
    const QString text = editor()->text();
    // In this text "bold" starts at 7 and " text" at 13. The caret case is thus at 8, inside the
    // word, and the mixed case selects 0 to 13, which is plain "Some " followed by the bold word
    // with its marks.
    const struct {
        const char *name;
        qsizetype location, length;
        FormattingPresence bold;
        FormattingPresence bullets;
        QString style;
    } cases[] = {
        {"caret in bold", text.indexOf("bold") + 1, 0, FormattingPresence::on, FormattingPresence::off, "Body"},
        {"selection bold in part", 0, text.indexOf(" text"), FormattingPresence::mixed, FormattingPresence::off, "Body"},
        {"wholly bold", text.indexOf("bold"), 4, FormattingPresence::on, FormattingPresence::off, "Body"},
        {"caret in a list", text.indexOf("item"), 0, FormattingPresence::off, FormattingPresence::on, "Bulleted List"},
    };
    for (const auto &c : cases) {
        select(c.location, c.length);
        EXPECT_EQ(button("inline-Bold")->presence(), c.bold) << c.name;
        EXPECT_EQ(button("block-bulletList")->presence(), c.bullets) << c.name;
        EXPECT_EQ(button("block-numberedList")->presence(), FormattingPresence::off) << c.name;
        // The bar holds a list of pickers, and they must all name the same style.
        for (ParagraphStylePicker *picker : bar()->stylePickers())
            EXPECT_EQ(picker->text(), c.style) << c.name;
    }
}

TEST_F(TolmFormatBarTest, ButtonsActOnTheFocusedEditorOnly)
{
    open(QStringLiteral("plain words here\n"));
    // Offset 6, length 5 is "words". The selection is not set again below, so the second press
    // relies on the first one leaving the word selected inside its marks.
    select(6, 5);
    QTest::mouseClick(button("inline-Bold"), Qt::LeftButton);
    EXPECT_EQ(editor()->text(), "plain **words** here\n");
    settle();
    EXPECT_EQ(button("inline-Bold")->presence(), FormattingPresence::on);
    // Pressing it again takes the marks off.
    QTest::mouseClick(button("inline-Bold"), Qt::LeftButton);
    EXPECT_EQ(editor()->text(), "plain words here\n");
    // The quote button toggles: on, then off again.
    QTest::mouseClick(button("block-quote"), Qt::LeftButton);
    // Only "words" is selected, yet the mark goes to the start of the line: a quote applies to the
    // whole line, unlike bold.
    EXPECT_EQ(editor()->text(), "> plain words here\n");
    QTest::mouseClick(button("block-quote"), Qt::LeftButton);
    EXPECT_EQ(editor()->text(), "plain words here\n");
    // With another widget focused nothing happens.
    window->contentView()->setFocus();
    // The unchanged text also shows that clicking a button does not first hand the focus back to
    // the editor.
    QTest::mouseClick(button("inline-Bold"), Qt::LeftButton);
    EXPECT_EQ(editor()->text(), "plain words here\n");
}

TEST_F(TolmFormatBarTest, AThemeChangeRebuildsTheBarInItsColours)
{
    open(QStringLiteral("**bold**\n"));
    // Offset 3 lies between "b" and "o", past the two opening asterisks, so Bold must be on both
    // before and after the rebuild.
    select(3, 0);
    window->contentView()->storeTheme(TolmTheme::black);
    settle();
    ASSERT_TRUE(button("inline-Bold"));
    EXPECT_EQ(button("inline-Bold")->tint(), TolmTheme(TolmTheme::black).palette().secondary);
    EXPECT_EQ(button("inline-Bold")->accent(), TolmTheme(TolmTheme::black).palette().accent);
    EXPECT_EQ(button("inline-Bold")->presence(), FormattingPresence::on);
    // The rebuilt controls still follow the caret.
    select(text().size(), 0);
    EXPECT_EQ(button("inline-Bold")->presence(), FormattingPresence::off);
    // Takes the stored theme out, so windows opened by later tests don't start in it.
    UserDefaults::standard().remove(TolmTheme::defaultsKey);
}

TEST_F(TolmFormatBarTest, ThePickerTurnsTheLineIntoAHeading)
{
    open(QStringLiteral("A line\n\nAnother\n"));
    select(2, 0);
    QMenu menu;
    // A plain menu is filled and its action triggered without the menu ever being shown, so no
    // popup takes the focus from the editor.
    ParagraphStylePicker::fillMenu(menu, window->contentView()->formattingState());
    menu.actions()[2]->trigger(); // Heading 2
    EXPECT_EQ(editor()->text(), "## A line\n\nAnother\n");
    settle();
    EXPECT_EQ(bar()->stylePickers().first()->text(), "Heading 2");
}

TEST_F(TolmFormatBarTest, NarrowingMovesActionsThenStylesIntoTheMenu)
{
    open(QStringLiteral("text\n"));
    AdaptiveFormattingRow *row = bar()->row();
    // The widths below are counted from this measured hint, so the point where the row folds holds
    // for whatever font the machine uses.
    const int full = row->sizeHint().width();
    // The window's own widths, down to its minimum: the full row shows at each.
    EXPECT_EQ(window->minimumWidth(), int(TolmWindowFrame::minimumSize.width()));
    for (const int width : {900, int(TolmWindowFrame::minimumSize.width())}) {
        window->resize(width, 600);
        settle();
        EXPECT_EQ(window->width(), width);
        EXPECT_EQ(row->width(), width - 2 * TolmFormatBar::stripPadding) << width;
        EXPECT_EQ(row->arrangement(), AdaptiveFormattingRow::Arrangement::full) << width;
    }
    // One pixel less than the full width is enough to fold the actions away. The last entry widens
    // the row again after the narrowest one, to show that folding is undone.
    const struct {
        int width;
        AdaptiveFormattingRow::Arrangement arrangement;
    } widths[] = {{full + 200, AdaptiveFormattingRow::Arrangement::full},
                  {full, AdaptiveFormattingRow::Arrangement::full},
                  {full - 1, AdaptiveFormattingRow::Arrangement::stylesAndMenu},
                  {150, AdaptiveFormattingRow::Arrangement::menuOnly},
                  {full + 1, AdaptiveFormattingRow::Arrangement::full}};
    for (const auto &w : widths) {
        // The row is resized directly, with no settling, so the arrangement must be right as soon
        // as resize returns.
        row->resize(w.width, row->height());
        EXPECT_EQ(row->arrangement(), w.arrangement) << w.width;
    }
    QMenu everything;
    // The row is back at its full arrangement here, and the menu still lists everything: the
    // current style first, then the actions in bar order.
    row->everythingMenu()->fill(everything);
    QStringList titles;
    for (QAction *action : everything.actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Body", "Bold", "Italic", "Strikethrough", "Inline Code", "Link", "Bulleted List",
                                   "Numbered List", "Task", "Quote", "Code Block", "Table"}));
}

TEST_F(TolmFormatBarTest, ASheetsAnswerIsDroppedWhenTheTextChangedMeanwhile)
{
    // The unchanged round proves that the sheet's answer does go in when the text stayed as it
    // was; without it the changed round could pass for the wrong reason.
    for (const bool changed : {false, true}) {
        open(QStringLiteral("see the docs\n"));
        editor()->setHidesMarks(true);
        // Offset 8, length 4 is "docs". Once "now " is typed in front, the same range covers "the
        // ", so applying the answer there would link the wrong word.
        select(8, 4);
        TolmFormatActions::presentLinkSheet(*editor());
        auto *sheet = window->findChild<QDialog *>(QStringLiteral("linkSheet"));
        ASSERT_TRUE(sheet);
        sheet->findChild<QLineEdit *>(QStringLiteral("linkAddress"))->setText(QStringLiteral("docs.example"));
        if (changed) // another window of the same document typed before the range
            window->contentView()->document()->setText(QStringLiteral("now see the docs\n"));
        sheet->accept();
        settle();
        EXPECT_EQ(editor()->text(), changed ? QStringLiteral("now see the docs\n")
                                            : QStringLiteral("see the [docs](https://docs.example)\n"));
        controller.closeAll();
        discardTolmWindows();
    }
}

TEST_F(TolmFormatBarTest, TheSizePickerInsertsATableAtTheCaret)
{
    open(QStringLiteral("Intro\n"));
    select(6, 0);
    // No editor is passed: the command finds the focused one itself, and its size grid then turns
    // up among that editor's children.
    TolmFormatBar::insertCommand(EditorInsertItem::table);
    auto *grid = editor()->findChild<TableSizeGrid *>(QStringLiteral("tableSizePicker"));
    ASSERT_TRUE(grid);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Return);
    settle();
    EXPECT_EQ(editor()->text().count(u'\n'), 1 + 1 + 5); // a gap line, header, delimiter and three rows
    EXPECT_TRUE(editor()->text().startsWith("Intro\n\n| Column 1 | Column 2 | Column 3 |"));
}

TEST_F(TolmFormatBarTest, ANewWindowInReadShowsNoBarOverItsPage)
{
    // Set before the window opens, so that the bar is hidden from the start and not by a later
    // change of mode.
    UserDefaults::standard().setValue(QStringLiteral("tolm.mode"), QStringLiteral("read"));
    open(QStringLiteral("text\n"));
    // Asks whether the bar would show within its window, so the answer does not depend on the
    // window itself being on screen.
    EXPECT_FALSE(bar()->isVisibleTo(window));
    // Writing the setting is all that is done here: the open window has to notice it and bring the
    // bar back.
    UserDefaults::standard().setValue(QStringLiteral("tolm.mode"), QStringLiteral("write"));
    settle();
    EXPECT_TRUE(bar()->isVisibleTo(window));
    UserDefaults::standard().remove(QStringLiteral("tolm.mode"));
}
