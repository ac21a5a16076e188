/*
 * Tests how notes become search entries and how those entries are stored and found again. The
 * first test looks at the conversion alone: keywords from the tags, a shortened description and an
 * encoded identifier. The second writes a set to the store on disk, reads it back, searches it,
 * and replaces and clears it. Its steps share that one store, so their order matters.
 */
#include "QStringPrinting.h"

#include "VarneNotes/Vault/SpotlightIndexer.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// The front matter is put in by hand after the body is parsed. Each line is cut at its first colon
// with nothing trimmed, so "tags: \twork\t " reaches the indexer with its blanks.
VarneNote noteWith(const QString &id, const QString &frontmatter, const QString &body)
{
    VarneNote note = VarneNote::parsing(body, id, u"/vault/"_qs + id);
    for (const QString &line : frontmatter.split(u'\n', Qt::SkipEmptyParts))
        note.frontmatter.insert(line.section(u':', 0, 0), line.section(u':', 1));
    return note;
}
} // namespace

TEST(SpotlightIndexer, MakesEntriesFromNotes)
{
    // An item with nothing between two commas is dropped, while one made of a blank is trimmed and
    // stays as an empty string. The key is matched with its exact case, so "Tags" gives no
    // keywords.
    const std::pair<const char *, QStringList> cases[] = {
        {"tags:[work, home]", {u"work"_qs, u"home"_qs}},
        {"tags:work,,home", {u"work"_qs, u"home"_qs}},
        {"tags:work, ,home", {u"work"_qs, QString(), u"home"_qs}},
        {"tags: \twork\t ", {u"work"_qs}},
        {"Tags:work", {}},
        {"", {}},
    };
    for (const auto &[frontmatter, keywords] : cases)
        EXPECT_EQ(SpotlightIndexer::keywords(noteWith(u"n.md"_qs, QString::fromUtf8(frontmatter), {})), keywords) << frontmatter;

    const QString thumbs = u"👍🏽"_qs;
    const QString longBody = thumbs + QString(999, u'x');
    const auto made = SpotlightIndexer::entry(noteWith(u"Projects/Plan.md"_qs, {}, longBody));
    EXPECT_EQ(made.title, u"Plan"_qs);
    // The description holds 300 visible characters. The emoji is four UTF-16 units but counts as
    // one, which leaves room for 299 of the 999 x.
    EXPECT_EQ(made.description, thumbs + QString(299, u'x'));
    EXPECT_EQ(made.fileURL, u"/vault/Projects/Plan.md"_qs);
    // The slash and the dot are percent-encoded too, which keeps the whole note id in one path
    // segment.
    EXPECT_EQ(made.identifier(), u"varne://noteid/Projects%2FPlan%2Emd"_qs);
    EXPECT_EQ(SpotlightIndexer::entry(noteWith(u"a.md"_qs, {}, u"short"_qs)).description, u"short"_qs);
}

TEST(SpotlightIndexer, ReplacesTheWholeSetAndFindsItems)
{
    SpotlightIndexer::index(QList<VarneNote>{noteWith(u"a.md"_qs, u"tags:[Garden]"_qs, u"Tomatoes and beans"_qs),
                                             noteWith(u"Work/Café.md"_qs, {}, u"Espresso notes"_qs)},
                            u"Home"_qs);
    const auto path = SpotlightIndexer::storePath();
    ASSERT_TRUE(path);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(*path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto items = SpotlightIndexer::items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].container, u"Home"_qs);
    EXPECT_EQ(items[0].keywords, QStringList{u"Garden"_qs});
    EXPECT_FALSE(items[1].keywords.size());

    const QString cafe = SpotlightIndexer::Entry{u"Work/Café.md"_qs, {}, {}, {}, {}}.identifier();
    // Matching ignores accents as well as case: "cafe" finds "Café".
    EXPECT_EQ(SpotlightIndexer::matching(items, {u"cafe"_qs}), QStringList{cafe});
    // Each term must be found in the same item, but not in the same field: "Garden" is a keyword
    // and "beans" is in the body. "beans" with "espresso" fails because they belong to different
    // notes.
    EXPECT_EQ(SpotlightIndexer::matching(items, {u"GARDEN"_qs, u"beans"_qs}), QStringList{items[0].identifier});
    EXPECT_TRUE(SpotlightIndexer::matching(items, {u"beans"_qs, u"espresso"_qs}).isEmpty());
    EXPECT_TRUE(SpotlightIndexer::matching(items, {}).isEmpty());

    // Indexing an empty list empties the store instead of leaving the old set.
    SpotlightIndexer::index(QList<SpotlightIndexer::Entry>{}, u"Home"_qs);
    EXPECT_TRUE(SpotlightIndexer::items().isEmpty());
    SpotlightIndexer::index(QList<VarneNote>{noteWith(u"b.md"_qs, {}, u"x"_qs)}, u"Other"_qs);
    EXPECT_EQ(SpotlightIndexer::items().size(), 1);
    SpotlightIndexer::clear();
    EXPECT_TRUE(SpotlightIndexer::items().isEmpty());
    EXPECT_EQ(SpotlightIndexer::failureLine(u"disk full"_qs), u"Varne: Spotlight indexing failed - disk full"_qs);
}
