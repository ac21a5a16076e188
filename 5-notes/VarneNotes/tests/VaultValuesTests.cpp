/*
 * Checks the small value types and rules behind the notes window: file kinds, board digests,
 * sorting, task lines, history, tabs, popup placement and raw names. Most tests walk a table of
 * inputs with expected results, adding the input to the failure message where the values alone
 * would not identify the case. Three also use a random generator with a fixed seed, so that a
 * failure can be repeated. The tests share no state, and the disk is touched just where a digest
 * is made from a file.
 */
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "Platform/Regex.h"
#include "VarneNotes/Vault/CanvasDigest.h"
#include "VarneNotes/Vault/CloseShortcutRule.h"
#include "VarneNotes/Vault/DocumentFileKind.h"
#include "VarneNotes/Vault/MarkdownTask.h"
#include "VarneNotes/Vault/NavigationHistory.h"
#include "VarneNotes/Vault/NoteSortOrder.h"
#include "VarneNotes/Vault/PopupPlacement.h"
#include "VarneNotes/Vault/TabOrder.h"
#include "VarneNotes/Vault/VarneLinks.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

TEST(DocumentFileKind, ExtensionsInAnyCase)
{
    // The extension comes without a dot and in any case. Other document formats, notes and an
    // empty extension have no kind.
    const std::pair<const char16_t *, std::optional<DocumentFileKind>> cases[] = {
        {u"PDF", DocumentFileKind::pdf},   {u"Docx", DocumentFileKind::word}, {u"doc", DocumentFileKind::word},
        {u"PPT", DocumentFileKind::powerpoint}, {u"pptx", DocumentFileKind::powerpoint},
        {u"pages", std::nullopt}, {u"key", std::nullopt}, {u"md", std::nullopt}, {u"", std::nullopt},
    };
    for (const auto &[extension, kind] : cases)
        EXPECT_EQ(DocumentFileKind::fromPathExtension(extension), kind) << QString::fromUtf16(extension).toStdString();
    EXPECT_EQ(DocumentFileKind::pathExtensions(), (QSet<QString>{"pdf", "docx", "doc", "pptx", "ppt"}));
    EXPECT_EQ(DocumentFileKind(DocumentFileKind::powerpoint).label(), "PowerPoint presentation");
    EXPECT_EQ(DocumentFileKind(DocumentFileKind::word).symbol(), "doc.text");
    // Raw values are the names of the kinds, not extensions, so word is accepted and docx is not.
    EXPECT_EQ(DocumentFileKind::fromRaw(u"word"), DocumentFileKind::word);
    EXPECT_EQ(DocumentFileKind::fromRaw(u"docx"), std::nullopt);
    EXPECT_EQ(DocumentNotWritable{"Report.pdf"}.description(), "Report.pdf is shown in Varne but not edited here.");
}

