// Occurrences of a query in one note: word starts, folded spellings, pictures skipped, exact
// ranges after letters whose lower case is longer, and the excerpts of a match list.
#include "QStringPrinting.h"

#include "VarneNotes/Search/SearchOccurrences.h"

#include <gtest/gtest.h>

using namespace SearchOccurrences;

namespace {

// Keeps only where each range begins, in the order given, so the table below can list plain
// offsets. Lengths need a check of their own.
QList<qsizetype> starts(const QList<TextRange> &ranges)
{
    QList<qsizetype> list;
    for (const TextRange &range : ranges)
        list.append(range.location);
    return list;
}

} // namespace

TEST(SearchOccurrences, FindsWordStartsInEveryWrittenForm)
{
    // Offsets are UTF-16 units of the original text. In "notes keynote note" the words begin at 0,
    // 6 and 14, and the "note" inside "keynote" is passed over. Folding works one way: "strasse"
    // finds "Straße", but "straße" does not find "Strasse". Two query words matching at one place
    // give two ranges, hence {0, 0}.
    const struct {
        QString query, text;
        QList<qsizetype> found;
    } cases[] = {
        {u"note"_qs, u"notes keynote note"_qs, {0, 14}},
        {u"note"_qs, u"a note, (note über-note ånote"_qs, {2, 9, 19}},
        {u"strasse"_qs, u"Die Straße"_qs, {4}},
        {u"straße"_qs, u"Die Strasse"_qs, {}},
        {u"lodz"_qs, u"in Łódź"_qs, {3}},
        {u"note"_qs, u"![a note](note.png) ![[note]] note"_qs, {30}},
        {u"tag:x -note a"_qs, u"a note"_qs, {}},
        {u"note notes"_qs, u"notes"_qs, {0, 0}},
        // Capital dotted I lower-cases to two units: later ranges must not move.
        {u"note"_qs, u"\u0130\u0130 note"_qs, {3}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(starts(matchRanges(c.query, c.text)), c.found) << c.query.toStdString() << " in " << c.text.toStdString();
    // The length too is measured in the note's own letters, not in the folded ones.
    EXPECT_EQ(matchRanges(u"lodz", u"in Łódź"_qs)[0].length, 4);

    // The counter stops at 1000 although 1500 words match. An explicit limit caps the whole list,
    // not each query word.
    const QString many = QString(u"note "_qs).repeated(1500);
    EXPECT_EQ(SearchMatchCount::count(u"note", many), 1000);
    EXPECT_EQ(matchRanges(u"note notes", many, 10).size(), 10);
}

TEST(SearchOccurrences, ShowsEachMatchInItsLine)
{
    // The excerpt loses the leading tabs and the carriage return, so the match's place is counted
    // after trimming: 9 in "indented note here". The first field counts matches from 0, the second
    // lines from 1.
    const QString text = u"first note\n\t\tindented note here\r\nlast note"_qs;
    const QList<Occurrence> found = scan(u"note", text);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0], (Occurrence{0, 1, u"first note"_qs, {6, 4}}));
    EXPECT_EQ(found[1], (Occurrence{1, 2, u"indented note here"_qs, {9, 4}}));
    EXPECT_EQ(found[2], (Occurrence{2, 3, u"last note"_qs, {5, 4}}));
    EXPECT_EQ(scan(u"note", text, 2).size(), 2);

    // The match begins at 101, so 60 units of context before it start at 41. The leading ellipsis
    // then moves the match to 61 in the excerpt.
    const QString longLine = QString(100, u'x') + u" note "_qs + QString(100, u'y');
    const Occurrence cut = scan(u"note", longLine).value(0);
    EXPECT_EQ(cut.line, u"\u2026"_qs + longLine.mid(41, 60 + 4 + 60) + u"\u2026"_qs);
    EXPECT_EQ(cut.line.mid(cut.matchInLine.location, cut.matchInLine.length), u"note"_qs);

    EXPECT_EQ(attributed(cut).stronglyEmphasized, QList<TextRange>{cut.matchInLine});
    // A range of length 5 at 1 runs past the two letters of "ab", so it must be dropped rather
    // than applied.
    EXPECT_TRUE(attributed({0, 1, u"ab"_qs, {1, 5}}).stronglyEmphasized.isEmpty());
}
