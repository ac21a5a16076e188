/*
 * Exercises the store against real defaults in a temporary folder: what it loads and corrects, how
 * edits change sets and selection, and what a second reader then finds. The fixture redirects the
 * configuration folder before it creates the defaults, and stored values must be written before a
 * store is built, because the store reads them once in its constructor. Signal spies show which
 * calls count as changes. The last test needs no store and compares the splitting of text with a
 * slow reference over random input.
 */
#include "SpecialCharacterKit/SpecialCharacterStore.h"

#include "Platform/UserDefaults.h"
#include "SpecialCharacterKit/SpecialCharacterText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets its own configuration folder, so a second store reads what the first wrote.
class SpecialCharacterStoreTest : public ::testing::Test
{
protected:
    // The variable must be set before UserDefaults is created, so that the test's own folder is in
    // force from the start.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        defaults = std::make_unique<UserDefaults>(QStringLiteral("specials"));
    }
    // Releases the defaults while the variable still names the test folder, then restores the
    // earlier value for the tests that follow.
    void TearDown() override
    {
        defaults.reset();
        qputenv("XDG_CONFIG_HOME", previous);
    }
    // A fresh process's view of the same domain.
    std::unique_ptr<UserDefaults> reopened() { return std::make_unique<UserDefaults>(QStringLiteral("specials")); }
    // Joins the entries with spaces, which addCharacters drops, so each entry must be a single
    // cluster. The returned set is a copy taken before the characters were added: use its id, not
    // its characters.
    SpecialCharacterSet makeSet(SpecialCharacterStore &store, const QStringList &entries)
    {
        auto set = store.createSet("S");
        store.addCharacters(entries.join(' '), set.id);
        return set;
    }

    // Outlives TearDown, as the folder is removed only when the fixture itself is destroyed.
    QTemporaryDir dir;
    QByteArray previous;
    std::unique_ptr<UserDefaults> defaults;
};

}

// Unknown stored choices fall back to the grid and the punctuation set, and the corrected values
// are written back during construction.
TEST_F(SpecialCharacterStoreTest, StartsEmptyAndNormalisesItsStoredChoices)
{
    defaults->setValue(SpecialCharacterStore::displayModeKey, "tiles");
    defaults->setValue(SpecialCharacterStore::selectedSetKey, "builtin.emoji");
    SpecialCharacterStore store(*defaults);
    EXPECT_TRUE(store.userSets().isEmpty());
    EXPECT_TRUE(store.recent().isEmpty());
    EXPECT_EQ(store.displayMode(), SpecialCharacterStore::DisplayMode::grid);
    EXPECT_EQ(store.selectedSetID(), "builtin.punctuation");
    EXPECT_EQ(defaults->stringValue(SpecialCharacterStore::displayModeKey), "grid");
    EXPECT_EQ(defaults->stringValue(SpecialCharacterStore::selectedSetKey), "builtin.punctuation");
}

// Changes each kind of stored state in one store, then reads it with a second one. The inner scope
// destroys the first store before that, so nothing can pass through memory.
TEST_F(SpecialCharacterStoreTest, RoundTripAcrossARestart)
{
    QString id;
    {
        SpecialCharacterStore store(*defaults);
        auto set = store.createSet("  Quotes \n");
        id = set.id;
        EXPECT_TRUE(id.startsWith("user."));
        // "user." has 5 characters and a UUID with hyphens but no braces has 36.
        EXPECT_EQ(id.size(), 5 + 36);
        // Upper-casing changes only the prefix, which is then put back, so equality proves that
        // the UUID was already upper case.
        EXPECT_EQ(id, id.toUpper().replace("USER.", "user."));
        EXPECT_EQ(store.addCharacters(u"\u201C\u201D", id), 2);
        store.renameCharacter(u"\u201C", id, "open");
        store.recordUse("x");
        store.setDisplayMode(SpecialCharacterStore::DisplayMode::list);
        store.setSelectedSetID("builtin.recent");
    }
    auto again = reopened();
    SpecialCharacterStore store(*again);
    ASSERT_EQ(store.userSets().size(), 1);
    // Also shows that the spaces and line break around the name were trimmed before it was stored.
    EXPECT_EQ(store.userSets().front(), (SpecialCharacterSet{id, "Quotes", {u"\u201C"_qs, u"\u201D"_qs}, {{u"\u201C"_qs, "open"}}}));
    EXPECT_EQ(store.recent(), QStringList{"x"});
    EXPECT_EQ(store.displayMode(), SpecialCharacterStore::DisplayMode::list);
    EXPECT_EQ(store.selectedSetID(), "builtin.recent");
    EXPECT_EQ(store.characters("builtin.recent"), QStringList{"x"});
    // Written compact, as one data value holding a JSON array.
    const auto bytes = again->dataValue(SpecialCharacterStore::userSetsKey);
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->contains('\n'));
    EXPECT_TRUE(QJsonDocument::fromJson(*bytes).isArray());
}

