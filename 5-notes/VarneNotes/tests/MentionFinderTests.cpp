// Unlinked mentions: usable titles, whole words with plurals, what is not prose, and the
// linking edit.
#include "QStringPrinting.h"

#include "VarneNotes/Search/MentionFinder.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace MentionFinder;

// Outer spaces are trimmed and titles that differ only in case or accents count as one, with the
// first spelling kept: paris falls to Paris and cafe to Café. AI is dropped for its length, as two
// letters are too few.
TEST(MentionFinder, KeepsUsableTitles)
{
    EXPECT_EQ(usable({u"  Paris "_qs, u"paris"_qs, u"AI"_qs, u"Café"_qs, u"cafe"_qs}),
              (QStringList{u"Paris"_qs, u"Café"_qs}));
}

TEST(MentionFinder, FindsWholeWordsAndPlurals)
{
    // A plain s is accepted after each of these titles, even in churchs, but es only after some
    // endings: Church, Quiz and Class take it, Box and Project do not. A doubled consonant as in
    // quizzes is no match. An underscore ends a word, so project_x contains project, while a
    // letter on either side rules a match out.
    const struct {
        QString title, text;
        std::optional<QString> found; // the mention as written
    } cases[] = {
        {u"Café"_qs, u"we met at the cafe"_qs, u"cafe"_qs},
        {u"Café"_qs, u"CAFÉ"_qs, u"CAFÉ"_qs},
        {u"Project"_qs, u"two projects"_qs, u"projects"_qs},
        {u"Project"_qs, u"project_x"_qs, u"project"_qs},
        {u"Project"_qs, u"projectile subproject"_qs, std::nullopt},
        {u"Project"_qs, u"projectes"_qs, std::nullopt},
        {u"Box"_qs, u"boxes"_qs, std::nullopt},
        {u"Church"_qs, u"churches"_qs, u"churches"_qs},
        {u"Church"_qs, u"churchs"_qs, u"churchs"_qs},
        {u"Quiz"_qs, u"quizes"_qs, u"quizes"_qs},
        {u"Quiz"_qs, u"quizzes"_qs, std::nullopt},
        {u"Class"_qs, u"the classes"_qs, u"classes"_qs},
        {u"Straße"_qs, u"die strasse"_qs, u"strasse"_qs},
        {u"Łódź"_qs, u"in 😀 LODZ now"_qs, u"LODZ"_qs},
        {u"서울시"_qs, u"우리는 서울시 에"_qs, u"서울시"_qs},
    };
    for (const auto &c : cases) {
        const auto mention = firstMention({c.title}, c.text);
        // Stops here on a mismatch, because the block below reads both optionals.
        ASSERT_EQ(mention.has_value(), c.found.has_value()) << c.title.toStdString() << " in " << c.text.toStdString();
        if (mention) {
            EXPECT_EQ(mention->text, *c.found);
            // The range counts units of the original text, not of the folded one: the emoji takes
            // two, so LODZ starts at 6, and strasse has length 7 although the title Straße has 6.
            EXPECT_EQ(c.text.sliced(mention->range.location, mention->range.length), *c.found); // UTF-16 range
        }
    }
}

TEST(MentionFinder, SkipsWhatIsNotProse)
{
    // Each case puts a plain Paris after the part to be skipped, so the search must go on past it
    // and not merely find nothing.
    const QString after = u" and Paris"_qs;
    const QString notProse[] = {
        u"`Paris`"_qs, u"[[Paris]]"_qs, u"![[Paris]]"_qs, u"[the Paris trip](url)"_qs, u"<a title=Paris>"_qs,
        u"https://paris.example/Paris"_qs, u"```\nParis\n```\n"_qs,
    };
    for (const QString &skipped : notProse) {
        const QString text = skipped + after;
        const auto mention = firstMention({u"Paris"_qs}, text);
        ASSERT_TRUE(mention.has_value()) << text.toStdString();
        // The last five units are the plain mention; a smaller location means that the skipped
        // part was matched.
        EXPECT_EQ(mention->range.location, text.size() - 5) << text.toStdString();
    }
    // An unclosed fence marks nothing.
    EXPECT_EQ(firstMention({u"Paris"_qs}, u"```\nParis")->range.location, 4);

    // The row takes 13 units and the line break one, so the second Paris starts at 14. The third
    // argument asks for a mention that can be linked, and then table rows are passed over.
    const QString table = u"| Paris | x |\nParis"_qs;
    EXPECT_EQ(firstMention({u"Paris"_qs}, table, false)->range.location, 2);
    EXPECT_EQ(firstMention({u"Paris"_qs}, table, true)->range.location, 14);
}

