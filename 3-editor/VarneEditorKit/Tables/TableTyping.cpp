#include "VarneEditorKit/Tables/TableTyping.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "Platform/TextLines.h"

#include <algorithm>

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
    // A pipe that ends the line's text closes the cell being typed, and a delimiter row has no
    // cell text: only a pipe typed inside a cell's text is literal.
    const qsizetype end = TextLines::lineBounds(text, std::min(at, n - 1)).contentsEnd;
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    if (std::all_of(text.begin() + at, text.begin() + std::max(at, end), blank))
        return std::nullopt;
    if (std::all_of(text.begin() + start, text.begin() + end,
                    [&](QChar c) { return blank(c) || c == u'|' || c == u'-' || c == u':'; }))
        return std::nullopt;
    return QStringLiteral("\\|");
}

} // namespace TableTyping
