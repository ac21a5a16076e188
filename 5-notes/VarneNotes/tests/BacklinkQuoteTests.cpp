// Backlink quotes and the record of dismissed link suggestions.
#include "QStringPrinting.h"

#include "Platform/UserDefaults.h"
#include "VarneNotes/Links/BacklinkQuote.h"
#include "VarneNotes/Links/LinkSuggestionDismissals.h"

#include <gtest/gtest.h>

namespace {
// Wraps an expected line in curly quotation marks, since BacklinkQuote returns its quote already
// wrapped.
QString q(const QString &line)
{
    return u"\u201C"_qs + line + u"\u201D"_qs;
}
} // namespace

// The quoted line is chosen by strength of match, not by position alone: a link to the title beats
// the title as a whole word, which beats the title inside a longer word. Case is ignored
// throughout. In the first case "The plan changed." comes earlier, yet the line with [[Plan]] is
// quoted.
TEST(BacklinkQuote, PicksTheLineThatReferstoTheTitle)
{
    // A ``` fence is not closed by ~~~, so both links in that case stay hidden and "after plan"
    // wins. A fence left open hides the rest of the text, which leaves nothing to quote.
    const struct {
        QString text;
        std::optional<QString> quote;
    } cases[] = {
        {u"The plan changed.\nnothing\nSee [[Plan]] for details"_qs, q(u"See [[Plan]] for details"_qs)},
        {u"x [[plan|see here]]"_qs, q(u"x [[plan|see here]]"_qs)},
        {u"PLAN"_qs, q(u"PLAN"_qs)},
        {u"Planning starts Monday\nOur plan is ready"_qs, q(u"Our plan is ready"_qs)},
        {u"Planning starts Monday"_qs, q(u"Planning starts Monday"_qs)},
        {u"Planning\n[[Plan B]] later"_qs, q(u"[[Plan B]] later"_qs)},
        {u"one [[Plan#Goals]]"_qs, q(u"one [[Plan#Goals]]"_qs)},
        {u"![[Plan^abc]]"_qs, q(u"![[Plan^abc]]"_qs)},
        {u"Planning\nends [[Plan"_qs, q(u"ends [[Plan"_qs)}, // no link, but a word
        {u"```\n[[Plan]]\n~~~\n[[Plan]]\n```\nafter plan"_qs, q(u"after plan"_qs)},
        {u"~~~~ open\n[[Plan]] hidden forever"_qs, std::nullopt},
        {u"  \t- see [[Plan]]\t "_qs, q(u"- see [[Plan]]"_qs)},
        {u"Plané\nplan\u0301 word"_qs, q(u"Plané"_qs)}, // a mark after the title joins it to a letter
        {u"nothing here"_qs, std::nullopt},
        {u""_qs, std::nullopt},
        // CR LF text: the quote does not end in a carriage return.
        {u"first\r\nsee [[Plan]]\r\nlast\r\n"_qs, q(u"see [[Plan]]"_qs)},
        {u"our plan  \r\n"_qs, q(u"our plan"_qs)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BacklinkQuote::line(u"Plan"_qs, c.text), c.quote) << c.text.toStdString();
}

// A card holding just a link to the note itself says nothing about it, so boardLine passes over
// it. By the ordinary order that link would have beaten the plain word in "Ask about plan costs".
TEST(BacklinkQuote, BoardLinesSkipTheBareSelfCard)
{
    EXPECT_EQ(BacklinkQuote::boardLine(u"Plan"_qs, u"[[Plan]]\nAsk about plan costs"_qs), q(u"Ask about plan costs"_qs));
    // Surrounding blanks, a different case and a CR LF ending do not turn the bare self link into
    // something worth quoting.
    for (const QString &digest : {u"[[Plan]]"_qs, u"  [[Plan]] "_qs, u"[[PLAN]]"_qs, u"[[Plan]]\r\n"_qs})
        EXPECT_EQ(BacklinkQuote::boardLine(u"Plan"_qs, digest), std::nullopt) << digest.toStdString();
}

TEST(LinkSuggestionDismissals, RemembersPairsPerVault)
{
    UserDefaults defaults(u"dismissal-tests"_qs);
    LinkSuggestionDismissals one(u"vault-one"_qs, defaults), two(u"vault-two"_qs, defaults);
    // Both vaults must start empty, or the counts below would include pairs already held in the
    // store.
    one.reset();
    two.reset();
    EXPECT_EQ(one.count(), 0);
    EXPECT_FALSE(one.isDismissed(u"A"_qs, u"B"_qs));

    one.dismiss(u"Zeta/x y.md"_qs, u"B"_qs);
    one.dismiss(u"Alpha"_qs, u"B"_qs);
    one.dismiss(u"Alpha"_qs, u"B"_qs);
    // A second object over the same vault and defaults sees the pair, so the record does not
    // belong to the object that wrote it.
    EXPECT_TRUE(LinkSuggestionDismissals(u"vault-one"_qs, defaults).isDismissed(u"Alpha"_qs, u"B"_qs));
    // The pair has a direction: dismissing Alpha to B leaves B to Alpha open.
    EXPECT_FALSE(one.isDismissed(u"B"_qs, u"Alpha"_qs));
    // Three calls were made, but the repeated Alpha pair adds no second entry.
    EXPECT_EQ(one.count(), 2);
    // Each entry is the two ids joined by U+001F. The list is stored sorted: Zeta was dismissed
    // first but comes last.
    EXPECT_EQ(defaults.value(one.key()).toStringList(),
              (QStringList{u"Alpha\u001FB"_qs, u"Zeta/x y.md\u001FB"_qs}));

    // Resetting one vault must leave the other's entries in the shared store alone.
    two.dismiss(u"Alpha"_qs, u"B"_qs);
    two.reset();
    EXPECT_EQ(one.count(), 2);
    EXPECT_EQ(two.count(), 0);

    // Written by something else: a repeated entry counts once, a foreign value as nothing.
    defaults.setValue(two.key(), QStringList{u"a\u001Fb"_qs, u"a\u001Fb"_qs});
    EXPECT_EQ(two.count(), 1);
    defaults.setValue(two.key(), 7);
    EXPECT_EQ(two.count(), 0);
    // Dismissing over the foreign value 7 replaces it with a proper list, so the record works
    // again.
    two.dismiss(u"a"_qs, u"b"_qs);
    EXPECT_EQ(two.count(), 1);
}

TEST(LinkSuggestionDismissals, IdsHoldingTheSeparatorAreNeverDismissed)
{
    UserDefaults defaults(u"dismissal-tests"_qs);
    LinkSuggestionDismissals d(u"vault-sep"_qs, defaults);
    d.reset();
    // "a U+001F b" + "c" and "a" + "b U+001F c" would make one entry.
    EXPECT_FALSE(d.dismiss(u"a\u001Fb"_qs, u"c"_qs));
    // The refused pair must not read as dismissed either.
    EXPECT_FALSE(d.isDismissed(u"a\u001Fb"_qs, u"c"_qs));
    EXPECT_TRUE(d.dismiss(u"a"_qs, u"b"_qs));
    // Only "a" with "b" is stored at this point; an id that merely begins with "b" and the
    // separator must not match it.
    EXPECT_FALSE(d.isDismissed(u"a"_qs, u"b\u001Fc"_qs));
    // The refused call wrote nothing, so just the second one counts.
    EXPECT_EQ(d.count(), 1);
}
