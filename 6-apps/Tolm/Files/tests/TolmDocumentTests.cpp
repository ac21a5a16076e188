/*
 * Drives a text document through reading, editing and saving with GoogleTest, and compares the
 * resulting bytes with expected ones. Text in memory uses line feeds alone, while the document
 * remembers encoding and line endings apart from it, so most checks replace the text and then look
 * at what fileContents or a save produces. Fixture tests work on real files in a temporary folder
 * and collect alerts in a list; the rest call the document's static functions on in-memory data.
 * Read failures, content types and content digests are checked as well.
 */
#include "Tolm/Files/TolmDocument.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Files/TolmSaveFormat.h"
#include "Platform/LineEndings.h"

#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <random>
#include <sys/stat.h>

namespace {

// Works on code units, not characters, so a surrogate pair is written as two units, each in the
// requested byte order. U+1F600 is D83D DE00 and comes out little-endian as 3D D8 00 DE.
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

// GoogleTest builds a new fixture for each test, so folder, controller and errors start fresh. The
// user defaults are shared by the whole process and do not, which is why SetUp clears the save
// format.
class TolmDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Alerts become strings in errors, so a test can assert that none was shown as well as
        // what one said.
        controller.prompts().presentError = [this](const QString &message, QWidget *) { errors << message; };
        UserDefaults::standard().remove(TolmSaveFormat::defaultsKey);
    }

    // The file is opened without text translation, so CR and LF reach the disk exactly as given.
    // QFile flushes and closes when it goes out of scope, before the caller opens the path. An
    // existing file of that name is overwritten.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A file that can't be opened gives an empty array, the same as an empty file. Callers here
    // compare with non-empty bytes, so a missing file still fails the check.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared before the controller, so it is destroyed after it; the folder and its files last
    // as long as the documents using them.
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
    // Plain literals become QByteArrays that end at the first zero byte, so the UTF-16 cases must
    // go through utf16(). In the mixed case CRLF leads two to one; "d" had no line break, so the
    // added text joins it as "dmore" and counts as a changed line.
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
        // A mixed file keeps each unchanged line's ending; the changed last line takes the style
        // used most.
        {"mixed.md", "a\r\nb\r\nc\nd", TextFileEncoding::utf8, TolmDocument::LineEnding::crlf,
         "a\r\nb\r\nc\ndmore\r\n"},
    };
    // Nothing closes a document between cases, so each case uses its own file name.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QString::fromLatin1(c.name), c.original);
        auto opened = controller.openDocument(path, false);
        ASSERT_TRUE(opened.has_value());
        TolmDocumentObject *document = *opened;
        EXPECT_EQ(document->document().encoding, c.encoding);
        EXPECT_EQ(document->document().lineEnding, c.ending);
        EXPECT_FALSE(document->text().contains(u'\r'));
        EXPECT_FALSE(document->text().startsWith(QChar(0xFEFF)));

        // Saving an unchanged file changes no byte.
        EXPECT_EQ(document->document().fileContents(), c.original);
        // The edit uses a line feed in every case; turning it into the file's style is left to the
        // save.
        document->setText(document->text() + QStringLiteral("more\n"));
        EXPECT_TRUE(document->isEdited());
        EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::saved);
        EXPECT_FALSE(document->isEdited());
        EXPECT_EQ(read(path), c.afterAppendingMore);
    }
    EXPECT_TRUE(errors.isEmpty());
}

