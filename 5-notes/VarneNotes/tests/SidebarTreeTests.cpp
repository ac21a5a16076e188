/*
 * Checks the sidebar tree that VarneTreeBuilder::build makes from a flat list of notes and a list
 * of folder paths. Each test builds notes that carry just a path and perhaps a modification date,
 * runs the builder and compares node ids with a literal list. A folder's id starts with "folder:"
 * while a note's id is its relative path, so the ids show both kind and position.
 */
#include "QStringPrinting.h"

#include "VarneNotes/Vault/VarneTreeBuilder.h"

#include <gtest/gtest.h>

namespace {
VarneNote listedNote(const QString &path, std::optional<qint64> modified = std::nullopt)
{
    VarneNote n;
    n.relativePath = path;
    n.fileURL = "/v/" + path;
    if (modified)
        n.loadedModificationDate = QDateTime::fromSecsSinceEpoch(*modified, Qt::UTC);
    return n;
}

// "id" per node, children indented by two spaces.
QStringList outline(const std::vector<VarneTreeNode> &nodes, int depth = 0)
{
    QStringList lines;
    for (const VarneTreeNode &node : nodes) {
        lines.append(QString(depth * 2, u' ') + node.id());
        lines += outline(node.children, depth + 1);
    }
    return lines;
}
} // namespace

TEST(VarneTreeBuilder, FoldersFirstThenNotes)
{
    EXPECT_TRUE(VarneTreeBuilder::build({}).empty());
    // Folders arise from note paths as well as from the folder list: "Projects" comes from both
    // but appears once. The stray slashes in "Archive/" and "x//y" leave no nameless nodes, and
    // the parent "x" is added.
    const auto tree = VarneTreeBuilder::build({listedNote("Projects/Work/Plan.md"), listedNote("Inbox.md"), listedNote("a.md")},
                                              {"Archive/", "x//y", "Projects"});
    EXPECT_EQ(outline(tree), (QStringList{"folder:Archive", "folder:Projects", "  folder:Projects/Work",
                                          "    Projects/Work/Plan.md", "folder:x", "  folder:x/y", "a.md", "Inbox.md"}));
    EXPECT_EQ(tree[1].children[0].path, "Projects/Work");
    EXPECT_EQ(tree[1].children[0].name, "Work");
}

TEST(VarneTreeBuilder, TheFourOrders)
{
    // A folder sorts by date through its notes: "Note 10" counts as 300 and "Note 2" as 100.
    // "Empty" holds one undated note and "Blank" none, so neither has a date.
    const QList<VarneNote> notes{
        listedNote("Note 10/a.md", 300), listedNote("Note 2/b.md", 100), listedNote("Empty/.keep.md"),
        listedNote("zeta.md", 50),        listedNote("Alpha.md"),         listedNote("alpha.md", 50),
    };
    const QStringList folders{"Note 10", "Note 2", "Empty", "Blank"};
    struct Case {
        NoteSortOrder order;
        QStringList top;
    };
    // Digits compare as numbers, so "Note 2" comes before "Note 10". Undated nodes go last for
    // newest and first for oldest. Equal dates fall back to ascending names in both date orders,
    // as alpha.md and zeta.md at 50 show.
    const Case cases[] = {
        {NoteSortOrder::nameAscending,
         {"folder:Blank", "folder:Empty", "folder:Note 2", "folder:Note 10", "Alpha.md", "alpha.md", "zeta.md"}},
        {NoteSortOrder::nameDescending,
         {"folder:Note 10", "folder:Note 2", "folder:Empty", "folder:Blank", "zeta.md", "alpha.md", "Alpha.md"}},
        {NoteSortOrder::modifiedNewest,
         {"folder:Note 10", "folder:Note 2", "folder:Blank", "folder:Empty", "alpha.md", "zeta.md", "Alpha.md"}},
        {NoteSortOrder::modifiedOldest,
         {"folder:Blank", "folder:Empty", "folder:Note 2", "folder:Note 10", "Alpha.md", "alpha.md", "zeta.md"}},
    };
    for (const Case &c : cases) {
        QStringList top;
        for (const VarneTreeNode &node : VarneTreeBuilder::build(notes, folders, c.order))
            top.append(node.id());
        EXPECT_EQ(top, c.top) << c.order.rawValue().toStdString();
        // The input order does not matter.
        QList<VarneNote> reversed(notes.rbegin(), notes.rend());
        QStringList again;
        for (const VarneTreeNode &node : VarneTreeBuilder::build(reversed, {"Blank", "Empty", "Note 2", "Note 10"}, c.order))
            again.append(node.id());
        EXPECT_EQ(again, c.top) << c.order.rawValue().toStdString();
    }
}
