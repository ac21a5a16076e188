/*
 * Checks the note kept for each day: where it lies, which paths count as one, and how a captured
 * text is added to it. A moment, a date pattern, a folder and a time zone give the title and path,
 * and append writes to the file at that path inside the vault. The tests that write do so in a
 * temporary folder, with a fixed moment and a fixed environment so that the results do not depend
 * on the machine. The later tests cover failures, captures from several threads, the offered
 * patterns and the stored settings.
 */
#include "QStringPrinting.h"
#include "VaultTestHelpers.h"

#include "Platform/UserDefaults.h"
#include "VarneNotes/Vault/DailyNote.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

using VaultTest::contents;

namespace {
const QDateTime jan31 = QDateTime::fromSecsSinceEpoch(1769850307, Qt::UTC); // 2026-01-31 09:05:07 UTC

// Pins time zone, calendar and locale; with the machine's own, the captured time "09:05" and the
// file name could differ.
DailyNote::CaptureEnvironment utc()
{
    DailyNote::CaptureEnvironment environment;
    environment.timeZone = u"UTC"_qs;
    environment.calendar = {u"gregorian"_qs, u"UTC"_qs};
    environment.locale = u"en_US_POSIX"_qs;
    return environment;
}
} // namespace

TEST(DailyNote, NamesTheDaysNote)
{
    // An empty pattern stands for yyyy-MM-dd, and the slashes and blanks around the folder are
    // removed.
    EXPECT_EQ(DailyNote::location(jan31, "", "/Journal/ ", "UTC"),
              (DailyNote::Location{"2026-01-31", "Journal", "Journal/2026-01-31.md"}));
    EXPECT_EQ(DailyNote::location(jan31, "yyyy-MM-dd", "", "UTC").id, "2026-01-31.md");
    // A slash from the pattern becomes a hyphen in the title, since it would otherwise split the
    // file name into folders.
    EXPECT_EQ(DailyNote::location(jan31, "dd/MM/yyyy", "Daily", "UTC").title, "31-01-2026");
    // Kiritimati is 14 hours ahead of UTC: 09:05 becomes 23:05 on the same day. The later moment
    // below, 22:53 UTC, is already 12:53 on 1 February there.
    EXPECT_EQ(DailyNote::location(jan31, "yyyy-MM-dd", "", "Pacific/Kiritimati").title, "2026-01-31");
    EXPECT_EQ(DailyNote::location(QDateTime::fromSecsSinceEpoch(1769900000, Qt::UTC), "", "", "Pacific/Kiritimati").title,
              "2026-02-01");
    EXPECT_EQ(DailyNote::url("/v", {"2026-01-31", "Journal", "Journal/2026-01-31.md"}), "/v/Journal/2026-01-31.md");
    EXPECT_EQ(DailyNote::url("/v", {"2026-01-31", "", "2026-01-31.md"}), "/v/2026-01-31.md");
}

