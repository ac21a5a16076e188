#pragma once

#include <QList>
#include <QStringList>

#include <functional>

class QWidget;

namespace OrvelKit {

// A walk through a window with key events alone, as a keyboard or screen-reader user makes it:
// Tab from control to control, each control's accessible role and name read, then each one
// operated by the key its kind answers (an arrow for sliders, groups, steppers and radio-like
// buttons, else Space) and its effect looked for.
struct KeyboardWalk {
    QList<QWidget *> controls;   // every visible, enabled control that takes Tab, and every button
    QList<QWidget *> reached;    // in the order Tab reached them
    QList<QWidget *> unreached;
    QList<QWidget *> unnamed;    // no accessible name or no role of their own
    QList<QWidget *> inert;      // a key changed nothing that shows
    QStringList lost;            // gone or disabled before their turn to be operated
    QStringList lines;           // one line per control, for a person to read

    bool reachedAndNamed() const { return unreached.isEmpty() && unnamed.isEmpty(); }
    bool ok() const { return reachedAndNamed() && inert.isEmpty() && lost.isEmpty(); }
};

struct KeyboardWalkOptions {
    // The object name of a label that shows what the window's controls did, if any.
    QString echo = QStringLiteral("echo");
    // What else shows a control's effect (the settings a control writes, say).
    std::function<QString()> observe;
    // Puts things back after each control, so that each is operated from the same start.
    std::function<void()> reset;
};

KeyboardWalk walkWithKeys(QWidget *window, const KeyboardWalkOptions &options = {});

}
