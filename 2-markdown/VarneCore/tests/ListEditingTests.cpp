#include "EditingTestHelpers.h"
#include "MarkdownNodeTestHelpers.h"

#include "VarneCore/Editing/ListEditing.h"
#include "VarneCore/Markdown/MarkdownParser.h"

#include <gtest/gtest.h>

using namespace EditingTestHelpers;
using namespace Qt::StringLiterals;

namespace {

enum class ListKey { returnKey, backspace, tab, backTab };

std::optional<QString> press(ListKey key, const QString &markedText)
{
    const MarkedText input = marked(markedText);
    switch (key) {
    case ListKey::returnKey:
        return afterEdit(input.text, ListEditing::newline(input.text, input.selection));
    case ListKey::backspace:
        return afterEdit(input.text, ListEditing::backspace(input.text, input.selection));
    case ListKey::tab:
        return afterEdit(input.text, ListEditing::indent(input.text, input.selection, true));
    case ListKey::backTab:
        return afterEdit(input.text, ListEditing::indent(input.text, input.selection, false));
    }
    return std::nullopt;
}

void check(ListKey key, std::initializer_list<KeyCase> cases)
{
    for (const KeyCase &c : cases)
        EXPECT_EQ(press(key, QString::fromUtf16(c.input)), c.expected) << QString::fromUtf16(c.input).toStdString();
}

} // namespace

TEST(ListEditing, ReturnContinuesOrEndsTheStructure)
{
    check(ListKey::returnKey, {
        {u"- item|", u"- item\n- |"_s},
        {u"- it|em", std::nullopt},
        {u"- item|   ", u"- item\n- |   "_s},
        {u"- [x] done|", u"- [x] done\n- [ ] |"_s},
        {u"* a|", u"* a\n* |"_s},
        {u"+ a|", u"+ a\n+ |"_s},
        {u"  - nested|", u"  - nested\n  - |"_s},
        {u"\t- a|", std::nullopt},
        {u"1. a|", u"1. a\n2. |"_s},
        {u"9) a|", u"9) a\n10) |"_s},
        {u"1.  a|", u"1.  a\n2. |"_s},
        {u"1. a|\n2. b", u"1. a\n2. |\n3. b"_s},
        {u"1. a|\n1. b", u"1. a\n2. |\n1. b"_s},
        {u"- |", u"|"_s},
        {u"1. |", u"|"_s},
        {u"1. a\n2. |\n3. b", u"1. a\n\n|\n3. b"_s},
        // Below an item the list ends with a blank line, so what follows is a new paragraph.
        {u"- one\n- two\n- |", u"- one\n- two\n\n|"_s},
        {u"- [ ] a\n- [ ] |", u"- [ ] a\n\n|"_s},
        {u"1. a\n2. |", u"1. a\n\n|"_s},
        {u"Text\n\n- |", u"Text\n\n|"_s},
        // A list indented by a space has no parent to move out to: it ends.
        {u" * a\n * |", u" * a\n\n|"_s},
        {u"- parent\n  - |", u"- parent\n- |"_s},
        {u"1. parent\n   - |\n2. next", u"1. parent\n2. |\n3. next"_s},
        {u"> quote|", u"> quote\n> |"_s},
        {u"> - item|", u"> - item\n> - |"_s},
        {u"> > a|", u"> > a\n> > |"_s},
        {u"> |", u"\n|"_s},
        {u">quote|", std::nullopt},
        // An empty item inside a quote goes as at the top level; the line stays in the quote,
        // below a blank quote line after an item, so that what follows is a paragraph.
        {u"> - |", u"> |"_s},
        {u"> - a\n> - |", u"> - a\n>\n> |"_s},
        {u"> > 1. a\n> > 2.  |\nb", u"> > 1. a\n> >\n> > |\nb"_s},
        {u"> - a\r\n> - [ ] |\r\nb", u"> - a\r\n>\r\n> |\r\nb"_s},
        // Leaving the quote from there takes the blank quote line with it.
        {u"> - a\n>\n> |", u"> - a\n\n|"_s},
        // Numbered items in a quote are renumbered, an empty nested one moves out a level, as
        // at the top level.
        {u"> 1. a|\n> 2. b\n> 3. c", u"> 1. a\n> 2. |\n> 3. b\n> 4. c"_s},
        {u"> > 1. a|\n> > 2. b\nc", u"> > 1. a\n> > 2. |\n> > 3. b\nc"_s},
        {u"> - a\n>   - |", u"> - a\n> - |"_s},
        {u"> 1. a\n>    - |\n> 2. b", u"> 1. a\n> 2. |\n> 3. b"_s},
        {u"plain|", std::nullopt},
        // Rules are no items.
        {u"* * *|", std::nullopt},
        {u"- - -|", std::nullopt},
        {u"> _ _ _|", u"> _ _ _\n> |"_s},
        {u"- * * *|", u"- * * *\n- |"_s},
        {u"```\n- a|\n```", std::nullopt},
        {u"- «a»", std::nullopt},
        {u"9223372036854775806. a|", u"9223372036854775806. a\n9223372036854775807. |"_s},
        {u"9223372036854775807. a|", std::nullopt},
        {u"99999999999999999999. a|", u"99999999999999999999. a\n2. |"_s},
    });
    const QString text = u"- a"_s;
    EXPECT_EQ(ListEditing::newline(text, {9, 0}), std::nullopt);
    EXPECT_EQ(ListEditing::newline(text, {-1, 0}), std::nullopt);
    EXPECT_EQ(ListEditing::newline(text, {TextRange::notFound, 0}), std::nullopt);
}

