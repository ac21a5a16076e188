#pragma once
#include <QColor>
#include <QString>

class QAction;
class QMenu;

// The label of a menu item: a title and a symbol image's name. Which of the two shows follows the
// system look: menus of the newer look carry the symbol beside the title, this platform's look
// shows the title alone. Every item of the application's menus is made here.
struct TolmMenuLabel
{
    QString title;
    QString symbol;
    // A colour the item stands for (a highlight colour): shown as a dot in every look, since
    // it is what the item means rather than a decoration.
    QColor dot;

    // Whether menu items show their symbols in this look.
    static bool showsSymbols() { return false; }

    // Writes the label onto an item, changing only what differs.
    void apply(QAction *action, bool withSymbol = showsSymbols()) const;
    // An item, or a submenu, with this label at the end of `menu`.
    QAction *addItem(QMenu *menu) const;
    QMenu *addSubmenu(QMenu *menu) const;

    friend bool operator==(const TolmMenuLabel &, const TolmMenuLabel &) = default;
};
