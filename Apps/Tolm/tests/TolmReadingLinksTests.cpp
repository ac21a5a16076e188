/*
 * Checks where a link in the reading page may lead and how access to a folder is asked for and
 * remembered. A link is resolved against the document's address, then opening it decides whether
 * the address goes to the desktop, and a file that the system refuses leads to a question for its
 * folder. The fixture collects opened addresses in a list, and tests set the file probe's and the
 * folder chooser's answers where they need them. These hooks are shared by the whole process, so
 * they are reset after use.
 */
#include "Tolm/TolmFileProbe.h"
#include "Tolm/TolmFolderAccess.h"
#include "Tolm/TolmLinkDestination.h"
#include "Tolm/TolmReadingView.h"

#include "MarkdownReading/MarkdownHeadingLinks.h"

#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

namespace {

// Records what would have gone to the desktop, and stands in for the file system's answers.
class ReadingLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TolmReadingView::setDesktopOpener([this](const QUrl &url) { opened.append(url); });
    }
    void TearDown() override
    {
        // The hooks outlive a test and may hold references into it, so they are replaced with
        // empty functions before another test can call them.
        TolmReadingView::setDesktopOpener({});
        TolmFileProbe::setForTesting({});
        TolmFolderAccess::shared().setFolderChooser({});
    }

    QList<QUrl> opened;
};

TEST_F(ReadingLinks, Destinations)
{
    const std::optional<QUrl> document = QUrl::fromLocalFile(u"/home/w/D/doc.md"_qs);
    struct Case {
        const char *link;
        bool saved;
        const char *destination; // nullptr: not followed
    };
    // Web and mail links pass in any letter case and without a saved document. A relative path
    // needs one: "../up.md" from /home/w/D gives /home/w/up.md. Absolute paths, host shares, a
    // bare fragment and the file, javascript and varne schemes are not followed.
    const Case cases[] = {
        {"HTTPS://example.org/a", false, "HTTPS://example.org/a"},
        {"MailTo:me@example.org", false, "MailTo:me@example.org"},
        {"varne://note/Some%20note", true, nullptr},
        {"varne://tag/idea", true, nullptr},
        {"file:///etc/passwd", true, nullptr},
        {"javascript:alert(1)", true, nullptr},
        {"notes/next.md", true, "file:///home/w/D/notes/next.md"},
        {"../up.md", true, "file:///home/w/up.md"},
        {"my%20file.md", true, "file:///home/w/D/my file.md"},
        {"notes/next.md", false, nullptr},
        {"/etc/passwd", true, nullptr},
        {"//host/share", true, nullptr},
        {"#part", true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        const auto destination = TolmLinkDestination::resolve(QUrl(QString::fromUtf8(c.link)),
                                                              c.saved ? document : std::nullopt);
        // Both sides are QUrl values, for which a space and %20 in a path are the same, so the
        // "my%20file.md" row matches.
        if (c.destination)
            EXPECT_EQ(destination, QUrl(QString::fromUtf8(c.destination)));
        else
            EXPECT_EQ(destination, std::nullopt);
    }
}

TEST_F(ReadingLinks, OpensOnlyDocumentsAndAllowedSchemes)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    auto write = [&](const QString &name, QFileDevice::Permissions permissions) {
        QFile file(folder + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        file.setPermissions(permissions);
        return QUrl::fromLocalFile(file.fileName());
    };
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QUrl document = write(u"next.md"_qs, readable);
    const QUrl program = write(u"run.sh"_qs, readable | QFileDevice::ExeOwner);
    // Has no execute permission, so it must be refused on other grounds than the script above.
    const QUrl launcher = write(u"app.desktop"_qs, readable);
    QDir(folder).mkdir(u"sub"_qs);

    TolmReadingView::open(document);
    TolmReadingView::open(program);
    TolmReadingView::open(launcher);
    TolmReadingView::open(QUrl::fromLocalFile(folder + u"/sub"_qs));
    TolmReadingView::open(QUrl::fromLocalFile(folder + u"/missing.md"_qs));
    TolmReadingView::open(QUrl(u"https://example.org"_qs));
    TolmReadingView::open(QUrl(u"ftp://example.org"_qs));
    TolmReadingView::open(QUrl(u"varne://note/x"_qs));
    // Two of the eight addresses get through. The folder, the missing file, the script, the
    // launcher and the ftp and varne links leave no trace.
    EXPECT_EQ(opened, (QList<QUrl>{document, QUrl(u"https://example.org"_qs)}));
}

TEST_F(ReadingLinks, RefusedFileAsksForItsFolder)
{
    const QString file = u"/srv/locked/notes/next.md"_qs;
    bool granted = false;
    // Refuses this one file until granted is set and answers success for any other path.
    TolmFileProbe::setForTesting([&](const QString &path) {
        if (path == file && !granted)
            return TolmFileProbe::Outcome{EACCES, false, false};
        return TolmFileProbe::Outcome{0, true, false};
    });
    QList<TolmFolderAccess::Question> asked;
    std::optional<QString> answer;
    TolmFolderAccess::shared().setFolderChooser([&](const TolmFolderAccess::Question &question, auto reply) {
        asked.append(question);
        // Set before the reply, because the file may be probed again as soon as the answer
        // arrives.
        granted = answer.has_value();
        reply(answer);
    });

    // Cancelled: nothing opens.
    TolmReadingView::open(QUrl::fromLocalFile(file));
    ASSERT_EQ(asked.size(), 1);
    // The suggestion is the folder that directly holds the file; the second round shows that a
    // higher one will do.
    EXPECT_EQ(asked.first().suggestedFolder, u"/srv/locked/notes"_qs);
    EXPECT_EQ(asked.first().prompt, u"Allow Access"_qs);
    EXPECT_TRUE(opened.isEmpty());

    // A folder above it: the file opens.
    answer = u"/srv/locked"_qs;
    TolmReadingView::open(QUrl::fromLocalFile(file));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(file)});

    // A missing file asks nothing.
    TolmFileProbe::setForTesting([](const QString &) { return TolmFileProbe::Outcome{ENOENT, false, false}; });
    TolmReadingView::open(QUrl::fromLocalFile(u"/srv/locked/gone.md"_qs));
    // The two questions are the cancelled one and the granted one; the missing file added none.
    EXPECT_EQ(asked.size(), 2);
}

