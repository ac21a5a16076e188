// Query blocks evaluated over notes: folders, tags, typed conditions, "today" under any calendar,
// sorting, limits, groups and summaries.
#include "QStringPrinting.h"

#include "VarneNotes/Search/NoteQueryEngine.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace NoteQueryEngine;

namespace {

// A fixed noon in UTC, so that today, yesterday and tomorrow mean the same dates on every run.
const QDateTime queryNow = QDateTime(QDate(2024, 3, 9), QTime(12, 0), Qt::UTC);
const DateCalendar utcCalendar{u"gregorian"_qs, u"UTC"_qs};

// Property values are the raw text after the colon, with quotes and brackets still in place; the
// engine has to read them.
QueryNote qnote(const QString &path, QMap<QString, QString> properties = {}, QStringList tags = {})
{
    // The title is the last path part up to its first dot: Projects/Sub/B.md gives B.
    const QString title = path.section(u'/', -1).section(u'.', 0, 0);
    // The last field, the modification time, stays unset; the check of "modified" at the end of
    // the file relies on that.
    return {path, title, path, std::move(tags), std::move(properties), std::nullopt};
}

QStringList titles(const QList<QueryNote> &notes)
{
    QStringList list;
    for (const QueryNote &note : notes)
        list.append(note.title);
    return list;
}

// Runs a block the whole way, from parsing through filtering, sorting and limiting, and returns
// titles in result order, so one comparison checks both membership and order.
QStringList select(const QString &block, const QList<QueryNote> &notes, const DateCalendar &calendar = utcCalendar)
{
    return titles(run(NoteQuery::parse(block), notes, queryNow, calendar));
}

} // namespace

TEST(NoteQueryEngine, SelectsByFolderTagsAndConditions)
{
    const QList<QueryNote> inFolders{qnote(u"Projects/A.md"_qs), qnote(u"Projects/Sub/B.md"_qs), qnote(u"projects/C.md"_qs),
                                     qnote(u"projects/Sub/D.md"_qs), qnote(u"ProjectsX/E.md"_qs)};
    // A note directly in the folder matches whatever the case, so projects/C.md is in. Below it
    // the prefix must be spelled as in the query: Projects/Sub/B.md is in, projects/Sub/D.md is
    // not. ProjectsX only shares its first letters.
    EXPECT_EQ(select(u"from: Projects"_qs, inFolders), (QStringList{u"A"_qs, u"B"_qs, u"C"_qs}));

    const QList<QueryNote> tagged{qnote(u"a.md"_qs, {}, {u"work"_qs, u"URGENT"_qs}), qnote(u"b.md"_qs, {}, {u"work/client"_qs})};
    // The note must carry both tags; case and a leading # make no difference. b.md lacks urgent
    // and is out.
    EXPECT_EQ(select(u"tags: Work, #Urgent"_qs, tagged), QStringList{u"a"_qs});
    // On tags, contains looks inside the names, so part of a tag is enough.
    EXPECT_EQ(select(u"where: tags contains proj"_qs, {qnote(u"p.md"_qs, {}, {u"project"_qs})}), QStringList{u"p"_qs});

    // Numbers are compared as numbers when both sides are numeric: 10 > 9 holds, though as text
    // "10" sorts before "9". A list equals a value if one of its items does, and != is the
    // opposite of that, so [Ann, Bob] fails != bob while a list with no items passes != x. The
    // last row shows that "and" binds tighter than "or": a is absent, so a = 1 and (b = 2 or c =
    // 3) would fail.
    const struct {
        QString where;
        QMap<QString, QString> properties;
        bool holds;
    } conditions[] = {
        {u"status = done"_qs, {{u"Status"_qs, u"Done"_qs}}, true},
        {u"authors = bob"_qs, {{u"authors"_qs, u"[Ann, Bob]"_qs}}, true},
        {u"authors != bob"_qs, {{u"authors"_qs, u"[Ann, Bob]"_qs}}, false},
        {u"authors = x"_qs, {{u"authors"_qs, u"[]"_qs}}, false},
        {u"authors != x"_qs, {{u"authors"_qs, u"[]"_qs}}, true},
        {u"rating > 3"_qs, {{u"rating"_qs, u"4.5"_qs}}, true},
        {u"rating > 9"_qs, {{u"rating"_qs, u"10"_qs}}, true},
        {u"rating > 3"_qs, {{u"rating"_qs, u"4 stars"_qs}}, true}, // as text: "4 stars" after "3"
        {u"rating > 5"_qs, {{u"rating"_qs, u"4 stars"_qs}}, false},
        {u"rating = 7"_qs, {{u"rating"_qs, u"\"7\""_qs}}, true}, // as YAML reads it
        {u"place = Room: 4"_qs, {{u"place"_qs, u"\"Room: 4\""_qs}}, true},
        {u"place = it's"_qs, {{u"place"_qs, u"'it''s'"_qs}}, true},
        {u"place = a"_qs, {{u"place"_qs, u"a # note"_qs}}, true},
        {u"who = ann b"_qs, {{u"who"_qs, u"[\"ann b\", c]"_qs}}, true},
        {u"due < today"_qs, {{u"due"_qs, u"2024-01-01"_qs}}, true},
        {u"due = today"_qs, {{u"due"_qs, u"2024-03-09"_qs}}, true},
        {u"due = tomorrow"_qs, {{u"due"_qs, u"2024-03-10"_qs}}, true},
        {u"due >= yesterday"_qs, {{u"due"_qs, u"2024-03-08T23:00"_qs}}, true},
        {u"status empty"_qs, {}, true},
        {u"status empty"_qs, {{u"status"_qs, u""_qs}}, true},
        {u"status not empty"_qs, {{u"status"_qs, u"  "_qs}}, true},
        {u"status = x"_qs, {}, false},
        {u"a = 1 and b = 2 or c = 3"_qs, {{u"c"_qs, u"3"_qs}}, true},
    };
    // The block runs over a single note, so a non-empty result means that the condition held.
    for (const auto &c : conditions)
        EXPECT_EQ(!select(u"where: "_qs + c.where, {qnote(u"n.md"_qs, c.properties)}).isEmpty(), c.holds) << c.where.toStdString();
}

