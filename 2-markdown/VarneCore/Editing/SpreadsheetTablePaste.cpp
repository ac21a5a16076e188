/*
 * Turns tab-separated clipboard text into an edit that inserts a Markdown table. edit() checks the
 * selection, has table() parse the paste, then surrounds the rendered lines with breaks in the
 * document's own style. table() unifies the line endings, scans once while tracking whether it is
 * inside a quoted field, requires an even grid and escapes the cells last. A refusal at any step
 * is an empty optional, not a partial table.
 */
#include "VarneCore/Editing/SpreadsheetTablePaste.h"

#include "Platform/Graphemes.h"
#include "Platform/LineEndings.h"
#include "VarneCore/Editing/EditingSupport.h"

namespace SpreadsheetTablePaste {

namespace {

// Measures the encoded size without encoding. A surrogate pair takes 4 bytes and moves the index
// past both halves; a lone surrogate counts 3, the size of U+FFFD.
qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3;
    }
    return bytes;
}

// An ASCII unit that is a character of its own, not the start of a longer cluster (a quote with a
// combining mark is not a quote).
bool standsAlone(QStringView text, qsizetype index)
{
    return Graphemes::isBoundary(text, index) && Graphemes::isBoundary(text, index + 1);
}

// Makes cell text show literally in Markdown: "a|b" becomes "a\|b", which would otherwise split
// the cell. A character that carries a combining mark is copied as it is.
QString escape(QStringView field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field[i];
        switch (c.unicode()) {
        case u'\\': case u'|': case u'`': case u'*': case u'_': case u'[': case u']': case u'!':
            if (standsAlone(field, i))
                out += u'\\';
            out += c;
            break;
        case u'&': out += standsAlone(field, i) ? u"&amp;" : u"&"; break;
        case u'<': out += standsAlone(field, i) ? u"&lt;" : u"<"; break;
        case u'>': out += standsAlone(field, i) ? u"&gt;" : u">"; break;
        // A table row must stay on one source line, so a break from inside a quoted field becomes
        // a tag.
        case u'\n': out += u"<br>"; break;
        case u'\t': out += u"&#9;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

std::optional<MarkdownTable> table(const QString &pasted)
{
    // The size is checked on the raw paste, before the text is normalised or scanned.
    if (pasted.isEmpty() || utf8Length(pasted) > maximumUtf8Bytes)
        return std::nullopt;
    const QString text = LineEndings::withLineFeeds(pasted);

    QList<QStringList> rows;
    QStringList row;
    QString field;
    qsizetype completed = 0;
    bool inQuotes = false;
    bool afterClosingQuote = false;
    // Closes a field and reports whether the count is still within bounds: the 10,000th field
    // passes, the next one fails.
    const auto endField = [&] {
        row.append(field);
        field.clear();
        afterClosingQuote = false;
        return ++completed <= maximumFields;
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool quote = c == u'"' && standsAlone(text, i);
        if (inQuotes) {
            // Inside quotes a doubled quote stands for one, so "a""b" in the paste reads as a"b.
            // Tabs and line feeds are plain content here.
            if (quote && i + 1 < text.size() && text[i + 1] == u'"' && standsAlone(text, i + 1)) {
                field += u'"';
                ++i;
            } else if (quote) {
                inQuotes = false;
                afterClosingQuote = true;
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'\t') {
            if (!endField())
                return std::nullopt;
        } else if (c == u'\n') {
            if (!endField())
                return std::nullopt;
            rows.append(row);
            row.clear();
        } else if (afterClosingQuote) {
            // After a closing quote only a tab or line feed may follow; text such as "a"b declines
            // the whole paste.
            return std::nullopt;
        } else if (quote && field.isEmpty()) {
            inQuotes = true;
        } else {
            field += c;
        }
    }
    if (inQuotes)
        return std::nullopt;
    // A final line feed has already closed the last row, so "a\tb\n" gives one row and no empty
    // second one. Without it the last field and row are still open and are added below.
    const bool nothingPending = row.isEmpty() && field.isEmpty() && !afterClosingQuote;
    if (!(text.endsWith(u'\n') && nothingPending)) {
        // This last field bypasses endField(), so the limit is tested before adding it, hence >=
        // here.
        if (completed >= maximumFields)
            return std::nullopt;
        row.append(field);
        rows.append(row);
    }
    if (rows.isEmpty() || rows.first().size() < 2)
        return std::nullopt;
    const qsizetype columns = rows.first().size();
    for (const QStringList &cells : rows) {
        // A blank line between rows parses as a single empty cell and so fails here too.
        if (cells.size() != columns)
            return std::nullopt;
    }

    MarkdownTable result;
    for (QStringList &cells : rows) {
        for (QString &cell : cells)
            cell = escape(cell);
    }
    // Taking the header out leaves only body rows, possibly none.
    result.header = rows.takeFirst();
    result.alignments = QList<MarkdownTable::Alignment>(columns, MarkdownTable::Alignment::none);
    result.rows = rows;
    return result;
}

std::optional<EditorEdit> edit(const QString &pasting, const QString &document, TextRange selection)
{
    // first() and sliced() below need positions inside the document, so this check has to come
    // first.
    if (!EditingSupport::isWithin(selection, document.size()))
        return std::nullopt;
    const auto pastedTable = table(pasting);
    if (!pastedTable)
        return std::nullopt;

    // The document's own line ending, so the table and its blank lines match it.
    const QString lineBreak = document.contains(u"\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
    const QString twoBreaks = lineBreak + lineBreak;
    const QStringView before = QStringView(document).first(selection.location);
    const QStringView after = QStringView(document).sliced(selection.end());

    QString prefix;
    // Adds only the missing breaks: two after "abc", one after "abc\n", none after a blank line or
    // at the document's start. The suffix mirrors this.
    if (!before.isEmpty() && !before.endsWith(twoBreaks))
        prefix = before.endsWith(lineBreak) ? lineBreak : twoBreaks;
    QString suffix;
    if (!after.isEmpty() && !after.startsWith(twoBreaks))
        suffix = after.startsWith(lineBreak) ? lineBreak : twoBreaks;
    const QString body = pastedTable->rendered().join(lineBreak);

    // The new empty range sits right after the table body and before the suffix.
    return EditorEdit{selection, prefix + body + suffix, {selection.location + prefix.size() + body.size(), 0}};
}

} // namespace SpreadsheetTablePaste
