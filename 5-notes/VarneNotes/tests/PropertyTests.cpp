/*
 * Checks three helpers that work on values in memory: one infers the kind of a property from its
 * text, one edits the front matter of a note given as a string, and one counts keys and values
 * over a list of notes. The edits return the whole new note text, or nullopt where they refuse or
 * find nothing to act on. The vocabulary is built once from the notes and then asked for
 * suggestions, whose order and limits are checked.
 */
#include "QStringPrinting.h"

#include "VarneNotes/Vault/PropertyEdit.h"
#include "VarneNotes/Vault/PropertyKind.h"
#include "VarneNotes/Vault/PropertyVocabulary.h"

#include <gtest/gtest.h>

namespace {
// Fills in an expected result. For a checkbox the answer sits in checked and for a list in items,
// so value stays empty for both.
PropertyKind kindOf(PropertyKind::Case c, const QString &value = {}, const QStringList &items = {}, bool checked = false)
{
    PropertyKind k;
    k.kind = c;
    k.value = value;
    k.items = items;
    k.checked = checked;
    return k;
}
} // namespace

TEST(PropertyKind, InfersKinds)
{
    using K = PropertyKind;
    // Booleans are matched trimmed and in any case, but "yes" and "1" are not booleans. Dates need
    // two-digit months and days. A list drops its empty items, and one with no items left, such as
    // "[ , ]", stays text. In "[it's, fine]" the apostrophe opens a quotation that swallows the
    // comma, which leaves the single item "its, fine".
    const std::pair<const char16_t *, PropertyKind> cases[] = {
        {u" TRUE ", kindOf(K::checkbox, {}, {}, true)},
        {u"false", kindOf(K::checkbox)},
        {u"yes", kindOf(K::text, "yes")},
        {u"1", kindOf(K::number, "1")},
        {u"2024-05-01", kindOf(K::date, "2024-05-01")},
        {u"2024-05-01T09:30", kindOf(K::dateTime, "2024-05-01T09:30")},
        {u"2024-05-01 09:30:15.25 +02:00", kindOf(K::dateTime, "2024-05-01 09:30:15.25 +02:00")},
        {u"2024-05-01T09:30Z", kindOf(K::dateTime, "2024-05-01T09:30Z")},
        {u"2024-5-1", kindOf(K::text, "2024-5-1")},
        {u"3.14", kindOf(K::number, "3.14")},
        {u"-2", kindOf(K::number, "-2")},
        {u"1e3", kindOf(K::number, "1e3")},
        {u"inf", kindOf(K::number, "inf")},
        {u"NaN", kindOf(K::number, "NaN")},
        {u"0x1p3", kindOf(K::number, "0x1p3")},
        {u"1,5", kindOf(K::text, "1,5")},
        {u"12 kg", kindOf(K::text, "12 kg")},
        {u"", kindOf(K::text, "")},
        {u"[[Project plan]]", kindOf(K::link, "Project plan")},
        {u"[[a]] and [[b]]", kindOf(K::link, "a]] and [[b")},
        {u"[[]]", kindOf(K::link, "")},
        {u"[a, 'b, c', \"d\"]", kindOf(K::list, {}, {"a", "b, c", "d"})},
        {u"[a, , b]", kindOf(K::list, {}, {"a", "b"})},
        {u"[]", kindOf(K::text, "[]")},
        {u"[ , ]", kindOf(K::text, "[ , ]")},
        {u"[x", kindOf(K::text, "[x")},
        {u"[it's, fine]", kindOf(K::list, {}, {"its, fine"})},
    };
    for (const auto &[value, expected] : cases) {
        const PropertyKind found = PropertyKind::infer(value);
        // The kind is compared by itself first, so a failure tells a wrong kind from a wrong
        // value.
        EXPECT_EQ(found.kind, expected.kind) << QString::fromUtf16(value).toStdString();
        EXPECT_EQ(found, expected) << QString::fromUtf16(value).toStdString();
    }
    EXPECT_EQ(kindOf(K::dateTime).symbol(), "calendar.badge.clock");
    EXPECT_EQ(kindOf(K::list).symbol(), "list.bullet");
}

