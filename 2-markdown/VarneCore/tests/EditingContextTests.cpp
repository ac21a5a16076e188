/*
 * Checks what MarkdownEditingContext answers about a location in a Markdown text: whether a fence
 * is open there, whether it lies in a code block, and which list encloses it. The fence answer is
 * tested in layers. Tables pin single cases, then a plain line reader written in the test has to
 * agree with isInsideFence on random texts, and last isInsideFence itself is the measure for a
 * FenceScan that is kept through edits. When the edits test fails alone, look at what FenceScan
 * remembers rather than at the fence rules.
 */
#include "VarneCore/Markdown/MarkdownEditingContext.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// The location of the first character of the line holding `marker`.
qsizetype at(const QString &text, const char *marker) { return text.indexOf(QString::fromUtf8(marker)); }

// The answer is the state in which a line begins, so a fence line does not count for itself: the
// opening line is still outside and the closing line still inside.
TEST(EditingContextTest, FenceScanFollowsOpeningAndClosingRules)
{
    // `line` has to be long enough that its first occurrence is the line meant: "```\nafter" finds
    // the closing fence, where "```" alone would find the opening one.
    struct Row { const char *name; QString text; const char *line; bool inside; };
    const Row rows[] = {
        {"opening line", "```\ncode\n```\nafter", "```\ncode", false},
        {"code line", "```\ncode\n```\nafter", "code", true},
        {"closing line", "```\ncode\n```\nafter", "```\nafter", true},
        {"after closing", "```\ncode\n```\nafter", "after", false},
        {"four not closed by three", "````\na\n```\nb", "b", true},
        {"four closed by five", "````\na\n`````\nb", "b", false},
        {"info string does not close", "```\na\n```js\nb", "b", true},
        {"tilde not closed by backticks", "~~~\na\n```\nb", "b", true},
        {"tilde closed by tildes", "~~~\na\n~~~~\nb", "b", false},
        {"indented by spaces", "      ```\na", "a", true},
        {"indented by a tab", "\t```\na", "a", true},
        {"inside a block quote", "> ```\na", "a", false},
        {"unclosed", "```\na\n\nb\n\nc", "c", true},
        {"two backticks", "``\na", "a", false},
        {"trailing spaces close", "```\na\n```  \nb", "b", false},
        {"query fence", "```varne-query\nx\n```", "x", true},
        {"carriage-return lines", "```\rcode\r```\rafter", "code", true},
        {"carriage-return lines closed", "```\rcode\r```\rafter", "after", false},
        {"CRLF lines", "```\r\ncode\r\n```\r\nafter", "code", true},
        {"line separator ends a line", QString("```") + QChar(0x2028) + "code", "code", true},
        {"a combining mark makes the third backtick another character", QString("``") + QChar(u'`') + QChar(0x301) + "\na", "a", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype start = at(row.text, row.line);
        // A marker that is not in the text gives -1, for which the scan answers false, so a
        // mistyped row expecting false would pass unnoticed.
        ASSERT_GE(start, 0);
        EXPECT_EQ(MarkdownEditingContext::isInsideFence(row.text, start), row.inside);
    }
    EXPECT_FALSE(MarkdownEditingContext::isInsideFence(u"```\na", 0));
    EXPECT_FALSE(MarkdownEditingContext::isInsideFence(u"```\na", -5));
    EXPECT_TRUE(MarkdownEditingContext::isInsideFence(u"```\na", 500)); // clamped to the end
}

// The fence scan jumps between backtick and tilde runs; reading every line gives the same answer.
TEST(EditingContextTest, FenceLinesOpenWithARunAndCloseWithTheRunAlone)
{
    // `opens` needs three or more equal marks at the start, whatever follows them; `closes` needs
    // the line to be that run and nothing else.
    struct Row { QString line; bool opens; bool closes; };
    const Row rows[] = {
        {u"```"_qs, true, true},
        {u"~~~~"_qs, true, true},
        {u"```swift"_qs, true, false},
        {u"``` x ```"_qs, true, false},
        {u"``"_qs, false, false},
        {u"`~`"_qs, false, false},
        {u"$$"_qs, false, false},
        {u"text ```"_qs, false, false},
        {u""_qs, false, false},
        // A combining mark makes the last backtick another character: two are left.
        {u"```\u0301"_qs, false, false},
        {u"````\u0301"_qs, true, false},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(MarkdownEditingContext::isFenceLine(row.line), row.opens) << row.line.toStdString();
        EXPECT_EQ(MarkdownEditingContext::isFenceLine(row.line, true), row.closes) << row.line.toStdString();
    }
}

TEST(EditingContextTest, FenceScanAgreesWithLineByLineReading)
{
    // The slow reading to compare with. It breaks lines at "\n" only, which is enough as long as
    // `pieces` below holds no other line ending.
    const auto byLines = [](QStringView text, qsizetype location) {
        qsizetype start = 0;
        bool open = false;
        QChar mark;
        qsizetype run = 0;
        // Only lines before the caret's own are read. Without an earlier "\n" lastIndexOf gives
        // -1, the line starts at 0 and the loop does not run.
        const qsizetype caretLine = text.first(location).lastIndexOf(u'\n') + 1;
        while (start < caretLine) {
            qsizetype end = text.indexOf(u'\n', start);
            end = end < 0 ? text.size() : end + 1;
            // Trimming drops the line ending and any indentation, so a fence may be indented by
            // any number of blanks, and blanks after a closing run do not count against `n ==
            // line.size()`.
            const QStringView line = text.sliced(start, end - start).trimmed();
            if (!line.isEmpty() && (line[0] == u'`' || line[0] == u'~')) {
                qsizetype n = 0;
                while (n < line.size() && line[n] == line[0])
                    ++n;
                if (n >= 3) {
                    // Inside an open fence a run that does not close it is plain content: after
                    // "````" a "```" has n = 3 against run = 4, and "```js" has n = 3 against a
                    // size of 5.
                    if (!open) {
                        open = true;
                        mark = line[0];
                        run = n;
                    } else if (line[0] == mark && n >= run && n == line.size()) {
                        open = false;
                    }
                }
            }
            start = end;
        }
        return open;
    };
    // "\n" is listed twice to make lines shorter, so that more of the runs come to stand at the
    // start of a line.
    const QStringList pieces = {"```", "~~~", "````", "``", "  ", "\t", "a", "\n", "\n", "```js", "b`c"};
    uint seed = 7;
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int i = 0; i < 14; ++i) {
            // Unsigned arithmetic wraps around, and the pick uses the bits from 16 up because the
            // low bits of such a generator repeat after few steps.
            seed = seed * 1103515245 + 12345;
            text += pieces[(seed >> 16) % pieces.size()];
        }
        for (qsizetype at = 0; at <= text.size(); at += 3) {
            ASSERT_EQ(MarkdownEditingContext::isInsideFence(text, at), byLines(text, at))
                << qPrintable(text) << " at " << at;
        }
    }
}

