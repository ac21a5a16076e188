// Snippets made from match positions: the same text as SQLite's own snippet() on a table of the
// index's shape, for short and long notes, matches at either end, several terms, phrases that
// overlap or run past the window, accented, decomposed and CJK text, and matches outside the
// snippet's column.
#include "QStringPrinting.h"
#include "TestSupport.h"

#include "VarneNotes/Search/SearchDatabase.h"
#include "VarneNotes/Search/SearchSnippets.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

class SearchSnippetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto opened = SearchDatabase::open(u":memory:"_qs);
        ASSERT_TRUE(opened.has_value());
        database = std::move(*opened);
        ASSERT_TRUE(database->execute("CREATE VIRTUAL TABLE t USING fts5(note_id UNINDEXED, title, body, folded,"
                                      " tokenize = 'porter unicode61', prefix = '1 2')")
                        .has_value());
    }

    void insert(const QString &title, const QString &body)
    {
        SearchDatabase::Statement statement(*database->cached("INSERT INTO t (note_id, title, body) VALUES ('n', ?, ?)"));
        statement.bind(1, title);
        statement.bind(2, body);
        ASSERT_TRUE(statement.run().has_value());
    }

    // SQLite's snippet() and the one made from positions, for every row the query matches.
    void expectSameSnippets(const QString &query)
    {
        SCOPED_TRACE(query.toStdString());
        SearchDatabase::Statement statement(*database->cached(
            "SELECT rowid, snippet(t, 2, char(1), char(2), '\u2026', 12), match_positions(t, 2) FROM t WHERE t MATCH ?"));
        statement.bind(1, query);
        SearchDatabase::ValueReader body = database->valueReader("t_content", "c2");
        const SearchSnippets::Markers markers{"\x01", "\x02", "\u2026", 12};
        int rows = 0;
        for (;;) {
            const auto row = statement.step();
            ASSERT_TRUE(row.has_value()) << row.error().message.toStdString();
            if (!*row)
                break;
            ++rows;
            const auto *blob = static_cast<const char *>(sqlite3_column_blob(statement.handle(), 2));
            const auto positions = SearchSnippets::positions(
                QByteArrayView(blob, blob ? sqlite3_column_bytes(statement.handle(), 2) : 0));
            ASSERT_TRUE(positions.has_value());
            ASSERT_TRUE(body.open(statement.integer(0)));
            qint64 bytesRead = 0;
            const SearchSnippets::TextReader read = [&](qint64 offset, qint64 length) {
                bytesRead += length;
                return body.read(offset, length);
            };
            // From the text alone, and with its token map (which the index keeps for long notes).
            const QByteArray map = SearchSnippets::tokenMap(body.read(0, body.size()), database->tokenCharacters());
            for (const QByteArray &given : {QByteArray(), map}) {
                bytesRead = 0;
                const QByteArray made =
                    SearchSnippets::snippet(*positions, body.size(), read, database->tokenCharacters(), markers, given);
                EXPECT_EQ(QString::fromUtf8(made), statement.text(1))
                    << "row " << statement.integer(0) << (given.isEmpty() ? "" : ", with its map");
            }
            lastRead = bytesRead;
        }
        EXPECT_GT(rows, 0);
    }

    std::unique_ptr<SearchDatabase> database;
    qint64 lastRead = 0;
};

