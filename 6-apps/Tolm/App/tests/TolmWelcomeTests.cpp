/*
 * Checks the welcome window: the recent files it offers, its growth into a document window, its
 * keyboard use and its part in deciding when the application quits. Recent paths go from the
 * shared document controller into the rows that show() builds, and choosing a row or button leads
 * back to the controller, which opens the document. Each show() builds a new window, so views and
 * rows must be fetched again afterwards. The controller, the standard settings and the welcome
 * window are shared by the process, so the fixture resets them around each test.
 */
#include "Tolm/App/TolmApp.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditorServices.h"
#include "Tolm/App/TolmWelcome.h"
#include "Tolm/App/TolmWelcomeView.h"
#include "Tolm/Window/TolmWindowFrame.h"

#include "Platform/UserDefaults.h"
#include "Themes/AccessibilitySettings.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"
#include "UIComponents/WindowFrameStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Standard settings persist and the shared controller outlives a test, so state is cleared both
// before, against leftovers of an interrupted run, and after.
class TolmWelcomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().remove(TolmDocumentController::recentDocumentsKey);
        UserDefaults::standard().remove(TolmWindowFrame::key);
        UserDefaults::standard().remove(TolmTheme::defaultsKey);
    }
    void TearDown() override
    {
        TolmDocumentController &controller = TolmDocumentController::shared();
        // Set first, because closeAll() may ask about unsaved text, and a cancelling answer left
        // by a test would keep documents open.
        controller.prompts().closeUnsaved = closeWithoutSaving;
        controller.closeAll();
        // A factory left in place would go on making windows for documents in later tests.
        controller.setWindowFactory(nullptr);
        discardTolmWindows();
        // Cleared after the windows are gone, since closing them could store values such as the
        // frame again.
        UserDefaults::standard().remove(TolmDocumentController::recentDocumentsKey);
        UserDefaults::standard().remove(TolmWindowFrame::key);
        UserDefaults::standard().remove(TolmTheme::defaultsKey);
        UserDefaults::standard().remove(AccessibilitySettings::reduceMotionKey);
    }

    // Creates a real file, because the recent list leaves out paths that don't exist. The file is
    // closed when this returns, so its contents are on disk by the time the caller uses the path.
    QString touch(const QString &name)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("# note\n");
        return file.fileName();
    }

    // GoogleTest builds a new fixture for each test, so each gets its own folder, deleted along
    // with its files at the end.
    QTemporaryDir dir;
};

// Looks the view up anew on every call and gives null without a window. A pointer kept from before
// another show() belongs to the replaced window.
TolmWelcomeView *welcomeView()
{
    return TolmWelcome::window() ? TolmWelcome::window()->findChild<TolmWelcomeView *>() : nullptr;
}

} // namespace

TEST_F(TolmWelcomeTest, RecentFilesAreTheFirstFiveThatExist)
{
    QStringList paths;
    for (int i = 0; i < 7; ++i)
        paths << touch(QStringLiteral("n%1.md").arg(i));
    // Seven exist, so the cut to five is what shortens the list.
    EXPECT_EQ(TolmWelcome::recents(paths), paths.mid(0, 5));
    // Missing files are dropped before the cut to five: without 1 and 3, files 5 and 6 move up.
    // Cutting first would leave only 0, 2 and 4.
    QFile::remove(paths[1]);
    QFile::remove(paths[3]);
    EXPECT_EQ(TolmWelcome::recents(paths), (QStringList{paths[0], paths[2], paths[4], paths[5], paths[6]}));
    EXPECT_EQ(TolmWelcome::recents({dir.filePath(QStringLiteral("gone.md"))}), QStringList());
}

TEST_F(TolmWelcomeTest, ShowingTwiceLeavesOneWelcomeWindow)
{
    TolmWelcome::show();
    // The second show() may delete this window. The guarded pointer then reads null, which still
    // differs from the new window.
    QPointer<QWidget> first = TolmWelcome::window();
    TolmWelcome::show();
    QCoreApplication::processEvents();
    EXPECT_NE(TolmWelcome::window(), first.data());
    EXPECT_TRUE(!first || !first->isVisible());
    int visible = 0;
    // Adds 1 for each visible welcome window and skips other top-level widgets left by the test
    // program.
    for (QWidget *window : QApplication::topLevelWidgets())
        visible += qobject_cast<TolmWelcome::WelcomeWindow *>(window) && window->isVisible();
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(TolmWelcome::window()->width(), TolmWelcomeView::width);
    EXPECT_EQ(TolmWelcome::window()->windowTitle(), QStringLiteral("Tolm"));
    // Closing only hides it.
    TolmWelcome::window()->close();
    QCoreApplication::processEvents();
    ASSERT_TRUE(TolmWelcome::window());
    EXPECT_FALSE(TolmWelcome::window()->isVisible());
}

