#include "Tolm/Editor/TolmEditedText.h"

#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Files/TolmDocumentObject.h"

#include "Platform/NativeText.h"

#include <algorithm>

TolmEditedText::TolmEditedText(TolmDocumentObject *document) : m_document(document)
{
}

void TolmEditedText::attach(TolmTextView *view)
{
    m_textView = view;
}

TolmDocumentObject *TolmEditedText::document() const
{
    return m_document;
}

void TolmEditedText::write(const QString &text)
{
    if (m_document)
        m_document->setEditedText(text);
}

QString TolmEditedText::wellFormedText()
{
    // A text stays free of unpaired surrogates when the stretch an edit wrote has none: only a
    // changed text with one in it is checked whole.
    const QString &text = m_textView->text();
    const std::optional<EditorTextEdit::TextChange> change = m_textView->changeSince(m_wellFormedRevision);
    bool clean = m_wellFormed && change;
    if (clean) {
        const qsizetype from = std::max<qsizetype>(change->location - 1, 0);
        const qsizetype to = std::min<qsizetype>(change->location + change->newLength + 1, text.size());
        for (qsizetype i = from; i < to && clean; ++i)
            clean = !text[i].isSurrogate();
    }
    m_wellFormedRevision = m_textView->revision();
    if (clean)
        return text;
    const QString fixed = NativeText::contiguous(text);
    m_wellFormed = fixed.constData() == text.constData();
    return fixed;
}
