/*
 * Checks the special characters palette from the bottom up: choosing the window to type into and
 * walking from its focused widget, then the controller's insert, add and prompt commands, then
 * drops on tiles, the view's tiles and menus, and the panel's remembered frame. Tests of the whole
 * palette share a fixture with its own store, controller and beep count, and read results back
 * from the store, the target widgets or that count. Windows are really shown and activated, so the
 * order of focus and activation calls within a test matters.
 */
#include "InterfaceKit/SpecialCharacters/SpecialCharacterInsertion.h"
#include "InterfaceKit/SpecialCharacters/SpecialCharacterTile.h"
#include "InterfaceKit/SpecialCharacters/SpecialCharactersPanelController.h"
#include "InterfaceKit/SpecialCharacters/SpecialCharactersView.h"

#include "Platform/UserDefaults.h"
#include "Themes/OrvelTheme.h"
#include "SpecialCharacterKit/SpecialCharacterStore.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QUuid>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A custom editor that answers the palette itself.
class CustomEditor : public QWidget, public SpecialCharacterInsertionTarget
{
public:
    using QWidget::QWidget;
    // What the next insertion returns. The text is recorded either way, so a refusal still shows
    // that the editor was asked.
    bool answer = false;
    QStringList received;
    bool insertSpecialCharacters(const QString &text) override
    {
        received.append(text);
        return answer;
    }
    // A fixed answer that no other widget here gives, so seeing it proves that the selection came
    // from this editor.
    std::optional<QString> selectedTextForSpecialCharacters() const override { return QStringLiteral("custom"); }
};

// A document-like window holding a text view, a line field and a password field.
struct Document
{
    // Declared first because the three fields below take its address as their parent while they
    // are initialised. It also owns and deletes them.
    QWidget window;
    QTextEdit *text = new QTextEdit(&window);
    QLineEdit *line = new QLineEdit(&window);
    QLineEdit *password = new QLineEdit(&window);
    Document()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(text);
        layout->addWidget(line);
        layout->addWidget(password);
        password->setEchoMode(QLineEdit::Password);
        // Shown at once, since a widget in a hidden window does not get the keyboard focus right
        // when a test calls setFocus.
        window.show();
    }
};