TEST_F(TolmWelcomeTest, TheViewFollowsTheRecentList)
{
    TolmWelcome::show();
    TolmWelcomeView *view = welcomeView();
    ASSERT_TRUE(view);
    // SetUp removed the stored list, so this is the first-run state, with the heading that goes
    // with it. Once there are recent files, the heading below changes.
    EXPECT_TRUE(view->recentRows().isEmpty());
    EXPECT_EQ(view->tipsHeadingLabel()->text(), QStringLiteral("Make yourself at home"));
    EXPECT_EQ(view->versionLabel()->text(), QStringLiteral("Version dev"));
    EXPECT_EQ(view->button(TolmWelcomeView::Door::newDocument)->title(), QStringLiteral("New Document"));
    EXPECT_EQ(view->button(TolmWelcomeView::Door::open)->title(), QStringLiteral("Open\u2026"));
    EXPECT_TRUE(view->button(TolmWelcomeView::Door::newDocument)->isProminent());

    const QString a = touch(QStringLiteral("alpha.md"));
    const QString b = touch(QStringLiteral("beta.txt"));
    // The last file noted comes first, so beta.txt is expected at the top.
    TolmDocumentController::shared().noteNewRecentDocument(a);
    TolmDocumentController::shared().noteNewRecentDocument(b);
    TolmWelcome::show();
    // show() replaced the window, so the earlier view pointer must not be used again.
    view = welcomeView();
    ASSERT_EQ(view->recentRows().size(), 2);
    EXPECT_EQ(view->recentRows().first()->toolTip(), b);
    EXPECT_EQ(view->recentRows().first()->accessibleName(), QStringLiteral("Open beta.txt"));
    EXPECT_EQ(view->tipsHeadingLabel()->text(), QStringLiteral("A little help getting started"));
    view->setHovering(a);
    EXPECT_EQ(view->hovering(), a);
}

TEST_F(TolmWelcomeTest, TheDocumentFrameIsTheStoredOneOrCentred)
{
    // Positions are given relative to the usable screen area, so the expectations hold for
    // whatever screen the test runs on.
    const QRectF area = QGuiApplication::primaryScreen()->availableGeometry();
    // Writes the frame through WindowFrameStore, in the text form that documentFrame() reads.
    const auto store = [](const QRectF &frame) {
        UserDefaults::standard().setValue(TolmWindowFrame::key, WindowFrameStore::rectString(frame));
    };
    // Fits the screen and is wide enough, so it comes back unchanged.
    store(QRectF(area.x() + 40, area.y() + 30, 500, 450));
    EXPECT_EQ(TolmWelcome::documentFrame(nullptr), QRectF(area.x() + 40, area.y() + 30, 500, 450));
    // Larger than the screen and above it: fitted into the screen, as the document window is.
    store(QRectF(area.x() + 40, area.y() - 60, area.width() + 300, 480));
    EXPECT_EQ(TolmWelcome::documentFrame(nullptr), QRectF(area.x(), area.y(), area.width(), 480));
    // A width of 400 is refused although 500 passed above, so the default applies: 860 by 800,
    // limited to the screen and centred. On an area of 800 by 600 that would be the whole area.
    store(QRectF(40, 30, 400, 700)); // too narrow
    const QRectF frame = TolmWelcome::documentFrame(nullptr);
    EXPECT_EQ(frame.size(), QSizeF(std::min(860.0, area.width()), std::min(800.0, area.height())));
    EXPECT_EQ(frame.center(), area.center());
}

