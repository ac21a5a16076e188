/*
 * Exercises the parser that turns the text of a note query into a NoteQuery value, one "key:
 * value" line at a time. Most checks parse a short source and compare one field of the result, so
 * a failure points at the rule for that key. The filter cases go through filterOf, which isolates
 * the where line, and compare whole condition groups. The last tests cover carriage returns and
 * the raw strings behind the enums.
 */
#include "VarneCore/Markdown/NoteQuery.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Comparison = NoteQuery::Comparison;
using Condition = NoteQuery::Condition;
using Groups = QList<QList<Condition>>;

namespace {

// The outer list holds the alternatives joined by "or", and an inner list holds conditions joined
// by "and". So "a = 1 or b = 2 and c = 3" gives two groups, the second with two conditions.
Groups filterOf(const QString &whereValue) { return NoteQuery::parse(u"where: "_s + whereValue).filter.groups; }

} // namespace

TEST(NoteQuery, DefaultQuery)
{
    // The second source mixes blank lines, a comment, a line without a colon, a known key without
    // a value and an unknown key. None of them may change a field, so the result still equals a
    // default query.
    for (const QString &source : {u""_s, u"\n  \n# comment: x\n\t\nno colon here\nkey:\nunknown: 3"_s})
        EXPECT_EQ(NoteQuery::parse(source), NoteQuery()) << source.toStdString();
    EXPECT_FALSE(NoteQuery().hasConditions());
    EXPECT_EQ(NoteQuery().view, NoteQuery::View::list);
}

TEST(NoteQuery, Lines)
{
    // The key matches in any case. Slashes at both ends of the folder go, while the inner one
    // stays.
    EXPECT_EQ(NoteQuery::parse(u"FROM: /Projects/Work/"_s).folder, u"Projects/Work"_s);
    EXPECT_EQ(NoteQuery::parse(u"folder: /"_s).folder, u""_s);
    // One leading hash is taken off a tag, so "##x" keeps its second one.
    EXPECT_EQ(NoteQuery::parse(u"tags: #work, idea, ##x"_s).tags, (QStringList{u"work"_s, u"idea"_s, u"#x"_s}));
    // A later line replaces an earlier one even when nothing but separators is left in it.
    EXPECT_TRUE(NoteQuery::parse(u"tags: a\ntags: , ,"_s).tags.isEmpty());
    EXPECT_EQ(NoteQuery::parse(u"tag: one"_s).tags, QStringList{u"one"_s});

    // The flag in Sort is true for ascending, which is also the direction when none is written.
    EXPECT_EQ(NoteQuery::parse(u"sort: modified desc, title"_s).sorts,
              (QList<NoteQuery::Sort>{{u"modified"_s, false}, {u"title"_s, true}}));
    // The second word is the one read as a direction. Here that is "date", which names none, so
    // the field is "due", the order is ascending and the later "desc" has no effect.
    EXPECT_EQ(NoteQuery::parse(u"sort: due date desc"_s).sorts, (QList<NoteQuery::Sort>{{u"due"_s, true}}));
    EXPECT_EQ(NoteQuery::parse(u"sort: a DOWN, b Descending, c up"_s).sorts,
              (QList<NoteQuery::Sort>{{u"a"_s, false}, {u"b"_s, false}, {u"c"_s, true}}));

    EXPECT_EQ(NoteQuery::parse(u"limit: 25"_s).limit, 25);
    EXPECT_EQ(NoteQuery::parse(u"limit: -3"_s).limit, -3);
    EXPECT_EQ(NoteQuery::parse(u"limit: +7"_s).limit, 7);
    // This is the largest signed 64-bit value; one more, in the list below, overflows and leaves
    // no limit.
    EXPECT_EQ(NoteQuery::parse(u"limit: 9223372036854775807"_s).limit, Q_INT64_C(9223372036854775807));
    // A value that isn't a whole number in ASCII digits clears the limit, even one set by an
    // earlier line: "limit: 5" followed by "limit: 1e3" ends with none. The carriage return in the
    // last source belongs to the value and spoils it too.
    for (const QString &bad : {u"limit: 5\nlimit: 10 notes"_s, u"limit: 5\nlimit: 1e3"_s, u"limit: 9223372036854775808"_s,
                               u"limit: -"_s, u"limit: ٣"_s, u"limit: 5\r"_s})
        EXPECT_FALSE(NoteQuery::parse(bad).limit.has_value()) << bad.toStdString();
    // Unlike a bad value, an empty one makes the line count for nothing, so the earlier 5
    // survives.
    EXPECT_EQ(NoteQuery::parse(u"limit: 5\nlimit:"_s).limit, 5);

    EXPECT_EQ(NoteQuery::parse(u"View: Board"_s).view, NoteQuery::View::board);
    // An unknown view name resets to list instead of keeping the board chosen before it.
    EXPECT_EQ(NoteQuery::parse(u"view: board\nview: grid"_s).view, NoteQuery::View::list);
    EXPECT_EQ(NoteQuery::parse(u"as: calendar"_s).view, NoteQuery::View::calendar);
    EXPECT_EQ(NoteQuery::parse(u"as: TABLE"_s).view, NoteQuery::View::table);

    EXPECT_EQ(NoteQuery::parse(u"columns: title, , due date "_s).columns, (QStringList{u"title"_s, u"due date"_s}));
    EXPECT_EQ(NoteQuery::parse(u"Group By: status"_s).group, u"status"_s);
    EXPECT_EQ(NoteQuery::parse(u"group: Status"_s).group, u"Status"_s);
    // The two-word key needs exactly one space: none or two make it an unknown key, which is
    // skipped.
    EXPECT_FALSE(NoteQuery::parse(u"groupby: status"_s).group.has_value());
    EXPECT_FALSE(NoteQuery::parse(u"group  by: status"_s).group.has_value());
    EXPECT_EQ(NoteQuery::parse(u"date: due"_s).dateField, u"due"_s);

    // Field names are lowercased here. A field without a word gets count, and one with an unknown
    // word, such as "avg", is dropped altogether.
    EXPECT_EQ(NoteQuery::parse(u"summary: Pages sum, rating avg, status"_s).summaries,
              (QMap<QString, NoteQuery::Summary>{{u"pages"_s, NoteQuery::Summary::sum},
                                                 {u"status"_s, NoteQuery::Summary::count}}));
    // The map holds one summary per field, so the later "min" overwrites "max" for a.
    EXPECT_EQ(NoteQuery::parse(u"summarize: a MAX, a min"_s).summaries,
              (QMap<QString, NoteQuery::Summary>{{u"a"_s, NoteQuery::Summary::min}}));
    EXPECT_EQ(NoteQuery::parse(u"summarise: x filled"_s).summaries.value(u"x"_s), NoteQuery::Summary::filled);
}