TEST(NoteQueryEngine, WritesTodayInTheFormValuesAreReadIn)
{
    // A Buddhist calendar must not turn today into the year 2567.
    const DateCalendar buddhist{u"buddhist"_qs, u"Asia/Bangkok"_qs};
    const QList<QueryNote> notes{qnote(u"n.md"_qs, {{u"due"_qs, u"2024-03-09"_qs}})};
    // Noon in UTC is 19:00 in Bangkok, still the 9th, so only the calendar could make this
    // comparison fail.
    EXPECT_EQ(select(u"where: due = today"_qs, notes, buddhist), QStringList{u"n"_qs});
    // A due date in 2024 also lies before the year 2567, so it is the equality above that pins the
    // year; this line adds the ordering.
    EXPECT_EQ(select(u"where: due < tomorrow"_qs, notes, buddhist), QStringList{u"n"_qs});
    // The calendar's zone decides the day: late on the 9th in UTC is the 10th in Tokyo.
    const DateCalendar tokyo{u"gregorian"_qs, u"Asia/Tokyo"_qs};
    // Eleven hours after noon is 23:00 on the 9th in UTC and 08:00 on the 10th in Tokyo, so
    // yesterday is the 9th, the date the note holds.
    EXPECT_EQ(titles(run(NoteQuery::parse(u"where: due = yesterday"), notes, queryNow.addSecs(11 * 3600), tokyo)),
              QStringList{u"n"_qs});
}