TEST(CanvasDigest, CollectsTheTextsOfABoard)
{
    struct Case {
        const char *json;
        std::optional<QString> digest;
    };
    // Lines follow a fixed order, nodes before edges, even when the JSON has the edges first. A
    // board without any text gives no digest, just like broken JSON. A stray 3 among the nodes
    // costs all of them, A included, yet the edge label survives; a node that is an object with a
    // wrong field is skipped alone. Notes and boards become links by bare name, a PDF keeps its
    // file name, and a picture counts only through its caption. Type names must match in case.
    const Case cases[] = {
        {"not json", std::nullopt},
        {R"([{"type":"text","text":"A"}])", std::nullopt},
        {R"({})", std::nullopt},
        {R"({"nodes":[{"type":"text","text":"  \n "}]})", std::nullopt},
        {R"({"nodes":[{"type":"text","text":"A"}, 3],"edges":[{"label":"to"}]})", u"to"_qs},
        {R"({"edges":[{"label":"to"}],"nodes":[{"type":"text","text":"A"},{"type":"text","text":"B"}]})",
         u"A\nB\nto"_qs},
        {R"({"nodes":[{"type":"file","file":"Projects/Plan.md"},{"type":"file","file":"Boards/Map.canvas"},
                      {"type":"file","file":"scans/Receipt.PDF"},{"type":"file","file":"pics/cat.PNG","caption":"Cat"},
                      {"type":"file","file":"pics/dog.jpg"},{"type":"file","file":"drawing.svg"},
                      {"type":"file","file":"notes/x.markdown"},{"type":"file","file":"README"}]})",
         u"[[Plan]]\n[[Map]]\nReceipt.PDF\nCat\n[[x]]\nREADME"_qs},
        {R"({"nodes":[{"type":"Text","text":"no"},{"text":"no type"},{"type":"group","label":" G "},
                      {"type":"link","url":"https://x.org"},{"type":"text","text":5}]})",
         u"G\nhttps://x.org"_qs},
    };
    for (const Case &c : cases) {
        const auto digest = CanvasDigest::make(c.json);
        // Takes the text out of the optional digest, so that no digest and an expected nullopt
        // compare as equal.
        EXPECT_EQ(digest ? std::optional(digest->text) : std::nullopt, c.digest) << c.json;
    }

    QTemporaryDir dir;
    const QByteArray board = R"({"nodes":[{"type":"text","text":"Hi"}]})";
    // Reading from a path goes by the extension, in any case: the same bytes under .json give
    // nothing, and neither does a missing file.
    EXPECT_EQ(CanvasDigest::makeAt(VaultTest::write(dir.path(), "Plan.CANVAS", board)), CanvasDigest{"Hi"});
    EXPECT_EQ(CanvasDigest::makeAt(VaultTest::write(dir.path(), "plan.json", board)), std::nullopt);
    EXPECT_EQ(CanvasDigest::makeAt(dir.filePath("missing.canvas")), std::nullopt);
}

TEST(NoteSortOrder, NamesAndLabels)
{
    QStringList labels;
    for (NoteSortOrder order : NoteSortOrder::allCases()) {
        labels.append(order.label());
        // Every order must survive the trip through its raw value and back.
        EXPECT_EQ(NoteSortOrder::fromRaw(order.rawValue()), order);
    }
    EXPECT_EQ(labels, (QStringList{"Name (A to Z)", "Name (Z to A)", "Recently modified", "Least recently modified"}));
    // Raw values match by exact case.
    EXPECT_EQ(NoteSortOrder::fromRaw(u"NameAscending"), std::nullopt);
}

TEST(NoteSortOrder, EveryOrderIsTotalAndEndsOnTheId)
{
    const auto at = [](qint64 s) { return std::optional(QDateTime::fromSecsSinceEpoch(s, Qt::UTC)); };
    // The items hold names that differ in case alone, two equal names in different folders, one
    // date shared by two notes, and notes without a date.
    const QList<NoteSortOrder::Item> items{
        {"Note 10", at(30), "b/Note 10.md"}, {"note 2", at(10), "note 2.md"},  {"Note 2", at(20), "Note 2.md"},
        {"Plan", std::nullopt, "b/Plan.md"}, {"Plan", std::nullopt, "a/Plan.md"}, {"plan", at(20), "plan.md"},
    };
    // Sorting returns positions in the list, which are turned into ids here to make the expected
    // orders readable.
    const auto ids = [&](NoteSortOrder order) {
        QStringList out;
        for (qsizetype i : order.sortedIndexes(items))
            out.append(items[i].id);
        return out;
    };
    // Digits compare as numbers, so Note 2 comes before Note 10. Names that differ just in case
    // put the capital first, and the two equal Plans are settled by id.
    EXPECT_EQ(ids(NoteSortOrder::nameAscending),
              (QStringList{"Note 2.md", "note 2.md", "b/Note 10.md", "a/Plan.md", "b/Plan.md", "plan.md"}));
    // The names turn round, case included, so plan now leads Plan. The ids do not: a/Plan.md still
    // comes before b/Plan.md.
    EXPECT_EQ(ids(NoteSortOrder::nameDescending),
              (QStringList{"plan.md", "a/Plan.md", "b/Plan.md", "b/Note 10.md", "note 2.md", "Note 2.md"}));
    // Notes without a date come last here and first in the opposite order, as if they were the
    // oldest. The two notes dated 20 keep the same order between them both ways.
    EXPECT_EQ(ids(NoteSortOrder::modifiedNewest),
              (QStringList{"b/Note 10.md", "Note 2.md", "plan.md", "note 2.md", "a/Plan.md", "b/Plan.md"}));
    EXPECT_EQ(ids(NoteSortOrder::modifiedOldest),
              (QStringList{"a/Plan.md", "b/Plan.md", "note 2.md", "Note 2.md", "plan.md", "b/Note 10.md"}));

    // Whatever order the items arrive in, the result is the same: no two items tie.
    std::mt19937 random(3);
    for (NoteSortOrder order : NoteSortOrder::allCases()) {
        QList<NoteSortOrder::Item> shuffled = items;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        QStringList again;
        for (qsizetype i : order.sortedIndexes(shuffled))
            again.append(shuffled[i].id);
        EXPECT_EQ(again, ids(order)) << order.rawValue().toStdString();
        // Two items must never each come before the other. The pairs include an item with itself,
        // so precedes must be false there, as std::sort requires of a comparison.
        for (const auto &a : items) {
            for (const auto &b : items)
                EXPECT_FALSE(order.precedes(a, b) && order.precedes(b, a));
        }
    }
}

