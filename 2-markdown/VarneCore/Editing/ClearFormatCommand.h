#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Editing/InlineWrapCommand.h"

#include <QString>

#include <optional>

// Clear Formatting: takes emphasis, bold, strike-through, highlight, inline-code and underline marks
// out of the selection, and the block prefixes off the lines whose content it covers. Links,
// pictures, wiki links, tags, footnote references and a highlight's colour emoji stay.
namespace ClearFormatCommand {

// One replacement of the selected lines; none when nothing in the selection can be cleared.
// `renderedSelection`: the selection was made over text whose marks are hidden, so a selection
// covering a construct's visible text is first widened over its marks.
std::optional<InlineWrapCommand::Result> apply(const QString &text, TextRange selection,
                                               bool renderedSelection = false);

} // namespace ClearFormatCommand