// Loading must not overwrite bytes it cannot read; only an edit replaces them.
TEST_F(SpecialCharacterStoreTest, UnreadableStoredSetsAreKeptAsBytesUntilTheNextEdit)
{
    // In turn: broken JSON, an object instead of an array, a set without characters, and a good
    // set beside one with a numeric id. The last shows that one bad set makes the whole list
    // unreadable.
    const QByteArray stored[] = {"{not json", R"({"id":"user.A"})", R"([{"id":"user.A","name":"A"}])",
                                 R"([{"id":"user.A","name":"A","characters":[]},{"id":7,"name":"B","characters":[]}])"};
    for (const QByteArray &bytes : stored) {
        defaults->setValue(SpecialCharacterStore::userSetsKey, bytes);
        // Names a set that the bytes mention but that does not load, so the selection has to fall
        // back.
        defaults->setValue(SpecialCharacterStore::selectedSetKey, "user.A");
        SpecialCharacterStore store(*defaults);
        EXPECT_TRUE(store.userSets().isEmpty()) << bytes.toStdString();
        EXPECT_EQ(store.selectedSetID(), "builtin.punctuation");
        EXPECT_EQ(reopened()->dataValue(SpecialCharacterStore::userSetsKey), bytes);
    }
    // The bytes from the last round are still stored here; creating a set replaces them with an
    // array of just that set.
    SpecialCharacterStore store(*defaults);
    store.createSet("New");
    EXPECT_EQ(QJsonDocument::fromJson(*defaults->dataValue(SpecialCharacterStore::userSetsKey)).array().size(), 1);
}

// Loading neither merges sets that share an identifier nor drops repeated entries. An edit by
// identifier reaches the first match only.
TEST_F(SpecialCharacterStoreTest, DuplicateStoredIdentifiersLoadAndTheFirstIsEdited)
{
    defaults->setValue(SpecialCharacterStore::userSetsKey,
                       QByteArray(R"([{"id":"user.D","name":"one","characters":["a","a"]},)"
                                  R"({"id":"user.D","name":"two","characters":[]}])"));
    // One number in the list makes the whole recent list load as empty, not just that element.
    defaults->setValue(SpecialCharacterStore::recentKey, QVariantList{"a", 3});
    SpecialCharacterStore store(*defaults);
    ASSERT_EQ(store.userSets().size(), 2);
    EXPECT_EQ(store.userSets()[0].characters, (QStringList{"a", "a"}));
    EXPECT_TRUE(store.recent().isEmpty());
    store.renameSet("user.D", "first");
    EXPECT_EQ(store.userSets()[0].name, "first");
    EXPECT_EQ(store.userSets()[1].name, "two");
}

