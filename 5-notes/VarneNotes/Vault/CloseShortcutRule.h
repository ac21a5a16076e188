#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the one close command does in a window of tabs: close the selected tab while others
// remain, else the window.
namespace CloseShortcutRule {

struct Action {
    enum Kind : quint8 { closeTab, closeWindow };
    Kind kind = closeWindow;
    QString tab; // closeTab: the tab to close

    static Action closingTab(const QString &id) { return {closeTab, id}; }
    static Action closingWindow() { return {closeWindow, {}}; }
    bool operator==(const Action &) const = default;
};

// Open tabs are counted as list entries, not distinct identifiers.
Action action(const std::optional<QString> &selected, const QStringList &openTabs);
QString menuTitle(const Action &action);

} // namespace CloseShortcutRule
