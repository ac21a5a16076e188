/*
 * Drives the settings window, its panes and their controls against the one defaults store of the
 * process, and checks that what they write reaches an open document window. A test either writes a
 * key and looks at what a control then shows, or works a control by mouse, key or accessibility
 * action and reads the key back; static rules such as stepping and shell quoting are checked from
 * tables. Panes may rebuild on a later turn of the event loop, so after a change controls are
 * looked up again through child(), which runs settle() first. SettingsTest clears the shared keys
 * before and after its tests and deletes leftover windows, because either would change what the
 * next test sees.
 */
#include "Tolm/App/TolmCommands.h"
#include "Tolm/Editor/TolmFormatBar.h"
#include "VarneEditorKit/Formatting/AdaptiveFormattingRow.h"
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Window/TolmWindowFrame.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditorServices.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmEditorCoordinator.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Settings/TolmSettingsControls.h"
#include "Tolm/Settings/TolmSettingsPanes.h"
#include "Tolm/Settings/TolmSettingsPreview.h"
#include "Tolm/Settings/TolmSettingsStore.h"
#include "Tolm/Settings/TolmSettingsView.h"
#include "Tolm/App/TolmSingleInstance.h"
#include "Tolm/Controls/TolmSwitch.h"
#include "Tolm/App/TolmWelcomeView.h"
#include "Tolm/Settings/TolmWritingAidsTab.h"
#include "InterfaceKit/Input/KeyboardWalk.h"
#include "VarneCore/Markdown/HighlightColour.h"
#include "WritingAids/WritingAids.h"
#include "WritingAids/WritingAidsWordLists.h"

#include "Platform/UserDefaults.h"
#include "Themes/AccessibilitySettings.h"
#include "Themes/PlatformFonts.h"
#include "Tolm/Preferences/TolmType.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QScrollArea>
#include <QScrollBar>
#include <tuple>
#include <QApplication>
#include <QClipboard>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace TolmSettingsKeys;

namespace {

// The tests and the panes share this store: a value set here is what a pane reads, and what a
// click writes is read back here.
UserDefaults &defaults()
{
    return UserDefaults::standard();
}

// Supplies the key names of the writing aids. Where a test spells out a key such as
// tolm.writingAids.longSentence instead, it pins the stored name itself, so renaming that key
// breaks the test.
const WritingAidsSettings &aids()
{
    return WritingAidsSettings::tolm();
}

// Removes keys by three routes: the store's field table, the writing aids' prefix, and two keys
// named singly. A test that writes a key outside these has to remove it itself.
void clearSettings()
{
    for (const TolmSettingsStore::Field &f : TolmSettingsStore::fields())
        defaults().remove(f.key);
    // Matching by prefix also catches the keys of the single categories, which the tests write by
    // name.
    for (const QString &key : defaults().keys())
        if (key.startsWith(QLatin1String("tolm.writingAids")))
            defaults().remove(key);
    defaults().remove(AccessibilitySettings::reduceMotionKey);
    // The sample page test asserts that this key is absent, so one left by an earlier test would
    // make it fail.
    defaults().remove(QStringLiteral("FormattingBarHintShown"));
}

// Runs the next-turn rebuilds and the deletions they leave.
void settle()
{
    // This turn runs what is already queued, such as a pane's rebuild after a key changed.
    QCoreApplication::processEvents();
    // Outside a running event loop processEvents() leaves deferred deletions queued, so they are
    // sent by hand. Without this a replaced control could still be found by name beside its
    // successor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Also what those turns queue in turn: a rebuilt pane's controls shown, the keyboard given back.
void settleAll()
{
    // Four turns are a fixed allowance in which each can run what the one before it queued.
    // Nothing here checks that the pane has come to rest; paneSettled() does that.
    for (int turn = 0; turn < 4; ++turn)
        settle();
}

// Until a pane shows what the settings say, laid out: its rebuild for the last change has run and
// a whole round of the event loop changes neither its layout nor its scroll range. Fails with
// what it saw.
::testing::AssertionResult paneSettled(QWidget *pane)
{
    // Either lookup may come back null. A widget that is no TolmSettingsPane counts as having no
    // rebuild pending, and a pane without a scroll area gives the same empty rectangle, range of
    // -1 and empty size in each snapshot, so those parts never hold up the comparison.
    auto *settings = qobject_cast<TolmSettingsPane *>(pane);
    auto *scroll = pane->findChild<QScrollArea *>(QStringLiteral("paneScroll"));
    // Gathers what a rebuild or a layout pass can alter into one tuple, so that a single ==
    // compares all of it. The rebuild flag comes first and is read back with std::get<0>.
    const auto state = [&] {
        return std::tuple(settings && settings->isRebuildPending(), pane->geometry(),
                          scroll ? scroll->widget()->geometry() : QRect(),
                          scroll ? scroll->verticalScrollBar()->maximum() : -1,
                          scroll ? scroll->widget()->sizeHint() : QSize());
    };
    auto last = state();
    // Success takes two equal snapshots in a row with no rebuild pending. Equal snapshots alone
    // would not do, since a queued rebuild has not changed the geometry yet. The limit of 200
    // rounds turns a layout that keeps moving into a failure instead of a hang.
    for (int round = 0; round < 200; ++round) {
        settle();
        // The deletions sent at the end of settle() can post new layout requests, so these are
        // delivered before the next snapshot is taken.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const auto now = state();
        if (now == last && !std::get<0>(now))
            return ::testing::AssertionSuccess();
        last = now;
    }
    return ::testing::AssertionFailure() << "still changing: rebuild pending " << std::get<0>(last) << ", range "
                                         << std::get<3>(last);
}

// Finds a control by type and object name once pending rebuilds have run, so the pointer belongs
// to the present controls and not to ones about to be deleted. A null QString as the name matches
// any name, which yields the first T found. When nothing matches, the failure is recorded and null
// is returned; the test itself carries on.
template <typename T>
T *child(QWidget *root, const QString &name)
{
    settle();
    T *found = root->findChild<T *>(name);
    EXPECT_TRUE(found) << name.toStdString();
    return found;
}

// Names the first selected tile, or returns an empty string when none is selected. Only direct
// children are searched, so the argument must be the immediate parent of the tiles and not the
// pane around them.
QString selectedTile(QWidget *root)
{
    for (TolmTile *tile : root->findChildren<TolmTile *>(Qt::FindDirectChildrenOnly))
        if (tile->isSelected())
            return tile->objectName();
    return {};
}

// Starts and ends its tests with the settings cleared. Clearing beforehand matters as well,
// because plain TEST cases that write to the same store run in this process without this fixture.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { clearSettings(); }
    void TearDown() override
    {
        // The shared window goes before the keys are removed, so that their removal finds no pane
        // of it left to rebuild.
        if (TolmSettingsView *window = TolmSettingsView::window())
            delete window;
        discardTolmWindows();
        clearSettings();
    }
};

} // namespace

// Reads each key twice, first absent and then holding a value of another type, and expects the
// default both times.
TEST_F(SettingsTest, TheStoreReadsEveryKeyWithItsDefaultAndWrongTypesAsTheDefault)
{
    const TolmSettingsStore store;
    struct Case { QString key; QVariant fallback; QVariant wrongType; };
    // Several wrong values would convert easily, which is the point: formatBar defaults to true
    // and is given the int 0, so a store that converted would answer false, while one that checks
    // the type answers true.
    const QList<Case> cases = {
        {theme, QStringLiteral("paper"), 3},          {matchSystem, false, QStringLiteral("yes")},
        {fontSize, 15.0, QStringLiteral("big")},      {measure, QStringLiteral("normal"), true},
        {writingFace, QStringLiteral("duo"), 1.5},    {readingFace, QStringLiteral("serif"), false},
        {caretShape, QStringLiteral("bar"), 2},       {caretColour, QStringLiteral("accent"), 2},
        {caretWeight, QStringLiteral("thick"), 2},    {caretBlink, QStringLiteral("standard"), 2},
        {focusMode, false, 1},                        {typewriterMode, false, 1},
        {focusDim, true, QStringLiteral("no")},       {focusTypewriter, false, 1},
        {fadeChrome, true, QStringLiteral("no")},     {formatBar, true, 0},
        {lineNumbers, true, 0},                       {showMarkdownSyntax, false, 1},
        {readingSpeed, qint64(238), QStringLiteral("fast")}, {autoPair, true, 0},
        {smartPunctuation, true, 0},                  {vimKeys, false, 1},
        {saveFormat, QStringLiteral("markdown"), true}, {launch, QStringLiteral("welcome"), 4},
        {highlightColour, QStringLiteral("yellow"), false},
    };
    // The table runs parallel to the store's fields, matched by index below. A field added to the
    // store without a row here stops the test at this line, and one moved shows up as an order
    // failure.
    ASSERT_EQ(TolmSettingsStore::fields().size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(TolmSettingsStore::fields()[i].key, c.key) << "order";
        EXPECT_EQ(store.value(c.key), c.fallback) << c.key.toStdString();
        // The defaults hand an int back as a 64-bit integer, so the 3 written for the theme is
        // expected to return as LongLong, while bools, doubles and strings keep the type they were
        // written with.
        defaults().setValue(c.key, c.wrongType);
        EXPECT_EQ(store.value(c.key), c.fallback) << c.key.toStdString() << " holding another type";
        // A read never repairs the stored value.
        EXPECT_EQ(defaults().value(c.key).typeId(), c.wrongType.typeId() == QMetaType::Int
                                                          ? QMetaType::LongLong
                                                          : c.wrongType.typeId());
    }
}

