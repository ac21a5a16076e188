/*
 * Pins down the slash-command catalogue and the text edits its entries make, using plain strings
 * and offsets only. Tests look an entry up by title, ask for its ready text, an acceptance or a
 * special edit, and apply the returned range and replacement to a copy of the text. Catalogue
 * order matters: several checks address entries by index, and filter results are compared in that
 * order.
 */
#include "Tolm/Editor/TolmSlashCommand.h"

#include "VarneCore/Markdown/BlockFormat.h"

#include <gtest/gtest.h>

namespace {

QStringList titles(const QList<TolmSlashCommand> &commands)
{
    QStringList out;
    for (const TolmSlashCommand &command : commands)
        out << command.title;
    return out;
}

// Matches the exact title, case included. The result refers into the list that all() gives, so
// that list has to outlive the call.
const TolmSlashCommand &command(const QString &title)
{
    for (const TolmSlashCommand &c : TolmSlashCommand::all())
        if (c.title == title)
            return c;
    // ADD_FAILURE marks the test failed without ending it, so a reference is still owed; the first
    // catalogue entry fills in.
    ADD_FAILURE() << "no command " << title.toStdString();
    return TolmSlashCommand::all().first();
}

QString applied(const QString &text, TextRange range, const QString &replacement)
{
    QString out = text;
    out.replace(range.location, range.length, replacement);
    return out;
}

} // namespace

TEST(TolmSlashCommand, CatalogueOrderCaretsAndKinds)
{
    struct Row
    {
        const char *title;
        // Counted from the start of ready().text: 2 for Heading 1 is just past "# ", and 4 for
        // Code block is past the opening fence and its line feed, on the empty line between the
        // fences.
        qsizetype caret;
        bool block;
    };
    // The caret after a plain insertion, for every row that has a caret marker or offset.
    const Row rows[] = {
        {"Heading 1", 2, false}, {"Heading 2", 3, false}, {"Heading 3", 4, false},
        {"Bullet list", 2, false}, {"Numbered list", 3, false}, {"Task", 6, false},
        {"Quote", 2, false}, {"Code block", 4, true}, {"Divider", 4, true},
        {"Table", 2, true}, {"Image", 4, false}, {"Link", 1, false},
        {"Footnote", 6, false}, {"Line break", 2, false}, {"Bold", 2, false},
        {"Italic", 1, false}, {"Highlight", 2, false}, {"Strikethrough", 2, false},
        {"Callout: Info", 10, false}, {"Callout: Tip", 9, false}, {"Callout: Warning", 13, false},
        {"Callout: Danger", 12, false},
    };
    const QList<TolmSlashCommand> &all = TolmSlashCommand::all();
    // Ends the test on a mismatch, because the loop indexes the catalogue up to 21.
    ASSERT_EQ(all.size(), 22);
    for (int i = 0; i < 22; ++i) {
        SCOPED_TRACE(rows[i].title);
        EXPECT_EQ(all[i].title, QString::fromUtf8(rows[i].title));
        EXPECT_EQ(all[i].id(), all[i].title);
        EXPECT_EQ(all[i].ready().caretOffset, rows[i].caret);
        EXPECT_EQ(all[i].isBlock, rows[i].block);
        // A pipe in an entry's text marks the caret, and ready() takes it out. Only an entry with
        // a literal caret offset may keep its pipes.
        EXPECT_FALSE(all[i].ready().text.contains(u'|') && !all[i].literalCaretOffset);
        // Index 9 is Table, 12 and 13 are Footnote and Line break, and 0 to 2 are the headings.
        // Inserting an entry shifts these numbers.
        EXPECT_EQ(all[i].literalCaretOffset.has_value(), i == 9);
        EXPECT_EQ(all[i].special.has_value(), i == 12 || i == 13);
        EXPECT_EQ(all[i].badge().has_value(), i < 3);
    }
    EXPECT_EQ(all[0].badge(), QStringLiteral("H1"));
    EXPECT_EQ(all[2].badge(), QStringLiteral("H3"));
    EXPECT_EQ(command("Code block").ready().text, QStringLiteral("```\n\n```"));
    EXPECT_EQ(command("Divider").ready().text, QStringLiteral("---\n"));
    // The table writes the table format's own insertion, pipes kept.
    EXPECT_EQ(command("Table").ready().text, BlockFormat(BlockFormat::table).insertion()->text);
    EXPECT_EQ(command("Table").ready().text, QStringLiteral("| Column | Column |\n| --- | --- |\n|  |  |\n"));
}

