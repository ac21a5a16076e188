/*
 * Checks how stored values become writing-aid options and how changes are stored. Each test builds
 * its own Store and hands its defaults to the one shared settings object, so the tests differ only
 * in what has been stored. Values go in through the object's own methods or straight under the
 * keys it reports, and are read back through options() and the single getters.
 */
#include "WritingAids/WritingAidsSettings.h"

#include <gtest/gtest.h>

#include <QFile>

using C = WritingAidCategory;

namespace {
struct Store {
    // The counter rises before use, so the names run from 1 and no two Stores in one run share a
    // file.
    UserDefaults defaults{QStringLiteral("tolm-writing-aids-test-%1").arg(++count)};
    static inline int count = 0;
    // Counting starts at 1 again in the next run, so a file left behind would give that run's
    // fresh store old values.
    ~Store() { QFile::remove(defaults.filePath()); }
};
const WritingAidsSettings &settings = WritingAidsSettings::tolm();
} // namespace

TEST(Settings, FreshStoreGivesTheDefaults)
{
    Store s;
    EXPECT_FALSE(settings.isEnabled(s.defaults));
    EXPECT_FALSE(settings.includesQuotes(s.defaults));
    EXPECT_FALSE(settings.rhythm(s.defaults));
    const WritingAidsOptions o = settings.options(s.defaults);
    EXPECT_EQ(o.categories, (QSet<C>{C::filler, C::redundancy, C::cliche, C::complexWord, C::longSentence, C::veryLongSentence}));
    EXPECT_EQ(o.custom, WritingAidsCustomPatterns::none());
    EXPECT_TRUE(o.ignored.isEmpty());
    EXPECT_EQ(settings.key(C::veryLongSentence), u"tolm.writingAids.longSentence"_qs);
    EXPECT_EQ(settings.ignoredKey(), u"tolm.writingAids.ignored"_qs);
}

TEST(Settings, StoredValuesMakeTheOptions)
{
    Store s;
    // veryLongSentence shares its key with longSentence, so this one call removes both from the
    // set expected below.
    settings.set(C::veryLongSentence, false, s.defaults);
    s.defaults.setValue(settings.key(C::hedge), true);
    s.defaults.setValue(settings.key(C::filler), u"yes"_qs); // not a Boolean: the default holds
    // Each line is one pattern. The second is written between slashes and its bracket is never
    // closed, so it ends up in rejected and the first still counts.
    s.defaults.setValue(settings.customPatternsKey(), u"my phrase\n/bad(/"_qs);
    s.defaults.setValue(settings.ignoredKey(), QStringList{u"Very Good"_qs});
    const WritingAidsOptions o = settings.options(s.defaults);
    EXPECT_EQ(o.categories, (QSet<C>{C::filler, C::hedge, C::redundancy, C::cliche, C::complexWord}));
    EXPECT_FALSE(settings.isOn(C::veryLongSentence, s.defaults));
    EXPECT_EQ(o.custom.phrases, QStringList{u"my phrase"_qs});
    EXPECT_EQ(o.custom.rejected, QStringList{u"/bad(/"_qs});
    EXPECT_EQ(o.ignored, QSet<QString>{u"very good"_qs});
}

TEST(Settings, AlwaysIgnoreSortsOnlyWhenItAdds)
{
    Store s;
    s.defaults.setValue(settings.ignoredKey(), QStringList{u"zeta"_qs, u"alpha"_qs});
    int writes = 0;
    // Connected after the list is stored, so that first write is not counted.
    QObject::connect(&s.defaults, &UserDefaults::changed, [&](const QString &) { ++writes; });
    // Normalises to "zeta", which is already listed, and "..." normalises to nothing. Neither may
    // write, so the unsorted order survives.
    settings.alwaysIgnore(u"ZETA!"_qs, s.defaults);
    settings.alwaysIgnore(u"..."_qs, s.defaults);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(settings.ignored(s.defaults), (QStringList{u"zeta"_qs, u"alpha"_qs}));
    settings.alwaysIgnore(u"Was  Written"_qs, s.defaults);
    EXPECT_EQ(settings.ignored(s.defaults), (QStringList{u"alpha"_qs, u"was written"_qs, u"zeta"_qs}));
}
