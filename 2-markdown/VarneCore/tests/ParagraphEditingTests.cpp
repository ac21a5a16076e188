/*
 * Pins down the small text functions that paragraph editing is built on: counting line endings
 * around a position, finding hard break markers, reading neighbouring lines and classifying a
 * line. On top of these sits writesParagraphs, which decides from the text around a position
 * whether paragraph rules apply there. Positions are UTF-16 offsets, and many of the checks pass
 * one beyond the text to show that it is clamped rather than refused.
 */
#include "VarneCore/Editing/ParagraphEditing.h"

#include <gtest/gtest.h>

using namespace ParagraphEditing;
using namespace Qt::StringLiterals;

TEST(ParagraphEditing, EndingsBeforeAndAfter)
{
    // The result holds the number of endings and where their run starts. CR LF counts as one, so
    // the four units before position 5 make two endings starting at 1.
    EXPECT_EQ(endingsBefore(5, u"a\r\n\r\nb"), (EndingsBefore{2, 1}));
    // A lone CR isn't counted as an ending here, so the run is empty and starts at the position
    // itself.
    EXPECT_EQ(endingsBefore(3, u"a\r\rb"), (EndingsBefore{0, 3}));
    EXPECT_EQ(endingsBefore(99, u"\n\n"), (EndingsBefore{2, 0}));
    EXPECT_EQ(endingsBefore(0, u"abc"), (EndingsBefore{0, 0}));

    // In this direction the second number is the end of the run: two endings from 1 reach 3.
    EXPECT_EQ(endingsAfter(1, u"a\n\nb"), (EndingsAfter{2, 3}));
    EXPECT_EQ(endingsAfter(-4, u"\r\n\nx"), (EndingsAfter{2, 3}));
    EXPECT_EQ(endingsAfter(1, u"a\r\rb"), (EndingsAfter{0, 1}));
    // The run stops at the lone CR, after one ending.
    EXPECT_EQ(endingsAfter(1, u"a\n\r"), (EndingsAfter{1, 2}));
}

TEST(ParagraphEditing, BreakMarkers)
{
    // A marker is a single backslash, or blanks at the end of a line that has other text.
    // Backslashes pair up as escapes, so two give no marker and three leave the last one, at 6.
    // One trailing space is too few, and a line of blanks alone has no marker, also when a lone CR
    // comes before it. The position must stand at the end of the line.
    const struct {
        const char16_t *text;
        qsizetype at;
        std::optional<TextRange> marker;
    } cases[] = {
        {u"line\\", 5, TextRange{4, 1}},
        {u"line\\\\", 6, std::nullopt},
        {u"line\\\\\\", 7, TextRange{6, 1}},
        {u"line  ", 6, TextRange{4, 2}},
        {u"line ", 5, std::nullopt},
        {u"  ", 2, std::nullopt},
        {u"a\n   ", 5, std::nullopt},
        {u"a\r   ", 5, std::nullopt},
        {u"line  \nnext", 6, TextRange{4, 2}},
        {u"line", 0, std::nullopt},
        {u"line", 9, std::nullopt},
        {u"line", 4, std::nullopt},
    };
    for (const auto &c : cases) {
        const QStringView text(c.text);
        EXPECT_EQ(breakMarker(c.at, text), c.marker) << text.toString().toStdString() << " at " << c.at;
    }
}

