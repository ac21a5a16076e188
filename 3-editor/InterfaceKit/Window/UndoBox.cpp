#include "InterfaceKit/Window/UndoBox.h"

#include <QCoreApplication>

namespace OrvelKit {

UndoBox *UndoBox::shared()
{
    // Made once, even when threads ask at the same time; kept for the life of the process.
    static UndoBox *const instance = [] {
        auto *box = new UndoBox;
        // Asked for first on another thread, it still belongs to the application's.
        if (QCoreApplication *application = QCoreApplication::instance())
            box->moveToThread(application->thread());
        return box;
    }();
    return instance;
}

}
