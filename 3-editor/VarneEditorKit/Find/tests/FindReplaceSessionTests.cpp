/*
 * Drives a find and replace session, its bar and the bar's host widget through real text views,
 * checking match lists, selection, highlights, scrolling and undo. A test sets a query and options
 * on the session; show() then searches and picks the current match from the caret, and later edits
 * of the view flow back into the match list and the painted highlights. While the bar is hidden,
 * edits leave that list stale until a command needs it. A query confined to one line is brought up
 * to date during the edit itself, while others leave a whole search pending, so those tests wait
 * with QTRY_VERIFY before comparing final results.
 */
#include "EditorLayoutFixture.h"

#include "VarneEditorKit/Find/FindBarHost.h"
#include "VarneEditorKit/Find/FindHighlights.h"
#include "VarneEditorKit/Find/FindReplaceBar.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"
#include "VarneEditorKit/TextView/EditorScroll.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Editing/FindEngine.h"

#include "Platform/WholeTextPasses.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

namespace {

// Members are destroyed in reverse order, so the session goes before the view whose raw pointer it
// was given. The beep callback captures this, so a Find has to stay where it was built, neither
// copied nor moved.
struct Find {
    EditorLayoutFixture f;
    FindReplaceSession session;
    // Raised by the session's beep callback, so a test can count the searches that had nowhere to
    // go.
    int beeps = 0;

    // Text and caret are put in place before the session gets the view, so the session does not
    // see the setup as an edit to follow. The selection is empty: {caret, 0}.
    explicit Find(const QString &text, qsizetype caret = 0)
    {
        f.setPlain(text);
        f.edit->setSelectedRange({caret, 0});
        session.setTextView(f.edit.get());
        session.beep = [this] { ++beeps; };
    }
    const QString &text() const { return f.edit->text(); }
};

} // namespace

TEST(FindReplaceSession, ShowingStartsAtTheCaretAndSteppingWraps)
{
    // The current match is the first that starts at or after the caret, wrapping to the first of
    // all. Caret 3 gives the match at 5, and so does caret 5 itself; caret 11 lies inside the last
    // match (10 to 12) with nothing starting after it, so the count returns to "1 of 3".
    struct Case {
        qsizetype caret;
        QString summary;
    };
    // Matches of "ab" at 0, 5 and 10.
    for (const Case &c : {Case{0, "1 of 3"}, Case{3, "2 of 3"}, Case{5, "2 of 3"}, Case{11, "1 of 3"}}) {
        Find find(QStringLiteral("ab - ab - ab"), c.caret);
        find.session.setQuery(QStringLiteral("ab")); // hidden: nothing searched yet
        EXPECT_TRUE(find.session.matches().isEmpty());
        find.session.show();
        EXPECT_EQ(find.session.summary(), c.summary) << c.caret;
    }
    // With the caret at 11 the first match is current, so one step back wraps to the third and one
    // step forward wraps round again.
    Find find(QStringLiteral("ab - ab - ab"), 11);
    find.session.setQuery(QStringLiteral("ab"));
    find.session.show();
    find.session.previous();
    EXPECT_EQ(find.session.summary(), QStringLiteral("3 of 3"));
    find.session.next();
    EXPECT_EQ(find.session.summary(), QStringLiteral("1 of 3"));
    // Stepping paints and scrolls but leaves the selection alone.
    EXPECT_EQ(find.f.edit->selectedRange(), (TextRange{11, 0}));
    // The current match is painted at 0 although the selection stays at 11: next() and previous()
    // keep their position in the session, not in the view's selection.
    EXPECT_EQ(FindHighlights::painted(*find.f.edit).current, (TextRange{0, 2}));
    EXPECT_EQ(FindHighlights::painted(*find.f.edit).all.size(), 3);

    // A query without matches reads "None", while an empty query gives an empty summary and clears
    // the highlights.
    find.session.setQuery(QStringLiteral("zz"));
    EXPECT_EQ(find.session.summary(), QStringLiteral("None"));
    find.session.setQuery(QString());
    EXPECT_EQ(find.session.summary(), QString());
    EXPECT_TRUE(FindHighlights::painted(*find.f.edit).all.isEmpty());

    // Editing the text while the bar shows searches again.
    find.session.setQuery(QStringLiteral("ab"));
    // Typed at the very start, "ab " adds a match in front of the three others, hence 4. The same
    // insertion after hide() puts a fifth "ab" in the text, yet the list stays at 4.
    find.f.edit->replace({0, 0}, QStringLiteral("ab "));
    EXPECT_EQ(find.session.matches().size(), 4);
    find.session.hide();
    EXPECT_TRUE(FindHighlights::painted(*find.f.edit).all.isEmpty());
    find.f.edit->replace({0, 0}, QStringLiteral("ab "));
    EXPECT_EQ(find.session.matches().size(), 4); // hidden: not followed
}

// Covers the states without a usable search: a pattern that does not compile, and a selection
// scope with nothing in it.
TEST(FindReplaceSession, ErrorsAndActionsGiveTheirSummaries)
{
    Find find(QStringLiteral("one (two) three"));
    find.session.show();
    find.session.setOptions({.regex = true});
    find.session.setQuery(QStringLiteral("("));
    EXPECT_EQ(find.session.summary(), QStringLiteral("Invalid pattern"));
    find.session.setReplacement(QStringLiteral("x"));
    // With an invalid pattern both replace commands must leave the text alone. The lone "(" is not
    // taken literally, though the text contains one.
    find.session.replaceAll();
    find.session.replace();
    EXPECT_EQ(find.text(), QStringLiteral("one (two) three"));

    find.session.setInSelection(true); // an empty selection
    find.session.setQuery(QStringLiteral("t"));
    // An empty selection must not fall back to the whole text: "t" occurs twice in it, but no
    // match is listed.
    EXPECT_EQ(find.session.summary(), QStringLiteral("No selection"));
    EXPECT_TRUE(find.session.matches().isEmpty());

    // perform() reports whether it acted. With no matches selectAll gives false, as does the
    // unknown tag 42, while hiding and showing the replace interface give true.
    EXPECT_FALSE(find.session.perform(FindReplaceSession::selectAll));
    EXPECT_FALSE(find.session.perform(42));
    EXPECT_TRUE(find.session.perform(FindReplaceSession::hideReplaceInterface));
    EXPECT_FALSE(find.session.isShowing());
    EXPECT_TRUE(find.session.perform(FindReplaceSession::showReplaceInterface));
    EXPECT_TRUE(find.session.isShowing());
    EXPECT_TRUE(find.session.showsReplace());
    // The count agrees with the two showings so far, show() at the top and showReplaceInterface
    // just now; hiding in between added nothing.
    EXPECT_EQ(find.session.focusRequest(), 2);
}

