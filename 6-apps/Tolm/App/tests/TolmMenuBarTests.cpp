/*
 * Opens real document windows and checks their menu bar: the items and their order, keys, titles,
 * enabled and checked states, mnemonics and what choosing an item does. Items take their state
 * from the stored settings, the shared EditorMenuState and the active window, so a test changes
 * one of these, lets events settle or refreshes the bar, and then reads the actions. The fixture
 * owns the controller that opens the windows, while Open Recent works on the shared controller,
 * which two tests set up and restore themselves. The suites without the fixture check the command
 * table and the mnemonic rules without a window.
 */
#include "VarneEditorKit/Tables/TableSizePicker.h"
#include "VarneCore/Editing/BlockFormatCommand.h"
#include "Tolm/App/TolmCommands.h"
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/App/TolmMenuBar.h"
#include "Tolm/Controls/TolmMenuLabel.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/App/TolmWelcome.h"

#include "VarneEditorKit/Formatting/EditorFormattingState.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"
#include "VarneEditorKit/Formatting/EditorMenuState.h"

#include "Platform/UserDefaults.h"
#include "Themes/AccessibilitySettings.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QDir>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// These keys are removed before and after each fixture test, so every one starts from the
// defaults. A test that writes a further setting needs its key here, or the value reaches the
// tests that follow.
const QStringList touchedKeys = {
    QStringLiteral("tolm.mode"),           QStringLiteral("tolm.lineNumbers"),     QStringLiteral("tolm.fontSize"),
    QStringLiteral("tolm.formatBar"),      QStringLiteral("tolm.showMarkdownSyntax"),
    QStringLiteral("tolm.focusMode"),      QStringLiteral("tolm.typewriterMode"),  QStringLiteral("tolm.bookParagraphs"),
    QStringLiteral("tolm.fadeChrome"),     QStringLiteral("tolm.writingAids"),     QStringLiteral("tolm.caretShape"),
    QStringLiteral("tolm.caretColour"),    QStringLiteral("tolm.caretWeight"),     QStringLiteral("tolm.caretBlink"),
    QStringLiteral("tolm.theme"),          AccessibilitySettings::reduceMotionKey,
    TolmDocumentController::recentDocumentsKey,
};

UserDefaults &standardDefaults()
{
    return UserDefaults::standard();
}

// An item's title as the writer reads it, without its mnemonic mark.
QString shown(const QAction *action)
{
    // Tests compare titles through this, so a change in the choice of mnemonic letters does not
    // break the lists of items.
    return TolmMenuLabel::plainTitle(action->text());
}

// The letter an item's text marks; null for none.
QChar mnemonicOf(const QAction *action)
{
    // A doubled "&" stands for the character itself and is skipped as a pair. In "Salt && &Pepper"
    // the pair at 5 and 6 is passed over, and the "&" at 8 gives P. The loop stops one short of
    // the end, so a lone "&" there marks nothing. Letters come back in upper case so that they can
    // be compared.
    const QString text = action->text();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return text[i + 1].toUpper();
        ++i;
    }
    return {};
}

// Each test gets its own controller, and openWindow returns a window that is exposed and active,
// with the focus in its text. Many items depend on that focus or act on the active window.
class TolmMenuBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearSettings();
        // Set after the clearing, because this key is in the list of cleared keys too.
        standardDefaults().setValue(AccessibilitySettings::reduceMotionKey, true);
        openDocumentWindowsUnprompted(controller);
        // An error is swallowed here; a message box would leave the test waiting for a click.
        controller.prompts().presentError = [](const QString &, QWidget *) {};
    }
    void TearDown() override
    {
        // The windows go before the settings, so that no open window reacts to the keys being
        // removed.
        controller.closeAll();
        discardTolmWindows();
        clearSettings();
    }
    static void clearSettings()
    {
        for (const QString &key : touchedKeys)
            standardDefaults().remove(key);
    }

    TolmDocumentWindow *openWindow(const QString &text = {})
    {
        TolmDocumentObject *document = controller.newDocument(true);
        if (!text.isEmpty())
            document->setText(text);
        // The text is set before the window is activated, so the settling in activate covers the
        // new text as well.
        return activate(qobject_cast<TolmDocumentWindow *>(controller.windowFor(document)));
    }
    static TolmDocumentWindow *activate(TolmDocumentWindow *window)
    {
        EXPECT_TRUE(window);
        // The order counts: a window has to be on screen before it can be made active, and the
        // text view can take the focus only in an active window. settle then brings the menu state
        // up to date with that focus.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::setActiveWindow(window);
        textView(window)->setFocus();
        settle();
        return window;
    }
    static TolmTextView *textView(TolmDocumentWindow *window) { return window->contentView()->editor()->textView(); }
    // Handling one event can post another, so the queue is run several times. The shared menu
    // state is refreshed in between, once the editor's own events have arrived, and the last
    // rounds deliver what the refresh set off.
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        EditorMenuState::shared().refresh();
        for (int i = 0; i < 2; ++i)
            QCoreApplication::processEvents();
    }

    // A menu as "Title<Tab>Key" lines, "-" for separators and "Title >" for submenus.
    static QStringList entries(QMenu *menu)
    {
        // A separator is tested for first and a submenu before the key, so each action gives one
        // line. shortcut() returns only the first key of an item; Redo shows Ctrl+Shift+Z here
        // although it also answers to Ctrl+Y.
        QStringList lines;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                lines << QStringLiteral("-");
            else if (action->menu())
                lines << shown(action) + QStringLiteral(" >");
            else if (action->shortcut().isEmpty())
                lines << shown(action);
            else
                lines << shown(action) + u'\t' + action->shortcut().toString(QKeySequence::NativeText);
        }
        return lines;
    }
    static QStringList disabledIn(QMenu *menu)
    {
        // Separators are left out because their enabled state means nothing to the writer. Submenu
        // titles are counted like other items.
        QStringList titles;
        for (QAction *action : menu->actions())
            if (!action->isSeparator() && !action->isEnabled())
                titles << shown(action);
        return titles;
    }

    // The fixture's own controller, separate from TolmDocumentController::shared(); documents
    // opened through Open Recent appear in the shared one instead.
    TolmDocumentController controller;
};

} // namespace

