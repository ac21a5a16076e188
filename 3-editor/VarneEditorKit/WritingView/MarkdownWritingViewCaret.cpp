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

WritingTextView::ContextMenuProvider MarkdownWritingView::contextMenuProvider() const
{
    return m_textView->contextMenuProvider;
}

void MarkdownWritingView::setContextMenuProvider(WritingTextView::ContextMenuProvider provider)
{
    m_textView->contextMenuProvider = std::move(provider);
}