TEST(TolmSlashCommand, Filter)
{
    const struct
    {
        const char *query;
        // In catalogue order. A match need not be in the title: "note" also finds Callout: Info,
        // and "qu" finds Italic.
        QStringList expected;
    } cases[] = {
        {"list", {"Bullet list", "Numbered list"}},
        {"LIST", {"Bullet list", "Numbered list"}},
        {"note", {"Footnote", "Callout: Info"}},
        {"H1", {"Heading 1"}},
        {"em", {"Image", "Line break", "Bold", "Italic"}},
        {"qu", {"Quote", "Italic"}},
        {"shift", {"Line break"}},
        {"tablecells", {}}, // symbol names are not searched
        {"zz", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(titles(TolmSlashCommand::filtered(QString::fromUtf8(c.query))), c.expected);
    }
    EXPECT_EQ(TolmSlashCommand::filtered(u"").size(), 22);
    EXPECT_EQ(TolmSlashCommand::filtered(u"").first().title, QStringLiteral("Heading 1"));
    EXPECT_EQ(TolmSlashCommand::filtered(u"").last().title, QStringLiteral("Callout: Danger"));
}

TEST(TolmSlashCommand, AcceptingPlainInsertions)
{
    const struct
    {
        const char *title;
        const char *text;
        // Indices of the slash and of the cursor, with the typed query between them: in "word /h1"
        // they are 5 and 8, so three characters are replaced.
        qsizetype slash, caret;
        const char *result;
        // Measured in the finished text. For "word /code" it is 5 for the kept text, 2 for the
        // added line feeds and 4 into the block, 11 in all. After "a\n" one line feed is enough: 2
        // + 1 + 4 = 7.
        qsizetype resultCaret;
    } cases[] = {
        // Headings and other inline rows are written at the caret, never on a new line.
        {"Heading 1", "/h1", 0, 3, "# ", 2},
        {"Heading 1", "word /h1", 5, 8, "word # ", 7},
        {"Callout: Tip", "/tip", 0, 4, "> [!tip] ", 9},
        // Blocks stand apart from the text before them.
        {"Code block", "word /code", 5, 10, "word \n\n```\n\n```", 11},
        {"Code block", "a\n\n/code", 3, 8, "a\n\n```\n\n```", 7},
        {"Code block", "a\n/code", 2, 7, "a\n\n```\n\n```", 7},
        {"Code block", "/code", 0, 5, "```\n\n```", 4},
        {"Divider", "word /hr", 5, 8, "word \n\n---\n", 11},
        // The caret left of the slash: the text goes in at the slash, the slash and query stay.
        {"Heading 2", "x /h2", 2, 1, "x ## /h2", 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.title) + " in " + c.text);
        const QString text = QString::fromUtf8(c.text);
        const auto acceptance = command(QString::fromUtf8(c.title)).acceptance(text, c.slash, c.caret);
        EXPECT_FALSE(acceptance.mark);
        EXPECT_EQ(acceptance.action, TolmSlashCommand::Action::none);
        EXPECT_FALSE(acceptance.special);
        EXPECT_EQ(applied(text, acceptance.replaced, acceptance.replacement), QString::fromUtf8(c.result));
        EXPECT_EQ(acceptance.caret, c.resultCaret);
    }
}

TEST(TolmSlashCommand, AcceptingMarksActionsAndSpecials)
{
    const QString text = QStringLiteral("a /xy");
    // Checks what these entries share and hands the acceptance back for its distinguishing field.
    // Table, Image and Link have ready text too, yet accepting them yields an action and writes
    // none of it.
    const auto check = [&](const char *title) {
        SCOPED_TRACE(title);
        const auto acceptance = command(QString::fromUtf8(title)).acceptance(text, 2, 5);
        // The slash and query go; nothing is written in their place.
        EXPECT_EQ(acceptance.replaced, (TextRange{2, 3}));
        EXPECT_TRUE(acceptance.replacement.isEmpty());
        EXPECT_EQ(acceptance.caret, 2);
        return acceptance;
    };
    EXPECT_EQ(check("Bold").mark, InlineMark::bold);
    EXPECT_EQ(check("Italic").mark, InlineMark::italic);
    EXPECT_EQ(check("Highlight").mark, InlineMark::highlight);
    EXPECT_EQ(check("Strikethrough").mark, InlineMark::strikethrough);
    EXPECT_EQ(check("Link").action, TolmSlashCommand::Action::insertLink);
    EXPECT_EQ(check("Image").action, TolmSlashCommand::Action::insertImageOrFile);
    EXPECT_EQ(check("Table").action, TolmSlashCommand::Action::insertTable);
    EXPECT_EQ(check("Footnote").special, TolmSlashCommand::Special::footnote);
    EXPECT_EQ(check("Line break").special, TolmSlashCommand::Special::lineBreak);
    EXPECT_FALSE(check("Table").mark);
}

TEST(TolmSlashCommand, SpecialEdits)
{
    // A footnote reference at the caret and its definition at the end of the text.
    {
        const QString text = QStringLiteral("Words here.");
        // One edit does both jobs, so its replacement also carries the text between the caret and
        // the end.
        const EditorEdit edit = TolmSlashCommand::specialEdit(TolmSlashCommand::Special::footnote, text, {5, 0});
        const QString result = applied(text, edit.range, edit.replacement);
        EXPECT_TRUE(result.startsWith(QStringLiteral("Words[^1] here.")));
        EXPECT_TRUE(result.endsWith(QStringLiteral("[^1]: ")));
        EXPECT_EQ(edit.selection.location, result.size());
    }
    // A hard line break inside a paragraph.
    {
        const QString text = QStringLiteral("one two");
        const EditorEdit edit = TolmSlashCommand::specialEdit(TolmSlashCommand::Special::lineBreak, text, {3, 0});
        EXPECT_TRUE(applied(text, edit.range, edit.replacement).startsWith(QStringLiteral("one\\\n")));
    }
    // Inside fenced code the paragraph rule gives nothing: the marker and a line feed anyway.
    {
        const QString text = QStringLiteral("```\nab\n```");
        const EditorEdit edit = TolmSlashCommand::specialEdit(TolmSlashCommand::Special::lineBreak, text, {5, 0});
        // Offset 5 lies between a and b: four characters for the fence line, then a. A backslash
        // and a line feed go in, so the caret moves to 7.
        EXPECT_EQ(edit, (EditorEdit{{5, 0}, QStringLiteral("\\\n"), {7, 0}}));
    }
}
