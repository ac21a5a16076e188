/*
 * Runs the dictionary, the word cutter and the checker against a small test word list and real
 * editor views. The checker tests load Markdown, move the caret away from the words of interest,
 * call checkAll() to skip the timers, and compare the marked ranges with the expected words.
 * Moving the caret matters, because the word it touches is left unmarked. The long-line tests have
 * no fixed answer: they compare the marks with those of a second editor that checks the same text
 * in one go.
 */
#include "EditorLayoutFixture.h"
#include "SpellingTestDictionary.h"

#include "VarneEditorKit/Spelling/EditorSpellChecker.h"
#include "VarneEditorKit/Spelling/SpellingDictionary.h"
#include "VarneEditorKit/Spelling/SpellingWords.h"

#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include <QAction>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Turns ranges into the text they cover, so a failed comparison shows words and not offsets.
QStringList spelled(const QString &text, const QList<TextRange> &ranges)
{
    QStringList out;
    for (const TextRange &r : ranges)
        out << text.mid(r.location, r.length);
    return out;
}

// An editor with a checker on the test's dictionary, checked whole.
struct CheckedEditor {
    // Members are made in this order and destroyed in reverse: the test word list exists before
    // the dictionary that opens its language, and the checker goes before the view and the
    // dictionary it points to.
    SpellingTestDictionary words;
    SpellingDictionary dictionary{SpellingTestDictionary::language};
    EditorLayoutFixture f{QSize(700, 500)};
    EditorSpellChecker checker{nullptr, &dictionary};

    explicit CheckedEditor(const QString &markdown, bool checkNow = true)
    {
        f.setMarkdown(markdown);
        // Math is for the host to leave out, so the spans found by the Markdown math parser are
        // passed on here.
        checker.extraExclusions = [](QStringView text) {
            QList<TextRange> ranges;
            for (const MarkdownMathSyntax::Span &span : MarkdownMathSyntax::spans(text))
                ranges.append(span.range);
            return ranges;
        };
        checker.attach(f.edit.get());
        checker.setEnabled(true);
        // Passing false lets a test place the caret first, or watch the timers do the work.
        if (checkNow)
            checker.checkAll();
    }
    QStringList marked() { return spelled(f.edit->text(), checker.misspellings({0, f.edit->text().size()})); }
    // Red pixels of the wavy underline under the characters of `range`.
    int redUnder(TextRange range)
    {
        const QImage image = f.grab();
        // The box is in the layout's coordinates; adding the container's origin gives places in
        // the grabbed image. The scan below goes 8 rows past the box, as the wave may hang under
        // it.
        const QRectF box = f.layout().boundingRect(range).translated(f.layout().containerOrigin());
        int red = 0;
        for (int y = int(box.top()); y < int(box.bottom()) + 8; ++y)
            for (int x = int(box.left()); x < int(box.right()); ++x) {
                if (!image.rect().contains(x, y))
                    continue;
                const QColor c = image.pixelColor(x, y);
                // The checker's default red (224, 36, 36) leads by 188, and half blended over
                // white, about (240, 146, 146), still by 94. Grey or black text has no lead and is
                // not counted.
                red += c.red() > c.green() + 60 && c.red() > c.blue() + 60; // red, also blended by antialiasing
            }
        return red;
    }
    QAction *item(const QList<QAction *> &items, const QString &text)
    {
        // The text must match exactly; null means the menu has no such item.
        for (QAction *a : items)
            if (a->text() == text)
                return a;
        return nullptr;
    }
};

} // namespace