// Follows one recent list through loading, reuse, overflow, canonical matching and an empty entry.
TEST_F(SpecialCharacterStoreTest, RecordUse)
{
    QStringList many;
    for (int i = 0; i < 30; ++i)
        many.append(QString::number(i));
    defaults->setValue(SpecialCharacterStore::recentKey, many);
    SpecialCharacterStore store(*defaults);
    // Of the 30 stored entries, the first 24 stay, "0" to "23", since the front is the newest.
    EXPECT_EQ(store.recent(), many.mid(0, 24));
    // Reusing an entry moves it to the front instead of adding it again, so the size stays at 24.
    store.recordUse("5");
    EXPECT_EQ(store.recent().mid(0, 3), (QStringList{"5", "0", "1"}));
    EXPECT_EQ(store.recent().size(), 24);
    EXPECT_EQ(store.recent().count("5"), 1);
    // A new entry in a full list pushes out the last one: "new", "5", then "0" to "22" without "5"
    // are 24 again.
    store.recordUse("new");
    EXPECT_EQ(store.recent().front(), "new");
    EXPECT_EQ(store.recent().size(), 24);
    EXPECT_FALSE(store.recent().contains("23")); // the oldest went
    EXPECT_TRUE(store.recent().contains("22"));
    store.recordUse(u"e\u0301"_qs);
    store.recordUse(u"\u00E9"_qs); // the same entry, canonically
    // The later spelling replaces the earlier one, and "new" directly behind it shows that only
    // one of the two is kept.
    EXPECT_EQ(store.recent().mid(0, 2), (QStringList{u"\u00E9"_qs, "new"}));
    QSignalSpy spy(&store, &SpecialCharacterStore::recentChanged);
    store.recordUse("");
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(reopened()->arrayValue(SpecialCharacterStore::recentKey)->front().toString(), u"\u00E9"_qs);
}

