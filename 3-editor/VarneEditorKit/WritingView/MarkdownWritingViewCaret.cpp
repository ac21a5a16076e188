// The writing view's caret look and context-menu hook.
#include "VarneEditorKit/WritingView/MarkdownWritingView.h"

std::optional<EditorCaretStyle::Style> MarkdownWritingView::caretStyle() const
{
    return m_textView->caretStyle();
}

void MarkdownWritingView::setCaretStyle(const std::optional<EditorCaretStyle::Style> &style)
{
    m_textView->setCaretStyle(style);
}

// Runs while the text view is filling its menu, so the provider adds to the menu it is given; with
// none set, the menu stays untouched.
void MarkdownWritingView::fillContextMenu(QMenu *menu, QContextMenuEvent *event)
{
    if (m_contextMenuProvider)
        m_contextMenuProvider(menu, event);
}
