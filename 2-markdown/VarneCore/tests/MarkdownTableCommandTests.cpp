/*
 * Runs table commands on small Markdown texts and compares the whole text that comes back. The
 * caret is written into the strings as ‸ and a selection as «…», so one comparison covers the
 * cells, the padding, the landing place and the text around the table. run() takes the marks out,
 * applies the command and marks the result again. A command without a result comes out as
 * std::nullopt, which differs from an edit that only re-aligns. The command list itself, with its
 * groups, titles and raw names, is checked first.
 */
#include "VarneCore/Editing/MarkdownTableCommand.h"

#include "QStringPrinting.h"
#include "TableTestHelpers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace TableTestHelpers;
using Command = MarkdownTableCommand;

namespace {

// An empty result from apply() stays empty through shown(), which lets a test compare with
// std::nullopt.
std::optional<QString> run(Command command, const QString &source)
{
    const Marked input = markedTable(source);
    return shown(command.apply(input.text, input.selection));
}

// A 3 × 3 table with a centred middle column, text around it, the caret in the middle cell.
QString sample()
{
    // The caret's row and column both have a neighbour on either side, so all four moves are
    // possible here. The table is typed tight, so each expected result also shows the padding to
    // three columns.
    return lines({u"Intro", u"", u"| A | B | C |", u"|---|:-:|---|", u"| 1 | 2 | 3 |", u"| 4 | 5‸ | 6 |",
                  u"| 7 | 8 | 9 |", u"", u"After"});
}

// Puts back the same lines that sample() has around its table, so a command that touched Intro,
// After or the blank lines would fail the comparison.
QString around(std::initializer_list<const char16_t *> table)
{
    return u"Intro\n\n"_s + lines(table) + u"\n\nAfter"_s;
}

} // namespace

TEST(MarkdownTableCommand, TitlesGroupsAndReorders)
{
    // 5 row commands, 5 column commands and 4 alignments make 14, so a new command means changing
    // this count and a group size.
    EXPECT_EQ(Command::allCases().size(), 14);
    const QList<QList<Command>> groups = Command::groups();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0], (QList<Command>{Command::rowAbove, Command::rowBelow, Command::deleteRow, Command::moveRowUp,
                                         Command::moveRowDown}));
    EXPECT_EQ(groups[1].size(), 5);
    EXPECT_EQ(groups[2], (QList<Command>{Command::alignLeft, Command::alignCentre, Command::alignRight,
                                         Command::alignNone}));
    // The groups joined in order must equal the full list, so a command left out or put in another
    // place fails here. This also covers the middle group, of which only the size is checked
    // above.
    EXPECT_EQ(groups[0] + groups[1] + groups[2], Command::allCases());

    EXPECT_EQ(Command(Command::alignCentre).title(), u"Align Column Centre"_s);
    EXPECT_EQ(Command(Command::alignNone).title(), u"Remove Column Alignment"_s);
    EXPECT_EQ(Command(Command::columnRight).title(), u"Insert Column Right"_s);
    EXPECT_EQ(Command::fromRaw(u"moveColumnLeft"), Command(Command::moveColumnLeft));
    // Raw names are matched with their case, and an unknown one gives no command instead of a
    // default.
    EXPECT_EQ(Command::fromRaw(u"MoveColumnLeft"), std::nullopt);

    for (const Command command : Command::allCases()) {
        EXPECT_EQ(Command::fromRaw(command.rawValue()), command);
        const bool isMove = command == Command::moveRowUp || command == Command::moveRowDown
            || command == Command::moveColumnLeft || command == Command::moveColumnRight;
        // Only the four moves have a Reorder counterpart, and both share one raw name, so renaming
        // one side alone breaks the check below.
        EXPECT_EQ(command.reorder().has_value(), isMove) << command.rawValue().toStdString();
        if (isMove) {
            EXPECT_EQ(command.reorder()->rawValue(), command.rawValue());
        }
    }
}