// A file that mixes line endings: every line whose text is unchanged keeps its own ending
// through edits, new and changed lines take the style used most (here CRLF), and an edit that is
// undone leaves the file as it was, byte for byte.
TEST_F(TolmDocumentTest, MixedLineEndingsStayWhereTheTextIsUnchanged)
{
    // CRLF ends five lines, LF only "One" and CR only "Three", while "Last" has no ending. The odd
    // ones show whether an ending followed its own line.
    const QByteArray original = "# Title\r\n\r\nOne\nTwo\r\nThree\rFour\r\n\r\nLast";
    struct Case {
        const char *edit;
        QString text;
        QByteArray saved;
    };
    // Endings follow a line's text, not its position: "Three" moved to the top still ends in CR.
    // "Last" had no ending to keep, so once ended it takes CRLF.
    const Case cases[] = {
        {"none", QStringLiteral("# Title\n\nOne\nTwo\nThree\nFour\n\nLast"), original},
        {"line added", QStringLiteral("# Title\n\nOne\nNew\nTwo\nThree\nFour\n\nLast"),
         "# Title\r\n\r\nOne\nNew\r\nTwo\r\nThree\rFour\r\n\r\nLast"},
        {"line changed", QStringLiteral("# Title\n\nOne\nTwo!\nThree\nFour\n\nLast"),
         "# Title\r\n\r\nOne\nTwo!\r\nThree\rFour\r\n\r\nLast"},
        {"line removed", QStringLiteral("# Title\n\nTwo\nThree\nFour\n\nLast"),
         "# Title\r\n\r\nTwo\r\nThree\rFour\r\n\r\nLast"},
        {"lines moved", QStringLiteral("Three\n# Title\n\nOne\nTwo\nFour\n\nLast"),
         "Three\r# Title\r\n\r\nOne\nTwo\r\nFour\r\n\r\nLast"},
        {"last line ended", QStringLiteral("# Title\n\nOne\nTwo\nThree\nFour\n\nLast\n"),
         "# Title\r\n\r\nOne\nTwo\r\nThree\rFour\r\n\r\nLast\r\n"},
        {"everything new", QStringLiteral("a\nb"), "a\r\nb"},
    };
    const QString path = write(QStringLiteral("mixed.md"), original);
    auto opened = controller.openDocument(path, false);
    ASSERT_TRUE(opened.has_value());
    TolmDocumentObject *document = *opened;
    const QString unedited = document->text();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        document->setText(c.text);
        EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::saved);
        EXPECT_EQ(read(path), c.saved);
        // Undone and saved again: the file as it was.
        document->setText(unedited);
        // The preceding save may have removed the odd endings from disk; after "everything new"
        // the file is just "a\r\nb". Getting the original back therefore depends on the document
        // keeping the endings it first read, not those it last saved. It also gives the next case
        // the same starting point.
        EXPECT_EQ(document->save(), TolmDocumentObject::SaveResult::saved);
        EXPECT_EQ(read(path), original);
    }

    // The same in UTF-16 with lone CRs as the style used most.
    const QByteArray wide = utf16(QStringLiteral("a\rb\rc\r\nd\ne\r"), true, true);
    const std::expected<TolmDocument, TolmDocument::Error> decoded = TolmDocument::fromContents(wide);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->fileContents(), wide);
    TolmDocument edited = *decoded;
    // CR ends three lines, CRLF and LF one each, so the new X takes CR while c keeps CRLF and d
    // keeps LF.
    edited.text = QStringLiteral("a\nb\nc\nX\nd\ne\n");
    EXPECT_EQ(edited.fileContents(), utf16(QStringLiteral("a\rb\rc\r\nX\rd\ne\r"), true, true));

    // An empty line new after a CR line: a line feed there would make one CRLF of the two.
    const std::expected<TolmDocument, TolmDocument::Error> lf = TolmDocument::fromContents("One\rTwo\nThree\n");
    ASSERT_TRUE(lf.has_value());
    edited = *lf;
    edited.text = QStringLiteral("One\n\nTwo\nThree\n");
    // Line feeds lead two to one, so this is an exception to the most-used rule: the blank line
    // takes CR, and the file still reads as four lines rather than three.
    EXPECT_EQ(edited.fileContents(), "One\r\rTwo\nThree\n");
    EXPECT_TRUE(errors.isEmpty());
}

// Random mixed files under random line edits: the saved text always reads back as the edited
// text, lines untouched by the edits keep their endings, and undoing gives the file back.
TEST(TolmDocumentLineEndings, RandomEditsOfMixedFiles)
{
    // The fixed seed lets a failing round, printed with the message, be reproduced by running the
    // test again.
    std::mt19937 random(19);
    const QStringList words{QStringLiteral("alpha"), QStringLiteral("beta"), QString(), QStringLiteral("- item"),
                            QStringLiteral("gamma")};
    const QStringList endings{QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")};
    for (int round = 0; round < 200; ++round) {
        const int count = 1 + int(random() % 40);
        QString raw;
        QStringList lines;
        QStringList rawEndings;
        for (int i = 0; i < count; ++i) {
            // The digit keeps even the empty word from giving an empty line, so a CR ending is
            // never directly followed by a lone LF that would merge with it. Only 20 texts are
            // possible for up to 40 lines, so repeated lines are common and matching has to cope
            // with them.
            lines.append(words[random() % words.size()] + QString::number(random() % 4));
            rawEndings.append(endings[random() % endings.size()]);
            raw += lines.last() + rawEndings.last();
        }
        const std::expected<TolmDocument, TolmDocument::Error> read = TolmDocument::fromContents(raw.toUtf8());
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->fileContents(), raw.toUtf8()) << round;

        // One line replaced by a text no line has: every other line keeps its ending.
        TolmDocument edited = *read;
        const int changed = int(random() % count);
        QStringList now = lines;
        // Generated lines end in a digit, so this text matches none of them and must take the
        // most-used ending.
        now[changed] = QStringLiteral("changed");
        edited.text = now.join(u'\n') + u'\n';
        QString expected;
        for (int i = 0; i < count; ++i)
            expected += now[i] + (i == changed ? TolmDocument::withLineEnding(u"\n", read->lineEnding) : rawEndings[i]);
        EXPECT_EQ(QString::fromUtf8(edited.fileContents()), expected) << round;

        // A few random edits more, then undone.
        for (int e = 0; e < 3; ++e) {
            // The position may equal the size, which is valid for inserting at the end; removal
            // clamps it to the last index. Inserted words carry no digit, so blank lines can now
            // appear after a CR.
            const qsizetype at = qsizetype(random() % (now.size() + 1));
            if (random() % 2 && !now.isEmpty())
                now.removeAt(std::min(at, now.size() - 1));
            else
                now.insert(at, words[random() % words.size()]);
        }
        edited.text = now.join(u'\n');
        // With repeated lines and several edits the exact endings are not predicted here. Reading
        // the bytes back as the same text shows that no break was lost, added or merged with its
        // neighbour.
        EXPECT_EQ(LineEndings::withLineFeeds(QString::fromUtf8(edited.fileContents())), edited.text) << round;
        edited.text = read->text;
        EXPECT_EQ(edited.fileContents(), raw.toUtf8()) << round;
    }
}

