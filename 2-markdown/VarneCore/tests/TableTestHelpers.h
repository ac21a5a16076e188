/*
 * Converts between marked strings and text with a selection, so table tests can show the caret in
 * their input and expected output. markedTable reads the marks, and showing and shown write them
 * back.
 */
#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Editing/MarkdownTableEditing.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// Texts for the table tests, where "|" belongs to the text: the caret is written "‸" (U+2038)
// and a selection "«…»".
namespace TableTestHelpers {

inline constexpr char16_t caretMark = 0x2038;

inline QString lines(std::initializer_list<const char16_t *> parts)
{
    QStringList list;
    for (const char16_t *part : parts)
        list.append(QString::fromUtf16(part));
    // Line feeds go between the parts only, so a text that ends in one needs an empty last part.
    return list.join(u'\n');
}

struct Marked {
    QString text;
    TextRange selection;
};

inline Marked markedTable(const QString &source)
{
    QString text = source;
    const qsizetype caret = text.indexOf(QChar(caretMark));
    if (caret >= 0) {
        text.remove(caret, 1);
        return {text, {caret, 0}};
    }
    const qsizetype open = text.indexOf(QChar(0x00AB));
    const qsizetype close = text.indexOf(QChar(0x00BB));
    if (open >= 0 && close > open) {
        // The closing mark goes first so that open stays valid. In "a«bc»d" the marks are at 1 and
        // 4, giving location 1 and length 2.
        text.remove(close, 1);
        text.remove(open, 1);
        return {text, {open, close - open - 1}};
    }
    // Without marks the caret stands at the end of the text.
    return {text, {text.size(), 0}};
}

inline QString showing(const QString &text, TextRange selection)
{
    QString result = text;
    if (selection.length == 0)
        return result.insert(selection.location, QChar(caretMark));
    // Inserted from the back, since the opening mark would shift the end.
    result.insert(selection.end(), QChar(0x00BB));
    return result.insert(selection.location, QChar(0x00AB));
}

inline std::optional<QString> shown(const std::optional<MarkdownTableEditing::Result> &result)
{
    if (!result)
        return std::nullopt;
    return showing(result->text, result->selection);
}

} // namespace TableTestHelpers