TEST(NoteQuery, Filters)
{
    struct Case {
        QString where;
        Groups groups;
    };
    // The text is split at "or" and "and" before quotes are looked at: "rock and roll" in quotes
    // leaves the value "rock" with its opening quote, and the rest, having no operator, is
    // dropped. The ending "empty" is tested before the operators, so "body contains empty" asks
    // about a field called "body contains". In "a = b >= c" the longer operator wins over the
    // earlier equals sign. A condition without a field is dropped, but one without a value is kept
    // with an empty string.
    const QList<Case> cases = {
        {u"status = done or priority >= 2 and tag contains x"_s,
         {{{u"status"_s, Comparison::equals, u"done"_s}},
          {{u"priority"_s, Comparison::atLeast, u"2"_s}, {u"tag"_s, Comparison::contains, u"x"_s}}}},
        {u"title = \"a b\""_s, {{{u"title"_s, Comparison::equals, u"a b"_s}}}},
        {u"title = \"rock and roll\""_s, {{{u"title"_s, Comparison::equals, u"\"rock"_s}}}},
        {u"Title CONTAINS Plan"_s, {{{u"Title"_s, Comparison::contains, u"Plan"_s}}}},
        {u"body contains empty"_s, {{{u"body contains"_s, Comparison::empty, u""_s}}}},
        {u"not empty"_s, {{{u"not"_s, Comparison::empty, u""_s}}}},
        {u"due NOT EMPTY"_s, {{{u"due"_s, Comparison::notEmpty, u""_s}}}},
        {u"a = b >= c"_s, {{{u"a = b"_s, Comparison::atLeast, u"c"_s}}}},
        {u"= 5"_s, {}},
        {u"time = 10:30"_s, {{{u"time"_s, Comparison::equals, u"10:30"_s}}}},
        {u"a != 1 OR b < 2 AND and c <= 3 or"_s,
         {{{u"a"_s, Comparison::notEquals, u"1"_s}},
          {{u"b"_s, Comparison::less, u"2"_s}, {u"c"_s, Comparison::atMost, u"3"_s}}}},
        {u"x > 'q'"_s, {{{u"x"_s, Comparison::greater, u"'q'"_s}}}},
        {u"x = "_s, {{{u"x"_s, Comparison::equals, u""_s}}}},
        {u"x =   \"\""_s, {{{u"x"_s, Comparison::equals, u""_s}}}},
        {u"nothing here"_s, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(filterOf(c.where), c.groups) << c.where.toStdString();

    // An empty filter replaces an earlier one.
    EXPECT_FALSE(NoteQuery::parse(u"where: a = 1\nwhere: = 5"_s).hasConditions());
    EXPECT_TRUE(NoteQuery::parse(u"where: a = 1"_s).hasConditions());
}

TEST(NoteQuery, CarriageReturnsStayInLines)
{
    // Lines are split at the line feed alone. The view value is therefore "board" plus a carriage
    // return, which names no view and falls back to list, and the filter value keeps its carriage
    // return as well.
    const NoteQuery query = NoteQuery::parse(u"view: board\r\nwhere: a = b\r\n"_s);
    EXPECT_EQ(query.view, NoteQuery::View::list);
    EXPECT_EQ(query.filter.groups, (Groups{{{u"a"_s, Comparison::equals, u"b\r"_s}}}));
}

TEST(NoteQuery, RawValues)
{
    EXPECT_EQ(NoteQuery::rawValue(Comparison::notEmpty), u"not empty"_s);
    EXPECT_EQ(NoteQuery::comparisonFromRaw(u">="), Comparison::atLeast);
    // Raw lookup is exact about case. The parser accepts "Board" nonetheless, as the Lines test
    // shows, so the folding has to happen before the lookup.
    EXPECT_FALSE(NoteQuery::viewFromRaw(u"Board").has_value());
    EXPECT_EQ(NoteQuery::summaryFromRaw(u"average"), NoteQuery::Summary::average);
    EXPECT_EQ(NoteQuery::allSummaries().size(), 6);
}
