#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Editing/EditorEdit.h"

#include <QString>

#include <iosfwd>
#include <optional>

// Pairs Markdown marks, brackets and straight double quotes as the writer types: an opening
// character gets its partner behind the caret, wraps a selection, steps over its own closing
// partner, doubles inside an empty pair; Backspace between an empty pair removes both halves.
namespace DelimiterPairing {

struct Outcome {
    enum class Kind {
        edit,      // apply `edit`
        moveCaret, // only put the caret at `caret`
    };
    Kind kind = Kind::edit;
    EditorEdit edit;
    qsizetype caret = 0;

    static Outcome makeEdit(EditorEdit edit) { return {Kind::edit, std::move(edit), 0}; }
    static Outcome makeMoveCaret(qsizetype caret) { return {Kind::moveCaret, {}, caret}; }

    bool operator==(const Outcome &) const = default;
};

// `character` is what was typed; only a single UTF-16 unit takes part.
std::optional<Outcome> typed(const QString &character, const QString &text, TextRange selection);
std::optional<EditorEdit> backspace(const QString &text, TextRange selection);
// Whether the character typed at a caret lengthens a run of its mark to three or more where a
// fence, a rule or a heading underline may begin: it is written as typed, so nothing else (the
// step over a hidden closing mark) may take the keystroke first.
bool makesMarkRun(const QString &character, const QString &text, TextRange selection);

// Whether the run of the mark `character` at a caret opens a construct that closes later in its
// paragraph: a mark typed there is the writer's, never a closing one to step over.
bool opensConstructAt(const QString &character, const QString &text, TextRange selection);

void PrintTo(const Outcome &outcome, std::ostream *os);

} // namespace DelimiterPairing
