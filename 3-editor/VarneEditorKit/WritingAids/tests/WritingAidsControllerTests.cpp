/*
 * Drives the writing-aids controller through a real editor fixture and checks its marks, timing,
 * menus, hover card and painting. The tests share one helper that sets up the settings, text and
 * caret before attaching the controller, then waits for analyses by their running count. The
 * analysis delay is a static of the controller, which tests change to hold a run back or start it
 * at once, and the helper resets it for each new instance. Character offsets in the checks refer
 * to the two sample texts below.
 */
#include "EditorLayoutFixture.h"

#include "VarneEditorKit/WritingAids/WritingAidHoverCard.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/WritingAids/WritingAidsController.h"

#include "TestSupport.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTest>

#include <gtest/gtest.h>

using C = WritingAidCategory;

namespace {

// Offsets used below: "just" covers 6 to 9, the second sentence starts at 31 and "utilize" at 34.
// The sentences have 8 and 10 words.
const QString paragraph = u"It is just a test of the aids. We utilize the tools we were given by the others."_qs;
// Has 21 words, one more than the twenty it speaks of.
const QString longSentence =
    u"This sentence runs on and on with one word after another until it has far more than twenty words in it."_qs;

// Members are destroyed in reverse order, so the controller goes before the settings and the
// editor it was given. The counter gives each instance a settings store of its own, so switches
// set by one test do not show up in the next.
struct Aids {
    EditorLayoutFixture f;
    UserDefaults defaults{QStringLiteral("tolm-aids-controller-%1").arg(++count)};
    static inline int count = 0;
    WritingAidsController controller{WritingAidsSettings::tolm()};
    QList<std::optional<WritingAidReadability>> reported;

    explicit Aids(const QString &text, bool enabled = true)
    {
        // In seconds. Set here each time because the value is static and a test before may have
        // left it at 0 or 60.
        WritingAidsController::analysisDelay = 0.05;
        defaults.setValue(WritingAidsSettings::tolm().enabledKey(), enabled);
        controller.setDefaults(&defaults);
        // Installed before attach(), so the first report is caught as well. An empty optional in
        // the list means that the readability was withdrawn.
        controller.onReadability = [this](std::optional<WritingAidReadability> r) { reported.append(r); };
        f.setPlain(text);
        // Puts the caret at the end of the text, which lies in the last sentence when the text
        // ends with one; tests that need that sentence's mark shown move the caret first.
        f.edit->setSelectedRange({text.size(), 0});
        controller.attach(f.edit.get());
    }
    ~Aids() { QFile::remove(defaults.filePath()); }

    // `started` is the total number of analyses since the controller was made, not the number
    // still to come. Passing the next total keeps a wait from ending on the results of an earlier
    // run.
    bool settle(int started)
    {
        return TestSupport::waitUntil([&] { return controller.analysesStarted() >= started && !controller.isStale(); });
    }
    QString marked(const WritingAidMark &m) const { return f.edit->text().mid(m.range.location, m.range.length); }
    // Types at the end through the edit path and tells the controller, as the editor host does.
    void type(const QString &s)
    {
        const qsizetype end = f.edit->text().size();
        f.edit->replace({end, 0}, s);
        controller.textDidChange();
    }
    // The viewport point in the middle of a character.
    QPointF pointOf(qsizetype character) const
    {
        // The layout's box is moved by the container origin into the document's coordinates, then
        // the scroll offset is taken off to reach the viewport's.
        const QRectF box = f.layout().boundingRect({character, 1}).translated(f.layout().containerOrigin());
        return box.center() - EditorViewGeometry::scrollOffset(*f.edit);
    }
};

} // namespace

TEST(WritingAidsController, AnalysesWhenSwitchedOnAndClearsWhenSwitchedOff)
{
    Aids aids(paragraph + u"\n\n"_qs + longSentence, false);
    EXPECT_FALSE(aids.controller.isActive());
    // Twice the delay of 0.05 seconds, so a run wrongly scheduled while switched off would have
    // started by now.
    QTest::qWait(100);
    EXPECT_EQ(aids.controller.analysesStarted(), 0);

    // Writing the setting is enough: the test makes no call on the controller, which has to notice
    // the change itself.
    aids.defaults.setValue(WritingAidsSettings::tolm().enabledKey(), true);
    ASSERT_TRUE(aids.settle(1));
    QStringList found;
    for (const WritingAidMark &m : aids.controller.marks())
        found.append(WritingAidCategories::rawValue(m.category) + u':' + aids.marked(m));
    // Marks come in text order, each as its category and the text it covers. "were given by" is in
    // the text too, but no passive mark is expected.
    EXPECT_EQ(found, (QStringList{u"filler:just"_qs, u"complexWord:utilize"_qs, u"longSentence:"_qs + longSentence}));
    ASSERT_EQ(aids.reported.size(), 1);
    // 8 and 10 words in the first paragraph and 21 in the long sentence make 39.
    EXPECT_EQ(aids.reported.first()->wordCount, 39);
    EXPECT_EQ(aids.controller.sentences().size(), 3);

    aids.defaults.setValue(WritingAidsSettings::tolm().enabledKey(), false);
    // Checked without waiting, so the clearing has to happen within the change of the setting.
    EXPECT_TRUE(aids.controller.marks().isEmpty());
    EXPECT_EQ(aids.reported.last(), std::nullopt);
    EXPECT_FALSE(aids.controller.boxAt(12));
}