TEST_F(TolmMenuBarTest, EveryMenuInItsOrderWithItsKeys)
{
    TolmMenuBar *bar = openWindow()->menuBar();
    QStringList tops;
    for (QAction *action : bar->actions())
        tops << shown(action);
    // Whole lists are compared here and below, so an item that is missing, added or moved fails
    // the test, as does a changed key.
    EXPECT_EQ(tops, QStringList({"File", "Edit", "Format", "Insert", "View", "Window", "Help"}));

    const QString ellipsis = QStringLiteral("\u2026");
    EXPECT_EQ(entries(bar->menu({"File"})),
              QStringList({"New\tCtrl+N", "Open" + ellipsis + "\tCtrl+O", "Open Recent >", "-", "Close\tCtrl+W", "Save\tCtrl+S",
                           "Save As" + ellipsis + "\tCtrl+Shift+S", "-", "Export as PDF" + ellipsis, "Export as HTML" + ellipsis, "-",
                           "Print" + ellipsis + "\tCtrl+P", "-", "Quit\tCtrl+Q"}));
    EXPECT_EQ(entries(bar->menu({"Edit"})),
              QStringList({"Undo\tCtrl+Z", "Redo\tCtrl+Shift+Z", "-", "Cut\tCtrl+X", "Copy\tCtrl+C", "Paste\tCtrl+V",
                           "Select All\tCtrl+A", "-", "Copy as Markdown\tCtrl+Shift+C",
                           "Paste as Markdown\tCtrl+Shift+V", "Paste as Table", "-", "Find\tCtrl+F",
                           "Find and Replace\tCtrl+Alt+F", "Find Next\tCtrl+G", "Find Previous\tCtrl+Shift+G",
                           "Use Selection for Find\tCtrl+E", "-", "Settings" + ellipsis + "\tCtrl+,"}));
    EXPECT_EQ(entries(bar->menu({"Format"})),
              QStringList({"Body", "Heading 1\tCtrl+Alt+1", "Heading 2\tCtrl+Alt+2", "Heading 3\tCtrl+Alt+3",
                           "More Headings >", "-", "Bulleted List\tCtrl+Alt+U", "Numbered List\tCtrl+Alt+O",
                           "Task\tCtrl+L", "Quote\tCtrl+Alt+'", "Code Block\tCtrl+Alt+C", "-", "Bold\tCtrl+B",
                           "Italic\tCtrl+I", "Underline\tCtrl+U", "Strikethrough", "Highlight", "Highlight Colour >",
                           "Inline Code", "-", "Line Break\tShift+Return", "Clear Formatting", "-", "Table >",
                           "Hard Wrap Paragraph at 80 Columns"}));
    EXPECT_EQ(entries(bar->menu({"Format", "More Headings"})), QStringList({"Heading 4", "Heading 5", "Heading 6"}));
    EXPECT_EQ(entries(bar->menu({"Format", "Highlight Colour"})),
              QStringList({"Default (Yellow)", "-", "Red", "Orange", "Yellow", "Green", "Blue", "Purple", "-",
                           "Remove Highlight"}));
    // Each named colour carries its dot.
    for (QAction *action : bar->menu({"Format", "Highlight Colour"})->actions()) {
        // Left after this filter are the six named colours. The default entry, the remove entry
        // and the separators need no dot.
        if (shown(action).size() && !action->isSeparator() && shown(action) != "Remove Highlight"
            && !shown(action).startsWith("Default")) {
            EXPECT_FALSE(action->icon().isNull()) << shown(action).toStdString();
        }
    }
    EXPECT_EQ(entries(bar->menu({"Format", "Table"})),
              QStringList({"Format Table", "-", "Insert Row Above", "Insert Row Below\tCtrl+Return", "Delete Row",
                           "Move Row Up", "Move Row Down", "-", "Insert Column Left", "Insert Column Right",
                           "Delete Column", "Move Column Left", "Move Column Right", "-", "Align Column Left",
                           "Align Column Centre", "Align Column Right", "Remove Column Alignment"}));
    EXPECT_EQ(entries(bar->menu({"Insert"})),
              QStringList({"Add Link" + ellipsis + "\tCtrl+K", "Image or File" + ellipsis, "Footnote\tCtrl+Alt+N", "-",
                           "Table", "Callout >", "Divider", "Equation", "Diagram", "-", "Today's Date",
                           "Definition"}));
    EXPECT_EQ(entries(bar->menu({"Insert", "Callout"})),
              QStringList({"Note", "Abstract", "Info", "Todo", "Tip", "Important", "Success", "Question", "Warning",
                           "Caution", "Failure", "Danger", "Bug", "Example", "Quote"}));
    // Titles that name one of two states show what choosing them would do. With the cleared
    // settings the formatting bar is visible, so its item says Hide, and line numbers are off, so
    // theirs says Show.
    EXPECT_EQ(entries(bar->menu({"View"})),
              QStringList({"Write\tCtrl+1", "Read\tCtrl+2",
                           "Source\tCtrl+3", "Show Markdown Syntax\tCtrl+Alt+E", "Hide Formatting Bar\tCtrl+Alt+B",
                           "-", "Focus\tCtrl+Shift+F", "Outline" + ellipsis + "\tCtrl+Shift+O", "Writing Goal" + ellipsis, "-",
                           "Bigger Text\tCtrl++", "Smaller Text\tCtrl+-", "Actual Size\tCtrl+0", "-",
                           "Show Line Numbers\tCtrl+Shift+L", "Fold Section\tCtrl+Alt+[", "Unfold Section\tCtrl+Alt+]",
                           "Unfold All\tCtrl+Alt+Shift+]", "-", "Writing Options >"}));
    EXPECT_EQ(entries(bar->menu({"View", "Writing Options"})),
              QStringList({"Dim Other Sentences", "Typewriter Mode", "Book Paragraphs",
                           "Fade chrome while writing\tCtrl+Shift+H", "-", "Writing Aids\tCtrl+Alt+Shift+D", "Caret >"}));
    // One menu holds four groups of choices. Shape, Colour, Thickness and Blink head them and
    // appear in the list like ordinary items.
    EXPECT_EQ(entries(bar->menu({"View", "Writing Options", "Caret"})),
              QStringList({"Shape", "Line", "Block", "Underline", "-", "Colour", "Theme", "Ink", "Terracotta", "Forest",
                           "Ink blue", "-", "Thickness", "Thin", "Regular", "Bold", "-", "Blink", "Standard", "Off",
                           "Smooth"}));
    EXPECT_EQ(entries(bar->menu({"Window"})), QStringList({"Minimize\tCtrl+M", "Zoom", "-", "Tolm"}));
    EXPECT_EQ(entries(bar->menu({"Help"})), QStringList({"About Tolm", "Check for Updates" + ellipsis}));
    // No two items share a key: TolmCommandKeys.NoTwoKeysAreOnePress.
}

