// The caret in the writer's shape, weight and blink.
#include "Tolm/TolmTextView.h"

#include "VarneEditorKit/EditorStyledCaret.h"

#include <QPainter>

EditorStyledCaret &TolmTextView::styledCaret()
{
    if (!m_styledCaret) {
        m_styledCaret = std::make_unique<EditorStyledCaret>(*this);
        m_styledCaret->colour = [this] { return m_insertionPointColor; };
        m_styledCaret->pageColour = [this] { return m_theme.palette().page; };
    }
    return *m_styledCaret;
}

EditorCaretBlinker &TolmTextView::caretBlinker()
{
    return styledCaret().blinker();
}

void TolmTextView::applyCaretStyle()
{
    styledCaret().setStyle(EditorCaretStyle::Style{m_caret.shape, m_caret.weight, m_caret.blink});
}

void TolmTextView::paintCaretOutsidePlatformPhase(QPainter &painter)
{
    // Only a styled caret of a focused, editable view.
    if (m_styledCaret)
        m_styledCaret->paintOutsidePlatformPhase(painter, hasFocus() && isEditable() && !hasMarkedText());
}
