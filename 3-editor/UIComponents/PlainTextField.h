#pragma once

#include <QPlainTextEdit>

// A multi-line plain-text field for sheets and settings. Pasting or dropping data that offers no
// format at all (an empty clipboard) does nothing: Qt 6.4 reads the first format of that empty
// list and crashes.
class PlainTextField : public QPlainTextEdit
{
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void insertFromMimeData(const QMimeData *source) override;
};
