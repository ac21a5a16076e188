/*
 * Checks the path of a note's front matter: split cuts the text into a raw block, its values and a
 * body, and combine puts them together again after the values were changed. The raw block is
 * passed along with the values because it holds what they leave out, such as comments, blank
 * lines, indentation and line ends. The reader tests fix what counts as a block and a key, the
 * writer tests fix which lines an edit may touch, and the nested tests cover values below a
 * top-level key. Blocks are written line by line so that expected output can be compared exactly.
 */
#include "VarneCore/Markdown/FrontmatterCodec.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace FrontmatterCodec;

namespace {

// No line feed follows the last line, so a text that should end in one needs an empty string as
// its last item.
QString joinedLines(std::initializer_list<QString> list) { return QStringList(list).join(u'\n'); }

using Map = QMap<QString, QString>;

const QString fence = u"---"_s;

} // namespace

// ------------------------------------------------------------------ Reader

TEST(FrontmatterReader, Split)
{
    // The raw block includes both fences but not the line feed after the closing one, which
    // belongs to neither raw nor body.
    const SplitResult basic = split(joinedLines({fence, u"title: A"_s, fence, u"Body"_s}));
    EXPECT_EQ(basic.frontmatter.raw, joinedLines({fence, u"title: A"_s, fence}));
    EXPECT_EQ(basic.frontmatter.values, (Map{{u"title"_s, u"A"_s}}));
    EXPECT_EQ(basic.body, u"Body"_s);

    EXPECT_EQ(split(joinedLines({fence, u"title: A"_s, fence})).body, u""_s);
    EXPECT_EQ(split(joinedLines({fence, u"title: A"_s, fence, u""_s})).body, u""_s);
    // Only one line feed is taken after the closing fence, so a blank line before the text stays
    // in the body.
    EXPECT_EQ(split(joinedLines({fence, u"title: A"_s, fence, u""_s, u"Body"_s})).body, u"\nBody"_s);

    // Two fences with nothing between them still form a block: raw is kept although there are no
    // values.
    const SplitResult empty = split(joinedLines({fence, fence, u"Body"_s}));
    EXPECT_EQ(empty.frontmatter.raw, joinedLines({fence, fence}));
    EXPECT_TRUE(empty.frontmatter.values.isEmpty());
    EXPECT_EQ(empty.body, u"Body"_s);

    // No front matter: the whole text is the body.
    for (const QString &text : {joinedLines({fence, u"title: A"_s, u"..."_s, u"Body"_s}),
                                joinedLines({u"+++"_s, u"title: A"_s, u"+++"_s}), fence, joinedLines({fence, u"a: 1"_s}),
                                joinedLines({u"----"_s, u"a: 1"_s, fence}), joinedLines({u"--- "_s, u"a: 1"_s, fence}),
                                u"Just text"_s, u""_s}) {
        // The opening line must be exactly three dashes, so "+++", "----" and "--- " with a
        // trailing space all fail. A block that is never closed by the same fence, or is closed by
        // "...", is not front matter either.
        const SplitResult none = split(text);
        EXPECT_EQ(none.frontmatter, VarneFrontmatter::empty()) << text.toStdString();
        EXPECT_EQ(none.body, text);
    }
}