// Two unknown names are stored beside two known ones that differ from the defaults, red instead of
// accent and thin instead of thick. A reader that dropped the whole caret at the first bad field
// would lose those two and fail.
TEST_F(SettingsTest, TheCaretFallsBackOneFieldAtATime)
{
    const TolmSettingsStore store;
    defaults().setValue(caretShape, QStringLiteral("triangle"));
    defaults().setValue(caretColour, QStringLiteral("red"));
    defaults().setValue(caretWeight, QStringLiteral("thin"));
    defaults().setValue(caretBlink, QStringLiteral("sometimes"));
    const TolmCaret caret = store.caret();
    EXPECT_EQ(caret.shape, EditorCaretStyle::Shape::bar);
    EXPECT_EQ(caret.colour, TolmCaret::Colour::red);
    EXPECT_EQ(caret.weight, EditorCaretStyle::Weight::thin);
    EXPECT_EQ(caret.blink, EditorCaretStyle::Blink::standard);
    // The fallback happens in the reading only: the unknown name is still stored afterwards.
    EXPECT_EQ(defaults().stringValue(caretShape), QStringLiteral("triangle"));
}

// With no key stored, the panes have to show the same defaults that the store returns, and showing
// them must not write any of them.
TEST_F(SettingsTest, AnEmptyDomainShowsEveryDefaultInTheWindow)
{
    // A view of the test's own, destroyed when the test ends, not the shared one that
    // TolmSettingsView::window() returns.
    TolmSettingsView view;
    settle();
    QWidget *appearance = view.pane(0);
    // selectedTile() needs the immediate parent of the tiles, so this takes the first tile found
    // under the pane's first child widget and steps back up to its parent.
    EXPECT_EQ(selectedTile(child<QWidget>(appearance, QString())->findChildren<TolmTile *>().first()->parentWidget()),
              QStringLiteral("paper"));
    EXPECT_EQ(child<QLabel>(appearance, QStringLiteral("highlightLabel"))->text(), QStringLiteral("Yellow"));
    EXPECT_EQ(child<TolmStepper>(appearance, QStringLiteral("typeSize"))->value(), QStringLiteral("15"));
    EXPECT_EQ(child<TolmStepper>(appearance, QStringLiteral("lineWidth"))->value(), QStringLiteral("Normal"));
    EXPECT_EQ(child<TolmStepper>(appearance, QStringLiteral("readingSpeed"))->value(), QStringLiteral("238"));
    EXPECT_EQ(selectedTile(child<QWidget>(appearance, QStringLiteral("writingFaces"))), QStringLiteral("duo"));
    EXPECT_EQ(selectedTile(child<QWidget>(appearance, QStringLiteral("readingFaces"))), QStringLiteral("serif"));
    // The Caret group starts closed.
    EXPECT_FALSE(appearance->findChild<TolmSegmented *>(QStringLiteral("caretShape")));

    // The pane number follows the order of the tabs: 0 is Appearance, 1 Writing, 2 Writing Aids
    // and 3 General. Each switch row carries its settings key as its object name, so one string
    // finds the control and names it in a failure.
    struct Switch { int pane; QString key; bool on; };
    const QList<Switch> switches = {
        {1, focusMode, false},       {1, typewriterMode, false}, {1, focusDim, true},
        {1, focusTypewriter, false}, {1, fadeChrome, true},      {1, formatBar, true},
        {1, showMarkdownSyntax, false}, {1, lineNumbers, true},  {1, autoPair, true},
        {1, smartPunctuation, true}, {3, vimKeys, false},        {2, aids().enabledKey(), false},
    };
    for (const Switch &s : switches) {
        auto *row = child<TolmSwitchRow>(view.pane(s.pane), s.key);
        // Stops here when the row is missing, since the next line dereferences it.
        ASSERT_TRUE(row);
        EXPECT_EQ(row->toggle()->isOn(), s.on) << s.key.toStdString();
    }
    // Index 0 is the segment of the default in both pickers, markdown for the format and welcome
    // for the launch.
    EXPECT_EQ(child<TolmSegmented>(view.pane(3), QStringLiteral("saveFormat"))->selectedIndex(), 0);
    EXPECT_EQ(child<TolmSegmented>(view.pane(3), QStringLiteral("launch"))->selectedIndex(), 0);
    // Nothing was written by showing the window.
    for (const TolmSettingsStore::Field &f : TolmSettingsStore::fields())
        EXPECT_FALSE(defaults().contains(f.key)) << f.key.toStdString();
}

TEST_F(SettingsTest, TheWindowHasFourTabsAndTheWritingAidsPaneScrolls)
{
    TolmSettingsView view;
    QStringList titles;
    for (const TolmSettingsView::Tab &tab : TolmSettingsView::tabs())
        titles << tab.title;
    // The order matters as well as the titles, because other tests address the panes by these
    // positions.
    EXPECT_EQ(titles, (QStringList{"Appearance", "Writing", "Writing Aids", "General"}));
    EXPECT_EQ(view.width(), TolmSettingsView::fixedWidth);
    EXPECT_EQ(TolmSettingsView::fixedWidth, 760);
    EXPECT_TRUE(view.pane(2)->findChild<QWidget *>(QStringLiteral("paneScroll")));
    for (int i : {1, 3})
        EXPECT_FALSE(view.pane(i)->findChild<QWidget *>(QStringLiteral("paneScroll")));

    // The Appearance pane keeps its height; its opened Caret group scrolls instead of squeezing
    // the rows above it.
    auto *appearance = qobject_cast<TolmAppearanceTab *>(view.pane(0));
    ASSERT_TRUE(appearance);
    view.setCurrentTab(0);
    view.show();
    // Runs the layout, so that the heights read next are those of a shown window and not of one
    // that has never been laid out.
    QApplication::processEvents();
    const int windowHeight = view.height();
    const int facesHeight = appearance->findChild<QWidget *>(QStringLiteral("writingFaces"))->height();
    appearance->setCaretExpanded(true);
    QApplication::processEvents();
    EXPECT_EQ(view.height(), windowHeight);
    // The row of faces is looked up again here, because opening the caret group may have rebuilt
    // the pane and replaced the widget measured before.
    EXPECT_EQ(appearance->findChild<QWidget *>(QStringLiteral("writingFaces"))->height(), facesHeight);
    auto *scroll = appearance->findChild<QScrollArea *>(QStringLiteral("paneScroll"));
    ASSERT_TRUE(scroll);
    appearance->setCaretExpanded(false);
    view.hide();
    // Assistive technology sees the pane buttons as page tabs, the shown pane's selected.
    view.setCurrentTab(2);
    QStringList selected;
    // The search also returns the buttons inside the panes; the role check drops these. Comparing
    // with a list of one title then proves both that the third pane button is selected and that no
    // other is.
    for (QAbstractButton *button : view.findChildren<QAbstractButton *>()) {
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(button);
        if (access && access->role() == QAccessible::PageTab && access->state().selected)
            selected << access->text(QAccessible::Name);
    }
    EXPECT_EQ(selected, QStringList{"Writing Aids"});
    // Light and dark colours of the window and its groups.
    EXPECT_EQ(TolmSettingsColours::neutral(Appearance::dark), QColor::fromRgbF(0.14, 0.14, 0.14));
    // White at 5 percent opacity on dark and black at 5 percent on light, so the neutral colour
    // beneath shows through the groups.
    EXPECT_EQ(TolmSettingsColours::groupFill(Appearance::dark), QColor::fromRgbF(1, 1, 1, 0.05));
    EXPECT_EQ(TolmSettingsColours::groupEdge(Appearance::light), QColor::fromRgbF(0, 0, 0, 0.05));
    EXPECT_EQ(TolmSettingsColours::neutral(Appearance::light), QColor::fromRgbF(0.961, 0.961, 0.957));
}

TEST(SettingsAppearanceRules, StepsStayOnTheLadderAndWithinBounds)
{
    struct Size { double stored; QString shown; bool down; bool up; double lower; double higher; };
    // A size off the ladder does not step to its neighbours: 19 goes to 14 or 16, just as the
    // default 15 does. The shown text is rounded, so 15.6 reads 16. The sizes at or below 13 can
    // only go up, and 12 goes to 14. A value in the column of a forbidden direction is not
    // compared.
    const Size sizes[] = {
        {13, "13", false, true, 13, 14}, {32, "32", true, false, 28, 32}, {15, "15", true, true, 14, 16},
        {19, "19", true, true, 14, 16},  {12, "12", false, true, 13, 14}, {15.6, "16", true, true, 14, 16},
    };
    for (const Size &s : sizes) {
        EXPECT_EQ(TolmAppearanceTab::sizeText(s.stored), s.shown) << s.stored;
        EXPECT_EQ(TolmAppearanceTab::canStepSize(s.stored, -1), s.down) << s.stored;
        EXPECT_EQ(TolmAppearanceTab::canStepSize(s.stored, 1), s.up) << s.stored;
        if (s.down) {
            EXPECT_EQ(TolmType::step(s.stored, -1), s.lower) << s.stored;
        }
        if (s.up) {
            EXPECT_EQ(TolmType::step(s.stored, 1), s.higher) << s.stored;
        }
    }
    // A size that is not a number is shown as the default 15.
    EXPECT_EQ(TolmAppearanceTab::sizeText(qQNaN()), QStringLiteral("15"));

    struct Measure { const char *stored; const char *shown; bool down; bool up; const char *lower; const char *higher; };
    // An unknown name such as huge is shown and stepped as Normal, so it goes to narrow or wide.
    // At either end the step returns the name it was given, which is why both directions are
    // compared here without asking first whether the step is allowed.
    const Measure measures[] = {
        {"narrow", "Narrow", false, true, "narrow", "normal"},
        {"full", "Full", true, false, "wide", "full"},
        {"huge", "Normal", true, true, "narrow", "wide"},
    };
    for (const Measure &m : measures) {
        const QString stored = QString::fromLatin1(m.stored);
        EXPECT_EQ(TolmAppearanceTab::measureText(stored), QString::fromLatin1(m.shown));
        EXPECT_EQ(TolmAppearanceTab::canStepMeasure(stored, -1), m.down) << m.stored;
        EXPECT_EQ(TolmAppearanceTab::canStepMeasure(stored, 1), m.up) << m.stored;
        EXPECT_EQ(TolmAppearanceTab::steppedMeasure(stored, -1), QString::fromLatin1(m.lower));
        EXPECT_EQ(TolmAppearanceTab::steppedMeasure(stored, 1), QString::fromLatin1(m.higher));
    }

    struct Speed { qint64 stored; bool down; bool up; qint64 lower; qint64 higher; };
    // A step is 10, and the result is held between 60 and 1000: 995 goes up to 1000 instead of
    // 1005, 65 goes down to 60 instead of 55, and 5 goes up to 60 because 15 is still too low.
    // Starting at 55, one step up gives 65 with nothing to correct. The zeros stand in columns
    // that are not compared.
    const Speed speeds[] = {
        {238, true, true, 228, 248}, {60, false, true, 0, 70},   {1000, true, false, 990, 0},
        {55, false, true, 0, 65},    {995, true, true, 985, 1000}, {65, true, true, 60, 75},
        {5, false, true, 0, 60},
    };
    for (const Speed &s : speeds) {
        EXPECT_EQ(TolmAppearanceTab::canStepReadingSpeed(s.stored, -1), s.down) << s.stored;
        EXPECT_EQ(TolmAppearanceTab::canStepReadingSpeed(s.stored, 1), s.up) << s.stored;
        if (s.down) {
            EXPECT_EQ(TolmAppearanceTab::steppedReadingSpeed(s.stored, -1), s.lower) << s.stored;
        }
        if (s.up) {
            EXPECT_EQ(TolmAppearanceTab::steppedReadingSpeed(s.stored, 1), s.higher) << s.stored;
        }
    }
    // A result of 0 or less is the default again.
    EXPECT_EQ(TolmAppearanceTab::steppedReadingSpeed(-50, -1), 238);
}

