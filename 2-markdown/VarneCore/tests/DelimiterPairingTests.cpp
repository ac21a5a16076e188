#include "EditingTestHelpers.h"

#include "VarneCore/Editing/DelimiterPairing.h"

#include <gtest/gtest.h>

using namespace EditingTestHelpers;
using namespace Qt::StringLiterals;

namespace {

// The text after typing, with the caret shown; "none" when pairing declines.
std::string typing(const QString &character, const QString &markedText)
{
    const MarkedText input = marked(markedText);
    const std::optional<DelimiterPairing::Outcome> outcome = DelimiterPairing::typed(character, input.text, input.selection);
    if (!outcome)
        return "none";
    if (outcome->kind == DelimiterPairing::Outcome::Kind::moveCaret)
        return showingSelection(input.text, {outcome->caret, 0}).toStdString();
    return showingSelection(applied(input.text, outcome->edit), outcome->edit.selection).toStdString();
}

struct TypingCase {
    QString character;
    QString input;
    std::string expected;
};

void checkTyping(std::initializer_list<TypingCase> cases)
{
    for (const TypingCase &c : cases)
        EXPECT_EQ(typing(c.character, c.input), c.expected) << c.input.toStdString() << " typing " << c.character.toStdString();
}

} // namespace

TEST(DelimiterPairing, TypedCharacters)
{
    const QString grin = u"\U0001F600"_s;
    checkTyping({
        {u"("_s, u"f|"_s, "f(|)"},
        {u"("_s, u"|x"_s, "none"},
        {u"("_s, u"f|)"_s, "f(|))"},
        {u")"_s, u"f(|)"_s, "f()|"},
        {u")"_s, u"f|x"_s, "none"},
        {u")"_s, u"f|"_s, "none"},
        {u"*"_s, u"«word»"_s, "*«word»*"},
        {u")"_s, u"«word»"_s, "none"},
        {u"*"_s, u"|"_s, "none"},
        {u"*"_s, u"  |"_s, "none"},
        {u"*"_s, u"a |"_s, "a *|*"},
        {u"*"_s, u"*|*"_s, "**|**"},
        {u"*"_s, u"a*|*"_s, "a**|"},
        // The same mark steps over a closing run, never an opening one.
        {u"*"_s, u"*bold|*"_s, "*bold*|"},
        {u"*"_s, u"**bold|**"_s, "**bold*|*"},
        {u"*"_s, u"(*x|*)"_s, "(*x*|)"},
        {u"*"_s, u"|**bold**"_s, "none"},
        {u"*"_s, u"a |**bold**"_s, "none"},
        {u"*"_s, u"(|**bold**)"_s, "none"},
        {u"="_s, u"x |==hi=="_s, "none"},
        // Marks the writer typed inside code stay when a blank, dot or bracket follows.
        {u" "_s, u"`a **|**)`"_s, "none"},
        {u"."_s, u"`a **|**`"_s, "none"},
        {u"["_s, u"[|]"_s, "[[|]]"},
        {u"_"_s, u"snake|"_s, "none"},
        {u"_"_s, u"a |"_s, "a _|_"},
        {u"\""_s, u"word|"_s, "none"},
        {u"\""_s, u"a |"_s, "a \"|\""},
        {u"\""_s, u"|"_s, "\"|\""},
        {u"\""_s, u"(|"_s, "(\"|\""},
        {u"\""_s, u"a|\""_s, "a\"|"},
        {u"`"_s, u"a|`"_s, "a`|"},
        {u"="_s, u"a |"_s, "a =|="},
        {u"~"_s, u"a |"_s, "a ~|~"},
        {u"("_s, u"|"_s + grin, "(|)" + grin.toStdString()},
        {grin, u"a |"_s, "none"},
        {u"ab"_s, u"a |"_s, "none"},
        {u"x"_s, u"a |"_s, "none"},
        {u"*"_s, u"a\n|"_s, "none"},
        {u"*"_s, u"a\n|b"_s, "none"},
        {u"("_s, grin.first(1) + u"|"_s + grin.sliced(1), "none"},
        {u"("_s, u"a|1"_s, "none"},
    });

    EXPECT_EQ(DelimiterPairing::typed(u"("_s, u"ab"_s, {3, 0}), std::nullopt);
    EXPECT_EQ(DelimiterPairing::typed(u"("_s, u"ab"_s, {1, TextRange::notFound}), std::nullopt);
    EXPECT_EQ(DelimiterPairing::typed(u"("_s, u"ab"_s, {-1, 0}), std::nullopt);
}

