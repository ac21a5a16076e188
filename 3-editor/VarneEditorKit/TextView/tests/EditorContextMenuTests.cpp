/*
 * Checks the editor's context menu through the stages it is built in: target() turns a click
 * position and a selection into an Image, Link, Table, Selection or Plain, items() makes the
 * actions for that target, and merge() joins three lists of actions into one menu. The callbacks
 * in Actions come from recording(), which logs calls as strings, so a test can trigger an entry
 * and read back what it asked for. Removing a link and changing an image description change the
 * text view itself, so those are checked on the fixture's text. The function behind asker() is
 * shared state that a test must put back.
 */
#include "EditorLayoutFixture.h"

#include "VarneEditorKit/TextView/EditorContextMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace EditorContextMenu;

namespace {

QStringList titles(const QList<QAction *> &actions)
{
    QStringList shown;
    for (const QAction *action : actions)
        shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return shown;
}

// The callbacks hold `calls` by reference, so the list must outlive the returned Actions and every
// menu action made from it. importFile stays unset and resolveImage finds no file, which gives the
// image menu its shortest form.
Actions recording(QStringList &calls)
{
    Actions a;
    a.applyInline = [&](InlineMark m) { calls << QStringLiteral("inline ") + m.opening; };
    a.addLink = [&] { calls << QStringLiteral("addLink"); };
    a.applyBlock = [&](BlockFormat f) { calls << QStringLiteral("block ") + f.title(); };
    a.insertCommand = [&](EditorInsertItem i) { calls << QStringLiteral("command ") + i.rawValue(); };
    // The last letter records the block flag: a block template "x|" is logged as "x|B", an inline
    // one as "x|I".
    a.insertTemplate = [&](const QString &t, bool block) { calls << t + (block ? u'B' : u'I'); };
    a.tableCommand = [&](MarkdownTableCommand c) { calls << c.title(); };
    a.formatTable = [&] { calls << QStringLiteral("formatTable"); };
    a.openLink = [&](const QString &url) { calls << QStringLiteral("open ") + url; };
    a.editLink = [&] { calls << QStringLiteral("editLink"); };
    a.resolveImage = [](const QString &) { return std::nullopt; };
    return a;
}

} // namespace

