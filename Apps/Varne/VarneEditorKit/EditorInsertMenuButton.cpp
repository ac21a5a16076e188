/*
 * Builds a flat tool button whose menu is filled afresh at each opening. On aboutToShow the old
 * entries are cleared, the owner's callback supplies the current groups, and the static fill turns
 * them into actions and nested menus.
 */
#include "VarneEditorKit/EditorInsertMenuButton.h"

#include "UIComponents/SymbolImage.h"

#include <QMenu>

EditorInsertMenuButton::EditorInsertMenuButton(const QColor &tint, std::function<Groups()> groups, QWidget *parent)
    : QToolButton(parent), m_groups(std::move(groups))
{
    setFixedSize(width, height);
    setIcon(QIcon(SymbolImage::pixmap(QStringLiteral("plus"), 13, tint, 2)));
    setIconSize(QSize(13, 13));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setPopupMode(QToolButton::InstantPopup);
    setToolTip(tr("Insert"));
    setAccessibleName(tr("Insert"));
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"
                                 "QToolButton::menu-indicator { image: none; width: 0; }"));
    auto *menu = new QMenu(this);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        // Without clearing, each opening would append the entries again below the earlier ones.
        menu->clear();
        fill(*menu, this->groups());
    });
    setMenu(menu);
}

void EditorInsertMenuButton::fill(QMenu &menu, const Groups &groups)
{
    const QColor ink = menu.palette().color(QPalette::Text);
    const auto icon = [&](const QString &symbol) {
        return symbol.isEmpty() ? QIcon() : QIcon(SymbolImage::pixmap(symbol, 13, ink, 2));
    };
    // A std::function rather than a plain lambda, because it calls itself for nested menus.
    std::function<void(QMenu &, const QList<Entry> &)> add = [&](QMenu &into, const QList<Entry> &entries) {
        for (const Entry &entry : entries) {
            // The flag lets an empty submenu still appear as one; such an entry's `choose` and
            // `enabled` are not used.
            if (entry.isSubmenu || !entry.submenu.isEmpty()) {
                QMenu *sub = into.addMenu(icon(entry.symbol), entry.title);
                add(*sub, entry.submenu);
                continue;
            }
            QAction *action = into.addAction(icon(entry.symbol), entry.title);
            action->setEnabled(entry.enabled);
            if (entry.choose)
                QObject::connect(action, &QAction::triggered, &into, entry.choose);
        }
    };
    for (qsizetype i = 0; i < groups.size(); ++i) {
        // Separators go only between groups, so none leads the menu.
        if (i > 0)
            menu.addSeparator();
        add(menu, groups[i]);
    }
}

QString capitalisedWords(const QString &text)
{
    QString result = text.toLower();
    bool wordStart = true;
    for (QChar &c : result) {
        // Only white space starts a new word, and any other character uses the start up: "3d view"
        // gives "3d View".
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}
