#pragma once
#include <QHash>
#include <QMenuBar>
#include <QPointer>

struct TolmCommand;

// A document window's menu bar, built from the application's one command table. Titles, check
// marks and enabled states follow the settings and the editor menu state as they change, so a
// disabled item's key does nothing.
class TolmMenuBar : public QMenuBar
{
    Q_OBJECT
public:
    explicit TolmMenuBar(QWidget *parent = nullptr);

    // The action of the command with that id; null when there is none.
    QAction *action(const QString &id) const { return m_byId.value(id); }
    // A menu by its titles from the bar down ({"Format", "Table"}).
    QMenu *menu(const QStringList &path) const;

    // Reads every title, check mark and enabled state again.
    void refresh();

    // The widget the keys of a window go to: `focus`, or, while a menu bar holds the focus to run
    // its menus from the keys (Alt with a letter, F10), the widget that had it before.
    static QWidget *keysFrom(QWidget *focus);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void aboutToShow(QMenu *menu);
    // Makes a submenu's entries afresh from its command.
    void fill(QMenu *menu, const TolmCommand &command);
    // The menu's titles, labels and mnemonics as the commands give them now.
    void refreshMenu(QMenu *menu);

    QHash<QAction *, const TolmCommand *> m_commands;
    QHash<QString, QAction *> m_byId;
    QHash<QString, QMenu *> m_menus;
    QHash<QAction *, QChar> m_mnemonics;
    // The titles each menu's mnemonics were chosen for.
    QHash<QMenu *, QStringList> m_mnemonicTitles;
    QPointer<QWidget> m_keysCameFrom;
    QPointer<QAction> m_shortcutAction;
    QKeySequence m_shortcutKey;
    bool m_refreshPending = false;
};