TEST(MarkdownTask, ReadsTaskLines)
{
    struct Case {
        const char16_t *line;
        std::optional<MarkdownTask::Marker> marker;
    };
    // A marker holds the done state, the position of the character between the brackets and the
    // text. In "  * [x] posted" two blanks, the star, a blank and the bracket take 0 to 4, so the
    // state is at 5. One space after the bracket is dropped and further ones stay in the text.
    // Exactly one space must follow the bullet, numbered lists do not count, and lines cut off
    // inside the bracket must not be read past their end.
    const Case cases[] = {
        {u"- [ ] buy milk", MarkdownTask::Marker{false, 3, "buy milk"}},
        {u"  * [x] posted", MarkdownTask::Marker{true, 5, "posted"}},
        {u"+ [X]", MarkdownTask::Marker{true, 3, ""}},
        {u"\t- [ ]   spaced", MarkdownTask::Marker{false, 4, "  spaced"}},
        {u"1. [ ] x", std::nullopt},  {u"-[ ] x", std::nullopt},   {u"- [ ]x", std::nullopt},
        {u"-  [ ] x", std::nullopt},  {u"- [-] x", std::nullopt},  {u"", std::nullopt},
        {u"   ", std::nullopt},       {u"- [ ", std::nullopt},     {u"- [", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MarkdownTask::marker(c.line), c.marker) << QString::fromUtf16(c.line).toStdString();
}

TEST(MarkdownTask, AgreesWithItsPatternOnRandomLines)
{
    // The pattern states the rule that the parser must follow. Group 1 is the state character;
    // group 2 is the text, which is missing when the line ends at the bracket.
    static const Regex pattern = Regex::shared(uR"re(^[ \t]*[-*+] \[([ xX])\](?: (.*))?$)re");
    // Mostly characters that matter to the pattern, so that random lines come close to being tasks
    // often enough to test both outcomes.
    const QList<QChar> alphabet{u' ', u'\t', u'-', u'*', u'+', u'[', u']', u'x', u'X', u'1', u'.', u'a'};
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        QString line;
        // Lengths run from 0 to 9, while the shortest task, such as "- [ ]", has 5 characters. The
        // length is drawn once, before the loop, so it stays fixed while the line grows.
        for (int k = 0, n = int(random() % 10); k < n; ++k)
            line += alphabet[random() % alphabet.size()];
        const auto match = pattern.firstMatch(line);
        const auto marker = MarkdownTask::marker(line);
        // Must stop the test on a mismatch, because the lines below dereference both results.
        ASSERT_EQ(marker.has_value(), match.has_value()) << line.toStdString();
        if (!marker)
            continue;
        EXPECT_EQ(marker->stateIndex, match->group(1).location);
        // The pattern admits a blank, x or X as the state, so anything but a blank means done.
        EXPECT_EQ(marker->done, match->captured(line, 1) != u" ");
        EXPECT_EQ(marker->text, match->captured(line, 2).toString());
    }
}

