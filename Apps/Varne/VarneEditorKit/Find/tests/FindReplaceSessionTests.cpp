/*
 * Exercises the find session against a real editor view, then the bar and the host built on it.
 * Most session tests go through Find, which joins a layout fixture to a session and counts beeps;
 * they drive the session or edit the view, then check the summary, the matches, the selection, the
 * painted ranges or the text. Several turn on whether the bar is showing, because a hidden session
 * neither searches on a new query nor follows edits.
 */
#include "EditorLayoutFixture.h"

#include "VarneEditorKit/Find/FindBarHost.h"
#include "VarneEditorKit/Find/FindHighlights.h"
#include "VarneEditorKit/Find/FindReplaceBar.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An editor with plain text and a session attached to it. The session is declared after the
// fixture and so destroyed first, while its view still exists.
struct Find {
    EditorLayoutFixture f;
    FindReplaceSession session;
    int beeps = 0;

    explicit Find(const QString &text, qsizetype caret = 0)
    {
        f.setPlain(text);
        f.edit->setSelectedRange({caret, 0});
        session.setTextView(f.edit.get());
        // Replaces the audible beep, so a test can count the searches that came to nothing.
        session.beep = [this] { ++beeps; };
    }
    const QString &text() const { return f.edit->text(); }
};

} // namespace

TEST(FindReplaceSession, ShowingStartsAtTheCaretAndSteppingWraps)
{
    struct Case {
        qsizetype caret;
        QString summary;
    };
    // Matches of "ab" at 0, 5 and 10.
    for (const Case &c : {Case{0, "1 of 3"}, Case{3, "2 of 3"}, Case{5, "2 of 3"}, Case{11, "1 of 3"}}) {
        // Caret 3 lies between the first two matches and takes the second; caret 5 is exactly on
        // it and takes it too; caret 11 is past the start of the last and wraps to the first.
        Find find(QStringLiteral("ab - ab - ab"), c.caret);
        find.session.setQuery(QStringLiteral("ab")); // hidden: nothing searched yet
        EXPECT_TRUE(find.session.matches().isEmpty());
        find.session.show();
        EXPECT_EQ(find.session.summary(), c.summary) << c.caret;
    }
    Find find(QStringLiteral("ab - ab - ab"), 11);
    find.session.setQuery(QStringLiteral("ab"));
    find.session.show();
    // From index 0 back to 2, then forward to 0 again: both directions wrap.
    find.session.previous();
    EXPECT_EQ(find.session.summary(), QStringLiteral("3 of 3"));
    find.session.next();
    EXPECT_EQ(find.session.summary(), QStringLiteral("1 of 3"));
    // Stepping paints and scrolls but leaves the selection alone.
    EXPECT_EQ(find.f.edit->selectedRange(), (TextRange{11, 0}));
    EXPECT_EQ(FindHighlights::painted(*find.f.edit).current, (TextRange{0, 2}));
    EXPECT_EQ(FindHighlights::painted(*find.f.edit).all.size(), 3);

    find.session.setQuery(QStringLiteral("zz"));
    EXPECT_EQ(find.session.summary(), QStringLiteral("None"));
    find.session.setQuery(QString());
    EXPECT_EQ(find.session.summary(), QString());
    EXPECT_TRUE(FindHighlights::painted(*find.f.edit).all.isEmpty());

    // Editing the text while the bar shows searches again.
    find.session.setQuery(QStringLiteral("ab"));
    // The inserted "ab " adds a fourth match, found through the view's change signal alone.
    find.f.edit->replaceCharacters({0, 0}, QStringLiteral("ab "));
    EXPECT_EQ(find.session.matches().size(), 4);
    find.session.hide();
    EXPECT_TRUE(FindHighlights::painted(*find.f.edit).all.isEmpty());
    find.f.edit->replaceCharacters({0, 0}, QStringLiteral("ab "));
    // The text now holds five, but the four from before hiding are kept.
    EXPECT_EQ(find.session.matches().size(), 4); // hidden: not followed
}

