/*
 * Checks which words the writing view offers at the caret and what accepting one does to the text
 * and the caret. A fixture builds a visible view with its own word file and its own provider of
 * link titles, and records what that provider is asked. A test types its text, or sets the text
 * and then the caret, gets the list open by typing, by Ctrl+Space or by a direct call, and then
 * reads the rows or sends a key. The placement of the popup is checked apart from the view, with
 * caret rectangles near the edges of the available screen area.
 */
#include "VarneEditorKit/WritingView/MarkdownWritingView.h"
#include "VarneEditorKit/WritingView/WritingCompletionPopup.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"

#include "Platform/FontPoints.h"

#include <QScreen>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "WritingTestStyle.h"

#include <memory>

namespace {

// The provider set in the constructor captures this fixture's address, so a fixture has to stay
// where it was built and can't be copied or moved into a container.
struct CompletionFixture {
    std::unique_ptr<MarkdownWritingView> view = std::make_unique<MarkdownWritingView>(testWritingStyle());
    QStringList asked;

    // Deletes the folder and the word file in it when the fixture goes, so the path given to the
    // text view is good only for the fixture's lifetime.
    QTemporaryDir folder;

    // The system's word list is a small one of the test's own.
    explicit CompletionFixture(const QByteArray &systemWords = "zebra\n")
    {
        const QString path = folder.filePath(QStringLiteral("words"));
        QFile list(path);
        if (list.open(QIODevice::WriteOnly))
            list.write(systemWords);
        // Closing flushes the buffered words to disk before the view can look them up.
        list.close();
        textView().systemWordsPath = path;
        view->resize(700, 400);
        view->show();
        view->setWikiCompletionProvider([this](const QString &word) {
            asked.append(word);
            QStringList titles;
            for (const QString &title : {QStringLiteral("Project"), QStringLiteral("Prose"), QStringLiteral("Notes")}) {
                // An empty word is a prefix of every title, so a bare "[[" gets all three, while
                // "Pro" leaves Project and Prose.
                if (title.startsWith(word, Qt::CaseInsensitive))
                    titles.append(title);
            }
            return titles;
        });
    }
    WritingTextView &textView() { return *view->textView(); }
    void type(const QString &typed)
    {
        QTest::keyClicks(view->textView(), typed);
        QCoreApplication::processEvents(); // the deferred opening and refreshing of the list
    }
    // Gives an empty list when no popup is open, so tests that care about the popup itself ask
    // completionPopup() instead.
    QStringList listed()
    {
        WritingCompletionPopup *popup = textView().completionPopup();
        return popup ? popup->words() : QStringList();
    }
};

} // namespace

TEST(WritingTextView, WikiPartialRangeRunsBackToTheNearestDoubleBracketOnTheLine)
{
    // The range is the partial name between the brackets and the caret, as location and length. In
    // "see [[a b" the brackets are at 4 and 5, so with the caret at 9 the range starts at 6 and
    // has length 9 - 6 = 3; a space does not end it.
    struct Case {
        const char *text;
        qsizetype caret;
        std::optional<TextRange> range;
    };
    const Case cases[] = {
        {"[[Pro", 5, TextRange{2, 3}},
        {"[[", 2, TextRange{2, 0}},
        {"see [[a b", 9, TextRange{6, 3}},
        {"[Pro", 4, std::nullopt},       // a single bracket
        {"[[a]b", 5, std::nullopt},      // closed before the caret
        {"[[a\nb", 5, std::nullopt},     // on another line
        {"x\n[[", 4, TextRange{4, 0}},
        {"[[P", 4, std::nullopt},        // caret beyond the text
        {"[", 1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WritingTextView::wikiPartialRange(QString::fromUtf8(c.text), c.caret), c.range);
    }
}

TEST(WritingTextView, TypedWikiLinkCompletesAndClosesOnReturn)
{
    CompletionFixture f;
    f.type(QStringLiteral("See ["));
    EXPECT_FALSE(f.textView().completionPopup()); // one bracket opens nothing
    f.type(QStringLiteral("["));
    // The partial name is still empty here, which is a range of length 0 and not a missing one, so
    // the list opens with every title.
    EXPECT_EQ(f.listed(), (QStringList{QStringLiteral("Project"), QStringLiteral("Prose"), QStringLiteral("Notes")}));
    f.type(QStringLiteral("Pro"));
    EXPECT_EQ(f.listed(), (QStringList{QStringLiteral("Project"), QStringLiteral("Prose")}));
    EXPECT_EQ(f.asked.last(), QStringLiteral("Pro"));
    QTest::keyClick(f.view->textView(), Qt::Key_Return);
    EXPECT_EQ(f.view->text(), QStringLiteral("See [[Project]]"));
    // The caret ends up behind the closing brackets: 4 for "See ", 2 for "[[", 7 for "Project" and
    // 2 for "]]" make 15.
    EXPECT_EQ(f.textView().selectedRange(), (TextRange{15, 0}));
    EXPECT_FALSE(f.textView().completionPopup());

    // Typing on after the link is plain typing again.
    f.type(QStringLiteral(" x"));
    EXPECT_EQ(f.view->text(), QStringLiteral("See [[Project]] x"));
    EXPECT_FALSE(f.textView().completionPopup());
}

