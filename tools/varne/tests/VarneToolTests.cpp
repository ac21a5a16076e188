// The varne program end to end: its records, its messages and its exit statuses.
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "SmallDisk.h"
#include "TestSupport.h"
#include "VarneCore/Support/VarneSupportDirectory.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <cstring>

namespace {

// A finished run as the tests see it. The status is the program's own exit code, except -1 for a
// run that ended by a signal and -2 for one stopped at the time limit, so neither can be taken for
// the 1 of a refusal or the 2 of a misuse. The two streams are kept apart and decoded as UTF-8.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Runs the program to its end with the environment of the test process, TOLM_TEST_HOST included
// where it is set. Tests that need an index kept from one run to the next go through indexed()
// instead, which takes that variable away.
Outcome varne(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VARNE_PROGRAM), arguments);
    // Ten seconds turn a hang, such as a blocking read of a FIFO, into a failed expectation. The
    // second wait after the kill lets the child be reaped before the QProcess is destroyed.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return {-2, {}, QStringLiteral("timed out")};
    }
    // An exit code means something for a normal exit only, so a crash is turned into -1 here
    // rather than passed on as whatever number QProcess holds.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// Makes the parent folders that are missing and replaces a file already there, so a test can call
// it again to change a note. The assertion needs a function returning void and leaves this helper
// alone: the test that called it goes on, with the failure recorded. The file is closed on return,
// so a program started next reads the whole text.
void write(const QString &path, const QByteArray &bytes = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened gives a marker text instead of no bytes, so a comparison with an
// empty file cannot pass by accident and the failure message shows what happened.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// One field of each record, counted from 0. Empty lines are dropped, but a record too short for
// the index still gives an empty string, so the list keeps one entry for each record: for
// "Sub\ta\nx\n", column 1 is "a" and "".
QStringList column(const QString &out, int index)
{
    QStringList values;
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
        values.append(line.split('\t').value(index));
    return values;
}

} // namespace

// The listing goes by names while loading reads the files. The two are compared over one vault
// that holds a note, a board, a file of another kind and a FIFO named like a note.
TEST(VarneTool, ListsAndLoadsAVaultWithAFifoInIt)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/b.md", "---\ntags: [x]\n---\nbody");
    write(vault + "/a.md", "a");
    write(vault + "/Sub/c.canvas", R"({"nodes":[{"type":"text","text":"card"}]})");
    write(vault + "/notes.txt");
    // Opening a FIFO for reading blocks until something writes to it, and nothing does here. If
    // load opened it, the run would end at varne()'s time limit with status -2.
    ASSERT_EQ(::mkfifo(QFile::encodeName(vault + "/fifo.md").constData(), 0600), 0);

    const Outcome listed = varne({"ls", vault});
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    // The listing takes the FIFO for a note, since its name ends in .md, and leaves out notes.txt.
    // It shows a board by its path, with "board" in the second field.
    EXPECT_EQ(column(listed.out, 0), (QStringList{"Sub/c.canvas", "a.md", "b.md", "fifo.md"}));
    EXPECT_EQ(column(listed.out, 1), (QStringList{"board", "note", "note", "note"}));

    const Outcome loaded = varne({"load", vault, "--json"});
    ASSERT_EQ(loaded.status, 0) << loaded.err.toStdString();
    const QJsonArray notes = QJsonDocument::fromJson(loaded.out.toUtf8()).array();
    ASSERT_EQ(notes.size(), 3); // the FIFO is left out, unread
    // The loaded notes come in the listing's order: 0 is the board, whose digest is the text of
    // its card, and 2 is b.md. The front matter value stays the raw text "[x]" and is not turned
    // into a list.
    EXPECT_EQ(notes[0].toObject()["digest"].toString(), "card");
    EXPECT_EQ(notes[2].toObject()["frontmatter"].toObject()["tags"].toString(), "[x]");
    EXPECT_EQ(notes[2].toObject()["body"].toString(), "body");

    // By name, the folder does not count: c.canvas stands between fifo.md and b.md although its
    // path begins with "Sub/". In the default order above the same board comes first.
    EXPECT_EQ(column(varne({"ls", vault, "--order", "nameDescending"}).out, 0),
              (QStringList{"fifo.md", "Sub/c.canvas", "b.md", "a.md"}));
    EXPECT_EQ(varne({"ls", vault, "--folders"}).out, "Sub\n");

    const Outcome missing = varne({"ls", dir.filePath("nothing")});
    // Here and in the tests below, status 1 is a request that was understood and could not be
    // carried out, and status 2 is a misuse: an argument missing, a value that is not one of the
    // choices, or an unknown subcommand.
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.startsWith("varne: "));
    EXPECT_EQ(varne({"ls"}).status, 2);
    EXPECT_EQ(varne({"ls", vault, "--order", "sideways"}).status, 2);
    EXPECT_EQ(varne({"frobnicate"}).status, 2);
}

// Goes through the ways a title or folder could lead out of the vault, hide the note or break its
// links. After the refusals it looks at the disk too, because a command could fail with the right
// message and still leave a folder behind.
TEST(VarneTool, NewNotesStayInsideTheVault)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    QDir().mkpath(vault);

    const Outcome refused = varne({"new-note", vault, "../x"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_FALSE(refused.err.isEmpty());
    EXPECT_TRUE(refused.out.isEmpty());
    // The parent folder is listed with hidden entries, so a note made at "../x" would show up here
    // next to the vault.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"vault"});
    EXPECT_TRUE(QDir(vault).isEmpty());
    // Refused before any folder is made; a title is one line.
    for (const char *title : {"a/../../b", "a/b/../../../c", "two\nlines", "x\ry"}) {
        // "a/../../b" passes through a folder "a" before it climbs out. A command that made
        // folders while walking the path would leave "a" in the vault, which the emptiness check
        // after the loop would catch.
        const Outcome bad = varne({"new-note", vault, QString::fromUtf8(title)});
        EXPECT_EQ(bad.status, 1) << title;
        EXPECT_FALSE(bad.err.isEmpty());
    }
    EXPECT_EQ(varne({"new-note", vault, "two\nlines"}).err, "varne: A title cannot hold a line break.\n");
    EXPECT_TRUE(QDir(vault).isEmpty());

    const Outcome made = varne({"new-note", vault, "Plan", "Projects"});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    // The folder Projects did not exist: it is made along with the note, and the record gives the
    // path relative to the vault.
    EXPECT_EQ(column(made.out, 0), QStringList{"Projects/Plan.md"});
    const Outcome twice = varne({"new-note", vault, "Plan", "Projects"});
    // A title already taken is an error for a note. A board in the same position gets a number
    // instead, as "Map 2.canvas" at the end of this test shows.
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.err, "varne: A note called \u201CPlan\u201D already exists here.\n");

    // A name no link could reach is refused as a rename of links refuses it; a trailing space
    // goes, as it goes from a link.
    const QString forbidden = "varne: Note names can't contain / \\ : # | [ or ].\n";
    // Each title with the whole message it must bring. The single blank is trimmed to nothing, so
    // it is refused as a missing name rather than for a character it holds.
    const std::pair<const char *, QString> refusals[] = {
        {"x|y", forbidden}, {"q#1", forbidden}, {"[br]", forbidden}, {"bad/name", forbidden},
        {".hidden", "varne: Note names can't start with a dot.\n"}, {" ", "varne: A note needs a name.\n"},
    };
    for (const auto &[title, message] : refusals) {
        const Outcome bad = varne({"new-note", vault, QString::fromUtf8(title)});
        EXPECT_EQ(bad.status, 1) << title;
        EXPECT_EQ(bad.err, message) << title;
        // The same title as the new name in rewrite-links has to give the very same words, which
        // holds both commands to one check.
        EXPECT_EQ(varne({"rewrite-links", vault, "Plan", QString::fromUtf8(title)}).err, message) << title;
    }
    EXPECT_EQ(column(varne({"new-note", vault, "Spaced "}).out, 0), QStringList{"Spaced.md"});
    // One name check for every command: hidden folders no listing shows, control characters and
    // names too long for a file are refused by each.
    const QString longName(300, u'n');
    // Each command line here is well formed, so the refusal has to be status 1 and not the 2 of a
    // misuse. The long name has 300 characters, while Linux file systems commonly allow 255 bytes
    // for one name.
    for (const QStringList &arguments : {QStringList{"new-note", vault, "Plan", ".archive"},
                                         QStringList{"new-note", vault, "Plan", "a/.b"},
                                         QStringList{"new-board", vault, "Map", ".hidden"},
                                         QStringList{"new-note", vault, "x\x01y"}, QStringList{"new-note", vault, "x\ty"},
                                         QStringList{"new-note", vault, longName},
                                         QStringList{"rewrite-links", vault, "Plan", "new\nline"},
                                         QStringList{"rewrite-links", vault, "Plan", "x\x01y"},
                                         QStringList{"rewrite-links", vault, "Plan", longName}}) {
        const Outcome bad = varne(arguments);
        EXPECT_EQ(bad.status, 1) << arguments.join(' ').toStdString();
        EXPECT_FALSE(bad.err.isEmpty()) << arguments.join(' ').toStdString();
        EXPECT_TRUE(bad.out.isEmpty()) << arguments.join(' ').toStdString();
    }
    // Comparing the two messages with each other, not with a fixed text, leaves the wording free
    // to change as long as both commands change together.
    EXPECT_EQ(varne({"rewrite-links", vault, "Plan", longName}).err, varne({"new-note", vault, longName}).err);
    // The folder "a" is checked too, since "a/.b" could have made its harmless first half before
    // the hidden second half was refused.
    EXPECT_FALSE(QFileInfo::exists(vault + "/.archive"));
    EXPECT_FALSE(QFileInfo::exists(vault + "/a"));
    EXPECT_FALSE(QFileInfo::exists(vault + "/.hidden"));
    // A vault that is not there is an error, and no folder is made for it.
    const Outcome nowhere = varne({"new-note", dir.filePath("missing/x"), "T"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "varne: " + dir.filePath("missing/x") + " is not a folder\n");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));

    EXPECT_EQ(column(varne({"new-board", vault, "Map"}).out, 0), QStringList{"Map.canvas"});
    // The second board with one title takes the next free name, and a new board's file holds an
    // empty JSON object.
    EXPECT_EQ(column(varne({"new-board", vault, "Map"}).out, 0), QStringList{"Map 2.canvas"});
    EXPECT_EQ(contents(vault + "/Map 2.canvas"), "{}");
}

// The identity follows the file and not its path: the same value comes back under a new folder and
// a new name.
TEST(VarneTool, IdentityIsKeptAcrossAMove)
{
    QTemporaryDir dir;
    write(dir.filePath("a.md"), "a");
    const Outcome before = varne({"identity", dir.filePath("a.md")});
    ASSERT_EQ(before.status, 0);
    QDir().mkpath(dir.filePath("moved"));
    // Both paths lie in one temporary folder, so this is a plain rename. QFile::rename falls back
    // to copying when a rename is not possible, as between file systems, and a copy would be
    // another file.
    ASSERT_TRUE(QFile::rename(dir.filePath("a.md"), dir.filePath("moved/b.md")));
    const Outcome after = varne({"identity", dir.filePath("moved/b.md")});
    EXPECT_EQ(after.out, before.out);
    EXPECT_EQ(varne({"identity", dir.filePath("a.md")}).status, 1);
}

// The commands that take one file instead of a vault. The note has CR LF line endings throughout,
// so each edit also shows whether the bytes around it are left as they were.
TEST(VarneTool, FileCommands)
{
    QTemporaryDir dir;
    const QString note = dir.filePath("n.md");
    write(note, "---\r\ntags: [Work, home]\r\n---\r\n- [ ] one\r\n- [x] two\r\n");

    const Outcome tasks = varne({"tasks", note});
    // Lines are counted from 1, as `grep -n` counts them (the tasks sit on its lines 4 and 5); the
    // carriage returns stay in the task texts, escaped in the records.
    EXPECT_EQ(tasks.out, "4\topen\tone\\r\n5\tdone\ttwo\\r\n");
    const QJsonObject json = QJsonDocument::fromJson(varne({"tasks", note, "--json"}).out.toUtf8()).object();
    EXPECT_EQ(json[u"tasks"_qs].toArray().at(1).toObject()[u"line"_qs].toInt(), 5);
    const Outcome toggled = varne({"toggle", note, "5"});
    ASSERT_EQ(toggled.status, 0) << toggled.err.toStdString();
    // The record gives the line and the state after the change: the task was done, so toggling
    // opens it. In the file the mark alone differs, and the carriage returns stay.
    EXPECT_EQ(toggled.out, "5\topen\n");
    EXPECT_EQ(contents(note), "---\r\ntags: [Work, home]\r\n---\r\n- [ ] one\r\n- [ ] two\r\n");
    EXPECT_EQ(varne({"toggle", note, "1"}).status, 1); // the front matter's first line is no task
    EXPECT_EQ(varne({"toggle", note, "0"}).status, 2); // there is no line 0
    EXPECT_EQ(varne({"toggle", note, "6"}).status, 1); // past the last line

    // The tag is found without regard to case: "work" removes "Work". The comma and blank after it
    // go too, which leaves "[home]" and not "[, home]".
    ASSERT_EQ(varne({"remove-tag", note, "work"}).status, 0);
    EXPECT_EQ(contents(note), "---\r\ntags: [home]\r\n---\r\n- [ ] one\r\n- [ ] two\r\n");

    write(dir.filePath("Report.PDF"), "%PDF");
    // The extension is matched without regard to case. A PDF's record has three fields, while a
    // note's record is the one word "note".
    EXPECT_EQ(varne({"kind", dir.filePath("Report.PDF")}).out, "pdf\tPDF\tdoc.richtext\n");
    EXPECT_EQ(varne({"kind", note}).out, "note\n");
    EXPECT_EQ(varne({"kind", dir.filePath("x.txt")}).status, 1);
    const Outcome pdf = varne({"remove-tag", dir.filePath("Report.PDF"), "x"});
    EXPECT_EQ(pdf.status, 1);

    write(dir.filePath("b.canvas"), R"({"nodes":[{"type":"file","file":"Notes/Plan.md"}],"edges":[{"label":"to"}]})");
    // A file card is given as a link by the note's name without folder or ending, so
    // "Notes/Plan.md" becomes "[[Plan]]". The label of an edge follows on a line of its own. A
    // Markdown note has no digest, so the next check expects status 1.
    EXPECT_EQ(varne({"digest", dir.filePath("b.canvas")}).out, "[[Plan]]\nto\n");
    EXPECT_EQ(varne({"digest", note}).status, 1);
}