// Checks both halves of the scheduling: changes close together collapse into one run, and a run
// overtaken by a newer change must not deliver its result.
TEST(WritingAidsController, TypingBurstGivesOneAnalysisAndStaleResultsAreDropped)
{
    Aids aids(paragraph);
    ASSERT_TRUE(aids.settle(1));
    // Pauses in the burst shorter than the delay, however slowly the machine runs them; the last
    // change starts the analysis at once.
    WritingAidsController::analysisDelay = 60;
    for (int i = 0; i < 5; ++i) {
        if (i == 4)
            WritingAidsController::analysisDelay = 0;
        aids.type(u"x"_qs);
        QTest::qWait(10);
    }
    ASSERT_TRUE(aids.settle(2));
    // Leaves time for a surplus run to show up before the exact count is checked.
    QTest::qWait(50);
    EXPECT_EQ(aids.controller.analysesStarted(), 2);

    // A result that arrives after another change is dropped.
    QSemaphore gate;
    // Holds the analysis inside this callback until the gate opens. The test goes on typing
    // meanwhile, which works because the analysis runs off the main thread.
    aids.controller.extraExclusions = [&gate](const QString &) {
        gate.acquire();
        return QList<TextRange>();
    };
    WritingAidsController::analysisDelay = 0;
    aids.type(u" just"_qs);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return aids.controller.analysesStarted() == 3; }));
    WritingAidsController::analysisDelay = 60; // the next change schedules nothing soon
    aids.type(u"y"_qs);
    // One call takes one permit; the second permit keeps another call from blocking. The result
    // now arriving belongs to the text before "y", so the controller has to stay stale, and the
    // delay of 60 keeps a fourth run from starting within the wait.
    gate.release(2);
    QTest::qWait(200);
    EXPECT_TRUE(aids.controller.isStale());
    EXPECT_EQ(aids.controller.analysesStarted(), 3);
}

TEST(WritingAidsController, EditingOneBlockReanalysesOnlyThatBlock)
{
    const QString text = paragraph + u"\n\n"_qs + paragraph + u"\n\nThird block here."_qs;
    Aids aids(text);
    ASSERT_TRUE(aids.settle(1));
    // Two paragraphs with the same text and the third block make 3.
    EXPECT_EQ(aids.controller.blocksAnalysedLastRun(), 3); // identical blocks are analysed apart at first
    // Text inserted above moves the other blocks; they come from the cache.
    aids.f.edit->replace({0, 0}, u"New "_qs);
    aids.controller.textDidChange();
    ASSERT_TRUE(aids.settle(2));
    // The insertion changes the text of the first block alone; the other two have merely moved by
    // four characters.
    EXPECT_EQ(aids.controller.blocksAnalysedLastRun(), 1);
    EXPECT_EQ(aids.controller.marks().first().range.location, 10); // "just", moved by four
    // A change of options empties the cache.
    aids.defaults.setValue(WritingAidsSettings::tolm().key(C::hedge), true);
    // No text changes here, so the setting alone has to trigger the run, and all three blocks are
    // analysed again.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return aids.controller.blocksAnalysedLastRun() == 3; }));
}