// The result counts entries actually added, so repeats in the text or the set do not count.
TEST_F(SpecialCharacterStoreTest, AddCharactersSplitsAndSkipsPresentEntries)
{
    SpecialCharacterStore store(*defaults);
    const auto set = store.createSet("S");
    // Created after the set, so the signal for creating it is not counted.
    QSignalSpy spy(&store, &SpecialCharacterStore::userSetsChanged);
    EXPECT_EQ(store.addCharacters(u"a b\ta\nc", set.id), 3);
    EXPECT_EQ(store.characters(set.id), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(store.addCharacters(u"a b\ta\nc", set.id), 0);
    // Still one signal: the second add found nothing new and must not report a change.
    EXPECT_EQ(spy.count(), 1);
    // Other spaces are characters; a CR LF pair is one dropped cluster; é matches e + acute.
    EXPECT_EQ(store.addCharacters(u"\u00A0\r\n\u00E9", set.id), 2);
    EXPECT_EQ(store.addCharacters(u"e\u0301", set.id), 0);
    // An unknown set and a built-in one both take nothing and return 0.
    EXPECT_EQ(store.addCharacters(u"x", "user.none"), 0);
    EXPECT_EQ(store.addCharacters(u"x", "builtin.maths"), 0);
}

// The limit counts new entries after duplicates in the text are dropped.
TEST_F(SpecialCharacterStoreTest, AddCharactersIsBoundedPerAdd)
{
    SpecialCharacterStore store(*defaults);
    const auto set = store.createSet("Big");
    QString text;
    // 5000 different ideographs, each one UTF-16 unit and one cluster, so positions in the text
    // equal cluster counts.
    for (char32_t c = 0x4E00; c < 0x4E00 + 5000; ++c)
        text += QString::fromUcs4(&c, 1);
    text += text; // every cluster twice
    EXPECT_EQ(SpecialCharacterStore::charactersIn(text).size(), SpecialCharacterStore::maximumEntriesPerAdd);
    EXPECT_EQ(store.addCharacters(text, set.id), SpecialCharacterStore::maximumEntriesPerAdd);
    // The next add goes on where the last one stopped.
    EXPECT_EQ(store.addCharacters(text, set.id), 0); // the first 1024 clusters are present already
    // Skipping the first 1024 units leaves 3976 ideographs not yet in the set, enough to reach the
    // limit again.
    EXPECT_EQ(store.addCharacters(QStringView(text).mid(SpecialCharacterStore::maximumEntriesPerAdd), set.id),
              SpecialCharacterStore::maximumEntriesPerAdd);
}

// Unlike addCharacters, addEntry keeps the text together: two arrows become one entry once the
// spaces around them are gone.
TEST_F(SpecialCharacterStoreTest, AddEntry)
{
    SpecialCharacterStore store(*defaults);
    const auto set = store.createSet("S");
    EXPECT_TRUE(store.addEntry(u" \u2192\u2192 ", set.id));
    EXPECT_EQ(store.characters(set.id), QStringList{u"\u2192\u2192"_qs});
    EXPECT_FALSE(store.addEntry(u"\u2192\u2192", set.id));
    // Nine letters exceed maximumEntryLength; the eight below just fit.
    EXPECT_FALSE(store.addEntry(u"abcdefghi", set.id));
    EXPECT_TRUE(store.addEntry(u"abcdefgh", set.id));
    // Only separators leave nothing to add, so both calls are refused.
    EXPECT_FALSE(store.addEntry(u"   ", set.id));
    EXPECT_FALSE(store.addEntry(u"\n\t", set.id));
    EXPECT_FALSE(store.addEntry(u"x", "builtin.spaces"));
}

TEST_F(SpecialCharacterStoreTest, EverySpacesEntryCanBeAddedToASet)
{
    // "Add to Set" hands a tile's entry to addEntry: separators that are the entry stay.
    SpecialCharacterStore store(*defaults);
    const auto set = store.createSet("S");
    const auto spaces = SpecialCharacterBuiltIns::characters(SpecialCharacterBuiltIn::spaces);
    for (const QString &entry : spaces)
        EXPECT_TRUE(store.addEntry(entry, set.id)) << entry.toUcs4().front();
    EXPECT_EQ(store.characters(set.id), spaces);
    // Only the plain space and the line break are stripped, which leaves U+2003, already added by
    // the loop. A general trim such as QString::trimmed would remove U+2003 as well.
    EXPECT_TRUE(store.addEntry(u" \u2003\n", set.id) == false); // already there, without the plain space
    EXPECT_TRUE(store.addEntry(u"\u3000 ", set.id));
    EXPECT_EQ(store.characters(set.id).back(), u"\u3000"_qs);
}

// The selection moves only when the selected set is deleted: to the set that takes its place, to
// the one before it when it was last, and to punctuation when no user set is left.
TEST_F(SpecialCharacterStoreTest, DeleteSelectsANeighbour)
{
    SpecialCharacterStore store(*defaults);
    const auto a = store.createSet("a"), b = store.createSet("b"), c = store.createSet("c");
    store.setSelectedSetID(a.id);
    store.deleteSet(a.id);
    EXPECT_EQ(store.selectedSetID(), b.id);
    store.deleteSet(c.id); // not selected
    EXPECT_EQ(store.selectedSetID(), b.id);
    // Creating a set selects it, so deleting d, the last in the list, has to step back to b.
    const auto d = store.createSet("d");
    store.deleteSet(d.id);
    EXPECT_EQ(store.selectedSetID(), b.id);
    store.deleteSet(b.id);
    EXPECT_EQ(store.selectedSetID(), "builtin.punctuation");
    EXPECT_EQ(reopened()->stringValue(SpecialCharacterStore::selectedSetKey), "builtin.punctuation");
}

TEST_F(SpecialCharacterStoreTest, MoveRemoveAndRenameEntries)
{
    SpecialCharacterStore store(*defaults);
    const auto set = makeSet(store, {"a", "b", "c"});
    // A target past the end is limited to the end: moving "a" from 0 to 5 gives b, c, a.
    store.moveCharacter(0, 5, set.id);
    EXPECT_EQ(store.characters(set.id), (QStringList{"b", "c", "a"}));
    store.moveCharacter(2, 0, set.id);
    EXPECT_EQ(store.characters(set.id), (QStringList{"a", "b", "c"}));
    // None of the next five calls may signal: a move onto itself, source positions 3 and -1
    // outside the three entries, a removal at 3, and a name for an entry the set lacks.
    QSignalSpy spy(&store, &SpecialCharacterStore::userSetsChanged);
    store.moveCharacter(1, 1, set.id);
    store.moveCharacter(3, 0, set.id);
    store.moveCharacter(-1, 0, set.id);
    store.removeCharacter(3, set.id);
    store.renameCharacter(u"z", set.id, "zed");
    EXPECT_EQ(spy.count(), 0);

    store.renameCharacter(u"b", set.id, "  bee ");
    EXPECT_EQ(store.customName(u"b", set.id), "bee");
    // A name that is blank after trimming removes the custom name instead of storing an empty one.
    store.renameCharacter(u"b", set.id, "   ");
    EXPECT_EQ(store.customName(u"b", set.id), std::nullopt);
    // Removing an entry must also drop its name, or adding the same character again would bring
    // "bee" back.
    store.renameCharacter(u"b", set.id, "bee");
    store.removeCharacter(1, set.id);
    store.addCharacters(u"b", set.id);
    EXPECT_EQ(store.customName(u"b", set.id), std::nullopt);
}

// A blank set name is accepted and stored as empty, both on creating and on renaming; other names
// are trimmed.
TEST_F(SpecialCharacterStoreTest, SetNames)
{
    SpecialCharacterStore store(*defaults);
    const auto blank = store.createSet("   ");
    EXPECT_EQ(blank.name, "");
    EXPECT_EQ(store.selectedSetID(), blank.id);
    store.renameSet(blank.id, " ");
    EXPECT_EQ(store.userSet(blank.id)->name, "");
    store.renameSet(blank.id, " Named ");
    EXPECT_EQ(store.userSet(blank.id)->name, "Named");
    EXPECT_TRUE(store.isKnownSet("builtin.recent"));
    EXPECT_TRUE(store.isUserSet(blank.id));
    EXPECT_FALSE(store.isUserSet("builtin.maths"));
}

// Checks charactersIn against a plain loop that compares each cluster with those already kept. The
// fragments include U+0385 and its canonical decomposition U+00A8 U+0301, which differ as code
// units but count as one entry.
TEST(SpecialCharacterStoreSplitTest, HashedDuplicatesAgreeWithPairwiseComparison)
{
    // Random texts of look-alike fragments: composed and decomposed é, marks, separators, CR LF.
    const QStringList fragments{"e", u"\u0301"_qs, u"\u00E9"_qs, " ", "\t", "\r\n", "\n", u"\u00A0"_qs, "a",
                             u"\u2028"_qs, u"\U0001F44D"_qs, u"\U0001F3FD"_qs, u"\u0385"_qs, u"\u00A8\u0301"_qs};
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    quint32 seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 2000; ++round) {
        QString text;
        // Zero to 11 fragments: empty text is covered, and the result stays far below
        // maximumEntriesPerAdd.
        const int length = int(next() % 12);
        for (int i = 0; i < length; ++i)
            text += fragments[int(next() % fragments.size())];
        QStringList expected;
        for (const QString &cluster : SpecialCharacterText::clusters(text)) {
            const char32_t first = cluster.toUcs4().front();
            // Space and tab must be the whole cluster, so a space carrying a combining mark is
            // kept. Line breaks are judged by their first code point, which also catches CR LF as
            // one cluster.
            if (cluster == " " || cluster == "\t" || first == 0x85 || first == 0x2028 || first == 0x2029
                || (first >= 0x0A && first <= 0x0D))
                continue;
            // The first spelling met is the one kept, so the order and the exact code units must
            // agree too.
            if (std::none_of(expected.begin(), expected.end(),
                             [&](const QString &kept) { return SpecialCharacterText::equivalent(kept, cluster); }))
                expected.append(cluster);
        }
        ASSERT_EQ(SpecialCharacterStore::charactersIn(text), expected) << text.toStdString();
    }
}
