#pragma once

// What the keys ask of an editor text view, whatever key produced them (the platform's key
// bindings).
enum class EditorTextCommand {
    insertNewline,
    insertLineBreak,
    insertTab,
    insertBacktab,
    deleteBackward,
    deleteForward,
    moveLeft,
    moveRight,
    moveUp,
    moveDown,
    cancelOperation,
};
