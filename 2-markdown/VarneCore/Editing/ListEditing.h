#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Editing/EditorEdit.h"

#include <QString>
#include <QStringView>

#include <iosfwd>
#include <optional>

// Return, Backspace, Tab and Shift-Tab in Markdown lists and block quotes. Each rule answers one
// edit or nothing (the key then does its ordinary work); none acts inside a code block.
namespace ListEditing {

// What Return on a line continues with.
struct Continuation {
    enum class Kind {
        marker, // `marker` starts the next line: indentation, quote prefix and list marker
        end,    // an empty item or quote line: Return ends the structure
    };
    Kind kind = Kind::end;
    QString marker;

    static Continuation makeMarker(QString text) { return {Kind::marker, std::move(text)}; }
    static Continuation end() { return {Kind::end, {}}; }

    bool operator==(const Continuation &) const = default;
};

std::optional<EditorEdit> newline(const QString &text, TextRange selection);
std::optional<EditorEdit> backspace(const QString &text, TextRange selection);
// Tab when `deeper`, Shift-Tab otherwise.
std::optional<EditorEdit> indent(const QString &text, TextRange selection, bool deeper);

// What Return on this line (given without its line ending) continues with; none when the line is
// neither a list item nor a quote line.
std::optional<Continuation> continuation(QStringView line);

void PrintTo(const Continuation &continuation, std::ostream *os);

} // namespace ListEditing