TEST_F(TolmWelcomeTest, NewDocumentGrowsTheWelcomeWindowIntoTheDocumentWindow)
{
    TolmDocumentController &controller = TolmDocumentController::shared();
    controller.setWindowFactory([&controller](TolmDocumentObject *document) -> QWidget * {
        return new TolmDocumentWindow(document, controller, TolmEditorServices::documentWindow());
    });
    // A known stored frame gives the growth a fixed goal, which is compared with the finished
    // window's geometry.
    UserDefaults::standard().setValue(TolmWindowFrame::key, QStringLiteral("{{20, 10}, {700, 500}}"));
    TolmWelcome::show();
    // The growth starts from the welcome window on screen, so that window has to be really shown
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(TolmWelcome::window()));

    TolmWelcome::newDocument();
    EXPECT_TRUE(TolmWelcome::isGrowing());
    // The growth runs over time on the event loop. Until it ends, the window's final geometry and
    // opacity can't be relied on.
    ASSERT_TRUE(TestSupport::waitUntil([] { return !TolmWelcome::isGrowing(); }, 3000));
    EXPECT_FALSE(TolmWelcome::window()->isVisible());
    ASSERT_EQ(controller.documents().size(), 1);
    QWidget *window = controller.windowFor(controller.documents().first());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->geometry(), QRect(20, 10, 700, 500));
    // The hand-over must not leave the document window partly transparent.
    EXPECT_EQ(window->windowOpacity(), 1.0);

    // With reduced motion the action simply runs and the welcome window stays until a document
    // window takes over.
    UserDefaults::standard().setValue(AccessibilitySettings::reduceMotionKey, true);
    TolmWelcome::show();
    const QString file = touch(QStringLiteral("chosen.md"));
    TolmWelcome::open(file);
    EXPECT_FALSE(TolmWelcome::isGrowing());
    // Read without waiting: with reduced motion, open() has opened the document by the time it
    // returns.
    EXPECT_EQ(controller.documents().size(), 2);
    EXPECT_TRUE(TolmWelcome::window()->isVisible());
    // No growth is under way, so this call does hide the window; its name gives the exception.
    TolmWelcome::dismissUnlessGrowing();
    EXPECT_FALSE(TolmWelcome::window()->isVisible());
}

TEST_F(TolmWelcomeTest, ReturnStartsANewDocument)
{
    TolmWelcome::show();
    QWidget *window = TolmWelcome::window();
    window->activateWindow();
    // Key events depend on focus, which the window has only once it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Without the animation the document exists as soon as the key has been handled, so the count
    // needs no wait.
    UserDefaults::standard().setValue(AccessibilitySettings::reduceMotionKey, true);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(TolmDocumentController::shared().documents().size(), 1);
}

// The welcome window in every theme: the page colour, with the card and its recent files drawn.
TEST_F(TolmWelcomeTest, ScreenshotsInEveryTheme)
{
    // One short and one overlong name, so the pictures also show how a row deals with text that
    // doesn't fit.
    TolmDocumentController::shared().noteNewRecentDocument(touch(QStringLiteral("Chapter one.md")));
    TolmDocumentController::shared().noteNewRecentDocument(
        touch(QStringLiteral("A rather long file name that will not fit on one row of the card.md")));
    for (TolmTheme theme : TolmTheme::allCases()) {
        // The theme must be stored before show(), which builds the window with the colours it
        // finds then.
        UserDefaults::standard().setValue(TolmTheme::defaultsKey, theme.rawValue());
        TolmWelcome::show();
        QWidget *window = TolmWelcome::window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        const QImage image = window->grab().toImage();
        TestSupport::saveArtifact(image, QStringLiteral("welcome-%1.png").arg(theme.rawValue()));
        // A point this close to the corner lies outside the card, so it shows the bare page
        // colour.
        EXPECT_EQ(image.pixelColor(4, 4), theme.palette().page);
        // The bare page would satisfy the colour check alone; this asks for a fair amount of
        // drawing in other colours too.
        EXPECT_GT(TestSupport::inkPixels(image, {}, theme.palette().page), 2000);
    }
}

TEST_F(TolmWelcomeTest, ClosingTheLastDocumentWindowQuitsUnlessTheWelcomeWindowShows)
{
    // A controller of its own keeps the documents counted here apart from the shared one.
    TolmDocumentController controller;
    openDocumentWindowsUnprompted(controller);
    QObject context;
    int quits = 0;
    // The quit action only counts, so the test program keeps running and can check each step.
    TolmApp::quitAfterLastDocument(controller, &context, [&] { ++quits; });
    const QString first = touch(QStringLiteral("first.md"));
    ASSERT_TRUE(controller.openDocument(first));
    TolmDocumentObject *last = controller.newDocument(true);
    ASSERT_TRUE(controller.closeDocument(controller.documentForPath(first)));
    // Gives the event loop a short turn, so a quit decided only after the close has returned would
    // be counted.
    QTest::qWait(10);
    EXPECT_EQ(quits, 0); // another window is still open

    // A close the writer cancels quits nothing.
    last->setText(QStringLiteral("unsaved"));
    controller.prompts().closeUnsaved = [](TolmDocumentObject &, QWidget *) {
        return TolmDocumentController::CloseAnswer::cancel;
    };
    EXPECT_FALSE(controller.closeDocument(last));
    QTest::qWait(10);
    EXPECT_EQ(quits, 0);

    controller.prompts().closeUnsaved = closeWithoutSaving;
    ASSERT_TRUE(controller.closeDocument(last));
    QTest::qWait(10);
    EXPECT_EQ(quits, 1);

    // With the welcome window up, the application stays.
    TolmWelcome::show();
    ASSERT_TRUE(controller.openDocument(first));
    ASSERT_TRUE(controller.closeDocument(controller.documentForPath(first)));
    QTest::qWait(10);
    // Still 1: the last document has closed again, but the visible welcome window holds the
    // application open.
    EXPECT_EQ(quits, 1);
}

