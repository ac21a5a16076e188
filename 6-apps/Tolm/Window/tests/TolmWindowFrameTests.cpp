/*
 * Checks that document windows open at a default size, step away from the last saved frame while
 * another is open, and otherwise reopen exactly on it. The frame passes from window to window
 * through one user-defaults key, so the fixture clears that key around each test.
 */
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditorServices.h"
#include "Tolm/Window/TolmWindowFrame.h"

#include "Platform/UserDefaults.h"
#include "TolmTestWindows.h"
#include "UIComponents/WindowFrameStore.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>

namespace {
class TolmWindowFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().remove(TolmWindowFrame::key);
        // An earlier test's focus-mode switch may still be suppressing saves on the real clock.
        WindowFrameStore::suppressSaves(0);
        controller.setWindowFactory([this](TolmDocumentObject *document) -> QWidget * {
            return new TolmDocumentWindow(document, controller, TolmEditorServices::documentWindow());
        });
    }
    void TearDown() override
    {
        // Windows go first and the key last, so a frame stored during closing cannot leak into the
        // next test.
        controller.closeAll();
        discardTolmWindows();
        UserDefaults::standard().remove(TolmWindowFrame::key);
    }
    QWidget *open()
    {
        QWidget *window = controller.windowFor(controller.newDocument(true));
        // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return window;
    }
    TolmDocumentController controller;
};
}

TEST_F(TolmWindowFrameTest, DocumentWindowsOpenCascadeAndComeBackWhereTheyWere)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget *first = open();
    // The first window asks for 860 × 800, centred, smaller on a smaller screen.
    const QSize expected(std::min(860, area.width()), std::min(800, area.height()));
    EXPECT_EQ(first->size(), expected);
    EXPECT_EQ(first->minimumSize(), QSize(480, 420));
    EXPECT_TRUE(WindowFrameStore::isAdopted(first));

    first->setGeometry(area.x() + 10, area.y() + 10, 600, 450);
    WindowFrameStore::save(first, TolmWindowFrame::key, TolmWindowFrame::minimumSize);
    QWidget *second = open();
    // The saved origin of +10 moves by 22 each way to +32, and the size carries over.
    EXPECT_EQ(second->geometry(), QRect(area.x() + 32, area.y() + 32, 600, 450));

    // Closing both and opening one restores the frame of the window closed last.
    second->move(area.x() + 50, area.y() + 40);
    controller.closeAll();
    QCoreApplication::processEvents();
    QWidget *third = open();
    // No window is left open, so no 22-point step is added to +50, +40.
    EXPECT_EQ(third->geometry(), QRect(area.x() + 50, area.y() + 40, 600, 450));
}
