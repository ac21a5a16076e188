/*
 * Holds the fixed catalogue of slash commands and turns a chosen one into the change it makes in
 * the text. all() and filtered() supply the entries; acceptance() then describes the change
 * without touching the document. Depending on the entry that is a special edit, a pending typing
 * mark, an action of the text view, or plain text from writtenAt(). A special is finished by
 * specialEdit(), which works on the text left once the slash and query are gone.
 */
#include "Tolm/Editor/TolmSlashCommand.h"

#include "Platform/TextCompare.h"
#include "VarneCore/Editing/BlockFormatCommand.h"
#include "VarneCore/Editing/FootnoteEditing.h"
#include "VarneCore/Editing/ParagraphEditing.h"
#include "VarneCore/Editing/ParagraphKeys.h"
#include "VarneCore/Markdown/BlockFormat.h"
#include "VarneEditorKit/Styling/TypingMarks.h"

namespace {

TolmSlashCommand make(const char *title, const char *symbol, QString insertion, QStringList keywords,
                      bool isBlock = false)
{
    TolmSlashCommand command;
    command.title = QString::fromUtf8(title);
    command.symbol = QString::fromUtf8(symbol);
    command.insertion = std::move(insertion);
    command.keywords = std::move(keywords);
    command.isBlock = isBlock;
    return command;
}

QList<TolmSlashCommand> buildCatalogue()
{
    // Order and titles both matter. Group labels are drawn wherever the group changes between
    // neighbouring rows, so entries of one group must stay adjacent. badge() and
    // TolmSlashMenu::group() compare titles, so a renamed entry can lose its badge or land under
    // "Callouts".
    QList<TolmSlashCommand> all;
    all << make("Heading 1", "textformat.size.larger", QStringLiteral("# |"), {"h1", "title", "heading"});
    all << make("Heading 2", "textformat.size", QStringLiteral("## |"), {"h2", "heading", "section"});
    all << make("Heading 3", "textformat.size.smaller", QStringLiteral("### |"), {"h3", "heading", "subsection"});
    all << make("Bullet list", "list.bullet", QStringLiteral("- |"), {"ul", "unordered", "bullet", "list"});
    all << make("Numbered list", "list.number", QStringLiteral("1. |"), {"ol", "ordered", "number", "list"});
    all << make("Task", "checklist", QStringLiteral("- [ ] |"), {"todo", "checkbox", "check", "task"});
    all << make("Quote", "text.quote", QStringLiteral("> |"), {"blockquote", "citation", "quote"});
    all << make("Code block", "chevron.left.forwardslash.chevron.right", QStringLiteral("```\n|\n```"),
                {"fence", "pre", "code", "snippet"}, true);
    all << make("Divider", "minus", QStringLiteral("---\n|"), {"hr", "rule", "separator", "divider"}, true);

    // The table block format's own insertion; it always has one.
    const auto table = BlockFormat(BlockFormat::table).insertion();
    TolmSlashCommand tableCommand = make("Table", "tablecells", table ? table->text : BlockFormat::tableTemplate,
                                         {"grid", "table", "columns"}, true);
    // The table's own pipes are part of its text, so the caret is given as a number; without it
    // ready() would strip them as caret markers.
    tableCommand.literalCaretOffset = table ? table->caretOffset : 2;
    all << tableCommand;

    all << make("Image", "photo", QStringLiteral("![](|)"), {"picture", "photo", "image", "embed"});
    all << make("Link", "link", QStringLiteral("[|]()"), {"url", "href", "link"});
    TolmSlashCommand footnote =
        make("Footnote", "textformat.superscript", QStringLiteral("[^n]: "), {"note", "reference", "footnote"});
    // acceptance() stops at the special, so the insertion above is used just by a direct
    // writtenAt(), with the caret at its end because it has no marker.
    footnote.special = TolmSlashCommand::Special::footnote;
    all << footnote;
    TolmSlashCommand lineBreak = make("Line break", "return", QStringLiteral("\\\n"),
                                      {"break", "line", "shift return", "verse", "poem", "address"});
    lineBreak.special = TolmSlashCommand::Special::lineBreak;
    all << lineBreak;
    all << make("Bold", "bold", QStringLiteral("**|**"), {"strong", "emphasis", "heavy"});
    all << make("Italic", "italic", QStringLiteral("*|*"), {"emphasis", "oblique", "slanted"});
    all << make("Highlight", "highlighter", QStringLiteral("==|=="), {"mark", "marker", "highlight"});
    all << make("Strikethrough", "strikethrough", QStringLiteral("~~|~~"), {"strike", "delete", "crossed out"});
    all << make("Callout: Info", "info.circle", QStringLiteral("> [!info] |"), {"callout", "note", "aside"});
    all << make("Callout: Tip", "lightbulb", QStringLiteral("> [!tip] |"), {"callout", "hint", "suggestion"});
    all << make("Callout: Warning", "exclamationmark.triangle", QStringLiteral("> [!warning] |"),
                {"callout", "caution", "careful"});
    all << make("Callout: Danger", "exclamationmark.octagon", QStringLiteral("> [!danger] |"),
                {"callout", "error", "danger", "stop"});
    return all;
}

} // namespace