TEST(FrontmatterReader, Values)
{
    // Values stay as written, with quotes and "# b" included, except that a block list is turned
    // into the flow form "[a, b]". The later of two equal keys wins. A line gives no key if its
    // colon is not followed by white space, if nothing stands before the colon, or if it is
    // indented or a comment.
    const QString raw = joinedLines({fence, u"quoted: \"a b\""_s, u"tags:"_s, u"  - a"_s, u"  - b"_s, u"flow: [a, b]"_s,
                                     u"note: a # b"_s, u"dup: 1"_s, u"dup: 2"_s, u"time:12:30"_s, u":empty"_s,
                                     u"# comment: x"_s, u" indented: y"_s, u"\"q\": z"_s, u"bar: |"_s, u"  text"_s, fence});
    const VarneFrontmatter frontmatter = split(raw + u"\nBody"_s).frontmatter;
    EXPECT_EQ(frontmatter.values,
              (Map{{u"quoted"_s, u"\"a b\""_s},
                   {u"tags"_s, u"[a, b]"_s},
                   {u"flow"_s, u"[a, b]"_s},
                   {u"note"_s, u"a # b"_s},
                   {u"dup"_s, u"2"_s},
                   {u"\"q\""_s, u"z"_s},
                   {u"bar"_s, u"|"_s}}));
    // A repeated key is listed once, although the block holds two "dup" lines.
    EXPECT_EQ(orderedKeys(raw), (QStringList{u"quoted"_s, u"tags"_s, u"flow"_s, u"note"_s, u"dup"_s, u"\"q\""_s,
                                             u"bar"_s}));

    // An empty line ends a key's list: the later item is a line of its own.
    const QString gap = joinedLines({fence, u"tags:"_s, u"  - a"_s, u""_s, u"  - b"_s, fence});
    EXPECT_EQ(split(gap).frontmatter.values, (Map{{u"tags"_s, u"[a]"_s}}));
    // The three segments are the key with its first item, the empty line, and the stray item. The
    // lines are passed without the fences here.
    EXPECT_EQ(segments({u"tags:"_s, u"  - a"_s, u""_s, u"  - b"_s}).size(), 3);
    EXPECT_EQ(segmentLines(u"tags", gap), (QStringList{u"tags:"_s, u"  - a"_s}));
    EXPECT_FALSE(segmentLines(u"missing", gap));
    EXPECT_FALSE(segmentLines(u"tags", std::nullopt));
}

TEST(FrontmatterReader, TopLevelKeys)
{
    EXPECT_EQ(topLevelKey(u"title: A"), u"title"_s);
    EXPECT_EQ(topLevelKey(u"title:"), u"title"_s);
    // Spaces before the colon are not part of the key, and a tab after the colon separates as well
    // as a space does.
    EXPECT_EQ(topLevelKey(u"my key :\tx"), u"my key"_s);
    // List items and indented lines are refused, and a no-break space counts as indentation too.
    for (const char16_t *line : {u"time:12:30", u":x", u"# c: d", u" a: b", u"\ta: b", u"- a: b", u"", u"plain",
                                 u"\u00A0a: b", u"  : x"})
        EXPECT_FALSE(topLevelKey(line).has_value()) << QString::fromUtf16(line).toStdString();
}

TEST(FrontmatterReader, UnrepresentableKeys)
{
    // A key is listed here when its flat value cannot stand for all its lines, as with a nested
    // mapping or a block scalar. A plain list and a bare key are not listed.
    const QString raw = joinedLines({fence, u"parent:"_s, u"  child: x"_s, u"body: |"_s, u"  text"_s, u"a: >-"_s,
                                     u"b: |+2"_s, u"c: |2-"_s, u"list:"_s, u"  - x"_s, u"bare:"_s, u"commented:"_s,
                                     u"  # note"_s, u"  - a"_s, u"flat: value"_s, fence});
    EXPECT_EQ(unrepresentableKeys(raw), (QSet<QString>{u"parent"_s, u"body"_s, u"a"_s, u"b"_s, u"commented"_s}));
    EXPECT_EQ(split(raw).frontmatter.unrepresentableKeys(), unrepresentableKeys(raw));
    // The value reads as "[a]" and has no place for the "# note" line, which is why this key is in
    // the set although it holds a list.
    EXPECT_EQ(split(raw).frontmatter.values.value(u"commented"_s), u"[a]"_s);
    EXPECT_TRUE(unrepresentableKeys(std::nullopt).isEmpty());
    EXPECT_TRUE(unrepresentableKeys(u"not a block"_s).isEmpty());
}

