/*
 * Holds the slash menu's filtered list and highlighted row; update() swaps the list before fitting
 * the row to it, and every later row change goes through setIndex().
 */
#include "Tolm/Editor/TolmSlashState.h"

#include <algorithm>

TolmSlashState::TolmSlashState(QObject *parent) : QObject(parent), m_commands(TolmSlashCommand::all()) {}

void TolmSlashState::setTheme(TolmTheme theme)
{
    if (m_theme == theme)
        return;
    m_theme = theme;
    emit themeChanged();
}

void TolmSlashState::update(QStringView query)
{
    QList<TolmSlashCommand> commands = TolmSlashCommand::filtered(query);
    if (commands != m_commands) {
        m_commands = std::move(commands);
        // During this signal the index may still lie past a shorter list, and highlighted() then
        // returns nothing.
        emit commandsChanged();
    }
    const bool showsGroups = query.isEmpty();
    if (showsGroups != m_showsGroups) {
        m_showsGroups = showsGroups;
        emit showsGroupsChanged();
    }
    // The highlighted position is kept across queries, only clamped to the new list.
    setIndex(m_commands.isEmpty() ? 0 : std::min<int>(m_index, int(m_commands.size()) - 1));
}

void TolmSlashState::move(int step)
{
    // An empty list would give std::clamp an upper bound of -1, below its lower bound.
    if (m_commands.isEmpty())
        return;
    // Widened so the sum cannot overflow int; with three rows, 2 + 1 gives 3, clamped to 2.
    const qint64 target = qint64(m_index) + step;
    setIndex(int(std::clamp<qint64>(target, 0, m_commands.size() - 1)));
}

void TolmSlashState::highlight(int row)
{
    if (row >= 0 && row < m_commands.size())
        setIndex(row);
}

std::optional<TolmSlashCommand> TolmSlashState::highlighted() const
{
    if (m_index >= 0 && m_index < m_commands.size())
        return m_commands[m_index];
    return std::nullopt;
}

void TolmSlashState::setIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    emit indexChanged();
}