TEST(FindReplaceSession, ErrorsAndActionsGiveTheirSummaries)
{
    Find find(QStringLiteral("one (two) three"));
    find.session.show();
    // Regex mode makes the lone "(" an error; taken literally it would match at 4.
    find.session.setOptions({.regex = true});
    find.session.setQuery(QStringLiteral("("));
    EXPECT_EQ(find.session.summary(), QStringLiteral("Invalid pattern"));
    find.session.setReplacement(QStringLiteral("x"));
    // Both return before editing, because the pattern is invalid.
    find.session.replaceAll();
    find.session.replace();
    EXPECT_EQ(find.text(), QStringLiteral("one (two) three"));

    // The caret is at 0 with nothing selected, so the scope is {0, 0}. "t" does occur in the text,
    // yet the summary must blame the scope and not say "None".
    find.session.setInSelection(true); // an empty selection
    find.session.setQuery(QStringLiteral("t"));
    EXPECT_EQ(find.session.summary(), QStringLiteral("No selection"));
    EXPECT_TRUE(find.session.matches().isEmpty());

    // Actions the session does not handle are reported as such, so that a caller can pass them on.
    EXPECT_FALSE(find.session.perform(FindReplaceSession::selectAll));
    EXPECT_FALSE(find.session.perform(42));
    EXPECT_TRUE(find.session.perform(FindReplaceSession::hideReplaceInterface));
    EXPECT_FALSE(find.session.isShowing());
    EXPECT_TRUE(find.session.perform(FindReplaceSession::showReplaceInterface));
    EXPECT_TRUE(find.session.isShowing());
    EXPECT_TRUE(find.session.showsReplace());
    // One request from the first show and one from showReplaceInterface; hiding adds none.
    EXPECT_EQ(find.session.focusRequest(), 2);
}

TEST(FindReplaceSession, HiddenMarkersAreNotCountedButReplaceAllReachesThem)
{
    // "a *b* b": the asterisks are hidden markers.
    Find find(QStringLiteral("a *b* b"));
    // The markers are set by hand at 2 and 4, the places of the asterisks, as the text is set
    // plain.
    find.f.store().addAttribute(TextAttributeKey::varneHiddenMarker, true, {2, 1});
    find.f.store().addAttribute(TextAttributeKey::varneHiddenMarker, true, {4, 1});
    find.session.show();
    find.session.setQuery(QStringLiteral("*b"));
    // The match {2, 2} covers the marker at 2, and touching one hidden character is enough to drop
    // it.
    EXPECT_TRUE(find.session.matches().isEmpty());
    find.session.setQuery(QStringLiteral("b"));
    EXPECT_EQ(find.session.matches(), (QList<TextRange>{{3, 1}, {6, 1}}));
    find.session.setQuery(QStringLiteral("*"));
    find.session.setReplacement(QStringLiteral("_"));
    // No match is listed for "*", yet both asterisks are replaced, since replaceAll searches by
    // itself.
    find.session.replaceAll();
    EXPECT_EQ(find.text(), QStringLiteral("a _b_ b"));
}