TEST_F(SettingsTest, TheAppearancePaneWritesItsKeysAndFollowsThem)
{
    // Built with true, the pane has its Caret group open, so the caret's controls can be found
    // below.
    TolmAppearanceTab pane(true);
    // Stepping writes the ladder size; the stepper then shows it.
    defaults().setValue(fontSize, 15.6);
    settle();
    auto *size = child<TolmStepper>(&pane, QStringLiteral("typeSize"));
    // The stepper shows the rounded size while the key keeps 15.6, which proves that displaying a
    // size does not rewrite it.
    EXPECT_EQ(size->value(), QStringLiteral("16"));
    EXPECT_EQ(defaults().doubleValue(fontSize), 15.6);
    QTest::mouseClick(size->increaseButton(), Qt::LeftButton);
    EXPECT_EQ(defaults().doubleValue(fontSize), 16);
    // The stepper is fetched again, because the write made by the click may have rebuilt the pane
    // and left the earlier pointer behind.
    EXPECT_EQ(child<TolmStepper>(&pane, QStringLiteral("typeSize"))->value(), QStringLiteral("16"));

    // Choosing the block shape disables the thickness at once; bar enables it again.
    auto *shape = child<TolmSegmented>(&pane, QStringLiteral("caretShape"));
    // The segments run bar, block and so on, so index 1 is the block. A block caret has no use for
    // a thickness, and the weight segments are disabled without any other key being written.
    QTest::mouseClick(shape->segments()[1], Qt::LeftButton);
    EXPECT_EQ(defaults().stringValue(caretShape), QStringLiteral("block"));
    EXPECT_FALSE(child<TolmSegmented>(&pane, QStringLiteral("caretWeight"))->segments()[0]->isEnabled());
    QTest::mouseClick(child<TolmSegmented>(&pane, QStringLiteral("caretShape"))->segments()[0], Qt::LeftButton);
    EXPECT_TRUE(child<TolmSegmented>(&pane, QStringLiteral("caretWeight"))->segments()[0]->isEnabled());

    // An unknown shape selects no segment and draws a bar.
    defaults().setValue(caretShape, QStringLiteral("triangle"));
    // selectedIndex() is optional, and an empty one means that no segment is chosen. Index 0 would
    // wrongly claim that the stored name was bar.
    EXPECT_EQ(child<TolmSegmented>(&pane, QStringLiteral("caretShape"))->selectedIndex(), std::nullopt);
    EXPECT_TRUE(child<TolmSegmented>(&pane, QStringLiteral("caretWeight"))->segments()[0]->isEnabled());
}

TEST_F(SettingsTest, CaretColoursAndTheHighlightThemeDotFollowTheTheme)
{
    TolmAppearanceTab pane(true);
    // Writes each dot as name=tooltip with a star behind the selected one, so that one list
    // comparison covers the order, the labels and the selection together.
    auto dots = [&](const QString &name) {
        QStringList names;
        for (TolmColourDot *dot : child<QWidget>(&pane, name)->findChildren<TolmColourDot *>())
            names << dot->objectName() + QLatin1Char('=') + dot->toolTip() + (dot->isSelected() ? "*" : "");
        return names;
    };
    defaults().setValue(caretColour, QStringLiteral("red"));
    EXPECT_EQ(dots(QStringLiteral("caretColours")),
              (QStringList{"accent=Theme", "ink=Ink", "red=Terracotta*", "green=Forest", "blue=Ink blue"}));
    // The black theme offers other caret colours, and red is not among them. No dot is then
    // starred, yet the stored choice stays as it was and the label below still reads Red.
    defaults().setValue(theme, QStringLiteral("black"));
    EXPECT_EQ(dots(QStringLiteral("caretColours")),
              (QStringList{"accent=Theme", "ink=Ink", "amber=Amber", "green=Phosphor", "blue=Cyan"}));
    EXPECT_EQ(child<QLabel>(&pane, QStringLiteral("caretColourLabel"))->text(), QStringLiteral("Red"));
    // The highlight dot named theme has no colour of its own; it takes the accent of the current
    // theme, so it has to change with every theme set here.
    for (TolmTheme t : TolmTheme::allCases()) {
        defaults().setValue(theme, t.rawValue());
        auto *themeDot = child<TolmColourDot>(&pane, QStringLiteral("theme"));
        EXPECT_EQ(themeDot->colour(), t.palette().accent) << t.rawValue().toStdString();
    }
    QTest::mouseClick(child<TolmColourDot>(&pane, QStringLiteral("purple")), Qt::LeftButton);
    EXPECT_EQ(defaults().stringValue(highlightColour), QStringLiteral("purple"));
    EXPECT_EQ(child<QLabel>(&pane, QStringLiteral("highlightLabel"))->text(), QStringLiteral("Purple"));
}

// The sample is drawn at nine tenths of the stored size and rounded: the default 15 gives 13.5 and
// so 14, the reading view's next size 16 gives 14.4 and so 14 again, and the 20 stored at the end
// gives 18.
TEST_F(SettingsTest, TheSamplePageFollowsTheSettings)
{
    TolmSettingsPreview preview;
    EXPECT_EQ(preview.sampleSize(), 14); // 13.5 rounds up
    EXPECT_EQ(TolmSettingsPreview::caretHeight(14), 16);
    // 3.08 and 7.7 are 0.22 and 0.55 of the sample size 14. Unlike the caret's height, neither is
    // rounded to whole points.
    EXPECT_DOUBLE_EQ(TolmSettingsPreview::caretDrop(14), 3.08);
    EXPECT_DOUBLE_EQ(TolmSettingsPreview::lineSpacing(14), 7.7);
    EXPECT_EQ(preview.face(), TolmFace::duo);
    EXPECT_TRUE(preview.headerFaded());
    EXPECT_TRUE(preview.showsFormatBar());
    EXPECT_EQ(preview.note(), QStringLiteral("Chrome fades while typing."));
    // The picture is measured in device pixels, so dividing by its ratio gives points and the test
    // holds on a scaled screen too.
    EXPECT_EQ(preview.caretPicture(true).height() / preview.caretPicture(true).devicePixelRatio(), 16);
    // The shown and the hidden caret have pictures of equal size, so exchanging them while
    // blinking cannot move the text beside them.
    EXPECT_EQ(preview.caretPicture(true).size(), preview.caretPicture(false).size());
    // The sample bar is the document window's bar, drawn without ever being shown: it counts no
    // showing of the bar's hint.
    EXPECT_FALSE(preview.formatBarPicture().isNull());
    // The sample shows the bar's full row, not the collapsed one, at the window's minimum width.
    EXPECT_EQ(preview.formatBar()->row()->arrangement(), AdaptiveFormattingRow::Arrangement::full);
    EXPECT_EQ(preview.formatBarPicture().deviceIndependentSize().width(), int(TolmWindowFrame::minimumSize.width()));
    EXPECT_FALSE(defaults().contains(QStringLiteral("FormattingBarHintShown")));

    defaults().setValue(focusMode, true);
    // Focus mode leaves the middle one of the three sentences at full strength and dims its
    // neighbours.
    EXPECT_TRUE(preview.dimmed(0));
    EXPECT_FALSE(preview.dimmed(1));
    EXPECT_TRUE(preview.dimmed(2));

    // Reading sets the writing aids aside, although focusMode is still stored as true: no sentence
    // is dimmed, the header stays and the format bar goes.
    preview.setReading(true);
    EXPECT_EQ(preview.sampleSize(), 14); // 14.4 rounds down
    EXPECT_EQ(preview.face(), TolmFace::serif);
    EXPECT_FALSE(preview.dimmed(0));
    EXPECT_FALSE(preview.headerFaded());
    EXPECT_FALSE(preview.showsFormatBar());
    EXPECT_EQ(preview.note(),
              QStringLiteral("Read view uses the reading font, one size up. Writing aids do not apply here."));

    // Unknown names draw their defaults.
    defaults().setValue(theme, QStringLiteral("sepia"));
    defaults().setValue(readingFace, QStringLiteral("gothic"));
    EXPECT_EQ(preview.theme(), TolmTheme::paper);
    EXPECT_EQ(preview.face(), TolmFace::serif);
    // Back in the writing view, so that the face comes from the writing key. Its fallback is duo,
    // where the reading view's is serif.
    preview.setReading(false);
    defaults().setValue(writingFace, QStringLiteral("gothic"));
    EXPECT_EQ(preview.face(), TolmFace::duo);

    // A change made elsewhere redraws the page: the caret picture follows the weight and size.
    defaults().setValue(caretShape, QStringLiteral("underline"));
    defaults().setValue(fontSize, 20.0);
    EXPECT_EQ(preview.sampleSize(), 18);
    // The caret follows the new sample size of 18 and becomes 21 points high, where it was 16 at a
    // sample size of 14.
    EXPECT_EQ(preview.caretPicture(true).height() / preview.caretPicture(true).devicePixelRatio(), 21);
}

