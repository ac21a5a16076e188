#pragma once
#include "InterfaceKit/Shared/KitViews.h"

#include <QWidget>

namespace OrvelKit {

// A strip for the bottom of a window: the host's status items in one row on the window
// background, a hairline above. The bar hugs its items; a flexible item (a spacer) among them
// makes it take the width it is offered.
class OrvelStatusBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double spacing = 16;
    static constexpr double sidePadding = 12;
    static constexpr double verticalPadding = 4;

    explicit OrvelStatusBar(KitViews content, QWidget *parent = nullptr);

    // Builds the items anew from the content.
    void refresh();
    QList<QWidget *> items() const { return m_items; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    KitViews m_content;
    QList<QWidget *> m_items;
};

}