// Each test gets a defaults domain named with a new UUID, so sets and recent entries cannot leak
// from one test into another. The panel's frame is outside this protection, because it is kept in
// the standard defaults.
class SpecialCharactersPanelTest : public ::testing::Test
{
protected:
    SpecialCharactersPanelTest()
        : defaults(QStringLiteral("special-ui-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          store(defaults), controller(SpecialCharactersStrings(), store)
    {
        // Counting lets a test tell a refusal that beeps from one that stays silent.
        controller.beepHandler = [this] { ++beeps; };
    }
    // The dialog a prompt opened, none when it showed nothing.
    static QDialog *openPrompt()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        // The wider search also reaches a dialog embedded as a plain child, which the list of
        // top-level widgets leaves out.
        for (QWidget *widget : QApplication::allWidgets()) {
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }
    // Fills in the name, if one is given, and clicks the button whose text matches exactly; a
    // missing button fails the test. A failed assertion leaves only this helper, so the calling
    // test still goes on.
    static void answer(QDialog *dialog, const QString &button, const std::optional<QString> &name = std::nullopt)
    {
        ASSERT_TRUE(dialog);
        if (name)
            dialog->findChild<QLineEdit *>()->setText(*name);
        for (auto *push : dialog->findChildren<QPushButton *>()) {
            if (push->text() == button) {
                push->click();
                // Runs the events queued by the click before the caller reads the store or looks
                // for the next prompt.
                QCoreApplication::processEvents();
                return;
            }
        }
        FAIL() << "no button " << button.toStdString();
    }
    SpecialCharactersView *view() { return controller.panel()->findChild<SpecialCharactersView *>(); }

    // The order of these members matters: the store is built on the defaults and the controller on
    // the store, and destruction runs the other way round.
    UserDefaults defaults;
    SpecialCharacterStore store;
    SpecialCharactersPanelController controller;
    int beeps = 0;
};

}

TEST(SpecialCharacterInsertionTest, TargetWindowSkipsPanelsAndTheExcludedWindow)
{
    SpecialCharacterInsertion::startWatching();
    QWidget panel(nullptr, Qt::Tool);
    QWidget other(nullptr, Qt::Tool);
    panel.show();
    other.show();
    QApplication::setActiveWindow(&panel);
    // Only tool windows have been activated in this test so far, so the two calls need to agree
    // with each other rather than name a given window.
    EXPECT_EQ(SpecialCharacterInsertion::targetWindow(&panel), SpecialCharacterInsertion::mainWindow());
    Document document;
    QApplication::setActiveWindow(&document.window);
    QApplication::setActiveWindow(&panel); // the user types into the panel: the document stays main
    EXPECT_EQ(SpecialCharacterInsertion::targetWindow(&panel), &document.window);
    // Excluding the main window itself leaves no target: the two visible tool windows do not step
    // in for it.
    EXPECT_EQ(SpecialCharacterInsertion::targetWindow(&document.window), nullptr);
    // Once hidden, the document no longer counts, and the tool window activated next does not take
    // its place.
    document.window.hide();
    QApplication::setActiveWindow(&other);
    EXPECT_EQ(SpecialCharacterInsertion::targetWindow(&panel), nullptr);
}

TEST(SpecialCharacterInsertionTest, TheWalkFromTheFocusedWidget)
{
    Document document;
    // No focused view: the window itself answers nothing.
    EXPECT_FALSE(SpecialCharacterInsertion::insert("x", &document.window));
    EXPECT_EQ(SpecialCharacterInsertion::selectedText(&document.window), std::nullopt);

    document.text->setPlainText("abc");
    document.text->setFocus();
    QTextCursor cursor = document.text->textCursor();
    // The first call puts anchor and caret at 1 and the second moves only the caret to 3, so "bc"
    // of "abc" is selected. The insertion replaces it, leaving "a" and the dash.
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    document.text->setTextCursor(cursor);
    EXPECT_EQ(SpecialCharacterInsertion::selectedText(&document.window), "bc");
    EXPECT_TRUE(SpecialCharacterInsertion::insert(u"\u2014"_qs, &document.window));
    EXPECT_EQ(document.text->toPlainText(), u"a\u2014"_qs);
    document.text->undo(); // one step takes it back
    EXPECT_EQ(document.text->toPlainText(), "abc");
    // This changes only the local copy of the cursor, so the view keeps its selection until
    // setTextCursor hands the copy back.
    cursor.clearSelection();
    document.text->setTextCursor(cursor);
    EXPECT_EQ(SpecialCharacterInsertion::selectedText(&document.window), std::nullopt); // a bare caret

    // The read-only view still has the focus, so the insertion is refused and not passed on to the
    // line field, which could take it.
    document.text->setReadOnly(true);
    EXPECT_FALSE(SpecialCharacterInsertion::insert("x", &document.window));

    document.line->setFocus();
    document.line->setText("ab");
    // One character from position 0 is selected, so "a" is replaced and "b" stays. A line edit
    // returns the no-break space as it is, while QTextEdit::toPlainText would turn it into an
    // ordinary space.
    document.line->setSelection(0, 1);
    EXPECT_EQ(SpecialCharacterInsertion::selectedText(&document.window), "a");
    EXPECT_TRUE(SpecialCharacterInsertion::insert(u"\u00A0"_qs, &document.window));
    EXPECT_EQ(document.line->text(), u"\u00A0b"_qs);
    EXPECT_FALSE(SpecialCharacterInsertion::hidesText(&document.window));
}

TEST(SpecialCharacterInsertionTest, HiddenTextGivesNoSelection)
{
    Document document;
    document.password->setFocus();
    document.password->setText("secret");
    document.password->selectAll();
    // Hidden text gives the same result as a bare caret, so a caller needs hidesText to tell the
    // two apart.
    EXPECT_EQ(SpecialCharacterInsertion::selectedText(&document.window), std::nullopt);
    EXPECT_TRUE(SpecialCharacterInsertion::hidesText(&document.window));

    // Input hints mark a view as sensitive too.
    document.text->setPlainText("token");
    document.text->selectAll();
    document.text->setInputMethodHints(Qt::ImhSensitiveData);
    document.text->setFocus();
    EXPECT_EQ(SpecialCharacterInsertion::selectedText(&document.window), std::nullopt);
    EXPECT_TRUE(SpecialCharacterInsertion::hidesText(&document.window));
}

TEST(SpecialCharacterInsertionTest, ACustomTargetAnswersForTheWholeWalk)
{
    QWidget window;
    auto *editor = new CustomEditor(&window);
    auto *inner = new QTextEdit(editor); // a text view behind the custom editor's own answer
    inner->setParent(editor);
    window.show();
    editor->setFocusPolicy(Qt::StrongFocus);
    editor->setFocus();
    EXPECT_FALSE(SpecialCharacterInsertion::insert("x", &window));
    // The refusal is final: the editor was asked once, and its false came back from insert without
    // a second try elsewhere.
    EXPECT_EQ(editor->received, QStringList{"x"});
    editor->answer = true;
    EXPECT_TRUE(SpecialCharacterInsertion::insert("y", &window));
    EXPECT_EQ(SpecialCharacterInsertion::selectedText(&window), "custom");
    // Neither the refused nor the accepted text reached the child view.
    EXPECT_TRUE(inner->toPlainText().isEmpty());
}

TEST_F(SpecialCharactersPanelTest, InsertRecordsUseUnlessTheTargetHidesItsText)
{
    Document document;
    // With no target window the insertion fails with one beep and leaves the recent entries alone.
    controller.targetWindowProvider = [] { return nullptr; };
    EXPECT_FALSE(controller.insert("x"));
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(store.recent().isEmpty());

    controller.targetWindowProvider = [&] { return &document.window; };
    document.text->setFocus();
    EXPECT_TRUE(controller.insert(u"\u2014"_qs));
    EXPECT_EQ(store.recent(), QStringList{u"\u2014"_qs});
    EXPECT_EQ(document.text->toPlainText(), u"\u2014"_qs);

    document.password->setFocus();
    // The password field takes the text without a beep, but the recent entries stay as they were,
    // so what goes into a hidden field leaves no trace in the list.
    EXPECT_TRUE(controller.insert(u"\u00E9"_qs));
    EXPECT_EQ(document.password->text(), u"\u00E9"_qs);
    EXPECT_EQ(store.recent(), QStringList{u"\u2014"_qs});
    EXPECT_EQ(beeps, 1);
}

TEST_F(SpecialCharactersPanelTest, AddSelection)
{
    Document document;
    controller.targetWindowProvider = [&] { return &document.window; };
    const auto set = store.createSet("Mine");
    document.text->setPlainText("ab a");
    document.text->setFocus();
    EXPECT_EQ(controller.addSelection(set.id), 0); // a bare caret
    EXPECT_EQ(beeps, 1);
    document.text->selectAll();
    // Four selected characters give two new entries: the space is skipped and the second "a" is a
    // duplicate.
    EXPECT_EQ(controller.addSelection(set.id), 2);
    EXPECT_EQ(controller.addSelection(set.id), 0); // held already: the store's 0, no beep
    EXPECT_EQ(beeps, 1);

    document.password->setText("hunter2");
    document.password->selectAll();
    document.password->setFocus();
    // A selection in a password field counts as none, so this beeps like the bare caret above and
    // adds nothing.
    EXPECT_EQ(controller.addSelection(set.id), 0);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(store.characters(set.id), (QStringList{"a", "b"}));
    // Looks at the raw stored data, so hidden text would be noticed even if characters() did not
    // return it.
    EXPECT_FALSE(defaults.dataValue(SpecialCharacterStore::userSetsKey)->contains("hunter"));
}

TEST_F(SpecialCharactersPanelTest, PanelPlacementClosingKeysAndFocusReturn)
{
    // A frame left by an earlier run would otherwise replace the default placement checked below.
    UserDefaults::standard().remove(SpecialCharactersPanel::frameAutosaveName);
    EXPECT_FALSE(controller.hasPanel());
    EXPECT_FALSE(controller.isPanelVisible());
    controller.showPanel();
    SpecialCharactersPanel *panel = controller.panel();
    EXPECT_TRUE(controller.isPanelVisible());
    EXPECT_EQ(panel->windowTitle(), "Special Characters");
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    // The width of 300 and a margin of 24 put the left edge 324 from the right side of the screen.
    // On an available area 1920 wide that starts at 0, x is 1596 and y is 24.
    EXPECT_EQ(panel->geometry(), QRect(visible.x() + visible.width() - 324, visible.y() + 24, 300, 380));
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_FALSE(controller.isPanelVisible());
    controller.showPanel();
    // Closing keeps the panel, and showing it again brings back the same object.
    EXPECT_EQ(controller.panel(), panel);
    // The modifiers must match exactly: with Shift added, the closing key leaves the panel open.
    QTest::keyClick(panel, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(controller.isPanelVisible());
    QTest::keyClick(panel, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(controller.isPanelVisible());

    // After typing into the panel, an insertion gives the focus back to the document.
    Document document;
    controller.targetWindowProvider = [&] { return &document.window; };
    // The text view gets the focus before the panel is activated, so the insertion has a focused
    // widget to find in the document.
    document.text->setFocus();
    controller.showPanel();
    QApplication::setActiveWindow(panel);
    ASSERT_TRUE(panel->isActiveWindow());
    EXPECT_TRUE(controller.insert("x"));
    // The window system may deliver the activation later, so the check is repeated until it holds
    // or times out.
    QTRY_VERIFY(document.window.isActiveWindow());
}

TEST_F(SpecialCharactersPanelTest, NamePrompts)
{
    // The call returns while the prompt is still open, which is what lets the test find it and
    // answer it afterwards.
    controller.promptForNewSet();
    QDialog *prompt = openPrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->windowModality(), Qt::ApplicationModal); // the panel is not shown
    // A name made only of spaces creates no set, even though the Create button was clicked.
    answer(prompt, "Create", QStringLiteral("   "));
    EXPECT_TRUE(store.userSets().isEmpty());

    controller.showPanel();
    controller.promptForNewSet();
    prompt = openPrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->windowModality(), Qt::WindowModal);
    EXPECT_EQ(prompt->findChild<QLineEdit *>()->text(), "Untitled Set");
    // Surrounding spaces are cut off, so the set is stored as "Arrows".
    answer(prompt, "Create", QStringLiteral("  Arrows  "));
    ASSERT_EQ(store.userSets().size(), 1);
    const QString id = store.userSets().front().id;
    EXPECT_EQ(store.userSets().front().name, "Arrows");

    store.addCharacters(u"\u2192", id);
    store.renameCharacter(u"\u2192", id, "right");
    controller.promptToRenameCharacter(u"\u2192"_qs, id);
    prompt = openPrompt();
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->findChild<QLineEdit *>()->text(), "right");
    EXPECT_EQ(prompt->findChild<QLineEdit *>()->placeholderText(), "Rightwards Arrow");
    // A null string still counts as a given name in the helper, so the field is really cleared,
    // and renaming to nothing removes the custom name.
    answer(prompt, "Rename", QString());
    EXPECT_EQ(store.customName(u"\u2192", id), std::nullopt);