TEST(SettingsPreviewRules, NotesMeasuresAndTheBlink)
{
    struct Note { bool focus, typewriter, fade; const char *expected; };
    // The note is put together from one sentence per active aid, in the order focus, typewriter,
    // fade, whichever of them are on. With none on, a sentence of its own says so.
    const Note notes[] = {
        {false, false, false, "All writing aids are off."},
        {false, true, false, "Typewriter keeps the line centred."},
        {true, true, true,
         "Other sentences are dimmed. Typewriter keeps the line centred. Chrome fades while typing."},
        {true, false, true, "Other sentences are dimmed. Chrome fades while typing."},
    };
    for (const Note &n : notes)
        EXPECT_EQ(TolmSettingsPreview::note(false, n.focus, n.typewriter, n.fade), QString::fromUtf8(n.expected));
    // Wide and full both fill the whole sample width. The names are compared with their case, so
    // Wide with a capital is unknown and gets the 0.86 of normal.
    const std::pair<const char *, double> factors[] = {
        {"narrow", 0.72}, {"normal", 0.86}, {"wide", 1.0}, {"full", 1.0}, {"Wide", 0.86}};
    for (const auto &[raw, factor] : factors)
        EXPECT_DOUBLE_EQ(TolmSettingsPreview::measureFactor(QString::fromLatin1(raw)), factor) << raw;

    // This is a plain TEST without the fixture's cleaning, so it removes the key itself before and
    // after. A leftover true would keep the caret shown at the moment when it has to be hidden.
    UserDefaults::standard().remove(AccessibilitySettings::reduceMotionKey);
    TolmSettingsPreview preview;
    // In step with the clock from 1 January 2001: shown for 0.55 s, hidden for 0.55 s.
    const qint64 reference = 978307200000;
    // One blink lasts 1100 ms. At 100 the caret is in its shown half, at 600 it is past 550 and
    // hidden, and at 1100 the next round begins with it shown.
    EXPECT_TRUE(preview.caretShownAt(reference + 100));
    EXPECT_FALSE(preview.caretShownAt(reference + 600));
    EXPECT_TRUE(preview.caretShownAt(reference + 1100));
    UserDefaults::standard().setValue(AccessibilitySettings::reduceMotionKey, true);
    // With motion reduced the caret stays shown at 600 ms, the same moment at which it was hidden
    // above.
    EXPECT_TRUE(preview.caretShownAt(reference + 600));
    UserDefaults::standard().remove(AccessibilitySettings::reduceMotionKey);
}

TEST(SettingsControls, CaretMarksTilesAndDots)
{
    using Shape = EditorCaretStyle::Shape;
    using Weight = EditorCaretStyle::Weight;
    struct Mark { Shape shape; Weight weight; QRectF rect; };
    // The marks are measured in a box 20 high. An underline sits on its lower edge, so its top is
    // the height less its thickness: 20 less 1.5 is 18.5, and 20 less 3 is 17. A bar's weight
    // changes its width, and an underline's weight its height.
    const Mark marks[] = {
        {Shape::bar, Weight::thin, {0, 0, 1, 20}},
        {Shape::bar, Weight::thick, {0, 0, 3, 20}},
        {Shape::underline, Weight::thin, {0, 18.5, 12, 1.5}},
        {Shape::underline, Weight::thick, {0, 17, 12, 3}},
        {Shape::block, Weight::thin, {0, 0, 11, 20}},
    };
    for (const Mark &m : marks) {
        TolmCaret caret;
        caret.shape = m.shape;
        caret.weight = m.weight;
        EXPECT_EQ(TolmCaretMark::markRect(caret, 20), m.rect);
    }

    // A long label widens its tile rather than being cut.
    TolmTile tile(QStringLiteral("A label much longer than the tile"), false, [] {}, {});
    EXPECT_GE(tile.sizeHint().width(),
              QFontMetrics(PlatformFonts::systemFont(11)).horizontalAdvance(QStringLiteral("A label much longer than the tile")));
    TolmTile shortTile(QStringLiteral("Sans"), true, [] {}, {});
    // A short label does not shrink its tile below the standard width of 54, so a row of short
    // names stays even.
    EXPECT_EQ(shortTile.sizeHint().width(), 54);

    // A selection that names no face selects no tile.
    QString stored = QStringLiteral("avenir");
    // The binding is a pair of functions that read and write the local string, which lets the
    // tiles be tested without the defaults. The string has to outlive the tiles and does, being
    // declared first.
    TolmFontTiles tiles({TolmFace::duo, TolmFace::mono}, {[&] { return stored; }, [&](const QString &v) { stored = v; }});
    for (TolmTile *t : tiles.tiles())
        EXPECT_FALSE(t->isSelected());
    // The tiles stand in the order of the faces given, so index 1 is mono, and its raw name is
    // what gets written.
    QTest::mouseClick(tiles.tiles()[1], Qt::LeftButton);
    EXPECT_EQ(stored, QStringLiteral("mono"));

    TolmColourDot on(Qt::red, true, QStringLiteral("Red"), [] {});
    TolmColourDot off(Qt::red, false, QStringLiteral("Red"), [] {});
    // The selected dot takes no more room than an unselected one, so choosing another colour does
    // not shift the row.
    EXPECT_EQ(on.size(), off.size());
    EXPECT_EQ(on.toolTip(), QStringLiteral("Red"));
}

// One Tab stop stepped by Up and Down, a spin box with its value to assistive technology; clicks,
// keys and actions alike offer nothing past a bound.
TEST(SettingsControls, StepperIsOneStopAndOffersNoActionPastABound)
{
    int down = 0, up = 0;
    // The two flags after the width say that this stepper may not go down but may go up, as at the
    // lower bound of the sizes. The counters record which of the callbacks really ran.
    TolmStepper stepper(QStringLiteral("Type size"), QStringLiteral("13"), 44, false, true, [&] { ++down; },
                        [&] { ++up; });
    QTest::mouseClick(stepper.decreaseButton(), Qt::LeftButton);
    QTest::mouseClick(stepper.increaseButton(), Qt::LeftButton);
    EXPECT_EQ(down, 0);
    EXPECT_EQ(up, 1);
    // 44 is the width asked for the value, kept as a minimum so that the buttons do not move when
    // the text gets shorter or longer within it.
    EXPECT_GE(stepper.findChild<QLabel *>(QStringLiteral("stepperValue"))->minimumWidth(), 44);

    EXPECT_TRUE(stepper.focusPolicy() & Qt::TabFocus);
    // The buttons can be clicked but are no Tab stops, so the keyboard meets the stepper once and
    // not three times.
    for (QAbstractButton *button : {stepper.decreaseButton(), stepper.increaseButton()})
        EXPECT_FALSE(button->focusPolicy() & Qt::TabFocus) << button->objectName().toStdString();
    QTest::keyClick(&stepper, Qt::Key_Up);
    QTest::keyClick(&stepper, Qt::Key_Down);
    EXPECT_EQ(up, 2);
    EXPECT_EQ(down, 0);

    QAccessibleInterface *access = QAccessible::queryAccessibleInterface(&stepper);
    ASSERT_TRUE(access);
    EXPECT_EQ(access->role(), QAccessible::SpinBox);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Type size"));
    EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("13"));
    ASSERT_TRUE(access->actionInterface());
    // The accessibility actions obey the same bounds as clicks and keys. After one click, one key
    // press and one action the upward count is 3, and the downward count is still 0.
    access->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    access->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(up, 3);
    EXPECT_EQ(down, 0);
}

TEST(SettingsControls, CopyReplacesTheClipboardAndEachPressResetsOnItsOwnClock)
{
    // Puts a known text on the clipboard first, so that finding the command there later proves
    // that it was replaced.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    TolmCommandRow row(QStringLiteral("Add a tolm command"), std::nullopt, QStringLiteral("alias tolm='/opt/tolm'"),
                       true);
    EXPECT_EQ(row.button()->text(), QStringLiteral("Copy"));
    // The first press resets soon, a second one only in an hour: the first's reset still turns the
    // label back, though the second came later.
    TolmCommandRow::copiedMilliseconds = 20;
    QTest::mouseClick(row.button(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("alias tolm='/opt/tolm'"));
    EXPECT_EQ(row.button()->text(), QStringLiteral("Copied"));
    // An hour is far longer than the test waits. Had the second copy cancelled the first one's
    // reset, the label would still read Copied and the wait below would fail.
    TolmCommandRow::copiedMilliseconds = 3'600'000;
    row.copy();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !row.copied(); }));
    EXPECT_EQ(row.button()->text(), QStringLiteral("Copy"));
    // The interval is static and so applies to every row in the process; it is put back for
    // whichever row comes next.
    TolmCommandRow::copiedMilliseconds = 1500;
}

