#include "UIComponents/PlainTextField.h"

#include <QMimeData>

void PlainTextField::insertFromMimeData(const QMimeData *source)
{
    if (!source || source->formats().isEmpty())
        return;
    QPlainTextEdit::insertFromMimeData(source);
}
