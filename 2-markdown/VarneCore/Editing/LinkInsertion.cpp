/*
 * Builds the edit that turns the selection, clamped to the text, into a link with an empty
 * destination.
 */
#include "VarneCore/Editing/LinkInsertion.h"

#include "VarneCore/Editing/EditingSupport.h"

using namespace Qt::StringLiterals;

namespace LinkInsertion {

EditorEdit edit(const QString &text, TextRange selection)
{
    selection = EditingSupport::clamped(selection, text.size());
    const QString selected = text.sliced(selection.location, selection.length);
    // The 3 steps over "[", "]" and "(": four units selected at 10 put the caret at 17.
    const qsizetype caret = selected.isEmpty() ? selection.location + 1 : selection.location + selected.size() + 3;
    return {selection, u"["_s + selected + u"]()"_s, {caret, 0}};
}

} // namespace LinkInsertion