// A path is an entry when its name reads as a real date in the pattern and it lies in the daily
// folder or at the top of the vault. 30 February has the right shape but is no date, and a dated
// note in another folder does not count.
TEST(DailyNote, RecognisesEntries)
{
    struct Case {
        const char *path;
        const char *folder;
        const char *format;
        bool entry;
    };
    const Case cases[] = {
        {"Daily/2026-01-31.md", "Daily", "", true},
        {"Other/2026-01-31.md", "Daily", "", false},
        {"2026-01-31.md", "Daily", "", true},
        {"Daily/Shopping.md", "Daily", "", false},
        {"Daily/2024-09-08.md", "Daily", "yyyy-MM-dd", true}, // no midnight that day in Santiago
        {"Daily/31-01-2026.md", "Daily", "dd/MM/yyyy", true}, // as titles write it
        {"Daily/31/01/2026.md", "Daily", "dd/MM/yyyy", true}, // the pattern across components
        {"Other/31/01/2026.md", "Daily", "dd/MM/yyyy", false},
        {"Daily/2026-02-30.md", "Daily", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DailyNote::isEntry(QString::fromLatin1(c.path), QString::fromLatin1(c.folder),
                                     QString::fromLatin1(c.format)),
                  c.entry)
            << c.path << " " << c.format;
    // Why entries are read in UTC: the local reading of that day fails where midnight is skipped.
    DateFormat::Options santiago;
    santiago.timeZone = u"America/Santiago"_qs;
    EXPECT_FALSE(DateFormat::make(u"yyyy-MM-dd", santiago)->parse(u"2024-09-08"));
}

TEST(DailyNote, CapturesIntoTheDaysNote)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    int snapshots = 0;
    // Counts the calls made on behalf of a note that already exists. The first capture creates the
    // file, so the count stays at 0; the second changes one and makes it 1.
    const auto snapshot = [&](const QString &) { ++snapshots; };

    auto place = DailyNote::append("  buy milk \n", jan31, root, "Daily", "", std::nullopt, snapshot, utc());
    ASSERT_TRUE(place);
    EXPECT_EQ(place->id, "Daily/2026-01-31.md");
    // The text is trimmed, and without a template it becomes a list item with the time in front.
    EXPECT_EQ(contents(root + "/Daily/2026-01-31.md"), "- 09:05 buy milk\n");
    EXPECT_EQ(snapshots, 0);

    // The blank lines at the end of the note are reduced to one line break, so the new entry
    // follows "old" directly.
    VaultTest::write(root, "Daily/2026-01-31.md", "old\n\n\n");
    ASSERT_TRUE(DailyNote::append("more", jan31, root, "Daily", "", u"* {{text}} ({{date}})"_qs, snapshot, utc()));
    EXPECT_EQ(contents(root + "/Daily/2026-01-31.md"), "old\n* more (2026-01-31)\n");
    EXPECT_EQ(snapshots, 1);

    // A capture of nothing but blanks is an error of its own, not an empty entry.
    EXPECT_EQ(DailyNote::append(" \n\t", jan31, root, "Daily", "", std::nullopt, snapshot, utc()).error(),
              DailyNote::AppendFailure(DailyNote::AppendError::nothingToSave));
}

// The entry must be written in the encoding the note already has; UTF-8 bytes added to a UTF-16
// file would make it unreadable. A byte order mark is kept, and its absence too.
TEST(DailyNote, KeepsTheNotesEncoding)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    const QString path = root + "/2026-01-31.md";
    // Builds big-endian UTF-16 by hand: the mark FE FF, then a zero byte before each ASCII
    // character. The length 2 is given explicitly.
    const auto utf16be = [](const QByteArray &ascii) {
        QByteArray out("\xFE\xFF", 2);
        for (char c : ascii) {
            out.append('\0');
            out.append(c);
        }
        return out;
    };
    // The literals are split after the mark because a hex escape takes in as many hex digits as
    // follow, and "a" is one. The last two notes have no line break at the end, so one is added
    // before the entry.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {utf16be("a\n"), utf16be("a\n- 09:05 x\n")},
        {"\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a\n- 09:05 x\n"},
        {"a", "a\n- 09:05 x\n"},
    };
    for (const auto &[before, after] : cases) {
        VaultTest::write(root, "2026-01-31.md", before);
        ASSERT_TRUE(DailyNote::append("x", jan31, root, "", "", std::nullopt, {}, utc()));
        EXPECT_EQ(contents(path), after);
    }
}

TEST(DailyNote, RefusesWhatWouldGoWrong)
{
    QTemporaryDir dir;
    // The vault is a folder within the temporary one, so the test can list what lies beside it.
    const QString root = dir.filePath("v");
    QDir().mkpath(root);
    const auto outside = DailyNote::append("x", jan31, root, "../../x", "", std::nullopt, {}, utc());
    ASSERT_FALSE(outside);
    EXPECT_TRUE(std::holds_alternative<TextFileError>(outside.error()));
    // The refusal must come before any folder is made: the vault is still the only entry here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"v"});

    QDir().mkpath(root + "/Daily");
    // Opening a named pipe for reading waits until something opens it for writing, and nothing
    // here does. A capture that did not check the file type would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/Daily/2026-01-31.md").constData(), 0600), 0);
    const auto fifo = DailyNote::append("x", jan31, root, "Daily", "", std::nullopt, {}, utc());
    ASSERT_FALSE(fifo); // refused at once rather than blocking on the read

    // C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one. The note must be left byte
    // for byte as it was, since rewriting text that was not decoded would destroy it.
    VaultTest::write(root, "2026-01-31.md", "\xC3\x28");
    const auto undecodable = DailyNote::append("x", jan31, root, "", "", std::nullopt, {}, utc());
    ASSERT_FALSE(undecodable);
    EXPECT_EQ(std::get<TextFileError>(undecodable.error()).code, TextFileError::fileReadInapplicableStringEncoding);
    EXPECT_EQ(contents(root + "/2026-01-31.md"), "\xC3\x28");
}