TEST_F(TolmMenuBarTest, ReadModeDisablesEditingItems)
{
    TolmMenuBar *bar = openWindow(QStringLiteral("text"))->menuBar();
    standardDefaults().setValue(QStringLiteral("tolm.mode"), QStringLiteral("read"));
    // Writing the setting directly leaves the bar to catch up; the refresh makes it read the mode
    // now.
    bar->refresh();
    for (const QStringList &path : {QStringList{"Format"}, QStringList{"Insert"}, QStringList{"Format", "More Headings"}}) {
        // The titles are collected instead of checked one by one, so a failure names all the items
        // that wrongly stayed enabled.
        QStringList enabled;
        for (QAction *action : bar->menu(path)->actions())
            if (!action->isSeparator() && action->isEnabled())
                enabled << shown(action);
        EXPECT_TRUE(enabled.isEmpty()) << path.join(u'/').toStdString() << ": " << enabled.join(u',').toStdString();
    }
    // The hidden editor has no focus in Read, so the text items go grey with the three Read rules.
    EXPECT_EQ(disabledIn(bar->menu({"Edit"})),
              QStringList({"Undo", "Redo", "Cut", "Copy", "Paste", "Select All", "Paste as Markdown", "Paste as Table",
                           "Find and Replace"}));
    // The caret choices and the fading chrome stay available in Read; only the four options that
    // concern the writing itself go grey.
    EXPECT_EQ(disabledIn(bar->menu({"View", "Writing Options"})),
              QStringList({"Dim Other Sentences", "Typewriter Mode", "Book Paragraphs", "Writing Aids"}));

    // A mode value that names no mode counts as Write.
    standardDefaults().setValue(QStringLiteral("tolm.mode"), QStringLiteral("Write"));
    bar->refresh();
    EXPECT_TRUE(disabledIn(bar->menu({"Format"})).contains(QStringLiteral("Hard Wrap Paragraph at 80 Columns")));
    // Read greyed the whole menu, so a single grey item shows that the bar is back in Write. That
    // one is hard wrap, which Write offers only while the Markdown syntax is shown.
    EXPECT_EQ(disabledIn(bar->menu({"Format"})).size(), 1);

    // The columns after the mode are the stored syntax setting and the expected state of three
    // items. Hard wrap needs visible Markdown, which means Write with syntax on or Source, where
    // the stored false does not matter. The syntax item and the writing aids are for Write alone.
    struct Case { const char *mode; bool syntax; bool hardWrap; bool syntaxItem; bool aids; };
    const Case cases[] = {
        {"write", false, false, true, true}, {"write", true, true, true, true},
        {"source", false, true, false, false}, {"read", true, false, false, false},
    };
    for (const Case &c : cases) {
        standardDefaults().setValue(QStringLiteral("tolm.mode"), QString::fromLatin1(c.mode));
        standardDefaults().setValue(QStringLiteral("tolm.showMarkdownSyntax"), c.syntax);
        bar->refresh();
        EXPECT_EQ(bar->action(QStringLiteral("format.hardWrap"))->isEnabled(), c.hardWrap) << c.mode << c.syntax;
        EXPECT_EQ(bar->action(QStringLiteral("view.markdownSyntax"))->isEnabled(), c.syntaxItem) << c.mode;
        EXPECT_EQ(bar->action(QStringLiteral("options.writingAids"))->isEnabled(), c.aids) << c.mode;
    }
}

TEST_F(TolmMenuBarTest, ViewItemsFollowTheSettings)
{
    TolmMenuBar *bar = openWindow()->menuBar();
    // Triggers an item the way a click would and then settles, so that the changed setting has
    // reached the window and the bar before the next check.
    auto trigger = [bar](const char *id) {
        bar->action(QString::fromLatin1(id))->trigger();
        settle();
    };
    auto mode = [] { return standardDefaults().stringValue(QStringLiteral("tolm.mode")); };

    trigger("view.source");
    EXPECT_EQ(mode(), QStringLiteral("source"));
    trigger("view.write");
    EXPECT_EQ(mode(), QStringLiteral("write"));
    standardDefaults().remove(QStringLiteral("tolm.mode"));
    trigger("view.write"); // already Write: nothing is written
    // The value would read the same as the default either way, so the test asks whether the key
    // exists at all.
    EXPECT_FALSE(standardDefaults().contains(QStringLiteral("tolm.mode")));
    trigger("view.read");
    EXPECT_EQ(mode(), QStringLiteral("read"));

    // Line numbers: shown only in Source, so showing them switches there.
    trigger("view.lineNumbers");
    EXPECT_EQ(mode(), QStringLiteral("source"));
    // The fallbacks here and at the next read are the opposite of what is expected. A missing key
    // would fail both checks, so the item has to store true and later false outright.
    EXPECT_TRUE(standardDefaults().boolValue(QStringLiteral("tolm.lineNumbers"), false));
    EXPECT_EQ(shown(bar->action(QStringLiteral("view.lineNumbers"))), QStringLiteral("Hide Line Numbers"));
    trigger("view.lineNumbers");
    EXPECT_FALSE(standardDefaults().boolValue(QStringLiteral("tolm.lineNumbers"), true));
    // Hiding the numbers does not undo the change of mode that showing them caused.
    EXPECT_EQ(mode(), QStringLiteral("source"));

    struct Size { double stored; bool bigger; double smallerGives; bool actual; };
    // Smaller Text goes down to a fixed step and does not subtract an amount: 40 and 32 both give
    // 28, while 19, 15.5 and 15 all give 14. At 32 and above there is nothing bigger, 13 is the
    // lower end, and only at 15 is Actual Size grey.
    const Size sizes[] = {{32, false, 28, true}, {40, false, 28, true}, {19, true, 14, true}, {15, true, 14, false},
                          {15.5, true, 14, true}, {13, true, 13, true}};
    for (const Size &s : sizes) {
        standardDefaults().setValue(QStringLiteral("tolm.fontSize"), s.stored);
        bar->refresh();
        EXPECT_EQ(bar->action(QStringLiteral("view.biggerText"))->isEnabled(), s.bigger) << s.stored;
        EXPECT_EQ(bar->action(QStringLiteral("view.smallerText"))->isEnabled(), s.stored > 13) << s.stored;
        EXPECT_EQ(bar->action(QStringLiteral("view.actualSize"))->isEnabled(), s.actual) << s.stored;
        // At 13 the item is disabled and triggering it would do nothing, so the third number of
        // that row is not used.
        if (s.stored > 13) {
            trigger("view.smallerText");
            EXPECT_EQ(standardDefaults().doubleValue(QStringLiteral("tolm.fontSize")), s.smallerGives) << s.stored;
        }
    }
}