TEST(FindReplaceSession, ReplaceMovesOnAndReplaceAllIsOneStep)
{
    Find find(QStringLiteral("cat cat cat"));
    find.session.show(true);
    find.session.setQuery(QStringLiteral("cat"));
    find.session.setReplacement(QStringLiteral("dog"));
    find.session.next(); // the second
    find.session.replace();
    EXPECT_EQ(find.text(), QStringLiteral("cat dog cat"));
    // Matches remain at 0 and 8. The search goes on from 7, behind "dog", so the one at 8 becomes
    // current.
    EXPECT_EQ(find.session.summary(), QStringLiteral("2 of 2"));
    find.session.replace(); // the last: the first becomes current
    EXPECT_EQ(find.session.summary(), QStringLiteral("1 of 1"));
    // Two undos for two single replacements; each is its own step.
    find.f.edit->undo();
    find.f.edit->undo();
    EXPECT_EQ(find.text(), QStringLiteral("cat cat cat"));

    // Regular expressions expand their groups; the whole change undoes in one step.
    find.session.setOptions({.regex = true});
    find.session.setQuery(QStringLiteral("c(a)t"));
    find.session.setReplacement(QStringLiteral("$1$1"));
    find.session.replaceAll();
    // The group holds "a", so "$1$1" turns each "cat" into "aa".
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
    Find find(QStringLiteral("aa [aa aa] aa"));
    // Covers "[aa aa]", brackets included, so the pairs outside at either end must survive.
    find.f.edit->setSelectedRange({3, 7});
    find.session.setQuery(QStringLiteral("a"));
    find.session.setReplacement(QStringLiteral("bbb"));
    // The bar has never been shown, so this also covers replacing without any matches found
    // beforehand.
    find.session.perform(FindReplaceSession::replaceAllInSelection);
    EXPECT_EQ(find.text(), QStringLiteral("aa [bbbbbb bbbbbb] aa"));
    EXPECT_EQ(find.f.edit->selectedRange(), (TextRange{3, 15}));
    EXPECT_EQ(find.session.scope(), (TextRange{3, 15}));
    find.f.edit->undo();
    EXPECT_EQ(find.text(), QStringLiteral("aa [aa aa] aa"));
}

TEST(FindReplaceSession, TheScopeFollowsEdits)
{
    // `edit` is given in positions of the old text, `scope` in those of the new.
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
        // The bar stays hidden: the scope has to follow edits even when no search does. For the
        // edit {5, 2} with no text, the scope's end at 6 falls inside the removed part and moves
        // to 5, which leaves {2, 3}.
        Find find(QStringLiteral("abcdefgh"));
        find.f.edit->setSelectedRange({2, 4});
        find.session.setInSelection(true);
        find.f.edit->replaceCharacters(c.edit, c.text);
        EXPECT_EQ(find.session.scope(), c.scope) << c.edit.location << "," << c.edit.length;
    }
}