// Appearances are kept in one file inside the vault, .varne/folders.json. The test follows that
// file from the first entry to the last one removed, and then checks that refused folders do not
// bring it back.
TEST(VarneTool, FolderAppearancesAndFolderNotes)
{
    QTemporaryDir dir;
    const QString vault = dir.path();
    QDir().mkpath(vault + "/Projects/Alpha");
    QDir().mkpath(vault + "/Old");
    write(vault + "/Projects/Alpha.md");

    ASSERT_EQ(varne({"folders", "set", vault, "Projects", "--symbol", "flag", "--colour", "red"}).status, 0);
    ASSERT_EQ(varne({"folders", "set", vault, "Old", "--symbol", "archivebox"}).status, 0);
    // The records are sorted by folder: Old comes first although Projects was set before it. A
    // part that was not given, here Old's colour, is an empty field, so each record keeps its
    // three columns.
    EXPECT_EQ(varne({"folders", "get", vault}).out, "Old\tarchivebox\t\nProjects\tflag\tred\n");
    QDir(vault + "/Old").removeRecursively();
    // Pruning drops the entries whose folder is gone from the disk and prints what is left.
    EXPECT_EQ(varne({"folders", "prune", vault}).out, "Projects\tflag\tred\n");
    // Setting a folder with neither a symbol nor a colour removes its entry. It was the last one,
    // so the file itself goes as well.
    ASSERT_EQ(varne({"folders", "set", vault, "Projects"}).status, 0);
    EXPECT_FALSE(QFileInfo::exists(vault + "/.varne/folders.json"));
    EXPECT_EQ(varne({"folders", "twist", vault}).status, 2);
    // Only a folder of the vault that a listing shows gets an appearance.
    for (const char *folder : {"../../x", ".archive", "Projects/.b", "/tmp", "a\x01b"}) {
        const Outcome refused = varne({"folders", "set", vault, folder, "--symbol", "star"});
        EXPECT_EQ(refused.status, 1) << folder;
        EXPECT_FALSE(refused.err.isEmpty()) << folder;
        // The folder-note command must refuse the same folders, so neither command accepts a place
        // that the other rejects.
        EXPECT_EQ(varne({"folder-note", vault, folder}).status, 1) << folder;
    }
    EXPECT_FALSE(QFileInfo::exists(vault + "/.varne/folders.json"));

    // A folder's note lies beside the folder and has its name: Projects/Alpha has
    // Projects/Alpha.md. There is no Projects.md, so asking for the note of Projects fails.
    EXPECT_EQ(varne({"folder-note", vault, "Projects/Alpha"}).out, "Projects/Alpha.md\n");
    EXPECT_EQ(varne({"folder-note", vault, "Projects"}).status, 1);
}

// Two properties of an append: it keeps the file's encoding, and it loses no line when several
// processes append to one file. The note is UTF-16 from the start, so the second half tests both
// together.
TEST(VarneTool, DailyCaptureKeepsEncodingAndLosesNothingBetweenProcesses)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    // The length is given because the bytes are a byte order mark and not text. The loop then
    // writes each ASCII character as a zero byte and the character, so "# Today\n" with its 8
    // characters makes a file of 18 bytes.
    QByteArray utf16be("\xFE\xFF", 2);
    for (char c : QByteArray("# Today\n")) {
        utf16be.append('\0');
        utf16be.append(c);
    }
    write(vault + "/Daily/2026-12-15.md", utf16be);
    // The clock, the time zone and the file name format are all fixed, so the expected line starts
    // with 09:05 and the note is 2026-12-15.md on any machine and any day.
    const QStringList at0905{"--now", "2026-12-15T09:05:00", "--zone", "UTC", "--folder", "Daily", "--format",
                             "yyyy-MM-dd"};
    const Outcome captured = varne(QStringList{"daily", "capture", vault, "  buy milk "} + at0905);
    ASSERT_EQ(captured.status, 0) << captured.err.toStdString();
    EXPECT_EQ(captured.out, "Daily/2026-12-15.md\n");
    // The capture is trimmed and gets "- 09:05 " in front. It is encoded like the rest of the
    // file, with no second byte order mark in the middle.
    QByteArray expected = utf16be;
    for (char c : QByteArray("- 09:05 buy milk\n")) {
        expected.append('\0');
        expected.append(c);
    }
    EXPECT_EQ(contents(vault + "/Daily/2026-12-15.md"), expected);

    // Two processes capturing at once, through a small shell loop each.
    const QString note = vault + "/Daily/2026-12-15.md";
    // Each shell starts 100 programs one after the other, so up to two are writing at any moment.
    // A lock inside one process would not help them: they have to agree through the file system.
    QList<QProcess *> writers;
    for (const char *who : {"a", "b"}) {
        auto *process = new QProcess;
        // The arg() call with three values fills the places in one pass, so a percent sign in a
        // path is not taken for another place. The line format holds the text alone, which makes
        // the lines a1 to a100 and b1 to b100, each of them different. The first failing run ends
        // its shell with status 1.
        process->start("/bin/sh", {"-c", QStringLiteral("for i in $(seq 1 100); do \"%1\" daily capture \"%2\" \"%3$i\" "
                                                        "--now 2026-12-15T09:05:00 --zone UTC --folder Daily "
                                                        "--format yyyy-MM-dd --line-format '{{text}}' || exit 1; done")
                                              .arg(QStringLiteral(VARNE_PROGRAM), vault, QString::fromLatin1(who))});
        writers.append(process);
    }
    for (QProcess *process : writers) {
        // Bounded by the test run's own limit, not by how busy the machine is.
        EXPECT_TRUE(process->waitForFinished(-1));
        EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
        delete process;
    }
    const QByteArray bytes = contents(note);
    ASSERT_TRUE(bytes.startsWith("\xFE\xFF"));
    QString text;
    // Puts two bytes together as one UTF-16 unit, high byte first: 0x00 0x23 gives "#". The casts
    // to uchar are needed because a plain char may be signed, and a negative value would spoil the
    // shift and the OR.
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
        text.append(QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))));
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    // The two lines from before are the heading and "buy milk". The count shows a line overwritten
    // by the other process, and the set of different lines shows one written twice in place of
    // another.
    EXPECT_EQ(lines.size(), 2 + 200);
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), 202);
}

// Paths can look as if they were inside the vault and still lead out through a symbolic link. What
// counts is where the folder really lies, so one link is refused and another is followed.
TEST(VarneTool, DailyCaptureStaysInsideTheVault)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    const QString outside = dir.filePath("outside");
    write(outside + "/keep.md", "keep");
    write(vault + "/Inside/x.md", "x");
    ASSERT_TRUE(QFile::link(outside, vault + "/Daily"));
    ASSERT_TRUE(QFile::link(vault + "/Inside", vault + "/Journal"));
    const QStringList at{"--now", "2026-12-15T09:05:00", "--zone", "UTC", "--format", "yyyy-MM-dd"};
    for (const QString &folder : {QStringLiteral("Daily"), QStringLiteral("Daily/sub")}) {
        // "Daily" is itself the link, and "Daily/sub" lies below it and does not exist yet. The
        // second case must be refused before its folder is made, which would otherwise appear in
        // the outside folder.
        const Outcome refused = varne(QStringList{"daily", "capture", vault, "written outside", "--folder", folder} + at);
        EXPECT_EQ(refused.status, 1) << folder.toStdString();
        EXPECT_TRUE(refused.err.contains("outside the vault")) << refused.err.toStdString();
    }
    EXPECT_EQ(QDir(outside).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"keep.md"});
    // A link that stays inside is followed.
    const Outcome inside = varne(QStringList{"daily", "capture", vault, "kept", "--folder", "Journal"} + at);
    EXPECT_EQ(inside.status, 0) << inside.err.toStdString();
    // The note is looked for under the real folder: Journal is a link to Inside, so the capture
    // has to land there.
    EXPECT_TRUE(QFileInfo::exists(vault + "/Inside/2026-12-15.md"));
}

namespace {

// Every entry below the folder, hidden ones too, with its size: what a command left behind.
QStringList everyEntry(const QString &folder)
{
    QStringList entries;
    // The System filter adds entries such as FIFOs and broken links that a listing otherwise
    // skips. Links to folders are listed but not entered, since FollowSymlinks is not set, so the
    // walk stays below the given folder.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries.append(it.filePath() + ' ' + QString::number(it.fileInfo().size()));
    }
    // The order of a directory walk is not defined. Without sorting, two lists of the same tree
    // could differ.
    entries.sort();
    return entries;
}

} // namespace

// Builds a table of command lines that each contain one unacceptable name and runs them all
// through one set of checks: status 1, a message, no output, and nothing changed on disk. Eight
// folders, eight ids, seven formats and one linked note give 124 runs. A new subcommand that takes
// a folder or an id belongs in the table.
TEST(VarneTool, EverySubcommandRefusesTheNamesAnotherRefuses)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/a.md", "alpha");
    write(dir.filePath("outside/secret.md"), "secret");
    QDir().mkpath(vault + "/evil");
    // The link has the name the folder-note command looks for, evil.md beside the folder evil, so
    // it is found by name and must be turned down for where it leads.
    ASSERT_TRUE(QFile::link(dir.filePath("outside/secret.md"), vault + "/evil.md"));
    write(dir.filePath("query.md"), "");
    const QStringList at{"--now", "2026-12-18T09:05:00", "--zone", "UTC"};

    // The last entry is written as two literals because a hex escape takes every hex digit that
    // follows: "\x01b" would be the one character 0x1b instead of 0x01 and a "b".
    const QStringList folders{"../x", "a/../../x", "/etc/x", ".hidden", "a/.b", "a\nb", "a\tb", "a\x01" "b"};
    const QStringList ids{"../x.md", "a/../../x.md", "/etc/x.md", ".hidden.md", ".hidden/a.md", "a\nb.md",
                          "a\x01" "b.md", QString(300, 'n') + ".md"};
    // Titles made from date formats: "/" becomes "-", so "../../x" gives "..-..-x".
    const QStringList formats{".", "..", "'../../x'", "'.hidden'", "'a\nb'", "'a\tb'", "'a\x01" "b'"};

    // One run of the table: a label for the failure message, the command line, and a step to do
    // first where the command reads its bad name from a file.
    struct Use {
        QString what;
        QStringList arguments;
        // Left out by most entries. An empty std::function tests as false, which is how the loop
        // knows that there is nothing to prepare.
        std::function<void()> before = {};
    };
    QList<Use> uses;
    for (const QString &folder : folders) {
        uses.append({"daily capture --folder", QStringList{"daily", "capture", vault, "x", "--folder", folder} + at});
        uses.append({"daily where --folder", QStringList{"daily", "where", vault, "--folder", folder} + at});
        uses.append({"folders set", {"folders", "set", vault, folder, "--symbol", "star"}});
        uses.append({"folders set (removal)", {"folders", "set", vault, folder}});
        uses.append({"folder-note", {"folder-note", vault, folder}});
        uses.append({"new-note in folder", {"new-note", vault, "n", folder}});
        // A query is read line by line, its values word by word, its folder trimmed of slashes
        // ("/etc/x" is the vault's "etc/x").
        if (!folder.contains('\n') && !folder.contains('\t') && !folder.startsWith('/'))
            uses.append({"query from:", {"query", vault, dir.filePath("query.md")},
                         [&dir, folder] { write(dir.filePath("query.md"), "from: " + folder.toUtf8() + "\nlist\n"); }});
    }
    for (const QString &id : ids) {
        // Both places of a dismissal, and both names of a rekey below, are tried with the bad id
        // while the other one is good, so a check on one argument alone would not pass.
        uses.append({"dismissals add (mentioner)", {"dismissals", vault, "add", id, "a.md"}});
        uses.append({"dismissals add (mentioned)", {"dismissals", vault, "add", "a.md", id}});
        uses.append({"history rekey (new)", {"history", "rekey", vault, "a.md", id}});
        uses.append({"history rekey (old)", {"history", "rekey", vault, id, "a.md"}});
        uses.append({"history list", {"history", "list", vault, id}});
        uses.append({"history snapshot", {"history", "snapshot", vault, id}});
        uses.append({"resolve --from", {"resolve", vault, "a", "--from", id}});
    }
    for (const QString &format : formats) {
        uses.append({"daily capture --format", QStringList{"daily", "capture", vault, "x", "--format", format} + at});
        uses.append({"daily where --format", QStringList{"daily", "where", vault, "--format", format} + at});
    }
    // A note whose file is a link out of the vault is no note of it.
    uses.append({"folder-note (link)", {"folder-note", vault, "evil"}});

    const QStringList entries = everyEntry(dir.path());
    for (const Use &use : uses) {
        if (use.before)
            use.before();
        // Taken after the preparing step and not before it: that step rewrites query.md, and its
        // new size would otherwise count as something the command changed.
        const QStringList before = everyEntry(dir.path());
        const Outcome refused = varne(use.arguments);
        const std::string shown = (use.what + " " + use.arguments.join(' ')).toStdString();
        EXPECT_EQ(refused.status, 1) << shown << ": " << refused.out.toStdString();
        EXPECT_TRUE(refused.err.startsWith("varne: ")) << shown;
        EXPECT_EQ(refused.out, "") << shown;
        EXPECT_EQ(everyEntry(dir.path()), before) << shown;
    }
    // The same commands with names a listing shows do their work.
    EXPECT_EQ(varne(QStringList{"daily", "where", vault, "--folder", "Journal/"} + at).out.section('\t', 0, 0),
              "Journal/2026-12-18.md");
    // Sub/b.md does not exist in this vault. A dismissal asks for an id that a note could have,
    // not for a file that is there.
    EXPECT_EQ(varne({"dismissals", vault, "add", "a.md", "Sub/b.md"}).status, 0);
    EXPECT_EQ(varne({"resolve", vault, "a", "--from", "a.md"}).out, "a.md\n");
}

// Edits that must leave the note's structure valid: an anchor goes where Markdown reads it as one,
// and a property value is quoted only where YAML would read something else.
TEST(VarneTool, BlockAnchorsAndPropertiesKeepTheNoteReadable)
{
    QTemporaryDir dir;
    const QString note = dir.filePath("Note.md");
    write(note, "---\ntitle: Plan\n---\nBody text\n\n```\ncode\n```\n");
    // The anchor goes on the body's paragraph, not on the properties' closing fence.
    const Outcome made = varne({"block-ref", note, "--offset", "16", "--write"});
    EXPECT_EQ(made.status, 1);
    EXPECT_TRUE(made.out.isEmpty());
    // Offset 32 lies in the line of backticks that opens the code block, which begins at 31. An
    // anchor there would become part of the block.
    EXPECT_EQ(varne({"block-ref", note, "--offset", "32"}).status, 1); // inside the code
    // Offset 20 is the "B" of "Body text", the first character after the properties. The anchor's
    // name is made from the paragraph's words, lower-cased and joined by a hyphen.
    ASSERT_EQ(varne({"block-ref", note, "--offset", "20", "--write"}).status, 0);
    EXPECT_EQ(contents(note), "---\ntitle: Plan\n---\nBody text ^body-text\n\n```\ncode\n```\n");

    // Values a YAML reader would misread are quoted; plain ones and lists stay as typed.
    const struct {
        // The value as it is typed on the command line.
        const char *value;
        // The text expected after "status: ". Quotes are needed where YAML would see a comment
        // ("#" at the start or after a blank), a map (": "), a list item ("- ") or an opening
        // quote. "C#" and "12:30" stay bare because no blank stands before the one or after the
        // other. Inside quotes a backslash and a quote are escaped.
        const char *written;
    } cases[] = {{"#comment", "\"#comment\""}, {"\"q", "\"\\\"q\""}, {"a: b", "\"a: b\""},
                 {"- x", "\"- x\""}, {"x #y", "\"x #y\""}, {"back\\slash: \"", "\"back\\\\slash: \\\"\""},
                 {"plain words", "plain words"}, {"C#", "C#"}, {"[a, b]", "[a, b]"}, {"12:30", "12:30"}};
    for (const auto &c : cases) {
        // The note is written anew for each case, so each run also has to create the block of
        // properties and not just replace a value.
        write(note, "body\n");
        ASSERT_EQ(varne({"prop", "set", note, "status", c.value}).status, 0) << c.value;
        EXPECT_EQ(contents(note), QByteArray("---\nstatus: ") + c.written + "\n---\nbody\n") << c.value;
    }
}