TEST_F(TolmMenuBarTest, WritingOptionsAndCaretChoices)
{
    TolmMenuBar *bar = openWindow()->menuBar();
    // Gives the checked titles in menu order, so a result of four titles for the caret menu is one
    // choice from each group.
    auto checked = [bar](const QStringList &path) {
        QStringList titles;
        for (QAction *action : bar->menu(path)->actions())
            if (action->isChecked())
                titles << shown(action);
        return titles;
    };
    // Nothing is stored yet, so these are the defaults: the fading chrome is on and each caret
    // group has a choice.
    EXPECT_EQ(checked({"View", "Writing Options"}), QStringList({"Fade chrome while writing"}));
    EXPECT_EQ(checked({"View", "Writing Options", "Caret"}), QStringList({"Line", "Theme", "Bold", "Standard"}));

    // The weight titled Bold is stored as "thick". It was already the default, and choosing it
    // still writes the key, unlike view.write when Write is on.
    bar->action(QStringLiteral("caret.weight.thick"))->trigger();
    EXPECT_EQ(standardDefaults().stringValue(QStringLiteral("tolm.caretWeight")), QStringLiteral("thick"));
    // The id and title speak of dimming, but the setting behind this item is tolm.focusMode.
    bar->action(QStringLiteral("options.dim"))->trigger();
    EXPECT_TRUE(standardDefaults().boolValue(QStringLiteral("tolm.focusMode")));
    EXPECT_TRUE(bar->action(QStringLiteral("options.dim"))->isChecked());

    // Colours are the theme's; a colour the theme does not offer leaves the group unchecked.
    standardDefaults().setValue(QStringLiteral("tolm.caretColour"), QStringLiteral("amber"));
    standardDefaults().setValue(QStringLiteral("tolm.caretShape"), QStringLiteral("Bar"));
    bar->refresh();
    // Line and Theme are both gone. "Bar" names no shape, just as amber is no colour of this
    // theme, and an unknown value is shown as no choice instead of as the default.
    EXPECT_EQ(checked({"View", "Writing Options", "Caret"}), QStringList({"Bold", "Standard"}));
    bar->action(QStringLiteral("caret.colour.3"))->trigger(); // "Forest" on paper
    // The id counts the position in the theme's list, while the setting holds a name. The stored
    // "green" therefore survives a change of theme.
    EXPECT_EQ(standardDefaults().stringValue(QStringLiteral("tolm.caretColour")), QStringLiteral("green"));
    standardDefaults().setValue(QStringLiteral("tolm.theme"), QStringLiteral("black"));
    bar->refresh();
    QStringList colours;
    for (int i = 0; i < 5; ++i)
        colours << shown(bar->action(QStringLiteral("caret.colour.%1").arg(i)));
    // The same five actions now carry the black theme's titles. Position 3 was Forest and is
    // Phosphor here.
    EXPECT_EQ(colours, QStringList({"Theme", "Ink", "Amber", "Phosphor", "Cyan"}));
    // "green" is offered by this theme too, so the colour group is checked under its new title.
    // The shape group stays empty because "Bar" is still stored.
    EXPECT_EQ(checked({"View", "Writing Options", "Caret"}), QStringList({"Phosphor", "Bold", "Standard"}));
}

TEST_F(TolmMenuBarTest, WindowItemsReachOnlyTheActiveWindow)
{
    TolmDocumentWindow *first = openWindow(QStringLiteral("one"));
    TolmDocumentWindow *second = openWindow(QStringLiteral("two"));
    // The rest of the test depends on which window is active, so it stops here if the second one
    // did not become so.
    ASSERT_EQ(QApplication::activeWindow(), second);

    // The second window was opened last and is active, so its own menu bar acts on it.
    second->menuBar()->action(QStringLiteral("view.outline"))->trigger();
    EXPECT_TRUE(second->contentView()->outlineShowing());
    EXPECT_FALSE(first->contentView()->outlineShowing());

    // The menu bar of either window addresses the active one.
    activate(first);
    second->menuBar()->action(QStringLiteral("edit.findNext"))->trigger();
    EXPECT_EQ(first->contentView()->lastFindAction(), FindReplaceSession::nextMatch);
    // The value is optional, and an empty one shows that no find action reached this window at
    // all.
    EXPECT_FALSE(second->contentView()->lastFindAction());
    second->menuBar()->action(QStringLiteral("edit.find"))->trigger();
    EXPECT_TRUE(first->contentView()->findShowing());
    EXPECT_FALSE(second->contentView()->findShowing());

    // No active window: no window acts.
    QApplication::setActiveWindow(nullptr);
    // Even a window's own menu bar does nothing for it while it is not active.
    first->menuBar()->action(QStringLiteral("view.outline"))->trigger();
    EXPECT_FALSE(first->contentView()->outlineShowing());
}