    // A set name holding placeholders is shown as it stands.
    store.renameSet(id, "%1 %@");
    controller.confirmDelete(id);
    auto *box = qobject_cast<QMessageBox *>(openPrompt());
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), u"Delete the set \u201C%1 %@\u201D?"_qs);
    answer(box, "Cancel");
    EXPECT_TRUE(store.isUserSet(id));
    controller.confirmDelete(id);
    answer(openPrompt(), "Delete");
    EXPECT_FALSE(store.isUserSet(id));

    // One id belongs to a built-in set and the other to no set created here. For both, the three
    // commands return without opening a prompt.
    for (const QString &builtIn : {QStringLiteral("builtin.maths"), QStringLiteral("user.none")}) {
        controller.promptToRename(builtIn);
        controller.confirmDelete(builtIn);
        controller.promptToRenameCharacter("a", builtIn);
        EXPECT_EQ(openPrompt(), nullptr);
    }
}

TEST_F(SpecialCharactersPanelTest, TileDropsReorderOwnDragsAndAppendOutsideText)
{
    const auto set = store.createSet("S");
    store.addCharacters(u"abcd", set.id);
    // The delegates made below all point at this one record, so a drop on one tile clears it for
    // the others too.
    std::optional<QString> dragging = QStringLiteral("a");
    const auto delegate = [&](const QString &target) { return TileDropDelegate{target, set.id, &store, &dragging, {}}; };
    QMimeData own;
    own.setText("a");
    own.setData(SpecialCharacterTile::dragType, "a");

    // Entering the dragged entry's own tile changes nothing.
    delegate("a").dropEntered(&own);
    EXPECT_EQ(store.characters(set.id), (QStringList{"a", "b", "c", "d"}));
    EXPECT_EQ(delegate("c").dropUpdated(&own), Qt::MoveAction);
    // The entry moves as soon as the pointer enters a tile, not on release: "a" takes the place of
    // "c", and "b" and "c" move up.
    delegate("c").dropEntered(&own);
    EXPECT_EQ(store.characters(set.id), (QStringList{"b", "c", "a", "d"}));
    delegate("d").dropEntered(&own);
    EXPECT_EQ(store.characters(set.id), (QStringList{"b", "c", "d", "a"}));
    // The order was already settled while hovering, so the drop only clears the record and reports
    // success.
    EXPECT_TRUE(delegate("d").performDrop(&own));
    EXPECT_EQ(dragging, std::nullopt);
    EXPECT_EQ(store.characters(set.id), (QStringList{"b", "c", "d", "a"}));

    // A record left behind by a drag that ended elsewhere: outside text neither reorders nor
    // is swallowed.
    dragging = QStringLiteral("b");
    QMimeData outside;
    outside.setText("x y x");
    EXPECT_EQ(delegate("a").dropUpdated(&outside), Qt::CopyAction);
    delegate("a").dropEntered(&outside);
    EXPECT_EQ(store.characters(set.id), (QStringList{"b", "c", "d", "a"}));
    EXPECT_TRUE(delegate("a").performDrop(&outside));
    EXPECT_EQ(dragging, std::nullopt);
    // Events are run before the entries are read, so text added by a queued call is counted too.
    // Of "x y x" only "x" and "y" arrive, as the space is skipped and the second "x" is a
    // duplicate.
    QCoreApplication::processEvents();
    EXPECT_EQ(store.characters(set.id), (QStringList{"b", "c", "d", "a", "x", "y"}));

    QMimeData picture;
    // Data without text is no offer, so the drop is refused.
    picture.setData("image/png", "\x89PNG");
    EXPECT_FALSE(TileDropDelegate::offersText(&picture));
    EXPECT_FALSE(delegate("a").performDrop(&picture));
}

