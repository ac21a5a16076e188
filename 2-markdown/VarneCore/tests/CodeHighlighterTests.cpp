/*
 * Checks the highlighter that splits source code into keyword, type, string, comment and number
 * tokens. A language is looked up by the name on a code fence, and its word lists, comment markers
 * and string delimiters steer the scan. The helpers turn the resulting ranges back into text so
 * that the cases read as pairs of text and kind. Plain text yields no token, and the last tests
 * pin down how positions and characters are counted.
 */
#include "VarneCore/Markdown/CodeHighlighter.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace CodeHighlighter;
using namespace Qt::StringLiterals;

namespace {

// An unknown name is reported as a failure, but the test goes on with an empty language. The
// ASSERT macros cannot be used here because they return without a value.
Language lang(const char16_t *name)
{
    const auto found = language(name);
    EXPECT_TRUE(found.has_value()) << QString::fromUtf16(name).toStdString();
    return found.value_or(Language{});
}

// The tokens as (text, kind) pairs, for readable expectations.
QList<std::pair<QString, Token>> spans(const QString &code, const char16_t *name)
{
    QList<std::pair<QString, Token>> result;
    for (const TokenRange &token : tokens(code, lang(name)))
        result.append({code.mid(token.range.location, token.range.length), token.token});
    return result;
}

using Spans = QList<std::pair<QString, Token>>;

} // namespace

TEST(CodeHighlighter, LanguageTableAndWordCounts)
{
    const QList<Language> &languages = all();
    // The size is asserted because the loop below indexes the list and both count arrays up to 13.
    // The order of the languages is therefore fixed by this test, and a new word in a list needs
    // its count raised here.
    ASSERT_EQ(languages.size(), 14);
    const int keywords[] = {64, 38, 51, 3, 7, 24, 64, 28, 37, 31, 48, 49, 6, 61};
    const int types[] = {22, 12, 20, 0, 0, 0, 0, 9, 14, 0, 16, 0, 0, 0};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(languages[i].keywords.size(), keywords[i]) << "language " << i;
        EXPECT_EQ(languages[i].types.size(), types[i]) << "language " << i;
        EXPECT_TRUE(languages[i].escapesInStrings);
    }
    EXPECT_EQ(languages[13].lineComments, (QStringList{u"//"_s, u"#"_s}));
    EXPECT_EQ(languages[2].stringDelimiters, (QList<QChar>{u'"', u'\'', u'`'}));
    EXPECT_EQ(languages[7].stringDelimiters, (QList<QChar>{u'"', u'`'}));
    EXPECT_EQ(languages[3].stringDelimiters, (QList<QChar>{u'"'}));
}

TEST(CodeHighlighter, LanguageLookup)
{
    // Only the first word counts, in any letter case and after leading blanks, so "py linenums"
    // finds Python. "c#" does not fall back to "c", and "objective c" fails on "objective".
    EXPECT_TRUE(language(u"PY").has_value());
    EXPECT_TRUE(language(u"py linenums").has_value());
    EXPECT_TRUE(language(u"  JS").has_value());
    EXPECT_TRUE(language(u"c++").has_value());
    EXPECT_FALSE(language(u"c#").has_value());
    EXPECT_FALSE(language(u"objective c").has_value());
    EXPECT_FALSE(language(u"").has_value());
    EXPECT_FALSE(language(u"   ").has_value());
    EXPECT_EQ(language(u"ts")->names, all()[2].names);
}