TEST(DelimiterPairing, BackspaceRemovesAnEmptyPair)
{
    const struct {
        const char16_t *input;
        std::optional<QString> expected;
    } cases[] = {
        {u"(|)", u"|"_s},   {u"[|]", u"|"_s},     {u"{|}", u"|"_s},       {u"\"|\"", u"|"_s},
        {u"`|`", u"|"_s},   {u"*|*", u"|"_s},     {u"_|_", u"|"_s},       {u"~|~", u"|"_s},
        {u"=|=", u"|"_s},   {u"**|**", u"*|*"_s}, {u"(|]", std::nullopt}, {u"*|_", std::nullopt},
        {u"(x|)", std::nullopt}, {u"|()", std::nullopt}, {u"()|", std::nullopt}, {u"«()»", std::nullopt},
    };
    for (const auto &c : cases) {
        const MarkedText input = marked(QString::fromUtf16(c.input));
        EXPECT_EQ(afterEdit(input.text, DelimiterPairing::backspace(input.text, input.selection)), c.expected)
            << input.text.toStdString();
    }
}

// Marks that begin a fence, a rule or a heading underline, blanks inside an empty pair of
// emphasis marks and marks right after a word: each is written as typed.
TEST(DelimiterPairing, FencesRulesAndBlanksTypeAsWritten)
{
    checkTyping({
        {u"`"_s, u"``|``"_s, "```|"},
        {u"`"_s, u"```|"_s, "````|"},
        {u"`"_s, u"   ``|``"_s, "   ```|"},
        {u"`"_s, u"> ``|``"_s, "> ```|"},
        {u"`"_s, u"- ``|``"_s, "- ```|"},
        {u"`"_s, u"1. > ``|``"_s, "1. > ```|"},
        {u"`"_s, u"a\n``|``\nb"_s, "a\n```|\nb"},
        {u"`"_s, u"a ``|``"_s, "a ```|```"},
        {u"`"_s, u"-``|``"_s, "-```|```"},
        {u"~"_s, u"~~|~~"_s, "~~~|"},
        {u"="_s, u"==|=="_s, "===|"},
        {u"_"_s, u"__|__"_s, "___|"},
        {u" "_s, u"a =|="_s, "a = |"},
        {u" "_s, u"a **|**"_s, "a ** |"},
        {u"\t"_s, u"a _|_"_s, "a _\t|"},
        {u" "_s, u"a `|`"_s, "none"},
        {u" "_s, u"*a*|"_s, "none"},
        {u" "_s, u"a =|=b"_s, "none"},
        {u"="_s, u"n|"_s, "none"},
        {u"*"_s, u"*word|"_s, "none"},
        {u"="_s, u"{n|}"_s, "none"},
        // A mark after a dot inside a word is part of a name; a closing bracket typed in an
        // empty pair drops the pair and steps over its own partner.
        {u"*"_s, u"(libtasn1.|)"_s, "none"},
        {u"*"_s, u"a .|"_s, "a .*|*"},
        {u")"_s, u"(*|*)"_s, "(*)|"},
        {u"]"_s, u"[a **|**]"_s, "[a **]|"},
        {u")"_s, u"a _|_"_s, "a _)|"},
        {u")"_s, u"(*a*|)"_s, "(*a*)|"},
        {u")"_s, u"(`|`)"_s, "none"},
        {u"."_s, u"a *|*"_s, "a *.|"},
        {u"."_s, u"(_|_)"_s, "(_.|)"},
        {u"."_s, u"a `|`"_s, "none"},
        // A mark on a line of nothing but that mark and blanks may still make a rule.
        {u"*"_s, u"* |"_s, "none"},
        {u"*"_s, u"* * |"_s, "none"},
        {u"_"_s, u"|"_s, "none"},
        {u"_"_s, u"_ |"_s, "none"},
        {u"_"_s, u"> _ _ |"_s, "none"},
        {u"_"_s, u"a\n_ |\nb"_s, "none"},
        {u"*"_s, u"* _ |"_s, "* _ *|*"},
        {u"_"_s, u"* |"_s, "* _|_"},
        {u"_"_s, u"_ a |"_s, "_ a _|_"},
    });
}

