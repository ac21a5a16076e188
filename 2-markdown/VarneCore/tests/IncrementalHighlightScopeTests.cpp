/*
 * Checks how an edit to a Markdown text is narrowed to the group of blocks that must be
 * highlighted again, or to no range, which stands for the whole text. Scope::range() is compared
 * with rangeByFullScan(), which reads both texts afresh, first on a table of hand-written edits
 * and then on long random edit sequences. Other tests pin down the steps that feed the answer: the
 * changed range, the touched lines, the census of markers and the block group. range() depends on
 * a memo that prime() sets, so the random test also replaces the memo between steps.
 */
#include "VarneCore/Markdown/IncrementalHighlightScope.h"

#include "Platform/Regex.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <random>

namespace Scope = IncrementalHighlightScope;

namespace {

// The oracle: the same answer as range(), by scanning both texts whole, without the memo.
bool hasDocumentScopedReferences(QStringView text)
{
    // A match of the pattern below has to contain "]:", so this cheap test never hides one.
    if (!text.contains(u"]:"))
        return false;
    const auto regex = Regex::compile(QStringView(uR"((?m)^ {0,3}\[[^\]\n]*\]:)"));
    return regex && regex->firstMatch(text).has_value();
}

bool hasHTMLBlock(QStringView text)
{
    // Only a "<" in the first column counts, at the start of the text or after a line feed; an
    // indented one does not.
    return text.startsWith(u'<') || text.contains(u"\n<");
}

QList<qsizetype> fenceMarkers(QStringView text)
{
    QList<qsizetype> markers;
    if (!text.contains(u"```") && !text.contains(u"~~~"))
        return markers;
    // The indentation is part of the match, so a marker's location is the start of its line: "a\n
    // ```" gives 2, not 4. With four spaces the line is no fence.
    const auto regex = Regex::compile(QStringView(uR"((?m)^ {0,3}(```|~~~))"));
    if (!regex)
        return markers;
    for (const Regex::Match &match : regex->matches(text))
        markers.append(match.range.location);
    return markers;
}

// A group can be restyled alone only if it starts outside a fence and holds no fence line itself.
bool fencesAreBalanced(qsizetype before, TextRange andOutside, QStringView text)
{
    const QList<qsizetype> markers = fenceMarkers(text);
    if (markers.isEmpty())
        return true;
    // An odd number of markers before the group means a fence is still open there. In the row
    // "typing inside a fence" the marker at 7 comes before the group, which starts at 13, so the
    // answer is the whole text. Backtick and tilde markers are counted together.
    const auto earlier = std::count_if(markers.begin(), markers.end(), [&](qsizetype m) { return m < before; });
    if (earlier % 2 != 0)
        return false;
    // A marker inside the group refuses it even when the fence opens and closes there, as in the
    // row "group holding a fence line".
    return std::none_of(markers.begin(), markers.end(), [&](qsizetype m) { return andOutside.contains(m); });
}

std::optional<TextRange> rangeByFullScan(const std::optional<QString> &oldText, const QString &newText)
{
    if (!oldText || *oldText == newText)
        return std::nullopt;
    const std::optional<TextRange> changed = Scope::changedRange(*oldText, newText);
    // The length counts units in the new text, so a deletion of 9999 units is still a small
    // change, while an insertion of 2049 is not.
    if (!changed || changed->length > Scope::largestLocalEdit)
        return std::nullopt;
    // The old text matters as much as the new one: removing the last definition changes how
    // references elsewhere are read, although the new text no longer shows it.
    for (QStringView text : {QStringView(*oldText), QStringView(newText)}) {
        if (hasDocumentScopedReferences(text) || hasHTMLBlock(text))
            return std::nullopt;
    }
    // A marker gained or lost turns code into text, or text into code, for everything after it, so
    // a differing count rules out a local answer.
    if (fenceMarkers(*oldText).size() != fenceMarkers(newText).size())
        return std::nullopt;
    // Dashes added or removed at the very start can make or undo front matter, far beyond the
    // edited block.
    if (oldText->startsWith(u"---") != newText.startsWith(u"---"))
        return std::nullopt;
    const TextRange group = Scope::blockGroup(*changed, newText);
    // A group as long as the text is no narrower than a whole restyle, so it is reported as none.
    // Texts without an empty line end here.
    if (group.length >= newText.size())
        return std::nullopt;
    if (Scope::overlapsFrontmatter(group, newText))
        return std::nullopt;
    if (!fencesAreBalanced(group.location, group, newText))
        return std::nullopt;
    return group;
}

QString edited(const QString &text, qsizetype location, qsizetype length, const QString &replacement)
{
    QString result = text;
    result.replace(location, length, replacement);
    return result;
}

using TestSupport::u16;

// range() and the full scan, which must agree.
std::optional<TextRange> both(const QString &oldText, const QString &newText)
{
    // The result is returned as well, so a caller can hold both answers to a value worked out by
    // hand.
    const auto scoped = Scope::range(oldText, newText);
    EXPECT_EQ(scoped, rangeByFullScan(oldText, newText));
    return scoped;
}

TEST(IncrementalHighlightScopeTest, WorkedExample)
{
    const QString oldText = "a\n\nb\n\nc";
    const QString newText = "a\n\nbb\n\nc";
    // The texts share the four units "a\n\nb" at the front and "\n\nc" at the back, which leaves
    // one new unit at 4. The group then takes in the empty line on each side, from the line feed
    // at 2 up to offset 7, hence {2, 5}.
    EXPECT_EQ(Scope::changedRange(oldText, newText), (TextRange{4, 1}));
    EXPECT_EQ(both(oldText, newText), (TextRange{2, 5}));
}

TEST(IncrementalHighlightScopeTest, DecidesLocalOrWhole)
{
    const QString paragraphs = "First paragraph.\n\nSecond one here.\n\nThird.";
    const qsizetype second = paragraphs.indexOf("Second");
    const QString longParagraph = "Intro.\n\n" + QString(10000, u'x') + "\n\nEnd.";
    const QString fenced = "Text.\n\n```\ncode\n```\n\nAfter.";
    const QString fencedGap = "Text.\n\n```\na\n\nb\n\nc\n```\n\nAfter.";
    const QString frontmatter = "---\ntitle: x\n---\n\nbody\n\nmore";
    const QString frontmatterNoGap = "---\ntitle: x\n---\nbody\n\nmore";
    const QString openFrontmatter = "---\ntitle: x\n\nbody\n\nmore";

    // An expected nullopt means that the whole text is restyled. Ranges are in the new text:
    // "Second" starts at 18 and the empty line before it at 17, so typing one X gives 1 + 17 + 2 =
    // 20 units from 17, and 2048 new units give 2067.
    struct Row { const char *name; QString oldText; QString newText; std::optional<TextRange> expected; };
    const Row rows[] = {
        {"typing in a middle paragraph", paragraphs, edited(paragraphs, second, 0, "X"), TextRange{17, 20}},
        {"2048 new units are local", paragraphs, edited(paragraphs, second, 0, QString(2048, u'y')), TextRange{17, 2067}},
        {"2049 new units restyle whole", paragraphs, edited(paragraphs, second, 0, QString(2049, u'y')), std::nullopt},
        {"a large deletion is local", longParagraph, edited(longParagraph, 9, 9999, ""), TextRange{7, 4}},
        {"edit at offset 0", paragraphs, "X" + paragraphs, TextRange{0, 19}},
        {"reference definition far away", paragraphs + "\n\n   [id]: http://x", edited(paragraphs + "\n\n   [id]: http://x", 0, 0, "X"), std::nullopt},
        {"removing the last definition", paragraphs + "\n\n[id]:", paragraphs + "\n\n[id]", std::nullopt},
        {"html line far away", paragraphs + "\n\n<div>", "X" + paragraphs + "\n\n<div>", std::nullopt},
        {"third backtick of a new fence", paragraphs + "\n\n``", paragraphs + "\n\n```", std::nullopt},
        {"typing inside a fence", fencedGap, edited(fencedGap, fencedGap.indexOf("b\n"), 0, "X"), std::nullopt},
        {"group holding a fence line", "A.\n\nText.\n```\ncode\n```\nAfter.\n\nZ.", "A.\n\nTexts.\n```\ncode\n```\nAfter.\n\nZ.", std::nullopt},
        {"typing after a closed fence", fenced, fenced + "X", TextRange{20, 8}},
        {"no empty line", "one\ntwo\nthree", "one\ntwo!\nthree", std::nullopt},
        {"carriage returns only", "one\r\rtwo\r\rthree", "one\r\rtwo!\r\rthree", std::nullopt},
        {"body after front matter and a blank line", frontmatter, edited(frontmatter, frontmatter.indexOf("body"), 0, "X"), TextRange{17, 8}},
        {"body right under front matter", frontmatterNoGap, edited(frontmatterNoGap, frontmatterNoGap.indexOf("body"), 0, "X"), std::nullopt},
        {"front matter never closed", openFrontmatter, openFrontmatter + "X", std::nullopt},
        {"adding the opening dashes", paragraphs, "---" + paragraphs, std::nullopt},
        {"removing the opening dashes", "---" + paragraphs, paragraphs, std::nullopt},
        {"spaces do not make a blank line", "a\n \nb", "a\n \nbb", std::nullopt},
    };
    for (const Row &row : rows) {
        // Names the row in a failure, including one raised inside both().
        SCOPED_TRACE(row.name);
        EXPECT_EQ(both(row.oldText, row.newText), row.expected);
    }
    // Without an old text there is nothing to compare with, so no local range can be given.
    EXPECT_EQ(Scope::range(std::nullopt, paragraphs), std::nullopt);
    EXPECT_EQ(rangeByFullScan(std::nullopt, paragraphs), std::nullopt);
    EXPECT_EQ(both(paragraphs, paragraphs), std::nullopt);
}

TEST(IncrementalHighlightScopeTest, ChangedRangeKeepsSurrogatePairsWhole)
{
    // The two characters share their first unit and differ in the second. A plain comparison would
    // start the change at 1, between the halves, so the range has to step back to 0.
    const QString grin = u16({0xD83D, 0xDE00});
    const QString grin1 = u16({0xD83D, 0xDE01});
    EXPECT_EQ(Scope::changedRange(grin, grin1), (TextRange{0, 2}));
    EXPECT_EQ(Scope::changedRange("a" + grin + "b", "a" + grin1 + "b"), (TextRange{1, 2}));
    // Same low half, different high half: the suffix must not start inside the pair.
    EXPECT_EQ(Scope::changedRange(u16({0xD83D, 0xDE00}), u16({0xD83E, 0xDE00})), (TextRange{0, 2}));
    // Equal texts give an empty range at the end, not nullopt.
    EXPECT_EQ(Scope::changedRange(u"abc", u"abc"), (TextRange{3, 0}));
    // The common front is matched before the common back, so the added "a" is placed at 2, though
    // any position would explain the edit.
    EXPECT_EQ(Scope::changedRange(u"aa", u"aaa"), (TextRange{2, 1}));
    // A pure deletion has length 0 and sits where the removed text was.
    EXPECT_EQ(Scope::changedRange(u"abcdef", u"af"), (TextRange{1, 0}));
    // Block-wise comparison agrees with unit-wise comparison across block edges.
    const QString big = QString(10000, u'q');
    // The offsets lie on and next to multiples of 4096, and at the first and last unit.
    for (qsizetype at : {0, 4095, 4096, 4097, 8191, 9999}) {
        EXPECT_EQ(Scope::changedRange(big, edited(big, at, 1, "Z")), (TextRange{at, 1})) << at;
    }
}

TEST(IncrementalHighlightScopeTest, TouchedLinesAndCensusUpdate)
{
    const QString oldText = "a\n```\nb\nc";
    const QString newText = "a\n```\nbX\nc";
    // The 7 and 2 are the lengths of the common front, "a\n```\nb", and the common back, "\nc".
    // Both spans grow to whole lines with their line feed: "b\n" in the old text, "bX\n" in the
    // new.
    const auto [oldSpan, newSpan] = Scope::touchedLines(oldText, newText, 7, 2);
    EXPECT_EQ(oldSpan, (TextRange{6, 2}));
    EXPECT_EQ(newSpan, (TextRange{6, 3}));
    EXPECT_EQ(Scope::touchedLines(u"", u"x", 0, 0), std::make_pair(TextRange{0, 0}, TextRange{0, 1}));

    // One definition, one line that starts with "<", and fence lines at 11 and 17. The backticks
    // after four spaces and those after the "x" are not fences.
    const QString census = "[a]: x\n<p>\n  ```\n~~~\n    ```\nx```\n";
    EXPECT_EQ(Scope::Census::of(census), (Scope::Census{1, 1, {11, 17}}));
    // The span's bounds are text bounds: a line start inside the text is a start for the span.
    EXPECT_EQ(Scope::Census::count(census, {11, 9}), (Scope::Census{0, 0, {11, 17}}));
    EXPECT_EQ(Scope::Census::count(census, {12, 0}), Scope::Census{});
}

TEST(IncrementalHighlightScopeTest, AgreesWithTheFullScanOverRandomEditSequences)
{
    const QString grin = u16({0xD83D, 0xDE00});
    // Half markers, such as a lone backtick or "]", let definitions and fences form and fall apart
    // over several edits. Both emoji share their first unit, which tests the pair handling again.
    const QString pieces[] = {"a", "b", " ", "\n", "\n\n", "\n\n", "<", "```", "~~~", "---", "[x]:", "]", ":", "`",
                              "~", "-", "\r", "# ", grin, u16({0xD83D, 0xDE01}), "   ", "\n```\n", "\n---\n"};
    // The fixed seed repeats the same sequences on each run, so the sequence and step printed on
    // failure can be reached again.
    std::mt19937 random(20240611);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto randomPiece = [&] { return pieces[pick(std::size(pieces))]; };
    // The census counts a "<" after any line terminator as a line start, the full scan only
    // after a line feed; where that differs the scope is the more careful of the two.
    auto htmlAfterOtherTerminator = [](const QString &text) {
        // Starts at 1 because the full scan does count a "<" at the very start of the text.
        for (qsizetype i = 1; i < text.size(); ++i) {
            const char16_t before = text[i - 1].unicode();
            if (text[i] == u'<' && (before == u'\r' || before == 0x0B || before == 0x0C || before == 0x85
                                    || before == 0x2028 || before == 0x2029))
                return true;
        }
        return false;
    };
    // Each piece holds whole pairs and the edits below never cut one, so the text cannot start
    // with a low half. Moving the start of an edit back by one therefore stays inside the text.
    auto isLow = [](QChar c) { return (c.unicode() & 0xFC00) == 0xDC00; };

    int compared = 0, local = 0;
    for (int sequence = 0; sequence < 60; ++sequence) {
        QString text;
        for (int i = 0; i < 40; ++i)
            text += randomPiece();
        Scope::prime(text);
        for (int step = 0; step < 120; ++step) {
            // The added one lets an edit fall at the very end, and keeps pick() from dividing by
            // zero on an empty text.
            qsizetype at = pick(int(text.size()) + 1);
            qsizetype length = std::min<qsizetype>(pick(6), text.size() - at);
            // Keep edits on character boundaries, as an editor does.
            if (at < text.size() && isLow(text[at]))
                --at, ++length;
            // Takes in the low half when the edit would end between the two halves of a pair.
            if (at + length < text.size() && isLow(text[at + length]))
                ++length;
            QString insert;
            const int pieceCount = pick(4);
            for (int i = 0; i < pieceCount; ++i)
                insert += randomPiece();
            // About one step in forty adds 2040 to 2059 units, on either side of the 2048 that
            // still count as local.
            if (pick(40) == 0)
                insert += QString(2040 + pick(20), u'z');
            const QString next = edited(text, at, length, insert);

            const auto changed = Scope::changedRange(text, next);
            ASSERT_TRUE(changed);
            // The census carried over from the old text through the changed lines must equal one
            // counted from scratch.
            EXPECT_EQ(Scope::Census::of(text).updated(text, next, *changed), Scope::Census::of(next));
            const auto scoped = Scope::range(text, next);
            if (!htmlAfterOtherTerminator(text) && !htmlAfterOtherTerminator(next)) {
                ASSERT_EQ(scoped, rangeByFullScan(text, next))
                    << "sequence " << sequence << " step " << step;
                ++compared;
                local += scoped.has_value();
            }
            // Now and then another editor takes the memo, so the next call misses it.
            if (pick(15) == 0)
                Scope::prime("other\n\ntext");
            // Each result is the next old text, so a mistake carried along in the memo can surface
            // at a later step.
            text = next;
        }
    }
    // Of the 7200 steps more than 5000 must really be compared, so the skipped texts cannot
    // quietly hollow out the test.
    EXPECT_GT(compared, 5000);
    EXPECT_GT(local, 100); // the sequences reach the local answer, not only whole restyles
}

TEST(IncrementalHighlightScopeTest, HTMLLineAfterACarriageReturnRestylesWhole)
{
    // cmark-gfm ends a line at a lone CR, so "<div>" here opens an HTML block.
    const QString oldText = "x\n\ny\r<div>\n\nw";
    // The edit is in the last paragraph, away from the "<div>". The random test leaves such texts
    // out of its comparison, so this case is checked here.
    EXPECT_EQ(Scope::range(oldText, oldText + "!"), std::nullopt);
}

} // namespace