TEST(ParagraphEditing, LinesAndNeighbours)
{
    // The range leaves out the line ending, and a position at the start of a line belongs to that
    // line.
    EXPECT_EQ(lineContent(4, u"ab\r\ncd\nef"), (LineContent{{4, 2}, u"cd"_s}));
    // 99 is clamped to 3, which is the empty line after the final ending.
    EXPECT_EQ(lineContent(99, u"ab\n"), (LineContent{{3, 0}, u""_s}));
    EXPECT_EQ(lineContent(-3, u"ab\n"), (LineContent{{0, 2}, u"ab"_s}));

    EXPECT_EQ(newline(u"abc", 1), u"\n"_s);
    EXPECT_EQ(newline(u"a\r\nb", 0), u"\r\n"_s);
    // The ending of the line at the position is used, so a document with mixed endings gets the
    // local one: position 4 is in "b", which ends in a line feed.
    EXPECT_EQ(newline(u"a\r\nb\nc", 4), u"\n"_s);
    // The last line has no ending of its own, so the one before it decides.
    EXPECT_EQ(newline(u"a\r\nb", 4), u"\r\n"_s);
    EXPECT_EQ(newline(u"\nb", 0), u"\n"_s);

    EXPECT_EQ(neighbourAfter({0, 1}, u"a\nb\nc"), u"b"_s);
    // The search starts from the end of the range, which lies in the line "b", so the neighbour is
    // "c".
    EXPECT_EQ(neighbourAfter({0, 3}, u"a\nb\nc"), u"c"_s);
    EXPECT_EQ(neighbourAfter({4, 0}, u"a\nb\nc"), u""_s);
    EXPECT_EQ(neighbourAfter({0, 0}, u"a\n"), u""_s);

    EXPECT_EQ(linesBefore(0, u"a\nb"), QList<QString>());
    EXPECT_EQ(linesBefore(3, u"a\r\nb\nc"), QList<QString>({u"a"_s}));
    // The position is clamped to the empty last line, so both lines above it are returned in
    // document order, without their endings.
    EXPECT_EQ(linesBefore(99, u"a\nb\n"), QList<QString>({u"a"_s, u"b"_s}));
}

TEST(ParagraphEditing, LineClassification)
{
    // A list marker needs a blank or the line's end after it: "-item" and "1.5" are prose, "-" and
    // "3)" are not. Four spaces or a tab of indent make code, while three spaces still leave
    // prose. A line holding nothing but the object replacement character and blanks isn't prose
    // either.
    const struct {
        const char16_t *line;
        bool prose;
    } proseCases[] = {
        {u"Hello", true},       {u"   Hello", true},   {u"    code", false},  {u"\tcode", false},
        {u"- item", false},     {u"-item", true},      {u"-", false},         {u"1. item", false},
        {u"1999 was", true},    {u"2024", true},       {u"1.5", true},        {u"3)", false},
        {u"[^1]: note", false}, {u"[^1] says", true},  {u": def", false},     {u":", false},
        {u"===", false},        {u"*** ", false},      {u"#tag", false},      {u"> q", false},
        {u"| a |", false},      {u"```js", false},     {u"$$", false},        {u"", false},
        {u"   ", false},        {u" \uFFFC ", false},  {u"a = b", true},
    };
    for (const auto &c : proseCases)
        EXPECT_EQ(isProseLine(c.line), c.prose) << QString::fromUtf16(c.line).toStdString();

    // At least three of the same mark are needed, with blanks allowed between them. Plus signs
    // count as well, which standard Markdown doesn't accept as a thematic break.
    EXPECT_TRUE(isSceneBreak(u"* * *"));
    EXPECT_TRUE(isSceneBreak(u"+ + +"));
    EXPECT_TRUE(isSceneBreak(u"_\t_ _"));
    EXPECT_FALSE(isSceneBreak(u"**"));
    EXPECT_FALSE(isSceneBreak(u"-*-"));
    EXPECT_FALSE(isSceneBreak(u"==="));

    // One to six hashes must start the line and be followed by a blank or the end of it.
    EXPECT_TRUE(isHeading(u"# T"));
    EXPECT_TRUE(isHeading(u"######"));
    EXPECT_FALSE(isHeading(u"####### T"));
    EXPECT_FALSE(isHeading(u"#tag"));
    EXPECT_FALSE(isHeading(u" # T"));

    EXPECT_TRUE(isTableDivider(u" --- | :---: "));
    // Without a pipe the dashes could be a rule or a heading underline, so they don't count as a
    // divider.
    EXPECT_FALSE(isTableDivider(u"---"));
    EXPECT_FALSE(isTableDivider(u"--- | x"));
    EXPECT_TRUE(isFence(u"  ~~~"));
    EXPECT_TRUE(isBlank(u" \t\r\n"));
    EXPECT_FALSE(isBlank(u" x"));
}

