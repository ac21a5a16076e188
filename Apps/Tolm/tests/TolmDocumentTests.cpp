/*
 * Checks how a text file becomes a document and goes back to disk: its encoding, byte-order mark,
 * line endings, read errors and offered content types. The fixture writes raw bytes into a
 * temporary folder, the tests read them through the controller or TolmDocument directly, and the
 * results are compared as text or bytes. Alerts are collected in a list in place of a dialog. The
 * stored save format lives in the shared defaults, so it is cleared before a fixture test starts.
 */
#include "Tolm/TolmDocument.h"
#include "Tolm/TolmDocumentController.h"
#include "Tolm/TolmDocumentObject.h"
#include "Tolm/TolmSaveFormat.h"

#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

// Builds the bytes by hand, so the expected files do not depend on the encoder being tested. A
// character beyond U+FFFF arrives as two surrogates, written as two units: U+1F600 is D83D DE00
// and gives 3D D8 00 DE in little-endian order.
QByteArray utf16(const QString &text, bool littleEndian, bool mark)
{
    QByteArray bytes;
    if (mark)
        bytes += littleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    for (QChar c : text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        bytes.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return bytes;
}

class TolmDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller.prompts().presentError = [this](const QString &message, QWidget *) { errors << message; };
        UserDefaults::standard().remove(TolmSaveFormat::defaultsKey);
    }

    // The bytes are sure to be on disk only when the local QFile closes at the return. A failed
    // open is recorded as a test failure, but the path is still returned.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A file that cannot be opened gives an empty array, the same as an empty file.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared before the controller, so the folder is removed after the controller is destroyed.
    QTemporaryDir dir;
    TolmDocumentController controller;
    QStringList errors;
};

} // namespace