TEST(FindReplaceSession, HiddenMarkersAreNotCountedButReplaceAllReachesThem)
{
    // "a *b* b": the asterisks are hidden markers.
    Find find(QStringLiteral("a *b* b"));
    find.f.store().addAttribute(TextAttributeKey::varneHiddenMarker, true, {2, 1});
    find.f.store().addAttribute(TextAttributeKey::varneHiddenMarker, true, {4, 1});
    find.session.show();
    // This text does occur, at 2 and 3, but a match that touches even one hidden character is
    // dropped.
    find.session.setQuery(QStringLiteral("*b"));
    EXPECT_TRUE(find.session.matches().isEmpty());
    find.session.setQuery(QStringLiteral("b"));
    EXPECT_EQ(find.session.matches(), (QList<TextRange>{{3, 1}, {6, 1}}));
    // Both asterisks are hidden, so the listed matches cannot lead replaceAll to them. It has to
    // search the text itself, without the filter that the count goes through.
    find.session.setQuery(QStringLiteral("*"));
    find.session.setReplacement(QStringLiteral("_"));
    find.session.replaceAll();
    EXPECT_EQ(find.text(), QStringLiteral("a _b_ b"));
}

TEST(FindReplaceSession, ReplaceMovesOnAndReplaceAllIsOneStep)
{
    Find find(QStringLiteral("cat cat cat"));
    // The caret is at 0, so showing the bar makes the first "cat" current and the next step
    // reaches the second.
    find.session.show(true);
    find.session.setQuery(QStringLiteral("cat"));
    find.session.setReplacement(QStringLiteral("dog"));
    find.session.next(); // the second
    // After a replacement the following match becomes current. The second "cat" is gone, leaving
    // two, and the old third is now number 2 of 2.
    find.session.replace();
    EXPECT_EQ(find.text(), QStringLiteral("cat dog cat"));
    EXPECT_EQ(find.session.summary(), QStringLiteral("2 of 2"));
    find.session.replace(); // the last: the first becomes current
    EXPECT_EQ(find.session.summary(), QStringLiteral("1 of 1"));
    // Each single replace() is an undo step of its own, so two of them take two undos.
    find.f.edit->undo();
    find.f.edit->undo();
    EXPECT_EQ(find.text(), QStringLiteral("cat cat cat"));

    // Regular expressions expand their groups; the whole change undoes in one step.
    find.session.setOptions({.regex = true});
    find.session.setQuery(QStringLiteral("c(a)t"));
    // The group captured "a", so "$1$1" becomes "aa" for each of the three words.
    find.session.setReplacement(QStringLiteral("$1$1"));
    find.session.replaceAll();
    EXPECT_EQ(find.text(), QStringLiteral("aa aa aa"));
    EXPECT_EQ(find.f.edit->undoActionName(), QStringLiteral("Replace All"));
    find.f.edit->undo();
    EXPECT_EQ(find.text(), QStringLiteral("cat cat cat"));

    // Not allowed: nothing happens.
    find.session.canReplace = false;
    find.session.replaceAll();
    EXPECT_EQ(find.text(), QStringLiteral("cat cat cat"));
}

TEST(FindReplaceSession, ReplaceAllInSelectionKeepsTheSelectionOverTheRegion)
{
    // The selection {3, 7} is "[aa aa]", holding four of the eight letters. Each one grows by two
    // characters, so the region's length becomes 7 + 4 * 2 = 15.
    Find find(QStringLiteral("aa [aa aa] aa"));
    find.f.edit->setSelectedRange({3, 7});
    find.session.setQuery(QStringLiteral("a"));
    find.session.setReplacement(QStringLiteral("bbb"));
    // The bar was never shown and no scope was set beforehand: the command takes the selection as
    // its scope, and afterwards both must cover the changed region.
    find.session.perform(FindReplaceSession::replaceAllInSelection);
    EXPECT_EQ(find.text(), QStringLiteral("aa [bbbbbb bbbbbb] aa"));
    EXPECT_EQ(find.f.edit->selectedRange(), (TextRange{3, 15}));
    EXPECT_EQ(find.session.scope(), (TextRange{3, 15}));
    find.f.edit->undo();
    EXPECT_EQ(find.text(), QStringLiteral("aa [aa aa] aa"));
}