std::optional<QString> TolmSlashCommand::badge() const
{
    if (title == u"Heading 1")
        return QStringLiteral("H1");
    if (title == u"Heading 2")
        return QStringLiteral("H2");
    if (title == u"Heading 3")
        return QStringLiteral("H3");
    return std::nullopt;
}

const QList<TolmSlashCommand> &TolmSlashCommand::all()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const QList<TolmSlashCommand> catalogue = buildCatalogue();
    return catalogue;
}

QList<TolmSlashCommand> TolmSlashCommand::filtered(QStringView query)
{
    if (query.isEmpty())
        return all();
    const QString needle = TextCompare::lowercased(query);
    QList<TolmSlashCommand> matches;
    // Keywords are tried until one matches, so an entry appears once however many of its words
    // fit. For example "note" gives Footnote, by its title, and then "Callout: Info", by a
    // keyword.
    for (const TolmSlashCommand &command : all()) {
        bool found = TextCompare::lowercased(command.title).contains(needle);
        for (qsizetype i = 0; !found && i < command.keywords.size(); ++i)
            found = TextCompare::lowercased(command.keywords[i]).contains(needle);
        if (found)
            matches << command;
    }
    return matches;
}

TolmSlashCommand::Ready TolmSlashCommand::ready() const
{
    if (literalCaretOffset)
        return {insertion, *literalCaretOffset};
    // The first marker's index is also the caret's offset in the cleaned text, since nothing
    // before it is removed: "**|**" becomes "****" with the caret at 2. Without a marker the caret
    // goes to the end.
    const qsizetype marker = insertion.indexOf(u'|');
    QString text = insertion;
    text.remove(u'|');
    return {text, marker < 0 ? insertion.size() : marker};
}

TolmSlashCommand::Acceptance TolmSlashCommand::acceptance(QStringView text, qsizetype slashLocation,
                                                         qsizetype caret) const
{
    Acceptance result;
    // The slash and the query, up to the caret; nothing when the caret stands at or before the slash.
    result.replaced = TextRange{slashLocation, std::max<qsizetype>(0, caret - slashLocation)};
    // The caret starts where the slash stood, because a special, a mark or an action leaves the
    // replacement empty.
    result.caret = slashLocation;
    if (special) {
        result.special = special;
        return result;
    }
    const Ready made = ready();
    // The tests from here on use the ready text, so Bold is asked about as "****" with the caret
    // at 2, and Link is recognised as "[]()".
    result.mark = TypingMarks::emptyPair(made.text, made.caretOffset);
    if (made.text == u"[]()")
        result.action = Action::insertLink;
    else if (made.text == u"![]()")
        result.action = Action::insertImageOrFile;
    else if (const auto table = BlockFormat(BlockFormat::table).insertion(); table && made.text == table->text)
        result.action = Action::insertTable;
    if (result.mark || result.action != Action::none)
        return result;
    return writtenAt(text, slashLocation, caret);
}

TolmSlashCommand::Acceptance TolmSlashCommand::writtenAt(QStringView text, qsizetype slashLocation,
                                                        qsizetype caret) const
{
    Acceptance result;
    result.replaced = TextRange{slashLocation, std::max<qsizetype>(0, caret - slashLocation)};
    const Ready made = ready();
    const QString gap = isBlock ? BlockFormatCommand::blockGap(slashLocation, text) : QString();
    result.replacement = gap + made.text;
    // The gap pushes the caret along with the text. With the slash at 10, a gap of 2 units and the
    // code block, whose own offset is 4, the caret lands at 16.
    result.caret = slashLocation + gap.size() + made.caretOffset;
    return result;
}

EditorEdit TolmSlashCommand::specialEdit(Special special, const QString &text, TextRange selection)
{
    // Anything but a footnote is handled as a line break below, so a new Special needs its own
    // branch.
    if (special == Special::footnote)
        return FootnoteEditing::insert(text, selection);
    if (auto edit = ParagraphEditing::lineBreak(text, selection))
        return *edit;
    return ParagraphEditing::plainLineBreak(selection);
}