// Open through the document layer, change the text, save: the file comes back in its own
// encoding, mark and line endings, byte for byte.
TEST_F(TolmDocumentTest, SavesBackInTheEncodingAndLineEndingsItRead)
{
    struct Case
    {
        const char *name;
        QByteArray original;
        TextFileEncoding encoding;
        TolmDocument::LineEnding ending;
        QByteArray afterAppendingMore; // the file after "more\n" is added at the end
    };
    // The mixed row has two CRLF and one LF, so its LF is written as CRLF too. Its last line has
    // no break, so the added text joins it as "dmore". The empty row has no break to count and
    // gets line feeds.
    const Case cases[] = {
        {"utf8.md", "one\ntwo \xC3\xA9\n", TextFileEncoding::utf8, TolmDocument::LineEnding::lf,
         "one\ntwo \xC3\xA9\nmore\n"},
        {"bom.md", "\xEF\xBB\xBFone\ntwo\n", TextFileEncoding::utf8WithBOM, TolmDocument::LineEnding::lf,
         "\xEF\xBB\xBFone\ntwo\nmore\n"},
        {"le.md", utf16(QStringLiteral("one\n\u00E9\U0001F600\n"), true, true), TextFileEncoding::utf16LittleEndian,
         TolmDocument::LineEnding::lf, utf16(QStringLiteral("one\n\u00E9\U0001F600\nmore\n"), true, true)},
        {"be.md", utf16(QStringLiteral("one\ntwo\n"), false, true), TextFileEncoding::utf16BigEndian,
         TolmDocument::LineEnding::lf, utf16(QStringLiteral("one\ntwo\nmore\n"), false, true)},
        {"crlf.md", "one\r\ntwo\r\n", TextFileEncoding::utf8, TolmDocument::LineEnding::crlf,
         "one\r\ntwo\r\nmore\r\n"},
        {"cr.md", "one\rtwo\r", TextFileEncoding::utf8, TolmDocument::LineEnding::cr, "one\rtwo\rmore\r"},
        {"crlf16.md", utf16(QStringLiteral("a\r\nb\r\n"), true, true), TextFileEncoding::utf16LittleEndian,
         TolmDocument::LineEnding::crlf, utf16(QStringLiteral("a\r\nb\r\nmore\r\n"), true, true)},
        {"empty.md", "", TextFileEncoding::utf8, TolmDocument::LineEnding::lf, "more\n"},
        // A mixed file is written in the style it used most.
        {"mixed.md", "a\r\nb\r\nc\nd", TextFileEncoding::utf8, TolmDocument::LineEnding::crlf,
         "a\r\nb\r\nc\r\ndmore\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.original);
        auto opened = controller.openDocument(path, false);
        ASSERT_TRUE(opened.has_value());
        TolmDocumentObject *document = *opened;
        EXPECT_EQ(document->document().encoding, c.encoding);
        EXPECT_EQ(document->document().lineEnding, c.ending);
        // In memory the text holds line feeds and no mark, whatever the file had. The encoding and
        // the ending are kept beside it for saving.
        EXPECT_FALSE(document->text().contains(u'\r'));
        EXPECT_FALSE(document->text().startsWith(QChar(0xFEFF)));

        // Saving an unchanged uniform file changes no byte.
        if (QByteArray(c.name) != "mixed.md") {
            // The mixed file is left out because its single LF would come back as CRLF.
            EXPECT_EQ(document->document().fileContents(), c.original);
        }
        // The added break is a line feed even in the CR and CRLF rows; writing the file turns it
        // into the document's own ending.
        document->setText(document->text() + QStringLiteral("more\n"));
        EXPECT_TRUE(document->isEdited());
        EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::saved);
        EXPECT_FALSE(document->isEdited());
        EXPECT_EQ(read(path), c.afterAppendingMore);
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(TolmDocumentTest, UnmarkedUtf16IsRecognisedAndSavedWithItsMark)
{
    // Twelve units without a mark make 24 bytes; the saved form below has FF FE in front and is 26
    // bytes long.
    const QString path = write(QStringLiteral("plain16.txt"), utf16(QStringLiteral("hello\nworld\n"), true, false));
    auto opened = TolmDocument::read(path);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->text, QStringLiteral("hello\nworld\n"));
    EXPECT_EQ(opened->encoding, TextFileEncoding::utf16LittleEndian);
    // The encoding carries its byte-order mark, so the saved file gains one.
    EXPECT_EQ(opened->fileContents(), utf16(QStringLiteral("hello\nworld\n"), true, true));
}

TEST_F(TolmDocumentTest, ReadErrorsNameTheFileAndTheReason)
{
    QDir(dir.path()).mkdir(QStringLiteral("folder.md"));
    const QString folder = dir.filePath(QStringLiteral("folder.md"));
    // E9 opens a three-byte UTF-8 sequence but a space follows, and 28 cannot continue C3, so
    // these bytes are not valid UTF-8.
    const QString invalid = write(QStringLiteral("latin1.md"), "caf\xE9 \xC3\x28 bytes");
    const QString fifo = dir.filePath(QStringLiteral("pipe.md"));
    // Nothing writes to this pipe. A blocking open for reading would wait for a writer, so read
    // must refuse the pipe without one or the test hangs.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    struct Case { QString path; TolmDocument::Error::Code code; const char *reason; };
    const Case cases[] = {
        {folder, TolmDocument::Error::corruptFile, "isn\u2019t in the correct format"},
        {fifo, TolmDocument::Error::corruptFile, "isn\u2019t in the correct format"},
        {invalid, TolmDocument::Error::inapplicableStringEncoding, "text encoding of its contents"},
        {dir.filePath(QStringLiteral("missing.md")), TolmDocument::Error::noSuchFile, "no such file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto read = TolmDocument::read(c.path);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().code, c.code);
        const QString message = read.error().message();
        EXPECT_TRUE(message.contains(QFileInfo(c.path).fileName())) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
    }
    // Through the controller nothing opens and the alert carries the same sentence.
    EXPECT_EQ(controller.openDocumentPresentingErrors(invalid, false), nullptr);
    EXPECT_TRUE(controller.documents().isEmpty());
    // One alert also shows that the direct reads above raised none. The assertion stops the test
    // before first() could meet an empty list.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("\u201Clatin1.md\u201D")));
}

TEST_F(TolmDocumentTest, ContentTypesLeadWithTheNewDocumentFormat)
{
    struct Case { const char *stored; const char *first; };
    // The exact word "text" puts plain text first. No value, another letter case or an unknown
    // word leads with Markdown.
    const Case cases[] = {{nullptr, "text/markdown"}, {"markdown", "text/markdown"}, {"text", "text/plain"},
                          {"Text", "text/markdown"}, {"txt", "text/markdown"}};
    for (const Case &c : cases) {
        if (c.stored)
            UserDefaults::standard().setValue(TolmSaveFormat::defaultsKey, QString::fromLatin1(c.stored));
        else
            UserDefaults::standard().remove(TolmSaveFormat::defaultsKey);
        const QStringList writable = TolmDocument::writableContentTypes();
        EXPECT_EQ(writable.size(), 2);
        EXPECT_EQ(writable.first(), QString::fromLatin1(c.first));
        QStringList readable = TolmDocument::readableContentTypes();
        EXPECT_EQ(readable.first(), QString::fromLatin1(c.first));
        // removeDuplicates returns how many entries it dropped, so zero means that no type is
        // listed twice.
        EXPECT_EQ(readable.removeDuplicates(), 0);
        EXPECT_TRUE(readable.contains(QStringLiteral("text/plain")));
    }
    // The standard defaults outlive the fixture, so the last stored value must not stay for later
    // tests.
    UserDefaults::standard().remove(TolmSaveFormat::defaultsKey);
}

TEST(TolmDocumentLineEndings, DominantStyle)
{
    using L = TolmDocument::LineEnding;
    EXPECT_EQ(TolmDocument::dominantLineEnding(u""), L::lf);
    EXPECT_EQ(TolmDocument::dominantLineEnding(u"no breaks"), L::lf);
    // Two CRLF outnumber one LF.
    EXPECT_EQ(TolmDocument::dominantLineEnding(u"a\r\nb\nc\r\n"), L::crlf);
    EXPECT_EQ(TolmDocument::dominantLineEnding(u"a\r\nb\n"), L::lf); // a tie keeps line feeds
    EXPECT_EQ(TolmDocument::dominantLineEnding(u"a\rb\rc\n"), L::cr);
    // A CRLF pair counts as one break, so the four breaks here become four line feeds, not six.
    EXPECT_EQ(TolmDocument::withLineFeeds(u"a\r\nb\rc\n\r\n"), QStringLiteral("a\nb\nc\n\n"));
    EXPECT_EQ(TolmDocument::withLineEnding(u"a\nb\n", L::crlf), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(TolmDocument::withLineEnding(u"a\nb\n", L::cr), QStringLiteral("a\rb\r"));
}
