#include "VarneEditorKit/TableTyping.h"

#include "VarneEditorKit/AttributeStore.h"
#include "VarneEditorKit/TextAttributeKeys.h"

#include "Platform/TextLines.h"

namespace TableTyping {

std::optional<QString> replacement(const QString &typed, qsizetype at, const QString &text,
                                   const AttributeStore &attributes)
{
    const qsizetype n = text.size();
    if (typed != u"|" || n == 0 || at < 0 || at > n)
        return std::nullopt;
    // The caret on the empty line after the text is in no row.
    if (at == n && text[n - 1] == u'\n')
        return std::nullopt;
    const qsizetype start = TextLines::lineBounds(text, std::min(at, n - 1)).start;
    if (start >= n || !attributes.has(TextAttributeKey::varneTableRow, start))
        return std::nullopt;
    // The pipe completes an escape the writer typed.
    if (at >= 1 && text[at - 1] == u'\\')
        return std::nullopt;
    return QStringLiteral("\\|");
}

} // namespace TableTyping