// Each capture reads the note and writes it back with a line added. If two of them overlapped, the
// later write would drop the other's line.
TEST(DailyNote, ParallelCapturesLoseNothing)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    {
        // A jthread joins when destroyed, so the end of this inner block waits for all four
        // threads before the file is read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            // The thread number is captured by value, because the loop goes on changing t while
            // the threads run.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 25; ++i)
                    DailyNote::append(QStringLiteral("t%1 n%2").arg(t).arg(i), jan31, root, "", "", u"{{text}}"_qs, {},
                                      utc());
            });
        }
    }
    const QStringList lines = QString::fromUtf8(contents(root + "/2026-01-31.md")).split('\n', Qt::SkipEmptyParts);
    // Four threads with 25 captures each give 100 lines. The set below shows that they all differ,
    // so no line was written twice in place of another.
    EXPECT_EQ(lines.size(), 100);
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()).size(), 100);
}

TEST(DailyNote, FormatChoices)
{
    // A pattern of the user's own is added after the six presets; an empty one or a preset adds
    // nothing.
    EXPECT_EQ(DailyNote::formatChoices("yyyy.MM.dd").size(), 7);
    EXPECT_EQ(DailyNote::formatChoices("yyyy.MM.dd").last(), "yyyy.MM.dd");
    EXPECT_EQ(DailyNote::formatChoices(""), DailyNote::formatPresets());
    EXPECT_EQ(DailyNote::formatChoices("d MMMM yyyy"), DailyNote::formatPresets());
    EXPECT_EQ(DailyNote::formatHint("yyyy-MM-dd"), "Year first. Sorts into date order in any list.");
    // Presets are matched exactly, so a blank at the end is enough to lose the hint.
    EXPECT_EQ(DailyNote::formatHint("yyyy-MM-dd "), std::nullopt);
    EXPECT_TRUE(DailyNote::isPreset("MM-dd-yyyy"));
    for (const QString &preset : DailyNote::formatPresets())
        EXPECT_TRUE(DailyNote::namesEachDay(preset)) << preset.toStdString();
    // A month or weekday name alone comes round again on other days, and two quotes are a literal
    // apostrophe with no date in it. Such patterns would put several days into one note.
    for (const char *pattern : {"MMMM", "EEEE", "''"})
        EXPECT_FALSE(DailyNote::namesEachDay(QString::fromLatin1(pattern))) << pattern;
    // The example is shown as the title would be, with hyphens for slashes. The locale decides the
    // month's name.
    EXPECT_EQ(DailyNote::example("dd/MM/yyyy", jan31, "UTC", "en_US_POSIX"), "31-01-2026");
    EXPECT_EQ(DailyNote::example("d MMMM yyyy", jan31, "UTC", "de_DE"), "31 Januar 2026");
}

TEST(DailyNote, SettingsFromTheDefaults)
{
    UserDefaults defaults(u"daily-note-test"_qs);
    // Needs a store in which none of the three keys is set; these are the built-in values.
    EXPECT_EQ(DailyNote::settings(defaults), (DailyNote::Settings{"Daily", "yyyy-MM-dd", std::nullopt}));
    // A stored empty folder is a choice, the top of the vault, and is not replaced by "Daily". A
    // pattern that is not text, the number 5, does fall back to the default.
    defaults.setValue(DailyNote::folderKey, QString());
    defaults.setValue(DailyNote::formatKey, 5);
    defaults.setValue(DailyNote::captureFormatKey, u"* {{text}}"_qs);
    EXPECT_EQ(DailyNote::settings(defaults), (DailyNote::Settings{"", "yyyy-MM-dd", u"* {{text}}"_qs}));
}
