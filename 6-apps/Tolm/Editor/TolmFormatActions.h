#pragma once

#include "VarneCore/Editing/MarkdownTableCommand.h"

#include <optional>

class TableChrome;
class TolmTextView;

// The services behind the text view's formatting actions that ask before they edit: the link
// sheet, the table size picker and the table chrome. A sheet or popup answers later; its edit is
// written only while the text under the range it was opened for is unchanged.
namespace TolmFormatActions {

// Opens the link sheet for the selection; the answer replaces the link or the selection.
bool presentLinkSheet(TolmTextView &view);
// Opens the table size picker under the caret; the answer inserts an empty table there.
bool presentTableSize(TolmTextView &view);
// A table command at `offset` (the caret moves there first) or at the selection.
void runTableCommand(TolmTextView &view, MarkdownTableCommand command, std::optional<qsizetype> offset);

// Lays the table chrome over the text view, its commands run as runTableCommand.
TableChrome *installTableChrome(TolmTextView &view);

} // namespace TolmFormatActions
