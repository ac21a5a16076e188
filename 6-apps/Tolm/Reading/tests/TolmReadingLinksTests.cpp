/*
 * Checks where a clicked link may lead and what happens when its file can't be read.
 * TolmLinkDestination turns a link into an address or refuses it, TolmReadingView::route sends a
 * click either to a heading in the page or to a handler, and TolmReadingView::open does the last
 * check before the desktop gets the address. The hooks to the desktop, the file probe and the
 * folder notice are shared by the whole process, so the fixture resets them after each of its
 * tests.
 */
#include "Tolm/Files/TolmFileProbe.h"
#include "Tolm/Files/TolmFolderAccess.h"
#include "Tolm/Reading/TolmLinkDestination.h"
#include "Tolm/Reading/TolmReadingView.h"

#include "MarkdownReading/MarkdownHeadingLinks.h"


#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QAbstractButton>
#include <QMessageBox>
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
        // The opener captures this fixture, so it has to be removed before the fixture is
        // destroyed.
        TolmReadingView::setDesktopOpener([this](const QUrl &url) { opened.append(url); });
    }
    void TearDown() override
    {
        // Empty functions take the test's own hooks out again. The hooks capture locals of a test
        // body by reference, and those are gone by now, so a hook left in place would write to
        // dead variables in the next test.
        TolmReadingView::setDesktopOpener({});
        TolmFileProbe::setForTesting({});
        TolmFolderAccess::shared().setPresenter({});
        TolmFolderAccess::shared().setFolderOpener({});
    }

    // Addresses in the order they were handed over; the tests compare the whole list, so an extra
    // one fails as well.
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
    // Web and mail links need no saved document. A relative link does: from /home/w/D/doc.md,
    // "../up.md" drops D and gives /home/w/up.md. Absolute paths, hosts and file addresses are
    // refused even for a saved document, and a bare "#part" has no destination here because
    // route() handles it.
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
        // An unsaved document passes no address, which leaves relative links nothing to start
        // from.
        const auto destination = TolmLinkDestination::resolve(QUrl(QString::fromUtf8(c.link)),
                                                              c.saved ? document : std::nullopt);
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
    // Makes a one-byte file with the given permissions and returns its address. The permissions
    // are set last, after the content is written.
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
    // This file has no execute permission, so its refusal can't come from the check that stops
    // run.sh.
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
    // Two of the eight calls get through: the readable document and the https address. The
    // program, the launcher, the folder, the missing file and the other two schemes add nothing.
    EXPECT_EQ(opened, (QList<QUrl>{document, QUrl(u"https://example.org"_qs)}));
}

TEST_F(ReadingLinks, RefusedFileSaysWhyAndOffersItsFolder)
{
    const QString file = u"/srv/locked/notes/next.md"_qs;
    // The probe answers for the file system, so none of these paths has to exist: one file is
    // refused, any other path is missing.
    TolmFileProbe::setForTesting([&](const QString &path) {
        if (path == file)
            return TolmFileProbe::Outcome{EACCES, false, false};
        return TolmFileProbe::Outcome{ENOENT, false, false};
    });
    QList<TolmFolderAccess::Notice> told;
    bool showFolder = false;
    // Replies at once, inside the call, so the result can be checked right after open() returns.
    // The answer is read from showFolder at that moment, which lets the test change it between
    // calls.
    TolmFolderAccess::shared().setPresenter([&](const TolmFolderAccess::Notice &notice, auto reply) {
        told.append(notice);
        reply(showFolder);
    });
    QStringList shown;
    TolmFolderAccess::shared().setFolderOpener([&](const QString &folder) { shown.append(folder); });

    // Dismissed: nothing opens and nothing is granted.
    TolmReadingView::open(QUrl::fromLocalFile(file));
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().folder, u"/srv/locked/notes"_qs);
    // The message names the last part of the folder's path, while the notice carries the full path
    // for the file manager.
    EXPECT_EQ(told.first().message, u"The files in “notes” can't be read because of the folder's permissions."_qs);
    EXPECT_TRUE(shown.isEmpty());

    // Asked to see the folder: the file manager shows it; the file still does not open.
    showFolder = true;
    TolmReadingView::open(QUrl::fromLocalFile(file));
    EXPECT_EQ(shown, QStringList{u"/srv/locked/notes"_qs});
    EXPECT_TRUE(opened.isEmpty());

    // A missing file says nothing.
    TolmReadingView::open(QUrl::fromLocalFile(u"/srv/locked/gone.md"_qs));
    // The count is still 2 from the two refused opens, so the missing file added no notice.
    EXPECT_EQ(told.size(), 2);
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
    // Front matter is not a block, so "Start" is 0, "Body" is 1 and "Next" is 2.
    EXPECT_EQ(headingLinks.request()->blockID, 2);
    // Locations count from the body after the front matter, which puts the first heading at 0.
    EXPECT_EQ(TolmReadingView::pageBlocks(text).first().location, 0);

    TolmReadingView::route(QUrl(u"other.md#x"_qs), headingLinks, blocks, fileURL, openLink);
    TolmReadingView::route(QUrl(u"varne://tag/x"_qs), headingLinks, blocks, fileURL, openLink);
    TolmReadingView::route(QUrl(u"http://example.org"_qs), headingLinks, blocks, fileURL, openLink);
    // The relative link is resolved beside /d/doc.md and keeps its "#x". The in-page link and the
    // tag address are not handed over.
    EXPECT_EQ(handed, (QList<QUrl>{QUrl(u"file:///d/other.md#x"_qs), QUrl(u"http://example.org"_qs)}));
}

TEST(TolmFolderAccess, TheNoticeIsAnAlertWithTheFolderButton)
{
    // A separate object without a presenter, so explain() shows its real message box.
    TolmFolderAccess access;
    QStringList shown;
    access.setFolderOpener([&](const QString &folder) { shown.append(folder); });
    access.explain(u"/data/pics/a.png"_qs);
    QMessageBox *box = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Checks visibility too, because a closed box can still be among the top-level widgets
        // until it is deleted.
        if (auto *found = qobject_cast<QMessageBox *>(top); found && found->isVisible())
            box = found;
    }
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), u"The files in “pics” can't be read because of the folder's permissions."_qs);
    QAbstractButton *show = nullptr;
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == TolmFolderAccess::showFolderTitle())
            show = button;
    }
    ASSERT_TRUE(show);
    // The box is still open when explain() returns, so its button can be clicked from here,
    // without an event loop of its own.
    show->click();
    EXPECT_EQ(shown, QStringList{u"/data/pics"_qs});
}

} // namespace
