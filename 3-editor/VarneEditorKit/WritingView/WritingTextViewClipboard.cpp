// The writing text view's copy, cut and paste: a selection goes to the clipboard as readable text,
// RTF and the Markdown it stands for; pasted Markdown of that kind comes back unchanged.
#include "VarneEditorKit/WritingView/WritingTextView.h"

#include "VarneEditorKit/RichText/MarkdownRichText.h"
#include "VarneEditorKit/RichText/RTFWriter.h"
#include "VarneEditorKit/TextView/WritingPasteboard.h"

#include "VarneCore/Editing/ParagraphKeys.h"

#include <QMimeData>

WritingDisplayProjection::Projection WritingTextView::displayProjection(TextRange range) const
{
    return WritingDisplayProjection::project(range, text(), attributes());
}

QMimeData *WritingTextView::createMimeDataFromSelection() const
{
    const TextRange selection = selectedRange();
    const WritingDisplayProjection::Projection projection = displayProjection(selection);
    std::optional<QString> source = m_delegate ? m_delegate->markdownForCopy(selection) : std::nullopt;
    if (!source)
        source = MarkdownRichText::markdownFromAttributed(projection.text, projection.attributes);
    const QString plain = WritingDisplayProjection::plainText(projection, richObjectAccessibilityLabels);
    std::optional<QByteArray> rtf;
    if (!projection.text.isEmpty())
        rtf = RTFWriter::write(projection.text, projection.attributes);
    return WritingPasteboard::mimeData(rtf, plain, *source);
}

void WritingTextView::cutSelection()
{
    const TextRange selection = selectedRange();
    if (isReadOnly() || selection.length == 0)
        return;
    copySelection();
    // A selection standing for more Markdown than it shows is the host's to remove.
    if (m_delegate && m_delegate->markdownForCopy(selection) && m_delegate->cutRichSelection(selection))
        return;
    apply(selection, QString(), TextRange{selection.location, 0}, QStringLiteral("Cut"));
}

void WritingTextView::insertFromMimeData(const QMimeData *source)
{
    if (!source || isReadOnly())
        return;
    // Markdown copied from a writing view goes in as it stands, whatever the plain text says.
    if (const std::optional<QString> markdown = WritingPasteboard::renderedSource(source)) {
        const QString pasted = withLineFeeds(*markdown);
        if (!(m_delegate && m_delegate->pastePlainText(pasted)) && !pasted.isEmpty())
            replaceSelection(pasted, QStringLiteral("Paste"));
        return;
    }
    if (!source->hasText())
        return;
    const QString pasted = withLineFeeds(source->text());
    if (m_delegate && m_delegate->pastePlainText(pasted))
        return;
    if (pastesParagraphs && pasteParagraphs(pasted))
        return;
    if (!pasted.isEmpty())
        replaceSelection(pasted, QStringLiteral("Paste"));
}

bool WritingTextView::pasteParagraphs(const QString &plain)
{
    if (isReadOnly() || hasMarkedText())
        return false;
    const std::optional<QString> shaped = ParagraphEditing::paragraphs(plain);
    const TextRange selection = selectedRange();
    if (!shaped || !ParagraphEditing::writesParagraphs(selection.location, text()))
        return false;
    // A change the host made in its place (padded beside an object) is the paste too: the plain
    // paste must not follow it.
    const quint64 before = revision();
    return apply(selection, *shaped, TextRange{selection.location + shaped->size(), 0}, QStringLiteral("Paste"))
        || revision() != before;
}