// Two directions: finding the file that a link means, and writing the link for a file. Finding
// must not leave the vault, and writing must not carry folders of the file's old place into the
// link.
TEST(VarneTool, AttachmentsResolveInsideTheVaultOnly)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/attachments/pic.png", "png");
    write(dir.filePath("outside.png"), "secret");
    // Seen from the attachments folder, this path leads exactly to outside.png, which exists. The
    // failure is therefore about the place and not about a missing file.
    const Outcome outside = varne({"attach", "resolve", vault, "../../outside.png"});
    EXPECT_TRUE(outside.out.isEmpty());
    EXPECT_EQ(outside.status, 1);
    EXPECT_EQ(varne({"attach", "resolve", vault, "pic.png"}).out, vault + "/attachments/pic.png\n");
    // The slashes around the folder are dropped, the blank becomes %20 in the target, and the text
    // in brackets keeps the readable name without its ending.
    EXPECT_EQ(varne({"attach", "link", "/attachments/", "a b.png"}).out, "![a b](attachments/a%20b.png)\n");
    // A file given by its path goes in under its name, not joined on whole.
    for (const char *file : {"/abs/dir/pic.png", "../dir/pic.png", "dir/pic.png"})
        EXPECT_EQ(varne({"attach", "link", "vault/notes", file}).out, "![pic](vault/notes/pic.png)\n") << file;
}

// A note goes through the whole path to HTML: title, properties, a footnote and a formula. The
// formula is why the program's main makes a QGuiApplication for this subcommand alone, and why it
// picks the offscreen platform where none is set.
TEST(VarneTool, PageWritesOneNoteAsAWholePage)
{
    QTemporaryDir dir;
    const QString note = dir.filePath("Trip.md");
    write(note, "---\nplace: Oslo\n---\nA claim[^1] with $a\\,b$.\n\n[^1]: The source.\n");
    const QString out = dir.filePath("trip.html");
    const Outcome written = varne({"page", note, "--out", out});
    ASSERT_EQ(written.status, 0) << written.err.toStdString();
    const QString page = QString::fromUtf8(contents(out));
    EXPECT_TRUE(page.startsWith(u"<!DOCTYPE html>"_qs));
    EXPECT_TRUE(page.contains(u"<h1 class=\"note-title\">Trip</h1>"_qs));
    EXPECT_TRUE(page.contains(u"Oslo"_qs));
    // The reference and the footnote have to agree on their ids: the link points to fn-1, and the
    // list item below carries that id.
    EXPECT_TRUE(page.contains(u"<a href=\"#fn-1\" id=\"fnref-1\">1</a>"_qs));
    EXPECT_TRUE(page.contains(u"<li id=\"fn-1\">"_qs));
    EXPECT_TRUE(page.contains(u"alt=\"a\\,b\""_qs)) << "the formula as written, typeset";

    // Without --out the page goes to standard output; a missing note fails.
    EXPECT_EQ(varne({"page", note}).out.trimmed(), page.trimmed());
    EXPECT_EQ(varne({"page", dir.filePath("none.md")}).status, 1);
    EXPECT_EQ(varne({"page"}).status, 2);

    // A full disk: the page it would replace stays whole, and the reason is given.
    const QString folder = dir.filePath("full");
    // A small file system that is already full and holds an earlier page. Where the machine does
    // not allow such a disk, the test ends as skipped at this point, after the checks above have
    // run.
    const SmallDisk full(folder, SmallDisk::State::full, {{u"trip.html"_qs, "GOOD OLD PAGE"}});
    if (!full.skipReason().isEmpty())
        GTEST_SKIP() << full.skipReason().toStdString();
    const Outcome refused = varne({"page", note, "--out", folder + u"/trip.html"_qs});
    EXPECT_EQ(refused.status, 1);
    // The expected text comes from strerror, not from a fixed string, so the check does not depend
    // on how the C library words the error.
    EXPECT_TRUE(refused.err.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << refused.err.toStdString();
    // The old page is still whole, so the new one cannot have been written by emptying this file
    // first.
    EXPECT_EQ(contents(folder + u"/trip.html"_qs), "GOOD OLD PAGE");
}

// The commands that change a note's properties, by key or through a template. After each refusal
// the file is compared in full, because a half-made edit of the front matter could make the whole
// block unreadable.
TEST(VarneTool, TreePropertiesAndTemplates)
{
    QTemporaryDir dir;
    const QString vault = dir.path();
    write(vault + "/Note 10/a.md", "---\ntags: [x]\n---\n");
    write(vault + "/Note 2/b.md", "---\ntags: [x, y]\n---\n");
    write(vault + "/c.md", "Body");
    EXPECT_EQ(column(varne({"tree", vault}).out, 1),
              (QStringList{"folder:Note 2", "Note 2/b.md", "folder:Note 10", "Note 10/a.md", "c.md"}));
    // Each value is counted once per note that has it: x is in both notes and y in one.
    EXPECT_EQ(varne({"vocab", vault, "--key", "tags"}).out, "x\t2\ny\t1\n");

    const QString note = vault + "/c.md";
    // The note has no properties yet, so adding one creates the block above the body.
    ASSERT_EQ(varne({"prop", "add", note, "status", "draft"}).status, 0);
    EXPECT_EQ(contents(note), "---\nstatus: draft\n---\nBody");
    // The second line of this value would end the front matter early. In the next check the key
    // starts with "#", which would turn the whole line into a YAML comment.
    EXPECT_EQ(varne({"prop", "set", note, "status", "x\n---"}).status, 1);
    EXPECT_EQ(varne({"prop", "add", note, "#x", "y"}).status, 1);
    EXPECT_EQ(contents(note), "---\nstatus: draft\n---\nBody");

    // A dotted key reaches inside a nested map, changing only the lines of that entry.
    const QString nested = vault + "/n.md";
    write(nested, "---\nauthor:\n  name: Ann\n  mail: ann@example.com\n  links:\n    - one\ntitle: T\n---\nBody");
    ASSERT_EQ(varne({"prop", "set", nested, "author.name", "Bob Roe"}).status, 0);
    EXPECT_EQ(contents(nested),
              "---\nauthor:\n  name: Bob Roe\n  mail: ann@example.com\n  links:\n    - one\ntitle: T\n---\nBody");
    // Removing the entry takes out its one line. The neighbours keep their indentation and their
    // order, and the nested list stays where it was.
    ASSERT_EQ(varne({"prop", "remove", nested, "author.mail"}).status, 0);
    EXPECT_EQ(contents(nested), "---\nauthor:\n  name: Bob Roe\n  links:\n    - one\ntitle: T\n---\nBody");
    // A path that is no editable one-line entry is refused; the note stays as it was.
    EXPECT_EQ(varne({"prop", "set", nested, "author.links", "x"}).status, 1);
    // The parent map exists but has no such entry, so set does not make one. The check before it
    // names a list, which is more than one line.
    EXPECT_EQ(varne({"prop", "set", nested, "author.none", "x"}).status, 1);
    EXPECT_EQ(contents(nested), "---\nauthor:\n  name: Bob Roe\n  links:\n    - one\ntitle: T\n---\nBody");
    // Without a nested map of that name, a dotted key is a key like any other.
    ASSERT_EQ(varne({"prop", "set", nested, "title.sub", "S"}).status, 0);
    // "title" holds a plain value and not a map, so there is nothing to reach into. The dotted
    // name is written as a key at the top level.
    EXPECT_TRUE(contents(nested).contains("\ntitle.sub: S\n"));

    write(vault + "/t.md", "---\ncreated: {{date}}\n---\nFor {{prompt:Client}}: {{cursor}}");
    // Lists what a template will ask for: the name to use with --answer, and the placeholder as it
    // stands in the text.
    EXPECT_EQ(varne({"template", "--prompts", vault + "/t.md"}).out, "Client\t{{prompt:Client}}\n");
    const Outcome applied =
        varne({"template", note, vault + "/t.md", "--answer", "Client=Acme", "--now", "2026-12-15T14:05:00"});
    ASSERT_EQ(applied.status, 0) << applied.err.toStdString();
    // The caret counts from the start of the body and not of the file: "Body" is 4, the blank line
    // between adds 2, and "For Acme: " is 10, which makes 16. The cursor mark itself is gone from
    // the text.
    EXPECT_EQ(applied.out, "caret\t16\n");
    EXPECT_EQ(contents(note), "---\nstatus: draft\ncreated: 2026-12-15\n---\nBody\n\nFor Acme: ");

    // An answer bound for the properties cannot add keys or end the block; the note is untouched.
    write(vault + "/client.md", "---\nclient: {{prompt:Client}}\n---\nAbout {{prompt:Client}}");
    const QByteArray before = contents(note);
    // If the answer were put in as it is, its second line would become a key "admin" and its third
    // would close the block. The same prompt also stands in the body, where a line break would do
    // no harm, but one place in the properties is enough to refuse it.
    const Outcome injected = varne({"template", note, vault + "/client.md", "--answer",
                                    "Client=Acme\nadmin: true\n---\nHIJACK"});
    EXPECT_EQ(injected.status, 1);
    EXPECT_EQ(injected.err, "varne: The answer for \u201CClient\u201D goes into the note\u2019s properties, one line "
                            "each: it cannot hold a line break.\n");
    EXPECT_EQ(contents(note), before);
    // An answer that YAML would misread is quoted, as prop set does it, so a company name starting
    // with "#" is kept as a value.
    ASSERT_EQ(varne({"template", note, vault + "/client.md", "--answer", "Client=#1: Acme"}).status, 0);
    EXPECT_TRUE(contents(note).startsWith("---\nstatus: draft\ncreated: 2026-12-15\nclient: \"#1: Acme\"\n---\n"));
}

namespace {

// The program as people run it: the index lives in $XDG_DATA_HOME (a private folder of this test
// run), kept from one run to the next, rather than in a folder of each test process.
QProcess *startIndexed(const QStringList &arguments, const QString &program = QStringLiteral(VARNE_PROGRAM))
{
    // On the heap because it is handed back while the program still runs. The caller passes it to
    // finish(), which deletes it; until then several programs can run side by side.
    auto *process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Taken out of the child's copy of the environment alone. The test process keeps the variable,
    // so plain varne() calls are not affected.
    environment.remove(QStringLiteral("TOLM_TEST_HOST"));
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    return process;
}

// Waits for a program begun with startIndexed() and takes ownership of it, so a process must be
// given to it once and not used afterwards. The statuses mean the same as those of varne(), with
// 30 seconds before a run is stopped.
Outcome finish(QProcess *process)
{
    std::unique_ptr<QProcess> owned(process);
    if (!process->waitForFinished(30000)) {
        process->kill();
        process->waitForFinished();
        return {-2, {}, QStringLiteral("timed out")};
    }
    return {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
            QString::fromUtf8(process->readAllStandardOutput()), QString::fromUtf8(process->readAllStandardError())};
}

// The counterpart of varne() for the commands whose effect has to last: what one call indexes, the
// next one finds.
Outcome indexed(const QStringList &arguments) { return finish(startIndexed(arguments)); }

} // namespace

// A template's folder and path are relative to a vault, which the note's own path does not reveal.
// The root comes either from --vault or from an index made earlier, and the two ways must give the
// same result.
TEST(VarneTool, TemplatesSeeTheVaultRootOfANoteInASubfolder)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/Projects/Q3/Plan.md", "Plan");
    write(vault + "/Projects/Q3/Other.md", "Other");
    write(dir.filePath("where.md"), "{{folder}} | {{path}}");
    const QString plan = vault + "/Projects/Q3/Plan.md";

    ASSERT_EQ(varne({"template", plan, dir.filePath("where.md"), "--vault", vault}).status, 0);
    EXPECT_EQ(contents(plan), "Plan\n\nProjects/Q3 | Projects/Q3/Plan.md");
    EXPECT_EQ(varne({"template", plan, dir.filePath("where.md"), "--vault", dir.filePath("elsewhere")}).status, 1);
    // The value of --vault has to be a folder that holds the note. Here it is the note's own file,
    // and in the check above it is a folder that does not exist.
    EXPECT_EQ(varne({"template", plan, dir.filePath("where.md"), "--vault", vault + "/Projects/Q3/Plan.md"}).status, 1);

    // Without --vault: the enclosing folder varne has indexed.
    const QString other = vault + "/Projects/Q3/Other.md";
    // Both this call and the next go through indexed(), so the template command sees the index
    // just made. With varne() for one of them they could look in different data folders.
    ASSERT_EQ(indexed({"index", vault}).status, 0);
    const Outcome found = indexed({"template", other, dir.filePath("where.md")});
    ASSERT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_EQ(contents(other), "Other\n\nProjects/Q3 | Projects/Q3/Other.md");
}

