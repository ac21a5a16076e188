/*
 * Checks how two texts are reduced to the edit that leads from one to the other.
 * MinimalEdit::change answers one replaced stretch, MinimalEdit::atEnds two changes around a kept
 * middle, and EditorEdit::between an edit that carries a selection. Tables pin the exact answers,
 * and applying an answer to the old text must give the new one. Places count UTF-16 code units, so
 * an emoji is two long, and a random pass checks that no change begins or ends between its halves.
 */
#include "VarneCore/Editing/EditorEdit.h"
#include "VarneCore/Editing/MinimalEdit.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

namespace MinimalEdit {
// Has to stay in the namespace of Change, where GoogleTest finds it by argument-dependent lookup
// when it prints a failed comparison.
void PrintTo(const Change &change, std::ostream *os)
{
    *os << "{" << change.range.location << ", " << change.range.length << "} -> \""
        << change.replacement.toStdString() << "\"";
}
}

namespace {

using TestSupport::u16;

struct ChangeCase {
    const char *name;
    QString oldText;
    QString newText;
    // A stretch of oldText, which `replacement` takes the place of.
    TextRange range;
    QString replacement;
};

TEST(MinimalEditTest, FindsTheSmallestChange)
{
    const QString grin = u16({0xD83D, 0xDE00});
    const QString grin1 = u16({0xD83D, 0xDE01});
    // The common start is taken first, then the common end of what is left: "aXa" to "aXXa" shares
    // "aX" and then "a", leaving "X" to insert at 2. The two emoji share their high half, so a
    // bound that would fall inside one moves outward to take in the whole pair. A combining mark
    // gets no such treatment and is replaced without its letter.
    const ChangeCase cases[] = {
        {"equal", "abc", "abc", {3, 0}, ""},
        {"both empty", "", "", {0, 0}, ""},
        {"insertion", "abc", "abXc", {2, 0}, "X"},
        {"deletion", "abc", "ac", {1, 1}, ""},
        {"whole", "abc", "xyz", {0, 3}, "xyz"},
        {"prefix greedy", "aXa", "aXXa", {2, 0}, "X"},
        {"append after repeat", "aa", "aaa", {2, 0}, "a"},
        {"from empty", "", "ab", {0, 0}, "ab"},
        {"to empty", "ab", "", {0, 2}, ""},
        {"emoji after letter", "a" + grin, "a" + grin1, {1, 2}, grin1},
        {"both repairs widen", grin, grin1 + grin, {0, 2}, grin1 + grin},
        {"combining mark alone", u16({u'e', 0x0301}), u16({u'e', 0x0300}), {1, 1}, u16({0x0300})},
    };
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const MinimalEdit::Change change = MinimalEdit::change(c.oldText, c.newText);
        EXPECT_EQ(change, (MinimalEdit::Change{c.range, c.replacement}));
        EXPECT_EQ(change.isEmpty(), c.oldText == c.newText);
        // Applying the change gives the new text.
        QString applied = c.oldText;
        applied.replace(change.range.location, change.range.length, change.replacement);
        EXPECT_EQ(applied, c.newText);
    }
}

