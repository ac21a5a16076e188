/*
 * Checks the ways a request to open something reaches a vault or a note: varne addresses, stored
 * folder bookmarks, and files or folders handed over as URLs. An address is parsed into a request
 * value, or into nothing when it is unusable, and written addresses are parsed again to compare. A
 * bookmark is made from a folder and resolved later, so one test moves, replaces and deletes the
 * folder in between. Routing classifies URLs with a function passed in, turns the list into
 * actions in the same order, then picks out the folder to open.
 */
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "Platform/Files.h"
#include "VarneNotes/Vault/VarneURL.h"
#include "VarneNotes/Vault/VaultBookmarkAccess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>
#include <sys/stat.h>

namespace {
QUrl strict(const char *address)
{
    return QUrl(QString::fromUtf8(address), QUrl::StrictMode);
}
} // namespace

TEST(VaultURL, ReadsTheRequestedName)
{
    // Scheme and host ignore case, while the query key does not. A name with a slash is refused,
    // and surrounding spaces go. Text is decoded once more after QUrl's own decoding:
    // %2520Work%2520 becomes %20Work%20, then Work with spaces that are trimmed. A bare ?name
    // without a value leaves the path in charge.
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"varne://vault/My%20Notes", u"My Notes"_qs},
        {"VARNE://Vault/Work", u"Work"_qs},
        {"varne://vault?name=%20Work%20", u"Work"_qs},
        {"varne://vault/Other?name=Work", u"Work"_qs},
        {"varne://vault?name=a/b", std::nullopt},
        {"varne://vault/Other?name=a%2Fb", std::nullopt}, // the query wins even when it names nothing
        {"varne://vault/", std::nullopt},
        {"varne://vault", std::nullopt},
        {"varne://vault?Name=Work", std::nullopt},
        {"varne://vault/Other?name", u"Other"_qs},
        {"varne://vault/%2520Work%2520", u"Work"_qs},
        {"https://vault/Work", std::nullopt},
        {"varne://note/Work", std::nullopt},
    };
    for (const auto &[address, name] : cases)
        EXPECT_EQ(VaultURL::requestedName(strict(address)), name) << address;
}

TEST(VaultURL, MatchesNames)
{
    EXPECT_EQ(VaultURL::match(u"Notes"_qs, {u"Notes"_qs, u"notes"_qs}), 0);
    // Both names match when case is ignored, and an ambiguous request picks neither.
    EXPECT_EQ(VaultURL::match(u"notes"_qs, {u"Notes"_qs, u"NOTES"_qs}), std::nullopt);
    EXPECT_EQ(VaultURL::match(u"Cafe"_qs, {u"Work"_qs, u"Café"_qs}), 1);
    EXPECT_EQ(VaultURL::match(u"Home"_qs, {u"Work"_qs}), std::nullopt);
}

TEST(VaultBookmarkAccess, ResolvesLabelsAndNoticesReplacedFolders)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"My Vault"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto bookmark = VaultBookmarkAccess::make(folder);
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(VaultBookmarkAccess::label(*bookmark), std::pair(u"My Vault"_qs, folder));
    EXPECT_EQ(VaultBookmarkAccess::resolve(*bookmark), (VaultBookmarkAccess::Resolved{folder, false}));

    // Another folder put in its place is found, but stale.
    ASSERT_TRUE(QDir().rename(folder, dir.filePath(u"Moved"_qs)));
    // The first folder still exists under its new name, so the new one cannot share its identity
    // on disk. The bookmark goes by path and flags the difference.
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_EQ(VaultBookmarkAccess::resolve(*bookmark), (VaultBookmarkAccess::Resolved{folder, true}));
    // With nothing at the old path, resolving fails; the moved original is not searched for.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_FALSE(VaultBookmarkAccess::resolve(*bookmark));

    EXPECT_FALSE(VaultBookmarkAccess::make(VaultTest::write(dir.path(), u"file.md"_qs)));
    EXPECT_FALSE(VaultBookmarkAccess::resolve("junk"));
    EXPECT_FALSE(VaultBookmarkAccess::label("junk"));
}