TEST(FrontmatterReader, DisplayOrder)
{
    const QString raw = joinedLines({fence, u"b: 1"_s, u"a: 2"_s, fence});
    // Keys found in the block come first, in block order, and the rest follow sorted. The second
    // "a" is dropped.
    EXPECT_EQ(displayOrder({u"z"_s, u"a"_s, u"b"_s, u"a"_s}, raw), (QStringList{u"b"_s, u"a"_s, u"z"_s}));
    // Without a block the order is by character code, not by language: B is 0x42, z is 0x7A and é
    // is 0xE9.
    EXPECT_EQ(displayOrder({u"é"_s, u"z"_s, u"B"_s}, std::nullopt), (QStringList{u"B"_s, u"z"_s, u"é"_s}));
}

// ------------------------------------------------------------------ Writer

TEST(FrontmatterWriter, CombineOfSplitIsIdentity)
{
    // Unchanged values must give back the same text, so the writer has to copy lines it does not
    // understand, such as nested keys, scalars and comments, instead of building them anew from
    // the values.
    const QList<QString> texts = {
        joinedLines({fence, u"title: A"_s, fence, u"Body"_s}),
        joinedLines({fence, u"title: A"_s, fence, u""_s}),
        joinedLines({fence, u"title: \"Quoted\" # c"_s, u""_s, u"# comment"_s, u"tags:"_s, u"  - a"_s, u"nested:"_s,
                     u"  deep: x"_s, u"scalar: |"_s, u"  line one"_s, u"  line two"_s, fence, u""_s, u"Body"_s, u""_s}),
        joinedLines({fence, fence, u"Body"_s}),
        u"No front matter\n"_s,
        u"---\r\ntitle: A\r\ntags:\r\n  - a\r\n---\r\nBody\r\n"_s,
        u""_s,
    };
    for (const QString &text : texts) {
        const SplitResult parts = split(text);
        EXPECT_EQ(combine(parts.frontmatter.values, parts.frontmatter.raw, parts.body), text) << text.toStdString();
    }
    // The one exception to the identity: split gives an empty body with or without a line feed
    // after the closing fence, so combine cannot tell the two apart and writes the line feed.
    const QString noFinalLineFeed = joinedLines({fence, u"title: A"_s, fence});
    const SplitResult parts = split(noFinalLineFeed);
    EXPECT_EQ(combine(parts.frontmatter.values, parts.frontmatter.raw, parts.body), noFinalLineFeed + u'\n');
}