TEST(FindReplaceSession, HiddenBarStepsThroughTheTextAndRefreshesStaleMatches)
{
    // The matches of "x" lie at 0, 3 and 6, and the caret starts on the second.
    Find find(QStringLiteral("x1 x2 x3"), 3);
    find.session.findNext(); // no query
    EXPECT_EQ(find.beeps, 1);
    find.session.setQuery(QStringLiteral("x"));
    find.session.findNext();
    // With nothing selected, a match right at the caret counts as the next one.
    EXPECT_EQ(find.f.edit->selectedRange(), (TextRange{3, 1}));
    find.session.findNext();
    EXPECT_EQ(find.f.edit->selectedRange(), (TextRange{6, 1}));
    find.session.findNext();
    // The selection ends at 7 with no match beyond it, so the search wraps to the first.
    EXPECT_EQ(find.f.edit->selectedRange(), (TextRange{0, 1}));
    find.session.findPrevious();
    // Nothing ends at or before 0, so going back wraps to the last.
    EXPECT_EQ(find.f.edit->selectedRange(), (TextRange{6, 1}));
    find.session.setQuery(QStringLiteral("q"));
    find.session.findNext();
    EXPECT_EQ(find.beeps, 2);

    // Matches found while showing, then the text changes behind the hidden bar: replace works
    // on the text as it is now.
    find.session.setQuery(QStringLiteral("x"));
    find.session.show();
    find.session.next(); // from "x3" (the caret's) to "x1"
    find.session.hide();
    // Moves the first "x" from 0 to 4. Trusting the old match at 0 would replace a dash instead.
    find.f.edit->replaceCharacters({0, 0}, QStringLiteral("----"));
    find.session.setReplacement(QStringLiteral("Y"));
    find.session.replace();
    EXPECT_EQ(find.text(), QStringLiteral("----Y1 x2 x3"));
}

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
    // Scans a short strip near the top of the line inside the first "needle", so that a glyph's
    // own pixels do not decide the result.
    for (int x = int(caret.left()) - 2; x < int(caret.left()) + 12; ++x) {
        const QColor c = image.pixelColor(x, int(caret.top()) + 2);
        // Red at 0.22 on white leaves green at about 199, and 0.45 over that brings it to about
        // 109. The limits 95 and 125 take this in and rule out 199, the tint of a match that is
        // not current.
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
    // Shown with an empty query, so there is nothing to step to or replace yet.
    find.session.show();
    EXPECT_EQ(bar.summaryLabel()->accessibleName(), QStringLiteral("No search"));
    EXPECT_FALSE(bar.button(QStringLiteral("next"))->isEnabled());
    EXPECT_FALSE(bar.button(QStringLiteral("All"))->isEnabled());
    EXPECT_FALSE(bar.replaceRow()->isVisibleTo(&bar));
    QTest::keyClicks(bar.findField(), QStringLiteral("alpha"));
    EXPECT_EQ(find.session.query(), QStringLiteral("alpha"));
    EXPECT_EQ(bar.summaryLabel()->text(), QStringLiteral("1 of 2"));
    // Return in the find field steps to the next match.
    QTest::keyClick(bar.findField(), Qt::Key_Return);
    EXPECT_EQ(bar.summaryLabel()->text(), QStringLiteral("2 of 2"));
    EXPECT_TRUE(bar.button(QStringLiteral("previous"))->isEnabled());

    bar.button(QStringLiteral("disclosure"))->click();
    EXPECT_TRUE(bar.replaceRow()->isVisibleTo(&bar));
    EXPECT_TRUE(bar.button(QStringLiteral("All"))->isEnabled());
    find.session.canReplace = false; // a read-only text
    // Assigning canReplace sends no signal. The click changes the options, which makes the session
    // emit changed, and the buttons are checked after that. Stepping stays possible when replacing
    // is not.
    bar.button(QStringLiteral("matchCase"))->click();
    EXPECT_TRUE(find.session.options().matchCase);
    EXPECT_FALSE(bar.button(QStringLiteral("All"))->isEnabled());
    EXPECT_TRUE(bar.button(QStringLiteral("next"))->isEnabled());
    find.session.canReplace = true;

    // Typing a replacement also emits changed, after canReplace has been restored, so "All" can be
    // clicked again.
    QTest::keyClicks(bar.replaceField(), QStringLiteral("gamma"));
    bar.button(QStringLiteral("All"))->click();
    EXPECT_EQ(find.text(), QStringLiteral("gamma beta gamma"));

    QTest::keyClick(bar.replaceField(), Qt::Key_Escape);
    EXPECT_FALSE(find.session.isShowing());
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
    // The same session gets its existing host back, even when another chrome is asked for; a
    // second session on the same area gets its own.
    EXPECT_EQ(FindBarHost::install(&area, &first, palette, FindReplaceBar::Chrome::capsule), host);
    EXPECT_NE(FindBarHost::install(&area, &second, palette), host);
    first.show();
    EXPECT_FALSE(host->isHidden());
    // The card's panel: 10 down, 16 in from the right (its shadow room of 12 around it).
    EXPECT_EQ(host->geometry().top() + 12, 10);
    // QRect's right() is the last column inside, hence the added 1. For an area 600 wide the host
    // ends at 596 and the panel, 12 further in, at 584.
    EXPECT_EQ(host->geometry().right() + 1 - 12, area.width() - 16);

    QAction item;
    item.setData(FindReplaceSession::hideFindInterface);
    // No sender, or one that carries no action, must leave the bar as it is.
    host->performTextFinderAction(nullptr);
    EXPECT_FALSE(host->isHidden());
    QObject untagged;
    host->performTextFinderAction(&untagged);
    EXPECT_FALSE(host->isHidden());
    // The action is read from the QAction's data.
    host->performTextFinderAction(&item);
    EXPECT_TRUE(host->isHidden());
    EXPECT_EQ(FindBarHost::action(&item), FindReplaceSession::hideFindInterface);
}