TEST_F(SpecialCharactersPanelTest, ViewOfBuiltInAndUserSets)
{
    controller.showPanel();
    SpecialCharactersView *shown = view();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->tiles().size(), 29);
    auto *addField = shown->findChild<QLineEdit *>();
    ASSERT_TRUE(addField);
    EXPECT_FALSE(addField->isVisibleTo(shown));
    // The caller deletes the menu, hence the owning pointer here and for the menus below.
    std::unique_ptr<QMenu> menu(shown->contextMenu(u"\u2014"_qs, 1));
    EXPECT_EQ(menu->actions().size(), 1); // insert only: no user sets yet

    const auto first = store.createSet("First");
    const auto second = store.createSet("Second"); // selected
    EXPECT_TRUE(addField->isVisibleTo(shown));
    EXPECT_TRUE(shown->tiles().isEmpty());

    // "Add to Set" from the spaces set keeps every space, the no-break ones included.
    store.setSelectedSetID("builtin.spaces");
    const QStringList spaces = store.characters("builtin.spaces");
    for (qsizetype i = 0; i < spaces.size(); ++i) {
        std::unique_ptr<QMenu> tileMenu(shown->contextMenu(spaces[i], i));
        QMenu *addTo = nullptr;
        // The submenu is recognised by carrying a menu, so the search does not depend on its text
        // or position.
        for (QAction *action : tileMenu->actions()) {
            if (action->menu())
                addTo = action->menu();
        }
        ASSERT_TRUE(addTo);
        ASSERT_EQ(addTo->actions().size(), 2);
        // The submenu lists the sets in the order they were created, so position 1 is "Second".
        addTo->actions().at(1)->trigger();
    }
    EXPECT_EQ(store.characters(second.id), spaces);

    store.setSelectedSetID(second.id);
    std::unique_ptr<QMenu> userMenu(shown->contextMenu(spaces[0], 0));
    QStringList texts;
    for (QAction *action : userMenu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{"Insert", "Add to Set", "-", u"Rename Character\u2026"_qs, "Remove from Set"}));
    // The character itself would leave the tile blank, so a short label is shown instead.
    EXPECT_EQ(shown->tiles().at(0)->content().label, "NBSP");

    // Typed text: spaces alone do nothing; nine letters refused as one entry with a beep.
    addField->setText("   ");
    shown->addTyped();
    EXPECT_EQ(addField->text(), "   ");
    addField->setText("abcdefghi");
    shown->addAsOne();
    // One beep in total means that the attempt with spaces alone was silent. The refused text
    // stays in the field, where addTyped then takes it letter by letter.
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(addField->text(), "abcdefghi");
    shown->addTyped();
    EXPECT_TRUE(addField->text().isEmpty());
    // None of the nine letters is among the eight spaces already held, so no duplicate is dropped
    // and the set has 17 entries.
    EXPECT_EQ(store.characters(second.id).size(), 8 + 9);
    Q_UNUSED(first);
}