TEST_F(TolmMenuBarTest, KeysAndItemsWorkInTheRealWindow)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("note.md"));
    ASSERT_TRUE(TestSupport::writeFile(path, "Hello\n"));
    // The document comes from a file, so Ctrl+S has a path to write to and does not ask for a
    // name.
    auto opened = controller.openDocument(path, true);
    ASSERT_TRUE(opened);
    TolmDocumentWindow *window = activate(qobject_cast<TolmDocumentWindow *>(controller.windowFor(*opened)));
    TolmTextView *view = textView(window);
    TolmMenuBar *bar = window->menuBar();

    // Ctrl+S writes at once, long before the autosave delay.
    view->setSelectedRange({5, 0});
    // Position 5 is between "Hello" and the line break, so the typed text joins the first line.
    QTest::keyClicks(view, QStringLiteral(" world"));
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(TestSupport::readFile(path), QByteArray("Hello world\n"));

    // Undo and redo by their keys.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    // The six typed characters form one undo step, and the save in between neither splits the step
    // nor clears the history.
    EXPECT_EQ(view->text(), QStringLiteral("Hello\n"));
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->text(), QStringLiteral("Hello world\n"));
    // Ctrl+Y redoes as well, also where the platform's own Redo keys lack it: the item carries it.
    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    // The undo before this gives Ctrl+Y something to redo; without it the text would match whether
    // the key worked or not.
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(view->text(), QStringLiteral("Hello world\n"));
    EXPECT_TRUE(bar->action(QStringLiteral("edit.redo"))->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));

    // Format ▸ Bold wraps the selection; Ctrl+Alt+2 makes the line a heading and the menu checks it.
    view->setSelectedRange({6, 5});
    // Range 6 to 11 covers "world" in "Hello world" and leaves the space before it outside the
    // marks.
    bar->action(QStringLiteral("format.bold"))->trigger();
    EXPECT_EQ(view->text(), QStringLiteral("Hello **world**\n"));
    QTest::keyClick(view, Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(view->text(), QStringLiteral("## Hello **world**\n"));
    settle();
    // The checks of the Format menu come from the shared menu state, so it has to settle before
    // the bar is refreshed and read.
    bar->refresh();
    EXPECT_TRUE(bar->action(QStringLiteral("format.heading2"))->isChecked());
    // The window's formatting state heard the same caret, and its paragraph style goes back.
    EditorFormattingState *formatting = window->contentView()->formattingState();
    EXPECT_EQ(formatting->block(), BlockFormat(BlockFormat::heading2));
    // The new level replaces the old marks: "##" becomes "###", and the bold text stays as it was.
    formatting->applyParagraphStyle(BlockFormat::heading3);
    EXPECT_EQ(view->text(), QStringLiteral("### Hello **world**\n"));
    formatting->applyParagraphStyle(BlockFormat::heading2);
    // In a heading the body style is unchecked, and outside a table the row item is grey. The same
    // row item is looked at again inside the table below.
    EXPECT_FALSE(bar->action(QStringLiteral("format.paragraph"))->isChecked());
    EXPECT_FALSE(bar->action(QStringLiteral("table.rowBelow"))->isEnabled());

    // Insert ▸ Table asks for the size under the caret; Return takes 3 × 3. Inside the table the
    // table items come alive, Ctrl+Return too.
    view->setSelectedRange({view->text().size(), 0});
    bar->action(QStringLiteral("insert.table"))->trigger();
    // The picker is looked up as a child of the text view, by its type and object name.
    auto *sizes = view->findChild<TableSizeGrid *>(QStringLiteral("tableSizePicker"));
    ASSERT_TRUE(sizes);
    QTest::keyClick(sizes, Qt::Key_Return);
    // The offscreen platform does not hand activation back from a closed popup by itself.
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    settle();
    // Only the end is compared, so the insertion may put a line break or blank line between the
    // heading and the table.
    EXPECT_TRUE(view->text().endsWith(BlockFormatCommand::tableTemplate(3, 3).text)) << view->text().toStdString();
    settle();
    EXPECT_TRUE(EditorMenuState::shared().isInATable());
    EXPECT_TRUE(bar->action(QStringLiteral("table.rowBelow"))->isEnabled());
    EXPECT_TRUE(bar->action(QStringLiteral("table.format"))->isEnabled());
    // A table row takes one line of text, so one more line break after Ctrl+Return means one more
    // row.
    const qsizetype rows = view->text().count(u'\n');
    QTest::keyClick(view, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(view->text().count(u'\n'), rows + 1);

    // View ▸ Source switches the window's mode.
    bar->action(QStringLiteral("view.source"))->trigger();
    EXPECT_EQ(window->contentView()->mode(), EditorViewMode::source);
    // Ctrl+Alt+S is a second key for Source and works as a switch: pressed while Source is on, it
    // goes back to Write.
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(window->contentView()->mode(), EditorViewMode::write);

    // Read and back by the keys: the editor has the keys again.
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->contentView()->mode(), EditorViewMode::read);
    EXPECT_FALSE(view->hasFocus());
    // The key goes to the window, since the text view is hidden in Read and has no focus.
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->contentView()->mode(), EditorViewMode::write);
    EXPECT_TRUE(view->hasFocus());

    // Bigger Text answers Ctrl+= as well as Ctrl++.
    const double size = standardDefaults().doubleValue(QStringLiteral("tolm.fontSize"), 15);
    // The size is compared with the one before and not with a fixed number, so the test does not
    // depend on the steps.
    QTest::keyClick(view, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_GT(standardDefaults().doubleValue(QStringLiteral("tolm.fontSize"), 15), size);
    // Closed here and not left to TearDown, because the temporary folder is removed at the end of
    // this body and the document would outlive its file.
    controller.closeAll();
}

// One press, one item: the keyboard offers a press of Shift with a key as both spellings
// (Ctrl+Shift+= is also Ctrl++ on a US keyboard), so no two keys of the table, an item's own
// included, may be one press; such a press is ambiguous and does nothing. F3 and Shift+F3 find.
TEST(TolmCommandKeys, NoTwoKeysAreOnePress)
{
    // Each key of a US keyboard whose Shift spelling is a different character. Letters are missing
    // on purpose: Shift with S is still the key S, so Ctrl+S and Ctrl+Shift+S remain two presses.
    static const QHash<Qt::Key, Qt::Key> shifted{
        {Qt::Key_Equal, Qt::Key_Plus},        {Qt::Key_Minus, Qt::Key_Underscore}, {Qt::Key_1, Qt::Key_Exclam},
        {Qt::Key_2, Qt::Key_At},              {Qt::Key_3, Qt::Key_NumberSign},     {Qt::Key_4, Qt::Key_Dollar},
        {Qt::Key_5, Qt::Key_Percent},         {Qt::Key_6, Qt::Key_AsciiCircum},    {Qt::Key_7, Qt::Key_Ampersand},
        {Qt::Key_8, Qt::Key_Asterisk},        {Qt::Key_9, Qt::Key_ParenLeft},      {Qt::Key_0, Qt::Key_ParenRight},
        {Qt::Key_BracketLeft, Qt::Key_BraceLeft}, {Qt::Key_BracketRight, Qt::Key_BraceRight},
        {Qt::Key_Backslash, Qt::Key_Bar},     {Qt::Key_Semicolon, Qt::Key_Colon},  {Qt::Key_Apostrophe, Qt::Key_QuoteDbl},
        {Qt::Key_Comma, Qt::Key_Less},        {Qt::Key_Period, Qt::Key_Greater},   {Qt::Key_Slash, Qt::Key_Question},
        {Qt::Key_QuoteLeft, Qt::Key_AsciiTilde}};
    // Turns a key into the press it amounts to. Ctrl+Shift+= becomes Ctrl++, with Shift dropped
    // because the plus already contains it, so it would collide with an item that has Ctrl++.
    // Shift is kept for a key outside the table. Only the first stroke of a sequence is looked at.
    const auto press = [](const QKeySequence &key) {
        const QKeyCombination c = key[0];
        if ((c.keyboardModifiers() & Qt::ShiftModifier) && shifted.contains(c.key()))
            return QKeyCombination(c.keyboardModifiers() & ~Qt::ShiftModifier, shifted.value(c.key()));
        return c;
    };
    // owner is filed by press and finds the collisions; keysOf holds the keys as they are written
    // in the table, for the checks at the end.
    QHash<QKeyCombination, QString> owner;
    QHash<QString, QList<QKeySequence>> keysOf;
    for (const TolmCommand &command : TolmCommands::table()) {
        if (command.kind != TolmCommand::Kind::item)
            continue;
        // An item's own key and its alternates go through the same check, so two keys of one item
        // may not be the same press either.
        for (const QKeySequence &key : QList<QKeySequence>{command.key} + command.alternateKeys) {
            if (key.isEmpty())
                continue;
            keysOf[command.id].append(key);
            const QKeyCombination one = press(key);
            EXPECT_FALSE(owner.contains(one)) << command.id.toStdString() << " and " << owner.value(one).toStdString()
                                              << " share " << key.toString().toStdString();
            // Inserting after a failed check replaces the earlier owner, and the loop goes on to
            // report further collisions in the same run.
            owner.insert(one, command.id);
        }
    }
    // A press has one owner, so finding Bigger Text under both spellings also means that no other
    // item took Ctrl+= or Ctrl++.
    EXPECT_EQ(owner.value(press(QKeySequence(QStringLiteral("Ctrl++")))), QStringLiteral("view.biggerText"));
    EXPECT_EQ(owner.value(press(QKeySequence(QStringLiteral("Ctrl+=")))), QStringLiteral("view.biggerText"));
    EXPECT_TRUE(keysOf.value(QStringLiteral("edit.findNext")).contains(QKeySequence(Qt::Key_F3)));
    // F3 has no shifted spelling in the table, so finding next and previous stay separate presses.
    EXPECT_TRUE(keysOf.value(QStringLiteral("edit.findPrevious")).contains(QKeySequence(Qt::SHIFT | Qt::Key_F3)));
}