TEST(PropertyEdit, SetsAddsAndRemovesKeepingTheRest)
{
    const QString note = "---\ntitle: Plan\nstatus: done\nmeta:\n  a: 1\n---\nBody\n";
    // The key is found in any case, and the spelling already in the note is the one that stays.
    EXPECT_EQ(PropertyEdit::setting("planned", "Status", note),
              "---\ntitle: Plan\nstatus: planned\nmeta:\n  a: 1\n---\nBody\n");
    // Setting the value that is already there returns the note unchanged rather than nullopt, so a
    // caller can tell it from a refusal.
    EXPECT_EQ(PropertyEdit::setting("done", "Status", note), note);
    // "meta" holds nested lines that a plain value would replace, so the edit is refused.
    EXPECT_EQ(PropertyEdit::setting("x", "meta", note), std::nullopt);
    EXPECT_EQ(PropertyEdit::adding("Status", "x", note), std::nullopt);
    // The key is trimmed, and the new line goes to the end of the block, after the nested lines of
    // "meta", not between them.
    EXPECT_EQ(PropertyEdit::adding(" owner ", "me", note), "---\ntitle: Plan\nstatus: done\nmeta:\n  a: 1\nowner: me\n---\nBody\n");
    // The indented lines below a key go with it.
    EXPECT_EQ(PropertyEdit::removing("META", note), "---\ntitle: Plan\nstatus: done\n---\nBody\n");
    EXPECT_EQ(PropertyEdit::removing("nothing", note), std::nullopt);
    EXPECT_EQ(PropertyEdit::setting("v", "k", "Body"), "---\nk: v\n---\nBody");
    // Removing the last key takes the fences away too; the line before shows the opposite, a block
    // made for a note that had none.
    EXPECT_EQ(PropertyEdit::removing("k", "---\nk: v\n---\nBody"), "Body");
    EXPECT_EQ(PropertyEdit::existingKey(u"STATUS", note), "status");

    // Nested edits leave everything else byte for byte.
    const QString crlf = "---\r\ntitle: T\r\nmeta:\r\n  a: 1\r\n  b: 2\r\n---\r\nBody";
    // The path names the outer key first. The note has CRLF line ends, which the edit must keep.
    const auto nested = PropertyEdit::settingNested("9", {"meta", "b"}, crlf);
    ASSERT_TRUE(nested);
    EXPECT_EQ(*nested, "---\r\ntitle: T\r\nmeta:\r\n  a: 1\r\n  b: 9\r\n---\r\nBody");
    EXPECT_EQ(PropertyEdit::settingNested("2", {"meta", "b"}, crlf), crlf);
    EXPECT_EQ(PropertyEdit::settingNested("2", {"meta", "b"}, "Body"), std::nullopt);
    EXPECT_EQ(PropertyEdit::removingNested({"meta", "a"}, crlf), "---\r\ntitle: T\r\nmeta:\r\n  b: 2\r\n---\nBody");

    // The block may come with or without its fences, and an empty one removes the front matter
    // altogether.
    EXPECT_EQ(PropertyEdit::replacingBlock("title: x", "Body"), "---\ntitle: x\n---\nBody");
    EXPECT_EQ(PropertyEdit::replacingBlock("---\n---", "Body"), "Body");
    EXPECT_EQ(PropertyEdit::replacingBlockIn("---\na: 1\n---", "---\nold: 0\n---\nBody"), "---\na: 1\n---\nBody");
}