TEST(CanvasDigest, SurvivesDamagedBoards)
{
    const QByteArray board = R"({"nodes":[{"type":"text","text":"A"},{"type":"file","file":"a/b.md"},)"
                             R"({"type":"group","label":"G"}],"edges":[{"label":"e"}]})";
    std::mt19937 random(5);
    for (int i = 0; i < 3000; ++i) {
        QByteArray damaged = board;
        // Overwrites one to four bytes with values from 0 to 127. The length stays the same, and
        // the same place may be hit twice.
        for (int k = 0, n = int(random() % 4) + 1; k < n; ++k)
            damaged[qsizetype(random() % damaged.size())] = char(random() % 128);
        // Damage may leave no digest at all, which is fine. If there is one, it must hold text and
        // must not open with an empty line.
        if (const auto digest = CanvasDigest::make(damaged)) {
            EXPECT_FALSE(digest->text.isEmpty());
            EXPECT_FALSE(digest->text.startsWith(u'\n'));
        }
    }
}

TEST(MarkdownTask, FlipsAndCounts)
{
    // The second argument counts lines from 0. Ticking writes a small x, unticking writes a blank
    // whichever case was there, and the rest of the text, final line break included, stays as it
    // was.
    EXPECT_EQ(MarkdownTask::toggled("a\n- [X] y", 1), "a\n- [ ] y");
    EXPECT_EQ(MarkdownTask::toggled("- [ ] y\n", 0), "- [x] y\n");
    // A line that is no task, one past the end and a negative one give nullopt, not the text
    // unchanged.
    EXPECT_EQ(MarkdownTask::toggled("a\n- [X] y", 0), std::nullopt);
    EXPECT_EQ(MarkdownTask::toggled("a\n- [X] y", 5), std::nullopt);
    EXPECT_EQ(MarkdownTask::toggled("a\n- [X] y", -1), std::nullopt);
    // Gives the done tasks and then the total. The task between the code fences counts as well,
    // which makes 1 of 3.
    EXPECT_EQ(MarkdownTask::progress("- [ ] a\n- [x] b\n```\n* [ ] c\n```"), (MarkdownTask::Progress{1, 3}));
    EXPECT_EQ(MarkdownTask::progress("no tasks"), (MarkdownTask::Progress{0, 0}));
}

TEST(NavigationHistory, StepsBackAndForward)
{
    NavigationHistory history;
    // Arriving from nowhere, or from the note already shown, leaves no step to go back to.
    history.record(std::nullopt, "a");
    history.record("a", "a");
    EXPECT_EQ(history, NavigationHistory{});

    history.record("a", "b");
    history.record("b", "c");
    EXPECT_EQ(history.back, (QStringList{"a", "b"}));
    // Takes the argument as the note now shown: c moves to the forward list while b leaves the
    // back list. Stepping forward is the mirror image and restores both lists.
    EXPECT_EQ(history.stepBack("c"), "b");
    EXPECT_EQ(history.back, QStringList{"a"});
    EXPECT_EQ(history.forward, QStringList{"c"});
    EXPECT_EQ(history.stepForward("b"), "c");
    EXPECT_EQ(history.back, (QStringList{"a", "b"}));
    EXPECT_TRUE(history.forward.isEmpty());

    // With no note shown the step still works, but there is nothing to put on the forward list.
    EXPECT_EQ(history.stepBack(std::nullopt), "b");
    EXPECT_TRUE(history.forward.isEmpty());
    // Fills the forward list by hand to show that a new move empties it, even a move that leads to
    // no note.
    history.forward = {"z"};
    history.record("x", std::nullopt);
    EXPECT_TRUE(history.forward.isEmpty());
    EXPECT_FALSE(history.canGoForward());
    history.clear();
    EXPECT_EQ(history.stepBack("a"), std::nullopt);

    // Records 101 moves into the history cleared just above. It holds 100, so the oldest, 0, falls
    // out and 1 becomes the first.
    for (int i = 0; i <= 100; ++i)
        history.record(QString::number(i), "next");
    EXPECT_EQ(history.back.size(), 100);
    EXPECT_EQ(history.back.first(), "1");
}