TEST(SpellingDictionary, TheLanguageIsTheLocalesElseAmericanEnglish)
{
    struct Case {
        const char *all, *messages, *lang, *language;
    };
    // The variable is picked before its value is judged: "C.UTF-8" in LC_ALL gives en_US although
    // LC_MESSAGES names French.
    const Case cases[] = {
        {"", "", "de_DE.UTF-8", "de_DE"},
        {"", "fr_FR.UTF-8@euro", "de_DE.UTF-8", "fr_FR"},
        {"pt_BR", "fr_FR", "de_DE", "pt_BR"},
        {"", "", "", "en_US"},
        {"C.UTF-8", "fr_FR", "", "en_US"},
        {"", "POSIX", "de_DE", "en_US"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SpellingDictionary::languageFor(c.all, c.messages, c.lang), QString::fromLatin1(c.language))
            << c.all << "|" << c.messages << "|" << c.lang;
}

TEST(SpellingWords, WordsKeepInnerApostrophesAndSkipDigits)
{
    struct Case {
        QString text;
        QStringList words;
    };
    // An apostrophe joins only between letters, straight or curly, so the one that ends "writers'"
    // is left off. A single letter such as "x" is still a word, while "3rd" falls for its digit.
    const QList<Case> cases{
        {u"Don't stop, l'homme!"_qs, {"Don't", "stop", "l'homme"}},
        {u"It’s the writers' words."_qs, {"It’s", "the", "writers", "words"}},
        {u"abc123 3rd x 42 café"_qs, {"x", "café"}},
        {u"well-known — «guillemets»"_qs, {"well", "known", "guillemets"}},
        {QString(), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(spelled(c.text, SpellingWords::words(c.text)), c.words) << c.text.toStdString();
    EXPECT_EQ(SpellingWords::wordAt(u"see l'homme"_qs, 11), (TextRange{4, 7}));
    // Location 4 lies between the two spaces: "see" ends at 3 and "it" starts at 5, so neither
    // touches it.
    EXPECT_EQ(SpellingWords::wordAt(u"see  it"_qs, 4), std::nullopt);
}

// Only the prose the writer sees is read: not code, math, HTML, front matter, destinations,
// addresses, wiki-link targets or tags.
TEST(EditorSpellChecker, MarksMisspelledProseOnly)
{
    // The parts to be skipped hold misspellings of their own, so reading one by mistake adds a
    // word to the list below.
    CheckedEditor e(u"---\ntitle: Helo wrold\n---\n"
                    "Thsi is text with `codde spann` and $mathh$ and a [linkk](http://exampel.com/pagge) here.\n"
                    "See <http://autolinnk.org> and <span class=\"blok\">rawe</span> and www.adress.org.\n"
                    "\n"
                    "```\nfencedd code\n\nstil code\n```\n"
                    "\n"
                    "<div class=\"blokk\">\nhtmll\n</div>\n"
                    "\n"
                    "[[Wikki targett]] and #tagg and don't and l'homme and abc123 and 3rd.\n"
                    "\n"
                    "![pictur](imagge.png) and a refrence[^notte].\n"
                    "\n"
                    "[^notte]: Helo.\n"
                    "\n"
                    "<!-- commnt wrng -->\n"
                    "<pre>\nprre\n</pre>\n"
                    "\n"
                    "[refff]: http://x.org\n"_qs);
    // A link gives its text but not its destination, and an inline tag gives its content "rawe",
    // while "htmll" in an HTML block is passed over. The marks come in text order, so the last
    // "Helo" is the footnote's and not the title's in the front matter.
    EXPECT_EQ(e.marked(), (QStringList{"Thsi", "linkk", "rawe", "refrence", "Helo"}));
}

TEST(EditorSpellChecker, TheWordTheCaretIsInWaitsUntilItIsFinished)
{
    CheckedEditor e(u"Hello wrold"_qs);
    EXPECT_TRUE(e.marked().isEmpty()); // the caret stands at the end of "wrold"
    // With the caret at the start, "wrold" is no longer the unfinished word and the next check may
    // mark it.
    e.f.edit->setSelectedRange({0, 0});
    e.checker.checkAll();
    EXPECT_EQ(e.marked(), QStringList{"wrold"});

    // Typing a word marks it only once it is finished.
    e.f.edit->replace({11, 0}, u" thsi"_qs);
    // The insertion ends at 11 + 5 = 16, and the caret there still touches "thsi". The space put
    // in at 16 next moves it on and finishes the word.
    e.checker.checkAll();
    EXPECT_EQ(e.marked(), QStringList{"wrold"});
    e.f.edit->replace({16, 0}, u" "_qs);
    e.checker.checkAll();
    EXPECT_EQ(e.marked(), (QStringList{"wrold", "thsi"}));
    // An edit inside a marked word takes its mark away until it is finished again.
    e.f.edit->replace({8, 0}, u"r"_qs);
    // The word now reads "wrrold", still wrong, but the caret is inside it after the insertion at
    // 8, so it goes unmarked.
    e.checker.checkAll();
    EXPECT_EQ(e.marked(), QStringList{"thsi"});
}

// The marks are painted over the text and never enter the text, its attributes or its history;
// off (Source mode) takes them away.
TEST(EditorSpellChecker, MarksArePaintedNotStored)
{
    CheckedEditor e(u"Hello wrold, this is text.\n"_qs);
    const QString before = e.f.edit->text();
    const int steps = e.f.edit->document()->availableUndoSteps();
    // A copy taken before the marks appear, to compare with the store afterwards.
    AttributeStore attributes = e.f.store();
    e.f.edit->setSelectedRange({0, 0});
    e.checker.checkAll();
    ASSERT_EQ(e.marked(), QStringList{"wrold"});
    EXPECT_GT(e.redUnder({6, 5}), 5);
    // "Hello" is the control: no red here means the red above comes from the mark and not from the
    // text or the background.
    EXPECT_EQ(e.redUnder({0, 5}), 0);
    EXPECT_EQ(e.f.edit->text(), before);
    EXPECT_EQ(e.f.edit->document()->availableUndoSteps(), steps);
    bool same = true;
    // Goes through the runs of the old copy and compares each character's attributes with the
    // present store.
    attributes.enumerateAttributes({0, before.size()}, [&](const TextAttributes &a, TextRange run) {
        for (qsizetype i = run.location; i < run.end(); ++i)
            same = same && e.f.store().attributes(i) == a;
        return true;
    });
    EXPECT_TRUE(same);

    // Both the list of marks and the painted image must be clear, since a stale repaint could
    // leave red behind after the list is emptied.
    e.checker.setEnabled(false);
    EXPECT_TRUE(e.marked().isEmpty());
    EXPECT_EQ(e.redUnder({6, 5}), 0);
}

TEST(EditorSpellChecker, AGuessReplacesTheWordAsOneUndoStep)
{
    CheckedEditor e(u"Hello wrold here\n"_qs);
    e.f.edit->setSelectedRange({0, 0});
    e.checker.checkAll();
    QMenu menu;
    // Location 8 falls inside "wrold", which covers 6 to 11.
    const QList<QAction *> items = e.checker.menuItems(8, &menu);
    ASSERT_FALSE(items.isEmpty());
    // Guesses stand ahead of the ignore and learn items, so the first item is the best guess.
    EXPECT_EQ(items.first()->text(), u"world"_qs);
    // At most 5 guesses and 3 further items, 8 in all.
    EXPECT_LE(items.size(), EditorSpellChecker::suggestionLimit + 3);
    ASSERT_TRUE(e.item(items, u"Ignore Spelling"_qs));
    ASSERT_TRUE(e.item(items, u"Learn Spelling"_qs));
    items.first()->trigger();
    EXPECT_EQ(e.f.edit->text(), u"Hello world here\n"_qs);
    // A single step back must restore the misspelling; a removal and an insertion recorded apart
    // would need two.
    e.f.edit->undoStep();
    EXPECT_EQ(e.f.edit->text(), u"Hello wrold here\n"_qs);
}

TEST(EditorSpellChecker, IgnoreIsForThisViewAndLearnForEveryLaterOne)
{
    CheckedEditor e(u"Hello wrold and Tolmish\n"_qs);
    e.f.edit->setSelectedRange({0, 0});
    e.checker.checkAll();
    ASSERT_EQ(e.marked(), (QStringList{"wrold", "Tolmish"}));
    QMenu menu;
    // Location 7 is in "wrold" (6 to 11); 18, used further down, is in "Tolmish" (16 to 23).
    e.item(e.checker.menuItems(7, &menu), u"Ignore Spelling"_qs)->trigger();
    e.checker.checkAll();
    EXPECT_EQ(e.marked(), QStringList{"Tolmish"});
    // Another view on the same dictionary still marks it.
    EditorLayoutFixture other;
    other.setMarkdown(u"wrold\n"_qs);
    EditorSpellChecker second(nullptr, &e.dictionary);
    second.attach(other.edit.get());
    second.setEnabled(true);
    second.checkAll();
    // The range {0, 6} is the second view's full text, "wrold" and its line break.
    EXPECT_EQ(second.misspellings({0, 6}).size(), 1);

    e.item(e.checker.menuItems(18, &menu), u"Learn Spelling"_qs)->trigger();
    e.checker.checkAll();
    EXPECT_TRUE(e.marked().isEmpty());
    // A dictionary opened afresh, as a new session would, knows the word from the personal list.
    {
        SpellingDictionary again(SpellingTestDictionary::language);
        EXPECT_TRUE(again.isCorrect(u"Tolmish"));
        EXPECT_TRUE(again.isLearned(u"Tolmish"));
    }
    // On a learned word the menu offers to unlearn it.
    const QList<QAction *> items = e.checker.menuItems(18, &menu);
    // A learned word is correct, so there are no guesses and nothing to ignore, and the menu holds
    // this one item.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->text(), u"Unlearn Spelling"_qs);
    items.first()->trigger();
    e.checker.checkAll();
    // Only "Tolmish" returns: the view's ignored words are kept apart from the dictionary, so
    // unlearning does not bring "wrold" back.
    EXPECT_EQ(e.marked(), QStringList{"Tolmish"});
}

TEST(EditorSpellChecker, LearnAndUnlearnReachEveryOpenView)
{
    // Not checked yet, so that both carets can be moved before the first check.
    CheckedEditor a(u"Hello flurbix\n"_qs, false);
    EditorLayoutFixture other;
    other.setMarkdown(u"flurbix here\n"_qs);
    EditorSpellChecker b(nullptr, &a.dictionary);
    b.attach(other.edit.get());
    b.setEnabled(true);
    a.f.edit->setSelectedRange({0, 0});
    // 13 is the end of the text, on the empty last line and so away from "flurbix".
    other.edit->setSelectedRange({13, 0});
    a.checker.checkAll();
    b.checkAll();
    ASSERT_EQ(a.marked(), QStringList{"flurbix"});
    ASSERT_EQ(b.misspellings({0, 13}).size(), 1);

    QMenu menu;
    // item() just searches the list it is given, so the first editor's helper serves for the
    // second view's menu. The word is learned through one view and must lose its mark in both.
    a.item(b.menuItems(2, &menu), u"Learn Spelling"_qs)->trigger();
    a.checker.checkAll();
    b.checkAll();
    EXPECT_TRUE(a.marked().isEmpty());
    EXPECT_TRUE(b.misspellings({0, 13}).isEmpty());
    const QList<QAction *> items = a.checker.menuItems(8, &menu);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->text(), u"Unlearn Spelling"_qs);

    // Unlearned through the other view this time, so the news is shown to travel both ways.
    items.first()->trigger();
    a.checker.checkAll();
    b.checkAll();
    EXPECT_EQ(a.marked(), QStringList{"flurbix"});
    EXPECT_EQ(b.misspellings({0, 13}).size(), 1);

    // The dictionary tells the views it still has itself, whoever learns the word.
    {
        // This checker is destroyed at the end of the block, before the dictionary next announces
        // a word; the announcement must reach the two that remain and not the one that is gone.
        EditorSpellChecker gone(nullptr, &a.dictionary);
        gone.attach(other.edit.get());
        gone.setEnabled(true);
        gone.checkAll();
    }
    a.dictionary.learn(u"flurbix");
    // No checkAll() stands between: the marks must go as soon as the dictionary announces the
    // word.
    EXPECT_TRUE(a.marked().isEmpty());
    EXPECT_TRUE(b.misspellings({0, 13}).isEmpty());
    // Takes the word out of the personal list again.
    a.dictionary.unlearn(u"flurbix");
}

// A word with emphasis inside it reads as one word; a guess keeps the markers the writer typed,
// and one that would take a marker away is not offered.
TEST(EditorSpellChecker, WordsAreCheckedAsTheyReadThroughHiddenMarkers)
{
    // The joined readings must be in the dictionary: the first two so that they pass unmarked,
    // "foobar" so that it can be offered as a guess.
    SpellingTestDictionary words(SpellingTestDictionary::defaultWords()
                                 << "unbelievable" << "reorganization" << "foobar");
    SpellingDictionary dictionary(SpellingTestDictionary::language);
    EditorLayoutFixture f(QSize(700, 500));
    // Without their markers the words read "unbelievable", "reorganization", "fooobar" and
    // "wrold"; only the last two are wrong.
    f.setMarkdown(u"un*believ*able and re**organiz**ation and fo*oo*bar and wr*o*ld.\n"_qs);
    EditorSpellChecker checker(nullptr, &dictionary);
    checker.attach(f.edit.get());
    checker.setEnabled(true);
    f.edit->setSelectedRange({0, 0});
    checker.checkAll();
    const QString text = f.edit->text();
    // A marked range runs over the markers inside the word, so the text it covers shows the
    // asterisks.
    ASSERT_EQ(spelled(text, checker.misspellings({0, text.size()})), (QStringList{"fo*oo*bar", "wr*o*ld"}));

    QMenu menu;
    const qsizetype foo = text.indexOf(u"fo*oo*bar");
    QList<QAction *> items = checker.menuItems(foo + 1, &menu);
    ASSERT_FALSE(items.isEmpty());
    ASSERT_EQ(items.first()->text(), u"foobar"_qs);
    items.first()->trigger();
    // "fooobar" has one "o" too many for "foobar"; it is taken from between the markers, so both
    // asterisks stay and still hold a letter.
    EXPECT_EQ(f.edit->text(), u"un*believ*able and re**organiz**ation and fo*o*bar and wr*o*ld.\n"_qs);

    // The correction changed the text, so it is styled anew before the words are read through
    // their markers again.
    f.restyle();
    checker.checkAll();
    const qsizetype wrold = f.edit->text().indexOf(u"wr*o*ld");
    items = checker.menuItems(wrold + 1, &menu);
    ASSERT_FALSE(items.isEmpty());
    // Going from "wrold" to "world" swaps the "r" and the emphasised "o", which no longer fits
    // around the markers as typed, so the guess must be missing.
    for (const QAction *item : items)
        EXPECT_NE(item->text(), u"world"_qs) << "it would move the emphasis";
    // Ignore and Learn take the word as it reads.
    const auto ignore = std::find_if(items.cbegin(), items.cend(),
                                     [](const QAction *item) { return item->text() == u"Ignore Spelling"_qs; });
    ASSERT_NE(ignore, items.cend());
    (*ignore)->trigger();
    checker.checkAll();
    // "fo*o*bar" now reads as a known word and the ignored one is taken as "wrold", so no mark is
    // left.
    EXPECT_TRUE(checker.misspellings({0, f.edit->text().size()}).isEmpty());
}

TEST(EditorSpellChecker, WithoutADictionaryNothingIsMarkedAndEveryMenuSaysSo)
{
    EditorLayoutFixture f;
    f.setMarkdown(u"Helo wrold\n"_qs);
    // No dictionary answers to this tag, which the assertion below confirms before the rest relies
    // on it.
    SpellingDictionary none(u"zz_ZZ"_qs);
    ASSERT_FALSE(none.isAvailable());
    EditorSpellChecker checker(nullptr, &none);
    checker.attach(f.edit.get());
    checker.setEnabled(true);
    // Nothing could be marked, so nothing is read, now or after an edit.
    EXPECT_FALSE(checker.isChecking());
    f.edit->replace({0, 0}, u"Thsi "_qs);
    EXPECT_FALSE(checker.isChecking());
    f.edit->setSelectedRange({0, 0});
    checker.checkAll();
    // The text is now "Thsi Helo wrold" and a line break, 16 characters.
    EXPECT_TRUE(checker.misspellings({0, 16}).isEmpty());
    QMenu menu;
    for (int time = 0; time < 2; ++time) {
        // The locations are 2 and then 7, in "Thsi" and in "Helo", so the notice is shown to come
        // on each request and not just on the first.
        const QList<QAction *> items = checker.menuItems(2 + 5 * time, &menu);
        ASSERT_EQ(items.size(), 1);
        EXPECT_TRUE(items.first()->text().contains(u"zz_ZZ"_qs));
        EXPECT_FALSE(items.first()->isEnabled());
    }
}

// A long line is checked again only around an edit; what it then marks is what a check of the
// whole text marks, for edits that add, remove, mend or split words, inside code and across lines.
TEST(EditorSpellChecker, AnEditedLongLineIsMarkedAsWhenCheckedWhole)
{
    // About 40000 characters on one line, with misspellings spread through prose and inline code
    // so that an edit has marked words on both sides.
    QString line;
    for (int i = 0; line.size() < 40000; ++i)
        line += i % 97 == 0 ? u"wrold `code wrold` "_qs : i % 31 == 0 ? u"thsi hello "_qs : u"hello world this text "_qs;
    QString codeLine;
    while (codeLine.size() < 20000)
        codeLine += u"let wrold = thsi; "_qs;
    const QString start = u"Title here\n\n"_qs + line + u"\nthe wrold\n\n```\n"_qs + codeLine + u"\n```\n"_qs;
    // Starts 10000 characters past the opening fence, near the middle of the code line, so the
    // place found is far from both of its ends.
    const qsizetype inCode = start.indexOf(u"let wrold", start.indexOf(u"```") + 10000);
    // "Title here" and two line breaks take 12 characters, which turns a place in the line into a
    // place in the text.
    const qsizetype middle = 12 + line.indexOf(u"hello", line.size() / 2);
    struct Edit {
        const char *name;
        std::function<void(EditorTextEdit &)> apply;
    };
    // The backtick, "code" and the space are 6 characters, so the insertion lands just before the
    // "wrold" inside the code.
    const auto codeAt = [](const QString &text) { return text.indexOf(u"`code", text.size() / 2) + 6; };
    // Edits that look for a word search the text as it stands when they run, since earlier rounds
    // have moved it; the others use an offset worked out beforehand.
    const Edit edits[] = {
        {"a misspelled word typed", [&](EditorTextEdit &v) { v.replace({middle, 0}, u"wirter "_qs); }},
        {"a word mended", [&](EditorTextEdit &v) { v.replace({v.text().indexOf(u"thsi", middle), 4}, u"this"_qs); }},
        {"a word misspelled", [&](EditorTextEdit &v) { v.replace({middle + 1, 0}, u"x"_qs); }},
        {"a marked word removed", [&](EditorTextEdit &v) { v.replace({v.text().indexOf(u"wrold ", middle), 6}, {}); }},
        {"a word typed in code", [&](EditorTextEdit &v) { v.replace({codeAt(v.text()), 0}, u"wirter "_qs); }},
        {"a word typed in a fenced line", [&](EditorTextEdit &v) { v.replace({inCode, 0}, u"wirter "_qs); }},
        {"the line split", [&](EditorTextEdit &v) { v.replace({middle, 0}, u"\n"_qs); }},
        {"the next line joined", [&](EditorTextEdit &v) { v.replace({12 + line.size(), 1}, u" "_qs); }},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        // Each kind of edit starts from a fresh editor, so its rounds do not build on another
        // kind's changes.
        CheckedEditor e(start);
        e.f.edit->setSelectedRange({0, 0});
        e.checker.checkAll();
        // Several edits in a row, each checked before the next.
        for (int round = 0; round < 3; ++round) {
            edit.apply(*e.f.edit);
            // Takes the caret out of the edited word, which would otherwise wait unmarked and
            // differ from the reference.
            e.f.edit->setSelectedRange({0, 0});
            e.checker.checkAll();
        }
        const QString text = e.f.edit->text();
        // The reference: a new checker with nothing remembered from before the edits, on the same
        // final text.
        CheckedEditor whole(text);
        whole.f.edit->setSelectedRange({0, 0});
        whole.checker.checkAll();
        EXPECT_EQ(e.checker.misspellings({0, text.size()}), whole.checker.misspellings({0, text.size()}));
        // Two empty lists would also be equal, so this makes sure that marks were there to
        // compare.
        EXPECT_TRUE(e.marked().contains(u"wrold"_qs));
    }
}

// A long line is first checked in parts (about a page per turn of the event loop), and ends
// marked as when checked whole at once.
TEST(EditorSpellChecker, ALongLineIsCheckedInPartsWhenIdle)
{
    QString line;
    for (int i = 0; line.size() < 120000; ++i)
        line += i % 53 == 0 ? u"wrold `thsi` "_qs : u"hello world this text "_qs;
    const QString text = u"Title here\n\n"_qs + line + u"\n\nthe wrold\n"_qs;
    // No checkAll() here: the marks must come from the checker's own timers.
    CheckedEditor parts(text, false);
    parts.f.edit->setSelectedRange({0, 0});
    // qWait() runs the event loop so that the timers can fire; 400 turns of 20 ms give the sweep
    // about 8 seconds.
    for (int i = 0; i < 400 && parts.checker.isChecking(); ++i)
        QTest::qWait(20);
    // Tells a sweep that ran out of time from one that finished with the wrong marks.
    ASSERT_FALSE(parts.checker.isChecking());
    CheckedEditor whole(text, false);
    whole.f.edit->setSelectedRange({0, 0});
    whole.checker.checkAll();
    const QList<TextRange> all = whole.checker.misspellings({0, text.size()});
    // A word cut at the border between two parts, or checked in both, would show here as a
    // missing, broken or doubled range.
    EXPECT_EQ(parts.checker.misspellings({0, text.size()}), all);
}