TEST(CodeHighlighter, Tokens)
{
    struct Case {
        const char16_t *language;
        QString code;
        Spans expected;
    };
    const QList<Case> cases = {
        {u"swift", u""_s, {}},
        {u"swift", u"@escaping @Escaping"_s, {{u"@escaping"_s, Token::keyword}}},
        {u"swift", u"let s: String = nil"_s,
         {{u"let"_s, Token::keyword}, {u"String"_s, Token::type}, {u"nil"_s, Token::keyword}}},
        {u"css", u"a { color: red !important; } @media :root"_s,
         {{u"important"_s, Token::keyword}, {u"root"_s, Token::keyword}}},
        {u"sql", u"SELECT select Select"_s, {{u"SELECT"_s, Token::keyword}, {u"select"_s, Token::keyword}}},
        {u"python", u"x = 'it''s'"_s, {{u"'it'"_s, Token::string}, {u"'s'"_s, Token::string}}},
        {u"python", u"s = \"open\nx = 1"_s,
         {{u"\"open"_s, Token::string}, {u"1"_s, Token::number}}},
        {u"swift", u"a /* open\nstill"_s, {{u"/* open\nstill"_s, Token::comment}}},
        {u"swift", u"/*/ x */ y"_s, {{u"/*/ x */"_s, Token::comment}}},
        {u"swift", u"é1 x2"_s, {}},
        {u"swift", u"0x1F 1_000 3.14 1e10 2fa 12px"_s,
         {{u"0x1F"_s, Token::number}, {u"1_000"_s, Token::number}, {u"3.14"_s, Token::number},
          {u"1e10"_s, Token::number}, {u"2fa"_s, Token::number}, {u"12"_s, Token::number}}},
        {u"swift", u"1..<5 -3"_s,
         {{u"1.."_s, Token::number}, {u"5"_s, Token::number}, {u"3"_s, Token::number}}},
        {u"swift", u"\"a \\\" b\" c"_s, {{u"\"a \\\" b\""_s, Token::string}}},
        {u"swift", u"\"a\\\nb\""_s, {{u"\"a\\"_s, Token::string}, {u"\""_s, Token::string}}},
        {u"swift", u"\"it's\""_s, {{u"\"it's\""_s, Token::string}}},
        {u"swift", u"\"// not\" // yes"_s, {{u"\"// not\""_s, Token::string}, {u"// yes"_s, Token::comment}}},
        {u"c", u"#include <x>"_s, {{u"#include"_s, Token::keyword}}},
        {u"python", u"x#y # c"_s, {{u"# c"_s, Token::comment}}},
        {u"bash", u"echo $HOME # done"_s, {{u"echo"_s, Token::keyword}, {u"# done"_s, Token::comment}}},
        {u"php", u"# a\n// b"_s, {{u"# a"_s, Token::comment}, {u"// b"_s, Token::comment}}},
        {u"json", u"{\"a\": 'b', \"c\": true}"_s,
         {{u"\"a\""_s, Token::string}, {u"\"c\""_s, Token::string}, {u"true"_s, Token::keyword}}},
        {u"sql", u"-- note\nSELECT"_s, {{u"-- note"_s, Token::comment}, {u"SELECT"_s, Token::keyword}}},
        {u"swift", u"// a\r\nlet"_s, {{u"// a"_s, Token::comment}, {u"let"_s, Token::keyword}}},
        {u"swift", u"x = ½ + 1"_s, {{u"1"_s, Token::number}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(spans(c.code, c.language), c.expected) << c.code.toStdString();
}

TEST(CodeHighlighter, RangesAreUtf16)
{
    const QString comment = u"// 😀"_s;
    const QList<TokenRange> result = tokens(comment, lang(u"swift"));
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result[0].token, Token::comment);
    // Two slashes, a blank and the emoji, which takes two UTF-16 units, make 5.
    EXPECT_EQ(result[0].range, (TextRange{0, 5}));

    // A character after an emoji lands at its UTF-16 offset.
    const QString code = u"\"😀\" true"_s;
    const QList<TokenRange> after = tokens(code, lang(u"swift"));
    ASSERT_EQ(after.size(), 2);
    // The string takes 1 + 2 + 1 = 4 units, the blank sits at 4, and "true" starts at 5.
    EXPECT_EQ(after[0].range, (TextRange{0, 4}));
    EXPECT_EQ(after[1].range, (TextRange{5, 4}));
}

// If the bare quote unit were matched, "abc" would be coloured as an unclosed string up to the
// line end, so the empty result shows that whole characters are compared.
TEST(CodeHighlighter, CombiningMarkMakesADifferentCharacter)
{
    // A quote carrying a combining mark is not a delimiter, and a slash with one does not start a comment.
    EXPECT_EQ(spans(u"\"\u0301abc"_s, u"swift"), Spans{});
    EXPECT_EQ(spans(u"/\u0301/ x"_s, u"swift"), Spans{});
}