TEST_F(SpecialCharactersPanelTest, GridAndListShapes)
{
    // The panel can be reached and sized before it is first shown, so the tiles are laid out for
    // this width.
    controller.panel()->resize(240, 380);
    controller.showPanel();
    SpecialCharactersView *shown = view();
    QCoreApplication::processEvents();
    const auto tiles = shown->tiles();
    ASSERT_FALSE(tiles.isEmpty());
    for (SpecialCharacterTile *tile : tiles) {
        EXPECT_EQ(tile->height(), 38);
        EXPECT_GE(tile->width(), 38);
        EXPECT_LE(tile->width(), 52);
    }
    // Cells of one row sit 2 apart.
    EXPECT_EQ(tiles[1]->x() - tiles[0]->geometry().right() - 1, 2);
    // The view follows the store directly: the tiles are read right after the change, with no
    // events run in between.
    store.setDisplayMode(SpecialCharacterStore::DisplayMode::list);
    const auto rows = shown->tiles();
    EXPECT_EQ(rows, tiles); // the same tiles, reshaped
    EXPECT_GE(rows[0]->height(), 34);
    EXPECT_EQ(rows[0]->content().style, SpecialCharacterTile::Style::row);
}

TEST(SpecialCharacterTileTest, FillsByState)
{
    const QColor accent = QApplication::palette().color(QPalette::Highlight);
    // The first argument outranks the second: when it is true, the fill is the accent colour
    // whatever the second says.
    EXPECT_EQ(SpecialCharacterTile::fill(true, true).rgb(), accent.rgb());
    EXPECT_NEAR(SpecialCharacterTile::fill(true, true).alphaF(), accent.alphaF() * 0.25, 0.01);
    // The factor scales the colour's own opacity, so an opaque accent gives 0.25 and a
    // half-transparent one 0.125. The tolerance allows for rounding in the stored alpha.
    EXPECT_NEAR(SpecialCharacterTile::fill(true, false).alphaF(), accent.alphaF() * 0.25, 0.01);
    EXPECT_NEAR(SpecialCharacterTile::fill(false, true).alphaF(),
                OrvelTheme::textSecondary().resolved(qApp).alphaF() * 0.14, 0.01);
    EXPECT_EQ(SpecialCharacterTile::fill(false, false).alpha(), 0);
}