TEST(PropertyEdit, RefusesLineBreaksAndKeysTheReaderWouldNotSee)
{
    const QString note = "---\ntitle: Plan\n---\nBody";
    // Besides line feed and carriage return these are U+0085, U+2028 and U+2029. A value such as
    // "x\n---" would otherwise close the front matter early and turn the rest into body text.
    const QString breaks[] = {"x\n---", "x\r---", "x\u0085y", "x\u2028y", "x\u2029y"};
    for (const QString &value : breaks) {
        EXPECT_EQ(PropertyEdit::setting(value, "title", note), std::nullopt) << value.toStdString();
        EXPECT_EQ(PropertyEdit::adding("new", value, note), std::nullopt);
        EXPECT_EQ(PropertyEdit::adding(value, "v", note), std::nullopt);
        EXPECT_EQ(PropertyEdit::settingNested(value, {"title", "x"}, note), std::nullopt);
    }
    // In YAML these would read as a comment, a list item, or a key that ends at the first colon,
    // and the last two are blank once trimmed.
    for (const char *key : {"#x", "-x", " -x", "a:b", "  ", ""})
        EXPECT_EQ(PropertyEdit::validKey(QString::fromUtf8(key)), std::nullopt) << key;
    EXPECT_EQ(PropertyEdit::validKey(u" status "), "status");
    EXPECT_EQ(PropertyEdit::validKey(u"x#y"), "x#y");
}

TEST(PropertyVocabulary, CountsKeysAndValues)
{
    const auto note = [](const QString &file, const QMap<QString, QString> &values) {
        VarneNote n;
        n.fileURL = file;
        n.relativePath = file;
        n.frontmatter = values;
        return n;
    };
    // Three Markdown notes carry the tags key, spelled "Tags" once and "tags" twice. The canvas
    // file has it as well, and its "z" must not be counted.
    const QList<VarneNote> notes{
        note("a.md", {{"Tags", "[a]"}, {"done", "true"}, {"when", "2024-01-01"}, {"n", "42"}, {"empty", ""}}),
        note("b.md", {{"tags", "[b, a]"}, {"link", "[[Home]]"}}),
        note("c.md", {{"tags", "[b, a]"}, {"link", "Home"}, {"item 10", "x"}, {"item 9", "y"}}),
        note("d.md", {{"link", "home"}}),
        note("Board.CANVAS", {{"tags", "[z]"}}),
    };
    const PropertyVocabulary vocabulary = PropertyVocabulary::fromNotes(notes);
    EXPECT_EQ(vocabulary.keyCounts.value("tags"), 3);
    // Looked up by the lower-case key, this gives the spelling used most. With only the first two
    // notes it is one against one, and "Tags" wins below.
    EXPECT_EQ(vocabulary.canonicalKey.value("tags"), "tags");
    // A list counts item by item: "a" is in three notes and "b" in two.
    EXPECT_EQ(vocabulary.valueCounts.value("tags"), (QHash<QString, qsizetype>{{"a", 3}, {"b", 2}}));
    EXPECT_EQ(vocabulary.valueCounts.value("link"), (QHash<QString, qsizetype>{{"[[Home]]", 1}, {"Home", 1}, {"home", 1}}));
    // Checkbox, date, number and empty values count towards the key but are not offered as values.
    for (const char *key : {"done", "when", "n", "empty"}) {
        EXPECT_EQ(vocabulary.keyCounts.value(key), 1) << key;
        EXPECT_FALSE(vocabulary.valueCounts.contains(key)) << key;
    }
    EXPECT_EQ(PropertyVocabulary::fromNotes({notes[0], notes[1]}).canonicalKey.value("tags"), "Tags");

    // The prefix alone would match "tags"; the second argument takes it out, again in any case.
    EXPECT_EQ(vocabulary.keys(" ta ", {"Tags"}, 5), QStringList{});
    EXPECT_EQ(vocabulary.keys("", {}, 2), (QStringList{"link", "tags"})); // equal counts: by name
    // Digits compare as numbers, so 9 comes before 10.
    EXPECT_EQ(vocabulary.keys("item", {}, 5), (QStringList{"item 9", "item 10"}));
    EXPECT_EQ(vocabulary.keys("", {}, 0), QStringList{});
    // A key is found here in any case but is not trimmed, as the next line shows.
    EXPECT_EQ(vocabulary.values("Tags", "", 5), (QStringList{"a", "b"}));
    EXPECT_EQ(vocabulary.values(" tags", "", 5), QStringList{});
    EXPECT_EQ(vocabulary.values("link", "HO", 5), (QStringList{"Home", "home"})); // case alone: code points
    EXPECT_EQ(PropertyVocabulary::fromNotes({}), PropertyVocabulary::empty());
}