TEST_F(SearchSnippetsTest, MatchesSQLiteSnippetsOnATableOfCases)
{
    const QString longText = [] {
        QString text;
        for (int i = 0; i < 400; ++i)
            text += u"Sentence %1 tells of nothing much. Then: more words follow here, "_qs.arg(i);
        return text;
    }();
    insert(u"Plain"_qs, u"The quick brown fox jumps over the lazy dog."_qs);
    insert(u"At start"_qs, u"Buffers hold bytes; a buffer may be sliced, and buffered streams read them."_qs);
    insert(u"At end"_qs, longText + u"and at the very end a zebra."_qs);
    insert(u"In the middle"_qs, longText + u" zebra crossing. "_qs + longText);
    insert(u"Short"_qs, u"  # zebra  "_qs);
    insert(u"Leading marks"_qs, u"# Heading\n\n* item one\n* item zebra\n\n> quoted text: with more words after it"_qs);
    insert(u"Accented"_qs, u"José Martí wrote about café culture. Café au lait, s'il vous plaît; JOSÉ again."_qs);
    insert(u"Decomposed"_qs, u"Une e\u0301cole et une \u0301marque, puis l'e\u0301cole encore."_qs);
    insert(u"CJK"_qs, u"陈刚是一个工程师。他说：你好，陈刚！ 刚才 陈 刚"_qs);
    insert(u"Phrases"_qs, u"x a b c y and later a b then b c, then one two three four five six seven eight nine ten eleven a b"_qs);
    insert(u"Title only zebra"_qs, u"Nothing here matches, but the title does: the text starts the snippet and goes on past twelve words."_qs);
    insert(u"Empty"_qs, QString());
    insert(u"Sentences"_qs, u"One. Two three: four five.\tSix seven.\n\nEight nine ten eleven twelve thirteen zebra fourteen. Fifteen zebra."_qs);
    insert(u"Tab after a stop"_qs, longText + u"Stop.\tAnd the zebra runs. "_qs + longText);
    insert(u"Line end after a stop"_qs, longText + u"Stop:\r\nAnd the zebra runs."_qs);
    insert(u"Controls"_qs, u"tab\tseparated\u00a0no-break\u2028line zebra\u3000ideographic space under_score o'clock"_qs);

    for (const QString &query :
         {u"fox"_qs, u"\"buffer\"*"_qs, u"zebra"_qs, u"\"zebra\"*"_qs, u"jose"_qs, u"café"_qs, u"ecole"_qs,
          u"\"陈刚\"*"_qs, u"陈"_qs, u"\"a b\" OR \"b c\""_qs, u"\"a b c\""_qs, u"\"ten eleven a b\""_qs,
          u"fox OR dog OR lazy"_qs, u"\"zebra\" NOT \"nothing\""_qs, u"sentence zebra"_qs, u"tells more"_qs,
          u"nothing"_qs, u"title: zebra"_qs, u"z*"_qs, u"t*"_qs, u"one two"_qs, u"line OR space OR score"_qs})
        expectSameSnippets(query);
}

TEST_F(SearchSnippetsTest, SentencesOutsideTheMatchesStretchOfALongNote)
{
    // The token map marks every 512th token: these notes put a sentence start far before a match
    // (its window starts the snippet) and one on a marked token, with and without a long run of
    // white space before it.
    const QString words = [] {
        QString text;
        for (int i = 0; i < 511; ++i)
            text += u"w "_qs;
        return text;
    }();
    insert(u"Far sentence"_qs, u"Start. zebra "_qs + words + words + u"zebra end"_qs);
    insert(u"Marked sentence"_qs, words + u"end. Begin x zebra y z and so on to the end of it all here"_qs);
    insert(u"Marked after spaces"_qs,
           words + u"end."_qs + QString(300, u' ') + u"Begin x zebra y z and so on to the end of it all here"_qs);
    expectSameSnippets(u"zebra"_qs);
}

TEST_F(SearchSnippetsTest, DenseRandomTextsGiveSQLiteSnippets)
{
    // Few distinct words, so windows compete: scores, ties and sentence starts decide.
    const QStringList words{u"alpha"_qs, u"beta"_qs, u"gamma"_qs, u"delta"_qs, u"épsilon"_qs, u"zeta"_qs};
    const QStringList gaps{u" "_qs, u" "_qs, u", "_qs, u". "_qs, u": "_qs, u"\n"_qs, u".\n\n"_qs, u" — "_qs};
    TestSupport::SeededRandom random{68};
    // Most short; a few long enough for a token map of several segments, whose sentence starts
    // lie before a segment or inside it.
    for (int note = 0; note < 48; ++note) {
        QString text;
        const int length = note < 40 ? 5 + int(random.below(300)) : 1000 + int(random.below(2500));
        for (int i = 0; i < length; ++i)
            text += words[random.below(std::uint32_t(words.size()))] + gaps[random.below(std::uint32_t(gaps.size()))];
        insert(u"Note"_qs, text);
    }
    for (const QString &query : {u"alpha"_qs, u"alpha beta"_qs, u"\"gamma delta\""_qs, u"zeta OR epsilon"_qs,
                                 u"\"alpha beta\" OR \"beta gamma\" OR delta"_qs, u"e*"_qs})
        expectSameSnippets(query);
}

TEST_F(SearchSnippetsTest, AMatchNearTheStartReadsLittleOfALongNote)
{
    QString text = u"A zebra near the start of a long note, then other words. "_qs;
    while (text.size() < 400000)
        text += u"Other words without the animal, sentence after sentence. "_qs;
    insert(u"Long"_qs, text);
    expectSameSnippets(u"zebra"_qs);
    EXPECT_LT(lastRead, 40000);
}

TEST_F(SearchSnippetsTest, AWordInEverySentenceOfALongNoteReadsLittleOfIt)
{
    // No later window can beat the first sentence's: the rest of the note is never read.
    QString text;
    while (text.size() < 200000)
        text += u"A zebra in this sentence, among other words of it. "_qs;
    insert(u"Long"_qs, text);
    expectSameSnippets(u"zebra"_qs);
    EXPECT_LT(lastRead, 40000);
}

} // namespace
