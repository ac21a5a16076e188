#include "VarneCore/Editing/CodeBlockExit.h"

#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Editing/ParagraphEditing.h"
#include "VarneCore/Markdown/MarkdownEditingContext.h"

namespace CodeBlockExit {

// Markdown's blank line: spaces and tabs only, so a line of other spaces is code that stays.
using ParagraphEditing::isBlank;

std::optional<Result> apply(const QString &text, TextRange selection)
{
    if (selection.length != 0 || selection.location < 0 || selection.location > text.size())
        return std::nullopt;
    const TextLines::LineBounds caretLine = TextLines::lineBounds(text, selection.location);
    const QStringView caretText = QStringView(text).sliced(caretLine.start, caretLine.end - caretLine.start);
    if (!isBlank(caretText) || caretText.isEmpty() || caretLine.end >= text.size())
        return std::nullopt;

    const TextLines::LineBounds fenceLine = TextLines::lineBounds(text, caretLine.end);
    const QStringView fence = QStringView(text).sliced(fenceLine.start, fenceLine.end - fenceLine.start);
    if (!MarkdownEditingContext::isFenceLine(trimmedView(fence, TrimSet::whitespaceAndNewlines), true)
        || !MarkdownEditingContext::isCodeBlock(text, caretLine.start))
        return std::nullopt;

    // In a CRLF text the line endings written here are CRLF too: the fence's own, or the caret
    // line's when the fence is the last line.
    QStringView fenceText = QStringView(text).sliced(fenceLine.start, fenceLine.end - fenceLine.start);
    if (fenceText.endsWith(u'\n'))
        fenceText.chop(1);
    const bool crlf = fenceText.endsWith(u'\r')
        || (fenceLine.end == fenceLine.contentsEnd && caretText.endsWith(u"\r\n"));
    const QString closing = crlf && !fenceText.endsWith(u'\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");

    bool contentFollows = false;
    if (fenceLine.end < text.size()) {
        const TextRange after = TextLines::lineRange(text, fenceLine.end);
        contentFollows = !isBlank(QStringView(text).sliced(after.location, after.length));
    }

    QString replacement = fenceText.toString() + closing;
    if (contentFollows)
        replacement += crlf ? QStringView(u"\r\n") : QStringView(u"\n");
    const qsizetype caret = caretLine.start + fenceText.size() + closing.size();
    return Result{{caretLine.start, fenceLine.end - caretLine.start}, replacement, {caret, 0}};
}

} // namespace CodeBlockExit