TEST_F(ReadingLinks, RouteOfAClickInThePage)
{
    MarkdownHeadingLinks headingLinks;
    const QString text = u"---\ntitle: T\n---\n# Start\n\nBody\n\n## Next\n"_qs;
    const auto blocks = [&] { return TolmReadingView::pageBlocks(text); };
    const std::optional<QUrl> fileURL = QUrl::fromLocalFile(u"/d/doc.md"_qs);
    QList<QUrl> handed;
    const auto openLink = [&](const QUrl &url) { handed.append(url); };

    TolmReadingView::route(QUrl(u"#next"_qs), headingLinks, blocks, fileURL, openLink);
    ASSERT_TRUE(headingLinks.request());
    // Start, Body and Next are numbered from zero, so "#next" finds block 2. The front matter
    // takes no number.
    EXPECT_EQ(headingLinks.request()->blockID, 2);
    // The first block is at 0 although the front matter fills the first 17 characters of the text.
    EXPECT_EQ(TolmReadingView::pageBlocks(text).first().location, 0);

    TolmReadingView::route(QUrl(u"other.md#x"_qs), headingLinks, blocks, fileURL, openLink);
    TolmReadingView::route(QUrl(u"varne://tag/x"_qs), headingLinks, blocks, fileURL, openLink);
    TolmReadingView::route(QUrl(u"http://example.org"_qs), headingLinks, blocks, fileURL, openLink);
    // The relative link is resolved beside the document and keeps its fragment. The heading link
    // is missing here because it went to headingLinks, and the varne link because it is not
    // followed.
    EXPECT_EQ(handed, (QList<QUrl>{QUrl(u"file:///d/other.md#x"_qs), QUrl(u"http://example.org"_qs)}));
}

TEST(TolmFolderAccess, GrantsAreKeptOnceAndBounded)
{
    QTemporaryDir root;
    UserDefaults defaults(u"tolm-folder-access-test"_qs);
    // Named defaults can keep values from an earlier run, so the list is cleared before the store
    // reads it.
    defaults.setValue(TolmFolderAccess::key, QVariant());
    TolmFolderAccess access(defaults);
    int raised = 0;
    QObject::connect(&access, &TolmFolderAccess::generationChanged, [&] { ++raised; });

    const QString a = root.path() + u"/a"_qs;
    QDir(root.path()).mkdir(u"a"_qs);
    access.remember(a);
    // Another spelling of the same folder: "/a/./x/.." cleans to "/a" even though x does not
    // exist.
    access.remember(root.path() + u"/a/./x/.."_qs);
    EXPECT_EQ(access.folders(), QStringList{a});
    // The list holds the folder once, but the second grant still raises the generation, so
    // listeners hear of it.
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(access.generation(), 2);
    EXPECT_EQ(defaults.arrayValue(TolmFolderAccess::key), (QVariantList{a}));

    // With the first folder these make 25 grants. The store keeps 24, so the oldest, a, drops out.
    for (int i = 0; i < 24; ++i) {
        QDir(root.path()).mkdir(QString::number(i));
        access.remember(root.path() + u'/' + QString::number(i));
    }
    EXPECT_EQ(access.folders().size(), 24);
    EXPECT_FALSE(access.folders().contains(a));
    EXPECT_EQ(defaults.arrayValue(TolmFolderAccess::key)->size(), 24);

    // A new store restores the grants; folders that are gone are dropped from the stored list.
    QDir(root.path() + u"/3"_qs).removeRecursively();
    TolmFolderAccess restored(defaults);
    EXPECT_EQ(restored.folders().size(), 23);
    // Restoring is not a new grant, so the count starts at zero even though the stored list was
    // shortened to 23.
    EXPECT_EQ(restored.generation(), 0);
    EXPECT_EQ(defaults.arrayValue(TolmFolderAccess::key)->size(), 23);

    // A stored value of another shape restores nothing and stays.
    defaults.setValue(TolmFolderAccess::key, QVariantList{1, 2});
    TolmFolderAccess other(defaults);
    EXPECT_TRUE(other.folders().isEmpty());
    EXPECT_EQ(defaults.arrayValue(TolmFolderAccess::key), (QVariantList{1, 2}));
}