// The sentence holding the caret shows no marks, so that writing is not disturbed. The caret is
// moved from one sentence to another to see marks vanish and come back.
TEST(WritingAidsController, CaretSentenceIsLeftClearAndIgnoreHereHidesAMark)
{
    Aids aids(paragraph + u"\n\n"_qs + longSentence);
    ASSERT_TRUE(aids.settle(1));
    WritingAidsController &c = aids.controller;
    // The caret sits at the end of the long sentence, which counts as inside.
    const qsizetype longStart = paragraph.size() + 2;
    EXPECT_EQ(c.paintedCaretSentence(), (TextRange{longStart, longSentence.size()}));
    EXPECT_FALSE(c.boxAt(longStart + 3));
    EXPECT_EQ(c.mark(7)->category, C::filler);

    // Offset 8 is inside "just", so the first sentence is now the one left clear.
    aids.f.edit->setSelectedRange({8, 0});
    c.selectionDidChange();
    EXPECT_FALSE(c.boxAt(7));
    EXPECT_EQ(c.mark(longStart + 3)->category, C::longSentence);
    EXPECT_EQ(c.mark(34)->category, C::complexWord); // another sentence of the same block

    // Moves the caret away from the first sentence, so that "just" has a mark again to be ignored.
    // With the caret elsewhere, its later absence can come from ignoreHere() alone.
    aids.f.edit->setSelectedRange({longStart + 5, 0});
    c.selectionDidChange();
    const WritingAidMark just = *c.mark(7);
    c.ignoreHere(just);
    EXPECT_FALSE(c.boxAt(7));
    EXPECT_TRUE(c.boxAt(34));
    // Ignore Here lasts for the document, not in the settings.
    EXPECT_TRUE(WritingAidsSettings::tolm().ignored(aids.defaults).isEmpty());
}

TEST(WritingAidsController, MenuItemsPerMarkKind)
{
    Aids aids(paragraph + u"\n\n"_qs + longSentence + u"\n\nMy own words."_qs);
    aids.defaults.setValue(WritingAidsSettings::tolm().customPatternsKey(), u"own words"_qs);
    ASSERT_TRUE(aids.settle(1));
    // The caret on the blank line between blocks, in no sentence.
    aids.f.edit->setSelectedRange({paragraph.size() + 1, 0});
    aids.controller.selectionDidChange();
    QApplication::processEvents();
    // Copies the titles out as strings, with a dash for a separator, before the menu that was
    // passed as parent goes out of scope.
    const auto titles = [&](qsizetype character) {
        QMenu menu;
        QStringList out;
        for (QAction *a : aids.controller.menuItems(aids.pointOf(character), &menu))
            out.append(a->isSeparator() ? u"—"_qs : a->text());
        return out;
    };
    const qsizetype longStart = paragraph.size() + 2;
    // Adds the two newlines and the three characters of "My " to reach "own words".
    const qsizetype ownStart = longStart + longSentence.size() + 2 + 3;
    EXPECT_EQ(titles(7), (QStringList{u"Filler: the sentence may not need it"_qs, u"Ignore Here"_qs,
                                      u"Always Ignore “just”"_qs, u"Turn Off Fillers"_qs, u"—"_qs}));
    // The menu varies by kind: a long sentence has no "Always Ignore", and the user's own pattern
    // below has no "Turn Off".
    EXPECT_EQ(titles(longStart + 2), (QStringList{u"Long sentence: 21 words"_qs, u"Ignore Here"_qs,
                                                  u"Turn Off Long Sentences"_qs, u"—"_qs}));
    EXPECT_EQ(titles(ownStart), (QStringList{u"Your pattern"_qs, u"Ignore Here"_qs, u"Always Ignore “own words”"_qs, u"—"_qs}));
    // Offset 1 lies in "It", which has no mark, so not even a separator is added.
    EXPECT_TRUE(titles(1).isEmpty());

    // Always Ignore stores the key and analyses again; Turn Off writes the shared switch.
    aids.controller.alwaysIgnore(*aids.controller.mark(7));
    EXPECT_EQ(WritingAidsSettings::tolm().ignored(aids.defaults), QStringList{u"just"_qs});
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !aids.controller.mark(7); }));
    // The mark is of the long sentence kind, yet the switch read back is the one for very long
    // sentences, which shows that the two share it.
    aids.controller.turnOff(*aids.controller.mark(longStart + 2));
    EXPECT_FALSE(WritingAidsSettings::tolm().isOn(C::veryLongSentence, aids.defaults));
}

// The card follows the mark rather than the pointer: moving from 7 to 8 stays within "just" and
// keeps it open, while 1 is outside and closes it.
TEST(WritingAidsController, HoverCardOpensOverMarksAndStaysPut)
{
    Aids aids(paragraph);
    ASSERT_TRUE(aids.settle(1));
    WritingAidsController &c = aids.controller;
    c.mouseMoved(aids.pointOf(7));
    ASSERT_TRUE(c.isHoverCardVisible());
    EXPECT_EQ(c.hoveredMark()->category, C::filler);
    c.mouseMoved(aids.pointOf(8)); // within the same mark
    EXPECT_TRUE(c.isHoverCardVisible());
    c.mouseMoved(aids.pointOf(1));
    // The point is moved 200 to the right of the last character, where a nearest-character lookup
    // would still find one.
    EXPECT_FALSE(c.isHoverCardVisible());
    // Right of a line's end finds no character.
    EXPECT_EQ(c.characterIndex(aids.pointOf(paragraph.size() - 1) + QPointF(200, 0)), std::nullopt);
}

