/*
 * Converts names, pages, links and CSV text in memory, without touching the disk. Names pass
 * through withoutId, which strips the trailing id, and links use the same cleaning, so a rewritten
 * link matches the cleaned name of the page it points to. For a page, extractProperties splits off
 * the title and properties, and rewriteLinks can then work on the body that is left. CSV text goes
 * through parseCSV into rows, which tableFromCSV fits to the width of the header.
 */
#include "VarneNotes/Vault/NotionImport.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

namespace NotionImport {

namespace {

using TextTrim::TrimSet;

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isUsable(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u"..";
}

// The id removed from a name that has already lost its extension.
QString withoutId(const QString &name)
{
    qsizetype start = name.size();
    while (start > 0 && isHexDigit(name[start - 1]))
        --start;
    qsizetype space = start;
    while (space > 0 && name[space - 1].isSpace())
        --space;
    QString cleaned;
    // An id needs at least 16 hex digits at the end with white space before them. "Plan
    // 0123456789abcdef" has start 5 and space 4 and becomes "Plan", while "Room 101" has too few
    // digits and stays.
    if (name.size() - start >= 16 && space < start) {
        cleaned = TextTrim::trimmed(QStringView(name).first(space));
        // A name that is nothing but an id keeps it, as there is no other text to use.
        if (cleaned.isEmpty())
            cleaned = name;
    } else {
        cleaned = TextTrim::trimmed(name);
    }
    return isUsable(cleaned) ? cleaned : untitled;
}

bool isBlank(QStringView line)
{
    return TextTrim::trimmedView(line, TrimSet::whitespaceAndNewlines).isEmpty();
}

bool readProperty(QStringView line, QString &key, QString &value)
{
    const QStringView trimmed = TextTrim::trimmedView(line, TrimSet::whitespaceAndNewlines);
    // Splits at the first colon, so a value such as "10:30" keeps its own.
    const qsizetype colon = trimmed.indexOf(u':');
    if (colon < 0)
        return false;
    key = TextTrim::trimmed(trimmed.first(colon), TrimSet::whitespaceAndNewlines);
    value = TextTrim::trimmed(trimmed.sliced(colon + 1), TrimSet::whitespaceAndNewlines);
    // These limits separate property lines from ordinary text: a long sentence, a list item, a
    // heading, a link or a bare web address, whose key would be its scheme, ends the properties.
    if (key.isEmpty() || value.isEmpty() || key.size() > 39 || key.startsWith(u'-'))
        return false;
    for (const QStringView banned : {u"#", u"[", u"*", u"http"}) {
        if (key.contains(banned))
            return false;
    }
    return true;
}

QString decoded(const QString &text)
{
    // Text that isn't valid percent encoding is used as written.
    return Files::percentDecodedStrict(text).value_or(text);
}

std::optional<QString> replacement(const QString &label, const QString &target, bool isImage)
{
    const QString decodedTarget = decoded(target);
    // Web and mail links don't point into the export, so they stay as Markdown.
    if (decodedTarget.contains(u"://") || decodedTarget.startsWith(u"mailto:"))
        return std::nullopt;
    const QString last = Paths::lastPathComponent(decodedTarget);
    const QString name = cleanName(last);
    if (name.isEmpty())
        return std::nullopt;
    // Images and other attachments keep their full file name, because they are copied under it;
    // only pages lose extension and id.
    if (isImage || !decodedTarget.toLower().endsWith(u".md"))
        return u"[["_qs + decoded(last) + u"]]"_qs;
    // The label is added only where it differs: a link to "Plan.md" labelled "Plan" gives
    // "[[Plan]]", and one labelled "see" gives "[[Plan|see]]".
    if (!label.isEmpty() && label != name)
        return u"[["_qs + name + u'|' + label + u"]]"_qs;
    return u"[["_qs + name + u"]]"_qs;
}

} // namespace

QString cleanName(QStringView name)
{
    return withoutId(Paths::deletingPathExtension(name));
}

QString cleanPath(QStringView path)
{
    QStringList parts;
    for (const QStringView part : path.split(u'/', Qt::SkipEmptyParts))
        parts.append(part.toString());
    for (qsizetype i = 0; i < parts.size(); ++i)
        parts[i] = i + 1 == parts.size() ? cleanName(parts[i]) : withoutId(parts[i]);
    return parts.join(u'/');
}

Page extractProperties(QStringView text)
{
    QList<QStringView> lines = text.split(u'\n');
    // A page saved with CR LF line ends reads like one with line feeds.
    for (QStringView &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    qsizetype title = 0;
    while (title < lines.size() && isBlank(lines[title]))
        ++title;
    // Without a title heading nothing is taken as a property, and the text is returned exactly as
    // it came, line ends included.
    if (title == lines.size() || !lines[title].startsWith(u"# "))
        return {{}, text.toString()};
    Page page;
    qsizetype at = title + 1;
    while (at < lines.size() && isBlank(lines[at]))
        ++at;
    QString key, value;
    // Stops at the first line that isn't a property, a blank one included. When a key repeats, the
    // later value replaces the earlier.
    while (at < lines.size() && readProperty(lines[at], key, value)) {
        // The export's "Tags: a, b" becomes the vault's own list of tags, which every tag
        // feature reads.
        if (TextCompare::equalsIgnoringCase(key, u"tags")) {
            key = u"tags"_qs;
            // "a, b" becomes "[a, b]"; a value already in brackets isn't wrapped twice.
            if (!value.startsWith(u'['))
                value = u'[' + value + u']';
        }
        page.frontmatter.insert(key, value);
        ++at;
    }
    while (at < lines.size() && isBlank(lines[at]))
        ++at;
    QStringList rest;
    for (; at < lines.size(); ++at)
        rest.append(lines[at].toString());
    page.body = rest.join(u'\n');
    return page;
}

QString rewriteLinks(QStringView text)
{
    QString out;
    out.reserve(text.size());
    // Everything before this position is already in the output. It moves only when a link is
    // replaced, so untouched links are carried over with the text around them.
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'[', at);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u']', open + 1);
        if (close < 0)
            break;
        // Every "[" before `close` shares that "]", so when this one fails they all do.
        if (close + 1 >= text.size() || text[close + 1] != u'(') {
            at = close + 1;
            continue;
        }
        const qsizetype end = text.indexOf(u')', close + 2);
        // No closing parenthesis is left in the text, so no later link can be complete either.
        if (end < 0)
            break;
        if (end == close + 2) {
            at = close + 1;
            continue;
        }
        const QString label = text.sliced(open + 1, close - open - 1).toString();
        const QString target = text.sliced(close + 2, end - close - 2).toString();
        const bool isImage = open > 0 && text[open - 1] == u'!';
        if (const auto replaced = replacement(label, target, isImage)) {
            // Copies up to the bracket, so the "!" of an image stays in front and makes the wiki
            // link an embed. In "see [A](b.md) end" this adds "see ", then "[[b|A]]" follows and
            // copying resumes after the parenthesis.
            out += text.sliced(copied, open - copied);
            out += *replaced;
            copied = end + 1;
        }
        at = end + 1;
    }
    out += text.sliced(copied);
    return out;
}

