#pragma once

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "QStringPrinting.h"

#include <QString>
#include <QStringView>

// A text with hidden markers written in place: "⟦**⟧bold⟦**⟧" is "**bold**" with both pairs of
// asterisks carrying varneHiddenMarker.
struct MarkedText {
    QString text;
    AttributeStore attributes;
};

inline MarkedText marked(QStringView notation)
{
    QString text;
    QList<TextRange> hidden;
    qsizetype open = -1;
    for (const QChar c : notation) {
        if (c == u'⟦') {
            open = text.size();
        } else if (c == u'⟧') {
            hidden.append({open, text.size() - open});
            open = -1;
        } else {
            text += c;
        }
    }
    MarkedText result{text, AttributeStore(text.size())};
    for (const TextRange range : hidden)
        result.attributes.addAttribute(TextAttributeKey::varneHiddenMarker, true, range);
    return result;
}
