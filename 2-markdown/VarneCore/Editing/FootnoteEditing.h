#pragma once

#include "VarneCore/Editing/EditorEdit.h"

#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <iosfwd>
#include <optional>

// Markdown footnotes: a reference "[^label]" in the text and a definition line that starts with
// the reference and ":" at the very beginning of a line.
namespace FootnoteEditing {

struct Reference {
    QString label;
    TextRange range; // brackets included
    bool operator==(const Reference &) const = default;
};

struct Definition {
    QString label;
    TextRange markerRange; // from "[" through ":"
    qsizetype textStart = 0; // after the marker and the spaces and tabs that follow it
    bool operator==(const Definition &) const = default;
};

// What the footnote command does: apply an edit, or only move the selection.
struct Action {
    enum class Kind { edit, move };
    Kind kind = Kind::move;
    EditorEdit edit;   // for Kind::edit
    TextRange move;    // for Kind::move

    static Action makeEdit(EditorEdit edit) { return {Kind::edit, std::move(edit), {}}; }
    static Action makeMove(TextRange range) { return {Kind::move, {}, range}; }
    bool operator==(const Action &) const = default;
};

QList<Definition> definitions(QStringView text);
// Every reference except the one that opens a definition line.
QList<Reference> references(QStringView text);
// One more than the largest numeric label ("3", "+3", "007", "-2"), of any length; "1" when no
// label is a number.
QString nextLabel(QStringView text);

// A reference at the end of the selection and its empty definition at the end of the text;
// the caret ends up in the definition.
EditorEdit insert(QStringView text, TextRange selection);
// Where footnote navigation moves an empty selection: from a reference (its end included) to
// its definition's words, from a definition's line back after its first reference.
std::optional<TextRange> target(QStringView text, qsizetype caret);
Action insertOrNavigate(QStringView text, TextRange selection);
// Where a click on a footnote marker jumps.
std::optional<TextRange> clickTarget(QStringView text, qsizetype location);
// The reference under a position (not a definition's marker), for the hover card.
std::optional<Reference> reference(qsizetype location, QStringView text);
// The words of the label's definition as one line; none without a definition.
std::optional<QString> words(QStringView label, QStringView text);

} // namespace FootnoteEditing

void PrintTo(const FootnoteEditing::Reference &reference, std::ostream *os);
void PrintTo(const FootnoteEditing::Definition &definition, std::ostream *os);
void PrintTo(const FootnoteEditing::Action &action, std::ostream *os);
