#include "VarneCore/Editing/SmartPunctuation.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

#include <ostream>

// Local to this file, so that other test files may print edits their own way.
static void PrintTo(const EditorEdit &edit, std::ostream *os)
{
    *os << "{" << edit.range.location << ", " << edit.range.length << "} -> \"" << edit.replacement.toStdString()
        << "\", selection {" << edit.selection.location << ", " << edit.selection.length << "}";
}

namespace {

// The edit for typing at the end of `before`.
std::optional<EditorEdit> typed(const QString &before, QStringView typing)
{
    return SmartPunctuation::edit(typing, TextRange{before.size(), 0}, before);
}

// The character the edit inserts at the end of `before`, or none.
std::optional<QString> quoteAfter(const QString &before, QStringView typing)
{
    const auto edit = typed(before, typing);
    if (!edit)
        return std::nullopt;
    EXPECT_EQ(edit->range, (TextRange{before.size(), 0}));
    EXPECT_EQ(edit->selection, (TextRange{before.size() + 1, 0}));
    return edit->replacement;
}

TEST(SmartPunctuation, Triggers)
{
    EXPECT_TRUE(SmartPunctuation::isTrigger(u"\""));
    EXPECT_TRUE(SmartPunctuation::isTrigger(u"'"));
    EXPECT_TRUE(SmartPunctuation::isTrigger(u"-"));
    EXPECT_FALSE(SmartPunctuation::isTrigger(u"--"));
    EXPECT_FALSE(SmartPunctuation::isTrigger(u"\u201C"));
    EXPECT_FALSE(SmartPunctuation::isTrigger(u"`"));
    EXPECT_FALSE(SmartPunctuation::isTrigger(u""));
}

TEST(SmartPunctuation, CurlsQuotesByTheCharacterBefore)
{
    const QString open = u"\u201C"_qs, close = u"\u201D"_qs, single = u"\u2018"_qs, apostrophe = u"\u2019"_qs;
    const struct {
        const char *name;
        QString before;
        const char16_t *typing;
        QString expected;
    } cases[] = {
        {"start", "", u"\"", open},
        {"after space", "a ", u"\"", open},
        {"after parenthesis", "(", u"\"", open},
        {"after em dash", u"a\u2014"_qs, u"\"", open},
        {"after line feed", "a\n", u"\"", open},
        {"after letter", "a", u"\"", close},
        {"after digit", "4", u"\"", close},
        {"after full stop", "a.", u"\"", close},
        {"after slash", "path=\u201D/tmp/", u"\"", close},
        {"single after slash", "a/", u"'", apostrophe},
        {"apostrophe after letter", "don", u"'", apostrophe},
        {"apostrophe after digit", "90", u"'", apostrophe},
        {"apostrophe after accented letter", u"caf\u00E9"_qs, u"'", apostrophe},
        {"single after space", "a ", u"'", single},
        {"single after open double", u"\u201C"_qs, u"'", single},
        {"single after full stop", "a.", u"'", apostrophe},
        {"closed code span", "`x` ", u"\"", open},
        {"closed link", "[t](d) ", u"\"", open},
        {"closed wiki link", "[[P]] ", u"\"", open},
        {"closed tag", "<b>", u"\"", close},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quoteAfter(c.before, c.typing), c.expected);
    }
}