TEST(NavigationHistory, ForgetsAndRenames)
{
    struct Case {
        QStringList back;
        std::function<void(NavigationHistory &)> change;
        QStringList expected;
    };
    // Removing or renaming an entry can bring equal ones together, and they merge, since a step
    // between them would lead nowhere: a, b, a without b becomes a single a. In a, c, a the
    // repeats stay, because c lies between them.
    const QList<Case> cases{
        {{"a", "b", "a"}, [](NavigationHistory &h) { h.forget("b"); }, {"a"}},
        {{"a", "b", "c", "a"}, [](NavigationHistory &h) { h.forget("b"); }, {"a", "c", "a"}},
        {{"a", "b"}, [](NavigationHistory &h) { h.rename("b", "a"); }, {"a"}},
        {{"a", "b", "c"}, [](NavigationHistory &h) { h.rename("b", "d"); }, {"a", "d", "c"}},
    };
    for (const Case &c : cases) {
        // Both lists start out the same, so one expected list checks that the change reaches both.
        NavigationHistory history{c.back, c.back};
        c.change(history);
        EXPECT_EQ(history.back, c.expected);
        EXPECT_EQ(history.forward, c.expected);
    }
    EXPECT_EQ(VarnePane::fromRaw(u"secondary"), VarnePane::secondary);
    EXPECT_TRUE(VarnePane(VarnePane::secondary).isSecondary());
    EXPECT_EQ(VarnePane::fromRaw(u"Primary"), std::nullopt);
}

TEST(CloseShortcutRule, ClosesTheTabWhileOthersRemain)
{
    using CloseShortcutRule::Action;
    // The shortcut closes a tab when the active one is in the list and the list has more than one
    // entry. With one tab, no active tab, or an active tab that is not listed, it closes the
    // window. The list a, a shows that entries are counted, not distinct names.
    EXPECT_EQ(CloseShortcutRule::action("a", {"a"}), Action::closingWindow());
    EXPECT_EQ(CloseShortcutRule::action(std::nullopt, {"a", "b"}), Action::closingWindow());
    EXPECT_EQ(CloseShortcutRule::action("c", {"a", "b"}), Action::closingWindow());
    EXPECT_EQ(CloseShortcutRule::action("a", {"a", "a"}), Action::closingTab("a"));
    EXPECT_EQ(CloseShortcutRule::menuTitle(Action::closingTab("a")), "Close Tab");
    EXPECT_EQ(CloseShortcutRule::menuTitle(Action::closingWindow()), "Close");
}

