#pragma once

#include "VarneCore/Editing/MarkdownTableCommand.h"
#include "VarneCore/Markdown/BlockFormat.h"
#include "VarneCore/Markdown/InlineMark.h"

#include <QString>

#include <optional>

class TolmTextView;

// What the formatting controls ask of a text view, each as one undoable change through the
// view's replacement road. The sheet and the popup answer later: their edit is written only
// while the text under the range they were opened for is unchanged.
namespace TolmFormatActions {

void toggleInlineMark(TolmTextView &view, const InlineMark &mark);
// Toggles the format on the selected lines; the table format asks for a size first.
void toggleBlockFormat(TolmTextView &view, BlockFormat format);
// Puts the format on (never takes it off); the table format asks for a size first.
void setBlockFormat(TolmTextView &view, BlockFormat format);
// The link sheet in Write mode with hidden marks; an empty link typed in otherwise.
void insertLink(TolmTextView &view);
void chooseTableSize(TolmTextView &view);
void insertFootnote(TolmTextView &view);
// A template with its first "|" marking the caret; a block stands apart from the text before it.
void insertTemplate(TolmTextView &view, const QString &templ, bool isBlock);
// A table command at `offset` (the caret moves there first) or at the selection.
void tableCommand(TolmTextView &view, MarkdownTableCommand command, std::optional<qsizetype> offset);

// Lays the table chrome over every new editor and routes its commands here; the text view's
// slash menu gets its link and table-size actions. Once per process.
void installServices();

} // namespace TolmFormatActions
