#pragma once
#include <QLayout>
#include <QList>

namespace OrvelKit {

// A layout that owns its items in a plain list; subclasses only measure and place them.
class ItemListLayout : public QLayout {
public:
    explicit ItemListLayout(QWidget *parent = nullptr);
    ~ItemListLayout() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    void invalidate() override;

protected:
    QList<QLayoutItem *> m_items;
};

}
