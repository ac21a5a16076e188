/*
 * Checks the command that strips inline marks and line prefixes from a selection. Each input is a
 * string with the selection drawn into it, « and » around a range or | for a caret, and the
 * expected output is drawn the same way. The command returns an edit and a new selection, or
 * nothing when there is nothing to clear.
 */
#include "VarneCore/Editing/ClearFormatCommand.h"

#include "EditingTestHelpers.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace EditingTestHelpers;
using namespace Qt::StringLiterals;

namespace {

std::optional<QString> cleared(const QString &source, bool renderedSelection = false)
{
    const MarkedText input = marked(source);
    const auto result = ClearFormatCommand::apply(input.text, input.selection, renderedSelection);
    if (!result)
        return std::nullopt;
    // The returned selection refers to the text after the edit, so the replacement is applied
    // before the selection is drawn.
    return showingSelection(applied(input.text, result->editedRange, result->replacement), result->selection);
}

} // namespace

TEST(ClearFormatCommand, RemovesMarksAndPrefixesInsideTheSelection)
{
    // A mark pair goes only if both ends are selected, and links, images and tags stay. No value
    // means that no edit is offered, which differs from an edit that changes nothing.
    const struct {
        QString input;
        std::optional<QString> expected;
    } cases[] = {
        {u"«# **Title**»"_s, u"«Title»"_s},
        {u"# **«Title»**"_s, std::nullopt}, // neither the marks nor the prefix are selected
        {u"«- [ ] task\n> quote»"_s, u"«task\nquote»"_s},
        {u"- «item»"_s, u"«item»"_s}, // the content selected from the prefix's end on
        {u"- it«em»"_s, std::nullopt},
        {u"«a `code` b»"_s, u"«a code b»"_s},
        {u"«a ``co`de`` b»"_s, u"«a co`de b»"_s},
        {u"a `«code»` b"_s, std::nullopt},
        {u"«<u>u</u>»"_s, u"«u»"_s},
        {u"«[link](url)»"_s, std::nullopt},
        {u"«![alt](pic.png) [[Page]] #tag»"_s, std::nullopt},
        {u"«==\U0001F534x==»"_s, u"«\U0001F534x»"_s},
        {u"«***a***»"_s, u"«a»"_s},
        {u"«**bold** rest»"_s, u"«bold rest»"_s},
        {u"x «**bold**» *it*"_s, u"x «bold» *it*"_s},
        {u"«~~gone~~ ==lit==»"_s, u"«gone lit»"_s},
        {u"- it|em"_s, std::nullopt},
        {u"«  > > - nested»"_s, u"«nested»"_s},
        {u"«# a\r\n## b»\r\n"_s, u"«a\r\nb»\r\n"_s},
        {u""_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cleared(c.input), c.expected) << c.input.toStdString();
}

TEST(ClearFormatCommand, RenderedSelectionWidensOverHiddenMarks)
{
    // The same input gives no edit in the table above. Here the selection first grows over the
    // hidden asterisks, then starts right after "# ", so the prefix goes too.
    EXPECT_EQ(cleared(u"# **«Title»**"_s, true), u"«Title»"_s);
    EXPECT_EQ(cleared(u"a ***«b»*** c"_s, true), u"a «b» c"_s);
    EXPECT_EQ(cleared(u"a **«b» c**"_s, true), std::nullopt); // the selection covers only part
    EXPECT_EQ(cleared(u"# **Ti|tle**"_s, true), std::nullopt);
}

TEST(ClearFormatCommand, ClampsTheSelection)
{
    const auto result = ClearFormatCommand::apply(u"**a**"_s, {2, 100});
    EXPECT_FALSE(result); // clamped to «a**», which holds no whole construct
    // The start rises from -4 to 0 and the end drops to 5, the text's length, so the whole
    // construct is covered.
    const auto all = ClearFormatCommand::apply(u"**a**"_s, {-4, 100});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->replacement, u"a"_s);
    EXPECT_EQ(all->selection, (TextRange{0, 1}));
}