// Here even an unedited document does not give back its own bytes: the 24 bytes read become 26
// with the mark.
TEST_F(TolmDocumentTest, UnmarkedUtf16IsRecognisedAndSavedWithItsMark)
{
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
    // Not valid UTF-8: E9 starts a three-byte sequence but a space follows, and C3 needs a
    // continuation byte but gets 28.
    const QString invalid = write(QStringLiteral("latin1.md"), "caf\xE9 \xC3\x28 bytes");
    const QString fifo = dir.filePath(QStringLiteral("pipe.md"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
    // read has to refuse it without waiting, or the test would hang.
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
    // The direct reads above report through their return value, so the single alert comes from the
    // controller. The check is fatal because first() needs a non-empty list.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("\u201Clatin1.md\u201D")));
}

TEST_F(TolmDocumentTest, ContentTypesLeadWithTheNewDocumentFormat)
{
    struct Case { const char *stored; const char *first; };
    // A null entry means the key is absent. "Text" and "txt" show that the match is exact: neither
    // selects plain text, and both fall back to Markdown.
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
        // removeDuplicates returns how many entries it removed, so zero means the list had no
        // repeats.
        EXPECT_EQ(readable.removeDuplicates(), 0);
        EXPECT_TRUE(readable.contains(QStringLiteral("text/plain")));
    }
    // Tests without the fixture don't run SetUp, so the shared setting is cleared here too.
    UserDefaults::standard().remove(TolmSaveFormat::defaultsKey);
}

TEST(TolmDocumentLineEndings, DominantStyle)
{
    using L = TolmDocument::LineEnding;
    EXPECT_EQ(TolmDocument::dominantLineEnding(u""), L::lf);
    EXPECT_EQ(TolmDocument::dominantLineEnding(u"no breaks"), L::lf);
    // CRLF counts as one break, giving two against one LF. Counting the LF inside each pair as
    // well would make line feeds win.
    EXPECT_EQ(TolmDocument::dominantLineEnding(u"a\r\nb\nc\r\n"), L::crlf);
    EXPECT_EQ(TolmDocument::dominantLineEnding(u"a\r\nb\n"), L::lf); // a tie keeps line feeds
    EXPECT_EQ(TolmDocument::dominantLineEnding(u"a\rb\rc\n"), L::cr);
    EXPECT_EQ(TolmDocument::withLineEnding(u"a\nb\n", L::crlf), QStringLiteral("a\r\nb\r\n"));
    EXPECT_EQ(TolmDocument::withLineEnding(u"a\nb\n", L::cr), QStringLiteral("a\rb\r"));
}

// Versions differ in their digests whenever their contents differ, a single unit or the length
// included, and equal contents give equal digests wherever they are stored.
TEST(TolmDocumentDigest, TellsContentsApart)
{
    QString text(70000, u'a');
    const QByteArray digest = TolmDocument::digest(QStringView(text));
    // Building from pointer and length forces a separate buffer; a plain QString copy would share
    // the first one's storage and prove nothing about location.
    EXPECT_EQ(TolmDocument::digest(QStringView(QString(text.constData(), text.size()))), digest);
    // One unit shorter, one longer, one changed in the middle, one changed at the start, and
    // empty. U+0161 has the same low byte as "a" (61), so a digest that ignored high bytes would
    // miss that change.
    const QList<QString> others{text.left(text.size() - 1), text + u'a', QString(text).replace(35000, 1, QStringLiteral("b")),
                                QString(text).replace(0, 1, QStringLiteral("\u0161")), QString()};
    for (const QString &other : others)
        EXPECT_NE(TolmDocument::digest(QStringView(other)), digest) << other.size();
    // The explicit length makes the second view hold one zero byte, where the first is empty, so
    // only the length tells them apart.
    EXPECT_NE(TolmDocument::digest(QByteArrayView("")), TolmDocument::digest(QByteArrayView("\0", 1)));
}
