#pragma once

#include <QList>
#include <QStringList>

class QWidget;

namespace OrvelKit {

// A walk through a window with key events alone, as a keyboard or screen-reader user makes it:
// Tab from control to control, each control's accessible role and name read, then each one
// operated by the key its kind answers (an arrow for sliders, groups and steppers, else Space).
struct KeyboardWalk {
    QList<QWidget *> controls;   // every visible, enabled control that takes Tab
    QList<QWidget *> reached;    // in the order Tab reached them
    QList<QWidget *> unreached;
    QList<QWidget *> unnamed;    // no accessible name or no role of their own
    QList<QWidget *> inert;      // a key changed nothing that shows
    QStringList lines;           // one line per control, for a person to read

    bool reachedAndNamed() const { return unreached.isEmpty() && unnamed.isEmpty(); }
    bool ok() const { return reachedAndNamed() && inert.isEmpty(); }
};

// `echo`: the object name of a label that shows what the window's controls did, if any.
KeyboardWalk walkWithKeys(QWidget *window, const QString &echo = QStringLiteral("echo"));

}