TEST(SmartPunctuation, LeavesQuotesStraightInCodeLinksAndTags)
{
    const QString cases[] = {
        "a `code ",
        "a `b` `c ",
        "[t](dest ",
        "[[Page ",
        "<span class=",
        "```\ncode ",
        "---\ntitle: ",
        "---\nno closer\n\nbody text ",
        "+++\ntitle = ",
        // Indented code, also under a heading, inside a quote and on a line only begun.
        "    x = ",
        "Text\n\n    x = ",
        "# Setup\n    x = \"a\" ",
        "> Note\n>\n>     x = ",
        "Text\n\n    ",
        "Text\n\n\tx = ",
        "- a\n\nText\n\n    x = ",
        // Raw HTML blocks: a block tag to the next blank line, a comment or a script to its end.
        "<div align=\"center\">\nSay ",
        "<div>\n",
        "Text\n<p>Say ",
        "<table>\n<tr><td>Say ",
        "<!--\n\nnote ",
        "<!-- a comment --> and ",
        "<script>\nvar a = ",
        "<br/>\nSay ",
        // Bare web addresses, which the autolink extension makes links.
        "see https://example.com/a",
        "(www.example.com/it",
    };
    for (const QString &before : cases) {
        SCOPED_TRACE(before.toStdString());
        EXPECT_EQ(typed(before, u"\""), std::nullopt);
        EXPECT_EQ(typed(before, u"'"), std::nullopt);
        EXPECT_FALSE(SmartPunctuation::allowsSubstitution(before, before.size()));
    }
    // Prose around them curls: an indented line that continues a paragraph or a list item, text
    // after an HTML block, a comment or an inline tag, a word after an address.
    for (const QString &before : {
             u"Text\n    continued "_qs,
             u"- item\n\n    more "_qs,
             u"1.  item\n\n    more "_qs,
             u"Text\n\n- item\n\n  more\n\n    more "_qs,
             u"<div>\n</div>\n\nSay "_qs,
             u"<!--\nnote\n-->\n\nSay "_qs,
             u"<span>Say</span> and "_qs,
             u"<https://example.com>\nsee "_qs,
             u"see https://example.com "_qs,
             u"  ---\ntitle: "_qs, // an indented "---" is a rule, as every other road reads it
         }) {
        SCOPED_TRACE(before.toStdString());
        EXPECT_EQ(quoteAfter(before, u"\""), u"\u201C"_qs);
    }
    // After the closing line of front matter, or a closed fence, quotes curl again.
    EXPECT_EQ(quoteAfter("---\ntitle: x\n...\nBody ", u"\""), u"\u201C"_qs);
    EXPECT_EQ(quoteAfter("```\ncode\n```\ntext ", u"\""), u"\u201C"_qs);
}

TEST(SmartPunctuation, FrontMatterAsTypingSeesIt)
{
    const QString text = "---\na: b\n---\nBody";
    EXPECT_TRUE(SmartPunctuation::isInFrontmatter(text, 0));
    EXPECT_TRUE(SmartPunctuation::isInFrontmatter(text, 12));
    EXPECT_FALSE(SmartPunctuation::isInFrontmatter(text, 13));
    EXPECT_FALSE(SmartPunctuation::isInFrontmatter(u"--", 0));
    EXPECT_FALSE(SmartPunctuation::isInFrontmatter(u"Body\n---\n", 6));
    EXPECT_TRUE(SmartPunctuation::isInFrontmatter(u"+++\nx = 1\n", 8));
    EXPECT_FALSE(SmartPunctuation::isInFrontmatter(u"+++\nx\n+++\nBody", 11));
}

TEST(SmartPunctuation, TurnsTwoHyphensIntoAnEmDash)
{
    EXPECT_EQ(typed("word-", u"-"), (EditorEdit{{4, 1}, u"\u2014"_qs, {5, 0}}));
    EXPECT_EQ(typed("a\nword -", u"-"), (EditorEdit{{7, 1}, u"\u2014"_qs, {8, 0}}));
    EXPECT_EQ(typed("word--", u"-"), std::nullopt);
    EXPECT_EQ(typed("-", u"-"), std::nullopt);
    EXPECT_EQ(typed("a\n-", u"-"), std::nullopt);
    EXPECT_EQ(typed("  -", u"-"), std::nullopt);
    EXPECT_EQ(typed("| a -", u"-"), std::nullopt);
    EXPECT_EQ(typed("word", u"-"), std::nullopt);
    EXPECT_EQ(typed("`a -", u"-"), std::nullopt);
    EXPECT_EQ(typed("    x -", u"-"), std::nullopt);
    EXPECT_EQ(typed("https://example.com/a-", u"-"), std::nullopt);
    // A table row is recognised by a bar anywhere on the line, also after the caret.
    EXPECT_EQ(SmartPunctuation::edit(u"-", TextRange{3, 0}, u"a -| b"), std::nullopt);
    EXPECT_TRUE(SmartPunctuation::allowsDash(u"a -", 2));
    EXPECT_TRUE(SmartPunctuation::allowsDash(u"a -\nb | c", 2));
}