// Works on the static helpers alone, with marks made by hand, so no editor or analysis is needed.
TEST(WritingAidsController, HoverPresentationsAndCardPlaces)
{
    using P = WritingAidHoverPresentation;
    // The defaults leave out the suggestion and use a plain key; the rhythm case passes its own
    // key, which decides the title in place of the category.
    const auto mark = [](C c, const QString &reason, std::optional<QString> suggestion = {}, QString key = u"k"_qs) {
        return WritingAidMark{{0, 1}, c, reason, suggestion, {0, 1}, key};
    };
    // With a suggestion, the detail is built from it and not from the reason.
    EXPECT_EQ(WritingAidsController::hoverPresentation(mark(C::complexWord, u"Complex: try “use”"_qs, u"use"_qs)),
              (P{u"Complex word"_qs, u"Try “use”"_qs}));
    // A reason that merely repeats the title, whatever its case, leaves the detail empty.
    EXPECT_EQ(WritingAidsController::hoverPresentation(mark(C::adverb, u"ADVERB"_qs)), (P{u"Adverb"_qs, QString()}));
    EXPECT_EQ(WritingAidsController::hoverPresentation(mark(C::filler, u"Filler: the sentence may not need it"_qs)),
              (P{u"Filler"_qs, u"Filler: the sentence may not need it"_qs}));
    EXPECT_EQ(WritingAidsController::hoverPresentation(
                  mark(C::longSentence, u"Short sentence · 1 words"_qs, {}, WritingAidsController::rhythmMarkKey)),
              (P{u"Sentence rhythm"_qs, u"Short sentence · 1 words"_qs}));
    EXPECT_EQ(WritingAidsController::rhythmReason({{0, 5}, 14}), u"Medium sentence · 14 words"_qs);

    const QRect screen(0, 0, 1000, 800);
    const QSize card(200, 50);
    // The card sits 14 right of the pointer and 16 above it: 400 + 14 = 414 and 400 - 16 - 50 =
    // 334. At x = 900 it would end at 1114, past the screen's 1000, so it flips to 900 - 14 - 200
    // = 686. At y = 30 the top would be -36, so it goes 14 below, to 44.
    EXPECT_EQ(WritingAidsController::cardPosition({400, 400}, card, screen), QPoint(414, 334));
    EXPECT_EQ(WritingAidsController::cardPosition({900, 400}, card, screen), QPoint(686, 334)); // to the left
    EXPECT_EQ(WritingAidsController::cardPosition({400, 30}, card, screen), QPoint(414, 44));   // below
}

TEST(WritingAidsController, PalettesAndPaintedPixels)
{
    const WritingAidsPalette palette =
        WritingAidsPalette::make(QColor(255, 255, 255), QColor(20, 20, 20), QColor(0, 122, 255), QColor(150, 150, 150));
    EXPECT_EQ(palette.removable, QColor(150, 150, 150));
    EXPECT_EQ(palette.underlineColour(C::filler), palette.removable);
    // White moved 16 % toward orange (255, 149, 0) keeps full red, with green near 238 and blue
    // near 214.
    EXPECT_EQ(palette.tint.value(SentenceBand::long_), QColor::fromRgbF(1, 1 - 0.16f * (1 - 149 / 255.f), 1 - 0.16f));

    Aids aids(paragraph + u"\n\n"_qs + longSentence);
    aids.controller.setPalette(palette);
    ASSERT_TRUE(aids.settle(1));
    // Moves the caret into the first sentence, so the long one is painted with its tint and "just"
    // loses its strike-through. One screenshot then serves both checks.
    aids.f.edit->setSelectedRange({0, 0});
    aids.controller.selectionDidChange();
    QApplication::processEvents();
    const QImage shot = aids.f.edit->viewport()->grab().toImage();
    if (TestSupport::artifactsEnabled())
        shot.save(TestSupport::artifactPath(u"writing-aids.png"_qs));
    // The long sentence's first line carries the long band's tint between its words.
    const qsizetype longStart = paragraph.size() + 2;
    const QRectF line = aids.f.layout().boundingRect({longStart, 4}).translated(aids.f.layout().containerOrigin());
    // Allows a difference of 2 per channel for rounding during painting.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
    };
    int tinted = 0;
    // Scans one pixel row at mid-height across "This". Pixels covered by letters do not match, so
    // the check asks for more than 5 and not for the full width.
    for (int x = int(line.left()); x < int(line.right()); ++x)
        tinted += near(shot.pixelColor(x, int(line.center().y())), palette.tint.value(SentenceBand::long_)) ? 1 : 0;
    EXPECT_GT(tinted, 5);
    // The caret's sentence has no strike-through: "just" is drawn in ink alone.
    const QRectF just = aids.f.layout().boundingRect({6, 4}).translated(aids.f.layout().containerOrigin());
    int struck = 0;
    // Walks down one pixel column just inside the left edge of "just"; a strike-through would have
    // to cross it in the removable colour.
    for (int y = int(just.top()); y < int(just.bottom()); ++y)
        struck += near(shot.pixelColor(int(just.left()) + 1, y), palette.removable) ? 1 : 0;
    EXPECT_EQ(struck, 0);
}