// The life of an index: filled, found unchanged, searched in several ways, and brought up to date
// after notes come and go. The searches cover the words, the filters, the marks in a snippet and
// the bounds on the count.
TEST(VarneTool, IndexesAndSearchesAVault)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/Plan.md", "---\ntags: [work/q3]\n---\ndesign road map for later");
    write(vault + "/Old.md", "design road map, the old one");
    write(vault + "/Projects/Later.md", "#work later\n\ntab\there");
    write(vault + "/Board.canvas", R"({"nodes":[{"type":"text","text":"road works"}]})");

    const Outcome first = indexed({"index", vault});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    // The first number counts the notes taken in and the second those removed: 4 and 0 for a new
    // index, nothing at all on the second run, and 0 and 1 after Old.md is deleted at the end.
    EXPECT_EQ(column(first.out, 1).mid(0, 2), (QStringList{"4", "0"}));
    EXPECT_EQ(column(indexed({"index", vault}).out, 1).mid(0, 3), (QStringList{"0", "0", "0"}));

    // "old" excludes Old.md although it holds both "design" and "road map". Projects/Later.md has
    // neither of the two and is found through the part after OR.
    const Outcome found = indexed({"search", vault, "design \"road map\" -old OR later"});
    ASSERT_EQ(found.status, 0) << found.err.toStdString();
    // (design AND "road map") OR later, then without "old".
    EXPECT_EQ(column(found.out, 0), (QStringList{"Plan.md", "Projects/Later.md"}));
    // Matches between "\[" and "\]", which no escaped text can hold; none in JSON, where the runs
    // are given apart.
    EXPECT_EQ(column(found.out, 3).value(0), "\\[design\\] \\[road map\\] for \\[later\\]");
    const QJsonArray json =
        QJsonDocument::fromJson(indexed({"search", vault, "design -old", "--json"}).out.toUtf8()).array();
    ASSERT_EQ(json.size(), 1);
    EXPECT_EQ(json[0].toObject()["snippet"].toString(), "design road map for later");
    // One run that starts at 0 and covers the six letters of "design". The snippet in JSON is
    // plain text, so the positions can be used on it directly.
    EXPECT_EQ(json[0].toObject()["matches"].toArray(), (QJsonArray{QJsonArray{0, 6}}));
    // This note is written after the last index run, and the search finds it without another one.
    // Its text holds stars, brackets and backslashes: a backslash of the note comes out doubled,
    // so "\\[" is text and "\[" is a mark.
    write(vault + "/Stars.md", "a ****bold**** \\[x\\] back\\slash");
    const Outcome stars = indexed({"search", vault, "bold"});
    EXPECT_EQ(column(stars.out, 3), QStringList{"a ****\\[bold\\]**** \\\\[x\\\\] back\\\\slash"});
    // A tag also stands for the tags below it: "work" finds Plan.md, which has "work/q3", and the
    // inline "#work" of the other note. The result is sorted because the ranking is not what is
    // tested here.
    QStringList tagged = column(indexed({"search", vault, "later tag:work"}).out, 0);
    tagged.sort();
    EXPECT_EQ(tagged, (QStringList{"Plan.md", "Projects/Later.md"}));
    // The path filter matches without regard to case and needs only part of the folder's name:
    // "proj" finds Projects.
    EXPECT_EQ(column(indexed({"search", vault, "later path:proj"}).out, 0), QStringList{"Projects/Later.md"});
    EXPECT_EQ(column(indexed({"search", vault, "road", "--limit", "1"}).out, 0).size(), 1);
    EXPECT_EQ(indexed({"search", vault, "x", "--limit", "many"}).status, 2);
    EXPECT_EQ(column(indexed({"phrase", vault, "road map"}).out, 0), (QStringList{"Old.md", "Plan.md"}));
    // A phrase of blanks is well formed as an argument but has nothing to look for, so it fails
    // with 1, while a limit that is no number is a misuse with 2.
    EXPECT_EQ(indexed({"phrase", vault, "  "}).status, 1);

    QFile::remove(vault + "/Old.md");
    EXPECT_EQ(column(indexed({"index", vault}).out, 1).mid(0, 2), (QStringList{"0", "1"}));
    EXPECT_TRUE(indexed({"search", vault, "old"}).out.isEmpty());
}

// A search must not trust an index merely because it is there. Here the files' times are set hours
// back, so the change cannot be noticed by being recent; it shows in the time and size that the
// listing gives.
TEST(VarneTool, ASearchSeesANoteChangedSinceTheIndexSettled)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    // Files changed long ago: the index records the listing it was brought up to.
    auto settle = [&](const QString &path, int hoursAgo) {
        // Opened for reading and writing, which keeps the content; write-only would empty the
        // file. QFile sets times on an open file.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600 * hoursAgo),
                                     QFileDevice::FileModificationTime));
    };
    write(vault + "/Note.md", "alpha words");
    write(vault + "/Other.md", "alpha too");
    settle(vault + "/Note.md", 5);
    settle(vault + "/Other.md", 5);
    ASSERT_EQ(indexed({"index", vault}).status, 0);
    EXPECT_EQ(column(indexed({"search", vault, "alpha"}).out, 0).size(), 2);

    // Changed, settled, same size: only the listing tells; the search answers for the new text.
    write(vault + "/Note.md", "gamma words");
    // "gamma words" has as many bytes as "alpha words", 11, so the size tells nothing. The time
    // moves from five hours ago to four, and that difference alone shows the change.
    settle(vault + "/Note.md", 4);
    EXPECT_EQ(column(indexed({"search", vault, "alpha"}).out, 0), QStringList{"Other.md"});
    EXPECT_EQ(column(indexed({"search", vault, "gamma"}).out, 0), QStringList{"Note.md"});
    QFile::remove(vault + "/Other.md");
    // With Note.md changed and Other.md deleted, no note holds the word any longer, so the output
    // must be empty.
    EXPECT_TRUE(indexed({"search", vault, "alpha"}).out.isEmpty());
}

// An empty answer should mean that nothing matches. The test covers the cases where it could mean
// something else: a vault under a hidden folder, a query of filters without words, and a query too
// large to run.
TEST(VarneTool, SearchesAreBoundedAndNeverSilentlyEmpty)
{
    QTemporaryDir dir;
    // A vault kept in a hidden folder; hidden folders inside it stay out.
    const QString vault = dir.filePath(".notes/Vault");
    write(vault + "/zlib.md", "---\ntags: [zlib]\n---\ncompression notes");
    write(vault + "/Sub/other.md", "#zlib/deflate more compression");
    write(vault + "/.trash/gone.md", "#zlib compression");
    // Hidden counts from the vault downwards: ".notes" in the vault's own path does not matter,
    // while ".trash" inside it is left out, in the listing as in the search.
    EXPECT_EQ(column(varne({"ls", vault}).out, 0), (QStringList{"Sub/other.md", "zlib.md"}));
    QStringList found = column(indexed({"search", vault, "compression"}).out, 0);
    found.sort();
    EXPECT_EQ(found, (QStringList{"Sub/other.md", "zlib.md"}));

    // Filters alone are answered from the notes, by title, as the in-memory search does.
    EXPECT_EQ(column(indexed({"search", vault, "tag:zlib"}).out, 0), (QStringList{"Sub/other.md", "zlib.md"}));
    EXPECT_EQ(column(indexed({"search", vault, "path:sub"}).out, 0), QStringList{"Sub/other.md"});
    // The whole output is compared, so the indexed and the in-memory search must agree on the
    // order and on each field, not just on the notes found.
    EXPECT_EQ(indexed({"search", vault, "tag:zlib"}).out, varne({"search", vault, "tag:zlib", "--memory"}).out);

    // A query past the bounds is refused with the reason, in both searches.
    QStringList terms;
    // 5000 words pass both bounds at once, 64 words and 1000 characters, and would otherwise
    // become one enormous expression for the index.
    for (int i = 0; i < 5000; ++i)
        terms.append("term" + QString::number(i));
    for (const QStringList &extra : {QStringList{}, QStringList{"--memory"}}) {
        const Outcome refused = indexed(QStringList{"search", vault, terms.join(' ')} + extra);
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err, "varne: Search too long: use at most 64 words and 1000 characters\n");
        EXPECT_TRUE(refused.out.isEmpty());
    }
}

// Shows how a query is taken apart without running it, with one record for each part the searches
// use.
TEST(VarneTool, ParsesQueries)
{
    const Outcome parsed = varne({"parse", "design \"road map\" -old tag:#Work/Q3 path:Projects OR later"});
    ASSERT_EQ(parsed.status, 0) << parsed.err.toStdString();
    // Filters leave the word expression and are lower-cased, without the "#". In FTS5 words side
    // by side bind tighter than OR, so the first form reads (design and "road map") or later. The
    // last word carries a star and matches as a prefix. The fallback drops the OR and asks for
    // every word. Each chip ends with the piece of the query as typed, so tag:#Work/Q3 keeps its
    // capitals there.
    EXPECT_EQ(parsed.out.split('\n', Qt::SkipEmptyParts),
              (QStringList{"tags\twork/q3", "paths\tprojects",
                           "fts\t(\"design\" \"road map\" OR \"later\"*) NOT \"old\"", "excluded\told",
                           "fallback\t(\"design\" \"road map\" \"later\"*) NOT \"old\"",
                           "words\tdesign\troad map\tlater", "chip\tphrase\t\u201Croad map\u201D\t\"road map\"",
                           "chip\texcluded\tnot old\t-old", "chip\ttag\ttag: Work/Q3\ttag:#Work/Q3",
                           "chip\tpath\tin Projects\tpath:Projects", "chip\teither\tor\tOR"}));
    EXPECT_EQ(varne({"parse"}).status, 2);
}

// varne answers the index's subcommands itself and hands the rest to the full program: either
// way the records, messages and statuses are the full program's.
TEST(VarneTool, TheFrontAnswersAsTheFullProgram)
{
    // The user's command is the front, so any difference in output would depend on which program
    // happened to answer. Each case runs through both and the results are compared with each
    // other, which needs no expected texts here.
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/Plan.md", "---\ntags: [work]\n---\nroad map for later");
    write(vault + "/Old.md", "road map, the old one");
    // The byte c3 opens a two-byte UTF-8 sequence and 28 cannot continue one, so this note is left
    // out with a message. That puts the warnings under comparison as well.
    write(vault + "/Sub/Bad.md", "road \xc3\x28 bad");
    // Without this first run the front, which goes first in each pair, would take the notes in,
    // and the full program would find nothing new: the records of "index" would differ for that
    // reason alone.
    ASSERT_EQ(indexed({"index", vault}).status, 0);
    // The list mixes subcommands of the index with one that is handed on, plus misuse, help, a
    // missing vault, an unknown name and no arguments at all.
    const QList<QStringList> cases{
        {"index", vault},
        {"search", vault, "road"},
        {"search", vault, "road tag:work", "--json"},
        {"search", vault, "-old", "--memory"},
        {"search", vault, "path:sub"},
        {"phrase", vault, "road map"},
        {"parse", "a OR b"},
        {"search", vault},
        {"search", vault, "x", "--bogus"},
        {"search", dir.filePath("none"), "x"},
        {"phrase", vault, " "},
        {"index"},
        {"search", "--help"},
        {"ls", vault},
        {"nothing"},
        {},
    };
    for (const QStringList &arguments : cases) {
        const Outcome front = finish(startIndexed(arguments));
        const Outcome full = finish(startIndexed(arguments, QStringLiteral(VARNE_FULL_PROGRAM)));
        const std::string shown = arguments.join(' ').toStdString();
        EXPECT_EQ(front.status, full.status) << shown;
        EXPECT_EQ(front.out, full.out) << shown;
        EXPECT_EQ(front.err, full.err) << shown;
    }
}

// Both programs find the same changes and both want to record them. Neither may fail because of
// the other, and the search has to be right whichever of them does the work.
TEST(VarneTool, TwoProgramsIndexOneVaultTogether)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    for (int i = 0; i < 20; ++i)
        write(vault + QStringLiteral("/n%1.md").arg(i), QStringLiteral("word%1 shared").arg(i).toUtf8());
    for (int round = 0; round < 4; ++round) {
        // Notes come and go while two programs index and search.
        QFile::remove(vault + QStringLiteral("/n%1.md").arg(round));
        write(vault + QStringLiteral("/new%1.md").arg(round), QStringLiteral("fresh%1 shared").arg(round).toUtf8());
        // Both are started before either is waited for, so they overlap. Which one gets to the
        // index first is left open on purpose.
        QProcess *one = startIndexed({"index", vault});
        QProcess *two = startIndexed({"search", vault, "shared", "--limit", "100"});
        ASSERT_EQ(finish(one).status, 0);
        const Outcome searched = finish(two);
        ASSERT_EQ(searched.status, 0) << searched.err.toStdString();
        // Each round removes one note and adds one, so there are always 20 that hold "shared". A
        // smaller number would mean that the new note was missed, and a larger one that the
        // removed note was still counted.
        EXPECT_EQ(column(searched.out, 0).size(), 20);
        EXPECT_FALSE(column(searched.out, 0).contains(QStringLiteral("n%1.md").arg(round)));
    }
}

// One vault serves the lookups by name and the query blocks. It is made so that each rule has a
// rival: two notes called Plan, a name inside other names, and the word Paris as text, as code and
// as a link.
TEST(VarneTool, TitlesLinksMentionsOccurrencesAndQueries)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/Airplane.md", "---\nrating: 10\nstatus: A\n---\nflying to Paris");
    write(vault + "/Project Plan.md", "---\nrating: 9\n---\nsee [[Plan]] and [[Plan]]");
    write(vault + "/Planet.md", "---\nrating: 9.5\nstatus: B\n---\n`Paris` in code");
    write(vault + "/A/Plan.md", "---\nstatus: A\n---\nnotes");
    write(vault + "/B/Plan.md", "#work");
    write(vault + "/B/Sub/Note.md", "[[Paris]]");

    // The query is trimmed, then the titles are ranked: equal to it, beginning with it, having it
    // as a later word, and having it inside a word ("Airplane"). Both notes called Plan appear,
    // since the records are titles. "Note" does not match and is missing.
    EXPECT_EQ(varne({"titles", vault, "--fuzzy", "Plan "}).out,
              "Plan\t10000\nPlan\t10000\nPlanet\t8994\nProject Plan\t7988\nAirplane\t6992\n");
    EXPECT_EQ(varne({"resolve", vault, "Plan"}).out, "A/Plan.md\n");
    // With two notes of one name, the place of the asking note decides: from B/Sub the Plan in B
    // is nearer. Without --from the answer is A/Plan.md.
    EXPECT_EQ(varne({"resolve", vault, "Plan", "--from", "B/Sub/Note.md"}).out, "B/Plan.md\n");
    EXPECT_EQ(varne({"resolve", vault, "Nowhere"}).status, 1);
    // The name is matched without regard to case, and a note that links twice is listed once.
    EXPECT_EQ(varne({"backlinks", vault, "plan"}).out, "Project Plan.md\n");
    // A mention is the name in plain text. Planet.md has it in a code span and B/Sub/Note.md as a
    // link, so neither of them counts.
    EXPECT_EQ(varne({"mentions", vault, "Paris"}).out, "Airplane.md\n");

    const Outcome memory = varne({"search", vault, "plan", "--memory"});
    ASSERT_EQ(memory.status, 0) << memory.err.toStdString();
    // One shape for every search: id, title, score (none here), snippet.
    EXPECT_EQ(memory.out.split('\n').first().split('\t').size(), 4);
    EXPECT_EQ(column(memory.out, 2).first(), "");
    EXPECT_EQ(column(varne({"search", vault, "tag:work", "--memory"}).out, 0), QStringList{"B/Plan.md"});

    write(dir.filePath("long.md"), "first line\n\t\tthe Straße here\nlast");
    EXPECT_EQ(varne({"occurrences", dir.filePath("long.md"), "strasse"}).out, "2\t4\t6\tthe Straße here\n");
    EXPECT_EQ(varne({"occurrences", dir.filePath("long.md"), "strasse", "--count"}).out, "1\n");

    write(dir.filePath("query.md"), "# Ratings\n\n```varne\nsort: rating desc\ncolumns: title, rating\n"
                                    "summary: rating sum\n```\n\n```varne-query\ngroup: status\n```\n");
    const Outcome queried = varne({"query", vault, dir.filePath("query.md")});
    ASSERT_EQ(queried.status, 0) << queried.err.toStdString();
    // Ratings are sorted as numbers: 10, 9.5, 9, where text order would put 9.5 first. Notes
    // without a rating come last, and the sum 28.50 covers the three that have one. In the second
    // block the groups follow their first rows by title, Airplane, Note and Planet, so the group
    // without a status stands between A and B.
    EXPECT_EQ(queried.out.split('\n', Qt::SkipEmptyParts),
              (QStringList{"query\t1\t6", "row\tAirplane\t10", "row\tPlanet\t9.5", "row\tProject Plan\t9", "row\tNote\t",
                           "row\tPlan\t", "row\tPlan\t", "summary\trating\tsum\t28.50",
                           "query\t2\t6", "group\tA\t2", "row\tAirplane", "row\tPlan", "group\t\t3", "row\tNote",
                           "row\tPlan", "row\tProject Plan", "group\tB\t1", "row\tPlanet"}));
}

