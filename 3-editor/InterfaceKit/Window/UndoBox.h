#pragma once
#include <QObject>

namespace OrvelKit {

// A shared object with no state and no operations; nothing in the kit registers with it.
class UndoBox : public QObject {
    Q_OBJECT
public:
    // The one instance, made on first use from whichever thread asks first.
    static UndoBox *shared();

private:
    UndoBox() = default;
};

}