// Followed through edits, the remembered fence lines answer as a scan of the whole text.
TEST(EditingContextTest, FenceScanFollowsEdits)
{
    // Line endings of several kinds are included, and since edits land at any code unit, one can
    // also split a "\r\n" or join it again.
    const QStringList pieces = {"```", "~~~", "````", "\n", "\n", "a", "  ", QString(QChar(0x2028)), "\r\n", "x```"};
    uint seed = 5;
    auto next = [&](int bound) {
        seed = seed * 1103515245 + 12345;
        return int((seed >> 16) % uint(bound));
    };
    for (int round = 0; round < 60; ++round) {
        QString text;
        for (int i = 0; i < 20; ++i)
            text += pieces[next(pieces.size())];
        // One scan lives through all 80 edits of a round, so what it remembers from an earlier
        // text must still give the right answer for the changed one.
        MarkdownEditingContext::FenceScan scan;
        for (int step = 0; step < 80; ++step) {
            const int at = next(int(text.size()) + 1);
            // Takes out up to four code units, cut off at the end of the text, and half the time
            // puts a piece in their place.
            text.replace(at, std::min<int>(next(5), int(text.size()) - at), next(2) ? pieces[next(pieces.size())] : QString());
            const qsizetype caret = next(int(text.size()) + 1);
            ASSERT_EQ(scan.isInsideFence(text, caret), MarkdownEditingContext::isInsideFence(text, caret))
                << qPrintable(text) << " at " << caret;
        }
    }
}

TEST(EditingContextTest, CodeBlockIncludesBothEndsOfItsRange)
{
    const QString text = "Intro\n\n```\ncode\n```\n\nAfter";
    const qsizetype start = text.indexOf("```");
    const qsizetype end = text.indexOf("\n\nAfter");
    EXPECT_FALSE(MarkdownEditingContext::isCodeBlock(text, 2));
    // The end is included: the block covers 7 up to 19, and 19 is the place right after the last
    // backtick, where a caret still belongs to the block.
    for (qsizetype location = start; location <= end; ++location)
        EXPECT_TRUE(MarkdownEditingContext::isCodeBlock(text, location)) << location;
    EXPECT_FALSE(MarkdownEditingContext::isCodeBlock(text, text.indexOf("After") + 1));

    // Code held by a list item or a quote counts too. The item's content starts at column 2, so
    // six spaces are the four extra that make indented code.
    const QString nested = "- item\n\n      indented code\n\n> ```\n> quoted\n> ```\n";
    EXPECT_TRUE(MarkdownEditingContext::isCodeBlock(nested, nested.indexOf("indented")));
    EXPECT_TRUE(MarkdownEditingContext::isCodeBlock(nested, nested.indexOf("quoted")));

    // A query fence is no code block here, although isInsideFence answers true for the same text.
    const QString query = "```varne-query\nx\n```\n";
    EXPECT_FALSE(MarkdownEditingContext::isCodeBlock(query, query.indexOf("x")));
    const QString inlineCode = "a `code` b";
    EXPECT_FALSE(MarkdownEditingContext::isCodeBlock(inlineCode, 4));
}

TEST(EditingContextTest, EnclosingListIsTheInnermost)
{
    const QString text = "- a\n  - b\n\nafter";
    const auto outer = MarkdownEditingContext::enclosingListRange(text, text.indexOf("a"));
    const auto inner = MarkdownEditingContext::enclosingListRange(text, text.indexOf("b"));
    ASSERT_TRUE(outer);
    ASSERT_TRUE(inner);
    EXPECT_EQ(outer->location, 0);
    EXPECT_EQ(inner->location, text.indexOf("- b"));
    EXPECT_TRUE(outer->contains(*inner));
    EXPECT_NE(*outer, *inner);
    // Unlike a code block, a list does not include the place at its end.
    EXPECT_EQ(MarkdownEditingContext::enclosingListRange(text, outer->end()), std::nullopt);
    EXPECT_EQ(MarkdownEditingContext::enclosingListRange(text, text.indexOf("after")), std::nullopt);
}

} // namespace
