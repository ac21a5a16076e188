/*
 * Checks loading of the word lists from a bundle directory. Most tests write a small valid bundle
 * to a temporary directory, replace or remove a file in it, and compare what load() returns.
 * Loading is all or nothing: one bad or absent list leaves every list empty and isLoaded false.
 * The last test reads the real bundle instead.
 */
#include "WritingAids/WritingAidsWordLists.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

// A bundle whose six files are valid unless replaced.
struct Bundle {
    // Deletes the directory with all its files when the Bundle goes out of scope.
    QTemporaryDir dir;
    QString path() const { return dir.path() + u"/DunmoOrvel_WritingAids.bundle"_qs; }
    Bundle()
    {
        QDir().mkpath(path() + u"/WordLists"_qs);
        for (const char *name : {"fillers", "hedges", "redundancies", "cliches", "complex-words"})
            write(QString::fromLatin1(name) + u".json"_qs, R"({"version": 1, "entries": ["just"]})");
        write(u"passive.json"_qs, R"({"version": 1, "irregularParticiples": ["Written"], "exceptions": ["NEED"]})");
    }
    // Replaces a file of the same name, which is how tests swap a valid list for another. It has
    // to return void, because ASSERT_TRUE leaves the function with a plain return; a failure
    // therefore ends this call but not the test that made it.
    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path() + u"/WordLists/"_qs + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

} // namespace

TEST(WordLists, ValidBundleLoadsWithEntryShapes)
{
    Bundle bundle;
    // The unknown "extra" key does no harm. A "replace" that is a string and not a list is
    // dropped, while its phrase is kept.
    bundle.write(u"complex-words.json"_qs, R"({"version": 1, "extra": 3, "entries": [
        "Bare, String",
        {"phrase": "no replace"},
        {"phrase": "string replace", "replace": "use"},
        {"phrase": "utilize", "replace": ["use", "employ"]}]})");
    const WritingAidsWordLists lists = WritingAidsWordLists::load(bundle.path());
    ASSERT_TRUE(lists.isLoaded);
    // Phrases keep the case they were written in, whereas the participles and exceptions below
    // come out in lower case.
    EXPECT_EQ(lists.complexWords,
              (QList<WritingAidsWordLists::Phrase>{{u"Bare, String"_qs, {}},
                                                   {u"no replace"_qs, {}},
                                                   {u"string replace"_qs, {}},
                                                   {u"utilize"_qs, {u"use"_qs, u"employ"_qs}}}));
    EXPECT_EQ(lists.irregularParticiples, QSet<QString>{u"written"_qs});
    EXPECT_EQ(lists.passiveExceptions, QSet<QString>{u"need"_qs});
}

TEST(WordLists, AnyBadFileEmptiesEverything)
{
    // In order: a wrong version, no version, an entry without a phrase, an entry that is neither
    // string nor object, text that is not JSON, a missing "exceptions" list, and a participle that
    // is a number.
    const QList<std::pair<QString, QByteArray>> faults{
        {u"cliches.json"_qs, R"({"version": 2, "entries": []})"},
        {u"cliches.json"_qs, R"({"entries": []})"},
        {u"hedges.json"_qs, R"({"version": 1, "entries": [{"replace": ["x"]}]})"},
        {u"hedges.json"_qs, R"({"version": 1, "entries": [3]})"},
        {u"fillers.json"_qs, "not json"},
        {u"passive.json"_qs, R"({"version": 1, "irregularParticiples": ["x"]})"},
        {u"passive.json"_qs, R"({"version": 1, "irregularParticiples": [1], "exceptions": []})"},
    };
    for (const auto &[name, bytes] : faults) {
        // Built anew in each round, so that one fault cannot hide behind the one before it.
        Bundle bundle;
        bundle.write(name, bytes);
        // Equality with an empty object also shows that nothing from the five valid files is kept.
        EXPECT_EQ(WritingAidsWordLists::load(bundle.path()), WritingAidsWordLists()) << name.toStdString() << bytes.data();
    }
    Bundle missing;
    QFile::remove(missing.path() + u"/WordLists/redundancies.json"_qs);
    EXPECT_FALSE(WritingAidsWordLists::load(missing.path()).isLoaded);
    EXPECT_FALSE(WritingAidsWordLists::load(std::nullopt).isLoaded);
}

TEST(WordLists, LicenceTextMustBeUtf8)
{
    Bundle bundle;
    // The constructor writes no licence file, and the lists load without one.
    EXPECT_EQ(WritingAidsWordLists::licenceText(bundle.path()), std::nullopt);
    bundle.write(u"LICENCES.txt"_qs, "Lists \xc2\xa9 us");
    EXPECT_EQ(WritingAidsWordLists::licenceText(bundle.path()), u"Lists © us"_qs);
    // The byte 0xff cannot occur in UTF-8. The whole text is refused, not returned with a
    // replacement character.
    bundle.write(u"LICENCES.txt"_qs, "bad \xff");
    EXPECT_EQ(WritingAidsWordLists::licenceText(bundle.path()), std::nullopt);
}

// The lists the application ships are found in the build's resource bundle and load whole.
TEST(WordLists, ShippedBundleLoads)
{
    // Stops the test here when no bundle is found, as the checks below would all fail for that one
    // reason.
    ASSERT_TRUE(WritingAidsWordLists::locateBundle().has_value());
    const WritingAidsWordLists &lists = WritingAidsWordLists::shared();
    EXPECT_TRUE(lists.isLoaded);
    EXPECT_FALSE(lists.fillers.isEmpty());
    EXPECT_FALSE(lists.complexWords.isEmpty());
    EXPECT_TRUE(lists.irregularParticiples.contains(u"written"_qs));
    EXPECT_TRUE(WritingAidsWordLists::licenceText().value_or(QString()).contains(u"WordNet"));
}
