#pragma once
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditorServices.h"
#include "Tolm/App/TolmWelcome.h"
#include "Tolm/Reading/TolmReadingView.h"
#include "Tolm/Window/TolmContentView.h"

#include "MarkdownReading/ReadingText.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>

// Where the writer's choice of Write, Read or Source is kept.
inline const QString modeKey = QStringLiteral("tolm.mode");

// The answer of a writer who never saves: closing a changed document discards it.
inline TolmDocumentController::CloseAnswer closeWithoutSaving(TolmDocumentObject &, QWidget *)
{
    return TolmDocumentController::CloseAnswer::dontSave;
}

// Documents open in their own windows and close without asking to save.
inline void openDocumentWindowsUnprompted(TolmDocumentController &controller)
{
    controller.setWindowFactory([&controller](TolmDocumentObject *document) -> QWidget * {
        return new TolmDocumentWindow(document, controller, TolmEditorServices::documentWindow());
    });
    controller.prompts().closeUnsaved = closeWithoutSaving;
}

// Leaves no window behind for the next test: closes the shared controller's documents without
// asking, deletes welcome windows and file dialogs, and runs pending deletions.
inline void discardTolmWindows()
{
    TolmDocumentController &controller = TolmDocumentController::shared();
    auto prompt = controller.prompts().closeUnsaved;
    controller.prompts().closeUnsaved = closeWithoutSaving;
    controller.closeAll();
    controller.prompts().closeUnsaved = prompt;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<TolmWelcome::WelcomeWindow *>(window) || qobject_cast<QFileDialog *>(window))
            window->deleteLater();
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opens the context menu of `target` for `reason` (a click, or the Menu key) and runs `inside`
// with the menu shown, inside the menu's own loop; whatever it leaves open closes after. Answers
// whether a menu was shown.
inline bool insideContextMenu(QWidget *target, QContextMenuEvent::Reason reason,
                              const std::function<void(QWidget *menu)> &inside)
{
    bool shown = false;
    QTimer::singleShot(0, [&shown, inside] {
        QWidget *menu = QApplication::activePopupWidget();
        shown = qobject_cast<QMenu *>(menu) != nullptr;
        if (menu)
            inside(menu);
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    const QPoint at(std::min(target->width() / 2, 40), std::min(target->height() / 2, 20));
    QContextMenuEvent event(reason, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    return shown;
}

// A text of Read's page in sight, once the page is built (it is, a moment after the switch).
inline ReadingText *shownReadingText(TolmDocumentWindow &window)
{
    for (int i = 0; i < 500; ++i) {
        if (TolmReadingView *page = window.contentView()->readingView())
            for (ReadingText *text : page->findChildren<ReadingText *>())
                if (text->isVisible())
                    return text;
        QTest::qWait(10);
    }
    return nullptr;
}
