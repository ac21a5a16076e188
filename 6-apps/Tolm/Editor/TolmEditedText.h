#pragma once

#include <QPointer>
#include <QString>

class TolmDocumentObject;
class TolmTextView;

// The text of each edit into the document: the view's text with unpaired surrogates replaced
// (checked whole only when an edit wrote one), handed to the document object.
class TolmEditedText
{
public:
    // Every edit's text goes into `document` (none: the edits stay in the view).
    explicit TolmEditedText(TolmDocumentObject *document);

    void attach(TolmTextView *view);
    TolmDocumentObject *document() const;

    // The view's text, well formed.
    QString wellFormedText();
    // Hands `text` to the document.
    void write(const QString &text);

private:
    QPointer<TolmDocumentObject> m_document;
    QPointer<TolmTextView> m_textView;
    quint64 m_wellFormedRevision = 0;
    bool m_wellFormed = false;
};
