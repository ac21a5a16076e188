#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Markdown/BlockFormat.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// Turns the lines under a selection into a block format (body text, headings, lists, tasks,
// quotes), or inserts a ready-made block (code block, divider, table) at the selection.
namespace BlockFormatCommand {

enum class Mode {
    set,    // always put the format on
    toggle, // take it off when every affected line already carries it
};

struct Result {
    QString text;          // the whole text after the change
    TextRange selection;   // in positions of `text`
    TextRange editedRange; // the stretch of the text passed in that is replaced
    QString replacement;   // what replaces it

    bool operator==(const Result &) const = default;
};

struct TableTemplate {
    QString text;
    TextRange selected; // relative to the start of `text`: the first header cell's text

    bool operator==(const TableTemplate &) const = default;
};

// Always answers a result; it may leave the text unchanged.
Result apply(BlockFormat format, const QString &text, TextRange selection, Mode mode = Mode::set);

// An empty table of the given size in place of the selection, "Column 1" selected.
Result insertTable(int columns, int rows, const QString &text, TextRange selection);
TableTemplate tableTemplate(int columns, int rows);

// The line endings to put before a block inserted at `location` so that a blank line separates
// it from the text before it. In a CRLF text the endings are CRLF.
QString blockGap(qsizetype location, QStringView text);
// The line endings to put after a block that ends at `location` so that a blank line separates
// it from the text after it; none at the text's end.
QString blockGapAfter(qsizetype location, QStringView text);
// What Backspace at `caret` takes when the character before it is all that stands on a line that
// a blank line parts from a block (as typing beside the block leaves it): that character with
// the block gap, so the text is as before the typing. `endsBlock(at)` tells whether a block ends
// at `at`, `startsBlock(at)` whether one starts there. None elsewhere.
std::optional<TextRange> typedBesideBlockTakenBack(QStringView text, qsizetype caret,
                                                   const std::function<bool(qsizetype)> &endsBlock,
                                                   const std::function<bool(qsizetype)> &startsBlock);

// The block format at the selection's start; none for body text and dividers.
std::optional<BlockFormat> currentFormat(const QString &text, TextRange selection);
// The same without a parse, for a caret within a line of a bullet item with text (fewer than
// four spaces in, no pipe, outside front matter) that no fence holds: only a list holds such a
// line, since an item with text interrupts a paragraph and neither a setext underline nor a table
// row follows it lazily. None where a parse must decide; the caller rules out fences.
std::optional<std::optional<BlockFormat>> bulletItemFormat(QStringView text, TextRange selection);
// How far in a line of a bullet item with text begins ("- ", "* " or "+ " fewer than four spaces
// in, not a thematic break, without a pipe); none for any other line. A line end may follow.
std::optional<qsizetype> bulletItemIndent(QStringView line);
bool isActive(BlockFormat format, const QString &text, TextRange selection);

// One line without its (outermost) block prefix.
QString stripped(QStringView line);
// One line carrying `format`'s prefix instead of its own.
QString setting(BlockFormat format, QStringView line);
// The UTF-16 length of a line's leading blanks and block prefix, nested quote and list prefixes
// included: «> > - a» counts 6.
qsizetype prefixLength(QStringView line);

} // namespace BlockFormatCommand