TEST(FrontmatterWriter, Rewrites)
{
    // The items are indented by three spaces, an unusual width, so that a rewrite with a fixed
    // indentation would show up in the results below.
    const QString raw = joinedLines({fence, u"title: A"_s, u"# comment"_s, u"tags:"_s, u"   - a"_s, u"   - b"_s,
                                     u"gone: x"_s, u"  more"_s, u""_s, fence});
    const Map base = split(raw).frontmatter.values;
    // Each case changes its own copy of the parsed values, so no change carries over to the next
    // case.
    const auto with = [&](std::function<void(Map &)> change) {
        Map values = base;
        change(values);
        return combine(values, raw, u"Body");
    };

    EXPECT_EQ(with([](Map &m) { m[u"title"_s] = u"B"_s; }),
              joinedLines({fence, u"title: B"_s, u"# comment"_s, u"tags:"_s, u"   - a"_s, u"   - b"_s, u"gone: x"_s,
                           u"  more"_s, u""_s, fence, u"Body"_s}));
    // A flow value given to a key that was a block list goes back to one item per line, with the
    // quotes removed and the old indentation reused.
    EXPECT_EQ(with([](Map &m) { m[u"tags"_s] = u"['x', \"y\"]"_s; }),
              joinedLines({fence, u"title: A"_s, u"# comment"_s, u"tags:"_s, u"   - x"_s, u"   - y"_s, u"gone: x"_s,
                           u"  more"_s, u""_s, fence, u"Body"_s}));
    // A value that is not a list takes the place of the key line and its items together; leaving
    // the items behind would attach them to a plain value.
    EXPECT_EQ(with([](Map &m) { m[u"tags"_s] = u"plain"_s; }),
              joinedLines({fence, u"title: A"_s, u"# comment"_s, u"tags: plain"_s, u"gone: x"_s, u"  more"_s, u""_s, fence,
                           u"Body"_s}));
    // An empty list has no items to put on lines of their own, so it is written inline.
    EXPECT_EQ(with([](Map &m) { m[u"tags"_s] = u"[]"_s; }),
              joinedLines({fence, u"title: A"_s, u"# comment"_s, u"tags: []"_s, u"gone: x"_s, u"  more"_s, u""_s, fence,
                           u"Body"_s}));
    // The form follows what the block had: "title" was a single line, so a list stays inline
    // there.
    EXPECT_EQ(with([](Map &m) { m[u"title"_s] = u"[a, b]"_s; }),
              joinedLines({fence, u"title: [a, b]"_s, u"# comment"_s, u"tags:"_s, u"   - a"_s, u"   - b"_s, u"gone: x"_s,
                           u"  more"_s, u""_s, fence, u"Body"_s}));
    // Removing a key takes its continuation line "  more" along, but the empty line after it
    // stays.
    EXPECT_EQ(with([](Map &m) { m.remove(u"gone"_s); }),
              joinedLines({fence, u"title: A"_s, u"# comment"_s, u"tags:"_s, u"   - a"_s, u"   - b"_s, u""_s, fence,
                           u"Body"_s}));
    // New keys go in sorted order just before the closing fence, after the empty line. An empty
    // value still gets the space after its colon.
    EXPECT_EQ(with([](Map &m) {
                  m[u"zeta"_s] = u""_s;
                  m[u"alpha"_s] = u"1"_s;
              }),
              joinedLines({fence, u"title: A"_s, u"# comment"_s, u"tags:"_s, u"   - a"_s, u"   - b"_s, u"gone: x"_s,
                           u"  more"_s, u""_s, u"alpha: 1"_s, u"zeta: "_s, fence, u"Body"_s}));
}

TEST(FrontmatterWriter, EmptiedAndFreshBlocks)
{
    // When the last key goes and nothing but empty lines would be left, the fences go as well. A
    // comment is enough to keep the block.
    EXPECT_EQ(combine({}, joinedLines({fence, u"title: A"_s, fence}), u"Body"), u"Body"_s);
    EXPECT_EQ(combine({}, joinedLines({fence, u"title: A"_s, u"# keep"_s, fence}), u"Body"),
              joinedLines({fence, u"# keep"_s, fence, u"Body"_s}));
    EXPECT_EQ(combine({}, joinedLines({fence, u"title: A"_s, u""_s, fence}), u"Body"), u"Body"_s);
    EXPECT_EQ(combine({{u"b"_s, u"2"_s}, {u"a"_s, u"1"_s}}, std::nullopt, u"Body"),
              joinedLines({fence, u"a: 1"_s, u"b: 2"_s, fence, u"Body"_s}));
    EXPECT_EQ(combine({}, std::nullopt, u"Body"), u"Body"_s);
    // A raw text that does not parse as a block is replaced by a fresh one instead of being
    // edited.
    EXPECT_EQ(combine({{u"a"_s, u"1"_s}}, u"--- broken"_s, u"Body"), joinedLines({fence, u"a: 1"_s, fence, u"Body"_s}));
    EXPECT_EQ(buildFreshBlock({{u"k"_s, u"v"_s}}, u""), joinedLines({fence, u"k: v"_s, fence, u""_s}));
}

