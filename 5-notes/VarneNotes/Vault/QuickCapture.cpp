/*
 * Turns captured text into a line by filling a format, and joins that line to the end of a note.
 * The two steps are separate: the caller passes the result of line to appended, and an empty line
 * from a blank capture leaves the note as it was.
 */
#include "VarneNotes/Vault/QuickCapture.h"

#include "Platform/TextTrim.h"

#include <QStringList>

namespace QuickCapture {

QString line(const QString &text, const QString &format, const TemplateTokens::Context &context,
             bool keepingLinesInItem)
{
    const QString captured = trimmed(text, TrimSet::whitespaceAndNewlines);
    if (captured.isEmpty())
        return {};
    const QString expanded = TemplateTokens::apply(format, context);
    const QStringView indent = QStringView(expanded).left(expanded.size()
                                                          - trimmedStartView(expanded, TrimSet::spacesAndTabs).size());
    const QStringView rest = QStringView(expanded).mid(indent.size());
    QString inserted = captured;
    if (keepingLinesInItem && captured.contains(u'\n')) {
        for (const char16_t *marker : {u"- ", u"* ", u"+ "}) {
            if (!rest.startsWith(QStringView(marker)))
                continue;
            // Two spaces match the width of the marker, so later lines stay in the item: "  -
            // {{text}}" with "a\nb" gives "  - a\n    b".
            const QString continuation = indent.toString() + QString(2, u' ');
            QStringList lines = captured.split(u'\n');
            for (qsizetype i = 1; i < lines.size(); ++i) {
                // Blank lines get no indent, which would only leave trailing spaces.
                if (!trimmedView(lines[i], TrimSet::spacesAndTabs).isEmpty())
                    lines[i] = continuation + lines[i];
            }
            inserted = lines.join(u'\n');
            break;
        }
    }
    QString result = expanded;
    result.replace(u"{{text}}"_qs, inserted);
    return result;
}

QString appended(const QString &line, const QString &text)
{
    if (line.isEmpty())
        return text;
    if (text.isEmpty())
        return line + u'\n';
    QStringView kept = text;
    // A CR LF pair at the end counts as one line feed.
    while (kept.endsWith(u'\n')) {
        kept.chop(1);
        if (kept.endsWith(u'\r'))
            kept.chop(1);
    }
    return kept.toString() + u'\n' + line + u'\n';
}

} // namespace QuickCapture
