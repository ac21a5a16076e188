/*
 * Describes the items an editor can insert: a stable raw name, a title, a symbol and, for some, a
 * Markdown template. A template is plain text in which the first `|` marks where the caret goes.
 * Items whose text depends on a callout kind, a tag or a date have builders here that return the
 * same form. `placed` is the last step: it has `parse` take the mark out, then puts a block gap in
 * front for block items, giving the text to insert and the caret's offset within it.
 */
#include "VarneEditorKit/TextView/EditorInsertItem.h"

#include "VarneCore/Editing/BlockFormatCommand.h"

QList<EditorInsertItem> EditorInsertItem::allCases()
{
    return {link, noteLink, imageOrFile, footnote, table, callout, divider,
            equation, diagram, embedNote, query, tag, todaysDate, definition};
}

// The same fourteen items as allCases(), in the same order, split into three runs. The two lists
// are written out separately, so a new item has to be added to both.
QList<QList<EditorInsertItem>> EditorInsertItem::groups()
{
    return {{link, noteLink, imageOrFile, footnote},
            {table, callout, divider, equation, diagram},
            {embedNote, query, tag, todaysDate, definition}};
}

// The match is exact and case-sensitive, and only items in allCases() can be found. An empty or
// unknown name gives nullopt.
std::optional<EditorInsertItem> EditorInsertItem::fromRaw(QStringView raw)
{
    for (EditorInsertItem item : allCases())
        if (raw == item.rawValue())
            return item;
    return std::nullopt;
}

// fromRaw() reads these strings back, so changing one stops names stored under the old spelling
// from resolving.
QString EditorInsertItem::rawValue() const
{
    switch (m_value) {
    case link: return QStringLiteral("link");
    case noteLink: return QStringLiteral("noteLink");
    case imageOrFile: return QStringLiteral("imageOrFile");
    case footnote: return QStringLiteral("footnote");
    case table: return QStringLiteral("table");
    case callout: return QStringLiteral("callout");
    case divider: return QStringLiteral("divider");
    case equation: return QStringLiteral("equation");
    case diagram: return QStringLiteral("diagram");
    case embedNote: return QStringLiteral("embedNote");
    case query: return QStringLiteral("query");
    case tag: return QStringLiteral("tag");
    case todaysDate: return QStringLiteral("todaysDate");
    case definition: return QStringLiteral("definition");
    }
    return {};
}

QString EditorInsertItem::title() const
{
    switch (m_value) {
    case link: return QStringLiteral("Add Link\u2026");
    case noteLink: return QStringLiteral("Link to Note\u2026");
    case imageOrFile: return QStringLiteral("Image or File\u2026");
    case footnote: return QStringLiteral("Footnote");
    case table: return QStringLiteral("Table");
    case callout: return QStringLiteral("Callout");
    case divider: return QStringLiteral("Divider");
    case equation: return QStringLiteral("Equation");
    case diagram: return QStringLiteral("Diagram");
    case embedNote: return QStringLiteral("Embed Note\u2026");
    case query: return QStringLiteral("Query");
    case tag: return QStringLiteral("Tag");
    case todaysDate: return QStringLiteral("Today's Date");
    case definition: return QStringLiteral("Definition");
    }
    return {};
}

QString EditorInsertItem::symbol() const
{
    switch (m_value) {
    case link: return QStringLiteral("link");
    case noteLink: return QStringLiteral("link.badge.plus");
    case imageOrFile: return QStringLiteral("photo");
    case footnote: return QStringLiteral("textformat.superscript");
    case table: return QStringLiteral("tablecells");
    case callout: return QStringLiteral("exclamationmark.bubble");
    case divider: return QStringLiteral("minus");
    case equation: return QStringLiteral("function");
    case diagram: return QStringLiteral("flowchart");
    case embedNote: return QStringLiteral("rectangle.on.rectangle");
    case query: return QStringLiteral("line.3.horizontal.decrease.circle");
    case tag: return QStringLiteral("number");
    case todaysDate: return QStringLiteral("calendar");
    case definition: return QStringLiteral("text.book.closed");
    }
    return {};
}

// Nullopt means the item has no fixed text. Callout, tag and today's date are among these, as
// their templates need an argument and come from the builders below.
std::optional<QString> EditorInsertItem::insertionTemplate() const
{
    switch (m_value) {
    case divider: return QStringLiteral("---\n|");
    case equation: return QStringLiteral("$$\n|\n$$");
    case diagram: return QStringLiteral("```mermaid\n|\n```");
    case embedNote: return QStringLiteral("![[|]]");
    case query: return QStringLiteral("```varne\nfolder: |\n```");
    case definition: return QStringLiteral("Term\n: |");
    default: return std::nullopt;
    }
}

// An item not listed here counts as inline, and placed() then adds no gap when given this answer.
bool EditorInsertItem::isBlock() const
{
    switch (m_value) {
    case table:
    case callout:
    case divider:
    case equation:
    case diagram:
    case query:
    case definition:
        return true;
    default:
        return false;
    }
}

bool EditorInsertItem::vaultOnly() const
{
    return m_value == noteLink || m_value == embedNote || m_value == query || m_value == tag;
}

// The kind stays as given inside the brackets and is capitalised only in the title: `note` gives
// `> [!note] Note`, then `> |` on the next line.
QString EditorInsertItem::calloutTemplate(const QString &kind)
{
    QString capitalised = kind;
    if (!capitalised.isEmpty()) {
        // The first character, a surrogate pair included, upper-cased; the rest unchanged.
        const qsizetype first = capitalised[0].isHighSurrogate() && capitalised.size() > 1 ? 2 : 1;
        capitalised = capitalised.left(first).toUpper() + capitalised.mid(first);
    }
    return QStringLiteral("> [!") + kind + QStringLiteral("] ") + capitalised + QStringLiteral("\n> |");
}

QString EditorInsertItem::tagTemplate(const QString &tag)
{
    return QStringLiteral("#") + tag + QStringLiteral(" |");
}

// The day is taken in local time, so a UTC time close to midnight can give the neighbouring date.
// Month and day are zero-padded, as in `2031-03-07|`.
QString EditorInsertItem::todayTemplate(const QDateTime &date)
{
    const QDate day = date.toLocalTime().date();
    return QString::asprintf("%04d-%02d-%02d|", day.year(), day.month(), day.day());
}

// Only the first `|` is removed; later ones stay in the text. `![[|]]` becomes `![[]]` with the
// caret at 3. Without a mark the caret goes to the end.
EditorInsertItem::Placement EditorInsertItem::parse(const QString &templ)
{
    const qsizetype mark = templ.indexOf(u'|');
    if (mark < 0)
        return {templ, templ.size()};
    return {templ.left(mark) + templ.mid(mark + 1), mark};
}

EditorInsertItem::Placement EditorInsertItem::placed(const QString &templ, qsizetype location, const QString &text,
                                                     bool isBlock)
{
    Placement parsed = parse(templ);
    if (!isBlock)
        return parsed;
    const QString gap = BlockFormatCommand::blockGap(location, text);
    // The caret offset counts from the start of the inserted text, so it must grow by the gap's
    // length. With a one-character gap, the divider's caret moves from 4 to 5.
    return {gap + parsed.text, parsed.caretOffset + gap.size()};
}
