/*
 * Checks when an open document that already shows the text another program wrote may be marked as
 * in step with its file. Each case starts from a fixture whose document counts as edited and as
 * changed on disk, then calls the synchronizer directly or through the event loop. The direct
 * cases vary one input at a time, so a false result points to the check that refused it.
 */
#include "Tolm/Files/TolmDiskSynchronization.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Files/TolmSaveFormat.h"

#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A failed assertion returns from this helper only, so the calling test or constructor carries on.
void write(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(TestSupport::writeFile(path, bytes));
}

// Member order matters: `path` is built from `dir`, and `document` is destroyed before the folder
// is removed. `adopted` is declared last, yet it is ready for the constructor body because all
// member initializers run first.
struct Fixture
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("note.md"));
    std::unique_ptr<TolmDocumentObject> document;

    // A document read from a file in `encoding` and `ending`, then reloaded with `adopted` after
    // another program wrote it in the same form.
    explicit Fixture(TextFileEncoding encoding = TextFileEncoding::utf8,
                     TolmDocument::LineEnding ending = TolmDocument::LineEnding::lf)
    {
        const TolmDocument original{QStringLiteral("one\ntwo\n"), encoding, ending};
        write(path, original.fileContents());
        document = std::make_unique<TolmDocumentObject>(original, path, TolmSaveFormat::markdownType, nullptr,
                                                        original.fileContents());
        TolmDocument theirs = original;
        theirs.text = adopted;
        write(path, theirs.fileContents());
        // The document was built with the bytes of "one\ntwo\n", so this both marks it edited and
        // leaves its known contents behind those now on disk.
        document->setText(adopted);
    }
    const QString adopted = QStringLiteral("caf\u00E9\nthree\n");
};

} // namespace

TEST(TolmDiskSynchronization, AReloadedDocumentIsInStepWithItsFileInEveryEncoding)
{
    using E = TolmDocument::LineEnding;
    const std::pair<TextFileEncoding, E> forms[] = {
        {TextFileEncoding::utf8, E::lf},          {TextFileEncoding::utf8, E::crlf},
        {TextFileEncoding::utf8WithBOM, E::lf},   {TextFileEncoding::utf16LittleEndian, E::lf},
        {TextFileEncoding::utf16BigEndian, E::cr}, {TextFileEncoding::utf16LittleEndian, E::crlf},
    };
    for (const auto &[encoding, ending] : forms) {
        SCOPED_TRACE(encoding.rawValue().toStdString() + " " + std::to_string(int(ending)));
        Fixture f(encoding, ending);
        // Both flags must be set beforehand, or finding them cleared below would prove nothing.
        ASSERT_TRUE(f.document->isEdited());
        ASSERT_TRUE(f.document->hasChangedOnDisk());
        EXPECT_TRUE(TolmDiskSynchronization::synchronize(f.document.get(), f.path, f.adopted, f.adopted));
        EXPECT_FALSE(f.document->isEdited());
        EXPECT_FALSE(f.document->hasChangedOnDisk());
        EXPECT_EQ(f.document->fileModificationDate(), QFileInfo(f.path).lastModified());
    }
}

TEST(TolmDiskSynchronization, NothingChangesUnlessWindowDocumentAndFileStillAgree)
{
    {
        Fixture f;
        // Document and file agree here; only the last argument differs, by one character.
        EXPECT_FALSE(TolmDiskSynchronization::synchronize(f.document.get(), f.path, f.adopted, f.adopted + u'x'));
        EXPECT_TRUE(f.document->isEdited());
    }
    {
        Fixture f;
        // Document and both passed texts still agree, but the file now holds a third text.
        write(f.path, "replaced again\n");
        EXPECT_FALSE(TolmDiskSynchronization::synchronize(f.document.get(), f.path, f.adopted, f.adopted));
        EXPECT_TRUE(f.document->isEdited());
    }
    {
        Fixture f;
        EXPECT_FALSE(TolmDiskSynchronization::synchronize(f.document.get(), f.path + u'2', f.adopted, f.adopted));
        EXPECT_FALSE(TolmDiskSynchronization::acknowledgeDiskVersion(f.document.get(), f.path + u'2'));
        EXPECT_FALSE(TolmDiskSynchronization::synchronize(nullptr, f.path, f.adopted, f.adopted));
    }
}

TEST(TolmDiskSynchronization, ScheduledCheckRunsOneTurnLaterAndReadsTheEditorThen)
{
    Fixture f;
    QString editor = f.adopted;
    // The lambda captures `editor` by reference, so its value counts when the check runs, not when
    // it is scheduled.
    TolmDiskSynchronization::schedule(f.document.get(), f.path, f.adopted, [&] { return editor; });
    EXPECT_TRUE(f.document->isEdited()); // not yet
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.document->isEdited());

    Fixture typed;
    TolmDiskSynchronization::schedule(typed.document.get(), typed.path, typed.adopted, [&] { return editor; });
    // Changed after scheduling but before events are processed, so the pending check sees a longer
    // text than the adopted one and leaves the document edited.
    editor += QStringLiteral("typed meanwhile");
    QCoreApplication::processEvents();
    EXPECT_TRUE(typed.document->isEdited());

    Fixture closed;
    TolmDiskSynchronization::schedule(closed.document.get(), closed.path, closed.adopted, [&] { return closed.adopted; });
    closed.document.reset();
    QCoreApplication::processEvents(); // the document is gone: nothing to do, nothing crashes
}

TEST(TolmDiskSynchronization, AcknowledgingKeepsTheEditsAndOnlyTheVersionThatWasKept)
{
    Fixture f;
    f.document->setText(QStringLiteral("mine\n"));
    // The default fixture is UTF-8 with LF endings, so these 12 bytes equal the file's contents
    // exactly.
    const QByteArray kept = f.adopted.toUtf8();
    EXPECT_FALSE(TolmDiskSynchronization::acknowledgeDiskVersion(f.document.get(), f.path, QByteArray("other")));
    EXPECT_TRUE(f.document->hasChangedOnDisk());
    EXPECT_TRUE(TolmDiskSynchronization::acknowledgeDiskVersion(f.document.get(), f.path, kept));
    EXPECT_FALSE(f.document->hasChangedOnDisk());
    EXPECT_TRUE(f.document->isEdited());
}