TEST(FrontmatterWriter, CrlfBlockIsEditedInPlace)
{
    // A property edit on a CR LF note keeps one block and its line ends.
    const QString text = u"---\r\ntitle: A\r\n# note\r\n---\r\nBody\r\n"_s;
    const SplitResult parts = split(text);
    // The CR of the closing fence stays in raw and only the LF is cut off, so joining raw, a line
    // feed and the body restores the CR LF. The values come out without a CR.
    EXPECT_EQ(parts.frontmatter.raw, u"---\r\ntitle: A\r\n# note\r\n---\r"_s);
    EXPECT_EQ(parts.frontmatter.values, (Map{{u"title"_s, u"A"_s}}));
    EXPECT_EQ(parts.body, u"Body\r\n"_s);

    Map values = parts.frontmatter.values;
    values[u"title"_s] = u"B"_s;
    values[u"new"_s] = u"x"_s;
    EXPECT_EQ(combine(values, parts.frontmatter.raw, parts.body),
              u"---\r\ntitle: B\r\n# note\r\nnew: x\r\n---\r\nBody\r\n"_s);

    const QString list = u"---\r\ntags:\r\n  - a\r\n---\r\n"_s;
    const SplitResult listParts = split(list);
    EXPECT_EQ(listParts.frontmatter.values, (Map{{u"tags"_s, u"[a]"_s}}));
    EXPECT_TRUE(listParts.frontmatter.unrepresentableKeys().isEmpty());
    // The added item copies both the indentation and the CR LF of the lines around it.
    EXPECT_EQ(combine({{u"tags"_s, u"[a, b]"_s}}, listParts.frontmatter.raw, listParts.body),
              u"---\r\ntags:\r\n  - a\r\n  - b\r\n---\r\n"_s);

    // An LF block keeps the reader's exact rules: a stray CR stays in the value.
    EXPECT_EQ(split(u"---\ntitle: A\r\n---\n"_s).frontmatter.values, (Map{{u"title"_s, u"A\r"_s}}));
    // In an LF block the line "---\r" is not a closing fence, so the block never ends and there is
    // no front matter.
    EXPECT_EQ(split(u"---\ntitle: A\n---\r\nBody"_s).frontmatter, VarneFrontmatter::empty());
}

TEST(FrontmatterWriter, PlacingSegment)
{
    const QString raw = joinedLines({fence, u"a: 1"_s, u"tags:"_s, u"  - x"_s, u"b: 2"_s, u"tags: again"_s, fence});
    // The new lines go where the key first stood, and the later "tags: again" is dropped, leaving
    // the key in the block once.
    EXPECT_EQ(placingSegment({u"tags:"_s, u"  - y"_s}, u"tags", raw),
              joinedLines({fence, u"a: 1"_s, u"tags:"_s, u"  - y"_s, u"b: 2"_s, fence}));
    // An empty segment removes the key. The repeated "tags" lines stay, since only the named key
    // is touched.
    EXPECT_EQ(placingSegment({}, u"a", raw), joinedLines({fence, u"tags:"_s, u"  - x"_s, u"b: 2"_s, u"tags: again"_s, fence}));
    EXPECT_EQ(placingSegment({u"c: 3"_s}, u"c", raw),
              joinedLines({fence, u"a: 1"_s, u"tags:"_s, u"  - x"_s, u"b: 2"_s, u"tags: again"_s, u"c: 3"_s, fence}));
    // Without a block a new one is made, and like other raw blocks it ends at the closing fence
    // with no line feed.
    EXPECT_EQ(placingSegment({u"c: 3"_s}, u"c", std::nullopt), joinedLines({fence, u"c: 3"_s, fence}));
    EXPECT_EQ(placingSegment({u"c: 3"_s}, u"c", joinedLines({fence, fence})), joinedLines({fence, u"c: 3"_s, fence}));
    // The segment is passed without a CR and gets one to match the block.
    EXPECT_EQ(placingSegment({u"c: 3"_s}, u"c", u"---\r\na: 1\r\n---\r"_s), u"---\r\na: 1\r\nc: 3\r\n---\r"_s);
}

// ------------------------------------------------------------------ Nested values