// Everything that writes notes in bulk: the starter notes and two kinds of import. An existing
// note of the user's must survive, a source that cannot be read must not stop the rest, and the
// summary has to say what was done.
TEST(VarneTool, StarterVaultAndImports)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    Outcome starter = varne({"starter", vault, "--phone"});
    ASSERT_EQ(starter.status, 0) << starter.err.toStdString();
    EXPECT_EQ(starter.out.split('\n', Qt::SkipEmptyParts).size(), 5);
    EXPECT_TRUE(contents(vault + "/Daily Notes.md").contains("Today tab"));
    // A second run never overwrites what the user has.
    write(vault + "/Start Here.md", "mine");
    EXPECT_EQ(varne({"starter", vault}).status, 1);
    // The user's own note keeps its text, and the command reports the clash with status 1 instead
    // of passing over it.
    EXPECT_EQ(contents(vault + "/Start Here.md"), "mine");

    const QString notes = dir.filePath("notes");
    write(notes + "/a.md", "A(fn)one(fn) ::hi::");
    Outcome converted = varne({"convert", notes + "/a.md"});
    EXPECT_EQ(converted.out, "A[^1] ==hi==\n\n[^1]: one\n");
    // The summary goes to standard error here because standard output carries the converted note
    // and may be redirected into a file. The import below writes files itself, so its summary is
    // its output.
    EXPECT_EQ(converted.err, "Converted 1 inline footnote, 1 highlight.\n");
    Outcome imported = varne({"import-syntax", notes, vault + "/In"});
    EXPECT_EQ(imported.status, 0);
    EXPECT_EQ(imported.out, "Imported 1 note. Converted 1 inline footnote, 1 highlight.\n");
    Outcome missing = varne({"import-syntax", dir.filePath("none"), vault + "/In"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_TRUE(missing.err.contains("no such folder"));
    // The target lies inside the folder that is being imported, so it is refused although both
    // paths are valid by themselves.
    EXPECT_EQ(varne({"import-syntax", notes, notes + "/out"}).status, 1);

    const QString exported = dir.filePath("export");
    write(exported + "/Plan 0123456789abcdef.md", "# Plan\nStatus: Done\n\nText");
    write(exported + "/Table 0123456789abcdef.csv", "a,b\n1,2\n");
    // A FIFO named like a picture: opening it would block the import. It must be passed over and
    // named in the report instead.
    ASSERT_EQ(::mkfifo(QFile::encodeName(exported + "/pipe.png").constData(), 0600), 0);
    Outcome notion = varne({"import-notion", exported, vault + "/Notion"});
    // One file that could not be read does not make the import a failure: the status stays 0 and
    // the record "skipped" names the file.
    EXPECT_EQ(notion.status, 0) << notion.err.toStdString();
    EXPECT_EQ(notion.out, "Imported 1 note, 1 database. 1 file could not be read.\nskipped\tpipe.png\n");
    // The hexadecimal ending of the exported name is dropped, the heading that repeats the title
    // goes, and the line "Status: Done" below it becomes a property.
    EXPECT_EQ(contents(vault + "/Notion/Plan.md"), "---\nStatus: Done\n---\nText");

    EXPECT_EQ(varne({"notion", "clean-name", "Plan 0123456789abcdef.md"}).out, "Plan\n");
    // Each part of a path is cleaned, folders included, and the file's ending goes.
    EXPECT_EQ(varne({"notion", "clean-path", "A 0123456789abcdef/B.md"}).out, "A/B\n");
    EXPECT_EQ(varne({"notion", "properties", exported + "/Plan 0123456789abcdef.md"}).out,
              "{\"body\":\"Text\",\"frontmatter\":{\"Status\":\"Done\"}}\n");
    EXPECT_EQ(varne({"notion", "csv", exported + "/Table 0123456789abcdef.csv"}).out.count('\n'), 3);
    EXPECT_EQ(varne({"notion", "nonsense", "x"}).status, 2);
}

// Addresses are read and made, paths given to the application are sorted into what to do with
// them, and links are changed throughout a vault when a note gets a new name.
TEST(VarneTool, AddressesRoutesAndLinkRewrites)
{
    // "%25" becomes the percent sign itself and "%20" a blank. Decoding happens once, so the
    // percent sign made here is not read as the start of another escape.
    EXPECT_EQ(varne({"url", "varne://note/100%25%20done"}).out, "note\t100% done\n");
    // Slashes and dots inside the id are escaped, so the id stays one part of the address. The
    // tests further down use the same spelling.
    EXPECT_EQ(varne({"url", "--make", "noteid", "Projects/Plan.md"}).out, "varne://noteid/Projects%2FPlan%2Emd\n");
    EXPECT_EQ(varne({"url", "https://example.com"}).status, 1);
    EXPECT_EQ(varne({"url", "--make", "nothing", "x"}).status, 2);

    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/a.md", "see [[Plan|the plan]]\n");
    write(vault + "/Work/Plan.md", "plan\n");
    write(vault + "/b.md", "no links\n");
    const Outcome routed = varne({"route", "https://example.com", vault + "/a.md", vault, dir.path()});
    // One record for each argument, in the order given. Being a folder is not enough to be opened
    // as a vault: the last argument is one too and is ignored.
    EXPECT_EQ(routed.out, "ignore\thttps://example.com\nignore\t" + vault + "/a.md\nopen-vault\t" + vault + "\nignore\t"
                              + dir.path() + "\n");
    EXPECT_EQ(varne({"rewrite-links", vault, "Plan", "Road: map"}).status, 1);
    write(vault + "/Board.canvas", R"({"nodes":[{"id":"1","type":"text","text":"[[Plan]] and `[[Plan]]`"}]})");
    // The old name is matched without regard to case. Boards are rewritten as well as notes, and
    // b.md, which has no link, is not reported.
    EXPECT_EQ(varne({"rewrite-links", vault, "plan", "Road map"}).out, "rewritten\tBoard.canvas\nrewritten\ta.md\n");
    // The link inside a code span stays as it was, and the rest of the JSON keeps its exact bytes.
    EXPECT_EQ(contents(vault + "/Board.canvas"), R"({"nodes":[{"id":"1","type":"text","text":"[[Road map]] and `[[Plan]]`"}]})");
    QFile a(vault + "/a.md");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    // The words shown for a link belong to the writer, so the part after the bar is kept and the
    // target alone changes.
    EXPECT_EQ(a.readAll(), QByteArray("see [[Road map|the plan]]\n"));
    a.close();

    // File names name their notes; names that are no note's are a mistake, said and changed nowhere.
    write(vault + "/Reading List.md", "books\n");
    write(vault + "/c.md", "[[Reading List]]\n");
    const Outcome nowhere = varne({"rewrite-links", vault, "Nothing Here", "Still Nothing"});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(contents(vault + "/c.md"), "[[Reading List]]\n");
    // The ending .md is taken off both names before links are compared or written, so the result
    // is "[[Books]]" and not "[[Books.md]]".
    EXPECT_EQ(varne({"rewrite-links", vault, "Reading List.md", "Books.md"}).out, "rewritten\tc.md\n");
    EXPECT_EQ(contents(vault + "/c.md"), "[[Books]]\n");
}

// Three things that do not depend on a vault: where the usage goes, how a key combination is
// checked and named, and which settings file the program reads.
TEST(VarneTool, HelpShortcutsAndOneSettingsDomain)
{
    // Asked for, the usage goes to standard output with status 0; without a subcommand it is a misuse.
    for (const char *asking : {"--help", "-h", "help"}) {
        const Outcome help = varne({asking});
        EXPECT_EQ(help.status, 0) << asking;
        // Each command must be listed exactly once: the groups are joined from several lists, and
        // one that appeared in two of them would be printed twice.
        EXPECT_EQ(help.out.count("varne backlinks "), 1) << asking;
        EXPECT_EQ(help.out.count("varne mentions "), 1) << asking;
        EXPECT_EQ(help.err, "") << asking;
    }
    const Outcome bare = varne({});
    // Without arguments the same text goes to standard error with status 2, so a script that
    // forgot its arguments does not read the usage as records.
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.err.count("varne backlinks "), 1);

    // Nothing registers the shortcut here, so no registration fails; a clash with the desktop's
    // own shortcuts is still reported, in its key names.
    EXPECT_EQ(varne({"shortcut", "check", "11:49"}).out, "\n");
    EXPECT_EQ(varne({"shortcut", "check", "2:118"}).out,
              "This computer already uses Alt+F4 for one of its own shortcuts, so it will not reach Varne. Record a "
              "different one, or turn that one off in the keyboard settings of this computer.\n");
    EXPECT_EQ(column(varne({"shortcut", "decode", "1:49"}).out, 2), QStringList{"switching the input source"});

    // The notes library reads its settings from the "varne" domain, history included.
    const QString config = QProcessEnvironment::systemEnvironment().value("XDG_CONFIG_HOME");
    // The path below is built from this variable. If it were empty, the settings file would be
    // written at the root of the file system.
    ASSERT_FALSE(config.isEmpty());
    // A count of 0 keeps no snapshot at all; the application's default would keep twenty.
    write(config + "/varne/defaults.json", R"({"VarneSnapshotCount": {"type": "integer", "value": 0},)"
                                            R"( "VarneDailyNoteFolder": {"type": "string", "value": "Journal"}})");
    QTemporaryDir dir;
    const QString vault = dir.filePath("settings-vault");
    write(vault + "/n.md", "one");
    // The snapshot command succeeds even though nothing is kept, so the empty list that follows is
    // the effect of the setting and not of an error.
    ASSERT_EQ(indexed({"history", "snapshot", vault, "n.md"}).status, 0);
    EXPECT_EQ(indexed({"history", "list", vault, "n.md"}).out, "");
    EXPECT_TRUE(varne({"daily", "where", vault}).out.startsWith("Journal/"));
    // The settings folder is shared by the tests of this run. Left in place, a count of 0 would
    // make the history tests fail, which expect a snapshot to be kept.
    QFile::remove(config + "/varne/defaults.json");
}

// An address can come from anywhere on the desktop, so each way it can fail needs its own message.
// No window is opened for any of these.
TEST(VarneTool, NoteAddressesThatResolveToNothingSaySo)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/Projects/Plan.md", "plan");
    write(vault + "/Board.canvas", "{}");
    // This file exists just outside the vault, where "..%2Foutside%2Emd" leads once it is decoded.
    // The refusal therefore shows that the vault's border is checked after decoding.
    write(dir.filePath("outside.md"), "outside");
    const std::pair<const char *, const char *> cases[] = {
        {"varne://noteid/Missing%2Emd", "varne: varne://noteid/Missing%2Emd resolves to no note of the vault "},
        {"varne://noteid/..%2Foutside%2Emd", "varne: varne://noteid/..%2Foutside%2Emd resolves to no note of the vault "},
        {"varne://note/Nowhere", "varne: varne://note/Nowhere resolves to no note of the vault "},
        {"varne://noteid/Board%2Ecanvas", "varne: Board.canvas is not a Markdown note: tolm opens Markdown notes only"},
        {"varne://search/plan", "varne: varne://search/plan names no note: only note and noteid addresses open in tolm"},
        {"varne://nothing/x", "varne: varne://nothing/x is not a varne request"},
    };
    for (const auto &[address, message] : cases) {
        const Outcome opened = varne({"open", address, "--vault", vault});
        EXPECT_EQ(opened.status, 1) << address;
        // Only the beginning is compared: some messages go on with the vault's path, which differs
        // in each run.
        EXPECT_TRUE(opened.err.startsWith(QString::fromUtf8(message))) << opened.err.toStdString();
        EXPECT_TRUE(opened.out.isEmpty()) << address;
    }
    // Without --vault and without a vault indexed for the desktop's search, no vault is known.
    const Outcome unknown = varne({"open", "varne://note/Plan"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.contains("no vault is known")) << unknown.err.toStdString();
}

// The one test that sees a real window. The vault is made known through the desktop's index and
// not by --vault, so the whole way of a search result is covered: index, address, note, window.
TEST(VarneTool, OpensANoteAddressInATolmWindow)
{
    // A private X server; its display number comes back on the given descriptor.
    QProcess xvfb;
    // With -displayfd the server picks a free display number by itself and writes it to the
    // descriptor once it is ready, so runs side by side do not fight over a number.
    xvfb.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x800x24"});
    ASSERT_TRUE(xvfb.waitForStarted(10000));
    QString display;
    // Up to 100 waits of 100 ms, ten seconds in all. The loop ends as soon as a number has
    // arrived.
    for (int i = 0; i < 100 && display.isEmpty(); ++i) {
        xvfb.waitForReadyRead(100);
        display = QString::fromLatin1(xvfb.readAllStandardOutput()).trimmed();
    }
    ASSERT_FALSE(display.isEmpty());
    display.prepend(':');
    // Runs on each way out of the test, a failed assertion included. It is declared after the
    // server's process object, so the server is stopped while that object still exists.
    auto stopServer = qScopeGuard([&] {
        xvfb.terminate(); // tolm ends with its display
        xvfb.waitForFinished(5000);
    });

    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/Projects/Road Plan.md", "# Road plan\n\nThe way ahead.\n");
    write(vault + "/Other.md", "other");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("TOLM_TEST_HOST"); // the desktop's search items live in the support folder
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // Like indexed(), but with the private display and the xcb platform, and for any program:
    // xwininfo goes through it as well.
    auto run = [&](const QString &program, const QStringList &arguments) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        process.waitForFinished(30000);
        return Outcome{process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                       QString::fromUtf8(process.readAllStandardError())};
    };
    // The vault indexed for the desktop's search is the one its addresses open in.
    ASSERT_EQ(run(VARNE_PROGRAM, {"system-index", vault}).status, 0);
    const Outcome opened = run(VARNE_PROGRAM, {"open", "varne://noteid/Projects%2FRoad%20Plan%2Emd"});
    ASSERT_EQ(opened.status, 0) << opened.err.toStdString();
    EXPECT_EQ(opened.out, "opened\tProjects/Road Plan.md\t" + vault + "/Projects/Road Plan.md\n");

    // The note's window appears on that display.
    QString windows;
    // The open command has returned by now, but the window may be mapped later, so the list of
    // windows is asked for again every 100 ms, up to 300 times.
    for (int i = 0; i < 300 && !windows.contains("Road Plan"); ++i) {
        QThread::msleep(100);
        windows = run("xwininfo", {"-root", "-tree", "-display", display}).out;
    }
    EXPECT_TRUE(windows.contains("Road Plan")) << windows.toStdString();
}

// A program can be started and still end at once. The open command has to notice that and pass on
// what tolm said, instead of reporting a success after the start.
TEST(VarneTool, ATolmThatCannotStartIsReportedNotOpened)
{
    // Without a display tolm ends at once: that is a failure, with what tolm said, never "opened".
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/Plan.md", "plan");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both variables go, since either could lead to a real display of the machine that runs the
    // tests. With the platform fixed to xcb, there is then nothing tolm could draw on.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(VARNE_PROGRAM, {"open", "varne://note/Plan", "--vault", vault});
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    // The message names the file by its full path and goes on after the colon with the reason,
    // whose wording is not fixed here.
    EXPECT_TRUE(err.startsWith("varne: tolm could not open " + vault + "/Plan.md: ")) << err.toStdString();
}

