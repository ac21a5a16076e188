#pragma once
#include <QChar>
#include <QColor>
#include <QList>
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
    // The letter that chooses the item from the keyboard (Alt with it on the menu bar, the letter
    // alone in an open menu); null for none.
    QChar mnemonic;

    // Whether menu items show their symbols in this look.
    static bool showsSymbols() { return false; }

    // Writes the label onto an item, changing only what differs.
    void apply(QAction *action, bool withSymbol = showsSymbols()) const;
    // An item, or a submenu, with this label at the end of `menu`.
    QAction *addItem(QMenu *menu) const;
    QMenu *addSubmenu(QMenu *menu) const;

    // The text the item carries: the title with its own "&" doubled and the mnemonic marked.
    QString markedTitle() const;
    // The title a marked text stands for.
    static QString plainTitle(const QString &marked);

    // Mnemonics for the items of one menu, in order: unique within it (case aside), a word's first
    // letter where one is free, else another letter or digit of the title; null where none is
    // left. An item whose title changes with a state ("Show …"/"Hide …") names the letter it
    // keeps through the change (`fixed`).
    struct Entry
    {
        QString title;
        QChar fixed;
    };
    static QList<QChar> mnemonics(const QList<Entry> &entries);
    // Gives every item of a menu made elsewhere (and of its submenus) a mnemonic by the same
    // rule; a letter an item's text marks already is kept.
    static void markMnemonics(QMenu *menu);

    friend bool operator==(const TolmMenuLabel &, const TolmMenuLabel &) = default;
};
