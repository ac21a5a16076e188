#pragma once
#include "InterfaceKit/Settings/ItemListLayout.h"

#include <QHash>
#include <QTreeWidget>

#include <functional>
#include <optional>

namespace OrvelKit {

// A sidebar outline of host-drawn rows; one node selectable at a time. A node type gives `id`
// and `children` (none for a leaf, a list, maybe empty, for a group).
template <typename Node>
class OrvelTreeView : public QTreeWidget {
public:
    using ID = std::decay_t<decltype(std::declval<Node>().id)>;
    static constexpr int minimumRowHeight = 28;

    OrvelTreeView(QList<Node> nodes, std::function<std::optional<ID>()> getSelection,
                  std::function<void(std::optional<ID>)> setSelection, std::function<QWidget *(const Node &)> rowContent,
                  QWidget *parent = nullptr)
        : QTreeWidget(parent), m_get(std::move(getSelection)), m_set(std::move(setSelection)),
          m_rowContent(std::move(rowContent))
    {
        setHeaderHidden(true);
        setColumnCount(1);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setFrameShape(QFrame::NoFrame);
        setRootIsDecorated(true);
        for (const Node &node : nodes)
            addTopLevelItem(build(node));
        connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
            if (m_syncing)
                return;
            const auto items = selectedItems();
            m_set(items.isEmpty() ? std::nullopt : std::optional<ID>(m_ids.value(items.front())));
        });
        refreshSelection();
    }

    // Shows the binding's selection again after the host changed it.
    void refreshSelection()
    {
        m_syncing = true;
        clearSelection();
        if (const auto id = m_get())
            for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it)
                if (it.value() == *id) {
                    it.key()->setSelected(true);
                    break;
                }
        m_syncing = false;
    }
    QTreeWidgetItem *itemOf(const ID &id) const { return m_ids.key(id, nullptr); }

private:
    QTreeWidgetItem *build(const Node &node)
    {
        auto *item = new QTreeWidgetItem;
        m_ids.insert(item, node.id);
        item->setChildIndicatorPolicy(node.children ? QTreeWidgetItem::ShowIndicator
                                                    : QTreeWidgetItem::DontShowIndicator);
        if (node.children)
            for (const Node &child : *node.children)
                item->addChild(build(child));
        m_pending.append({item, node});
        return item;
    }
    void showEvent(QShowEvent *event) override
    {
        placeRows();
        QTreeWidget::showEvent(event);
    }
    // Row widgets go in once their items are in the tree.
    void placeRows()
    {
        for (const auto &[item, node] : std::as_const(m_pending)) {
            auto *row = new QWidget;
            auto *box = new QVBoxLayout(row);
            box->setContentsMargins(8, 2, 8, 2);
            box->addWidget(m_rowContent(node));
            item->setSizeHint(0, QSize(row->sizeHint().width(), std::max(minimumRowHeight, row->sizeHint().height())));
            setItemWidget(item, 0, row);
        }
        m_pending.clear();
    }

    std::function<std::optional<ID>()> m_get;
    std::function<void(std::optional<ID>)> m_set;
    std::function<QWidget *(const Node &)> m_rowContent;
    QHash<QTreeWidgetItem *, ID> m_ids;
    QList<std::pair<QTreeWidgetItem *, Node>> m_pending;
    bool m_syncing = false;
};

// One column of a split: it takes the size offered, never narrower than `min`, and gives its
// content exactly its own size.
class SplitColumnFit : public ItemListLayout {
public:
    explicit SplitColumnFit(double min, QWidget *parent = nullptr);

    const double min;
    static QSizeF size(double min, std::optional<double> width, std::optional<double> height);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;
};

// Wraps `content` in a column of at least `min` width.
QWidget *splitColumn(QWidget *content, double min);

}