// Follows one note through its history: a copy is made, a second one is not made for the same
// text, the copy is read back, and the history moves along when the note gets a new id.
TEST(VarneTool, HistoryOfANote)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("history-vault");
    write(vault + "/n.md", "first\n");
    const Outcome first = indexed({"history", "snapshot", vault, "n.md"});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    // The second call prints the id of the copy that already exists, so a caller gets a usable id
    // either way.
    EXPECT_EQ(indexed({"history", "snapshot", vault, "n.md"}).out, first.out); // unchanged: no new copy
    EXPECT_EQ(indexed({"history", "snapshot", vault, "../n.md"}).status, 1);
    const QString id = first.out.trimmed();
    EXPECT_EQ(indexed({"history", "show", vault, "n.md", id}).out, "first\n");
    EXPECT_TRUE(indexed({"history", "list", vault, "n.md"}).out.startsWith(id + "\t"));
    EXPECT_EQ(indexed({"history", "rekey", vault, "n.md", "m.md"}).status, 0);
    // The copies are found under the new id with their old ids, and the old name's list is empty:
    // the history is moved and not duplicated. No file m.md has to exist for that.
    EXPECT_EQ(indexed({"history", "show", vault, "m.md", id}).out, "first\n");
    EXPECT_EQ(indexed({"history", "list", vault, "n.md"}).out, "");

    // Legacy history under a given home folder; nothing there imports nothing.
    const QString home = dir.filePath("home");
    EXPECT_EQ(indexed({"history", "import-legacy", "--home", home}).out, "");
    // The layout of the older store: a folder for each vault, in it a folder for each note, and in
    // that the copies.
    write(home + "/Library/Application Support/Varne/snapshots/legacy-vault/x.md/1.md", "old");
    EXPECT_EQ(indexed({"history", "import-legacy", "--home", home}).out, "imported\tlegacy-vault\n");
    // A second import finds nothing left to do, so the command can be run again without doubling
    // the history.
    EXPECT_EQ(indexed({"history", "import-legacy", "--home", home}).out, "");
}

// Talks to the provider as a desktop shell would, over a session bus of its own, so nothing on the
// real desktop is touched. The three calls are the first search, a narrower one within its
// results, and the details for showing one.
TEST(VarneTool, SearchProviderAnswersOverDBus)
{
    for (const char *tool : {"dbus-run-session", "gdbus"})
        ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool << " comes with scripts/install-deps";
    QTemporaryDir dir;
    const QString vault = dir.filePath("Garden");
    write(vault + "/Tomatoes.md", "---\ntags: [summer]\n---\nRed and ripe\n");
    write(vault + "/Beans.md", "Green\n");
    write(vault + "/Café.md", "Summer coffee\n");
    ASSERT_EQ(indexed({"system-index", vault}).out, "indexed\t3\n");

    // The provider and the queries share a private session bus.
    const QString call = "gdbus call --session --dest app.quiv.varne.SearchProvider --object-path "
                         "/app/quiv/varne/SearchProvider --method org.gnome.Shell.SearchProvider2.";
    // The provider needs a moment to take its name on the bus, so the first call is repeated up to
    // 50 times, 0.2 seconds apart, until it succeeds. Failed tries report on standard error, so
    // exactly one line for each call reaches standard output. The program's path arrives as $0 and
    // needs no quoting inside the script.
    const QString script = "\"$0\" search-provider --idle 20 & provider=$!\n"
                           "for i in $(seq 50); do " + call + "GetInitialResultSet '[\"summer\"]' && break; sleep 0.2; done\n" +
                           call + "GetSubsearchResultSet \"['varne://noteid/Tomatoes%2Emd']\" '[\"SUMMER\", \"ripe\"]'\n" +
                           call + "GetResultMetas \"['varne://noteid/Café%2Emd']\"\n"
                           "kill $provider\n";
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TOLM_TEST_HOST"));
    process.setProcessEnvironment(environment);
    // With sh -c, the first argument after the script becomes $0, which is how the path of the
    // program gets in.
    process.start("dbus-run-session", {"--", "sh", "-c", script, QStringLiteral(VARNE_PROGRAM)});
    ASSERT_TRUE(process.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << process.readAllStandardError().toStdString();
    // One note matches by its tag and the other by a capitalised word of its text, so the search
    // covers both and ignores case.
    EXPECT_EQ(lines[0].toStdString(), "(['varne://noteid/Café%2Emd', 'varne://noteid/Tomatoes%2Emd'],)");
    // Narrowing starts from the ids it is given and asks for both words, again without regard to
    // case: Tomatoes has the tag "summer" and the text "ripe".
    EXPECT_EQ(lines[1].toStdString(), "(['varne://noteid/Tomatoes%2Emd'],)");
    EXPECT_TRUE(lines[2].contains("'name': <'Café'>")) << lines[2].toStdString();

    // Takes the vault out of the desktop's index again. Its folder is deleted with this test, and
    // a vault left there would count as known to later runs that share the data folder.
    EXPECT_EQ(indexed({"system-index", "--clear"}).status, 0);
}

// One small vault in which every file is linked to Plan directly or over one other note. The same
// links are looked at as a graph, as backlinks, as cards on a board and as steps from note to
// note.
TEST(VarneTool, LinkCommands)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/Plan.md", "The plan. See [[Budget]] and [[Projects/Goals]]\r\nours  \r\n");
    write(vault + "/Budget.md", "Budget links back to [[Plan]]\r\n");
    write(vault + "/Home.md", "Hub of [[Plan]] and [[Budget]] and [[Ideas]]");
    write(vault + "/Ideas.md", "Ideas about [[Plan|the plan]]");
    write(vault + "/Projects/Goals.md", "goal [[Home]]");
    write(vault + "/Projects/Misc.md", "x [[Ideas]] [[Budget]] [[Goals]]");
    write(vault + "/Board.canvas", R"({"nodes":[{"id":"1","type":"text","text":"## Trip\r\n\r\nSee [[Plan]]"},)"
                                   R"({"id":"2","type":"file","file":"../outside.txt"},{"id":"3","type":"file","file":"Plan.md"},)"
                                   R"({"id":"4","type":"file","file":"../vault/Plan.md"},{"id":"5","type":"file","file":"Projects/Goals.md"}]})");
    write(dir.filePath("outside.txt"), "x");

    const Outcome web = varne({"graph", "web", vault, "Plan.md", "--depth", "2"});
    ASSERT_EQ(web.status, 0) << web.err.toStdString();
    const QJsonObject graph = QJsonDocument::fromJson(web.out.toUtf8()).object();
    EXPECT_EQ(graph["nodes"].toArray().first().toObject()["id"].toString(), "Plan.md");
    // All seven files are within two links of Plan: Budget, Home, Ideas, Goals and the board
    // directly, and Misc through the notes it links to. The centre comes first in the list.
    EXPECT_EQ(graph["nodes"].toArray().size(), 7);
    EXPECT_EQ(varne({"graph", "web", vault, "Nowhere.md"}).status, 1);

    // The drawn layout puts no two nodes on top of each other.
    const Outcome layout = varne({"graph", "layout", vault, "Plan", "--depth", "2", "--svg", dir.filePath("g.svg")});
    ASSERT_EQ(layout.status, 0) << layout.err.toStdString();
    const QJsonArray placed = QJsonDocument::fromJson(layout.out.toUtf8()).array();
    ASSERT_EQ(placed.size(), 7);
    for (qsizetype i = 0; i < placed.size(); ++i) {
        for (qsizetype j = i + 1; j < placed.size(); ++j) {
            const QJsonObject a = placed[i].toObject(), b = placed[j].toObject();
            // Each of the 21 pairs is measured once, since j starts after i. The distance is
            // between centres, so it has to leave room for the drawn circles.
            EXPECT_GT(std::hypot(a["x"].toDouble() - b["x"].toDouble(), a["y"].toDouble() - b["y"].toDouble()), 40);
        }
    }
    EXPECT_TRUE(contents(dir.filePath("g.svg")).startsWith("<svg"));
    EXPECT_EQ(contents(dir.filePath("g.svg")).count("<circle"), 7);

    // Every kind of graph draws where --svg asks, and still answers with its JSON.
    for (const char *kind : {"local", "web"}) {
        const QString file = dir.filePath(QStringLiteral("%1.svg").arg(kind));
        const Outcome drawn = varne({"graph", kind, vault, "Plan", "--depth", "2", "--svg", file});
        ASSERT_EQ(drawn.status, 0) << kind << drawn.err.toStdString();
        EXPECT_TRUE(QJsonDocument::fromJson(drawn.out.toUtf8()).isObject()) << kind;
        const QByteArray svg = contents(file);
        EXPECT_TRUE(svg.startsWith("<svg")) << kind;
        EXPECT_TRUE(svg.contains(">Plan</text>")) << kind;
        EXPECT_GE(svg.count("<circle"), 3) << kind;
    }
    EXPECT_EQ(contents(dir.filePath("web.svg")).count("<circle"), 7);
    // The folder for the drawing is not made for the user: a path into a missing one is an error.
    EXPECT_EQ(varne({"graph", "local", vault, "Plan", "--svg", dir.filePath("missing/folder/x.svg")}).status, 1);

    // The quote is the paragraph around the link. For the board that is the paragraph in the card
    // and not the heading above it.
    EXPECT_EQ(varne({"backlinks", vault, "Plan.md", "--quotes"}).out,
              "Board.canvas\t\u201CSee [[Plan]]\u201D\nBudget.md\t\u201CBudget links back to [[Plan]]\u201D\n"
              "Home.md\t\u201CHub of [[Plan]] and [[Budget]] and [[Ideas]]\u201D\nIdeas.md\t\u201CIdeas about [[Plan|the plan]]\u201D\n");
    EXPECT_EQ(varne({"backlinks", vault, "Plan"}).out, "Board.canvas\nBudget.md\nHome.md\nIdeas.md\n");

    EXPECT_EQ(varne({"dismissals", vault, "add", "Zeta.md", "Plan.md"}).status, 0);
    EXPECT_EQ(varne({"dismissals", vault, "add", "Alpha.md", "Plan.md"}).status, 0);
    EXPECT_EQ(varne({"dismissals", vault, "add", QString("a\u001Fb"), "Plan.md"}).status, 1);
    // Sorted by the mentioning note and not by the time of adding: Zeta was dismissed first. The
    // name with a control character was refused before and has left no entry.
    EXPECT_EQ(varne({"dismissals", vault, "list"}).out, "Alpha.md\tPlan.md\nZeta.md\tPlan.md\n");
    EXPECT_EQ(varne({"dismissals", vault, "reset"}).status, 0);
    EXPECT_EQ(varne({"dismissals", vault, "list"}).out, "");

    // A text card is shown without Markdown marks and with its CR LF endings turned into plain
    // line breaks. Card 2 is a file outside the vault and says so. Card 4 leads out and back in to
    // the same Plan.md as card 3, but its last field, the note's id, stays empty: a path that
    // leaves the vault does not resolve.
    EXPECT_EQ(varne({"card", vault + "/Board.canvas"}).out,
              "1\ttext\tTrip\\n\\nSee Plan\n2\tfile\tPlain text\tdoc.text\t../outside.txt\tPlain text\\nNot where the board expects it\n"
              "3\tnote\tPlan.md\tPlan.md\n4\tnote\t../vault/Plan.md\t\n5\tnote\tProjects/Goals.md\tProjects/Goals.md\n");
    EXPECT_EQ(column(varne({"card", vault + "/Board.canvas", "--preview", "1"}).out, 3).first(), "See Plan");

    // The anchor goes before the CR LF ending, replacing the trailing blanks.
    const Outcome made = varne({"block-ref", vault + "/Plan.md", "--offset", "50", "--write"});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    // The first line with its CR LF takes 0 to 48 and "ours" 49 to 52, so the edit starts at 53
    // and replaces 2 characters, the trailing blanks. Offset 50 lies in the second line, but both
    // lines are one paragraph: the name comes from its first words and the anchor goes to its end.
    EXPECT_EQ(made.out, "the-plan-see\t53\t2\t ^the-plan-see\tnew\t[[Plan#^the-plan-see]]\n");
    EXPECT_EQ(contents(vault + "/Plan.md"), "The plan. See [[Budget]] and [[Projects/Goals]]\r\nours ^the-plan-see\r\n");
    // Any place in a paragraph that has an anchor gives that anchor again, with nothing to insert,
    // so asking twice does not add a second one.
    EXPECT_EQ(varne({"block-ref", vault + "/Plan.md", "--offset", "0"}).out,
              "the-plan-see\t0\t0\t\treused\t[[Plan#^the-plan-see]]\n");

    // The link begins at 14, after "The plan. See ", and is 10 characters long with its brackets,
    // so offset 16 falls inside it. Offset 2 in the next check is plain text.
    EXPECT_EQ(varne({"link-at", vault + "/Plan.md", "16"}).out, "Budget\t14\t10\t[[Budget]]\n");
    EXPECT_EQ(varne({"link-at", vault + "/Plan.md", "2"}).status, 1);
    // Going forward follows the links of the note in their order in the text: after Budget comes
    // Projects/Goals. Without --from it starts with the first.
    EXPECT_EQ(varne({"step", vault, "Plan.md", "--forward", "--from", "Budget.md"}).out, "Projects/Goals.md\n");
    EXPECT_EQ(varne({"step", vault, "Plan.md", "--forward"}).out, "Budget.md\n");
    EXPECT_EQ(varne({"step", vault, "Plan.md", "--backward", "--from", "Budget.md"}).out, "Ideas.md\n");
}