TEST(NoteQueryEngine, SortsLimitsGroupsAndSummarises)
{
    // As text, "10" would sort before "9", so the orders below hold only if ratings are compared
    // as numbers. d.md has no rating.
    const QList<QueryNote> rated{qnote(u"a.md"_qs, {{u"rating"_qs, u"10"_qs}}), qnote(u"b.md"_qs, {{u"rating"_qs, u"9"_qs}}),
                                 qnote(u"c.md"_qs, {{u"rating"_qs, u"9.5"_qs}}), qnote(u"d.md"_qs)};
    EXPECT_EQ(select(u"sort: rating desc"_qs, rated), (QStringList{u"a"_qs, u"c"_qs, u"b"_qs, u"d"_qs}));
    // The note without a rating stays last in both directions, so descending is not simply
    // ascending reversed.
    EXPECT_EQ(select(u"sort: rating"_qs, rated), (QStringList{u"b"_qs, u"c"_qs, u"a"_qs, u"d"_qs}));
    // 1 and 1.0 are equal as numbers. Ties keep the input order both ways, z before y, which calls
    // for a stable sort and no fallback to the title.
    const QList<QueryNote> same{qnote(u"z.md"_qs, {{u"n"_qs, u"1"_qs}}), qnote(u"y.md"_qs, {{u"n"_qs, u"1.0"_qs}})};
    EXPECT_EQ(select(u"sort: n desc"_qs, same), (QStringList{u"z"_qs, u"y"_qs}));
    EXPECT_EQ(select(u"sort: n"_qs, same), (QStringList{u"z"_qs, u"y"_qs}));
    EXPECT_EQ(select(u""_qs, {qnote(u"Note 10.md"_qs), qnote(u"Note 2.md"_qs), qnote(u"note 1.md"_qs)}),
              (QStringList{u"note 1"_qs, u"Note 2"_qs, u"Note 10"_qs}));
    EXPECT_TRUE(select(u"limit: 0"_qs, rated).isEmpty());
    // A negative limit means no limit, unlike 0, which returns nothing.
    EXPECT_EQ(select(u"limit: -1"_qs, rated).size(), 4);
    EXPECT_EQ(select(u"limit: 2"_qs, rated).size(), 2);

    const QList<QueryNote> statuses{qnote(u"1.md"_qs, {{u"status"_qs, u"A"_qs}}), qnote(u"2.md"_qs),
                                    qnote(u"3.md"_qs, {{u"status"_qs, u"B"_qs}}), qnote(u"4.md"_qs, {{u"status"_qs, u""_qs}}),
                                    qnote(u"5.md"_qs, {{u"status"_qs, u"A"_qs}})};
    const QList<Group> groups = grouped(statuses, u"status"_qs);
    // Asserted first, because the lines below index into the list.
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].key, u"A"_qs);
    EXPECT_EQ(titles(groups[0].notes), (QStringList{u"1"_qs, u"5"_qs}));
    // Groups come in the order their first note appears, so the one for notes without a status
    // stands second, after note 2, and has no key.
    EXPECT_EQ(groups[1].key, std::nullopt);
    EXPECT_EQ(titles(groups[1].notes), (QStringList{u"2"_qs, u"4"_qs}));

    const QList<QueryNote> values{qnote(u"a.md"_qs, {{u"v"_qs, u"1"_qs}}), qnote(u"b.md"_qs, {{u"v"_qs, u" \"2\" "_qs}}),
                                  qnote(u"c.md"_qs, {{u"v"_qs, u"x"_qs}}), qnote(u"d.md"_qs)};
    using S = NoteQuery::Summary;
    // Only 1 and the quoted 2 are numbers, so sum is 3 and average 3 / 2, written with two
    // decimals. filled also counts x, and count includes d.md, which has no such property.
    const std::pair<S, std::optional<QString>> summaries[] = {
        {S::sum, u"3"_qs}, {S::average, u"1.50"_qs}, {S::min, u"1"_qs}, {S::max, u"2"_qs}, {S::filled, u"3"_qs}, {S::count, u"4"_qs}};
    for (const auto &[kind, expected] : summaries)
        EXPECT_EQ(summary(kind, u"v"_qs, values), expected) << NoteQuery::rawValue(kind).toStdString();
    // With no numbers to add there is no sum, rather than a sum of 0.
    EXPECT_EQ(summary(S::sum, u"none"_qs, values), std::nullopt);
    // The day depends on the process's zone; the form does not.
    const QString modified = value(u"Modified"_qs, QueryNote{u"m"_qs, u"m"_qs, u"m"_qs, {}, {}, queryNow}).value_or(QString());
    // Noon in UTC is already the 10th in zones twelve hours or more ahead, so the pattern allows a
    // day on either side.
    EXPECT_TRUE(QRegularExpression(u"^2024-03-(08|09|10)$"_qs).match(modified).hasMatch()) << modified.toStdString();
    EXPECT_EQ(value(u"modified"_qs, qnote(u"n.md"_qs)), std::nullopt);
}