TEST(EditorContextMenu, FindsWhatTheClickIsAimedAt)
{
    const QString text = QStringLiteral("see ![alt](a.png) and [site](https://x.org/a)b) end\n"
                                        "![](b.png) [](c)\n"
                                        "| A | B |\n| --- | --- |\n| 1 | 2 |\n"
                                        "[broken\n](x)\n");
    const qsizetype image = text.indexOf(u'!');
    const qsizetype link = text.indexOf(QStringLiteral("[site"));
    const qsizetype empty = text.indexOf(QStringLiteral("![]"));
    const qsizetype emptyLink = text.indexOf(QStringLiteral("[](c)"));
    const qsizetype cell = text.indexOf(QStringLiteral("| 1"));
    const qsizetype broken = text.indexOf(QStringLiteral("[broken"));
    struct Case {
        const char *name;
        qsizetype at;
        TextRange selection;
        Target expected;
    };
    // The rows also fix which target wins. A click on a link or in a table beats a selection
    // elsewhere, and a selection beats Plain. A range's end still counts as a hit: the image
    // covers 4 to 17, and a click at 17 finds it. The link's address stops at the first closing
    // bracket, so its range is 23 long and the following "b)" stays outside.
    const QList<Case> cases{
        {"image start", image, {}, Image{{image, 13}, QStringLiteral("alt"), QStringLiteral("a.png")}},
        {"image brackets, not a link", image + 2, {}, Image{{image, 13}, QStringLiteral("alt"), QStringLiteral("a.png")}},
        {"just after the image", image + 13, {}, Image{{image, 13}, QStringLiteral("alt"), QStringLiteral("a.png")}},
        {"link cut at the first )", link + 3, {0, 3},
         Link{{link, 23}, QStringLiteral("site"), QStringLiteral("https://x.org/a")}},
        {"image with empty brackets", empty + 1, {}, Image{{empty, 10}, QString(), QStringLiteral("b.png")}},
        {"empty link text is no link", emptyLink + 1, {}, Plain{}},
        {"empty link text with a selection", emptyLink + 1, {0, 1}, Selection{}},
        {"table wins over the selection", cell + 2, {0, 5}, Table{}},
        {"link across lines", broken + 2, {}, Plain{}},
        {"plain", 1, {}, Plain{}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(target(text, c.at, c.selection), c.expected) << c.name;
}

TEST(EditorContextMenu, ItemsForEachTarget)
{
    EditorLayoutFixture f;
    QObject owner;
    QStringList calls;
    Actions actions = recording(calls);
    EXPECT_EQ(titles(items(Link{{0, 1}, "t", "u"}, *f.edit, actions, &owner)),
              (QStringList{"Open Link", "Edit Link…", "Remove Link"}));
    EXPECT_EQ(titles(items(Image{{0, 1}, "d", "p"}, *f.edit, actions, &owner)), QStringList{"Edit Description…"});
    // With an import callback set and a path that resolves, the same image target gains two more
    // entries. The earlier call had neither and offered the description alone.
    actions.importFile = [](const QString &) { return std::nullopt; };
    actions.resolveImage = [](const QString &) { return std::optional(QStringLiteral("/tmp/p.png")); };
    EXPECT_EQ(titles(items(Image{{0, 1}, "d", "p"}, *f.edit, actions, &owner)),
              (QStringList{"Edit Description…", "Replace…", "Show in Folder"}));

    const QList<QAction *> format = items(Selection{}, *f.edit, actions, &owner);
    // The assertion stops the test here if the list has another size, because format[0] is read
    // next.
    ASSERT_EQ(titles(format), QStringList{"Format"});
    EXPECT_EQ(titles(format[0]->menu()->actions()),
              (QStringList{"Bold", "Italic", "Underline", "Strikethrough", "Highlight", "Inline Code", "-", "Add Link…"}));

    const QList<QAction *> table = items(Table{}, *f.edit, actions, &owner);
    ASSERT_EQ(titles(table), QStringList{"Table"});
    const QStringList tableItems = titles(table[0]->menu()->actions());
    EXPECT_EQ(tableItems.first(), QStringLiteral("Format Table"));
    EXPECT_EQ(tableItems.count(QStringLiteral("-")), 3);
    EXPECT_TRUE(tableItems.contains(QStringLiteral("Insert Row Above")));

    const QList<QAction *> plain = items(Plain{}, *f.edit, actions, &owner);
    ASSERT_EQ(titles(plain), (QStringList{"Insert", "Paragraph Style"}));
    EXPECT_EQ(titles(plain[1]->menu()->actions()),
              (QStringList{"Body", "Heading 1", "Heading 2", "Heading 3", "-", "Bulleted List", "Numbered List", "Task",
                           "Quote", "Code Block"}));
    const QList<QAction *> insert = plain[0]->menu()->actions();
    EXPECT_FALSE(titles(insert).contains(QStringLiteral("Link to Note…")));
    // Triggers the third callout kind. If there were no Callout entry nothing would be logged, and
    // the comparison below would fail. That comparison also shows that building all the menus
    // above called none of the recorders.
    for (QAction *action : insert) {
        if (action->text() == QStringLiteral("Callout")) {
            action->menu()->actions().at(2)->trigger();
        }
    }
    EXPECT_EQ(calls, QStringList{QStringLiteral("> [!tip] Tip\n> |B")});
}

TEST(EditorContextMenu, EditsItMakesItself)
{
    EditorLayoutFixture f;
    QObject owner;
    QStringList calls;
    const Actions actions = recording(calls);
    f.setPlain(QStringLiteral("a [site](u) b ![d](p.png)"));
    // Index 2 is "Remove Link". The nine characters at 2 shrink to the four of "site", and the
    // caret lands behind them at 2 + 4 = 6.
    items(Link{{2, 9}, QStringLiteral("site"), QStringLiteral("u")}, *f.edit, actions, &owner).at(2)->trigger();
    EXPECT_EQ(f.edit->text(), QStringLiteral("a site b ![d](p.png)"));
    EXPECT_EQ(f.edit->selectedRange(), (TextRange{6, 0}));

    // Stands in for the dialog that asks for a description. It receives the current one as its
    // third argument, so "d" comes back as "d [x]" and the image grows from 11 to 15 characters,
    // which is the length the next target uses.
    asker() = [](const QString &, const QString &, const QString &value) {
        return std::optional(value + QStringLiteral(" [x]"));
    };
    items(Image{{9, 11}, QStringLiteral("d"), QStringLiteral("p.png")}, *f.edit, actions, &owner).at(0)->trigger();
    EXPECT_EQ(f.edit->text(), QStringLiteral("a site b ![d [x]](p.png)"));
    // An empty answer means the question was cancelled, and the text must stay as it was.
    asker() = [](const QString &, const QString &, const QString &) { return std::nullopt; };
    items(Image{{9, 15}, QStringLiteral("d"), QStringLiteral("p.png")}, *f.edit, actions, &owner).at(0)->trigger();
    EXPECT_EQ(f.edit->text(), QStringLiteral("a site b ![d [x]](p.png)"));
    // Cleared because the function outlives this test and would otherwise answer for later ones.
    asker() = nullptr;

    // The text shrank below the range since the menu was made: nothing changes.
    replace({20, 10}, QStringLiteral("x"), *f.edit);
    // The text is 24 long and the range would end at 30, so it is refused as a whole, not cut to
    // fit.
    EXPECT_EQ(f.edit->text(), QStringLiteral("a site b ![d [x]](p.png)"));
}

TEST(EditorContextMenu, MergeSeparatesOnlyWhatIsThere)
{
    QObject owner;
    // Numbering restarts at 0 in each list, so one action from each of the three reads "0", "-",
    // "0", "-", "0". The actions belong to `owner`, not to the menu they are added to.
    const auto list = [&](int n) {
        QList<QAction *> made;
        for (int i = 0; i < n; ++i)
            made << new QAction(QString::number(i), &owner);
        return made;
    };
    struct Case {
        int aids, app, system;
        QStringList expected;
    };
    const QList<Case> cases{
        {0, 0, 2, {"0", "1"}},
        {1, 1, 1, {"0", "-", "0", "-", "0"}},
        {0, 1, 1, {"0", "-", "0"}},
        {1, 0, 0, {"0"}},
        {0, 0, 0, {}},
    };
    for (const Case &c : cases) {
        // The caller owns the merged menu. It is destroyed at the end of each round, before
        // `owner` and the actions.
        std::unique_ptr<QMenu> menu(merge(list(c.aids), list(c.app), list(c.system)));
        EXPECT_EQ(titles(menu->actions()), c.expected);
    }
}