TEST(MentionFinder, PrefersTheLongestTitleAndLinks)
{
    // Both titles match at the same place, and the longer one wins whatever its position in the
    // list.
    EXPECT_EQ(firstMention({u"New York"_qs, u"New York City"_qs}, u"I love New York City")->text, u"New York City"_qs);
    // The mention carries the spelling found in the text, not that of the title.
    EXPECT_EQ(firstMention({u"Plan"_qs, u"plan"_qs}, u"a plan")->text, u"plan"_qs);

    // The link is bare when the text is spelled exactly like the title; otherwise the written form
    // is kept behind a bar, so the sentence reads as before.
    EXPECT_EQ(linkingFirstMention({u"Paris"_qs}, u"Paris"_qs, u"Paris in spring"), u"[[Paris]] in spring"_qs);
    EXPECT_EQ(linkingFirstMention({u"Paris"_qs}, u"Paris"_qs, u"paris in spring"), u"[[Paris|paris]] in spring"_qs);
    EXPECT_EQ(linkingFirstMention({u"Project"_qs}, u"Project"_qs, u"two Projects"), u"two [[Project|Projects]]"_qs);
    // Linking leaves table rows alone, so a text whose only mention stands in one gives no edit at
    // all.
    EXPECT_EQ(linkingFirstMention({u"Paris"_qs}, u"Paris"_qs, u"| Paris |"), std::nullopt);
    EXPECT_EQ(firstMention({u"ab"_qs}, u"ab"), std::nullopt);
    EXPECT_EQ(firstMention({u"Paris"_qs}, u""), std::nullopt);
}

TEST(MentionFinder, AgreesWithASimpleSearchOnRandomText)
{
    // Texts of words, spaces and punctuation: a mention is found exactly when the title stands as
    // a whole word (or with "s") in the text, and then at its first such place.
    const QString words[] = {u"plan"_qs, u"plans"_qs, u"Plan"_qs, u"planet"_qs, u"x"_qs, u"é"_qs, u"plané"_qs};
    const QString gaps[] = {u" "_qs, u", "_qs, u"-"_qs, u"\n"_qs};
    QRandomGenerator random(9);
    for (int round = 0; round < 500; ++round) {
        QStringList parts;
        // Between 0 and 5 words, so the empty text is tried as well.
        for (int i = random.bounded(6); i > 0; --i)
            parts.append(words[random.bounded(int(std::size(words)))]);
        QString text;
        qsizetype expected = -1;
        for (const QString &part : parts) {
            if (!text.isEmpty())
                text += gaps[random.bounded(int(std::size(gaps)))];
            // Must come after the gap is added and before the word is: at that moment the size of
            // the text is exactly where the word will start. Only the first match is recorded.
            if (expected < 0 && (part.compare(u"plan", Qt::CaseInsensitive) == 0 || part == u"plans"))
                expected = text.size();
            text += part;
        }
        const auto mention = firstMention({u"Plan"_qs}, text);
        // −1 stands for no mention on both sides, so one comparison covers presence and place.
        ASSERT_EQ(mention ? mention->range.location : -1, expected) << text.toStdString();
    }
}

TEST(MentionFinder, AsciiTextsAnswerAsTheFoldOfEveryCharacter)
{
    // Random ASCII texts built from title pieces, plural endings, code, links, addresses, table
    // rows and every printable and control character: the short road for ASCII gives the same
    // mention as folding every character.
    const QString pieces[] = {u"Box"_qs, u"boxes"_qs, u"BOX"_qs, u"box"_qs, u"Plan"_qs, u"plans"_qs, u"Coach"_qs,
                              u"coaches"_qs, u"[[Box]]"_qs, u"`box`"_qs, u"[box](x)"_qs, u"http://box.io"_qs,
                              u"<box>"_qs, u"\n| box |\n"_qs, u"\n```\nbox\n```\n"_qs, u"x2"_qs, u"es"_qs, u"s"_qs};
    // The sets add a title that begins like another one, a title with a space and one with a digit
    // in the middle, which the pieces alone would not bring in.
    const QStringList titleSets[] = {{u"Box"_qs}, {u"Plan"_qs, u"Plans and more"_qs}, {u"coach"_qs, u"Box"_qs},
                                     {u"a b"_qs}, {u"x2y"_qs}};
    QRandomGenerator random(17);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int i = random.bounded(12); i > 0; --i) {
            // One time in three a single character from 1 to 0x7F is added, as the upper bound is
            // exclusive. The other pieces are whole words or markup, without which random
            // characters would seldom form a mention.
            if (random.bounded(3) == 0)
                text += QChar(char16_t(random.bounded(1, 0x80)));
            else
                text += pieces[random.bounded(int(std::size(pieces)))];
            if (random.bounded(2))
                text += u' ';
        }
        // CR followed by LF counts as one character in Unicode text segmentation, a case kept out
        // of this test; the last test has CR and CR LF among its pieces.
        text.remove(u'\r');
        const QStringList &titles = titleSets[random.bounded(int(std::size(titleSets)))];
        for (bool linking : {false, true}) {
            // Compares three ways of answering the same question, for reading and for linking,
            // since table rows count only in the first.
            ASSERT_EQ(firstMention(titles, text, linking), firstMentionFoldingAll(titles, text, linking))
                << text.toStdString() << " / " << titles.join(u'|').toStdString();
            ASSERT_EQ(firstMention(titles, text, linking), firstMentionByCharacters(titles, text, linking))
                << text.toStdString() << " / " << titles.join(u'|').toStdString();
        }
    }
}