// An edit at either edge of the scope grows it, an edit outside only moves it or leaves it as it
// is, and one that straddles an edge cuts away the part it removed.
TEST(FindReplaceSession, TheScopeFollowsEdits)
{
    // scope is the expected range after the edit. For {1, 2} replaced by "Z" the text becomes
    // "aZdefgh": "c" is lost, "Z" joins, and "Zdef" gives {1, 4}. For {3, 1} replaced by "QQQ" the
    // length is 4 - 1 + 3 = 6.
    struct Case {
        TextRange edit;
        QString text;
        TextRange scope;
    };
    // The scope covers "cdef" (2, 4) of "abcdefgh".
    const Case cases[] = {
        {{0, 0}, "XX", {4, 4}},  // inserted before
        {{8, 0}, "XX", {2, 4}},  // after
        {{2, 0}, "X", {2, 5}},   // at its start: joins it
        {{6, 0}, "X", {2, 5}},   // at its end: joins it
        {{1, 2}, "Z", {1, 4}},   // straddling its start: the start goes to the edit's start
        {{5, 2}, "", {2, 3}},    // straddling its end
        {{3, 1}, "QQQ", {2, 6}}, // inside
        {{7, 1}, "", {2, 4}},    // after
    };
    for (const Case &c : cases) {
        Find find(QStringLiteral("abcdefgh"));
        find.f.edit->setSelectedRange({2, 4});
        // This takes the current selection as the scope. There is no query and the bar is hidden,
        // so the scope has to follow edits even when nothing is being searched.
        find.session.setInSelection(true);
        find.f.edit->replace(c.edit, c.text);
        EXPECT_EQ(find.session.scope(), c.scope) << c.edit.location << "," << c.edit.length;
    }
}

// Unlike next() and previous(), findNext() and findPrevious() move the view's selection when the
// bar is hidden, and they beep when there is nothing to find.
TEST(FindReplaceSession, HiddenBarStepsThroughTheTextAndRefreshesStaleMatches)
{
    Find find(QStringLiteral("x1 x2 x3"), 3);
    find.session.findNext(); // no query
    EXPECT_EQ(find.beeps, 1);
    find.session.setQuery(QStringLiteral("x"));
    // A match that starts right at an empty selection counts as the next one, so the first call
    // selects the "x" at 3. Once that is selected the search goes on past it, to 6 and then round
    // to 0.
    find.session.findNext();
    EXPECT_EQ(find.f.edit->selectedRange(), (TextRange{3, 1}));
    find.session.findNext();
    EXPECT_EQ(find.f.edit->selectedRange(), (TextRange{6, 1}));
    find.session.findNext();
    EXPECT_EQ(find.f.edit->selectedRange(), (TextRange{0, 1}));
    find.session.findPrevious();
    EXPECT_EQ(find.f.edit->selectedRange(), (TextRange{6, 1}));
    find.session.setQuery(QStringLiteral("q"));
    find.session.findNext();
    EXPECT_EQ(find.beeps, 2);

    // Matches found while showing, then the text changes behind the hidden bar: replace works
    // on the text as it is now.
    find.session.setQuery(QStringLiteral("x"));
    // The selection is at 6, so the third match is current on showing and the step wraps to the
    // one at 0.
    find.session.show();
    find.session.next(); // from "x3" (the caret's) to "x1"
    find.session.hide();
    find.f.edit->replace({0, 0}, QStringLiteral("----"));
    find.session.setReplacement(QStringLiteral("Y"));
    // The recorded match at 0 now lies on the dashes. Replacing by the old range would overwrite a
    // dash; a fresh search finds the same "x" at 4.
    find.session.replace();
    EXPECT_EQ(find.text(), QStringLiteral("----Y1 x2 x3"));
}

// What a search of the whole text (or scope) finds now, hidden markers left out.
static QList<TextRange> searchedAfresh(const Find &find, const FindOptions &options)
{
    const QString &text = find.text();
    // The scope limits the search only while searching in the selection is switched on; otherwise
    // the whole text counts.
    const std::optional<TextRange> within = find.session.inSelection() ? find.session.scope() : std::nullopt;
    QList<TextRange> fresh;
    // A failed search, such as an invalid pattern, counts as no matches. value_or returns a list
    // by value, so it lives as long as the loop.
    for (const TextRange &match : FindEngine::matches(find.session.query(), text, options, within).value_or(QList<TextRange>{})) {
        if (!FindReplaceSession::touchesHiddenText(match, &find.f.store()))
            fresh.append(match);
    }
    return fresh;
}