TEST(VaultBookmarkAccess, ChecksVolumesAndReachability)
{
    QTemporaryDir dir;
    const auto bookmark = VaultBookmarkAccess::make(dir.path());
    ASSERT_TRUE(bookmark);
    EXPECT_TRUE(VaultBookmarkAccess::isVolumeMounted(*bookmark));
    QJsonObject ejected = QJsonDocument::fromJson(*bookmark).object();
    ejected[u"mountRoot"] = u"/media/ejected-disk"_qs;
    const QByteArray ejectedBookmark = QJsonDocument(ejected).toJson();
    // The list gives the mounted roots. The recorded root must itself be in it, so "/" does not
    // stand in for it, and a trailing slash makes no difference.
    EXPECT_FALSE(VaultBookmarkAccess::isVolumeMounted(ejectedBookmark, {u"/"_qs, u"/media/other/"_qs}));
    EXPECT_TRUE(VaultBookmarkAccess::isVolumeMounted(ejectedBookmark, {u"/"_qs, u"/media/ejected-disk/"_qs}));
    EXPECT_TRUE(VaultBookmarkAccess::isVolumeMounted("no volume here"));

    EXPECT_TRUE(VaultBookmarkAccess::isReachable(dir.path(), 5));
    EXPECT_FALSE(VaultBookmarkAccess::isReachable(VaultTest::write(dir.path(), u"f"_qs), 5));
    EXPECT_FALSE(VaultBookmarkAccess::isReachable(dir.filePath(u"gone"_qs), 5));

    // A volume that does not answer: false once the time-out has passed, and the late answer
    // goes nowhere.
    auto release = std::make_shared<std::promise<void>>();
    auto finished = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    // The probe returns true, so a false result can only come from the time-out. It captures its
    // state by value because it goes on running after isReachable has returned.
    const auto hanging = [released, finished](const QString &) {
        released.wait();
        finished->set_value();
        return true;
    };
    EXPECT_FALSE(VaultBookmarkAccess::isReachable(dir.path(), 0.05, hanging));
    release->set_value();
    finished->get_future().wait();
}

TEST(VarneURL, ReadsAddresses)
{
    using V = VarneURL;
    // A note address takes the last path segment, so Projects/Plan gives Plan, while an escaped
    // slash in noteid stays part of the value. A search is valid without text; note, noteid, tag,
    // export and vault need a value. The daily and settings requests ignore what follows. Tags
    // lose # at both ends. In the last case QUrl yields "100% done", whose percent sign starts no
    // valid escape, so the second decoding leaves it alone.
    const std::pair<const char *, std::optional<V>> cases[] = {
        {"varne://note/My%20Note", V::note(u"My Note"_qs)},
        {"VARNE://Note/My%20Note", V::note(u"My Note"_qs)},
        {"varne://note/Projects/Plan", V::note(u"Plan"_qs)},
        {"varne://note", std::nullopt},
        {"varne://note/", std::nullopt},
        {"varne://tag", std::nullopt},
        {"varne://noteid/", std::nullopt},
        {"varne://export", std::nullopt},
        {"varne://noteid/Projects%2FPlan.md", V::noteID(u"Projects/Plan.md"_qs)},
        {"varne://search", V::search(QString())},
        {"varne://search/a%20b", V::search(u"a b"_qs)},
        {"varne://tag/%23ideas", V::tag(u"ideas"_qs)},
        {"varne://tag/%23%23x%23", V::tag(u"x"_qs)},
        {"varne://daily/2024-01-01", V::daily()},
        {"varne://settings/x", V::settings()},
        {"varne://export/pdf", V::exportRequest(u"pdf"_qs)},
        {"varne://vault?name=Work", V::vault(u"Work"_qs)},
        {"varne://vault?name=", std::nullopt},
        {"https://note/x", std::nullopt},
        {"file:///tmp/x", std::nullopt},
        {"varne:note", std::nullopt},
        {"varne://open/x", std::nullopt},
        {"varne://note/100%25%20done", V::note(u"100% done"_qs)},
    };
    for (const auto &[address, request] : cases)
        EXPECT_EQ(V::from(strict(address)), request) << address;
}

TEST(VarneURL, WritesAddressesThatReadBack)
{
    using V = VarneURL;
    // A slash inside a value is written as %2F so that it stays one segment and the whole title
    // reads back. The dot in a note ID becomes %2E, and the emoji becomes its four UTF-8 bytes,
    // though é stays as it is.
    const std::pair<V, const char *> cases[] = {
        {V::note(u"100% done"_qs), "varne://note/100%25%20done"},
        {V::note(u"Café/Plan #1"_qs), "varne://note/Café%2FPlan%20%231"},
        {V::noteID(u"Projects/Plan.md"_qs), "varne://noteid/Projects%2FPlan%2Emd"},
        {V::search(QString()), "varne://search"},
        {V::search(u"a b"_qs), "varne://search/a%20b"},
        {V::tag(u"ideas"_qs), "varne://tag/ideas"},
        {V::exportRequest(u"pdf"_qs), "varne://export/pdf"},
        {V::vault(u"My Notes"_qs), "varne://vault/My%20Notes"},
        {V::daily(), "varne://daily"},
        {V::settings(), "varne://settings"},
        {V::note(u"😀 x"_qs), "varne://note/%F0%9F%98%80%20x"},
    };
    for (const auto &[request, address] : cases) {
        EXPECT_EQ(request.address(), QString::fromUtf8(address));
        EXPECT_EQ(V::from(request.url()), request) << address;
    }
    EXPECT_EQ(V::title(u"Projects/Plan.md"_qs), u"Plan"_qs);
    EXPECT_EQ(V::title(u".hidden"_qs), u".hidden"_qs);
}

