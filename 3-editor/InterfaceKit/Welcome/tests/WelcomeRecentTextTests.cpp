/*
 * Checks the folder and date texts against tables of fixed inputs and expected strings. The
 * helpers turn plain text into local file URLs and zoned times, and each date test supplies its
 * own now, calendar and locale, so the day of the run does not matter. The date cases sit on
 * boundaries: either side of midnight, six days back, the turn of the year, and a day that begins
 * at 01:00.
 */
#include "InterfaceKit/Welcome/WelcomeRecentText.h"

#include "Platform/UserHome.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace OrvelKit;

namespace {
QUrl file(const char *path)
{
    return QUrl::fromLocalFile(QString::fromUtf8(path));
}

// A wall-clock time in the zone the test pins.
QDateTime at(const char *text, const char *zone)
{
    // The text carries no offset, so it parses as local time. setTimeZone keeps the clock reading
    // and changes the instant; toTimeZone would keep the instant and shift the reading.
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    t.setTimeZone(QTimeZone(zone));
    return t;
}
} // namespace

TEST(WelcomeRecentText, FolderIsWrittenFromTheHomeFolder)
{
    // In the first row the file name goes first, then the 13 characters of "/Users/writer" give
    // way to "~". The rows with a trailing slash on the home must give the same texts as those
    // without.
    const struct {
        const char *file, *home, *folder;
    } cases[] = {
        {"/Users/writer/Documents/Notes/a.md", "/Users/writer", "~/Documents/Notes"},
        {"/Users/writer/a.md", "/Users/writer", "~"},
        {"/Users/writer/Documents/Notes/a.md", "/Users/writer/", "~/Documents/Notes"},
        {"/Users/writer/a.md", "/Users/writer/", "~"},
        {"/Users/writer2/a.md", "/Users/writer", "/Users/writer2"}, // a shared prefix is not the home
        {"/Volumes/Disk/Notes/a.md", "/Users/writer", "/Volumes/Disk/Notes"},
        {"/Users/writer/Notes/a.md", "/", "/Users/writer/Notes"}, // "/" reduces to no home
        {"/Users/writer/Notes/a.md", "", "/Users/writer/Notes"},
        {"/a.md", "/Users/writer", "/"},
        {"/home/writer/Schreiben/Entwürfe/a b.md", "/home/writer", "~/Schreiben/Entwürfe"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WelcomeRecentText::folder(file(c.file), QString::fromUtf8(c.home)), QString::fromUtf8(c.folder))
            << c.file << " in " << c.home;
}

TEST(WelcomeRecentText, RealHomeComesFromTheUserDatabaseOnce)
{
    EXPECT_EQ(WelcomeRecentText::realHome(), UserHome::fromUserDatabase());
    // Comparing addresses rather than text shows that both calls return the same static string.
    EXPECT_EQ(&WelcomeRecentText::realHome(), &WelcomeRecentText::realHome());
}

TEST(WelcomeRecentText, DatesInBritishEnglishAndGerman)
{
    // Wednesday 13 March 2024, mid-afternoon, far from the machine's clock.
    const struct {
        // The weekday limit lies between the rows for 7 and 6 March, as 13 - 6 = 7. Beyond it the
        // year appears only in the 2023 row, the one outside now's year.
        const char *date, *english, *german;
    } cases[] = {
        {"2024-03-13T09:00:00", "Today", "Heute"},
        {"2024-03-13T00:00:00", "Today", "Heute"},
        {"2024-03-13T23:59:59", "Today", "Heute"}, // later on now's day
        {"2024-03-12T23:59:59", "Yesterday", "Gestern"},
        {"2024-03-12T00:00:00", "Yesterday", "Gestern"},
        {"2024-03-11T12:00:00", "Monday", "Montag"},
        {"2024-03-07T00:00:00", "Thursday", "Donnerstag"}, // the start of the day six days back
        {"2024-03-06T23:59:59", "6 Mar", "6. März"},        // one second earlier
        {"2024-03-14T08:00:00", "14 Mar", "14. März"},      // tomorrow
        {"2023-03-13T12:00:00", "13 Mar 2023", "13. März 2023"},
    };
    // Date, now and calendar share the zone on each pass, so the expected texts stay the same
    // although the instants differ.
    for (const char *zone : {"Europe/London", "Europe/Berlin"}) {
        const QDateTime now = at("2024-03-13T15:30:00", zone);
        const DateCalendar calendar{u"gregorian"_qs, QString::fromLatin1(zone)};
        for (const auto &c : cases) {
            const QDateTime date = at(c.date, zone);
            EXPECT_EQ(WelcomeRecentText::relativeDate(date, now, calendar, u"en_GB"_qs), QString::fromUtf8(c.english))
                << c.date << " " << zone;
            EXPECT_EQ(WelcomeRecentText::relativeDate(date, now, calendar, u"de"_qs), QString::fromUtf8(c.german))
                << c.date << " " << zone;
        }
    }
}

TEST(WelcomeRecentText, DatesAcrossTheTurnOfTheYear)
{
    const DateCalendar calendar{u"gregorian"_qs, u"Europe/Berlin"_qs};
    // From Friday 3 January 2025 the weekday range opens on Saturday 28 December 2024. Monday the
    // 30th lies inside it; the 27th lies before it and carries its year, because that is not
    // now's.
    const struct {
        const char *date, *now, *english, *german;
    } cases[] = {
        {"2024-12-30T10:00:00", "2025-01-03T15:00:00", "Monday", "Montag"}, // weekday despite the old year
        {"2024-12-27T10:00:00", "2025-01-03T15:00:00", "27 Dec 2024", "27. Dez. 2024"},
        {"2024-12-31T10:00:00", "2025-01-01T08:00:00", "Yesterday", "Gestern"},
        {"2025-01-01T10:00:00", "2024-12-31T15:00:00", "1 Jan 2025", "1. Jan. 2025"}, // tomorrow, new year
    };
    for (const auto &c : cases) {
        const QDateTime date = at(c.date, "Europe/Berlin"), now = at(c.now, "Europe/Berlin");
        EXPECT_EQ(WelcomeRecentText::relativeDate(date, now, calendar, u"en_GB"_qs), QString::fromUtf8(c.english))
            << c.date;
        EXPECT_EQ(WelcomeRecentText::relativeDate(date, now, calendar, u"de"_qs), QString::fromUtf8(c.german))
            << c.date;
    }
}

TEST(WelcomeRecentText, DaysAreCountedInTheCalendarsZone)
{
    // 23:30 in London is already the next day in Tokyo.
    const QDateTime now = at("2024-03-13T12:00:00", "UTC");
    // This is 08:30 on 13 March in Tokyo, where now is 21:00 on the same day; counted in UTC the
    // two fall on neighbouring days.
    const QDateTime late = at("2024-03-12T23:30:00", "UTC");
    EXPECT_EQ(WelcomeRecentText::relativeDate(late, now, {u"gregorian"_qs, u"UTC"_qs}, u"en_GB"_qs), u"Yesterday"_qs);
    EXPECT_EQ(WelcomeRecentText::relativeDate(late, now, {u"gregorian"_qs, u"Asia/Tokyo"_qs}, u"en_GB"_qs),
              u"Today"_qs);
    // In Santiago 8 September 2024 has no midnight: the day starts at 01:00.
    const QDateTime now2 = at("2024-09-09T12:00:00", "America/Santiago");
    const DateCalendar santiago{u"gregorian"_qs, u"America/Santiago"_qs};
    // The first instant of 8 September must still count as yesterday, so its start has to be
    // looked up in the zone: a start assumed at 00:00 would not match.
    EXPECT_EQ(WelcomeRecentText::relativeDate(at("2024-09-08T01:00:00", "America/Santiago"), now2, santiago,
                                              u"en_GB"_qs),
              u"Yesterday"_qs);
    // One second before that start the day is Saturday the 7th, inside the weekday range that
    // opens on 3 September.
    EXPECT_EQ(WelcomeRecentText::relativeDate(at("2024-09-07T23:59:59", "America/Santiago"), now2, santiago,
                                              u"en_GB"_qs),
              u"Saturday"_qs);
}
