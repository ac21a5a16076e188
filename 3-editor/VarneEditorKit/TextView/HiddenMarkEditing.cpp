/*
 * Applies the arrow and delete keys around hidden markers to the editor. Each key function takes
 * the collapsed caret, asks HiddenMarkCaret where to go or what to remove, and returns false when
 * a selection exists or no hidden marker is involved. Deletions then look for an inline pair left
 * empty at the new caret, so the caret must be set before that second step.
 */
#include "VarneEditorKit/TextView/HiddenMarkEditing.h"

#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/TextView/HiddenMarkCaret.h"

namespace HiddenMarkEditing {

namespace {

// Removes the range as one user edit; the caret goes to its start.
bool replace(TextRange range, EditorTextEdit &editor)
{
    return editor.replace(range, QString(), TextRange{range.location, 0});
}

void removeEmptyPair(EditorTextEdit &editor, const EmptiedPair &emptiedPair)
{
    // Caret and text are read afresh here, because the deletion just before has changed both.
    const qsizetype caret = editor.selectedRange().location;
    const auto pair = HiddenMarkCaret::emptyPair(caret, editor.text());
    if (!pair || !replace(pair->range, editor))
        return;
    if (emptiedPair)
        emptiedPair(pair->mark, pair->range.location);
}

// The caret when the selection is empty.
std::optional<qsizetype> caret(const EditorTextEdit &editor)
{
    const TextRange selection = editor.selectedRange();
    if (selection.length != 0)
        return std::nullopt;
    return selection.location;
}

} // namespace

bool moveRight(EditorTextEdit &editor)
{
    const auto b = caret(editor);
    if (!b)
        return false;
    const QString &text = editor.text();
    const AttributeStore &attributes = editor.attributes();
    // A plain step crosses the character at the caret and lands before the next one, so that one
    // is checked too: from 5 the step lands at 6, where a hidden character must not stop it.
    if (!HiddenMarkCaret::hidesAnything(*b, text, attributes) && !HiddenMarkCaret::isHidden(*b + 1, text, attributes))
        return false;
    editor.setSelectedRange({HiddenMarkCaret::right(*b, text, attributes), 0});
    return true;
}

bool moveLeft(EditorTextEdit &editor)
{
    const auto b = caret(editor);
    if (!b)
        return false;
    const QString &text = editor.text();
    const AttributeStore &attributes = editor.attributes();
    // Mirror of moveRight: from 5 a plain step lands at 4, and the character before that is 3, the
    // caret less 2.
    if (!HiddenMarkCaret::hidesAnything(*b, text, attributes) && !HiddenMarkCaret::isHidden(*b - 2, text, attributes))
        return false;
    editor.setSelectedRange({HiddenMarkCaret::left(*b, text, attributes), 0});
    return true;
}

bool deleteBackward(EditorTextEdit &editor, const EmptiedPair &emptiedPair)
{
    const auto b = caret(editor);
    if (!b)
        return false;
    const auto range = HiddenMarkCaret::backspaceRange(*b, editor.text(), editor.attributes());
    if (!range)
        return false;
    if (range->length > 0) {
        replace(*range, editor);
        removeEmptyPair(editor, emptiedPair);
    } else if (range->location != *b) {
        // The range is empty here, so it serves as the new caret.
        editor.setSelectedRange(*range);
    }
    return true;
}

bool deleteForward(EditorTextEdit &editor, const EmptiedPair &emptiedPair)
{
    const auto b = caret(editor);
    if (!b)
        return false;
    const auto range = HiddenMarkCaret::forwardDeleteRange(*b, editor.text(), editor.attributes());
    if (!range)
        return false;
    if (range->length > 0) {
        replace(*range, editor);
        // Hidden marks may lie between the caret and the removed range: with the caret at 5 and a
        // range starting at 7, replace leaves the caret at 7 and this brings it back to 5. A range
        // starting before the caret takes the caret with it.
        editor.setSelectedRange({std::min(range->location, *b), 0});
        removeEmptyPair(editor, emptiedPair);
    }
    return true;
}

} // namespace HiddenMarkEditing