// A vault large enough for a search to find more than it shows. The expected numbers follow from
// the loop: multiples of 3 have the tag and multiples of 5 are in the folder.
TEST(VarneTool, SearchesOfAWholeVaultAnswerWithFiltersAndShortPrefixes)
{
    // 300 notes, 400 occurrences of "alpha", every third note tagged "work", every fifth in a
    // folder "Sub".
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    for (int i = 0; i < 300; ++i) {
        QByteArray text;
        if (i % 3 == 0)
            text += "---\ntags: [work]\n---\n";
        text += "alpha beta gamma a node " + QByteArray::number(i) + (i % 3 == 1 ? " and alpha again" : "") + "\n";
        text += QByteArray("bravo charlie delta echo foxtrot ").repeated(20);
        write(vault + (i % 5 == 0 ? "/Sub/n" : "/n") + QString::number(i) + ".md", text);
    }
    ASSERT_EQ(indexed({"index", vault}).status, 0);
    // Expects success but goes on after a failure: the fatal kind of assertion cannot be used in a
    // function that returns a value.
    auto ids = [&](const QStringList &arguments) {
        const Outcome outcome = indexed(QStringList{"search", vault} + arguments);
        EXPECT_EQ(outcome.status, 0) << arguments.join(' ').toStdString() << ": " << outcome.err.toStdString();
        return column(outcome.out, 0);
    };
    const QStringList tagged = ids({"alpha tag:work", "--limit", "1000"});
    // There are 100 multiples of 3 from 0 to 299. The loop then reads the number back from each
    // id, between its last "n" and the three characters of ".md", so "Sub/n15.md" gives 15.
    EXPECT_EQ(tagged.size(), 100);
    for (const QString &id : tagged)
        EXPECT_EQ(id.mid(id.lastIndexOf('n') + 1).chopped(3).toInt() % 3, 0) << id.toStdString();
    // Without --limit a search gives 30 results. The filter has to be applied before that cut:
    // filtering the best 30 afterwards would leave fewer.
    EXPECT_EQ(ids({"alpha tag:work"}).size(), 30);
    EXPECT_EQ(ids({"path:sub alpha", "--limit", "1000"}).size(), 60);
    // Both filters hold for multiples of 15, and there are 20 of them below 300.
    EXPECT_EQ(ids({"tag:work path:sub alpha", "--limit", "1000"}).size(), 20);
    EXPECT_EQ(ids({"tag:work", "--limit", "1000"}).size(), 100);
    // The last word counts as a prefix, so a single letter matches in every note. Such a broad
    // query still has to fill the default number of results, and a doubled OR must not break the
    // expression.
    for (const char *query : {"a", "b", "c", "al", "node b", "a OR OR b", "alpha OR beta"})
        EXPECT_EQ(ids({query}).size(), 30) << query;
    EXPECT_EQ(ids({"alpha", "--limit", "1000"}).size(), 300);
}

// A note that cannot be used must not vanish without a word. Two are made here, one with a bad
// name and one with bad text, because they are noticed at different points: the name while
// listing, the text while reading.
TEST(VarneTool, NotesLeftOutAreNamed)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/good.md", "fine words");
    // In Latin-1 the byte E9 is an "é", but in UTF-8 it would have to be followed by continuation
    // bytes, and a blank comes next.
    write(vault + "/latin1.md", "caf\xE9 au lait");
    write(vault + "/Sub/ok.md", "more words");
    // A name that is not UTF-8 cannot be spelled as a path again.
    ASSERT_TRUE(QDir().mkpath(vault + "/Sub"));
    // Built as raw bytes and opened with the system call below, because a QString cannot carry the
    // byte FF of this name through to the file system unchanged.
    const QByteArray badName = QFile::encodeName(vault) + "/bad\xFFname.md";
    {
        const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "words", 5), 5);
        ::close(fd);
    }
    // The index command is in the list twice: the second run finds nothing changed and must still
    // name the notes it leaves out.
    for (const QStringList &command : {QStringList{"ls", vault}, QStringList{"load", vault}, QStringList{"index", vault},
                                       QStringList{"index", vault}, QStringList{"titles", vault}}) {
        const Outcome outcome = indexed(command);
        EXPECT_EQ(outcome.status, 0) << command.join(' ').toStdString();
        EXPECT_TRUE(outcome.err.contains("varne: left out bad\\xffname.md: its name is not valid UTF-8\n"))
            << command.join(' ').toStdString() << ": " << outcome.err.toStdString();
        // The ls command looks at names and does not open the notes, so it cannot know about the
        // text of latin1.md. It reports one note, the others two.
        if (command[0] != "ls") {
            EXPECT_TRUE(outcome.err.contains("varne: left out latin1.md: not text in a known encoding"))
                << command.join(' ').toStdString() << ": " << outcome.err.toStdString();
        }
        EXPECT_EQ(outcome.err.count("left out"), command[0] == "ls" ? 1 : 2) << outcome.err.toStdString();
    }
    // The index tells of them; a search, with words or with filters and exclusions, answers from
    // the index and says nothing more of them.
    write(vault + "/tagged.md", "---\ntags: [t]\n---\nwords");
    // The new note makes the index change before the first search answers, so the silence is
    // tested with an update going on and not just with a settled index.
    for (const QStringList &command : {QStringList{"search", vault, "words"}, QStringList{"search", vault, "tag:t -x"}}) {
        const Outcome outcome = indexed(command);
        EXPECT_EQ(outcome.status, 0) << command.join(' ').toStdString();
        EXPECT_EQ(outcome.err, "") << command.join(' ').toStdString();
    }
    EXPECT_EQ(column(indexed({"search", vault, "tag:t -fine"}).out, 0), QStringList{"tagged.md"});
    // An exclusion by itself names nothing to find, so the result is empty and not every other
    // note.
    EXPECT_TRUE(indexed({"search", vault, "-fine"}).out.isEmpty());
}

// Two ways of crossing the vault's border through a path that looks harmless: writing an import
// through a link, and reading a picture into a page that may be passed on to others.
TEST(VarneTool, ImportsAndPagesStayInsideTheVault)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(vault));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QFile::link(outside, vault + "/linkdir"));
    const QString exported = dir.filePath("export");
    write(exported + "/Plan 0123456789abcdef.md", "# Plan\nStatus: Done\n\nText");
    const Outcome refused = varne({"import-notion", exported, vault + "/linkdir/imported"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains("leads out")) << refused.err.toStdString();
    // The import was refused before its target folder was made: "imported" would otherwise lie in
    // the outside folder.
    EXPECT_TRUE(QDir(outside).isEmpty());
    // A link that stays inside is a folder like any other.
    ASSERT_TRUE(QDir().mkpath(vault + "/real"));
    ASSERT_TRUE(QFile::link(vault + "/real", vault + "/inner"));
    EXPECT_EQ(varne({"import-notion", exported, vault + "/inner/imported"}).status, 0);
    EXPECT_TRUE(QFileInfo::exists(vault + "/real/imported/Plan.md"));

    // Pictures come from inside the vault only, or from the note's folder for a note in none.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    write(dir.filePath("secret.png"), png);
    write(vault + "/Notes/inside.png", png);
    write(vault + "/Notes/Trip.md", "![a](../../secret.png) ![b](inside.png) ![c](../linkdir/x.png)");
    write(outside + "/x.png", png);
    const Outcome page = varne({"page", vault + "/Notes/Trip.md", "--vault", vault});
    ASSERT_EQ(page.status, 0) << page.err.toStdString();
    // Three pictures are named and all three files exist: one above the vault, one beside the note
    // and one behind a link that leads out. Only the one beside the note may be put into the page.
    EXPECT_EQ(page.out.count("data:image/png;base64"), 1) << page.out.toStdString();
    write(dir.filePath("Loose/Note.md"), "![a](../secret.png) ![b](here.png)");
    write(dir.filePath("Loose/here.png"), png);
    // This note lies in no vault, so its own folder is the border: here.png is taken and
    // ../secret.png is not.
    EXPECT_EQ(varne({"page", dir.filePath("Loose/Note.md")}).out.count("data:image/png;base64"), 1);
}

// Single promises of several commands, each with the case that could break it unnoticed: a limit
// that is ignored, a card that does not resolve, a reading command that writes, and a depth that
// is cut down.
TEST(VarneTool, SmallerCommandsDoWhatTheySay)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/A.md", "alpha");
    write(vault + "/B.md", "[[A]]");
    write(vault + "/C.md", "gamma");
    write(vault + "/Boards/Plan.canvas", R"({"nodes":[{"id":"1","type":"file","file":"A.md"}]})");

    // titles --limit holds without --fuzzy too.
    EXPECT_EQ(varne({"titles", vault, "--limit", "2"}).out.count('\n'), 2);
    EXPECT_EQ(varne({"titles", vault}).out.count('\n'), 4);

    // A board in a subfolder resolves its cards in the enclosing indexed vault.
    ASSERT_EQ(indexed({"index", vault}).status, 0);
    const Outcome card = indexed({"card", vault + "/Boards/Plan.canvas"});
    ASSERT_EQ(card.status, 0) << card.err.toStdString();
    // The card names "A.md" although the board lies in Boards. The path counts from the vault's
    // root, which the command finds through the index made just before, since no vault is given.
    EXPECT_EQ(card.out, "1\tnote\tA.md\tA.md\n"); // the note's id: it resolved

    // Listing the history of a name that is no note makes nothing.
    const auto support = VarneSupportDirectory::varneFolder();
    ASSERT_TRUE(support.has_value());
    auto folders = [&] {
        // All folders below the support folder, hidden ones included. Comparing this list before
        // and after a command shows whether it made one.
        QStringList found;
        QDirIterator it(*support, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    };
    // A listing for a real note runs first, so a folder that the vault as a whole may need is
    // already there and is not blamed on the next command.
    ASSERT_EQ(indexed({"history", "list", vault, "C.md"}).status, 0);
    const QStringList before = folders();
    const Outcome history = indexed({"history", "list", vault, "Nowhere.md"});
    EXPECT_EQ(history.status, 1);
    EXPECT_TRUE(history.err.contains("has no history")) << history.err.toStdString();
    EXPECT_EQ(history.out, "");
    EXPECT_EQ(folders(), before);

    // A web deeper than two links is refused, not drawn as two.
    const Outcome deep = varne({"graph", "web", vault, "A", "--depth", "3"});
    // Refused as a misuse and not reduced to 2 without a word, since a drawing gives no hint that
    // something is missing from it.
    EXPECT_EQ(deep.status, 2);
    EXPECT_TRUE(deep.err.contains("--depth is 1 or 2")) << deep.err.toStdString();
    EXPECT_EQ(varne({"graph", "web", vault, "A", "--depth", "2"}).status, 0);

    // Every subcommand answers --help with its own usage on stdout; search with its syntax.
    for (const char *name : {"ls", "search", "index", "mentions", "page", "rewrite-links", "graph", "import-notion"}) {
        const Outcome help = varne({name, "--help"});
        // None of these gets the arguments it needs. The program's run() looks for --help before
        // it calls the command, so missing arguments are not complained about.
        EXPECT_EQ(help.status, 0) << name;
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: varne ") + name + ' ')) << help.out.toStdString();
        EXPECT_TRUE(help.err.isEmpty()) << name;
    }
    EXPECT_TRUE(varne({"search", "--help"}).out.contains("tag:work"));
}

namespace {
// The index database of a vault whose folder name is unique to a test, where indexed() keeps it.
QString databaseOf(const QString &dataHome, const QString &vaultName)
{
    // The file is named after the vault's folder, with an ending that is matched by a wildcard. A
    // copy set aside as damaged fits the same pattern and is passed over. The result is empty when
    // there is no index yet, so callers check it first.
    const QDir support(dataHome + "/Varne");
    const QStringList found = support.entryList({vaultName + "-*.sqlite"}, QDir::Files);
    for (const QString &name : found) {
        if (!name.endsWith(".damaged.sqlite"))
            return support.filePath(name);
    }
    return {};
}
} // namespace

// The index can always be made again from the notes, so damage must cost time and not answers: the
// search still finds every note, says what happened, and keeps the old file under another name.
TEST(VarneTool, ADamagedIndexIsSetAsideNamedAndBuiltAgain)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("damaged-index-vault");
    for (int i = 0; i < 50; ++i)
        write(vault + QStringLiteral("/n%1.md").arg(i), "alpha " + QByteArray("filler words ").repeated(50));
    ASSERT_EQ(indexed({"index", vault}).status, 0);
    const QString dataHome = QProcessEnvironment::systemEnvironment().value("XDG_DATA_HOME");
    const QString database = databaseOf(dataHome, "damaged-index-vault");
    ASSERT_FALSE(database.isEmpty());
    // Two kinds of damage. The first replaces the 100 bytes of an SQLite file's header, so the
    // file is no longer recognised as a database. The second leaves the header and spoils the
    // middle third, which shows only once those pages are read.
    const std::pair<const char *, std::function<void(QFile &)>> damages[] = {
        {"header", [](QFile &file) { file.write(QByteArray(100, '\x5a')); }},
        {"middle", [](QFile &file) {
             file.seek(file.size() / 3);
             file.write(QByteArray(int(file.size() / 3), '\xff'));
         }},
    };
    for (const auto &[name, damage] : damages) {
        {
            // The inner block closes the file before the search starts, so the damage has reached
            // it. In the second round the file is the index rebuilt in the first, under the same
            // name.
            QFile file(database);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << name;
            damage(file);
        }
        const Outcome found = indexed({"search", vault, "alpha", "--limit", "100"});
        EXPECT_EQ(found.status, 0) << name << ": " << found.err.toStdString();
        EXPECT_EQ(found.out.count('\n'), 50) << name;
        EXPECT_TRUE(found.err.contains("varne: the index " + database + " was damaged: set aside as "))
            << name << ": " << found.err.toStdString();
        // Taking off 7 characters removes ".sqlite", so "x.sqlite" is set aside as
        // "x.damaged.sqlite" next to it.
        EXPECT_TRUE(QFileInfo(database.chopped(7) + ".damaged.sqlite").isFile()) << name;
        // The next search is quiet: the message belongs to the one run that found the damage, and
        // the new index is sound.
        EXPECT_EQ(indexed({"search", vault, "alpha"}).err, "") << name;
    }
}

// Searching and indexing differ in what they do when another program is writing. A search has
// someone waiting and answers at once from what is there; an index run is asked to bring things up
// to date, so it waits. Both say so.
TEST(VarneTool, WhileAnotherProgramWritesASearchAnswersAsTheIndexStandsAndIndexWaits)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("contended-vault");
    write(vault + "/a.md", "alpha first");
    ASSERT_EQ(indexed({"index", vault}).status, 0);
    const QString database =
        databaseOf(QProcessEnvironment::systemEnvironment().value("XDG_DATA_HOME"), "contended-vault");
    ASSERT_FALSE(database.isEmpty());
    // Another connection holds the write lock for longer than a writer waits.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(database).constData(), &other), SQLITE_OK);
    // Closes the other connection on each way out. An open transaction is rolled back by that, so
    // a failed assertion does not leave the lock behind.
    auto closed = qScopeGuard([&] { sqlite3_close(other); });
    // IMMEDIATE takes the write lock now and not at the first change. Nothing is written in this
    // transaction: holding the lock is all that is needed.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Written while the lock is held, so the index cannot contain this note yet. It gives the
    // index run something to wait for and makes the search's answer visibly old.
    write(vault + "/b.md", "alpha second");

    QProcess *indexing = startIndexed({"index", vault});
    const Outcome stale = indexed({"search", vault, "alpha"});
    EXPECT_EQ(stale.status, 0);
    EXPECT_EQ(column(stale.out, 0), QStringList{"a.md"});
    EXPECT_EQ(stale.err, "varne: another program is writing the index " + database
                             + ": these answers are as of when it was last brought up to date\n");

    // "index" says it waits, and finishes once the other program has.
    const QString waiting = "varne: another program is writing the index " + database + ": waiting for it to finish\n";
    // waitForReadyRead() answers for the current read channel, which is standard output at first.
    // The message comes on standard error, so without this line the loop below would not be woken
    // by it.
    indexing->setReadChannel(QProcess::StandardError);
    QString told;
    while (!told.contains(waiting) && indexing->waitForReadyRead(30000))
        told += QString::fromUtf8(indexing->readAllStandardError());
    // Exactly one message: a program that repeated it on each try would fill the terminal.
    EXPECT_EQ(told, waiting);
    // Released only after the message was seen. Earlier, the index run might get the lock at its
    // first try and have nothing to say.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    const Outcome done = finish(indexing);
    EXPECT_EQ(done.status, 0) << done.err.toStdString();
    // The message was already read above, so anything left here would be a new complaint.
    EXPECT_EQ(done.err, "");

    const Outcome fresh = indexed({"search", vault, "alpha"});
    EXPECT_EQ(fresh.status, 0);
    QStringList ids = column(fresh.out, 0);
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"a.md", "b.md"}));
    EXPECT_EQ(fresh.err, "");
}