// Compares the match list kept through edits with a fresh search after every step, first for
// chosen edits and then for random ones. The random part looks for mixtures of joins, splits,
// undos and restyling that the chosen edits miss.
TEST(FindReplaceSession, EditsKeepTheMatchesOfAWholeSearch)
{
    // When undo is set, range and text are ignored and one undo step is taken instead.
    struct Edit {
        TextRange range;
        QString text;
        bool undo = false;
    };
    struct Case {
        const char *name;
        QString text;
        QString query;
        FindOptions options;
        QList<Edit> edits;   // then random ones, from `pieces`
        QStringList pieces;
        std::optional<TextRange> scope = {};
        bool restyles = false; // markers hidden and shown again between edits
    };
    const QString lines = QStringLiteral("ab ab\nxab abab\n\nab-ab cab\nab");
    // In the braced options the second flag asks for whole words and the third for a regex. The
    // first case turns "ab" into "axb" and back, joins lines one and two, splits an "ab" with a
    // line break, deletes across that break, then undoes twice. The selection case starts with an
    // edit before its scope, so the scope moves along with the matches.
    const QList<Case> cases = {
        {"typing inside, joining, splitting, deleting across", lines, QStringLiteral("ab"), {},
         {{{1, 0}, "x"}, {{1, 1}, ""}, {{5, 1}, ""}, {{4, 0}, "\n"}, {{2, 9}, ""}, {{}, {}, true}, {{}, {}, true}},
         {"a", "b", "ab", "\n", " ", "x"}},
        {"overlapping candidates", QStringLiteral("aaaa\naaa\naaaaa"), QStringLiteral("aa"), {},
         {{{4, 1}, ""}, {{0, 0}, "a"}, {{3, 0}, "\n"}}, {"a", "\n", "b"}},
        {"whole word", lines, QStringLiteral("ab"), {false, true, false},
         {{{2, 1}, ""}, {{2, 0}, " "}, {{0, 0}, "_"}}, {"ab", " ", "c", "\n", "_"}},
        {"case-insensitive with marks", QStringLiteral("\u00C9t\u00E9 ETE e\u0301te\u0301\nete"), QStringLiteral("ete"), {},
         {{{1, 0}, "\u0301"}, {{0, 1}, "E"}, {{3, 1}, ""}}, {"e", "E", "\u0301", "t", "\u00E9", "\n", " "}},
        {"outside the BMP", QStringLiteral("\U0001F600a\U0001F600 a\U0001F600\n\U0001F600"), QStringLiteral("\U0001F600a"),
         {true, false, false}, {{{2, 1}, ""}, {{2, 0}, "a"}}, {"\U0001F600", "a", "\n"}},
        {"regex with anchors and boundaries", lines, QStringLiteral("^ab|ab$|\\bx\\w+"), {false, false, true},
         {{{0, 1}, ""}, {{5, 0}, "\n"}, {{}, {}, true}}, {"ab", "x", "\n", " ", "a"}},
        {"regex with a look-around", lines, QStringLiteral("(?<=a)b(?!c)"), {true, false, true},
         {{{3, 0}, "x"}}, {"ab", "b", "c", "\n", " "}},
        {"in a selection", lines, QStringLiteral("ab"), {}, {{{0, 0}, "ab"}, {{8, 4}, "ab\n"}}, {"ab", "\n", "a", "b"},
         TextRange{3, 15}},
        {"hidden markers come and go", lines, QStringLiteral("ab"), {}, {{{0, 0}, "ab "}}, {"ab", "\n", "a", " "},
         std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Find find(c.text, 0);
        find.session.setOptions(c.options);
        find.session.setQuery(c.query);
        // The selection must be in place before the scope is switched on, because the scope is
        // taken from it. Both come before show(), so its first search is already limited.
        if (c.scope) {
            find.f.edit->setSelectedRange(*c.scope);
            find.session.setInSelection(true);
        }
        find.session.show();
        // A precondition of the test: only queries that cannot reach over a line break are updated
        // during the edit. Any other would still be pending when the lists are compared.
        ASSERT_TRUE(FindReplaceSession::staysOnItsLine(c.query, c.options));
        // The fixed seed makes the sequence the same in each run, and the remainders below avoid
        // the library distributions, whose results differ between implementations. A failing step
        // can therefore be repeated.
        std::mt19937 random(7);
        // A random step skipped because of a surrogate pair still uses up its turn, so 150 is the
        // upper limit of random steps and not their exact number.
        for (int step = 0; step < c.edits.size() + 150; ++step) {
            const qsizetype length = find.text().size();
            Edit edit;
            if (step < c.edits.size()) {
                edit = c.edits[step];
            } else if (random() % 8 == 0) {
                edit.undo = true;
            } else {
                // The + 1 lets an edit fall at the very end of the text, and keeps the divisor
                // above zero when the text is empty.
                const qsizetype at = qsizetype(random() % (length + 1));
                // Whole characters only: a random cut must not split a surrogate pair.
                const qsizetype cut = std::min<qsizetype>(qsizetype(random() % 4), length - at);
                edit.range = {at, cut};
                edit.text = c.pieces[random() % c.pieces.size()];
                if (random() % 2)
                    edit.text += c.pieces[random() % c.pieces.size()];
                // A position splits a pair when the unit after it is a low surrogate. In an emoji
                // followed by "a", position 1 is such a place, while 0 and 2 are not. Both ends of
                // the cut are tested; the text's own ends cannot split anything.
                auto splitsPair = [&](qsizetype p) { return p > 0 && p < length && find.text()[p].isLowSurrogate(); };
                if (splitsPair(at) || splitsPair(at + cut))
                    continue;
            }
            // Toggles one hidden marker before the edit, often on another line, so matches far
            // from the edit may appear or vanish too. The length check also prevents a remainder
            // by zero.
            if (c.restyles && length > 0 && random() % 3 == 0) {
                const TextRange marker{qsizetype(random() % length), 1};
                if (FindReplaceSession::touchesHiddenText(marker, &find.f.store()))
                    find.f.store().removeAttribute(TextAttributeKey::varneHiddenMarker, marker);
                else
                    find.f.store().addAttribute(TextAttributeKey::varneHiddenMarker, true, marker);
            }
            if (edit.undo)
                find.f.edit->undoStep();
            else
                find.f.edit->replace(edit.range, edit.text);
            // No events are processed between the edit and these checks, so the list must be
            // complete when replace() or undoStep() returns. ASSERT leaves the whole test at the
            // first difference, before later steps can bury it.
            ASSERT_FALSE(find.session.wholeSearchPending());
            ASSERT_EQ(find.session.matches(), searchedAfresh(find, c.options))
                << "step " << step << " in " << qPrintable(find.text());
            // And the view paints them.
            ASSERT_EQ(FindHighlights::painted(*find.f.edit).all, find.session.matches()) << "step " << step;
        }
    }
}

TEST(FindReplaceSession, MatchesRestyledElsewhereAreCheckedAgainAndLineSpanningQueriesWait)
{
    // The matches start at 4, 11 and 20, one on each line.
    Find find(QStringLiteral("one ab\ntwo ab\nthree ab"));
    find.session.setQuery(QStringLiteral("ab"));
    find.session.show();
    ASSERT_EQ(find.session.matches().size(), 3);
    // A marker hidden on the second line counts at once; then a key typed on the first.
    find.f.store().addAttribute(TextAttributeKey::varneHiddenMarker, true, {11, 1});
    EXPECT_EQ(find.session.matches(), (QList<TextRange>{{4, 2}, {20, 2}}));
    // Everything moves by one, the hidden marker included, which is why it is removed at 12 below
    // and not at 11.
    find.f.edit->replace({0, 0}, QStringLiteral("x"));
    EXPECT_EQ(find.session.matches(), (QList<TextRange>{{5, 2}, {21, 2}}));
    find.f.store().removeAttribute(TextAttributeKey::varneHiddenMarker, {12, 1});
    // The edit is on the first line, but the match on the second must return because its marker is
    // gone.
    find.f.edit->replace({0, 1}, QString());
    EXPECT_EQ(find.session.matches(), (QList<TextRange>{{4, 2}, {11, 2}, {20, 2}}));

    // A query over a line break, and a regex that may reach one, search the whole text later;
    // meanwhile the untouched matches move with their text.
    const struct {
        QString query;
        FindOptions options;
    } spanning[] = {{QStringLiteral("ab\nth"), {}}, {QStringLiteral("ab\\s"), {false, false, true}}};
    for (const auto &c : spanning) {
        EXPECT_FALSE(FindReplaceSession::staysOnItsLine(c.query, c.options));
        find.session.setOptions(c.options);
        find.session.setQuery(c.query);
        // Counts whole-text passes around the edit, to show that typing itself does not pay for
        // one and only leaves it pending.
        const quint64 passes = WholeTextPasses::count();
        find.f.edit->replace({0, 0}, QStringLiteral("ab\nth"));
        EXPECT_TRUE(find.session.wholeSearchPending());
        EXPECT_EQ(WholeTextPasses::count(), passes);
        // For both queries the last match starts at 11, and the five inserted characters move it
        // to 16 before any new search has run.
        EXPECT_EQ(find.session.matches().last().location, 16);
        QTRY_VERIFY(!find.session.wholeSearchPending());
        EXPECT_EQ(find.session.matches(), searchedAfresh(find, c.options));
        // Takes the inserted text out again and lets the search finish, so the next query starts
        // from the same text with nothing pending.
        find.f.edit->replace({0, 5}, QString());
        QTRY_VERIFY(!find.session.wholeSearchPending());
    }
    // Each of these may match or look at a line break: a negated class or \D takes one in, (?s)
    // lets the dot match it, and \Z can match just before a final one.
    for (const char *query : {"[^a]", "a(?s).", "\\n", "\\x0a", "\\p{Cc}", "[[:space:]]", "a\\Z", "\\Qa\nb\\E", "\\D"})
        EXPECT_FALSE(FindReplaceSession::staysOnItsLine(QString::fromUtf8(query), {false, false, true})) << query;
    // The last pattern is an escaped backslash followed by the letter n, so it matches those two
    // characters and no line break. A check that merely looked for "\n" in the pattern would
    // misjudge it.
    for (const char *query : {"^\\w+$", "a\\.b", "(?<n>x)\\k<n>", "[a-z]+(?=\\d)", "\\\\n"})
        EXPECT_TRUE(FindReplaceSession::staysOnItsLine(QString::fromUtf8(query), {false, false, true})) << query;
}

TEST(FindReplaceSession, TypingFarFromTheCurrentMatchLeavesTheViewWhereItIs)
{
    Find find(QStringLiteral("find\n") + QStringLiteral("line\n").repeated(300));
    find.session.setQuery(QStringLiteral("find"));
    find.session.show(); // the current match is the first line's
    QScrollBar *bar = find.f.edit->verticalScrollBar();
    bar->setValue(bar->maximum());
    ASSERT_GT(bar->value(), 0);
    const qsizetype end = find.text().size();
    // The text ends with a line break, so the word fills the empty last line and adds no new one.
    // The current match stays the first, far above, and must not pull the view up to it.
    find.f.edit->replace({end, 0}, QStringLiteral("find"));
    EXPECT_EQ(find.session.summary(), QStringLiteral("1 of 2"));
    EXPECT_EQ(bar->value(), bar->maximum());
    // Stepping still brings the match into view.
    find.session.previous();
    // The step before wrapped from the first match to the new one at the end; this one returns to
    // the first line, so the view has to scroll back to 0.
    find.session.previous();
    EXPECT_EQ(bar->value(), 0);
}

// Checks the drawn pixels, not the recorded ranges: the highlight colour is pure red, so the tint
// shows in how far green falls below 255.
TEST(FindReplaceSession, MatchesArePaintedUnderTheText)
{
    Find find(QStringLiteral("needle hay needle"));
    find.session.highlightColour = QColor(255, 0, 0);
    find.session.show();
    find.session.setQuery(QStringLiteral("needle"));
    const QImage image = find.f.grab();
    // Some pixel of the page tinted by the current match (0.45 over 0.22 of red on white) and
    // none outside the matches' rows.
    const QRectF caret = find.f.layout().caretRect(2);
    bool tinted = false;
    // Scans a short strip just under the top of the line, because a single point might fall on a
    // glyph.
    for (int x = int(caret.left()) - 2; x < int(caret.left()) + 12; ++x) {
        const QColor c = image.pixelColor(x, int(caret.top()) + 2);
        // White has green 255. The tint for all matches leaves 255 * 0.78 = 199, and the current
        // one on top leaves 199 * 0.55 = 109, inside the window of 95 to 125. The first tint alone
        // would fail, so this proves that the match is painted as current.
        tinted = tinted || (c.red() > 240 && c.green() > 95 && c.green() < 125);
    }
    EXPECT_TRUE(tinted);
    EXPECT_EQ(image.pixelColor(5, int(caret.bottom()) + 30), QColor(255, 255, 255));
}

TEST(FindReplaceBar, ControlsFollowTheSession)
{
    Find find(QStringLiteral("alpha beta alpha"));
    FindReplaceBar bar(&find.session, {Qt::black, Qt::gray, Qt::white, Qt::blue});
    bar.show();
    find.session.show();
    // The empty summary still has a spoken form, so a screen reader does not meet a nameless
    // label.
    EXPECT_EQ(bar.summaryLabel()->accessibleName(), QStringLiteral("No search"));
    EXPECT_FALSE(bar.button(QStringLiteral("next"))->isEnabled());
    EXPECT_FALSE(bar.button(QStringLiteral("All"))->isEnabled());
    EXPECT_FALSE(bar.replaceRow()->isVisibleTo(&bar));
    QTest::keyClicks(bar.findField(), QStringLiteral("alpha"));
    EXPECT_EQ(find.session.query(), QStringLiteral("alpha"));
    EXPECT_EQ(bar.summaryLabel()->text(), QStringLiteral("1 of 2"));
    // Return in the find field steps to the next match and leaves the query as it is.
    QTest::keyClick(bar.findField(), Qt::Key_Return);
    EXPECT_EQ(bar.summaryLabel()->text(), QStringLiteral("2 of 2"));
    EXPECT_TRUE(bar.button(QStringLiteral("previous"))->isEnabled());

    bar.button(QStringLiteral("disclosure"))->click();
    EXPECT_TRUE(bar.replaceRow()->isVisibleTo(&bar));
    EXPECT_TRUE(bar.button(QStringLiteral("All"))->isEnabled());
    find.session.canReplace = false; // a read-only text
    // The click changes an option, after which the controls are checked: "All" must be off because
    // replacing is forbidden, while stepping still works. The text is all lower case, so matching
    // case loses no match.
    bar.button(QStringLiteral("matchCase"))->click();
    EXPECT_TRUE(find.session.options().matchCase);
    EXPECT_FALSE(bar.button(QStringLiteral("All"))->isEnabled());
    EXPECT_TRUE(bar.button(QStringLiteral("next"))->isEnabled());
    find.session.canReplace = true;

    QTest::keyClicks(bar.replaceField(), QStringLiteral("gamma"));
    bar.button(QStringLiteral("All"))->click();
    EXPECT_EQ(find.text(), QStringLiteral("gamma beta gamma"));

    QTest::keyClick(bar.replaceField(), Qt::Key_Escape);
    EXPECT_FALSE(find.session.isShowing());
}

// Every control of the bar is reached by Tab, which goes round the bar and never out of it, from
// the find field to the replace field first; Ctrl+Alt+Return in a field replaces all.
TEST(FindReplaceBar, EveryControlIsReachedByTheKeyboard)
{
    Find find(QStringLiteral("alpha beta alpha"));
    FindReplaceBar bar(&find.session, {Qt::black, Qt::gray, Qt::white, Qt::blue});
    bar.show();
    find.session.show();
    find.session.setShowsReplace(true);
    QTest::keyClicks(bar.findField(), QStringLiteral("alpha"));
    bar.findField()->setFocus();
    QTest::keyClick(bar.findField(), Qt::Key_Tab);
    // focusWidget() gives the bar's own focus child even when its window is not active, so the
    // test does not depend on the window system handing over the keyboard.
    EXPECT_EQ(bar.focusWidget(), bar.replaceField());
    QTest::keyClick(bar.replaceField(), Qt::Key_Backtab);
    EXPECT_EQ(bar.focusWidget(), bar.findField());
    find.session.setShowsReplace(false);
    // With the replace row hidden, Tab must pass over its field and go straight to the first
    // option button.
    QTest::keyClick(bar.findField(), Qt::Key_Tab);
    EXPECT_EQ(bar.focusWidget(), bar.button(QStringLiteral("matchCase")));
    find.session.setShowsReplace(true);
    bar.findField()->setFocus();
    QList<QWidget *> visited;
    // Thirty steps are meant to be more than one full round, so the wrap from the last control to
    // the first is exercised too. The check at each step catches a Tab that leaves the bar.
    for (int i = 0; i < 30; ++i) {
        QTest::keyClick(bar.focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(bar.isAncestorOf(bar.focusWidget())) << "step " << i;
        if (!visited.contains(bar.focusWidget()))
            visited.append(bar.focusWidget());
    }
    for (const QString &name : {QStringLiteral("Replace"), QStringLiteral("All"), QStringLiteral("matchCase"),
                                QStringLiteral("next"), QStringLiteral("close")})
        EXPECT_TRUE(visited.contains(bar.button(name))) << name.toStdString();
    EXPECT_TRUE(visited.contains(bar.replaceField()));
    QTest::keyClick(bar.focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(bar.isAncestorOf(bar.focusWidget()));

    // Space on a focused button presses it.
    bar.button(QStringLiteral("matchCase"))->setFocus();
    // The option was still off here, so one press must turn it on; moving through the buttons with
    // Tab pressed none of them.
    QTest::keyClick(bar.button(QStringLiteral("matchCase")), Qt::Key_Space);
    EXPECT_TRUE(find.session.options().matchCase);

    QTest::keyClicks(bar.replaceField(), QStringLiteral("gamma"));
    QTest::keyClick(bar.replaceField(), Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(find.text(), QStringLiteral("gamma beta gamma"));
}

// With a button of the bar holding the keyboard, typed letters go on in the find field and
// Escape closes the bar, from every control.
TEST(FindReplaceBar, NoControlSwallowsTypingOrEscape)
{
    Find find(QStringLiteral("abcXY abc"));
    FindReplaceBar bar(&find.session, {Qt::black, Qt::gray, Qt::white, Qt::blue});
    bar.show();
    find.session.show();
    find.session.setShowsReplace(true);
    QTest::keyClicks(bar.findField(), QStringLiteral("abc"));
    QTest::keyClick(bar.findField(), Qt::Key_Tab);
    ASSERT_EQ(bar.focusWidget(), bar.replaceField());
    QTest::keyClick(bar.replaceField(), Qt::Key_Tab);
    // Whatever follows the replace field in the Tab order is used; the cast only requires it to be
    // a button.
    QWidget *toggle = bar.focusWidget();
    ASSERT_TRUE(qobject_cast<QAbstractButton *>(toggle));
    // keyClicks sends both letters to this button, even after the first has moved the focus, so
    // each one has to be passed on to the find field.
    QTest::keyClicks(toggle, QStringLiteral("XY"));
    // The letters are added at the end. If the field selected its text on taking the focus, "X"
    // would replace "abc".
    EXPECT_EQ(bar.findField()->text(), QStringLiteral("abcXY"));
    EXPECT_EQ(find.session.query(), QStringLiteral("abcXY"));
    EXPECT_EQ(bar.focusWidget(), bar.findField());
    EXPECT_FALSE(find.session.options().matchCase); // the letters pressed no button

    QList<QWidget *> controls{bar.findField(), bar.replaceField()};
    for (const QString &name : {QStringLiteral("disclosure"), QStringLiteral("matchCase"), QStringLiteral("inSelection"),
                                QStringLiteral("next"), QStringLiteral("close"), QStringLiteral("All")})
        controls << bar.button(name);
    for (QWidget *control : controls) {
        // Each Escape closes the bar, so it is opened again before the next control is tried.
        find.session.show();
        ASSERT_TRUE(find.session.isShowing());
        QTest::keyClick(control, Qt::Key_Escape);
        EXPECT_FALSE(find.session.isShowing()) << control->objectName().toStdString();
    }
}

TEST(FindBarHost, OneHostPerSessionFollowsShowing)
{
    QScrollArea area;
    area.resize(600, 400);
    area.show();
    FindReplaceSession first, second;
    const FindReplaceBar::Palette palette{Qt::black, Qt::gray, Qt::white, Qt::blue};
    FindBarHost *host = FindBarHost::install(&area, &first, palette);
    EXPECT_TRUE(host->isHidden());
    // Installing again for the same session returns the existing host, even when another chrome is
    // asked for. A second session gets a host of its own on the same area.
    EXPECT_EQ(FindBarHost::install(&area, &first, palette, FindReplaceBar::Chrome::capsule), host);
    EXPECT_NE(FindBarHost::install(&area, &second, palette), host);
    first.show();
    EXPECT_FALSE(host->isHidden());
    // The card's panel: 10 down, 16 in from the right (its shadow room of 12 around it).
    EXPECT_EQ(host->geometry().top() + 12, 10);
    // QRect::right() is left + width - 1, so 1 is added to get the true edge. With an area 600
    // wide the panel ends at 584 and the host, with its shadow room, at 596.
    EXPECT_EQ(host->geometry().right() + 1 - 12, area.width() - 16);

    QAction item;
    item.setData(FindReplaceSession::hideFindInterface);
    // A null sender and an object without a tag must both do nothing; only the action that carries
    // a tag in its data hides the bar.
    host->performTextFinderAction(nullptr);
    EXPECT_FALSE(host->isHidden());
    QObject untagged;
    host->performTextFinderAction(&untagged);
    EXPECT_FALSE(host->isHidden());
    host->performTextFinderAction(&item);
    EXPECT_TRUE(host->isHidden());
    EXPECT_EQ(FindBarHost::action(&item), FindReplaceSession::hideFindInterface);
}

// The current match is held by its place in the text and not by its index: when an earlier match
// comes or goes, the index changes and the match stays the same one.
TEST(FindReplaceSession, TheCurrentMatchStaysWhenMatchesBeforeItComeOrGo)
{
    struct Case {
        const char *name;
        QString query;
        FindOptions options;
        // Run once the match at 6 is current. Hiding the marker at 0 moves no text, so the start
        // stays 6 although one match fewer comes before it. Deleting the match itself brings the
        // one from 9 to 6.
        std::function<void(Find &)> change;
        qsizetype current; // the current match's start afterwards
    };
    // Matches of "ab" at 0, 3, 6 and 9; the current one is at 6.
    const QList<Case> cases = {
        {"one typed before it", QStringLiteral("ab"), {},
         [](Find &find) { find.f.edit->replace({0, 0}, QStringLiteral("ab ")); }, 9},
        {"one deleted before it", QStringLiteral("ab"), {},
         [](Find &find) { find.f.edit->replace({0, 3}, QString()); }, 3},
        {"one hidden before it", QStringLiteral("ab"), {},
         [](Find &find) { find.f.store().addAttribute(TextAttributeKey::varneHiddenMarker, true, {0, 1}); }, 6},
        {"itself deleted: the next", QStringLiteral("ab"), {},
         [](Find &find) { find.f.edit->replace({6, 3}, QString()); }, 6},
        {"one deleted before it, waiting for a whole search", QStringLiteral("ab\\s?"), {false, false, true},
         [](Find &find) { find.f.edit->replace({0, 3}, QString()); }, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Find find(QStringLiteral("ab ab ab ab"), 6);
        find.session.setOptions(c.options);
        find.session.setQuery(c.query);
        find.session.show();
        ASSERT_EQ(find.session.matches()[find.session.index()].location, 6);
        c.change(find);
        // Guards the subscripts below, since index() may point past a list that has become
        // shorter.
        ASSERT_LT(find.session.index(), find.session.matches().size());
        EXPECT_EQ(find.session.matches()[find.session.index()].location, c.current);
        QTRY_VERIFY(!find.session.wholeSearchPending());
        // Checked a second time because the regex case replaces its whole list when the pending
        // search ends, and that must not change the current match.
        EXPECT_EQ(find.session.matches()[find.session.index()].location, c.current);
    }
}

TEST(FindReplaceSession, EveryRevealShowsTheMatchesOfTheTextAsItIs)
{
    // A same-length edit over a hidden marker changes the text and its attributes at once: the
    // matches are shown once, for the edited text, never for the text before it.
    Find find(QStringLiteral("ab ab\nab"));
    // Hides the "b" of the second "ab", which leaves the matches at 0 and 6.
    find.f.store().addAttribute(TextAttributeKey::varneHiddenMarker, true, {4, 1});
    find.session.setQuery(QStringLiteral("ab"));
    find.session.show();
    ASSERT_EQ(find.session.matches(), (QList<TextRange>{{0, 2}, {6, 2}}));
    QList<QList<TextRange>> shown;
    find.session.onReveal = [&](std::optional<TextRange>, const QList<TextRange> &all, std::optional<TextRange>) {
        // Compared inside the callback, against the text as it stands at that moment. If the
        // marker's removal were handled before the new text, the "ab" at 3 would show up here as a
        // third match.
        EXPECT_EQ(all, searchedAfresh(find, {})) << qPrintable(find.text());
        shown.append(all);
    };
    find.f.edit->replace({3, 2}, QStringLiteral("xy"));
    // The replacement has the same length, so the ranges stay equal and only the number of entries
    // shows that there was a single reveal.
    EXPECT_EQ(shown, (QList<QList<TextRange>>{{{0, 2}, {6, 2}}}));
}

TEST(FindReplaceSession, ARemovedMatchOverALineBreakIsRepaintedWhole)
{
    Find find(QStringLiteral("za\nbz\nq"));
    find.session.setQuery(QStringLiteral("a\nb"));
    find.session.show();
    ASSERT_EQ(find.session.matches(), (QList<TextRange>{{1, 3}}));
    // Holds the third argument of the latest reveal, the range to paint again; it is read before
    // any events run, so it comes from the edit and not from the later search.
    std::optional<TextRange> repainted;
    find.session.onReveal = [&](std::optional<TextRange>, const QList<TextRange> &, std::optional<TextRange> changed) {
        repainted = changed;
    };
    // The "b" goes: what is left of the match, "a\n" on the line before, loses its highlight too.
    find.f.edit->replace({3, 1}, QString());
    ASSERT_TRUE(repainted);
    // The match covered 1 to 4. After the deletion its remains cover 1 to 3 and start on the line
    // before the edit, so repainting the edited line alone would leave a stale highlight.
    EXPECT_LE(repainted->location, 1);
    EXPECT_GE(repainted->end(), 3);
    QTRY_VERIFY(!find.session.wholeSearchPending());
    EXPECT_TRUE(find.session.matches().isEmpty());
}

// A view whose edits scroll to the caret, as the application's does: Replace All leaves the view
// where the writer was reading, even with the caret far above and a match left at the top.
TEST(FindReplaceSession, ReplaceAllLeavesTheViewWhereItWas)
{
    // Scrolls to the caret after each replacement, so the session itself has to restore the scroll
    // position after replaceAll.
    struct ScrollingEdit : EditorTextEdit {
        bool replace(TextRange range, const QString &replacement, std::optional<TextRange> selection,
                     const QString &actionName, bool join) override
        {
            const bool done = EditorTextEdit::replace(range, replacement, selection, actionName, join);
            ensureCursorVisible();
            return done;
        }
    };
    ScrollingEdit view;
    view.setText(QStringLiteral("line\n").repeated(300));
    view.resize(400, 300);
    view.show();
    // Lets the shown view finish its pending layout, so that the scroll bar has its range before
    // half of it is taken.
    QCoreApplication::processEvents();
    FindReplaceSession session;
    session.setTextView(&view);
    session.show(true);
    session.setQuery(QStringLiteral("line"));
    session.setReplacement(QStringLiteral("lines"));
    QScrollBar *bar = view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const int reading = bar->value();
    ASSERT_GT(reading, 0);
    session.replaceAll();
    // "lines" still contains "line", so every replacement leaves a new match behind. Each line
    // must be changed just once, without the result being searched again.
    EXPECT_EQ(view.text(), QStringLiteral("lines\n").repeated(300));
    // The number of lines is unchanged, so the same scroll value means the same place in the text.
    EXPECT_EQ(bar->value(), reading);
}

// A panel over the top of the view: the text gets room to come out from under it without moving
// on the screen, and every match shown is shown below it.
TEST(FindReplaceSession, TheCurrentMatchIsNeverUnderACoveringPanel)
{
    Find find(QStringLiteral("find me\n") + QStringLiteral("line\n").repeated(60) + QStringLiteral("find again\n")
              + QStringLiteral("line\n").repeated(60));
    EditorTextEdit &view = *find.f.edit;
    QScrollBar *bar = view.verticalScrollBar();
    // Turns a position in the text into a height on the screen: the caret's top in the document
    // minus the scroll offset.
    const auto shownAt = [&](qsizetype location) { return view.layoutManager()->caretRect(location).top() - bar->value(); };
    const double inset = view.layoutManager()->containerInset().height();
    const double covered = inset + 70;
    bar->setValue(40);
    const double firstLine = shownAt(0);
    EditorScroll::setCoveredTop(view, covered);
    // Room is added above the text, so the scroll value has to grow by the same amount for the
    // line to stay where it was.
    EXPECT_EQ(shownAt(0), firstLine);
    // Scrolled to the top, the first line is below the panel.
    bar->setValue(0);
    EXPECT_GE(shownAt(0), covered);

    find.session.setQuery(QStringLiteral("find"));
    bar->setValue(30);
    find.session.show(); // the first match, under the panel at 30
    EXPECT_GE(shownAt(0), covered);
    const qsizetype second = find.text().indexOf(QStringLiteral("find again"));
    find.session.next();
    EXPECT_GE(shownAt(second), covered);
    // Clearing the panel is not enough; the match must also lie inside the viewport, with at least
    // 10 pixels below its top.
    EXPECT_LE(shownAt(second) + 10, view.viewport()->height());
    // Scrolled so that the match is under the panel: showing it again brings it out.
    bar->setValue(bar->value() + int(shownAt(second)) - 5);
    // The match now sits 5 pixels below the viewport's top, under the panel. Stepping away and
    // back makes it current again, which must scroll it clear.
    find.session.previous();
    find.session.next();
    EXPECT_GE(shownAt(second), covered);

    // The panel goes: the room goes with it and the text stays put on the screen.
    const double before = shownAt(second);
    EditorScroll::setCoveredTop(view, 0);
    // The reverse of the earlier step: the room goes, and the scroll value has to shrink with it
    // or the text would jump.
    EXPECT_EQ(shownAt(second), before);
    EXPECT_EQ(view.layoutManager()->topRoom(), 0);
}
