#pragma once

#include "QStringPrinting.h"

#include "Platform/TextRange.h"
#include "VarneCore/Editing/EditorEdit.h"

#include <QString>

#include <optional>

// Texts with a caret written as "|", and edits applied to texts, for the editing-rule tests.
namespace EditingTestHelpers {

struct CaretText {
    QString text;
    qsizetype caret = 0;
    TextRange selection() const { return {caret, 0}; }
};

// «ab|c» → ("abc", 2). Without a "|" the caret is at the end.
inline CaretText withCaret(const QString &marked)
{
    const qsizetype caret = marked.indexOf(u'|');
    if (caret < 0)
        return {marked, marked.size()};
    QString text = marked;
    text.remove(caret, 1);
    return {text, caret};
}

// "a«bc»d" → ("abcd", {1, 2}); "ab|c" → ("abc", {2, 0}); neither mark: a caret at the end.
struct MarkedText {
    QString text;
    TextRange selection;
};

inline MarkedText marked(const QString &source)
{
    const qsizetype open = source.indexOf(QChar(0x00AB));
    const qsizetype close = source.indexOf(QChar(0x00BB));
    if (open >= 0 && close > open) {
        QString text = source;
        text.remove(close, 1);
        text.remove(open, 1);
        return {text, {open, close - open - 1}};
    }
    const CaretText caret = withCaret(source);
    return {caret.text, caret.selection()};
}

inline QString applied(const QString &text, TextRange range, const QString &replacement)
{
    QString result = text;
    result.replace(range.location, range.length, replacement);
    return result;
}

inline QString applied(const QString &text, const EditorEdit &edit)
{
    return applied(text, edit.range, edit.replacement);
}

// The text with "|" at the caret, or a selection shown as "«…»".
inline QString showingSelection(const QString &text, TextRange selection)
{
    QString result = text;
    if (selection.length == 0)
        return result.insert(selection.location, u'|');
    result.insert(selection.end(), QChar(0x00BB));
    return result.insert(selection.location, QChar(0x00AB));
}

// A key pressed in a marked text, and the marked text it leaves (none: the key is not the rule's).
struct KeyCase {
    const char16_t *input;
    std::optional<QString> expected;
};

inline std::optional<QString> afterEdit(const QString &text, const std::optional<EditorEdit> &edit)
{
    if (!edit)
        return std::nullopt;
    return showingSelection(applied(text, *edit), edit->selection);
}

} // namespace EditingTestHelpers
