/*
 * Pins the fixed data and pure functions behind the palette: the built-in sets and their
 * identifiers, the JSON form of a user's set, the names and labels shown for an entry, and the
 * panel texts with their look-up keys. The tests need no store and share no state; codePointsOf
 * turns entries into numbers so that invisible or look-alike characters can be compared exactly.
 * Positions, counts and key order are checked literally, so reordering a built-in set or a text
 * fails here even when nothing was lost.
 */
#include "SpecialCharacterKit/SpecialCharacterInfo.h"
#include "SpecialCharacterKit/SpecialCharacterSet.h"
#include "SpecialCharacterKit/SpecialCharactersStrings.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Expects one code point per entry. A failing entry still adds a value, 0 for an empty one, so
// later positions do not shift.
QList<char32_t> codePointsOf(const QList<QString> &entries)
{
    QList<char32_t> result;
    for (const QString &entry : entries) {
        const auto ucs4 = entry.toUcs4();
        EXPECT_EQ(ucs4.size(), 1) << entry.toStdString();
        result.append(ucs4.value(0));
    }
    return result;
}

}

// Checks sizes first, then single positions and slices that are easy to get wrong, such as
// characters with a look-alike at another code point.
TEST(SpecialCharacterBuiltInTest, CountsAndExactCodePoints)
{
    using B = SpecialCharacterBuiltIn;
    // The recent set is 0 here because its characters come from the store's record of use, not
    // from a fixed table.
    const std::pair<B, int> counts[] = {{B::recent, 0}, {B::punctuation, 29}, {B::spaces, 8}, {B::maths, 29},
                                        {B::currency, 20}, {B::arrows, 27},   {B::greek, 71}, {B::accented, 137}};
    for (const auto &[set, count] : counts)
        EXPECT_EQ(SpecialCharacterBuiltIns::characters(set).size(), count) << SpecialCharacterBuiltIns::rawValue(set).toStdString();

    const auto spaces = codePointsOf(SpecialCharacterBuiltIns::characters(B::spaces));
    EXPECT_EQ(spaces, (QList<char32_t>{0xA0, 0x202F, 0x2009, 0x2002, 0x2003, 0x200B, 0xAD, 0x2011}));

    const auto greek = codePointsOf(SpecialCharacterBuiltIns::characters(B::greek));
    EXPECT_EQ(greek.front(), 0x391u);
    EXPECT_EQ(greek[23], 0x3A9u);                    // 24 capitals, no U+03A2
    EXPECT_EQ(greek.mid(41, 3), (QList<char32_t>{0x3C3, 0x3C2, 0x3C4})); // final sigma after sigma
    EXPECT_EQ(greek.mid(69), (QList<char32_t>{0x387, 0x37E}));          // not U+00B7 and U+003B

    const auto accented = codePointsOf(SpecialCharacterBuiltIns::characters(B::accented));
    // The accented set ends with the 20 accented Greek letters in the same order as the Greek set:
    // 117 + 20 = 137 there, and 49 + 20 = 69 here, where the two closing Greek marks begin.
    EXPECT_EQ(accented.mid(117), greek.mid(49, 20));
    EXPECT_EQ(accented.mid(0, 3), (QList<char32_t>{0xE0, 0xE1, 0xE2}));
    EXPECT_EQ(accented[116], 0x15Eu);

    const auto punctuation = codePointsOf(SpecialCharacterBuiltIns::characters(B::punctuation));
    EXPECT_EQ(punctuation.front(), 0x2013u);
    EXPECT_EQ(punctuation.back(), 0xA1u);
    const auto currency = codePointsOf(SpecialCharacterBuiltIns::characters(B::currency));
    EXPECT_EQ(currency[4], 0x24u);
    EXPECT_EQ(currency.back(), 0x20B8u);
}

// An identifier is "builtin." followed by the raw value, matched exactly.
TEST(SpecialCharacterBuiltInTest, SetIdentifiers)
{
    EXPECT_EQ(SpecialCharacterBuiltIns::fromSetID(u"builtin.maths"), SpecialCharacterBuiltIn::maths);
    EXPECT_EQ(SpecialCharacterBuiltIns::fromSetID(u"builtin.recent"), SpecialCharacterBuiltIn::recent);
    // A missing name, another letter case, a missing prefix and a prefix further in are each
    // refused, so a user's set identifier cannot be taken for a built-in one.
    for (QStringView id : {u"builtin.", u"builtin.Maths", u"maths", u"user.builtin.maths", u""})
        EXPECT_FALSE(SpecialCharacterBuiltIns::fromSetID(id)) << id.toString().toStdString();
    for (SpecialCharacterBuiltIn set : SpecialCharacterBuiltIns::allCases())
        EXPECT_EQ(SpecialCharacterBuiltIns::fromSetID(SpecialCharacterBuiltIns::setID(set)), set);
    EXPECT_EQ(SpecialCharacterBuiltIns::allCases().size(), 8);
}