namespace {

// `keys` typed one by one into `text` at `caret` through the pairing (a plain insertion where it
// declines); the text after, the caret marked by "|".
QString typedInto(QString text, qsizetype caret, const QString &keys)
{
    for (const QChar ch : keys) {
        const auto outcome = DelimiterPairing::typed(QString(ch), text, {caret, 0});
        if (!outcome) {
            text.insert(caret++, ch);
        } else if (outcome->kind == DelimiterPairing::Outcome::Kind::moveCaret) {
            caret = outcome->caret;
        } else {
            text = applied(text, outcome->edit);
            caret = outcome->edit.selection.location;
        }
    }
    return text.left(caret) + u'|' + text.mid(caret);
}

} // namespace

// Whole lines typed key by key through the pairing (a plain insertion where it declines) come
// out exactly as typed.
TEST(DelimiterPairing, TypedLinesComeOutAsTyped)
{
    const QString lines[] = {
        u"```python"_s, u"~~~ sh"_s,  u"> ```"_s,         u"***"_s,      u"___"_s,
        u"====="_s,     u"a = b"_s,   u"x ** 2 == y"_s,   u"*italic* and **bold**"_s,
        u"\\int_0^1 x^2 \\, dx = \\frac{1}{3}"_s,         u"\\sum_{n=0}^{\\infty} \\{a, b\\}"_s,
        // Marks inside code are literal.
        u"run `test/*_test` here"_s,  u"`__init__.py` and ``a ~b``"_s,
        u"(see libtasn1.* and (*))"_s, u"the headers (*.h) and *.txt files, *...or emphasis*"_s,
        // Spaced thematic breaks.
        u"* * *"_s, u"_ _ _"_s, u"*  *  *  *"_s, u"> _ _ _"_s, u"_under_ line"_s,
    };
    for (const QString &line : lines)
        EXPECT_EQ(typedInto({}, 0, line), line + u'|');
}

// A construct typed right before or after one of any kind comes out as typed: the marks that open
// the construct after the caret are not the writer's closing ones to step over or double.
TEST(DelimiterPairing, ConstructsTypedBesideConstructsComeOutAsTyped)
{
    const QString constructs[] = {u"**bold**"_s, u"*it*"_s,    u"_it_"_s,          u"`make`"_s,      u"~~old~~"_s,
                                  u"==this=="_s, u"***both***"_s, u"~~`svn`~~"_s, u"**bold *nested***"_s};
    const QString typed[] = {u"**new**"_s, u"*new*"_s, u"_new_"_s, u"`new`"_s, u"~~new~~"_s, u"==new=="_s};
    for (const QString &construct : constructs) {
        for (const QString &keys : typed) {
            const QString before = u"Make it "_s;
            const QString after = u" now."_s;
            EXPECT_EQ(typedInto(before + construct + after, before.size(), keys + u' '),
                      before + keys + u" |"_s + construct + after)
                << "before " << construct.toStdString() << " typing " << keys.toStdString();
            EXPECT_EQ(typedInto(before + construct + after, before.size() + construct.size(), u' ' + keys),
                      before + construct + u' ' + keys + u'|' + after)
                << "after " << construct.toStdString() << " typing " << keys.toStdString();
        }
    }
}