TEST(ParagraphEditing, WritesParagraphsAndProtectedPlaces)
{
    const QString fence = u"Text\n```\ncode\n```\nafter"_s;
    EXPECT_FALSE(writesParagraphs(6, fence));  // the fence line
    EXPECT_FALSE(writesParagraphs(11, fence)); // inside
    EXPECT_FALSE(writesParagraphs(15, fence)); // the closing fence
    EXPECT_TRUE(writesParagraphs(19, fence));

    const QString frontMatter = u"---\ntitle: x\n---\nText"_s;
    for (qsizetype at : {0, 5, 14})
        EXPECT_TRUE(isProtected(at, frontMatter)) << at;
    EXPECT_FALSE(isProtected(18, frontMatter));
    // The blank line before the closing dashes stops the block from counting as front matter, so
    // even the opening line is unprotected.
    const QString broken = u"---\ntitle: x\n\n---\nText"_s;
    for (qsizetype at : {0, 5, 14})
        EXPECT_FALSE(isProtected(at, broken)) << at;

    const QString math = u"a\n$$\nx^2\n$$\nb"_s;
    EXPECT_FALSE(writesParagraphs(6, math));
    EXPECT_TRUE(writesParagraphs(12, math));

    // Blank lines, headings and scene breaks accept paragraphs although isProseLine rejects some
    // of them.
    EXPECT_TRUE(writesParagraphs(3, u"a\n\n\nb"_s));
    EXPECT_TRUE(writesParagraphs(2, u"# Heading"_s));
    EXPECT_TRUE(writesParagraphs(2, u"* * *"_s));
    EXPECT_FALSE(writesParagraphs(2, u"- item"_s));
    EXPECT_FALSE(writesParagraphs(1, u"a | b\n--- | ---"_s));
    EXPECT_FALSE(writesParagraphs(17, u"a | b\n--- | ---\n1 | 2"_s));
    // The line after decides here: a line starting with a colon turns "Term" into part of a
    // definition list.
    EXPECT_FALSE(writesParagraphs(1, u"Term\n: meaning"_s));
    EXPECT_TRUE(writesParagraphs(1, u"Plain prose"_s));
    // A table without outer pipes being typed: its header before the divider is there, the
    // divider and the rows after it. A pipe within running text, or escaped, is prose.
    EXPECT_FALSE(writesParagraphs(12, u"Results:\n\na | b"_s));
    EXPECT_FALSE(writesParagraphs(8, u"a | b\n--|--"_s));
    EXPECT_FALSE(writesParagraphs(20, u"a | b\n--|--\n1 | 2\n3 | 4"_s));
    // The pipe line directly follows a prose line. In "Results:" above, a blank line sets the pipe
    // line apart and it is taken for a table header.
    EXPECT_TRUE(writesParagraphs(14, u"Some prose\nwith a | pipe"_s));
    EXPECT_TRUE(writesParagraphs(3, u"a \\| b"_s));
}

TEST(ParagraphEditing, BreakMarkerRemovalAndLineBreakEnds)
{
    EXPECT_EQ(withoutBreakMarkers(u"a\\\nb"_s), u"a\nb"_s);
    // Two backslashes are an escaped backslash, not a marker, so the text stays as it is.
    EXPECT_EQ(withoutBreakMarkers(u"a\\\\\nb"_s), u"a\\\\\nb"_s);
    // Blanks before an ending are kept; this function takes out backslashes alone.
    EXPECT_EQ(withoutBreakMarkers(u"a  \nb"_s), u"a  \nb"_s);
    // The final backslash has no line ending after it, so it stays.
    EXPECT_EQ(withoutBreakMarkers(u"a\\\r\nb\\\nc\\"_s), u"a\r\nb\nc\\"_s);

    EXPECT_TRUE(endsInLineBreak(0, u"a\\\nb"));
    // A break needs text on the next line: a line of blanks, or no further text as in the next
    // check, means there is none.
    EXPECT_FALSE(endsInLineBreak(0, u"a\\\n  \nb"));
    EXPECT_FALSE(endsInLineBreak(0, u"a\\\n"));
    EXPECT_FALSE(endsInLineBreak(0, u"a\nb"));
    EXPECT_TRUE(endsInLineBreak(1, u"a  \nb"));
}
