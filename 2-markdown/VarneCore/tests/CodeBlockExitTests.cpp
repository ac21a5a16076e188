#include "VarneCore/Editing/CodeBlockExit.h"

#include "EditingTestHelpers.h"
#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace EditingTestHelpers;
using namespace Qt::StringLiterals;

namespace {

std::optional<QString> exited(const QString &source)
{
    const MarkedText input = marked(source);
    const auto result = CodeBlockExit::apply(input.text, input.selection);
    if (!result)
        return std::nullopt;
    return showingSelection(applied(input.text, result->editedRange, result->replacement), result->selection);
}

} // namespace

TEST(CodeBlockExit, ReturnOnABlankLineAboveTheClosingFence)
{
    const struct {
        QString input;
        std::optional<QString> expected;
    } cases[] = {
        {u"```\ncode\n|\n```\nmore"_s, u"```\ncode\n```\n|\nmore"_s},
        {u"```\ncode\n|\n```"_s, u"```\ncode\n```\n|"_s},        // the fence is the last line
        {u"```\ncode\n|\n```\n\nmore"_s, u"```\ncode\n```\n|\nmore"_s}, // the empty line is reused
        {u"```\ncode\n  \t|\n```\nmore"_s, u"```\ncode\n```\n|\nmore"_s},
        {u"  ```\n  code\n|\n  ```  \nmore"_s, u"  ```\n  code\n  ```  \n|\nmore"_s}, // the fence keeps its blanks
        {u"~~~\ncode\n|\n~~~\nmore"_s, u"~~~\ncode\n~~~\n|\nmore"_s},
        {u"> ```\n> code\n>|\n> ```"_s, std::nullopt}, // a quote marker is not blank
        {u"- ```\n  code\n|\n  ```\nmore"_s, u"- ```\n  code\n  ```\n|\nmore"_s},
        // Not the rule.
        {u"```\na\n|\nb\n```"_s, std::nullopt},    // more code follows
        {u"```\ncode\nx|\n```"_s, std::nullopt},    // the line is not blank
        {u"```\ncode\n\u00A0\u00A0|\n```\n\nafter\n"_s, std::nullopt}, // no-break spaces are code
        {u"```\ncode\n\u3000|\n```"_s, std::nullopt},
        {u"```\ncode\n|\n``\nmore"_s, std::nullopt}, // two backticks are no fence
        {u"text\n|\n```\ncode\n```"_s, std::nullopt}, // the fence below opens a block
        {u"```\ncode\n«\n»```"_s, std::nullopt},     // a selection
        {u"```\ncode\n|"_s, std::nullopt},           // the last line
        {u"|"_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(exited(c.input), c.expected) << c.input.toStdString();
}

TEST(CodeBlockExit, CRLFTextGetsCRLFLines)
{
    EXPECT_EQ(exited(u"```\r\ncode\r\n|\r\n```\r\nmore"_s), u"```\r\ncode\r\n```\r\n|\r\nmore"_s);
    EXPECT_EQ(exited(u"```\r\ncode\r\n|\r\n```"_s), u"```\r\ncode\r\n```\r\n|"_s);
}
