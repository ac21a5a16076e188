/*
 * Decides whether the close command ends a tab or the window, and titles the menu item from that
 * decision.
 */
#include "VarneNotes/Vault/CloseShortcutRule.h"

namespace CloseShortcutRule {

Action action(const std::optional<QString> &selected, const QStringList &openTabs)
{
    // A selection that is not among the open tabs closes the window.
    if (openTabs.size() > 1 && selected && openTabs.contains(*selected))
        return Action::closingTab(*selected);
    return Action::closingWindow();
}

QString menuTitle(const Action &action)
{
    return action.kind == Action::closeTab ? u"Close Tab"_qs : u"Close"_qs;
}

} // namespace CloseShortcutRule
