#pragma once

#include "VarneCore/Markdown/InlineMark.h"

#include "Platform/TextRange.h"

#include <QStringView>

#include <optional>

class AttributeStore;

// Where the caret may rest and what the arrow and delete keys do around hidden Markdown markers
// (characters carrying varneHiddenMarker, whatever its value): the caret stays on the visible side
// of block prefixes and line-break backslashes, arrows step over hidden runs, and Backspace and
// forward delete act on the visible character beside them. Pure functions of the text and its
// attributes; `attributes` covers `text` exactly.
namespace HiddenMarkCaret {

// Where a collapsed caret at `location` rests.
qsizetype settled(qsizetype location, QStringView text, const AttributeStore &attributes);
// A caret just after a hidden line-break backslash moves before it.
qsizetype beforeLineBreak(qsizetype location, QStringView text, const AttributeStore &attributes);
// After a hidden line-break backslash at `from` and its line end; none when `from` is not one.
std::optional<qsizetype> pastLineBreak(qsizetype from, QStringView text, const AttributeStore &attributes);
qsizetype right(qsizetype from, QStringView text, const AttributeStore &attributes);
qsizetype left(qsizetype from, QStringView text, const AttributeStore &attributes);
// What Backspace removes when hidden characters lie before the caret (an empty range: nothing
// is removed and the caret goes to its location, as after a hidden fence line); none: the
// standard deletion.
std::optional<TextRange> backspaceRange(qsizetype at, QStringView text, const AttributeStore &attributes);
// The same for forward delete with hidden characters after the caret.
std::optional<TextRange> forwardDeleteRange(qsizetype at, QStringView text, const AttributeStore &attributes);

struct EmptyPair {
    TextRange range;
    InlineMark mark;
    bool operator==(const EmptyPair &) const = default;
};
// The inline pair whose opening ends and whose closing starts at the caret. Bold is tried before
// italic, so "****" is an empty bold pair.
std::optional<EmptyPair> emptyPair(qsizetype around, QStringView text);
// The inline pair whose hidden marks lie right around `range`, which deleting `range` would empty
// (a word deleted whole from bold): its range then holds the marks and `range`. None elsewhere.
std::optional<EmptyPair> emptiedBy(TextRange range, QStringView text, const AttributeStore &attributes);
// Whether one typed unit equals the hidden marker character at the caret, so typing steps over it.
bool overtypes(QStringView typed, qsizetype at, QStringView text, const AttributeStore &attributes);

// A selection made by the writer (Shift with the arrows, the mouse) with its ends moved so that it
// holds hidden markers whole and only with the text they belong to: an opening mark goes with the
// visible text after it, a closing mark or a line-break backslash with the text before it, a drawn
// block (a picture over its hidden source) whole or not at all. A line's block prefix goes with
// the line when the selection holds the line's end; a selection of whole lines ends before the
// next line's prefix, one that joins two lines takes it. An empty selection is answered as it is.
TextRange covering(TextRange selection, QStringView text, const AttributeStore &attributes);

// Where a caret the writer moved onto a drawn picture (a formula, a diagram, a block picture over
// its hidden source) rests, `forward` telling the way it went: a picture within a line is one
// step, so a caret inside its source goes to its start or end; a picture on lines of its own is
// passed whole, to the end of the line before it or the start of the line after it (its own edge
// where there is no such line). Elsewhere the location is answered as it is.
qsizetype besidePicture(qsizetype location, bool forward, QStringView text, const AttributeStore &attributes);

// Where a caret on a line the writer does not see (one hidden whole with nothing drawn over it:
// a code block's fence line, a setext heading's underline) rests, `forward` telling the way it
// went: at the start of the line after it, or the end of the line before it (the other way where
// there is no such line), so that what is typed goes where it shows. Elsewhere, and at the end of
// the text, the location is answered as it is.
qsizetype offUnseenLine(qsizetype location, bool forward, QStringView text, const AttributeStore &attributes);

// The drawn block on lines of its own (a picture over its hidden source) that nothing but line
// feeds parts from `location`: one ending before it (`before`) or one starting after it; none
// when there is other text between, or no such block.
std::optional<TextRange> drawnBlockBeside(qsizetype location, bool before, QStringView text,
                                          const AttributeStore &attributes);

// Text typed right at the edge of a drawn block's hidden source (its first character, or just
// past its last) would go into its fence: it goes in as a paragraph of its own beside the block.
// Answers what to insert in place of `typed` and the caret's offset in it; none elsewhere.
struct BesideBlock {
    QString text;
    qsizetype caret = 0;
};
std::optional<BesideBlock> typedBesideDrawnBlock(QStringView typed, qsizetype location, QStringView text,
                                                 const AttributeStore &attributes);

// What Backspace takes at `at` when the character before it is all that stands on a line parted
// from a drawn block by a blank line (as typing beside the block leaves it): the character with
// that block gap, so the text is as it was before the typing. None elsewhere.
std::optional<TextRange> besideBlockTakenBack(qsizetype at, QStringView text, const AttributeStore &attributes);
// What deleting a selection that is exactly a drawn block on lines of its own removes: the block
// with the line ends after it (before it, at the end of the text), so no blank lines stay where
// it stood. None for any other selection.
std::optional<TextRange> drawnBlockRemoval(TextRange selection, QStringView text, const AttributeStore &attributes);

bool isHidden(qsizetype index, QStringView text, const AttributeStore &attributes);
bool hidesAnything(qsizetype near, QStringView text, const AttributeStore &attributes);
// The hidden block marker sequence (heading, quote, callout, list, task) at the start of the
// line holding `location`, as (line start, run length).
std::optional<TextRange> blockPrefix(qsizetype location, QStringView text, const AttributeStore &attributes);

} // namespace HiddenMarkCaret
