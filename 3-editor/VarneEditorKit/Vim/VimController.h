#pragma once

#include "VarneEditorKit/Vim/VimEngine.h"

#include <QString>

#include <functional>
#include <optional>

class EditorTextEdit;
class QKeyEvent;

// Connects an editable text view to a VimEngine: key presses become VimKeys, and the engine's
// answer is carried out on the view (its one edit through the view's edit road, the selection,
// undo, redo, opening find). Yanks stay in the engine's register, never on the clipboard.
//
// On this desktop Control is also the platform's command key: Control-R and Control-[ are vim's,
// every other Control chord (save, copy, undo ...) goes to the window as a command key.
class VimController
{
public:
    VimController() = default;

    const VimEngine &engine() const { return m_engine; }
    std::function<void(VimEngine::Mode)> onModeChange;
    std::function<void()> undo;
    std::function<void()> redo;
    // Opens the window's find bar.
    std::function<void()> openSearch;

    void reset();
    // True when the key was consumed.
    bool handle(QKeyEvent *event, EditorTextEdit &view);
    // The key as the engine reads it; none for a press that is only a modifier.
    static std::optional<VimKey> key(const QKeyEvent &event);
    static QString label(VimEngine::Mode mode);

private:
    void announce();

    VimEngine m_engine;
    std::optional<VimEngine::Mode> m_announced;
};