// The group read only as far as a limit is the whole group when it is no longer than that, and
// none when it is, for texts that start at `from` (after front matter) too.
TEST(IncrementalHighlightScopeTest, AGroupReadUpToALimitIsTheGroupOrNone)
{
    const QString pieces[] = {"a", "bb", " ", "\n", "\n\n", "\n\n\n"};
    std::mt19937 random(7);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int i = pick(30); i > 0; --i)
            text += pieces[pick(std::size(pieces))];
        // At most half the text lies before `from`, and the range chosen next starts at or after
        // it and ends within the text.
        const qsizetype from = pick(int(text.size()) + 1) / 2;
        const qsizetype location = from + pick(int(text.size() - from) + 1);
        const TextRange around{location, pick(int(text.size() - location) + 1)};
        const qsizetype limit = pick(40);
        TextRange group = IncrementalHighlightScope::blockGroup(around, text);
        // Only the start is cut to `from`; the end stays, so the length has to be worked out
        // again.
        const qsizetype start = std::max(group.location, from);
        group = {start, group.end() - start};
        // A group exactly as long as the limit is still returned.
        const std::optional<TextRange> expected = group.length <= limit ? std::optional(group) : std::nullopt;
        ASSERT_EQ(IncrementalHighlightScope::blockGroupUpTo(around, text, limit, from), expected)
            << round << ": " << text.toStdString() << " around " << around.location << "+" << around.length
            << " limit " << limit << " from " << from;
    }
}