// The master switch is off while its key is absent, so the pane opens with the category grid and
// the rows for rhythm and quotes disabled. The patterns and the acknowledgements do not depend on
// it and stay usable.
TEST_F(SettingsTest, TheWritingAidsPaneGatesOnItsMasterSwitch)
{
    TolmWritingAidsTab pane;
    auto *grid = child<QWidget>(&pane, QStringLiteral("whatToMark"));
    EXPECT_FALSE(grid->isEnabled());
    EXPECT_FALSE(child<TolmSwitchRow>(&pane, aids().rhythmKey())->isEnabled());
    EXPECT_FALSE(child<TolmSwitchRow>(&pane, aids().includeQuotesKey())->isEnabled());
    EXPECT_TRUE(child<QPlainTextEdit>(&pane, QStringLiteral("customPatterns"))->isEnabled());
    EXPECT_TRUE(child<QWidget>(&pane, QStringLiteral("acknowledgements"))->isEnabled());

    // Nine switches in two columns: the last row holds repeated words alone, one for both lengths.
    const auto toggles = grid->findChildren<WritingAidsCategoryToggle *>();
    // An assertion, because last() on an empty list below would not be valid.
    ASSERT_EQ(toggles.size(), 9);
    EXPECT_EQ(toggles.last()->objectName(), QStringLiteral("repeatedWord"));

    QTest::mouseClick(child<TolmSwitchRow>(&pane, aids().enabledKey())->toggle(), Qt::LeftButton);
    EXPECT_TRUE(defaults().boolValue(aids().enabledKey()));
    // The grid is fetched anew instead of using the earlier pointer, since switching the master
    // key may have rebuilt the pane.
    EXPECT_TRUE(child<QWidget>(&pane, QStringLiteral("whatToMark"))->isEnabled());
    EXPECT_TRUE(child<TolmSwitchRow>(&pane, aids().rhythmKey())->isEnabled());

    // With its key absent the sentence-length switch is on; switching it writes the shared key.
    auto *longSentences = child<WritingAidsCategoryToggle>(&pane, QStringLiteral("longSentence"));
    EXPECT_TRUE(longSentences->toggle()->isOn());
    auto *hedges = child<WritingAidsCategoryToggle>(&pane, QStringLiteral("hedge"));
    EXPECT_FALSE(hedges->toggle()->isOn());
    QTest::mouseClick(longSentences->toggle(), Qt::LeftButton);
    // Comparing with QVariant(false) tells a stored false from a missing key. That difference
    // counts here, because this switch is on when its key is absent.
    EXPECT_EQ(defaults().value(QStringLiteral("tolm.writingAids.longSentence")), QVariant(false));
}

TEST_F(SettingsTest, CategoryTogglesShareTheSentenceKeyAndFreezeWhatThisComputerCannotOffer)
{
    // Both sentence-length rows read and write the one key; with it absent both are on.
    WritingAidsCategoryToggle longRow(WritingAidCategory::longSentence, aids(), true, true);
    // The two flags say that this computer can offer the category and that the master switch is
    // on. Only with both is the row usable.
    WritingAidsCategoryToggle veryLongRow(WritingAidCategory::veryLongSentence, aids(), true, true);
    EXPECT_TRUE(longRow.toggle()->isOn());
    EXPECT_TRUE(veryLongRow.toggle()->isOn());
    QTest::mouseClick(veryLongRow.toggle(), Qt::LeftButton);
    EXPECT_EQ(defaults().value(QStringLiteral("tolm.writingAids.longSentence")), QVariant(false));
    // The first row was not touched and no pane has rebuilt it, yet it reads off at once, because
    // both toggles ask the same key.
    EXPECT_FALSE(longRow.toggle()->isOn());

    // Adverbs stored on, then the lexicon is gone: shown on, not switchable, saying why.
    defaults().setValue(QStringLiteral("tolm.writingAids.adverb"), true);
    // Unavailable, though the master switch is on: the first flag alone is enough to freeze the
    // row.
    WritingAidsCategoryToggle adverbs(WritingAidCategory::adverb, aids(), false, true);
    EXPECT_TRUE(adverbs.toggle()->isOn());
    EXPECT_FALSE(adverbs.isEnabled());
    EXPECT_EQ(adverbs.detail()->text(), QStringLiteral("Not available on this computer."));
    EXPECT_EQ(adverbs.toggle()->accessibleDescription(), QStringLiteral("Not available on this computer."));
    EXPECT_EQ(adverbs.toggle()->accessibleName(), QStringLiteral("Adverbs"));
    // A click on a disabled widget is not acted on, so the stored true survives and applies again
    // as soon as the category can be offered.
    QTest::mouseClick(adverbs.toggle(), Qt::LeftButton);
    EXPECT_EQ(defaults().value(QStringLiteral("tolm.writingAids.adverb")), QVariant(true));

    WritingAidsCategoryToggle offered(WritingAidCategory::adverb, aids(), true, true);
    EXPECT_TRUE(offered.isEnabled());
    // The visible line and the accessible description are the same text, so a screen reader is
    // told what the eye can read.
    EXPECT_EQ(offered.detail()->text(), offered.toggle()->accessibleDescription());
    EXPECT_TRUE(offered.detail()->text().contains(QStringLiteral("this computer calls adverbs")));

    // The pane marks exactly the categories the module cannot offer here.
    defaults().setValue(aids().enabledKey(), true);
    TolmWritingAidsTab pane;
    // Which categories are missing depends on the machine that runs the test, so the rows are
    // compared with the module's own answer and not with a fixed list.
    const QSet<WritingAidCategory> unavailable = WritingAids::unavailableCategories();
    for (WritingAidsCategoryToggle *row : pane.findChildren<WritingAidsCategoryToggle *>())
        EXPECT_EQ(row->isEnabled(), !unavailable.contains(row->category())) << row->objectName().toStdString();
}

// Only lines written as expressions between slashes can be refused. Plain phrases, lines starting
// with a minus and notes starting with # pass without notice.
TEST(WritingAidsPatterns, TheNoticeNamesRefusedExpressionsAsTyped)
{
    const QString tail = QStringLiteral(". A pattern must compile and be at most 120 characters.");
    // 121 letters between the slashes are one more than the limit of 120 that the notice states.
    const QString tooLong = QLatin1Char('/') + QString(121, QLatin1Char('a')) + QLatin1Char('/');
    struct Case { QString text; QString notice; };
    // Refused lines are listed in their order, joined by commas, without the spaces around them.
    // /(unclosed/ and /[z-a]/ do not compile, the latter because its range runs backwards, and //
    // is refused for holding nothing.
    const QList<Case> cases = {
        {QString(), QString()},
        {QStringLiteral("at this point\n-very good\n/\\bso+\\b/\n# note"), QString()},
        {QStringLiteral("really\n  /(unclosed/  \nbasically"), QStringLiteral("Not used: /(unclosed/") + tail},
        {QStringLiteral("/[z-a]/\n//\n") + tooLong, QStringLiteral("Not used: /[z-a]/, //, ") + tooLong + tail},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WritingAidsPatternsEditor::rejectionNotice(c.text), c.notice) << c.text.toStdString();
}

TEST_F(SettingsTest, ThePatternsNoticeFollowsTheTextAndLeavesItAlone)
{
    TolmWritingAidsTab pane;
    pane.show();
    auto *editor = child<WritingAidsPatternsEditor>(&pane, QString());
    ASSERT_TRUE(editor);
    // isHidden() asks whether the notice itself was hidden, not whether it can be seen on the
    // screen, so it stays a fair test whatever its parents do.
    EXPECT_TRUE(editor->notice()->isHidden());
    editor->editor()->setFocus();
    // The keys arrive one at a time, and the text is checked and stored after each of them. The
    // last slash turns the line into an expression, and its open bracket makes that expression
    // invalid.
    QTest::keyClicks(editor->editor(), QStringLiteral("/(oops/"));
    EXPECT_FALSE(editor->notice()->isHidden());
    EXPECT_TRUE(editor->notice()->text().startsWith(QStringLiteral("Not used: /(oops/.")));
    // The refused line stays in the text and in the key.
    EXPECT_EQ(defaults().stringValue(aids().customPatternsKey()), QStringLiteral("/(oops/"));
    // A change made elsewhere that mends the line clears the notice.
    defaults().setValue(aids().customPatternsKey(), QStringLiteral("/oops/"));
    // The same editor is used after this outside change: the patterns key refreshes the text in
    // place instead of rebuilding the pane, so the pointer is still good.
    settle();
    EXPECT_EQ(editor->editor()->toPlainText(), QStringLiteral("/oops/"));
    EXPECT_TRUE(editor->notice()->isHidden());
}

TEST_F(SettingsTest, PatternsAndIgnoredWordsFollowTheirKeys)
{
    TolmWritingAidsTab pane;
    auto *editor = child<QPlainTextEdit>(&pane, QStringLiteral("customPatterns"));
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("at this point"));
    EXPECT_EQ(defaults().stringValue(aids().customPatternsKey()), QStringLiteral("at this point"));
    settle();
    // Typing does not rebuild the editor under the writer.
    EXPECT_EQ(pane.findChild<QPlainTextEdit *>(QStringLiteral("customPatterns")), editor);

    auto *ignored = child<WritingAidsIgnoredWords>(&pane, QStringLiteral("ignoredWords"));
    EXPECT_FALSE(ignored->clearButton()->isEnabled());
    EXPECT_EQ(ignored->text()->text(), QStringLiteral("Nothing ignored yet. Right-click a mark to ignore it."));
    // An entry added elsewhere (the editor's context menu) shows without reopening.
    defaults().setValue(aids().ignoredKey(), QStringList{"really", "very"});
    settle();
    EXPECT_EQ(ignored->text()->text(), QStringLiteral("really, very"));
    QTest::mouseClick(ignored->clearButton(), Qt::LeftButton);
    // Clear removes the key instead of storing an empty list, so the settings return to how they
    // were before any word was ignored.
    EXPECT_FALSE(defaults().contains(aids().ignoredKey()));
    EXPECT_FALSE(ignored->clearButton()->isEnabled());
    // Another type reads as nothing ignored.
    defaults().setValue(aids().ignoredKey(), QStringLiteral("really"));
    // Converted by Qt, the string would become a list with the one entry really. The type is
    // checked instead, and a plain string counts as no list at all.
    EXPECT_TRUE(aids().ignored().isEmpty());

    WritingAidsAcknowledgements::show();
    QWidget *first = WritingAidsAcknowledgements::panel();
    ASSERT_TRUE(first);
    // Closing only hides the window. The next show() brings back the same object, which is why its
    // pointer can be compared below.
    first->close();
    WritingAidsAcknowledgements::show();
    EXPECT_EQ(WritingAidsAcknowledgements::panel(), first);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Writing Aids Acknowledgements"));
    // The text is the bundle's own licences file.
    const std::optional<QString> licences = WritingAidsWordLists::licenceText();
    // Stops the test when there is no licence text, because the optional is dereferenced further
    // down.
    ASSERT_TRUE(licences.has_value());
    // The panel is itself the text widget, with no window around it, so the cast is made on the
    // panel and not on a child.
    auto *text = qobject_cast<QPlainTextEdit *>(first);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), *licences);
    EXPECT_TRUE(text->isReadOnly());
    // The panel lives as long as the process; this one leaves no window behind for later tests.
    delete first;
}