TEST(SpecialCharacterBuiltInTest, SplitKeepsFirstClusterUnderCanonicalEquivalence)
{
    // e + combining acute is one entry, and equals the precomposed é met later.
    EXPECT_EQ(SpecialCharacterBuiltIns::split(u"ae\u0301b\u00E9a"), (QList<QString>{"a", u"e\u0301"_qs, "b"}));
    // The thumb and its skin tone modifier are two code points but one cluster, so they stay
    // together as one entry.
    EXPECT_EQ(SpecialCharacterBuiltIns::split(u"\U0001F44D\U0001F3FD!"), (QList<QString>{u"\U0001F44D\U0001F3FD"_qs, "!"}));
}

// Covers what reading tolerates, what it refuses, and that a set with names survives being written
// and read back.
TEST(SpecialCharacterSetTest, JsonForm)
{
    const auto read = [](const char *json) {
        return SpecialCharacterSet::fromJson(QJsonDocument::fromJson(json).object());
    };
    // An unknown key is ignored and a missing "names" reads as an empty map.
    const auto set = read(R"({"id":"user.A","name":"Mine","characters":["a","b"],"extra":1})");
    ASSERT_TRUE(set);
    EXPECT_EQ(*set, (SpecialCharacterSet{"user.A", "Mine", {"a", "b"}, {}}));
    // An empty map is still written, as an empty object rather than left out.
    EXPECT_TRUE(set->toJson().value("names").isObject());
    EXPECT_TRUE(set->toJson().value("names").toObject().isEmpty());
    EXPECT_TRUE(read(R"({"id":"x","name":"n","characters":[],"names":null})"));

    // Each text has one required key missing or one value of the wrong type. A single bad element
    // refuses the whole set instead of being dropped, and "names" may be null but not an array.
    for (const char *bad : {R"({"name":"n","characters":[]})", R"({"id":"x","characters":[]})",
                            R"({"id":"x","name":"n"})", R"({"id":1,"name":"n","characters":[]})",
                            R"({"id":"x","name":"n","characters":["a",2]})",
                            R"({"id":"x","name":"n","characters":[],"names":{"a":3}})",
                            R"({"id":"x","name":"n","characters":[],"names":[]})"})
        EXPECT_FALSE(read(bad)) << bad;

    // The name is stored under e + U+0301 while the set holds U+00E9. Writing keeps both spellings
    // as they are, and nameFor still finds the name because it matches canonically.
    SpecialCharacterSet named{"user.B", "B", {u"\u00E9"_qs}, {{u"e\u0301"_qs, "acute e"}}};
    EXPECT_EQ(SpecialCharacterSet::fromJson(named.toJson()), named);
    EXPECT_EQ(named.nameFor(u"\u00E9"), "acute e");
}

// An entry of several code points joins their names with " + " and their numbers with a space; a
// control character, which has no Unicode name, shows its number in angle brackets.
TEST(SpecialCharacterInfoTest, NamesAndCodePoints)
{
    struct Case { QString entry, name, codePoints; };
    const Case cases[] = {
        {u"e\u0301"_qs, "Latin Small Letter E + Combining Acute Accent", "U+0065 U+0301"},
        {u"\U0001F600"_qs, "Grinning Face", "U+1F600"},
        {"\t", "<Control-0009>", "U+0009"},
        {u"\u2014"_qs, "Em Dash", "U+2014"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SpecialCharacterInfo::name(c.entry), c.name);
        EXPECT_EQ(SpecialCharacterInfo::codePoints(c.entry), c.codePoints);
    }
    // The name and the code points are joined by a line break even when both are empty.
    EXPECT_EQ(SpecialCharacterInfo::tooltip(u""), "\n");
    // A null custom name counts as none, so no blank first line appears.
    EXPECT_EQ(SpecialCharacterInfo::tooltip(u"a", QString()), SpecialCharacterInfo::tooltip(u"a"));
    EXPECT_EQ(SpecialCharacterInfo::tooltip(u"a", "mine"), "mine\nLatin Small Letter A\nU+0061");
    EXPECT_EQ(SpecialCharacterInfo::stripName(u"a", "mine"), "mine (Latin Small Letter A)");
    EXPECT_EQ(SpecialCharacterInfo::stripName(u"a", QString()), "Latin Small Letter A");
}

// An invisible character gets a short label where one is known and its four hex digits otherwise.
// Visible characters, an empty entry and an entry of two spaces get none. U+2000 and U+2001 are
// labelled ENSP and EMSP, being canonically equivalent to U+2002 and U+2003.
TEST(SpecialCharacterInfoTest, InvisibleLabels)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        {u"\u00A0"_qs, "NBSP"}, {u"\u00AD"_qs, "SHY"},   {u"\u2011"_qs, "NBHY"}, {" ", "0020"},
        {"\t", "0009"},         {u"\uFEFF"_qs, "FEFF"},  {u"\u3000"_qs, "3000"}, {u"\u2000"_qs, "ENSP"},
        {u"\u2001"_qs, "EMSP"}, {u"\u200D"_qs, "ZWJ"},   {u"\u2028"_qs, "2028"}, {"a", std::nullopt},
        {"  ", std::nullopt},   {"", std::nullopt},
    };
    for (const auto &[entry, label] : cases)
        EXPECT_EQ(SpecialCharacterInfo::invisibleLabel(entry), label) << SpecialCharacterInfo::codePoints(entry).toStdString();
}

