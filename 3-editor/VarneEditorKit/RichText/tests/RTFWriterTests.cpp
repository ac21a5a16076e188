/*
 * Checks RTFWriter mostly by round trip: text and attributes are written, read again with
 * RTFReader, and compared. A few checks look at the raw bytes where the reader alone would not
 * show how something was encoded.
 */
#include "VarneEditorKit/RichText/RTFReader.h"
#include "VarneEditorKit/RichText/RTFWriter.h"

#include "Platform/FontPoints.h"

#include <QRandomGenerator>
#include <QUrl>

#include <gtest/gtest.h>

TEST(RTFWriter, EscapesTheFormatsOwnCharactersAndWritesTheRestAsUnicodeUnits)
{
    const QString text = QStringLiteral("a\\b{c}d\té\u2014\U0001F600\nnext");
    const QByteArray rtf = RTFWriter::write(text, AttributeStore(text.size()));
    for (const char c : rtf)
        ASSERT_LT(uchar(c), 0x80);
    // Numbers are signed 16-bit units, so the emoji's surrogates 0xD83D and 0xDE00 become 55357 -
    // 65536 = -10179 and 56832 - 65536 = -8704. Each "?" is the fallback for readers without
    // Unicode.
    EXPECT_TRUE(rtf.contains("a\\\\b\\{c\\}d\\tab \\u233?\\u8212?\\u-10179?\\u-8704?\\par\nnext")) << rtf.data();
    const std::optional<RTFReader::Document> read = RTFReader::read(rtf);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, text);
}

TEST(RTFWriter, BoldItalicAndLinksReadBackAsWritten)
{
    const QString text = QStringLiteral("plain bold italic link end");
    AttributeStore attributes(text.size(), {{AttributeKey::font, FontPoints::make(QStringLiteral("DejaVu Sans"), 15)}});
    // Ranges are start and length: "bold" covers 6 to 9, "italic" 11 to 16 and "link" 18 to 21.
    attributes.addAttribute(AttributeKey::font, FontPoints::make(QStringLiteral("DejaVu Sans"), 15, QFont::Bold),
                            {6, 4});
    attributes.addAttribute(AttributeKey::font,
                            FontPoints::make(QStringLiteral("DejaVu Sans"), 15, QFont::Normal, true), {11, 6});
    // An address with a quote cannot end the field's instruction early.
    attributes.addAttribute(AttributeKey::link, QUrl(QStringLiteral("https://example.org/a\"b")), {18, 4});
    const QByteArray rtf = RTFWriter::write(text, attributes);
    // RTF gives font sizes in half points, so 15 points are written as 30.
    EXPECT_TRUE(rtf.contains("\\fs30"));
    const std::optional<RTFReader::Document> read = RTFReader::read(rtf);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->text, text);
    EXPECT_FALSE(read->attributes.font(0)->bold());
    EXPECT_TRUE(read->attributes.font(6)->bold());
    EXPECT_TRUE(read->attributes.font(11)->italic());
    EXPECT_FALSE(read->attributes.font(6)->italic());
    EXPECT_EQ(read->attributes.string(AttributeKey::link, 18), QStringLiteral("https://example.org/a%22b"));
    EXPECT_FALSE(read->attributes.has(AttributeKey::link, 23));
}

TEST(RTFWriter, AnyTextReadsBackUnchanged)
{
    // The fixed seed repeats the same texts on each run, so a reported round can be reproduced.
    QRandomGenerator random(7);
    // Entries are views, not single characters, because the emoji takes two UTF-16 units.
    const QStringView alphabet[] = {u"a", u" ", u"\\", u"{", u"}", u"\t", u"\n", u";", u"\"", u"é", u"中", u"\uFFFC", u"\U0001F600"};
    for (int round = 0; round < 200; ++round) {
        QString text;
        const int length = random.bounded(60);
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(int(std::size(alphabet)))];
        AttributeStore attributes(text.size());
        // An empty text has no range to make bold. Otherwise the range starts at 0 and spans 1 to
        // size() units, so it may end between two surrogates.
        if (!text.isEmpty())
            attributes.addAttribute(AttributeKey::font, FontPoints::make(QStringLiteral("DejaVu Sans"), 12, QFont::Bold),
                                    {0, random.bounded(int(text.size())) + 1});
        const std::optional<RTFReader::Document> read = RTFReader::read(RTFWriter::write(text, attributes));
        ASSERT_TRUE(read) << round;
        ASSERT_EQ(read->text, text) << round;
    }
}