// Edits inside one block group parse that group only; the marks must equal those of a fresh
// analysis of the same text, over random edits of a document with fences, quotes and code.
TEST(WritingAidsController, IncrementalExclusionsMatchAFreshAnalysis)
{
    const QString start = u"# Title just here\n\nIt is just `very` fine. We utilize it.\n\n```\njust code\n\nvery code\n```\n\n"
                          u"> A quote, just so.\n\n- an item, very much\n- another one, just\n\nLast paragraph with "
                          u"<b>very</b> and [just a link](http://very.example) here.\n"_qs;
    Aids aids(start);
    aids.defaults.setValue(WritingAidsSettings::tolm().includeQuotesKey(), true);
    UserDefaults freshDefaults{QStringLiteral("tolm-aids-fresh")};
    freshDefaults.setValue(WritingAidsSettings::tolm().enabledKey(), true);
    freshDefaults.setValue(WritingAidsSettings::tolm().includeQuotesKey(), true);
    // Pieces such as a fence, a quote sign or a newline can change how the text after them is
    // read, which is where a partial parse could differ from a full one.
    const QStringList pieces{u"just "_qs, u"`"_qs, u"\n"_qs, u"\n\n"_qs, u"very"_qs, u"> "_qs, u"```"_qs, u"x"_qs, u"- "_qs, u"<"_qs};
    // The fixed seed repeats the same edits on each run, so a failure can be reproduced.
    QRandomGenerator random(121);
    for (int round = 0; round < 150; ++round) {
        const QString &text = aids.f.edit->text();
        // The upper bound is exclusive, so the + 1 allows an insertion at the very end.
        const qsizetype at = random.bounded(int(text.size()) + 1);
        // About one round in three deletes 1 to 4 characters, cut short at the end of the text. At
        // the very end there is nothing to delete, so the round inserts instead.
        if (random.bounded(3) == 0 && at < text.size())
            aids.f.edit->replace({at, std::min<qsizetype>(random.bounded(4) + 1, text.size() - at)}, QString());
        else
            aids.f.edit->replace({at, 0}, pieces[random.bounded(int(pieces.size()))]);
        aids.controller.textDidChange();
        // Analyses directly instead of waiting for the delay, so the marks can be compared on the
        // spot.
        aids.controller.analyseNow();

        // The fresh controller starts without any cache and with the same two settings as the
        // long-lived one. The fixture is declared first so that it outlives the controller
        // attached to it.
        EditorLayoutFixture other(QSize(300, 200));
        other.setPlain(aids.f.edit->text());
        WritingAidsController fresh(WritingAidsSettings::tolm());
        fresh.setDefaults(&freshDefaults);
        fresh.attach(other.edit.get());
        fresh.analyseNow();
        // Prints the text on failure, as the edits that led to it are random. Both lists are
        // compared after each edit, so the first round that differs stops the test.
        ASSERT_EQ(aids.controller.marks(), fresh.marks()) << aids.f.edit->text().toStdString();
        ASSERT_EQ(aids.controller.sentences(), fresh.sentences());
    }
    QFile::remove(freshDefaults.filePath());
}

TEST(WritingAidsController, TextsOverTheLongestLengthAreNotAnalysed)
{
    QString text;
    for (qsizetype i = 0; i < WritingAidsController::maximumLength / 2; ++i)
        text += u"a\n"_qs;
    // Confirms that halving lost nothing: an odd limit would leave the text one character short of
    // it.
    ASSERT_EQ(text.size(), WritingAidsController::maximumLength);
    Aids aids(text);
    EXPECT_TRUE(aids.controller.isActive());
    // The limit itself is still allowed; one character more switches the controller off within the
    // same change.
    aids.type(u"b"_qs);
    EXPECT_FALSE(aids.controller.isActive());
}