QList<QStringList> parseCSV(QStringView text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    auto endRow = [&] {
        row.append(field);
        field.clear();
        // A blank line yields one empty field and is dropped, while a lone comma yields two and is
        // kept.
        if (!(row.size() == 1 && row.first().isEmpty()))
            rows.append(row);
        row.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, commas and line ends belong to the field.
            if (c != u'"') {
                field += c;
                continue;
            }
            // A doubled quote stands for one quote character and doesn't close the field.
            if (i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
                continue;
            }
            quoted = false;
            continue;
        }
        if (c == u'"')
            quoted = true;
        else if (c == u',') {
            row.append(field);
            field.clear();
        } else if (c == u'\n')
            endRow();
        else if (c != u'\r')
            field += c;
    }
    // The last row may lack a line feed; the test avoids an extra row when the text ends with one.
    if (!field.isEmpty() || !row.isEmpty())
        endRow();
    return rows;
}

std::optional<MarkdownTable> tableFromCSV(QStringView text)
{
    const QList<QStringList> rows = parseCSV(text);
    if (rows.isEmpty() || rows.first().isEmpty())
        return std::nullopt;
    // An unescaped "|" would split the cell in the Markdown table.
    auto escaped = [](QString cell) { return cell.replace(u'|', u"\\|"_qs); };
    MarkdownTable table;
    for (const QString &cell : rows.first())
        table.header.append(escaped(cell));
    const qsizetype columns = table.header.size();
    table.alignments = QList<MarkdownTable::Alignment>(columns, MarkdownTable::Alignment::none);
    for (qsizetype r = 1; r < rows.size(); ++r) {
        QStringList cells;
        // Short rows are padded with empty cells and long ones cut, so under a two-column header
        // "1" becomes "1", "" and "2,3,4" becomes "2", "3".
        for (qsizetype c = 0; c < columns; ++c)
            cells.append(c < rows[r].size() ? escaped(rows[r][c]) : QString());
        table.rows.append(cells);
    }
    return table;
}

} // namespace NotionImport