// Damage that SQLite itself may not notice could bring foreign bytes into a snippet. The notes'
// texts are kept in the test, so each snippet can be held against them, first with one precise
// change and then with random pages.
TEST(VarneTool, NoSearchShowsBytesADamagedPageHolds)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("paged-vault");
    QList<QByteArray> texts;
    for (int i = 0; i < 40; ++i) {
        // Long enough that the text runs on over pages of its own, where a match's snippet reads.
        texts.append(QByteArray("filler words ").repeated(400) + "Zq" + QByteArray::number(i) + "marker alpha closing "
                     + QByteArray("tail words ").repeated(100));
        write(vault + QStringLiteral("/n%1.md").arg(i), texts.last());
    }
    const QString dataHome = QProcessEnvironment::systemEnvironment().value("XDG_DATA_HOME");
    // Built anew, with every page in the database file itself.
    auto built = [&] {
        // The companions go together with the database: a write-ahead log left alone could be
        // applied to the new file of the same name.
        const QString old = databaseOf(dataHome, "paged-vault");
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(old + suffix);
        EXPECT_EQ(indexed({"index", vault}).status, 0);
        const QString database = databaseOf(dataHome, "paged-vault");
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(database).constData(), &db), SQLITE_OK);
        // Moves what is still in the write-ahead log into the database and empties the log.
        // Otherwise the pages damaged next could be old versions that nobody reads.
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        return database;
    };
    // Every piece of every snippet is a note's text.
    auto fromNotes = [&](const Outcome &found, const std::string &what) {
        // The snippet is the fourth field. The match marks are taken out and the text is cut at
        // each ellipsis, since a snippet joins pieces from different places of a note; each piece
        // by itself must then occur in one of the texts.
        for (const QString &line : found.out.split('\n', Qt::SkipEmptyParts)) {
            QString snippet = line.section('\t', 3);
            snippet.remove("\\[").remove("\\]");
            for (const QString &piece : snippet.split(u'\u2026', Qt::SkipEmptyParts)) {
                const QByteArray bytes = piece.toUtf8();
                EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QByteArray &t) { return t.contains(bytes); }))
                    << what << ": " << piece.toStdString();
            }
        }
    };
    const QString setAside = "was damaged: set aside as ";

    {
        // The text after one match, overwritten in place: SQLite's own checks see nothing wrong.
        const QString database = built();
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QByteArray all = file.readAll();
        const qsizetype at = all.indexOf("Zq7marker alpha ");
        ASSERT_GT(at, 0);
        // "Zq7marker alpha " has 16 characters, so the overwriting starts with the word after the
        // match, which is where a snippet reads on. The length of the file does not change.
        file.seek(at + 16);
        // These 40 bytes are valid UTF-8, so looking at the encoding alone would not show that
        // they do not belong to the note.
        file.write(QByteArray("\x01\x14\x1c\x7f\xef\xbf\xbd ").repeated(5));
        file.close();
        const Outcome found = indexed({"search", vault, "alpha", "--limit", "100"});
        EXPECT_EQ(found.status, 0) << found.err.toStdString();
        // All 40 notes are found, the damaged one included, because the answer comes from the
        // index built again.
        EXPECT_EQ(found.out.count('\n'), 40);
        EXPECT_TRUE(found.err.contains(setAside)) << found.err.toStdString();
        fromNotes(found, "snippet");
        EXPECT_TRUE(found.out.contains("Zq7marker")) << found.out.toStdString();
        EXPECT_EQ(indexed({"search", vault, "alpha"}).err, "");
    }
    // Whole pages overwritten at random, from a tenth of the file to most of it.
    for (int seed = 1; seed <= 8; ++seed) {
        const QString database = built();
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 pages = file.size() / 4096;
        // A fixed seed gives std::mt19937 the same sequence everywhere, so a failure can be
        // repeated from the seed named in its message.
        std::mt19937 random(seed);
        // Seed 1 overwrites a tenth of the pages and seed 8 eight tenths; with 100 pages, seed 3
        // makes 30 draws. A page can be drawn twice, so fewer may be hit. At least one is.
        const qint64 damaged = std::max<qint64>(1, pages * seed / 10);
        for (qint64 k = 0; k < damaged; ++k) {
            QByteArray page(4096, '\0');
            for (char &c : page)
                c = char(random() & 0xff);
            // Between 1 and pages - 1, so the first page with the header is spared. The file is
            // still opened as a database, and the damage has to be found further in.
            file.seek(4096 * qint64(1 + random() % quint64(pages - 1)));
            file.write(page);
        }
        file.close();
        const std::string what = "seed " + std::to_string(seed);
        const Outcome found = indexed({"search", vault, "alpha", "--limit", "100"});
        EXPECT_EQ(found.status, 0) << what << ": " << found.err.toStdString();
        fromNotes(found, what);
        // Whatever answered is the index whole: as built, or set aside and built again.
        if (found.out.count('\n') != 40)
            ADD_FAILURE() << what << ": " << found.out.count('\n') << " rows; " << found.err.toStdString();
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(database).constData(), &db), SQLITE_OK);
        sqlite3_stmt *check = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
        // For a sound database quick_check returns the single row "ok", and otherwise the problems
        // it found.
        const bool whole = sqlite3_step(check) == SQLITE_ROW
                           && std::strcmp(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok") == 0;
        // Must come before the close: sqlite3_close refuses to close a connection that still has a
        // statement.
        sqlite3_finalize(check);
        sqlite3_close(db);
        // Either the file that answered is whole, or the output says that a damaged one was
        // replaced. What may not happen is a damaged index staying in use without a word.
        EXPECT_TRUE(whole || found.err.contains(setAside)) << what << ": " << found.err.toStdString();
    }
}

// A vault and a data folder that a user other than root may use (tests run as root, who may
// write any file), and `varne` run as that user. That user reaches them through /tmp, not
// through this run's private folders.
struct OtherUserVault {
    // Prepares the folders so that the other user can read the vault and write the index. The
    // modes are set outright because the temporary folder is private to its maker, and the data
    // folder is handed over to that user when the tests run as root.
    OtherUserVault()
        : root(::geteuid() == 0),
          dir(root ? QStringLiteral("/tmp/varne-read-only-XXXXXX") : QDir::tempPath() + "/read-only-XXXXXX")
    {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        vault = dir.filePath("read-only-vault");
        dataHome = dir.filePath("data");
        QDir().mkpath(dataHome);
        if (root)
            ::chown(QFile::encodeName(dataHome).constData(), 65534, 65534);
        put("a.md", "alpha words");
        put("b.md", "alpha more");
        ::chmod(QFile::encodeName(vault).constData(), 0755);
    }
    // Writes a note and makes it readable to everyone, so the result does not depend on the umask
    // of the test run. The tests use it again later to change the vault.
    void put(const QString &name, const QByteArray &text)
    {
        write(vault + '/' + name, text);
        ::chmod(QFile::encodeName(vault + '/' + name).constData(), 0644);
    }
    // Like indexed(), but with the data folder of this vault and, when the tests run as root, with
    // root's rights given up.
    Outcome run(const QStringList &arguments) const
    {
        auto *process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("TOLM_TEST_HOST");
        environment.insert("XDG_DATA_HOME", dataHome);
        process->setProcessEnvironment(environment);
        if (root) {
            // Runs in the child between fork and exec, where only simple system calls are allowed.
            // The group goes first: after setuid the process would no longer have the right to
            // change it. If either fails, the child ends with 99 through _exit and the program is
            // not started as root.
            process->setChildProcessModifier([] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(99);
            });
        }
        process->start(QStringLiteral(VARNE_PROGRAM), arguments);
        return finish(process);
    }
    // Has to stay above dir: members are initialised in the order of their declaration, and the
    // place of the temporary folder depends on this value.
    bool root;
    QTemporaryDir dir;
    QString vault;
    QString dataHome;
};

// The ids of a search without its ranking, for comparing which notes were found.
QStringList sortedIDs(const Outcome &outcome)
{
    QStringList ids = column(outcome.out, 0);
    ids.sort();
    return ids;
}

// Takes an index through three states: made, read-only, and writable again. Read-only must not
// mean refused, and the leftovers of that time must not block later updates. The file mode binds
// only users without root's rights, which is why the runs go through OtherUserVault.
TEST(VarneTool, AReadOnlyIndexIsSearchedAsItStandsAndMendedOnceWritable)
{
    OtherUserVault user;
    ASSERT_TRUE(user.dir.isValid());
    const Outcome made = user.run({"index", user.vault});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const QString database = databaseOf(user.dataHome, "read-only-vault");
    ASSERT_FALSE(database.isEmpty());
    // The database alone is made read-only. Its folder stays writable, so SQLite can still make
    // companion files beside it.
    ASSERT_EQ(::chmod(QFile::encodeName(database).constData(), 0444), 0);

    const Outcome found = user.run({"search", user.vault, "alpha"});
    EXPECT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_EQ(sortedIDs(found), (QStringList{"a.md", "b.md"}));
    // A vault changed since: the answers are the index's, and the output says so.
    user.put("c.md", "alpha new");
    const Outcome stale = user.run({"search", user.vault, "alpha"});
    EXPECT_EQ(stale.status, 0) << stale.err.toStdString();
    // The two notes known to the index and not the third: it could not be recorded, and the
    // message on standard error tells the reader why it is missing.
    EXPECT_EQ(stale.out.count('\n'), 2);
    EXPECT_TRUE(stale.err.contains(" is read-only: its answers are as of when it was last brought up to date"))
        << stale.err.toStdString();

    // Made writable again, the index is brought up to date: the companions SQLite made while it
    // could only be read (with the database's read-only mode) no longer stand in the way.
    ASSERT_EQ(::chmod(QFile::encodeName(database).constData(), 0600), 0);
    user.put("d.md", "alpha newest");
    const Outcome mended = user.run({"search", user.vault, "alpha"});
    EXPECT_EQ(mended.status, 0) << mended.err.toStdString();
    EXPECT_TRUE(mended.err.isEmpty()) << mended.err.toStdString();
    // The note c.md, written while the index could not be changed, is caught up together with the
    // newest one.
    EXPECT_EQ(sortedIDs(mended), (QStringList{"a.md", "b.md", "c.md", "d.md"}));
    user.put("e.md", "alpha last");
    const Outcome indexed = user.run({"index", user.vault});
    EXPECT_EQ(indexed.status, 0) << indexed.err.toStdString();
    for (const char *suffix : {"-wal", "-shm"}) {
        // SQLite may remove these files when the last connection closes, so they are checked only
        // if they are there. Where one exists, its owner has to be able to read and write it.
        if (QFileInfo::exists(database + suffix)) {
            EXPECT_EQ(TestSupport::fileMode(database + suffix) & 0600, 0600u) << suffix;
        }
    }
}

// A stricter case than a read-only mode: the file's owner has every permission by its mode, and
// writing fails all the same. The search must treat it as read-only instead of passing on the
// system's error.
TEST(VarneTool, AnImmutableIndexIsSearchedAsItStands)
{
    OtherUserVault user;
    ASSERT_TRUE(user.dir.isValid());
    const Outcome made = user.run({"index", user.vault});
    ASSERT_EQ(made.status, 0) << made.err.toStdString();
    const QString database = databaseOf(user.dataHome, "read-only-vault");
    ASSERT_FALSE(database.isEmpty());
    // chattr +i: only root may set it, and not every file system keeps it.
    const int fd = ::open(QFile::encodeName(database).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The flags are read first and the new one is added to them, so others already set are kept.
    // If reading fails, the second call is not made.
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                           && ::ioctl(fd, FS_IOC_SETFLAGS, &(flags |= FS_IMMUTABLE_FL)) == 0;
    // Saved at once, since later calls may overwrite errno before the skip message is put
    // together.
    const int why = errno;
    // An immutable file cannot be deleted, so the flag has to go before the temporary folder is
    // removed. The guard is declared after the vault and therefore runs before the vault is
    // destroyed. It also closes the descriptor when the test is skipped.
    auto mutableAgain = qScopeGuard([&] {
        int now = 0;
        if (immutable && ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0) {
            // Works on the flags as they are now and takes away just the one that was added.
            now &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &now);
        }
        ::close(fd);
    });
    if (!immutable)
        GTEST_SKIP() << "the database cannot be made immutable here: " << std::strerror(why);

    // Searched as it stands (its notes were written too lately to be recorded as settled, so it
    // may say that its answers are as of its last update), never refused.
    const Outcome found = user.run({"search", user.vault, "alpha"});
    EXPECT_EQ(found.status, 0) << found.err.toStdString();
    EXPECT_FALSE(found.err.contains("Operation not permitted")) << found.err.toStdString();
    EXPECT_EQ(sortedIDs(found), (QStringList{"a.md", "b.md"}));
    user.put("c.md", "alpha new");
    const Outcome stale = user.run({"search", user.vault, "alpha"});
    EXPECT_EQ(stale.status, 0) << stale.err.toStdString();
    // The note written since cannot be in the answer, and the next check makes sure that the
    // reader is told so.
    EXPECT_EQ(sortedIDs(stale), (QStringList{"a.md", "b.md"}));
    EXPECT_TRUE(stale.err.contains(" is read-only: its answers are as of when it was last brought up to date"))
        << stale.err.toStdString();
}

// A count that cannot be used must be named together with its option, so the reader sees which
// argument is meant. A negative number and a word are handled alike, and three different
// subcommands give the same sentence.
TEST(VarneTool, AWrongCountIsNamed)
{
    QTemporaryDir dir;
    const QString vault = dir.filePath("vault");
    write(vault + "/a.md", "alpha");
    const std::pair<QStringList, QString> cases[] = {
        {{"search", vault, "alpha", "--limit", "-1"}, "varne: --limit -1: not a whole number of 0 or more\n"},
        {{"search", vault, "alpha", "--limit", "many"}, "varne: --limit many: not a whole number of 0 or more\n"},
        {{"titles", vault, "--limit", "-5"}, "varne: --limit -5: not a whole number of 0 or more\n"},
        {{"occurrences", vault + "/a.md", "alpha", "--limit", "x"}, "varne: --limit x: not a whole number of 0 or more\n"},
    };
    for (const auto &[arguments, message] : cases) {
        const Outcome outcome = varne(arguments);
        EXPECT_EQ(outcome.status, 2) << arguments.join(' ').toStdString();
        // The message comes first and the usage of the one subcommand follows it, which the next
        // line checks.
        EXPECT_TRUE(outcome.err.startsWith(message)) << outcome.err.toStdString();
        EXPECT_TRUE(outcome.err.contains("varne: usage: varne " + arguments[0])) << outcome.err.toStdString();
    }
}