TEST_F(SettingsTest, TypingInYourPatternsKeepsEveryKeyWhileTheSettingsAreWritten)
{
    TolmWritingAidsTab pane;
    pane.show();
    pane.activateWindow();
    // Focus exists only in an active window. Without waiting for it, focusWidget() could be null
    // and the typed letters would prove nothing about where the keyboard is.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    auto *editor = child<QPlainTextEdit>(&pane, QStringLiteral("customPatterns"));
    ASSERT_TRUE(editor);
    // Clicks the viewport, the part of a scrolling text widget that receives the mouse, so the
    // editor gets its focus the way a writer gives it.
    QTest::mouseClick(editor->viewport(), Qt::LeftButton);
    // The keys go where the keyboard focus is, as a writer's do.
    auto type = [&](const QString &keys) {
        // With no widget in focus the letters go to the pane, where they are lost. A rebuild that
        // took the focus away would then show up below as a letter missing from ABC.
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClicks(focus ? focus : static_cast<QWidget *>(&pane), keys);
        settle();
    };
    type(QStringLiteral("A"));
    // A document window stores its frame: a key the pane does not show.
    defaults().setValue(QStringLiteral("TolmDocumentWindowFrame"), QStringLiteral("{{10, 20}, {900, 700}}"));
    settle();
    type(QStringLiteral("B"));
    // A key it shows (the theme, from another window) waits until the editor lets go.
    defaults().setValue(theme, QStringLiteral("black"));
    settle();
    type(QStringLiteral("C"));
    // All three letters arrived, in order, across two unrelated writes. The next two checks show
    // why: the editor was neither replaced nor did it lose the keyboard.
    EXPECT_EQ(defaults().stringValue(aids().customPatternsKey()), QStringLiteral("ABC"));
    EXPECT_EQ(pane.findChild<QPlainTextEdit *>(QStringLiteral("customPatterns")), editor);
    EXPECT_EQ(QApplication::focusWidget(), editor);

    // Letting go of the keyboard releases the rebuild that the theme change had asked for and the
    // editor had held back.
    editor->clearFocus();
    settle();
    // A second turn, because giving up the focus may only queue the rebuild, which then runs one
    // turn later.
    settle();
    auto *rebuilt = pane.findChild<QPlainTextEdit *>(QStringLiteral("customPatterns"));
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, editor);
    // The new editor takes its text from the key, so nothing typed is lost by the exchange.
    EXPECT_EQ(rebuilt->toPlainText(), QStringLiteral("ABC"));
    // clearSettings() does not cover this key, so the test that wrote it removes it.
    defaults().remove(QStringLiteral("TolmDocumentWindowFrame"));
}

// Each picker writes the raw name of its segment: index 1 of the format is text, and index 2 of
// the launch is openPanel.
TEST_F(SettingsTest, TheGeneralPaneWritesValidValues)
{
    TolmGeneralTab pane;
    auto *format = child<TolmSegmented>(&pane, QStringLiteral("saveFormat"));
    QTest::mouseClick(format->segments()[1], Qt::LeftButton);
    EXPECT_EQ(defaults().stringValue(saveFormat), QStringLiteral("text"));
    auto *launchPicker = child<TolmSegmented>(&pane, QStringLiteral("launch"));
    QTest::mouseClick(launchPicker->segments()[2], Qt::LeftButton);
    EXPECT_EQ(defaults().stringValue(launch), QStringLiteral("openPanel"));
    // Another string selects no option.
    defaults().setValue(launch, QStringLiteral("sometimes"));
    EXPECT_EQ(child<TolmSegmented>(&pane, QStringLiteral("launch"))->selectedIndex(), std::nullopt);

    // The expected lines come from the same function, given the path of the running program. This
    // checks that the pane passes the right path on; the quoting has a test of its own below.
    const TolmGeneralTab::CommandLines lines = TolmGeneralTab::commandLines(QCoreApplication::applicationFilePath());
    EXPECT_EQ(child<TolmCommandRow>(&pane, QStringLiteral("openCommand"))->command(), lines.open);
    EXPECT_EQ(child<TolmCommandRow>(&pane, QStringLiteral("aliasCommand"))->command(), lines.alias);
}

TEST(SettingsCommandLines, AreQuotedForTheShell)
{
    struct Case { const char *path; const char *open; const char *alias; };
    // A path with a blank, an apostrophe or a dollar sign is put in single quotes, where $HOME
    // stays as written, and an apostrophe becomes '\'' by closing the quotes, escaping it and
    // opening them again. The alias is quoted twice, because the shell reads it once when defining
    // it and again when using it. Each backslash is doubled once more here for C++.
    const Case cases[] = {
        {"/usr/bin/tolm", "/usr/bin/tolm README.md", "alias tolm='/usr/bin/tolm'"},
        {"/home/a b/tolm", "'/home/a b/tolm' README.md", "alias tolm=''\\''/home/a b/tolm'\\'''"},
        {"/opt/it's/tolm", "'/opt/it'\\''s/tolm' README.md", "alias tolm=''\\''/opt/it'\\''\\'\\'''\\''s/tolm'\\'''"},
        {"/opt/$HOME/tolm", "'/opt/$HOME/tolm' README.md", "alias tolm=''\\''/opt/$HOME/tolm'\\'''"},
    };
    for (const Case &c : cases) {
        const TolmGeneralTab::CommandLines lines = TolmGeneralTab::commandLines(QString::fromUtf8(c.path));
        EXPECT_EQ(lines.open, QString::fromUtf8(c.open));
        EXPECT_EQ(lines.alias, QString::fromUtf8(c.alias));
    }
}

// The copied lines, run by a shell, start the application, which hands the file to the running one.
TEST(SettingsCommandLines, RunInAShellAndHandTheFileToTheRunningApplication)
{
    const QString built = QCoreApplication::applicationDirPath() + QStringLiteral("/tolm");
    ASSERT_TRUE(QFileInfo(built).isExecutable()) << "the tolm executable is built with the tests";
    const std::optional<QString> socket = TolmSingleInstance::socketPath();
    ASSERT_TRUE(socket);
    // The test process plays the running application: it listens on the real socket path, and the
    // program started from the shell finds it there.
    TolmSingleInstance running;
    ASSERT_TRUE(running.listen(*socket));
    QSignalSpy opened(&running, &TolmSingleInstance::openRequested);

    QTemporaryDir folder;
    // The executable in a folder whose name needs quoting.
    const QString tools = folder.filePath(QStringLiteral("my tools's"));
    ASSERT_TRUE(QDir().mkpath(tools));
    const QString program = tools + QStringLiteral("/tolm");
    // A link lets the built program be started under the awkward path while it stays in the folder
    // it was built in.
    ASSERT_TRUE(QFile::link(built, program));
    const QString work = folder.filePath(QStringLiteral("notes"));
    ASSERT_TRUE(QDir().mkpath(work));
    const TolmGeneralTab::CommandLines lines = TolmGeneralTab::commandLines(program);

    struct Run { QString shell; QStringList arguments; QString file; };
    // Bash expands aliases in a script only after shopt turns this on, and it does so while
    // reading a line. The alias therefore has to be defined on a line before the one that uses it,
    // hence the line breaks.
    const QList<Run> runs = {
        {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), lines.open}, QStringLiteral("README.md")},
        {QStringLiteral("/bin/bash"),
         {QStringLiteral("-c"), QStringLiteral("shopt -s expand_aliases\n") + lines.alias + QStringLiteral("\ntolm notes.md")},
         QStringLiteral("notes.md")},
    };
    for (const Run &run : runs) {
        // A shell that is not installed is passed over, so the test does not demand bash on every
        // machine.
        if (!QFileInfo(run.shell).isExecutable())
            continue;
        opened.clear();
        QProcess shell;
        // The commands name their file without a folder. Starting in this one shows that the name
        // is resolved against the shell's folder and not against that of the listening process.
        shell.setWorkingDirectory(work);
        shell.start(run.shell, run.arguments);
        // Waits for both the request and the end of the shell, since either may come first. The 20
        // seconds allow for a slow program start.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return opened.size() == 1 && shell.state() == QProcess::NotRunning; },
                                           20000))
            << run.arguments.last().toStdString() << shell.readAllStandardError().toStdString();
        EXPECT_EQ(shell.exitCode(), 0);
        // What arrives is an absolute path, as the receiving process may well have another working
        // folder. The file itself need not exist for this.
        EXPECT_EQ(opened.first().first().toStringList(), QStringList{work + QLatin1Char('/') + run.file});
    }
}

TEST_F(SettingsTest, EditSettingsAndTheWelcomeTipOpenTheOneWindow)
{
    const TolmCommand *command = TolmCommands::command(QStringLiteral("edit.settings"));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->key, QKeySequence(QStringLiteral("Ctrl+,")));
    command->run();
    TolmSettingsView *first = TolmSettingsView::window();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // A second run must bring back the window already there; a second instance would show as
    // another pointer.
    command->run();
    EXPECT_EQ(TolmSettingsView::window(), first);

    int shown = 0;
    // The welcome view does not open the settings itself but calls the last of the functions it is
    // given, so a counter is enough to prove the click.
    TolmWelcomeView welcome(TolmTheme::paper, {}, {{}, {}, {}, [&] { ++shown; }});
    welcome.resize(TolmWelcomeView::width, 700);
    welcome.show();
    QTest::mouseClick(welcome.settingsTip(), Qt::LeftButton);
    EXPECT_EQ(shown, 1);
}