TEST(TabOrder, PinnedTabsLeadTheStrip)
{
    const QStringList abc{"A", "B", "C"};
    // Pinned tabs move to the front, and within both groups the old order stays.
    EXPECT_EQ(TabOrder::arranged(abc, {"C"}), (QStringList{"C", "A", "B"}));
    EXPECT_EQ(TabOrder::arranged(abc, {}), abc);
    // The pinned set is the one after the change, and the moved tab lands where the two groups
    // meet. A newly pinned C goes behind A, the last pinned tab; a newly unpinned A goes right
    // after B, at the head of the rest. The unknown Z is not added.
    EXPECT_EQ(TabOrder::moved("B", abc, {"A", "B"}), abc);
    EXPECT_EQ(TabOrder::moved("C", abc, {"A", "C"}), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(TabOrder::moved("A", abc, {"B"}), (QStringList{"B", "A", "C"}));
    EXPECT_EQ(TabOrder::moved("Z", abc, {"C"}), (QStringList{"C", "A", "B"}));
    // Closing the others spares the chosen tab B and the pinned D.
    EXPECT_EQ(TabOrder::closedByCloseOthers("B", {"A", "B", "C", "D"}, {"D"}), (QStringList{"A", "C"}));
    // True steps forward and false back, wrapping at both ends. With no current tab, or one not in
    // the list, a forward step gives the first tab and a backward step the last. A tab alone has
    // no neighbour.
    EXPECT_EQ(TabOrder::neighbour("C", abc, true), "A");
    EXPECT_EQ(TabOrder::neighbour("A", abc, false), "C");
    EXPECT_EQ(TabOrder::neighbour("A", {"A"}, true), std::nullopt);
    EXPECT_EQ(TabOrder::neighbour(std::nullopt, abc, true), "A");
    EXPECT_EQ(TabOrder::neighbour("Z", abc, false), "C");
    EXPECT_EQ(TabOrder::neighbour("A", {}, true), std::nullopt);
}

TEST(PopupPlacement, KeepsThePopupInsideThePane)
{
    // The pane spans y 0 to 400 (its top edge at 400); offsets are measured down from the top.
    const QRectF pane(0, 0, 600, 400);
    struct Case {
        QRectF pane;
        QRectF caret;
        double height;
        QPointF expected;
    };
    // The first caret's lower edge is 400 - 380 = 20 below the top, and a gap of 6 gives 26. At y
    // 60 the popup would pass the bottom, so it goes above: the caret's top is 400 - 76 = 324
    // down, and 324 - 200 - 8 = 116. With a height of 300 and no room on either side, 400 - 300 -
    // 8 = 92 keeps 8 free at the bottom; in the pane 250 high that sum is negative, so 8 from the
    // top applies. A pane without width gives 0, 0.
    const Case cases[] = {
        {pane, {0, 380, 2, 16}, 200, {0, 26}},        // below the caret
        {pane, {500, 380, 2, 16}, 200, {332, 26}},    // clamped to the right
        {pane, {-20, 380, 2, 16}, 200, {0, 26}},      // clamped to the left
        {pane, {10, 60, 2, 16}, 200, {10, 116}},      // no room below: above
        {pane, {10, 200, 2, 16}, 300, {10, 92}},      // room on neither side: the bottom margin
        {QRectF(0, 0, 600, 250), {10, 100, 2, 16}, 300, {10, 8}}, // never closer than 8 to the top
        {QRectF(0, 0, 200, 400), {250, 380, 2, 16}, 100, {250, 26}}, // a narrow pane keeps the distance
        {QRectF(0, 0, 0, 400), {10, 10, 2, 16}, 100, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PopupPlacement::offset(c.caret, c.pane, c.height), c.expected)
            << c.caret.x() << "," << c.caret.y();
}

TEST(VarneLinks, NotificationNamesAndZoomCommands)
{
    // The names are pinned as exact strings, because a sender and a receiver that spell a name
    // differently would never meet.
    EXPECT_EQ(VarneNotificationNames::varneShowCanvasShortcuts(), "VarneShowCanvasShortcuts");
    EXPECT_EQ(VarneNotificationNames::varneGoToDate(), "VarneGoToDate");
    EXPECT_EQ(VarneNotificationNames::varneCanvasZoom(), "VarneCanvasZoom");
    EXPECT_EQ(CanvasZoomCommand::fromRaw(u"zoomToFit"), CanvasZoomCommand::zoomToFit);
    // Raw command names must match in case, so a capital Z is not accepted.
    EXPECT_EQ(CanvasZoomCommand::fromRaw(u"ZoomToFit"), std::nullopt);
    EXPECT_EQ(CanvasZoomCommand::fromRaw(u"actualSize"), CanvasZoomCommand::actualSize);
    EXPECT_TRUE(VarneLinks::showsDonateLink());
}