TEST(MinimalEditTest, TellsMarksPutAroundOrTakenFromAKeptStretch)
{
    const QString grin = u16({0xD83D, 0xDE00});
    // Both changes in `ends` give their places in oldText, as if neither had been made yet. In
    // "~~a b~~" the second is at 5, although it would be at 3 once the first marks are gone.
    struct Case {
        const char *name;
        QString oldText;
        QString newText;
        std::optional<std::pair<MinimalEdit::Change, MinimalEdit::Change>> ends;
    };
    using C = MinimalEdit::Change;
    const Case cases[] = {
        {"wrapped", "a\n\nb", "**a\n\nb**", std::pair{C{{0, 0}, "**"}, C{{4, 0}, "**"}}},
        {"unwrapped", "~~a b~~", "a b", std::pair{C{{0, 2}, ""}, C{{5, 2}, ""}}},
        {"ends of other lengths", "text", "[text](url)", std::pair{C{{0, 0}, "["}, C{{4, 0}, "](url)"}}},
        {"kept text starts with a mark", "*a*", "***a***", std::pair{C{{0, 0}, "**"}, C{{3, 0}, "**"}}},
        {"one end only", "abc", "abc**", std::nullopt},
        {"changed inside", "abc", "*aXc*", std::nullopt},
        {"nothing kept", "", "****", std::nullopt},
        {"an end too long", "a", QString(600, u'x') + "a" + QString(600, u'x'), std::nullopt},
        {"pairs around", "a", grin + "a" + grin, std::pair{C{{0, 0}, grin}, C{{1, 0}, grin}}},
        {"would split a pair", u16({0xDE00}) + "b", grin + "b*", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Answers nothing unless the text between the two changes is kept whole and both ends
        // change, and also when an end is very long or the kept stretch would begin with the low
        // half of a pair.
        const auto ends = MinimalEdit::atEnds(c.oldText, c.newText);
        EXPECT_EQ(ends, c.ends);
        if (!ends)
            continue;
        // The later change first, so the earlier one's place holds.
        QString applied = c.oldText;
        applied.replace(ends->second.range.location, ends->second.range.length, ends->second.replacement);
        applied.replace(ends->first.range.location, ends->first.range.length, ends->first.replacement);
        EXPECT_EQ(applied, c.newText);
    }
}

TEST(MinimalEditTest, NeverSplitsASurrogatePairOverRandomEdits)
{
    // The picks below take "a", "b", a whole pair or a line break. A high half never goes in
    // without a low one, so a low half at a bound can only come from a pair that was cut.
    const char16_t alphabet[] = {u'a', u'b', 0xD83D, 0xDE00, 0xDE01, u'\n'};
    uint32_t seed = 12345;
    auto next = [&] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    auto randomText = [&] {
        QString text;
        const int n = int(next() % 8);
        for (int i = 0; i < n; ++i) {
            const int pick = int(next() % 4);
            if (pick == 2)
                text += u16({0xD83D, alphabet[2 + next() % 2 + 1]}); // a pair sharing its high half
            else
                text += QChar(alphabet[pick == 3 ? 5 : pick]);
        }
        return text;
    };
    // The top six bits mark a low surrogate: 0xDE01 masked with 0xFC00 is 0xDC00.
    auto isLow = [](QChar c) { return (c.unicode() & 0xFC00) == 0xDC00; };
    for (int round = 0; round < 2000; ++round) {
        const QString oldText = randomText();
        const QString newText = randomText();
        const MinimalEdit::Change change = MinimalEdit::change(oldText, newText);
        QString applied = oldText;
        applied.replace(change.range.location, change.range.length, change.replacement);
        ASSERT_EQ(applied, newText) << oldText.toStdString() << " -> " << newText.toStdString();
        // At the end of the text there is no unit to look at, hence the test before each access.
        if (change.range.location < oldText.size()) {
            EXPECT_FALSE(isLow(oldText[change.range.location]));
        }
        // The unit at end() is the first one kept after the change; a low half there would have
        // lost its high half to the replaced stretch.
        if (change.range.end() < oldText.size()) {
            EXPECT_FALSE(isLow(oldText[change.range.end()]));
        }
        // A replacement that starts with a low half would rely on a high half kept in front of it.
        if (!change.replacement.isEmpty()) {
            EXPECT_FALSE(isLow(change.replacement[0]));
        }
    }
}

TEST(EditorEditTest, BetweenAnswersTheChangeWithTheCallersSelection)
{
    // Equal texts give no edit, whatever the selection.
    EXPECT_EQ(EditorEdit::between(u"same", u"same", {1, 0}), std::nullopt);
    // The selection lies far beyond the six units of the new text and still comes back as given:
    // it is neither checked nor clamped here, so fitting it is up to the caller.
    const auto edit = EditorEdit::between(u"- a\n", u"- a\n- ", {40, 2});
    ASSERT_TRUE(edit);
    EXPECT_EQ(*edit, (EditorEdit{{4, 0}, "- ", {40, 2}}));
}

} // namespace