TEST(MarkdownTableCommand, AllCommandsOnASampleTable)
{
    // A new empty cell gets a bare caret, a cell with text gets that text selected. After a
    // deletion the caret keeps its row and column numbers, so deleteRow lands on 8, which moved
    // up, and deleteColumn on 6, which moved left. After a move it follows its cell, so 5 stays
    // selected. An inserted column starts without alignment (---), and alignCentre on the already
    // centred column still gives a result.
    const struct {
        Command command;
        QString expected;
    } cases[] = {
        {Command::rowAbove, around({u"| A   | B   | C   |", u"| --- | :-: | --- |", u"| 1   | 2   | 3   |",
                                    u"|     | ‸    |     |", u"| 4   | 5   | 6   |", u"| 7   | 8   | 9   |"})},
        {Command::rowBelow, around({u"| A   | B   | C   |", u"| --- | :-: | --- |", u"| 1   | 2   | 3   |",
                                    u"| 4   | 5   | 6   |", u"|     | ‸    |     |", u"| 7   | 8   | 9   |"})},
        {Command::deleteRow, around({u"| A   | B   | C   |", u"| --- | :-: | --- |", u"| 1   | 2   | 3   |",
                                     u"| 7   | «8»   | 9   |"})},
        {Command::moveRowUp, around({u"| A   | B   | C   |", u"| --- | :-: | --- |", u"| 4   | «5»   | 6   |",
                                     u"| 1   | 2   | 3   |", u"| 7   | 8   | 9   |"})},
        {Command::moveRowDown, around({u"| A   | B   | C   |", u"| --- | :-: | --- |", u"| 1   | 2   | 3   |",
                                       u"| 7   | 8   | 9   |", u"| 4   | «5»   | 6   |"})},
        {Command::columnLeft, around({u"| A   |     | B   | C   |", u"| --- | --- | :-: | --- |",
                                      u"| 1   |     | 2   | 3   |", u"| 4   | ‸    | 5   | 6   |",
                                      u"| 7   |     | 8   | 9   |"})},
        {Command::columnRight, around({u"| A   | B   |     | C   |", u"| --- | :-: | --- | --- |",
                                       u"| 1   | 2   |     | 3   |", u"| 4   | 5   | ‸    | 6   |",
                                       u"| 7   | 8   |     | 9   |"})},
        {Command::deleteColumn, around({u"| A   | C   |", u"| --- | --- |", u"| 1   | 3   |", u"| 4   | «6»   |",
                                        u"| 7   | 9   |"})},
        {Command::moveColumnLeft, around({u"| B   | A   | C   |", u"| :-: | --- | --- |", u"| 2   | 1   | 3   |",
                                          u"| «5»   | 4   | 6   |", u"| 8   | 7   | 9   |"})},
        {Command::moveColumnRight, around({u"| A   | C   | B   |", u"| --- | --- | :-: |", u"| 1   | 3   | 2   |",
                                           u"| 4   | 6   | «5»   |", u"| 7   | 9   | 8   |"})},
        {Command::alignLeft, around({u"| A   | B   | C   |", u"| --- | :-- | --- |", u"| 1   | 2   | 3   |",
                                     u"| 4   | «5»   | 6   |", u"| 7   | 8   | 9   |"})},
        {Command::alignCentre, around({u"| A   | B   | C   |", u"| --- | :-: | --- |", u"| 1   | 2   | 3   |",
                                       u"| 4   | «5»   | 6   |", u"| 7   | 8   | 9   |"})},
        {Command::alignRight, around({u"| A   | B   | C   |", u"| --- | --: | --- |", u"| 1   | 2   | 3   |",
                                      u"| 4   | «5»   | 6   |", u"| 7   | 8   | 9   |"})},
        {Command::alignNone, around({u"| A   | B   | C   |", u"| --- | --- | --- |", u"| 1   | 2   | 3   |",
                                     u"| 4   | «5»   | 6   |", u"| 7   | 8   | 9   |"})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run(c.command, sample()), c.expected) << c.command.rawValue().toStdString();
}

TEST(MarkdownTableCommand, EdgesOfTheTable)
{
    const QString header = lines({u"| a‸ | b |", u"|---|---|", u"| 1 | 2 |"});
    // Above from the header: a new first body row, the caret stays in the header cell.
    EXPECT_EQ(run(Command::rowAbove, header), lines({u"| «a»   | b   |", u"| --- | --- |", u"|     |     |", u"| 1   | 2   |"}));
    // Below from the header: the same row, the caret in it.
    EXPECT_EQ(run(Command::rowBelow, header), lines({u"| a   | b   |", u"| --- | --- |", u"| ‸    |     |", u"| 1   | 2   |"}));
    // Deleting from the header changes nothing but still re-aligns.
    EXPECT_EQ(run(Command::deleteRow, header), lines({u"| «a»   | b   |", u"| --- | --- |", u"| 1   | 2   |"}));

    // Below in the last body row appends a row.
    EXPECT_EQ(run(Command::rowBelow, lines({u"| a | b |", u"|---|---|", u"| 1 | ‸2 |"})),
              lines({u"| a   | b   |", u"| --- | --- |", u"| 1   | 2   |", u"|     | ‸    |"}));
    // Deleting the only body row leaves the header, the caret in its column.
    EXPECT_EQ(run(Command::deleteRow, lines({u"| a | b |", u"|---|---|", u"| 1 | ‸2 |"})),
              lines({u"| a   | «b»   |", u"| --- | --- |"}));
    // A column right of the last one, from the header.
    EXPECT_EQ(run(Command::columnRight, lines({u"| a | b‸ |", u"|---|---|", u"| 1 | 2 |"})),
              lines({u"| a   | b   | ‸    |", u"| --- | --- | --- |", u"| 1   | 2   |     |"}));
    // The only column is never deleted, but the table is re-aligned.
    EXPECT_EQ(run(Command::deleteColumn, lines({u"|a‸|", u"|-|", u"|1|"})), lines({u"| «a»   |", u"| --- |", u"| 1   |"}));
    // Deleting the last column lands in the new last one.
    EXPECT_EQ(run(Command::deleteColumn, lines({u"| a | b‸ |", u"|---|---|"})), lines({u"| «a»   |", u"| --- |"}));

    // Impossible moves and carets outside a table give no result.
    EXPECT_EQ(run(Command::moveRowUp, lines({u"| a | b |", u"|---|---|", u"| 1‸ | 2 |"})), std::nullopt);
    // The header cannot trade places with a body row, even though one lies below it.
    EXPECT_EQ(run(Command::moveRowDown, lines({u"| a‸ | b |", u"|---|---|", u"| 1 | 2 |"})), std::nullopt);
    // Unlike the deletions above that remove nothing, an impossible move does not even re-align.
    EXPECT_EQ(run(Command::moveColumnRight, lines({u"| a | b‸ |", u"|---|---|"})), std::nullopt);
    EXPECT_EQ(run(Command::alignLeft, u"no table‸"_s), std::nullopt);
}

TEST(MarkdownTableCommand, KeepsCarriageReturns)
{
    // The appended row must end in \r\n like the others, or the text would have mixed line ends.
    // The closing \r\n of the input is kept once, not doubled.
    EXPECT_EQ(run(Command::rowBelow, u"| a | b |\r\n|---|---|\r\n| 1 | ‸2 |\r\n"_s),
              u"| a   | b   |\r\n| --- | --- |\r\n| 1   | 2   |\r\n|     | ‸    |\r\n"_s);
}