// Every menu drawn open over the window, in every theme: each shows its items.
TEST_F(TolmMenuBarTest, ScreenshotsOfEveryMenu)
{
    TolmDocumentWindow *window = openWindow(QStringLiteral("## Heading\n\nSome **bold** words.\n"));
    window->resize(1200, 800);
    // The caret stands inside the heading, and the settling lets the Format menu show that state
    // in the pictures.
    textView(window)->setSelectedRange({4, 0});
    settle();
    TolmMenuBar *bar = window->menuBar();
    // Each menu drawn open over the window, a submenu beside its item.
    const QList<QStringList> menus = {{"File"}, {"Edit"}, {"Format"}, {"Format", "Table"}, {"Insert"},
                                      {"Insert", "Callout"}, {"View"}, {"View", "Writing Options", "Caret"},
                                      {"Window"}, {"Help"}};
    for (TolmTheme theme : TolmTheme::allCases()) {
        standardDefaults().setValue(TolmTheme::defaultsKey, theme.rawValue());
        settle();
        for (const QStringList &path : menus) {
            SCOPED_TRACE((path.join(u'/') + u' ' + theme.rawValue()).toStdString());
            // The window is grabbed anew for each menu, so one picture does not carry the menu
            // painted for the last.
            QImage shot = window->grab().toImage();
            QPainter painter(&shot);
            QMenu *top = bar->menu({path.first()});
            // The menu starts at the lower left corner of its title, converted from the bar's
            // coordinates to the window's, because the picture is of the window.
            QPoint at = bar->mapTo(window, bar->actionGeometry(top->menuAction()).bottomLeft());
            QMenu *parent = nullptr;
            // Walks down the path one menu at a time. View, Writing Options, Caret takes three
            // passes, and each submenu is placed at the top right corner of its item in the menu
            // before, so the offsets add up.
            for (qsizetype depth = 1; depth <= path.size(); ++depth) {
                QMenu *menu = bar->menu(path.first(depth));
                if (parent)
                    at += parent->actionGeometry(menu->menuAction()).topRight();
                // The menu is never opened here, so the signal is sent by hand for menus that fill
                // or update when they are about to show. The size is taken afterwards, when the
                // items are final.
                emit menu->aboutToShow();
                menu->adjustSize();
                // The expected amount of ink grows with the menu: the two items of Help need more
                // than 40 inked pixels. An empty or unpainted menu would fail.
                const QImage drawn = menu->grab().toImage();
                // A line of text per item at the least.
                EXPECT_GT(TestSupport::inkPixels(drawn), 20 * menu->actions().size());
                painter.drawImage(at, drawn);
                parent = menu;
            }
            // The painter has to finish with the picture before it is saved.
            painter.end();
            TestSupport::saveArtifact(shot, QStringLiteral("menu-%1-%2.png")
                                                .arg(path.join(u'-').toLower().remove(u' '), theme.rawValue()));
        }
    }
}

TEST_F(TolmMenuBarTest, TheApplicationItemOfTheWindowMenu)
{
    // The command is taken from the table and run directly, so this test needs no open menu and
    // works even after the last window has closed.
    const TolmCommand *main = TolmCommands::command(QStringLiteral("window.main"));
    ASSERT_TRUE(main);
    TolmDocumentWindow *window = openWindow();
    window->showMinimized();
    QCoreApplication::processEvents();
    main->run(); // a minimised document window comes back
    EXPECT_FALSE(window->isMinimized());
    // Bringing back the minimised window is enough; the welcome window must not appear beside it.
    EXPECT_FALSE(TolmWelcome::window() && TolmWelcome::window()->isVisible());

    controller.closeAll();
    // The closing windows are dealt with first, so the command finds none of them left to bring
    // back.
    QCoreApplication::processEvents();
    main->run(); // no document window: the welcome window
    ASSERT_TRUE(TolmWelcome::window());
    EXPECT_TRUE(TolmWelcome::window()->isVisible());
}