// Every key the window shows works there, Tab reaches the buttons and each recent row, and Return
// or Space presses the one the keyboard is on.
TEST_F(TolmWelcomeTest, TheKeyboardReachesEveryButtonAndRow)
{
    // Each action adds a word, so one list shows both which actions ran and in what order.
    QStringList calls;
    TolmWelcomeView::Actions actions{[&] { calls << QStringLiteral("new"); }, [&] { calls << QStringLiteral("openFile"); },
                                     [&](const QString &path) { calls << QFileInfo(path).fileName(); },
                                     [&] { calls << QStringLiteral("settings"); }};
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Placed in a plain window without TolmWelcome, so what the keys do here comes from the view
    // itself.
    auto *view = new TolmWelcomeView(TolmTheme(TolmTheme::paper),
                                     {touch(QStringLiteral("first.md")), touch(QStringLiteral("second.md"))},
                                     actions, &window);
    layout->addWidget(view);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The ring shows where the keyboard put the focus, not on the button a new window focuses.
    WelcomeButton *newButton = view->button(TolmWelcomeView::Door::newDocument);
    newButton->setFocus(Qt::ActiveWindowFocusReason);
    const QImage quiet = newButton->grab().toImage();
    // Focus goes away and comes back, because setting it on the widget that already has it does
    // nothing and the new reason would be lost.
    view->button(TolmWelcomeView::Door::open)->setFocus(Qt::BacktabFocusReason);
    newButton->setFocus(Qt::BacktabFocusReason);
    EXPECT_NE(newButton->grab().toImage(), quiet);

    // Sends the key where a real keyboard would: to the focused widget, or to the window when
    // nothing has focus.
    const auto key = [&window](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(target, Qt::Key(k), modifiers);
    };

    key(Qt::Key_N, Qt::ControlModifier);
    key(Qt::Key_O, Qt::ControlModifier);
    key(Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(calls, QStringList({"new", "openFile", "settings"}));
    calls.clear();

    // Tab walks New, Open…, then the rows; the arrows move between rows.
    QList<QWidget *> reached;
    // Six presses leave room for a start anywhere in the chain, and the limit ends the loop if a
    // widget is never reached. Only new widgets are added, so the order isn't checked, just that
    // all four turn up.
    for (int i = 0; i < 6 && reached.size() < 4; ++i) {
        key(Qt::Key_Tab);
        if (QWidget *focus = QApplication::focusWidget(); focus && !reached.contains(focus))
            reached << focus;
    }
    const QList<QWidget *> wanted = {view->button(TolmWelcomeView::Door::newDocument),
                                     view->button(TolmWelcomeView::Door::open), view->recentRows()[0],
                                     view->recentRows()[1]};
    EXPECT_TRUE(std::all_of(wanted.begin(), wanted.end(), [&](QWidget *w) { return reached.contains(w); }));
    // Return on row 0 gives first.md, Down moves to row 1, and Space there gives second.md. The
    // focus is then set on the Open button, where Return gives openFile.
    view->recentRows()[0]->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), view->recentRows()[1]);
    key(Qt::Key_Space);
    view->button(TolmWelcomeView::Door::open)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    EXPECT_EQ(calls, QStringList({"first.md", "second.md", "openFile"}));
}

TEST_F(TolmWelcomeTest, KeysAloneOpenARecentDocument)
{
    TolmDocumentController &controller = TolmDocumentController::shared();
    openDocumentWindowsUnprompted(controller);
    // Without the animation, Return on the row has opened the document when keyClick() returns.
    UserDefaults::standard().setValue(AccessibilitySettings::reduceMotionKey, true);
    const QString path = touch(QStringLiteral("chapter.md"));
    // Noted first, so it ends up below chapter.md, and opening the first row can be told from
    // opening just any row.
    controller.noteNewRecentDocument(touch(QStringLiteral("older.md")));
    controller.noteNewRecentDocument(path);
    TolmWelcome::show();
    QWidget *window = TolmWelcome::window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QWidget *row = welcomeView()->recentRows().first();
    // Tab passes the buttons before it comes to the rows. The limit of four presses lets the check
    // below fail instead of looping forever.
    for (int i = 0; i < 4 && QApplication::focusWidget() != row; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), row);
    QTest::keyClick(row, Qt::Key_Return);
    ASSERT_EQ(controller.documents().size(), 1);
    // Compares the full path, so it confirms that the row opened its own file and not a new, empty
    // document.
    EXPECT_EQ(controller.documents().first()->filePath(), path);
    controller.setWindowFactory(nullptr);
}