TEST(WritingTextView, WikiCompletionAcceptedOtherwiseLeavesOrReusesTheBrackets)
{
    struct Case {
        const char *name;
        QString text;
        qsizetype caret;
        std::function<void(CompletionFixture &)> accept;
        QString expected;
        qsizetype caretAfter;
    };
    // The expected carets tell the endings apart. Return before existing brackets steps over them
    // instead of adding a second pair, 2 + 7 + 2 = 11; the click leaves the link open, 2 + 7 = 9;
    // arrow down takes the shorter Prose and closes it, 2 + 5 + 2 = 9.
    const Case cases[] = {
        {"Return before existing brackets", QStringLiteral("[[Pro]] x"), 5,
         [](CompletionFixture &f) { QTest::keyClick(f.view->textView(), Qt::Key_Return); }, QStringLiteral("[[Project]] x"), 11},
        {"Tab", QStringLiteral("[[Pro"), 5, [](CompletionFixture &f) { QTest::keyClick(f.view->textView(), Qt::Key_Tab); },
         QStringLiteral("[[Project]]"), 11},
        {"a click in the list", QStringLiteral("[[Pro"), 5,
         [](CompletionFixture &f) {
             // The click is stood in for by the call itself. The range {2, 3} is "Pro", and the
             // movement "other" is what sets this case apart from Return and Tab, which also close
             // the link.
             f.textView().insertCompletion(QStringLiteral("Project"), {2, 3},
                                           WritingTextView::CompletionMovement::other, true);
         },
         QStringLiteral("[[Project"), 9},
        {"arrow down, then Return", QStringLiteral("[[Pro"), 5,
         [](CompletionFixture &f) {
             QTest::keyClick(f.view->textView(), Qt::Key_Down);
             QTest::keyClick(f.view->textView(), Qt::Key_Return);
         },
         QStringLiteral("[[Prose]]"), 9},
        {"Escape", QStringLiteral("[[Pro"), 5, [](CompletionFixture &f) { QTest::keyClick(f.view->textView(), Qt::Key_Escape); },
         QStringLiteral("[[Pro"), 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CompletionFixture f;
        f.view->setText(c.text);
        f.textView().setSelectedRange({c.caret, 0});
        // Setting the text types nothing, so the list has to be asked for. It is open when the
        // call returns, with no event processing in between.
        f.textView().complete();
        ASSERT_TRUE(f.textView().completionPopup());
        c.accept(f);
        EXPECT_EQ(f.view->text(), c.expected);
        EXPECT_EQ(f.textView().selectedRange(), (TextRange{c.caretAfter, 0}));
        EXPECT_FALSE(f.textView().completionPopup());
    }
}

TEST(WritingTextView, OutsideWikiLinksTheHostsWordsComeBeforeTheSystemsOwn)
{
    // The file mixes cases on purpose. "Bee" and "bee" both turn into the host's "bee" and are
    // dropped as duplicates, "beet" matches as written, and "BEAM" comes last as "beAM": the typed
    // letters replace its first two and the rest stays.
    CompletionFixture f("Bee\nbeet\nzebra\nbee\nBEAM\nable\n");
    f.view->completionProvider = [](const QString &word) {
        return word == u"be" ? QStringList{QStringLiteral("bee")} : QStringList{};
    };
    f.view->setText(QStringLiteral("[be"));
    f.textView().setSelectedRange({3, 0});
    EXPECT_EQ(f.textView().rangeForUserCompletion(), (TextRange{1, 2})); // a single "[": the word before the caret
    QTest::keyClick(f.view->textView(), Qt::Key_Space, Qt::ControlModifier);
    // The list's words that begin with "be" in any case, those written so first, each in the
    // writer's case, the host's word once.
    EXPECT_EQ(f.listed(), (QStringList{"bee", "beet", "beAM"}));
    QTest::keyClick(f.view->textView(), Qt::Key_Return);
    // Only the range {1, 2} is replaced, so the single bracket stays and no closing bracket is
    // added.
    EXPECT_EQ(f.view->text(), QStringLiteral("[bee"));

    // Neither the host nor the list knows the word: nothing to offer, no list.
    f.view->setText(QStringLiteral("zz"));
    f.textView().setSelectedRange({2, 0});
    f.textView().complete();
    EXPECT_FALSE(f.textView().completionPopup());
}

// The list opens under the caret, and above it where the screen has no room below.
TEST(WritingCompletion, TheListOpensAboveTheCaretWithoutRoomBelow)
{
    QWidget owner;
    owner.show();
    WritingCompletionPopup popup(&owner);
    const QRect screen = owner.screen()->availableGeometry();
    const QStringList words{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"),
                            QStringLiteral("delta")};
    // A rectangle 2 wide and 18 high stands for the caret. QRect's bottom() is its last row of
    // pixels, so the strict comparison below means that list and caret share no row.
    const QRect middle(screen.center(), QSize(2, 18));
    popup.showWords(words, 0, middle);
    EXPECT_GT(popup.geometry().top(), middle.bottom());
    // The caret's last row is screen.bottom() - 20 + 17, which leaves three rows of pixels below
    // it, too few for four words.
    const QRect low(screen.left() + 40, screen.bottom() - 20, 2, 18);
    popup.showWords(words, 0, low);
    EXPECT_LT(popup.geometry().bottom(), low.top());
    EXPECT_GE(popup.geometry().top(), screen.top());
    // This caret starts 5 pixels from the right edge, so the list has to move left to stay on the
    // screen.
    const QRect right(screen.right() - 5, screen.center().y(), 2, 18);
    popup.showWords(words, 0, right);
    EXPECT_LE(popup.geometry().right(), screen.right());
}

TEST(WritingTextView, TheSystemsWordsFillAScreenfulAtMost)
{
    QByteArray list;
    // Makes thirty matches, ab100x to ab129x. The numbers start at 100 so that all have three
    // digits and file order is also alphabetical order.
    for (int i = 0; i < 30; ++i)
        list += "ab" + QByteArray::number(100 + i) + "x\n";
    CompletionFixture f(list);
    f.view->setText(QStringLiteral("AB"));
    f.textView().setSelectedRange({2, 0});
    f.textView().complete();
    const QStringList listed = f.listed();
    ASSERT_EQ(listed.size(), WritingCompletionPopup::visibleRows);
    // The rows are the first matches in file order, AB100x to AB107x, with the typed capitals in
    // place of the file's small letters.
    EXPECT_EQ(listed.first(), QStringLiteral("AB100x"));
    EXPECT_EQ(listed.last(), QStringLiteral("AB107x"));
    // Without a list nothing is offered.
    EXPECT_TRUE(SystemWordList::completions(u"ab", 8, f.folder.filePath(QStringLiteral("none"))).isEmpty());
}

// The words come in the case the writer typed, those the list writes so first, and the first
// row is chosen, so Return takes it.
TEST(WritingTextView, SystemWordsKeepTheWritersCaseAndReturnTakesTheFirst)
{
    CompletionFixture f("Thea\nThea's\nThebes\nThe\nthe\ntheatre\nthee\nquiche\nquick\n");
    f.view->setText(QStringLiteral("the"));
    f.textView().setSelectedRange({3, 0});
    QTest::keyClick(f.view->textView(), Qt::Key_Space, Qt::ControlModifier);
    // The words that match "the" as written come first in file order: the, theatre, thee. Those
    // with a capital follow, recased, and "The" is gone because it would repeat "the". The typed
    // word itself is still offered.
    EXPECT_EQ(f.listed(), (QStringList{"the", "theatre", "thee", "thea", "thea's", "thebes"}));

    f.view->setText(QStringLiteral("Quic"));
    f.textView().setSelectedRange({4, 0});
    QTest::keyClick(f.view->textView(), Qt::Key_Space, Qt::ControlModifier);
    // No word in the file starts with "Quic" as written, so both come from the match that ignores
    // case and keep their file order.
    EXPECT_EQ(f.listed(), (QStringList{"Quiche", "Quick"}));
    ASSERT_TRUE(f.textView().completionPopup());
    EXPECT_EQ(f.textView().completionPopup()->selectedIndex(), 0);
    QTest::keyClick(f.view->textView(), Qt::Key_Return);
    EXPECT_EQ(f.view->text(), QStringLiteral("Quiche"));
    EXPECT_FALSE(f.textView().completionPopup());

    f.view->setText(QStringLiteral("Quic"));
    f.textView().setSelectedRange({4, 0});
    QTest::keyClick(f.view->textView(), Qt::Key_Space, Qt::ControlModifier);
    // The first row is already chosen when the list opens, so a single Down reaches the second
    // one, Quick.
    QTest::keyClick(f.view->textView(), Qt::Key_Down);
    QTest::keyClick(f.view->textView(), Qt::Key_Return);
    EXPECT_EQ(f.view->text(), QStringLiteral("Quick"));
}
