#pragma once
#include "Tolm/Editor/TolmSlashCommand.h"
#include "Tolm/Preferences/TolmTheme.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <functional>
#include <optional>

// What the slash menu shows: the filtered commands, whether group labels show, the highlighted
// row and the theme. One per text view for its whole life, so the highlighted row survives
// closing and reopening the menu. Each signal fires only on a change. Main thread.
class TolmSlashState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showsGroups READ showsGroups NOTIFY showsGroupsChanged)
    Q_PROPERTY(int index READ index NOTIFY indexChanged)

public:
    explicit TolmSlashState(QObject *parent = nullptr);

    const QList<TolmSlashCommand> &commands() const { return m_commands; }
    bool showsGroups() const { return m_showsGroups; }
    int index() const { return m_index; }
    TolmTheme theme() const { return m_theme; }
    void setTheme(TolmTheme theme);

    // Called when a row is clicked (the text view accepts the highlighted command).
    std::function<void()> onCommit;

    // Filters by the query; labels show only for an empty query; the index is kept, clamped to
    // the new list (0 when it is empty).
    void update(QStringView query);
    // Moves the highlight by `step` rows, clamped at both ends; nothing when the list is empty.
    void move(int step);
    // Highlights `row` when it is in the list.
    void highlight(int row);
    // The command at the index, if the index is in the list.
    std::optional<TolmSlashCommand> highlighted() const;

signals:
    void commandsChanged();
    void showsGroupsChanged();
    void indexChanged();
    void themeChanged();

private:
    void setIndex(int index);

    QList<TolmSlashCommand> m_commands;
    bool m_showsGroups = true;
    int m_index = 0;
    TolmTheme m_theme = TolmTheme::paper;
};
