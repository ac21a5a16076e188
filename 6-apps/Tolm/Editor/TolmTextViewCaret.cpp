// The caret in the writer's shape, weight and blink.
#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/TextView/EditorCaretStyle.h"

namespace {

EditorCaretStyle::Style styleOf(const TolmCaret &caret)
{
    return {caret.shape, caret.weight, caret.blink};
}

} // namespace

void TolmTextView::applyCaretStyle()
{
    setCaretStyle(styleOf(m_caret));
}
