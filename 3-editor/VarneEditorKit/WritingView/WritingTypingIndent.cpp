// MarkdownWritingView: the typing indent of a new book paragraph at the end of the text.

#include "VarneEditorKit/WritingView/MarkdownWritingView.h"

#include "VarneEditorKit/Styling/BookParagraphs.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"

void MarkdownWritingView::alignTypingIndent(const QString &text)
{
    const TextRange selection = m_textView->selectedRange();
    if (selection.length != 0 || selection.location != text.size())
        return;
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        return;
    // A line ending in a hard break (two spaces or a backslash) continues its paragraph: no indent.
    ParagraphStyle paragraph = m_style.bodyParagraphStyle();
    paragraph.firstLineHeadIndent = BookParagraphs::indent(text.size(), text, m_style.bodyFont,
                                                          m_style.indentsFirstParagraph);
    m_textView->typingAttributes = {{AttributeKey::font, m_style.bodyFont},
                                    {AttributeKey::foregroundColor, m_style.textColor},
                                    {AttributeKey::paragraphStyle, QVariant::fromValue(paragraph)}};
    // The caret on the new, still empty line stands where the paragraph will start.
    m_textView->layoutManager()->setTrailingParagraphStyle(paragraph);
}

void MarkdownWritingView::followTypingIndent()
{
    if (m_style.rendersMarkdown && m_style.bookParagraphs)
        alignTypingIndent(m_textView->text());
    else
        m_textView->layoutManager()->setTrailingParagraphStyle(std::nullopt);
}