TEST(VarneURL, RandomTitlesReadBackAsTheReaderDecodes)
{
    // Titles are read back after one more decoding, so a title that is itself an escape reads
    // as what it spells; every other title reads back unchanged.
    const QStringList pieces = {u"%"_qs, u"%2"_qs, u"%25"_qs, u"%2F"_qs, u"/"_qs, u"#"_qs, u" "_qs, u"é"_qs,
                                u"😀"_qs, u"a"_qs, u"F"_qs, u"."_qs, u"\\"_qs, u"?"_qs, u"&"_qs};
    // Written as %252F, the title decodes to %2F and then to a lone slash, which names no note.
    EXPECT_EQ(VarneURL::from(VarneURL::note(u"%2F"_qs).url()), std::nullopt);
    quint32 seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        QString title;
        const int length = int(seed % 8);
        for (int i = 0; i < length; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // The upper bits choose the piece because the low bits of such a generator repeat
            // quickly. Pieces can join into escapes: "%2" then "F" spells "%2F".
            title += pieces[(seed >> 16) % pieces.size()];
        }
        // Needed for empty titles: the inner loop does not run when the length is 0, so without
        // this step the seed would stay put and every later title would be empty too.
        seed = seed * 1664525u + 1013904223u;
        const QString expected = Files::percentDecodedStrict(title).value_or(title);
        const auto read = VarneURL::from(VarneURL::note(title).url());
        if (expected.isEmpty() || expected == u"/")
            EXPECT_EQ(read, std::nullopt) << title.toStdString();
        else
            EXPECT_EQ(read, VarneURL::note(expected)) << title.toStdString();
    }
}

TEST(VarneURL, NoteIDsResolveOnlyAmongLoadedNotes)
{
    // Decoding twice turns the escaped escapes into a path that climbs out of the vault.
    const auto request = VarneURL::from(strict("varne://noteid/..%252F..%252Fx"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->value, u"../../x"_qs);
    // The list holds "x", the last part of the requested path, so a lookup that matched by file
    // name would wrongly succeed.
    const QStringList loaded = {u"x"_qs, u"Projects/Plan.md"_qs};
    EXPECT_EQ(VarneURL::loadedNoteID(request->value, loaded), std::nullopt);
    EXPECT_EQ(VarneURL::loadedNoteID(u"Projects/Plan.md"_qs, loaded), u"Projects/Plan.md"_qs);
}

TEST(OpenRequestRouter, RoutesTheFirstFolder)
{
    using namespace OpenRequestRouter;
    QTemporaryDir dir;
    const QString a = dir.filePath(u"A"_qs), b = dir.filePath(u"B"_qs), app = dir.filePath(u"Tool.app"_qs);
    QDir().mkpath(a);
    QDir().mkpath(b);
    QDir().mkpath(app);
    const QString note = VaultTest::write(dir.path(), u"n.md"_qs);
    EXPECT_EQ(kind(QUrl::fromLocalFile(a)), Kind::folder);
    EXPECT_EQ(kind(QUrl::fromLocalFile(note)), Kind::file);
    EXPECT_EQ(kind(QUrl::fromLocalFile(dir.filePath(u"gone"_qs))), Kind::missing);
    EXPECT_EQ(kind(QUrl(u"https://example.com"_qs)), Kind::missing);

    const auto open = [](const QString &p) { return Action{Action::Type::openVault, QUrl::fromLocalFile(p)}; };
    const auto ignore = [](const QUrl &u) { return Action{Action::Type::ignore, u}; };
    const QUrl web(u"https://example.com/x"_qs);
    EXPECT_EQ(actions({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)}, kind),
              (QList<Action>{open(a), ignore(QUrl::fromLocalFile(b))}));
    const auto routed = actions({web, QUrl::fromLocalFile(note), QUrl::fromLocalFile(a)}, kind);
    EXPECT_EQ(routed, (QList<Action>{ignore(web), ignore(QUrl::fromLocalFile(note)), open(a)}));
    EXPECT_EQ(vaultFolder(routed), QUrl::fromLocalFile(a));
    const QString manuscript = dir.filePath(u"Book.dunmomanuscript"_qs);
    QDir().mkpath(manuscript);
    // This is a directory on disk, but its suffix makes it a package, and a package is not opened
    // as a vault.
    EXPECT_EQ(kind(QUrl::fromLocalFile(manuscript)), Kind::package);
    EXPECT_EQ(vaultFolder(actions({QUrl::fromLocalFile(manuscript)}, kind)), std::nullopt);
    const auto package = [](const QUrl &) { return Kind::package; };
    EXPECT_EQ(vaultFolder(actions({QUrl::fromLocalFile(app)}, package)), std::nullopt);
    EXPECT_EQ(vaultFolder(actions({QUrl::fromLocalFile(dir.filePath(u"gone"_qs))}, kind)), std::nullopt);

    const QString link = dir.filePath(u"link"_qs);
    ASSERT_TRUE(QFile::link(a, link));
    // Links are resolved and a trailing slash is ignored; with no second folder the answer is
    // false.
    EXPECT_TRUE(isSameFolder(QUrl::fromLocalFile(a), QUrl::fromLocalFile(link)));
    EXPECT_TRUE(isSameFolder(QUrl::fromLocalFile(a), QUrl::fromLocalFile(a + u'/')));
    EXPECT_FALSE(isSameFolder(QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)));
    EXPECT_FALSE(isSameFolder(QUrl::fromLocalFile(a), std::nullopt));
}