TEST(SmartPunctuation, LeavesSelectionsAndOtherTextToThePlatform)
{
    EXPECT_EQ(SmartPunctuation::edit(u"\"", TextRange{0, 2}, u"ab"), std::nullopt);
    EXPECT_EQ(SmartPunctuation::edit(u"x", TextRange{2, 0}, u"ab"), std::nullopt);
    // Out-of-range positions are held to the text.
    EXPECT_EQ(SmartPunctuation::edit(u"\"", TextRange{99, 0}, u"ab"),
              (EditorEdit{{2, 0}, u"\u201D"_qs, {3, 0}}));
}

// A quote right after emphasis, highlight or strikethrough marks takes its side from what stands
// before the marks: an opening run opens, a closing run closes.
TEST(SmartPunctuation, QuotesBesideEmphasisMarks)
{
    const struct {
        const char16_t *text;
        const char16_t *typed;
        char16_t mark;
    } cases[] = {
        {u"I said **", u"\"", u'\u201C'}, {u"**", u"\"", u'\u201C'},      {u"a _", u"\"", u'\u201C'},
        {u"a ~~", u"'", u'\u2018'},       {u"(==", u"\"", u'\u201C'},      {u"I said **\u201Cjust", u"\"", u'\u201D'},
        {u"word**", u"\"", u'\u201D'},    {u"path=", u"\"", u'\u201D'},   {u"a *b*", u"'", u'\u2019'},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const auto edit = SmartPunctuation::edit(QString::fromUtf16(c.typed), TextRange{text.size(), 0}, text);
        ASSERT_TRUE(edit) << text.toStdString();
        EXPECT_EQ(edit->replacement, QString(QChar(c.mark))) << text.toStdString();
    }
}

// Text written literally (where a typed slash opens no menu): the marked spot of each case.
TEST(SmartPunctuation, LiteralText)
{
    const struct {
        const char16_t *text;
        bool literal;
    } cases[] = {
        {u"```sh\nrm -rf |\n```", true},   {u"~~~\ncd |", true},          {u"Run `cd |` now", true},
        {u"Intro\n\n    cd |\n\nEnd", true}, {u"---\npath: |\n---\n", true}, {u"$$\na |b\n$$", true},
        {u"Say $a |b$ now", true},        {u"$$\na |", true},                {u"$$\na\n$$\n\nb |", false},        {u"<div>\na |\n</div>", true},  {u"Plain |", false},
        {u"```\nx\n```\n\nAfter |", false}, {u"`a` and |", false},        {u"- item |", false},
    };
    for (const auto &c : cases) {
        QString text = QString::fromUtf16(c.text);
        const qsizetype at = text.indexOf(u'|');
        text.replace(at, 1, u'/');
        EXPECT_EQ(SmartPunctuation::isLiteral(text, at), c.literal) << text.toStdString();
    }
}

TEST(SmartPunctuation, OpeningContext)
{
    EXPECT_TRUE(SmartPunctuation::opens(std::nullopt));
    for (const char16_t *c : {u" ", u"\t", u"\n", u"\u2028", u"(", u"[", u"{", u"<", u"\u201C", u"\u2018", u"-",
                              u"\u2013", u"\u2014"})
        EXPECT_TRUE(SmartPunctuation::opens(QStringView(c))) << QString::fromUtf16(c).toStdString();
    for (const char16_t *c : {u"a", u"1", u".", u")", u"\u201D", u"/"})
        EXPECT_FALSE(SmartPunctuation::opens(QStringView(c))) << QString::fromUtf16(c).toStdString();
}

} // namespace