TEST(TolmFolderAccess, RequestAnswersWhetherTheFileIsReadableNow)
{
    UserDefaults defaults(u"tolm-folder-request-test"_qs);
    defaults.setValue(TolmFolderAccess::key, QVariant());
    TolmFolderAccess access(defaults);
    std::optional<QString> answer;
    access.setFolderChooser([&](const TolmFolderAccess::Question &question, auto reply) {
        EXPECT_EQ(question.message, u"This document refers to files in “pics”. Tolm can open them once you allow "
                                    u"access to that folder. Choose it, or a folder that contains it."_qs);
        reply(answer);
    });
    // The probe calls any file readable, so the false results below come from the folder choice
    // and not from the file system.
    TolmFileProbe::setForTesting([](const QString &) { return TolmFileProbe::Outcome{0, true, false}; });
    QList<bool> results;
    const QString file = u"/data/pics/a.png"_qs;
    access.requestFolder(file, [&](bool ok) { results.append(ok); });
    answer = u"/data/other"_qs; // a sibling: remembered, but no answer for the file
    access.requestFolder(file, [&](bool ok) { results.append(ok); });
    answer = u"/data"_qs;
    access.requestFolder(file, [&](bool ok) { results.append(ok); });
    // No fixture resets the probe here, so the test does it itself.
    TolmFileProbe::setForTesting({});
    EXPECT_EQ(results, (QList<bool>{false, false, true}));
    // The cancelled request adds nothing, and the folders stand in the order they were granted.
    EXPECT_EQ(access.folders(), (QStringList{u"/data/other"_qs, u"/data"_qs}));
}

TEST(TolmFolderAccess, AsksWithTheFolderDialog)
{
    QTemporaryDir root;
    QDir(root.path()).mkdir(u"pics"_qs);
    UserDefaults defaults(u"tolm-folder-dialog-test"_qs);
    defaults.setValue(TolmFolderAccess::key, QVariant());
    TolmFolderAccess access(defaults);
    const QString suggested = root.path() + u"/pics"_qs;
    // Stays empty until the request is answered, which tells "not yet" from "no".
    std::optional<bool> answer;
    // No window is open: the panel stands alone.
    access.requestFolder(suggested + u"/a.png"_qs, [&](bool ok) { answer = ok; });
    QFileDialog *dialog = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<QFileDialog *>(top))
            dialog = found;
    }
    // Found right after the request, so asking does not block; the answer comes when the dialog
    // closes.
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->directory().absolutePath(), suggested);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), u"Allow Access"_qs);
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
    EXPECT_FALSE(answer);
    dialog->reject();
    // Rejecting the dialog must answer the request with false, so the caller is not left waiting,
    // and no folder is remembered.
    EXPECT_EQ(answer, false);
    EXPECT_TRUE(access.folders().isEmpty());
}

TEST(TolmFolderAccess, Covers)
{
    QTemporaryDir root;
    QDir(root.path()).mkpath(u"real/inner"_qs);
    QFile::link(root.path() + u"/real"_qs, root.path() + u"/link"_qs);
    // Whole path components are compared, so /a/b does not cover /a/bc, while a folder covers
    // itself. A final slash and ".." make no difference. In the last row the folder is named
    // through a symbolic link and the file through the real path, so the link has to be resolved,
    // although x.png itself does not exist.
    const struct {
        QString folder;
        QString file;
        bool covers;
    } cases[] = {
        {u"/a/b"_qs, u"/a/b/c.png"_qs, true},
        {u"/a/b/"_qs, u"/a/b/c/d.png"_qs, true},
        {u"/a/b"_qs, u"/a/b"_qs, true},
        {u"/a/b"_qs, u"/a/bc/d.png"_qs, false},
        {u"/a/b/../b"_qs, u"/a/b/c.png"_qs, true},
        {root.path() + u"/link"_qs, root.path() + u"/real/inner/x.png"_qs, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TolmFolderAccess::folderCovers(c.folder, c.file), c.covers) << c.folder.toStdString();
}

} // namespace