TEST_F(SpecialCharactersPanelTest, HoverFollowsThePointerWhicheverNoticeComesFirst)
{
    controller.showPanel();
    const auto tiles = view()->tiles();
    ASSERT_GE(tiles.size(), 2);
    const QString first = tiles[0]->content().character, second = tiles[1]->content().character;
    // Calling the handlers directly lets the test choose the order of enter and exit, which real
    // pointer events would not.
    tiles[0]->onHover(true);
    tiles[1]->onHover(true); // the next tile's enter before the last one's exit
    tiles[0]->onHover(false);
    // The late exit comes from a tile that no longer holds the hover, so it must not clear the
    // second tile's entry.
    EXPECT_EQ(controller.viewState()->hovered(), second);
    EXPECT_TRUE(tiles[1]->isHovered());
    EXPECT_FALSE(tiles[0]->isHovered());
    tiles[1]->onHover(false);
    EXPECT_EQ(controller.viewState()->hovered(), std::nullopt);
    Q_UNUSED(first);
}

TEST(SpecialCharactersPanelFrameTest, ALaterPanelComesBackWhereTheLastWasLeft)
{
    UserDefaults defaults(QStringLiteral("special-ui-frame"));
    SpecialCharacterStore store(defaults);
    {
        // The inner scope destroys this controller before the later one exists, so the frame can
        // only come back from stored defaults.
        SpecialCharactersPanelController controller(SpecialCharactersStrings(), store);
        controller.showPanel();
        controller.panel()->setGeometry(100, 120, 320, 400);
        QCoreApplication::processEvents();
        controller.panel()->close();
    }
    SpecialCharactersPanelController later(SpecialCharactersStrings(), store);
    // The frame is restored when the panel is created, before it is shown.
    EXPECT_EQ(later.panel()->geometry(), QRect(100, 120, 320, 400));
    // The frame would otherwise carry over into later tests and runs through the standard
    // defaults.
    UserDefaults::standard().remove(SpecialCharactersPanel::frameAutosaveName);
}

TEST_F(SpecialCharactersPanelTest, TilesAreBuiltAsTheyComeIntoView)
{
    store.setSelectedSetID("builtin.accented");
    store.setDisplayMode(SpecialCharacterStore::DisplayMode::list);
    controller.panel()->resize(240, 300);
    controller.showPanel();
    QCoreApplication::processEvents();
    SpecialCharactersView *shown = view();
    const auto before = shown->tiles();
    EXPECT_GT(before.size(), 0);
    // In the list each entry has a row at least 34 high, so 137 entries need 4658 or more. The
    // panel is 300 high, and only a part of them should have tiles.
    EXPECT_LT(before.size(), 137);
    EXPECT_EQ(before.front()->content().character, u"\u00E0"_qs);
    auto *scroll = shown->findChild<QScrollArea *>();
    // Moving the bar builds the tiles at the end at once, as they are read without running events
    // first.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    EXPECT_EQ(shown->tiles().back()->content().character, u"\u03AB"_qs);
    // The index counts from 0, so the last of 137 entries has 136.
    EXPECT_EQ(shown->tiles().back()->property("entryIndex").toInt(), 136);
}