// Checks the English defaults, then runs localized with look-ups whose answers show where each
// text came from.
TEST(SpecialCharactersStringsTest, DefaultsAndLookUp)
{
    const SpecialCharactersStrings defaults;
    EXPECT_EQ(defaults.panelTitle, "Special Characters");
    EXPECT_EQ(defaults.name(SpecialCharacterBuiltIn::punctuation), "Punctuation & Typography");
    EXPECT_EQ(defaults.addAsOne, "Add as One Entry");
    EXPECT_EQ(defaults.newSet, u"New Set\u2026"_qs);

    QStringList keys;
    // The look-up returns its own key, so the recorded list shows the order of calls and each
    // member shows which key filled it.
    const auto echoed = SpecialCharactersStrings::localized([&](const QString &key) {
        keys.append(key);
        return key;
    });
    // One title, 8 set names and 30 further texts make 39. A new text changes this number and the
    // list below. The assertion ends the test before the positions are read.
    ASSERT_EQ(keys.size(), 39);
    EXPECT_EQ(keys.first(), "specialChars.title");
    EXPECT_EQ(keys.mid(1, 8), (QStringList{"specialChars.set.recent", "specialChars.set.punctuation",
                                           "specialChars.set.spaces", "specialChars.set.maths",
                                           "specialChars.set.currency", "specialChars.set.arrows",
                                           "specialChars.set.greek", "specialChars.set.accented"}));
    EXPECT_EQ(keys.mid(9), (QStringList{
        "specialChars.chooseSet", "specialChars.setActions", "specialChars.newSet", "specialChars.renameSet",
        "specialChars.deleteSet", "specialChars.addPlaceholder", "specialChars.add", "specialChars.addSelection",
        "specialChars.insert", "specialChars.addToSet", "specialChars.removeFromSet", "specialChars.emptySet",
        "specialChars.emptyRecent", "specialChars.newSetTitle", "specialChars.newSetMessage",
        "specialChars.untitledSet", "specialChars.create", "specialChars.cancel", "specialChars.renameTitle",
        "specialChars.rename", "specialChars.deleteConfirm", "specialChars.deleteInformative",
        "specialChars.delete", "specialChars.renameCharacter", "specialChars.renameCharacterTitle",
        "specialChars.renameCharacterMessage", "specialChars.viewMode", "specialChars.grid", "specialChars.list",
        "specialChars.addAsOne"}));
    EXPECT_EQ(echoed.panelTitle, "specialChars.title");
    EXPECT_EQ(echoed.name(SpecialCharacterBuiltIn::greek), "specialChars.set.greek");

    // With one answer for every key, a text that was not looked up would still show its English
    // default.
    const auto same = SpecialCharactersStrings::localized([](const QString &) { return QStringLiteral("x"); });
    for (SpecialCharacterBuiltIn set : SpecialCharacterBuiltIns::allCases())
        EXPECT_EQ(same.name(set), "x");
    EXPECT_EQ(same.addAsOne, "x");
    EXPECT_EQ(same.deleteButton, "x");

    SpecialCharactersStrings withoutMaths;
    withoutMaths.setNames.remove(SpecialCharacterBuiltIn::maths);
    // A set missing from the map shows its raw value, while the others keep their names.
    EXPECT_EQ(withoutMaths.name(SpecialCharacterBuiltIn::maths), "maths");
    EXPECT_EQ(withoutMaths.name(SpecialCharacterBuiltIn::greek), "Greek");
}

TEST(SpecialCharactersStringsTest, FormatFillsTheFirstPlaceholderOnce)
{
    const SpecialCharactersStrings s;
    // The second argument holds placeholders of its own, and they must come out unchanged: the
    // inserted text is not scanned again.
    const std::pair<QString, QString> cases[] = {
        {"Draft", u"Delete the set \u201CDraft\u201D?"_qs},
        {"%1 and %@", u"Delete the set \u201C%1 and %@\u201D?"_qs},
        {"100%", u"Delete the set \u201C100%\u201D?"_qs},
    };
    for (const auto &[name, expected] : cases)
        EXPECT_EQ(SpecialCharactersStrings::format(s.deleteConfirmFormat, name), expected);
    EXPECT_EQ(SpecialCharactersStrings::format("%@ then %@", "a"), "a then %@");
    EXPECT_EQ(SpecialCharactersStrings::format("none", "a"), "none");
}
