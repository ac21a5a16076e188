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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void aboutToShow(QMenu *menu);

    QHash<QAction *, const TolmCommand *> m_commands;
    QHash<QString, QAction *> m_byId;
    QHash<QString, QMenu *> m_menus;
    QPointer<QAction> m_shortcutAction;
    QKeySequence m_shortcutKey;
    bool m_refreshPending = false;
};