TEST(ListEditing, ReturnMatchesTheTextsLineEnding)
{
    check(ListKey::returnKey, {
        {u"- a\r\n- b|", u"- a\r\n- b\r\n- |"_s},
        {u"- a|\r\nb", u"- a\r\n- |\r\nb"_s},
        {u"- a|", u"- a\n- |"_s},
        {u"1. a|\r\n2. b\r\n", u"1. a\r\n2. |\r\n3. b\r\n"_s},
        {u"> a\r\n> |", u"> a\r\n\r\n|"_s},
        {u"> |\r\nb", u"\r\n|\r\nb"_s},
        {u"- |\r\nb", u"|\r\nb"_s},
        {u"- a\r\n- |", u"- a\r\n\r\n|"_s},
        {u"- a\r\n- |\r\nb", u"- a\r\n\r\n|\r\nb"_s},
        {u"- a\r\n  - |", u"- a\r\n- |"_s},
    });
}

TEST(ListEditing, Backspace)
{
    check(ListKey::backspace, {
        {u"> text\n> |", u"> text\n>|"_s},
        {u"> text\r\n> |", u"> text\r\n>|"_s},
        {u"> text\n>|", u"> text\n\n|"_s},
        {u"> - a\n>\n>|", u"> - a\n\n|"_s},
        {u"> > text\n> > |", u"> > text\n> >|"_s},
        {u"> text\n\n> |", u"> text\n\n|"_s},
        {u"\n> |", u"\n|"_s},
        {u"> |", u"|"_s},
        {u"> > |a", u"|a"_s},
        {u"- |item", u"|item"_s},
        {u"- a\n  - |b", u"- a\n- |b"_s},
        {u"- i|tem", std::nullopt},
        {u"- [ ] |task", std::nullopt},
        {u"- |[ ] task", u"|[ ] task"_s},
        {u"1. a\n2. |b\n3. c", u"1. a\n|b\n3. c"_s},
        {u"> - a\n>   - |b", u"> - a\n> - |b"_s},
        {u"> - |a", u"> |a"_s},
        {u"```\n- |a\n```", std::nullopt},
        {u"```\n> |a\n```", std::nullopt},
        {u"plain|", std::nullopt},
    });
}

TEST(ListEditing, TabAndShiftTab)
{
    check(ListKey::tab, {
        {u"- a\n- |b", u"- a\n  - |b"_s},
        {u"- |a", std::nullopt},
        // A numbered item that starts a nested list counts from 1; one that joins a list continues it.
        {u"1. a\n2. b\n3. |c", u"1. a\n2. b\n   1. |c"_s},
        {u"9) a\n10) |c", u"9) a\n   1) |c"_s},
        {u"1. a\n   1. b\n2. |c", u"1. a\n   1. b\n   2. |c"_s},
        {u"1. a\n2. |b\n   1. c", u"1. a\n   1. |b\n   2. c"_s},
        // An item the writer has only just begun moves too.
        {u"- a\n- |", u"- a\n  - |"_s},
        {u"1. a\n2. |", u"1. a\n   1. |"_s},
        {u"- a\n  1. b\n  2. |", u"- a\n  1. b\n     1. |"_s},
        {u"- a\n- «b»", std::nullopt},
        {u"```\n- a\n- |b\n```", std::nullopt},
        // In a quote as at the top level.
        {u"> - a\n> - |b", u"> - a\n>   - |b"_s},
        {u"> 1. a\n> 2. |\n>\n> text", u"> 1. a\n>    1. |\n>\n> text"_s},
        {u"> - |a", std::nullopt},
    });
    check(ListKey::backTab, {
        {u"> - a\n>   - |b", u"> - a\n> - |b"_s},
        {u"1. a\n   - |b", u"1. a\n2. |b"_s},
        {u"1. a\n   1. |x\n2. b", u"1. a\n2. |x\n3. b"_s},
        {u"   3. |x", u"1. |x"_s},
        {u"  |- b", u"|- b"_s},
        {u"- |a", std::nullopt},
    });
}

