#pragma once
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/Editor/TolmEditorServices.h"
#include "Tolm/App/TolmWelcome.h"

#include <QApplication>
#include <QFileDialog>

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