TEST_F(SettingsTest, TheWindowOpensInsideTheScreenAndKeepsOneSize)
{
    TolmSettingsView *view = TolmSettingsView::showWindow();
    settle();
    const QRect area = view->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(view->geometry())) << view->geometry().y() << " " << view->height();
    // Two pixels of slack cover the rounding of the centres when a width is odd. Only the
    // horizontal position has to be central.
    EXPECT_LE(std::abs(view->geometry().center().x() - area.center().x()), 2);
    // Changing panes never moves the controls under the pointer.
    const QSize size = view->size();
    // Visits the other panes and comes back to the first, so the size is also checked for the pane
    // that the window opened with.
    for (int i : {1, 2, 3, 0}) {
        view->setCurrentTab(i);
        settle();
        EXPECT_EQ(view->size(), size) << i;
    }
    // Closed and opened again: where the writer left it.
    view->move(area.topLeft() + QPoint(30, 20));
    settle();
    // The position is read back after the move instead of assumed, because the window system may
    // place the window a little differently.
    const QPoint left = view->pos();
    view->close();
    settle();
    // The view pointer is not used after close(), as reopening may create a new window. The
    // position therefore has to have been kept outside the old one.
    TolmSettingsView *again = TolmSettingsView::showWindow();
    settle();
    EXPECT_EQ(again->pos(), left);
    again->close();
    settle();
}

// A keyboard-only walk through every pane: Tab reaches each control (drawn buttons too), each has
// a role and a name, and each answers its key with an effect that shows in the settings or in the
// control itself. The settings are put back after each control, so each acts from the same start.
TEST_F(SettingsTest, EveryPaneIsWalkedWithTheKeyboardAlone)
{
    UserDefaults &defaults = UserDefaults::standard();
    // Copies every stored key, so that the walk can notice a change in any setting, including one
    // that has no control in the present pane.
    const auto snapshot = [&defaults] {
        QVariantMap all;
        for (const QString &key : defaults.keys())
            all.insert(key, defaults.value(key));
        return all;
    };
    const QVariantMap start = snapshot();
    OrvelKit::KeyboardWalkOptions options;
    options.echo.clear();
    // Turns the settings into one string for the walk to compare before and after a key press. The
    // map is ordered by key, so equal settings always give equal strings.
    options.observe = [&] {
        const QVariantMap now = snapshot();
        QStringList shown;
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            shown << it.key() + u'=' + it.value().toString();
        return shown.join(u';');
    };
    // First removes keys that were not there at the start, then restores those that differ. Values
    // already right are left alone, which avoids needless change signals and the pane rebuilds
    // that follow them.
    options.reset = [&] {
        for (const QString &key : defaults.keys())
            if (!start.contains(key))
                defaults.remove(key);
        for (auto it = start.cbegin(); it != start.cend(); ++it)
            if (defaults.value(it.key()) != it.value())
                defaults.setValue(it.key(), it.value());
    };
    // Remembers the windows that were open before, so that the cleaning at the end removes just
    // those that the walk brought up.
    const QWidgetList windowsBefore = QApplication::topLevelWidgets();
    TolmSettingsView *view = TolmSettingsView::showWindow();
    settleAll();
    for (int i = 0; i < TolmSettingsView::tabs().size(); ++i) {
        SCOPED_TRACE(TolmSettingsView::tabs()[i].title.toStdString());
        // The tab buttons themselves are reached and chosen by key.
        view->tabButtons()[i]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view->tabButtons()[i], Qt::Key_Space);
        EXPECT_EQ(view->currentTab(), i);
        settleAll();
        // The caret's controls show once its group is opened, by key as well.
        if (auto *disclosure = view->pane(i)->findChild<QAbstractButton *>(QStringLiteral("caretDisclosure"))) {
            disclosure->setFocus(Qt::TabFocusReason);
            QTest::keyClick(disclosure, Qt::Key_Return);
            settleAll();
            // Searches the pane again after the turns above, since opening the group rebuilds it.
            ASSERT_TRUE(view->pane(i)->findChild<TolmSegmented *>());
            // The rebuilt group's disclosure keeps the keyboard and says it is expanded.
            QWidget *focus = QApplication::focusWidget();
            ASSERT_TRUE(focus);
            EXPECT_EQ(focus->objectName(), QStringLiteral("caretDisclosure"));
            const QAccessible::State state = QAccessible::queryAccessibleInterface(focus)->state();
            EXPECT_TRUE(state.expandable && state.expanded && !state.collapsed);
        }
        QStringList steppers;
        // Notes the steppers by name before the walk, because the walk presses keys that rebuild
        // the pane and would leave pointers to them stale. Hidden ones are left out, as Tab cannot
        // reach them.
        for (TolmStepper *stepper : view->pane(i)->findChildren<TolmStepper *>())
            if (stepper->isVisible())
                steppers << stepper->accessibleName();
        // Walks the whole window from where it stands and reports a line for each control. Role
        // 0x34 in the check below is the number of QAccessible::SpinBox, and the curly quotes are
        // part of the report's wording.
        const OrvelKit::KeyboardWalk walk = OrvelKit::walkWithKeys(view, options);
        const QString lines = walk.lines.join(u'\n');
        const std::string report = lines.toStdString();
        EXPECT_TRUE(walk.ok()) << report;
        // A stepper is one stop, stepped by the arrows; its buttons are none of their own.
        for (const QString &stepper : std::as_const(steppers))
            EXPECT_TRUE(lines.contains(QStringLiteral("operated: TolmStepper role 0x34 \u201c%1\u201d").arg(stepper)))
                << stepper.toStdString();
        EXPECT_FALSE(lines.contains(QStringLiteral("\u201cIncrease "))) << report;
        // More than the pane buttons: the pane's own controls are walked.
        EXPECT_GT(walk.reached.size(), TolmSettingsView::tabs().size() + 1) << report;
    }
    view->close();
    settleAll();
    // The windows the walk opened (the acknowledgements, say) go with it.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (!windowsBefore.contains(window) && !window->parentWidget() && window != view)
            window->deleteLater();
    // Delivers the deletions just queued, so no window of this test is left for the next one.
    settleAll();
}

// Drawn choices act as radio buttons do: Tab stops on the chosen one, the arrows choose the next
// (round from the end, past disabled ones), and the keyboard stays on the choice while the pane
// is rebuilt around it.
TEST_F(SettingsTest, SegmentsAreChosenWithTheArrowsAndKeepTheKeyboard)
{
    const TolmSettingsStore store;
    store.setValue(caretShape, QStringLiteral("bar"));
    TolmAppearanceTab pane(true);
    pane.show();
    // Without an active window no widget has the focus, and the key presses below are aimed at
    // whichever widget has it.
    QApplication::setActiveWindow(&pane);
    settleAll();
    // Finds the picker by its accessible name on each call and skips hidden ones, so that a copy
    // on its way out during a rebuild is not taken for the current one.
    const auto caretShapes = [&pane]() -> TolmSegmented * {
        for (auto *segmented : pane.findChildren<TolmSegmented *>())
            if (segmented->accessibleName() == QLatin1String("Caret shape") && !segmented->isHidden())
                return segmented;
        return nullptr;
    };
    TolmSegmented *shapes = caretShapes();
    ASSERT_TRUE(shapes);
    const QList<QAbstractButton *> segments = shapes->segments();
    ASSERT_GE(segments.size(), 3);
    // Just the chosen segment is a Tab stop, so Tab enters the group at the current choice and
    // leaves it with the next press.
    for (QAbstractButton *segment : segments)
        EXPECT_EQ(bool(segment->focusPolicy() & Qt::TabFocus), segment->isChecked()) << segment->text().toStdString();
    QAbstractButton *chosen = segments[*shapes->selectedIndex()];
    chosen->setFocus(Qt::TabFocusReason);
    const QString first = store.string(caretShape);
    QStringList seen{first};
    // As many presses as there are segments lead once round: with three shapes the third press
    // wraps from the last to the first. The list then holds one entry more than there are shapes,
    // with the first shape at both ends.
    for (int i = 0; i < segments.size(); ++i) {
        // The target is asked for on each turn, because choosing a shape rebuilds the pane and may
        // delete the segment that had the keyboard. From the earlier list of segments only the
        // number is used from here on.
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        QTest::keyClick(focus, Qt::Key_Right);
        settleAll();
        seen << store.string(caretShape);
        auto *now = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
        ASSERT_TRUE(now);
        EXPECT_TRUE(now->isChecked());
        // The focus must still be inside this pane; a rebuild that dropped it could otherwise have
        // passed it to another window.
        EXPECT_TRUE(pane.isAncestorOf(now));
    }
    // Once round: every shape chosen in turn, and back at the first.
    EXPECT_EQ(seen.last(), first);
    // As many different shapes as segments means that none was skipped or repeated on the way
    // round.
    EXPECT_EQ(QSet<QString>(seen.begin(), seen.end()).size(), segments.size()) << seen.join(u' ').toStdString();
    // From the first segment Left wraps to the last one, so the stored shape has to differ again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    settleAll();
    EXPECT_NE(store.string(caretShape), first);
    // Space on the chosen segment keeps it chosen.
    const QString last = store.string(caretShape);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settleAll();
    EXPECT_EQ(store.string(caretShape), last);
    EXPECT_TRUE(qobject_cast<QAbstractButton *>(QApplication::focusWidget())->isChecked());
}

