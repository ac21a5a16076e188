#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Editing/InlineWrapCommand.h"
#include "VarneCore/Markdown/HighlightColour.h"

#include <QString>

#include <iosfwd>
#include <optional>

// What a highlight-colour control asks for: a colour (none means a plain highlight) or removal.
struct HighlightPick {
    enum class Kind : quint8 { colour, remove };

    Kind kind = Kind::colour;
    std::optional<HighlightColour> chosenColour; // for `colour`

    static HighlightPick colour(std::optional<HighlightColour> colour) { return {Kind::colour, colour}; }
    static HighlightPick remove() { return {Kind::remove, std::nullopt}; }

    bool operator==(const HighlightPick &) const = default;
};
void PrintTo(const HighlightPick &pick, std::ostream *os);

// Reads and changes the colour of the highlight ("==…==") around a selection: the colour is a
// coloured-circle emoji right after the opening marks.
namespace HighlightColourCommand {

// The highlight around a selection.
struct Found {
    TextRange range;                      // both "==" marks included
    TextRange inner;                      // between the marks
    std::optional<TextRange> emoji;       // the colour emoji right after the opening marks
    std::optional<HighlightColour> colour; // none exactly when `emoji` is none

    bool operator==(const Found &) const = default;
};

struct State {
    enum class Kind : quint8 { coloured, none, plain };

    Kind kind = Kind::none;
    HighlightColour colourValue; // for `coloured`

    static State coloured(HighlightColour colour) { return {Kind::coloured, colour}; }
    static State none() { return {Kind::none, HighlightColour::standard}; }
    static State plain() { return {Kind::plain, HighlightColour::standard}; }

    // The pick a control shows as selected: coloured → that colour, plain → colour(none).
    std::optional<HighlightPick> pick() const;

    bool operator==(const State &other) const
    {
        return kind == other.kind && (kind != Kind::coloured || colourValue == other.colourValue);
    }
};
void PrintTo(const State &state, std::ostream *os);

std::optional<Found> highlight(TextRange selection, const QString &text);
State state(TextRange selection, const QString &text);

// Recolours the highlight around the selection, or highlights the selection with `colour`;
// none when nothing is to be done.
std::optional<InlineWrapCommand::Result> apply(std::optional<HighlightColour> colour, const QString &text,
                                               TextRange selection);
// Takes away the highlight around the selection (marks and emoji), keeping its text.
std::optional<InlineWrapCommand::Result> remove(const QString &text, TextRange selection);
std::optional<InlineWrapCommand::Result> perform(const HighlightPick &pick, const QString &text, TextRange selection);

} // namespace HighlightColourCommand