TEST(TolmMenuLabel, MnemonicsAreUniqueWordStartsFirst)
{
    struct Case {
        QStringList titles;
        QString fixed; // a letter per title, '.' for none
        QString chosen; // '.' where none is left
    };
    // Earlier titles choose first and word starts are preferred. Open… takes O, so Open Recent
    // moves on to R. "a" has no letter but A, so "ab" goes to B. A digit counts as a word start,
    // which gives Heading 2 its 2. Case makes no difference, so after "x" the title "X" is left
    // with nothing, and a title without any letter gets none.
    const Case cases[] = {
        {{"New", "Open\u2026", "Open Recent"}, "...", "NOR"},
        // The first gives up its word start so that the second gets a letter at all.
        {{"ab", "a"}, "..", "BA"},
        {{"Heading 1", "Heading 2", "Heading 3"}, "...", "H23"},
        // A fixed letter holds even where another item's word starts with it.
        {{"Line Break", "Show Line Numbers"}, ".L", "BL"},
        {{"x", "X", "Save"}, "...", "X.S"},
        {{"\u2014", "Caf\u00e9"}, "..", ".C"},
    };
    for (const Case &c : cases) {
        QList<TolmMenuLabel::Entry> entries;
        // A dot in the table becomes a null letter, which leaves the choice to the function; any
        // other character is fixed in advance.
        for (qsizetype i = 0; i < c.titles.size(); ++i)
            entries.append({c.titles[i], c.fixed[i] == u'.' ? QChar() : c.fixed[i]});
        QString chosen;
        // The letters come back in the order of the titles, so they can be joined into one string,
        // with a dot for each null.
        for (QChar letter : TolmMenuLabel::mnemonics(entries))
            chosen += letter.isNull() ? QChar(u'.') : letter;
        EXPECT_EQ(chosen, c.chosen) << c.titles.join(u'|').toStdString();
    }

    // The mark goes on a word's first letter where it can; the title's own "&" is doubled.
    struct Mark { const char *title; char letter; const char *marked; };
    // T, B and P stand at the start of a later word, and the mark goes there. No word of "Bold"
    // starts with O, so the letter inside the word is marked. Z is not in "Dots", and the title
    // stays without a mark.
    const Mark marks[] = {{"Undo Typing", 'T', "Undo &Typing"}, {"Hide Formatting Bar", 'B', "Hide Formatting &Bar"},
                          {"Bold", 'O', "B&old"}, {"Salt & Pepper", 'P', "Salt && &Pepper"},
                          {"Dots", 'Z', "Dots"}, {"Heading 2", '2', "Heading &2"}};
    for (const Mark &m : marks) {
        const TolmMenuLabel label{QString::fromUtf8(m.title), {}, {}, QChar(m.letter)};
        EXPECT_EQ(label.markedTitle(), QString::fromUtf8(m.marked));
        // Taking the marks off again has to give the title back, including the single "&" of "Salt
        // & Pepper".
        EXPECT_EQ(TolmMenuLabel::plainTitle(label.markedTitle()), QString::fromUtf8(m.title));
    }
}

TEST_F(TolmMenuBarTest, EveryMenuAndItemHasAMnemonicOfItsOwn)
{
    TolmMenuBar *bar = openWindow()->menuBar();
    // Letters need to differ only within one menu, so the set starts empty for each list. Two
    // menus may use the same letter, because only the open one listens.
    const auto check = [](const QList<QAction *> &actions, const QString &where) {
        QSet<QChar> seen;
        for (QAction *action : actions) {
            if (action->isSeparator())
                continue;
            const QChar letter = mnemonicOf(action);
            EXPECT_FALSE(letter.isNull()) << where.toStdString() << ": " << shown(action).toStdString();
            EXPECT_FALSE(seen.contains(letter)) << where.toStdString() << ": " << shown(action).toStdString();
            seen.insert(letter);
        }
    };
    check(bar->actions(), QStringLiteral("bar"));
    QList<QMenu *> menus;
    for (QAction *top : bar->actions())
        menus.append(top->menu());
    // Submenus are added to the list while it is being walked, so the loop goes by index and
    // checks the length on each turn. Iterators would be invalid after an append.
    for (qsizetype i = 0; i < menus.size(); ++i) {
        // Open Recent is filled when it is about to show, so the signal comes before its items are
        // read.
        emit menus[i]->aboutToShow();
        check(menus[i]->actions(), menus[i]->objectName());
        for (QAction *action : menus[i]->actions())
            if (action->menu())
                menus.append(action->menu());
    }
    // The bar has seven menus with seven submenus below them, 14 in all. The check fails if the
    // walk stopped at the top level.
    EXPECT_GT(menus.size(), 12);

    // An item that names either of two states keeps its letter through the change.
    QAction *formatBar = bar->action(QStringLiteral("view.formatBar"));
    // The letter is noted while the item says Hide. Someone who has learnt it should not lose it
    // when the title changes to Show.
    const QChar before = mnemonicOf(formatBar);
    standardDefaults().setValue(QStringLiteral("tolm.formatBar"), false);
    bar->refresh();
    EXPECT_EQ(shown(formatBar), QStringLiteral("Show Formatting Bar"));
    EXPECT_EQ(mnemonicOf(formatBar), before);
}

TEST_F(TolmMenuBarTest, OpenRecentListsTheRecentDocumentsThatExistAndClears)
{
    // The menu reads the recent documents from the shared controller, so the files are noted
    // there. The window with the menu bar still comes from the fixture's controller.
    TolmDocumentController &shared = TolmDocumentController::shared();
    openDocumentWindowsUnprompted(shared);
    QTemporaryDir dir;
    // Two folders make it possible to have two files of the same name, which the menu must tell
    // apart.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("one")) && QDir(dir.path()).mkpath(QStringLiteral("two")));
    const QString first = dir.filePath(QStringLiteral("one/notes.md"));
    const QString second = dir.filePath(QStringLiteral("two/notes.md"));
    const QString other = dir.filePath(QStringLiteral("Chapter & verse.md"));
    for (const QString &path : {first, second, other})
        ASSERT_TRUE(TestSupport::writeFile(path, "# text\n"));
    // The order of noting is the reverse of the order in the menu. gone.md is noted without ever
    // being written, so it stands for a file that has since disappeared.
    for (const QString &path : {first, dir.filePath(QStringLiteral("gone.md")), second, other})
        shared.noteNewRecentDocument(path);

    TolmMenuBar *bar = openWindow()->menuBar();
    QMenu *recent = bar->menu({"File", "Open Recent"});
    ASSERT_TRUE(recent);
    emit recent->aboutToShow();
    // Most recent first; two of one name say their folders; a file that went is left out.
    EXPECT_EQ(entries(recent), QStringList({"Chapter & verse.md", "notes.md \u2014 two", "notes.md \u2014 one", "-",
                                            "Clear Menu"}));
    // Clear Menu is enabled only while there is something to clear; after the clearing below it is
    // grey.
    EXPECT_TRUE(recent->actions().last()->isEnabled());

    recent->actions()[0]->trigger();
    // The document opens in the shared controller and is the only one there, since the fixture's
    // window belongs to the other. Its "&" must also survive the way through the menu title.
    ASSERT_EQ(shared.documents().size(), 1);
    EXPECT_EQ(shared.documents().first()->filePath(), other);

    recent->actions().last()->trigger();
    EXPECT_TRUE(shared.recentDocumentPaths().isEmpty());
    emit recent->aboutToShow();
    // The menu is rebuilt by the signal, so the actions are fetched again. The separator goes
    // together with the entries.
    EXPECT_EQ(entries(recent), QStringList({"Clear Menu"}));
    EXPECT_FALSE(recent->actions().last()->isEnabled());
    discardTolmWindows();
    // The shared controller lives on after this test, and TearDown closes only the fixture's own.
    // The factory that opens test windows is therefore taken away here.
    shared.setWindowFactory(nullptr);
}