TEST(FrontmatterNested, Leaves)
{
    const QString raw = joinedLines({fence, u"author:"_s, u"  name: Ann"_s, u"  role: editor"_s, fence});
    const auto found = located(u"author", raw);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->leaves.size(), 2);
    EXPECT_EQ(found->leaves[0], (LocatedLeaf{{{u"author"_s, u"name"_s}, u"Ann"_s, true}, 2}));
    EXPECT_EQ(found->leaves[1], (LocatedLeaf{{{u"author"_s, u"role"_s}, u"editor"_s, true}, 3}));
    EXPECT_EQ(found->leaves[1].leaf.dottedKey(), u"author.role"_s);

    // Only keys at the end of a path are leaves, so "deep" shows up just through "inner". Values
    // on several lines are folded into one text: scalar and prose lines are joined by spaces,
    // lists become "[a, b]". The flag is false for those, and also for "inline", whose
    // continuation line "more" is not in the value. Comment lines are skipped.
    const QString mixed = joinedLines({fence, u"meta:"_s, u"  # a comment"_s, u"  deep:"_s, u"    inner: 1"_s,
                                       u"    # hidden"_s, u"  text: |"_s, u"    one"_s, u"    two"_s, u"  list:"_s,
                                       u"    - a"_s, u"    - b"_s, u"  prose:"_s, u"    some words"_s, u"  empty:"_s,
                                       u"  inline: v # c"_s, u"    more"_s, fence});
    EXPECT_EQ(nestedLeaves(u"meta", mixed),
              (QList<NestedLeaf>{{{u"meta"_s, u"deep"_s, u"inner"_s}, u"1"_s, true},
                                 {{u"meta"_s, u"text"_s}, u"one two"_s, false},
                                 {{u"meta"_s, u"list"_s}, u"[a, b]"_s, false},
                                 {{u"meta"_s, u"prose"_s}, u"some words"_s, false},
                                 {{u"meta"_s, u"empty"_s}, u""_s, true},
                                 {{u"meta"_s, u"inline"_s}, u"v # c"_s, false}}));

    // A list directly under the top-level key has no leaves, unlike the list under "meta.list",
    // which is one leaf.
    EXPECT_TRUE(nestedLeaves(u"tags", joinedLines({fence, u"tags:"_s, u"  - a"_s, fence})).isEmpty());
    EXPECT_TRUE(nestedLeaves(u"author", joinedLines({fence, u"author: Ann"_s, fence})).isEmpty());
    EXPECT_TRUE(nestedLeaves(u"missing", raw).isEmpty());
    EXPECT_TRUE(nestedLeaves(u"author", std::nullopt).isEmpty());
}