TEST(MentionFinder, ALongTextAnswersAsFoldingItWhole)
{
    // Long texts are folded from their start first: mentions before, across and after where
    // that start ends, in code or not, answer as the whole text folded once.
    const QString filler = u"Ærø før og efter, e\u0301 und ß. "_qs;
    const QString mentions[] = {u"Straße"_qs, u"`Straße`"_qs, u"strasses"_qs, u"STRASSE-"_qs, u"[[Straße]]"_qs};
    QRandomGenerator random(31);
    for (int round = 0; round < 60; ++round) {
        QString text;
        // Lengths run from 33000 to 52999 units, and the place can be anywhere in the text, its
        // first unit included.
        const qsizetype total = 33000 + random.bounded(20000);
        const qsizetype place = random.bounded(int(total));
        while (text.size() < total) {
            // True for the one round in which the filler would cross the chosen place, so the
            // mention goes in at most once. A fence added just before can jump over the place, and
            // then the text has no such mention.
            if (text.size() <= place && text.size() + filler.size() > place)
                text += mentions[random.bounded(int(std::size(mentions)))] + u' ';
            text += filler;
            if (random.bounded(300) == 0)
                text += u"\n```\nStraße\n"_qs; // a fence, closed a while later or never
            // Closes a fence that is open; with none open, it starts one itself.
            if (random.bounded(200) == 0)
                text += u"\n```\n"_qs;
        }
        // Only the whole-text fold serves as the reference here, unlike in the tests with short
        // texts.
        for (bool linking : {false, true}) {
            const QStringList titles{u"Straße"_qs};
            ASSERT_EQ(firstMention(titles, text, linking), firstMentionFoldingAll(titles, text, linking))
                << round << " at " << place;
        }
    }
}

TEST(MentionFinder, FoldingTheTextOnceAnswersAsFoldingEachCharacter)
{
    // Random texts of title pieces, special letters, marks, Hangul, CR LF and prose breakers:
    // the text folded once into one string finds the mention the per-character reading finds.
    const QString pieces[] = {u"Straße"_qs, u"STRASSE"_qs, u"strasses"_qs, u"Øre"_qs, u"ore"_qs, u"Ærø"_qs,
                              u"aero"_qs, u"Café"_qs, u"cafe\u0301s"_qs, u"e\u0301"_qs, u"\u0301"_qs,
                              u"한국"_qs, u"\u1112\u1161\u11AB"_qs, u"\r\n"_qs, u"`straße`"_qs, u"[[Café]]"_qs,
                              u"| ore |\n"_qs, u"ß"_qs, u"s"_qs, u"es"_qs, u"ﬁ"_qs, u"İ"_qs, u"😀"_qs,
                              u"coach"_qs, u"Coaches"_qs, u"x"_qs, u"\n```\n"_qs, u"\n~~~js\n"_qs, u"<a ore>"_qs,
                              u"http://ore.io/straße"_qs, u"[ore](x)"_qs, u"\n| ore |"_qs, u"`"_qs,
                              u"\u0600"_qs, u"\u200D"_qs, u"\U0001F469\u200D\U0001F4BB"_qs, u"\U0001F1E9\U0001F1EA"_qs,
                              u"\u0915\u093F"_qs, u"\u093F"_qs, u"\r"_qs};
    // 한국어 begins with 한국, so the longer title has to be tried without losing the shorter one. The
    // two titles with a space need a match that runs across pieces.
    const QStringList titleSets[] = {{u"Straße"_qs}, {u"Øre"_qs, u"Café"_qs}, {u"aero"_qs}, {u"한국어"_qs, u"한국"_qs},
                                     {u"Coach"_qs, u"strasse x"_qs}, {u"fi x"_qs}};
    QRandomGenerator random(29);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        for (int i = random.bounded(10); i > 0; --i) {
            text += pieces[random.bounded(int(std::size(pieces)))];
            // In one case out of three nothing is put between two pieces, so a mark can join the
            // letter before it and words can run together.
            if (random.bounded(3))
                text += QChar(u" .,-\n"[random.bounded(5)]);
        }
        const QStringList &titles = titleSets[random.bounded(int(std::size(titleSets)))];
        for (bool linking : {false, true}) {
            // The reading character by character is the reference. The whole-text fold is checked
            // against it first, so a failure there points at the folding itself, and one only in
            // the next check at the shorter ways firstMention takes.
            const auto expected = firstMentionByCharacters(titles, text, linking);
            ASSERT_EQ(firstMentionFoldingAll(titles, text, linking), expected)
                << text.toStdString() << " / " << titles.join(u'|').toStdString();
            ASSERT_EQ(firstMention(titles, text, linking), expected)
                << text.toStdString() << " / " << titles.join(u'|').toStdString();
        }
    }
}
