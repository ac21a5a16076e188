#pragma once
#include "Tolm/TolmDocumentController.h"
#include "Tolm/TolmWelcome.h"

#include <QApplication>
#include <QFileDialog>

// Leaves no window behind for the next test: closes the shared controller's documents without
// asking, deletes welcome windows and file dialogs, and runs pending deletions.
inline void discardTolmWindows()
{
    TolmDocumentController &controller = TolmDocumentController::shared();
    auto prompt = controller.prompts().closeUnsaved;
    controller.prompts().closeUnsaved = [](TolmDocumentObject &, QWidget *) {
        return TolmDocumentController::CloseAnswer::dontSave;
    };
    controller.closeAll();
    controller.prompts().closeUnsaved = prompt;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (qobject_cast<TolmWelcome::WelcomeWindow *>(window) || qobject_cast<QFileDialog *>(window))
            window->deleteLater();
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
