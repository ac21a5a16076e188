#pragma once
#include "VarneEditorKit/EditorViewMode.h"

#include <QList>
#include <QString>
#include <functional>

// The window's mode control as segments: Write and Read, and Source while the window is in
// Source. The drawn title bar's switch and any platform tool bar read the same rules.
struct TolmModeSegments
{
    EditorViewMode mode;
    bool isEnabled = true;
    // Called with the mode the writer picked.
    std::function<void(EditorViewMode)> select;

    static QList<EditorViewMode> segments(EditorViewMode current);
    // "Write (Ctrl+1)": the label and the mode's menu key in the system's words.
    static QString tooltip(EditorViewMode mode);
    // The current mode's place among the segments, 0 when it is not there.
    int selectedIndex() const;
    // A click on a segment: another mode than the current one is handed to `select`.
    void choose(int index) const;
};
