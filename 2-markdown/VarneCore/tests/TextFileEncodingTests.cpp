/*
 * Pins how the bytes of a text file become a QString plus an encoding value, and how that pair
 * becomes bytes again. Decoding takes the encoding from a byte order mark, or else guesses
 * unmarked UTF-16, or else reads strict UTF-8; encoding puts the mark back. The first tests work
 * in memory from tables, the later ones go through files in a temporary folder owned by a fixture.
 * What ties them together is that decoding and then encoding must give back the same bytes, so
 * that saving a file leaves its untouched parts alone.
 */
#include "VarneCore/Support/TextFileEncoding.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the global namespace
// beside TextFileEncoding. Inside the unnamed namespace below it would not be found, and a
// mismatch would not show the text and encoding.
void PrintTo(const TextFileEncoding::Decoded &decoded, std::ostream *os)
{
    *os << "{\"" << decoded.text.toStdString() << "\", " << decoded.encoding.rawValue().toStdString() << "}";
}

namespace {

using Decoded = TextFileEncoding::Decoded;

// The length comes from the list, so zero bytes inside the data are kept. The constructor copies
// the bytes, so the list may be a temporary.
QByteArray bytes(std::initializer_list<uchar> list) { return QByteArray(reinterpret_cast<const char *>(list.begin()), qsizetype(list.size())); }
using TestSupport::u16;

// The round-trip loops run over this array, so an encoding left out here is not covered by them.
const TextFileEncoding allEncodings[] = {TextFileEncoding::utf8, TextFileEncoding::utf8WithBOM,
                                         TextFileEncoding::utf16LittleEndian, TextFileEncoding::utf16BigEndian};

TEST(TextFileEncodingTest, RawValuesLabelsAndMarks)
{
    struct Row { TextFileEncoding encoding; const char *raw; const char *label; QByteArray mark; };
    const Row rows[] = {
        {TextFileEncoding::utf8, "utf8", "UTF-8", {}},
        {TextFileEncoding::utf8WithBOM, "utf8WithBOM", "UTF-8 with BOM", bytes({0xEF, 0xBB, 0xBF})},
        {TextFileEncoding::utf16LittleEndian, "utf16LittleEndian", "UTF-16 LE", bytes({0xFF, 0xFE})},
        {TextFileEncoding::utf16BigEndian, "utf16BigEndian", "UTF-16 BE", bytes({0xFE, 0xFF})},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(row.encoding.rawValue(), row.raw);
        EXPECT_EQ(row.encoding.label(), row.label);
        EXPECT_EQ(row.encoding.byteOrderMark(), row.mark);
        EXPECT_EQ(TextFileEncoding::fromRaw(QString::fromLatin1(row.raw)), row.encoding);
        EXPECT_EQ(TextFileEncoding::fromJson(row.encoding.toJson()), row.encoding);
        // An encoding hashes like its raw string under the same seed; 7 is just a seed used on
        // both sides.
        EXPECT_EQ(qHash(row.encoding, 7), qHash(QString::fromLatin1(row.raw), 7));
    }
    // Raw names match exactly: another case, an added hyphen or a mere prefix such as "utf16"
    // finds no encoding.
    for (const char *other : {"UTF8", "utf-8", "Utf8WithBOM", "", "utf16"})
        EXPECT_EQ(TextFileEncoding::fromRaw(QString::fromLatin1(other)), std::nullopt) << other;
    EXPECT_FALSE(TextFileEncoding::fromJson(QJsonValue(QStringLiteral("utf-8"))).has_value());
    // A JSON value of the wrong type gives no encoding rather than a default one.
    EXPECT_FALSE(TextFileEncoding::fromJson(QJsonValue(8)).has_value());
}

TEST(TextFileEncodingTest, Decodes)
{
    // An empty expected value means that decode must refuse the input, not return damaged text.
    struct Row { const char *name; QByteArray input; std::optional<Decoded> expected; };
    // 128 little-endian ASCII pairs, 256 bytes, followed by U+00E9 and the surrogate pair for
    // U+1F600. The guess rests on the head of the data, so what follows that long a head may be
    // any valid UTF-16.
    QByteArray leAsciiThenAccent;
    for (int i = 0; i < 128; ++i)
        leAsciiThenAccent += bytes({'a', 0});
    leAsciiThenAccent += bytes({0xE9, 0x00, 0x3D, 0xD8, 0x00, 0xDE});
    // Here U+00E9 is the second unit, so the UTF-16 guess fails. Reading the bytes as UTF-8 fails
    // too, because 0xE9 needs continuation bytes and is followed by zero, so the whole input is
    // refused.
    QByteArray leAccentEarly = bytes({'a', 0, 0xE9, 0x00, 'b', 0});
    // A mark settles the encoding: bad data after it is refused, not tried as something else. So
    // FF FE 00 00 is UTF-16 LE holding one U+0000, not UTF-32. Unmarked 41 00 42 00 is guessed as
    // UTF-16, while two or three bytes, or pairs with the zero on changing sides, are valid UTF-8
    // with U+0000 in it.
    const Row rows[] = {
        {"empty", {}, Decoded{"", TextFileEncoding::utf8}},
        {"utf8 mark alone", bytes({0xEF, 0xBB, 0xBF}), Decoded{"", TextFileEncoding::utf8WithBOM}},
        {"le mark alone", bytes({0xFF, 0xFE}), Decoded{"", TextFileEncoding::utf16LittleEndian}},
        {"be mark alone", bytes({0xFE, 0xFF}), Decoded{"", TextFileEncoding::utf16BigEndian}},
        {"utf8 mark then invalid", bytes({0xEF, 0xBB, 0xBF, 0xC3}), std::nullopt},
        {"le mark then odd count", bytes({0xFF, 0xFE, 0x41, 0x00, 0x42}), std::nullopt},
        {"utf32 le mark", bytes({0xFF, 0xFE, 0x00, 0x00}), Decoded{u16({0}), TextFileEncoding::utf16LittleEndian}},
        {"le mark then lone surrogate", bytes({0xFF, 0xFE, 0x00, 0xD8, 0x41, 0x00}), std::nullopt},
        {"be mark then lone low surrogate", bytes({0xFE, 0xFF, 0xDC, 0x00}), std::nullopt},
        {"unmarked le", bytes({0x41, 0x00, 0x42, 0x00}), Decoded{"AB", TextFileEncoding::utf16LittleEndian}},
        {"unmarked be", bytes({0x00, 0x41, 0x00, 0x42}), Decoded{"AB", TextFileEncoding::utf16BigEndian}},
        {"mixed pairs are utf8", bytes({0x41, 0x00, 0x00, 0x42}), Decoded{u16({'A', 0, 0, 'B'}), TextFileEncoding::utf8}},
        {"three bytes", bytes({0x41, 0x00, 0x42}), Decoded{u16({'A', 0, 'B'}), TextFileEncoding::utf8}},
        {"two bytes", bytes({0x41, 0x00}), Decoded{u16({'A', 0}), TextFileEncoding::utf8}},
        {"le accent early is not guessed", leAccentEarly, std::nullopt},
        {"le ascii head then anything", leAsciiThenAccent,
         Decoded{QString(128, u'a') + u16({0xE9, 0xD83D, 0xDE00}), TextFileEncoding::utf16LittleEndian}},
        {"utf8", QByteArray("caf\xC3\xA9 \xF0\x9F\x98\x80"), Decoded{u16({'c', 'a', 'f', 0xE9, ' ', 0xD83D, 0xDE00}), TextFileEncoding::utf8}},
        {"overlong", bytes({'a', 0xC0, 0xAF}), std::nullopt},
        {"encoded surrogate", bytes({0xED, 0xA0, 0x80}), std::nullopt},
        {"beyond U+10FFFF", bytes({0xF4, 0x90, 0x80, 0x80}), std::nullopt},
        {"truncated at end", bytes({'a', 0xE2, 0x82}), std::nullopt},
        {"latin1", bytes({'c', 'a', 'f', 0xE9}), std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(TextFileEncoding::decode(row.input), row.expected);
    }
    // Asking for the guess itself shows why the first sample is refused: no byte order was found,
    // rather than one being found and the decoding failing later.
    EXPECT_EQ(TextFileEncoding::unmarkedUTF16Order(leAccentEarly), std::nullopt);
    EXPECT_EQ(TextFileEncoding::unmarkedUTF16Order(leAsciiThenAccent), TextFileEncoding::utf16LittleEndian);
}

TEST(TextFileEncodingTest, EncodesAndRoundTripsByteForByte)
{
    const std::pair<TextFileEncoding, QByteArray> ab[] = {
        {TextFileEncoding::utf8, bytes({0x41, 0x42})},
        {TextFileEncoding::utf8WithBOM, bytes({0xEF, 0xBB, 0xBF, 0x41, 0x42})},
        {TextFileEncoding::utf16LittleEndian, bytes({0xFF, 0xFE, 0x41, 0x00, 0x42, 0x00})},
        {TextFileEncoding::utf16BigEndian, bytes({0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42})},
    };
    for (const auto &[encoding, encoded] : ab) {
        EXPECT_EQ(encoding.encode(u"AB"), encoded);
        EXPECT_EQ(TextFileEncoding::decode(encoded), (Decoded{"AB", encoding}));
    }

    // A second mark, CR LF, a lone CR, U+0000 and astral characters all survive untouched.
    const QString texts[] = {
        u16({0xFEFF}) + "# Title\r\n\r\nline\rnext\n",
        u16({0xFEFF, 0xFEFF}),
        u16({'a', 0, 0xD83D, 0xDE00, 0x2028, '\r', '\n'}),
        "",
    };
    for (const TextFileEncoding encoding : allEncodings) {
        for (const QString &text : texts) {
            const QByteArray encoded = encoding.encode(text);
            const auto decoded = TextFileEncoding::decode(encoded);
            if (encoding == TextFileEncoding::utf8 && text.startsWith(QChar(0xFEFF))) {
                // Without a mark of its own, a leading U+FEFF reads back as the UTF-8 mark.
                ASSERT_TRUE(decoded);
                // For example U+FEFF followed by "#" is written as EF BB BF 23. Decoding takes the
                // first three bytes as the mark, so the text comes back one character shorter, yet
                // the bytes written from it are the same.
                EXPECT_EQ(decoded->encoding, TextFileEncoding::utf8WithBOM);
                EXPECT_EQ(decoded->encoding.encode(decoded->text), encoded);
                continue;
            }
            // The other encodings write their own mark first, so a U+FEFF in the text comes second
            // and stays part of the text.
            EXPECT_EQ(decoded, (Decoded{text, encoding})) << encoding.rawValue().toStdString();
            EXPECT_EQ(encoding.encode(decoded->text), encoded);
        }
    }
}

// Decoding refuses unpaired surrogates, so encoding has to replace them, or a saved file could not
// be read back.
TEST(TextFileEncodingTest, ALoneSurrogateIsWrittenAsReplacementNotDropped)
{
    const QString text = "keep " + u16({0xD800}) + " this" + u16({0xDC00});
    const QString expected = "keep " + u16({0xFFFD}) + " this" + u16({0xFFFD});
    for (const TextFileEncoding encoding : allEncodings) {
        const QByteArray encoded = encoding.encode(text);
        // Output no longer than the mark would mean that the text itself was lost.
        EXPECT_GT(encoded.size(), encoding.byteOrderMark().size());
        EXPECT_EQ(TextFileEncoding::decode(encoded), (Decoded{expected, encoding})) << encoding.rawValue().toStdString();
    }
}

// GoogleTest makes a new fixture object for each test, so each test starts with an empty folder,
// which QTemporaryDir removes at the end.
class TextFileEncodingFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    // A file that cannot be opened reads as empty, so a comparison with expected bytes fails
    // instead of crashing.
    QByteArray contents(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void put(const QString &name, const QByteArray &data) const
    {
        // WriteOnly truncates an existing file. The data is flushed when the QFile goes out of
        // scope, before the code under test opens the path. A failed ASSERT leaves this helper but
        // not the calling test.
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
};

TEST_F(TextFileEncodingFiles, ReadsAndWritesEveryEncodingByteForByte)
{
    const QString text = u16({0xFEFF}) + "a\r\nb " + u16({0xD83D, 0xDE00});
    for (const TextFileEncoding encoding : allEncodings) {
        const QString name = encoding.rawValue() + ".md";
        const QByteArray original = encoding.encode(text);
        put(name, original);
        const auto read = TextFileEncoding::read(path(name));
        ASSERT_TRUE(read) << read.error().message.toStdString();
        EXPECT_EQ(TextFileEncoding::textOf(path(name)), read->text);
        // Written with the encoding that was read, not the loop's: under plain UTF-8 the leading
        // U+FEFF has come back as the mark, and the loop's encoding would drop it.
        ASSERT_TRUE(read->encoding.write(read->text, path(name)));
        EXPECT_EQ(contents(name), original) << name.toStdString();
        // No encoding is passed here, so it has to be taken from the file already at that path.
        ASSERT_TRUE(TextFileEncoding::writeKeepingEncoding(read->text, path(name)));
        EXPECT_EQ(contents(name), original) << name.toStdString();
    }
}

TEST_F(TextFileEncodingFiles, ReadFailures)
{
    put("latin1.txt", bytes({'c', 'a', 'f', 0xE9}));
    const auto undecodable = TextFileEncoding::read(path("latin1.txt"));
    ASSERT_FALSE(undecodable);
    EXPECT_EQ(undecodable.error().code, TextFileError::fileReadInapplicableStringEncoding);
    EXPECT_EQ(undecodable.error().path, path("latin1.txt"));
    EXPECT_TRUE(undecodable.error().message.contains("latin1.txt"));
    EXPECT_EQ(TextFileEncoding::textOf(path("latin1.txt")), std::nullopt);

    const auto missing = TextFileEncoding::read(path("missing.md"));
    ASSERT_FALSE(missing);
    // A missing file must be distinguishable from one whose bytes cannot be decoded, hence the
    // different code.
    EXPECT_NE(missing.error().code, TextFileError::fileReadInapplicableStringEncoding);
    EXPECT_EQ(missing.error().path, path("missing.md"));
    EXPECT_FALSE(missing.error().message.isEmpty());
    EXPECT_EQ(TextFileEncoding::textOf(path("missing.md")), std::nullopt);
}

TEST_F(TextFileEncodingFiles, WriteKeepingEncodingFallsBackToUTF8)
{
    // There is no file yet whose encoding could be kept, so plain UTF-8 without a mark is written.
    ASSERT_TRUE(TextFileEncoding::writeKeepingEncoding(u"AB", path("new.md")));
    EXPECT_EQ(contents("new.md"), "AB");

    put("be.md", bytes({0xFE, 0xFF, 0x00, 0x41}));
    ASSERT_TRUE(TextFileEncoding::writeKeepingEncoding(u"AB", path("be.md")));
    EXPECT_EQ(contents("be.md"), bytes({0xFE, 0xFF, 0x00, 0x41, 0x00, 0x42}));

    // A lone 0xE9 cannot be decoded, so there is no encoding to keep and the file becomes UTF-8:
    // U+00E9 is written as C3 A9.
    put("latin1.md", bytes({0xE9}));
    ASSERT_TRUE(TextFileEncoding::writeKeepingEncoding(u"\u00E9", path("latin1.md")));
    EXPECT_EQ(contents("latin1.md"), bytes({0xC3, 0xA9}));
}

TEST_F(TextFileEncodingFiles, AFailedWriteIsAnErrorAndLeavesNoFile)
{
    // The parent folder does not exist, and a write must report that rather than create it.
    const QString target = path("no-such-folder/a.md");
    const auto written = TextFileEncoding(TextFileEncoding::utf8).write(u"text", target);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, TextFileError::fileWriteUnknown);
    EXPECT_EQ(written.error().path, target);
    EXPECT_FALSE(QFile::exists(target));
}

} // namespace