// The writer who never touches the pointer: F10 and Alt with a menu's letter open the menus, the
// letters of the items choose them, and Alt with a menu's letter never types into the text.
TEST_F(TolmMenuBarTest, KeysAloneOpenEveryMenuAndChooseAnItemInEach)
{
    TolmDocumentController &shared = TolmDocumentController::shared();
    openDocumentWindowsUnprompted(shared);
    QTemporaryDir dir;
    const QString recentPath = dir.filePath(QStringLiteral("earlier.md"));
    ASSERT_TRUE(TestSupport::writeFile(recentPath, "# Earlier\n"));
    shared.noteNewRecentDocument(recentPath);

    TolmDocumentWindow *window = openWindow(QStringLiteral("Some words\n"));
    window->resize(900, 600);
    TolmMenuBar *bar = window->menuBar();
    TolmTextView *view = textView(window);
    view->setSelectedRange({4, 0});
    // A simulated key goes straight to the widget it is given, so the target has to be chosen as
    // the system would: an open menu first, otherwise the widget with the focus.
    const auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *target = QApplication::activePopupWidget();
        if (!target)
            target = QApplication::focusWidget();
        ASSERT_TRUE(target);
        QTest::keyClick(target, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    };
    // For these letters and digits the key code equals the code of the upper-case character, so a
    // mnemonic can be turned into its key without a table.
    const auto letterKey = [](QChar letter) { return int(letter.toUpper().unicode()); };
    // The offscreen platform makes a shown popup the active window and gives the activation back to
    // no one; a desktop leaves the document window active, and the items act on it.
    const auto keepActive = [window] {
        // The events run first, so that the activation caused by the popup has arrived before it
        // is overridden.
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(window);
    };
    const auto openByKey = [&](const QString &title) {
        // The letter is read from the menu itself, so the test goes on working when the mnemonics
        // are given out differently. It then waits until this menu, and not just any, is the open
        // popup.
        QMenu *menu = bar->menu({title});
        keepActive();
        press(letterKey(mnemonicOf(menu->menuAction())), Qt::AltModifier);
        EXPECT_TRUE(TestSupport::waitUntil([menu] { return QApplication::activePopupWidget() == menu; }, 2000))
            << title.toStdString();
    };
    const auto choose = [&](const QString &id) {
        // Presses the item's letter alone, without Alt. The menu holding the item must be open by
        // now, or the letter would be typed into the text.
        QAction *item = bar->action(id);
        ASSERT_TRUE(item) << id.toStdString();
        keepActive();
        press(letterKey(mnemonicOf(item)));
    };

    // F10 opens the first menu; Escape closes it and the text has the keys again.
    press(Qt::Key_F10);
    EXPECT_TRUE(TestSupport::waitUntil([bar] { return QApplication::activePopupWidget() == bar->menu({"File"}); }, 2000));
    // The first Escape closes the menu but leaves the bar in its keyboard mode with the title
    // highlighted; the second one ends that as well.
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    EXPECT_TRUE(TestSupport::waitUntil([] { return !QApplication::activePopupWidget(); }, 2000));

    // File ▸ Open Recent ▸ the recent document.
    openByKey(QStringLiteral("File"));
    choose(QStringLiteral("file.openRecent"));
    QMenu *recent = bar->menu({"File", "Open Recent"});
    // The letter of a submenu item opens the submenu, and its entries have their letters only once
    // it is filled, so the test waits before it reads the first one.
    ASSERT_TRUE(TestSupport::waitUntil([recent] { return QApplication::activePopupWidget() == recent; }, 2000));
    press(letterKey(mnemonicOf(recent->actions().first())));
    ASSERT_EQ(shared.documents().size(), 1);
    EXPECT_EQ(shared.documents().first()->filePath(), recentPath);
    // The document just opened has its own window, so the first window is activated again for the
    // steps that follow.
    activate(window);

    // Edit ▸ Select All, reached from the File menu by the arrow key.
    keepActive();
    press(Qt::Key_F10);
    // F10 opens File, the first menu, and the right arrow moves on to Edit beside it.
    press(Qt::Key_Right);
    ASSERT_TRUE(TestSupport::waitUntil([bar] { return QApplication::activePopupWidget() == bar->menu({"Edit"}); }, 2000));
    choose(QStringLiteral("edit.selectAll"));
    EXPECT_EQ(view->selectedRange().length, view->text().size());

    // Format ▸ Bold.
    openByKey(QStringLiteral("Format"));
    choose(QStringLiteral("format.bold"));
    // Select All also took in the final line break, yet the marks enclose only the words and stay
    // on their line.
    EXPECT_EQ(view->text(), QStringLiteral("**Some words**\n"));

    // Insert ▸ Divider.
    view->setSelectedRange({view->text().size(), 0});
    // The caret was put at the end first, so the divider comes after the bold line and the check
    // at the end of the test still finds that line at the start.
    openByKey(QStringLiteral("Insert"));
    choose(QStringLiteral("insert.divider"));
    EXPECT_TRUE(view->text().contains(QStringLiteral("---"))) << view->text().toStdString();

    // View ▸ Source.
    openByKey(QStringLiteral("View"));
    choose(QStringLiteral("view.source"));
    EXPECT_EQ(window->contentView()->mode(), EditorViewMode::source);

    // Window ▸ Minimize.
    openByKey(QStringLiteral("Window"));
    choose(QStringLiteral("window.minimize"));
    // Minimising can take effect later than the key press, so the state is waited for.
    EXPECT_TRUE(TestSupport::waitUntil([window] { return window->isMinimized(); }, 2000));
    // A minimised window cannot take the keys for the Help menu, so it is restored and activated
    // again.
    window->showNormal();
    activate(window);

    // Help ▸ About Tolm: its box is closed as soon as it shows.
    bool aboutShown = false;
    QTimer closer;
    // The box may run its own event loop inside the key press that opens it, and the test would
    // then not get any further by itself. A timer still fires in that loop and accepts the box
    // from there.
    QObject::connect(&closer, &QTimer::timeout, [&aboutShown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            aboutShown = true;
            box->accept();
        }
    });
    // Started before the menu is opened, because the timer has to be running by the time the box
    // appears. It repeats every 20 ms until it finds the box.
    closer.start(20);
    openByKey(QStringLiteral("Help"));
    choose(QStringLiteral("help.about"));
    EXPECT_TRUE(TestSupport::waitUntil([&aboutShown] { return aboutShown; }, 2000));
    closer.stop();

    // None of the Alt letters reached the text.
    EXPECT_TRUE(view->text().startsWith(QStringLiteral("**Some words**\n"))) << view->text().toStdString();
    discardTolmWindows();
    // As in the test before, the shared controller outlives this one, so its windows are discarded
    // and its factory is taken away.
    shared.setWindowFactory(nullptr);
}