// A change made in the window reaches an open document window without a restart.
TEST_F(SettingsTest, EveryChangeReachesAnOpenDocumentWindow)
{
    TolmDocumentController &controller = TolmDocumentController::shared();
    // The controller builds its document windows through this function, so the test gets a real
    // document window with real editor services. The captured reference stays valid because the
    // controller is the shared one.
    controller.setWindowFactory([&controller](TolmDocumentObject *document) -> QWidget * {
        return new TolmDocumentWindow(document, controller, TolmEditorServices::documentWindow());
    });
    TolmDocumentObject *document = controller.newDocument(true);
    auto *window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(document));
    ASSERT_TRUE(window);
    TolmContentView *content = window->contentView();
    // A reference, not a copy: the checks below read the editor's current inputs through it after
    // every change.
    const TolmEditorInputs &inputs = content->editor()->inputs();
    const TolmSettingsStore store;

    // Pairs a key and its new value with a question to the open window. The values differ from the
    // defaults, so an input that ignored its key would fail.
    struct Case { QString key; QVariant value; std::function<bool()> seen; };
    const QList<Case> cases = {
        {theme, QStringLiteral("black"), [&] { return inputs.theme == TolmTheme::black; }},
        {fontSize, 20.0, [&] { return inputs.fontSize == 20.0; }},
        {measure, QStringLiteral("narrow"), [&] { return inputs.measureWidth == TolmMeasure::narrow; }},
        {writingFace, QStringLiteral("serif"), [&] { return inputs.face == TolmFace::serif; }},
        {caretShape, QStringLiteral("block"), [&] { return inputs.caret.shape == EditorCaretStyle::Shape::block; }},
        {caretColour, QStringLiteral("green"), [&] { return inputs.caret.colour == TolmCaret::Colour::green; }},
        {caretWeight, QStringLiteral("thin"), [&] { return inputs.caret.weight == EditorCaretStyle::Weight::thin; }},
        {caretBlink, QStringLiteral("off"), [&] { return inputs.caret.blink == EditorCaretStyle::Blink::off; }},
        {focusMode, true, [&] { return inputs.focusMode; }},
        {typewriterMode, true, [&] { return inputs.typewriterMode; }},
        {lineNumbers, false, [&] { return !inputs.lineNumbers; }},
        {showMarkdownSyntax, true, [&] { return inputs.showsSyntax; }},
        {autoPair, false, [&] { return !inputs.autoPair; }},
        {smartPunctuation, false, [&] { return !inputs.smartPunctuationEnabled; }},
        {vimKeys, true, [&] { return inputs.vimKeys; }},
        {matchSystem, true, [&] { return !AppearanceScope::explicitAppearance(window).has_value(); }},
        {highlightColour, QStringLiteral("blue"),
         [&] {
             // The highlight colour shows only in the style last used for highlighting, which is
             // updated later than the inputs. This case therefore waits, where the others are
             // expected to hold immediately.
             return TestSupport::waitUntil([&] {
                 const auto &style = content->editor()->coordinator()->lastHighlightedStyle;
                 return style && style->value<TolmEditorStyling::StyleKey>().highlightColour == HighlightColour::blue;
             });
         }},
    };
    // No event loop turn runs between the write and the check, so the inputs have to follow within
    // the write itself. The settings add up from case to case; matchSystem, for one, is tried
    // while the black theme is stored.
    for (const Case &c : cases) {
        store.setValue(c.key, c.value);
        EXPECT_TRUE(c.seen()) << c.key.toStdString();
    }
}

// Every pane drawn in every theme, on the window's neutral colour, its end reached by scrolling.
TEST_F(SettingsTest, ScreenshotsOfEveryPaneInEveryTheme)
{
    TolmSettingsView *view = TolmSettingsView::showWindow();
    for (TolmTheme t : TolmTheme::allCases()) {
        SCOPED_TRACE(t.rawValue().toStdString());
        defaults().setValue(theme, t.rawValue());
        t.install();
        for (int i = 0; i < TolmSettingsView::tabs().size(); ++i) {
            view->setCurrentTab(i);
            // Opens the caret group, so that its controls are in the picture and the pane has its
            // full length to scroll.
            if (auto *appearance = qobject_cast<TolmAppearanceTab *>(view->pane(i)))
                appearance->setCaretExpanded(true);
            // A picture taken while a rebuild or layout is still under way would differ from run
            // to run, so the pane has to come to rest first.
            ASSERT_TRUE(paneSettled(view->pane(i)));
            const QImage image = view->grab().toImage();
            // Makes a file name of the title: Writing Aids becomes writing-aids.
            const QString name = TolmSettingsView::tabs()[i].title.toLower().replace(' ', '-');
            SCOPED_TRACE(name.toStdString());
            TestSupport::saveArtifact(image, QStringLiteral("settings-%1-%2.png").arg(t.rawValue(), name));
            // The window's background is the neutral colour of its appearance; the pane's controls on it.
            const QColor neutral = TolmSettingsColours::neutral(TolmSettingsColours::of(view));
            // A point two pixels in from the lower left corner lies on the bare window and must
            // show the neutral colour exactly.
            EXPECT_EQ(image.pixel(2, image.height() - 2), neutral.rgb());
            // Counts the pixels in the pane's area that differ from the background. More than 1000
            // of them rule out a pane that was left blank.
            EXPECT_GT(TestSupport::inkPixels(image, TestSupport::rectIn(view, view->pane(i)), neutral), 1000);
            if (auto *scroll = view->pane(i)->findChild<QScrollArea *>(QStringLiteral("paneScroll"))) {
                QScrollBar *bar = scroll->verticalScrollBar();
                bar->setValue(bar->maximum());
                ASSERT_TRUE(paneSettled(view->pane(i)));
                const QImage end = view->grab().toImage();
                TestSupport::saveArtifact(end, QStringLiteral("settings-%1-%2-end.png").arg(t.rawValue(), name));
                // The picture must change exactly when there is something to scroll; with a range
                // of 0 the two have to be identical.
                EXPECT_EQ(end != image, bar->maximum() > 0);
                // Back to the top, so that the next theme starts its first picture there and not
                // at the end.
                bar->setValue(0);
            }
        }
    }
}

// A theme gives the window an appearance of its own, dark for black and light for white. Matching
// the system takes it away again, even though the white theme is still stored.
TEST_F(SettingsTest, TheWindowTakesTheThemesAppearanceOrTheSystems)
{
    TolmSettingsView *view = TolmSettingsView::showWindow();
    defaults().setValue(theme, QStringLiteral("black"));
    EXPECT_EQ(TolmSettingsColours::of(view), Appearance::dark);
    defaults().setValue(theme, QStringLiteral("white"));
    EXPECT_EQ(AppearanceScope::explicitAppearance(view), Appearance::light);
    defaults().setValue(matchSystem, true);
    EXPECT_FALSE(AppearanceScope::explicitAppearance(view).has_value());
}

// A switch is a check box to assistive technology and flips with Space or Return; one that cannot
// be flipped is disabled, so the keyboard passes it by.
TEST_F(SettingsTest, SwitchesFlipByKeyAndTellTheirState)
{
    for (const bool enabled : {true, false}) {
        bool on = false;
        // The switch keeps no state of its own here: it reads and writes the local flag through
        // the two functions, so the test sees directly whether a key flipped it.
        TolmSwitch toggle({[&on] { return on; }, [&on](const bool &v) { on = v; }}, TolmTheme::paper, enabled);
        toggle.setAccessibleName(QStringLiteral("Vim key bindings"));
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(&toggle);
        ASSERT_TRUE(access);
        EXPECT_EQ(access->role(), QAccessible::CheckBox);
        EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Vim key bindings"));
        EXPECT_EQ(toggle.isEnabled(), enabled);
        // When enabled, Space turns the flag on and Return turns it off again. When disabled, it
        // stays false throughout, and the accessible state must agree with the flag after each
        // press.
        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
            const bool was = on;
            QTest::keyClick(&toggle, key);
            EXPECT_EQ(on, enabled ? !was : was) << key;
            EXPECT_EQ(bool(access->state().checked), on);
        }
        // After two flips an enabled switch is off, so the press action leaves it on, while a
        // disabled one stays off. In both cases the flag ends up equal to enabled.
        access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(on, enabled);
    }
}

// Escape and Ctrl+W close the window; selection rings take the theme's accent; the pane button a
// new window focuses shows no ring, so only the chosen pane looks chosen.
TEST_F(SettingsTest, ClosesByEscapeAndCtrlWAndRingsInTheThemesAccent)
{
    // Each key gets a window opened afresh, since the first one has already closed it.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(QStringLiteral("Ctrl+W"))}) {
        TolmSettingsView *view = TolmSettingsView::showWindow();
        QApplication::setActiveWindow(view);
        ASSERT_TRUE(QTest::qWaitForWindowActive(view));
        settle();
        // Sends the keys to the focused control where there is one, which shows that closing works
        // from inside a pane and not just from the window itself.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : view;
        QTest::keySequence(target, key);
        settle();
        EXPECT_FALSE(view->isVisible()) << key.toString().toStdString();
        settleAll();
    }

    for (TolmTheme theme : TolmTheme::allCases()) {
        // The loop variable hides the settings key called theme, so the key is named through
        // TolmTheme here.
        UserDefaults::standard().setValue(TolmTheme::defaultsKey, theme.rawValue());
        EXPECT_EQ(TolmSettingsColours::accent(theme.appearance()), theme.palette().accent) << theme.rawValue().toStdString();
    }
    UserDefaults::standard().remove(TolmTheme::defaultsKey);

    TolmSettingsView *view = TolmSettingsView::showWindow();
    QApplication::setActiveWindow(view);
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    settle();
    QAbstractButton *appearance = view->tabButtons()[0];
    // The reason given with the focus decides whether a ring is drawn. This is the reason Qt uses
    // when a window becomes active, not when someone presses Tab.
    appearance->setFocus(Qt::ActiveWindowFocusReason);
    const QImage chosen = appearance->grab().toImage();
    QTest::mouseClick(view->tabButtons()[1], Qt::LeftButton);
    settle();
    const QImage unchosen = appearance->grab().toImage();
    // Not chosen any more, it is drawn as the other unchosen buttons are: no ring left behind.
    view->tabButtons()[2]->setFocus(Qt::ActiveWindowFocusReason);
    // Being chosen has to be visible at all, or the comparisons after this would prove nothing.
    EXPECT_NE(chosen, unchosen);
    appearance->setFocus(Qt::ActiveWindowFocusReason);
    // Given the focus by window activation, the unchosen button must look just as it does without
    // it.
    EXPECT_EQ(appearance->grab().toImage(), unchosen);
    // The focus goes to another button first, because setting it on a widget that already has it
    // would not deliver the new reason.
    view->tabButtons()[1]->setFocus(Qt::BacktabFocusReason);
    appearance->setFocus(Qt::BacktabFocusReason);
    // Reached by the keyboard, the same button has to look different, so that someone moving with
    // Tab can see where they are.
    EXPECT_NE(appearance->grab().toImage(), unchosen);
    view->close();
    settleAll();
}
