/*
 * Checks how nested nodes become tree rows and how selection travels between the tree and a value
 * the host owns, then how a split column holds its minimum width. The tree gets its selection
 * through a getter and a setter, and its row contents from a function that builds a widget for a
 * node.
 */
#include "InterfaceKit/Settings/OrvelTreeView.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace OrvelKit;

namespace {
// No `children` value means a leaf; an empty list means a group that happens to have nothing in
// it. The tree shows an expand indicator for the second but not the first.
struct Node {
    int id;
    QString title;
    std::optional<QList<Node>> children;
};
}

TEST(OrvelTreeView, OutlineSelectionAndRowHeights)
{
    std::optional<int> selected;
    const QList<Node> nodes{
        {1, QStringLiteral("Inbox"), std::nullopt},
        {2, QStringLiteral("Projects"), QList<Node>{{3, QStringLiteral("Tolm"), std::nullopt}}},
        {4, QStringLiteral("Empty group"), QList<Node>{}},
    };
    OrvelTreeView<Node> tree(
        nodes, [&] { return selected; }, [&](std::optional<int> id) { selected = id; },
        [](const Node &node) {
            auto *label = new QLabel(node.title);
            // The two heights fall on either side of the row minimum: the 16-point label gets a
            // 28-point row, and the 40-point one gets 44.
            label->setFixedHeight(node.id == 3 ? 40 : 16);
            return label;
        });
    tree.resize(240, 300);
    tree.show();
    tree.expandAll();

    EXPECT_EQ(tree.topLevelItemCount(), 3);
    EXPECT_EQ(tree.itemOf(1)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);
    EXPECT_EQ(tree.itemOf(4)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(tree.itemOf(4)->childCount(), 0);
    EXPECT_EQ(tree.itemOf(3)->parent(), tree.itemOf(2));
    EXPECT_EQ(tree.visualItemRect(tree.itemOf(1)).height(), 28);
    EXPECT_EQ(tree.visualItemRect(tree.itemOf(3)).height(), 44);

    tree.setCurrentItem(tree.itemOf(3));
    EXPECT_EQ(selected, 3);
    tree.setCurrentItem(tree.itemOf(1));
    EXPECT_EQ(selected, 1);
    // The host clears its value behind the tree's back; the refresh must drop the highlighted row
    // without writing the old id back.
    selected.reset();
    tree.refreshSelection();
    EXPECT_TRUE(tree.selectedItems().isEmpty());
    EXPECT_FALSE(selected.has_value());
}

TEST(SplitColumnFit, NeverNarrowerThanItsMinimum)
{
    const struct {
        std::optional<double> width, height;
        QSizeF size;
    } cases[] = {{300, 500, {300, 500}}, {150, 500, {220, 500}}, {std::nullopt, std::nullopt, {220, 0}},
                 {300, std::nullopt, {300, 0}}};
    for (const auto &c : cases)
        EXPECT_EQ(SplitColumnFit::size(220, c.width, c.height), c.size);

    QWidget host;
    auto *content = new QLabel(QStringLiteral("narrow"));
    QWidget *column = splitColumn(content, 220);
    column->setParent(&host);
    EXPECT_EQ(column->layout()->sizeHint(), QSize(220, 0));
    // Given 150, less than the minimum, the content still gets 220 and runs 70 past the layout's
    // rectangle, while the height of 400 is passed on.
    column->layout()->setGeometry(QRect(0, 0, 150, 400));
    EXPECT_EQ(content->geometry(), QRect(0, 0, 220, 400));
}