TEST(ListEditing, FrontMatterHasNoListRules)
{
    // A YAML list is the front matter's own: no key continues, ends, moves or takes apart its
    // items, also while the block is still being typed.
    check(ListKey::returnKey, {
        {u"---\ntags:\n  - a|", std::nullopt},
        {u"---\ntags:\n  - a\n  - |\n---\nText", std::nullopt},
        {u"---\ntags:\n- a\n- |", std::nullopt},
        {u"---\ntitle: x\n---\n\n- a|", u"---\ntitle: x\n---\n\n- a\n- |"_s},
    });
    check(ListKey::backspace, {{u"---\ntags:\n  - |a", std::nullopt}, {u"---\n- |a", std::nullopt}});
    check(ListKey::tab, {{u"---\ntags:\n- a\n- |b", std::nullopt}});
    check(ListKey::backTab, {{u"---\ntags:\n- a\n  - |b\n---", std::nullopt}});
}

TEST(ListEditing, Continuation)
{
    using ListEditing::Continuation;
    EXPECT_EQ(ListEditing::continuation(u"3)   x"), Continuation::makeMarker(u"4) "_s));
    EXPECT_EQ(ListEditing::continuation(u"> 1. x"), Continuation::makeMarker(u"> 2. "_s));
    EXPECT_EQ(ListEditing::continuation(u"  > > "), Continuation::end());
    EXPECT_EQ(ListEditing::continuation(u"> - "), Continuation::end());
    EXPECT_EQ(ListEditing::continuation(u"- [X] a"), Continuation::makeMarker(u"- [ ] "_s));
    EXPECT_EQ(ListEditing::continuation(u"- [ ]  "), Continuation::end());
    EXPECT_EQ(ListEditing::continuation(u"text"), std::nullopt);
}

// Return, Tab, Shift-Tab and Backspace typed as a writer would build a three-level list that
// cmark-gfm reads with the intended nesting.
TEST(ListEditing, ScriptedSessionBuildsANestedList)
{
    QString text;
    qsizetype caret = 0;
    const auto type = [&](const QString &typed) {
        text.insert(caret, typed);
        caret += typed.size();
    };
    const auto key = [&](const std::optional<EditorEdit> &edit) {
        ASSERT_TRUE(edit.has_value()) << text.toStdString();
        text = applied(text, *edit);
        caret = edit->selection.location;
    };
    type(u"- a"_s);
    key(ListEditing::newline(text, {caret, 0}));
    type(u"b"_s);
    key(ListEditing::newline(text, {caret, 0}));
    key(ListEditing::indent(text, {caret, 0}, true));
    type(u"c"_s);
    key(ListEditing::newline(text, {caret, 0}));
    key(ListEditing::indent(text, {caret, 0}, true));
    type(u"d"_s);
    key(ListEditing::newline(text, {caret, 0}));
    key(ListEditing::newline(text, {caret, 0})); // an empty nested item moves out a level
    type(u"e"_s);
    key(ListEditing::newline(text, {caret, 0}));
    key(ListEditing::backspace(text, {caret, 0})); // right after an indented marker: out a level
    type(u"f"_s);
    key(ListEditing::newline(text, {caret, 0}));
    key(ListEditing::newline(text, {caret, 0})); // an empty top-level item ends the list
    type(u"after"_s);
    ASSERT_EQ(text, u"- a\n- b\n  - c\n    - d\n  - e\n- f\n\nafter"_s);

    // document > list [a, b > list [c > list [d], e], f], paragraph "after".
    const MarkdownNode root = MarkdownParser::parse(text, MarkdownParser::gfmExtensions(), true);
    const auto items = [](const MarkdownNode &list) {
        QList<MarkdownNode> found;
        for (const MarkdownNode &child : list.children) {
            if (child.is(MarkdownNode::Type::item))
                found.append(child);
        }
        return found;
    };
    const auto nestedList = [](const MarkdownNode &item) -> MarkdownNode {
        for (const MarkdownNode &child : item.children) {
            if (child.is(MarkdownNode::Type::list))
                return child;
        }
        return {};
    };
    ASSERT_EQ(root.children.size(), 2);
    EXPECT_TRUE(root.children[1].is(MarkdownNode::Type::paragraph));
    const QList<MarkdownNode> top = items(root.children[0]);
    ASSERT_EQ(top.size(), 3);
    EXPECT_TRUE(nestedList(top[0]).children.isEmpty());
    const QList<MarkdownNode> second = items(nestedList(top[1]));
    ASSERT_EQ(second.size(), 2);
    const QList<MarkdownNode> third = items(nestedList(second[0]));
    ASSERT_EQ(third.size(), 1);
    EXPECT_EQ(third[0].plainText(), u"d"_s);
    EXPECT_EQ(second[1].plainText(), u"e"_s);
}