TEST(FrontmatterNested, SetAndRemove)
{
    const QString raw = joinedLines({fence, u"author:"_s, u"  name: Ann # first"_s, u"  role: editor"_s, fence});
    // The trailing comment is part of the nested value, so a new value replaces it too. Setting
    // the same "Ann # first" again leaves the block as it was.
    EXPECT_EQ(settingNestedValue(u"Bea", {u"author"_s, u"name"_s}, raw),
              joinedLines({fence, u"author:"_s, u"  name: Bea"_s, u"  role: editor"_s, fence}));
    // An empty nested value leaves no space after the colon, unlike an empty top-level value
    // written by combine.
    EXPECT_EQ(settingNestedValue(u"", {u"author"_s, u"role"_s}, raw),
              joinedLines({fence, u"author:"_s, u"  name: Ann # first"_s, u"  role:"_s, fence}));
    EXPECT_EQ(settingNestedValue(u"Ann # first", {u"author"_s, u"name"_s}, raw), raw);
    // A value with a line break would spill into lines of its own and change the block's
    // structure, so LF, CR, U+2028 and U+0085 are all refused.
    for (const char16_t *bad : {u"a\nb", u"a\rb", u"a\u2028b", u"a\u0085b"})
        EXPECT_FALSE(settingNestedValue(bad, {u"author"_s, u"name"_s}, raw));
    // A path needs a key below the top level, and the key must exist already: nothing is added for
    // "age".
    EXPECT_FALSE(settingNestedValue(u"x", {u"author"_s}, raw));
    EXPECT_FALSE(settingNestedValue(u"x", {u"author"_s, u"age"_s}, raw));

    EXPECT_EQ(removingNested({u"author"_s, u"role"_s}, raw),
              joinedLines({fence, u"author:"_s, u"  name: Ann # first"_s, fence}));
    EXPECT_FALSE(removingNested({u"author"_s}, raw));

    const QString scalar = joinedLines({fence, u"meta:"_s, u"  text: |"_s, u"    one"_s, u""_s, u"      # deep"_s,
                                        u"    two"_s, u""_s, u"  # kept"_s, u"  other: 1"_s, fence});
    // A value that spans several lines cannot be set, only removed.
    EXPECT_FALSE(settingNestedValue(u"x", {u"meta"_s, u"text"_s}, scalar));
    // Removal takes every line indented deeper than "text", across the empty line inside the
    // scalar, and "# deep" goes along as scalar text. The empty line after "two" stays because the
    // next line, "  # kept", is not deeper.
    EXPECT_EQ(removingNested({u"meta"_s, u"text"_s}, scalar),
              joinedLines({fence, u"meta:"_s, u""_s, u"  # kept"_s, u"  other: 1"_s, fence}));
    // The blank line ended meta's segment: "other" is not under it.
    EXPECT_FALSE(settingNestedValue(u"2", {u"meta"_s, u"other"_s}, scalar));

    const QString crlf = u"---\r\nauthor:\r\n  name: Ann\r\n---\r"_s;
    EXPECT_EQ(settingNestedValue(u"Bea", {u"author"_s, u"name"_s}, crlf), u"---\r\nauthor:\r\n  name: Bea\r\n---\r"_s);
}

TEST(FrontmatterNested, Children)
{
    const QString scalar = joinedLines({fence, u"body: |"_s, u"    one"_s, u"      two"_s, fence});
    // The indentation of the first line, four spaces, is cut from each line, so "two" at six
    // spaces keeps two of them. Scalar lines have no key.
    EXPECT_EQ(children(u"body", scalar),
              (QList<Child>{{u""_s, u"one"_s, false, {}}, {u""_s, u"  two"_s, false, {}}}));

    const QString nested = joinedLines({fence, u"map:"_s, u"  a: 1"_s, u"  b:"_s, u"    c: 2"_s, u"      d"_s,
                                        u"  - item"_s, u"  plain"_s, fence});
    // Deeper lines are not parsed further but kept as text under "b", less the two spaces of the
    // children's own level. Items and plain lines become children with an empty key.
    EXPECT_EQ(children(u"map", nested),
              (QList<Child>{{u"a"_s, u"1"_s, false, {}},
                            {u"b"_s, u""_s, true, {u"  c: 2"_s, u"    d"_s}},
                            {u""_s, u"- item"_s, false, {}},
                            {u""_s, u"plain"_s, false, {}}}));
    EXPECT_TRUE(children(u"title", joinedLines({fence, u"title: A"_s, fence})).isEmpty());
    EXPECT_TRUE(children(u"map", std::nullopt).isEmpty());
}

TEST(FrontmatterNested, Helpers)
{
    // A tab counts as one character of indentation, not as a jump to a tab stop.
    EXPECT_EQ(indentWidth(u"  \tx"), 3);
    EXPECT_EQ(indentWidth(u"x"), 0);
    // The colon must be followed by white space or the end of the line, so the one at 1 in "a:b:
    // c" is passed over for the one at 3.
    EXPECT_EQ(nestedKeyColon(u"a:b: c"), 3);
    EXPECT_EQ(nestedKeyColon(u"time: 10:30"), 4);
    EXPECT_EQ(nestedKeyColon(u"key:"), 3);
    EXPECT_FALSE(nestedKeyColon(u"a:b"));
}
