// A view's context menu left open while the mode switches or the window closes (a key the menu
// passed on): the view may go, but nothing of it is freed under the menu that still runs (the
// sanitizer build runs these too).
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Window/TolmContentView.h"

#include "Platform/UserDefaults.h"
#include "TestSupport.h"
#include "TolmTestWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

struct MenuWindow {
    TolmDocumentController controller;
    QTemporaryDir folder;
    QPointer<TolmDocumentWindow> window;

    explicit MenuWindow(const QString &mode)
    {
        openDocumentWindowsUnprompted(controller);
        UserDefaults::standard().setValue(modeKey, mode);
        const QString path = folder.filePath(QStringLiteral("menus.md"));
        TestSupport::writeFile(path, QByteArrayLiteral("# A title\n\nSome words in a paragraph, and *more* of them.\n\n"
                                                       "- an item\n- another\n"));
        if (auto file = controller.openDocument(path))
            window = qobject_cast<TolmDocumentWindow *>(controller.windowFor(*file));
        if (window && QTest::qWaitForWindowExposed(window))
            window->activateWindow();
    }
    ~MenuWindow()
    {
        controller.closeAll();
        discardTolmWindows();
        UserDefaults::standard().remove(modeKey);
    }

    // The widget the mode shows the text in, where its context menu opens.
    QWidget *shownText()
    {
        TolmContentView *content = window->contentView();
        if (content->mode() != EditorViewMode::read)
            return content->editor()->textView()->viewport();
        return shownReadingText(*window);
    }
};

} // namespace

TEST(TolmViewMenus, TheModeMaySwitchOrTheWindowCloseUnderAViewsMenu)
{
    struct Case {
        const char *name;
        QString mode;
        // The mode switched to from inside the menu; none: the window closes instead.
        std::optional<EditorViewMode> after;
    };
    const Case cases[] = {
        {"Read's page, then Source", QStringLiteral("read"), EditorViewMode::source},
        {"Read's page, then Write", QStringLiteral("read"), EditorViewMode::write},
        {"Read's page, then closed", QStringLiteral("read"), std::nullopt},
        {"Write's text, then Read", QStringLiteral("write"), EditorViewMode::read},
        {"Write's text, then closed", QStringLiteral("write"), std::nullopt},
        {"Source's text, then Read", QStringLiteral("source"), EditorViewMode::read},
        {"Source's text, then closed", QStringLiteral("source"), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MenuWindow w(c.mode);
        ASSERT_TRUE(w.window);
        QWidget *target = w.shownText();
        ASSERT_TRUE(target);
        const bool shown = insideContextMenu(target, QContextMenuEvent::Mouse, [&](QWidget *) {
            // What the menu bar's key does when the menu passes it on.
            if (c.after)
                w.window->contentView()->storeMode(*c.after);
            else
                w.window->close();
        });
        EXPECT_TRUE(shown);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        if (!c.after) {
            EXPECT_FALSE(w.window) << "the window stayed open";
            continue;
        }
        ASSERT_TRUE(w.window);
        EXPECT_EQ(w.window->contentView()->mode(), *c.after);
        // The window goes on: the new mode's text takes its own menu.
        QWidget *next = w.shownText();
        ASSERT_TRUE(next);
        EXPECT_TRUE(insideContextMenu(next, QContextMenuEvent::Mouse, [](QWidget *) {}));
    }
}
