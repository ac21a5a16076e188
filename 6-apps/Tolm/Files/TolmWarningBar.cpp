#include "Tolm/Files/TolmWarningBar.h"

using Condition = TolmFileState::Condition;

TolmWarningBar::TolmWarningBar(Actions actions, QWidget *parent)
    : TolmBarRow(QStringLiteral("exclamationmark.triangle"), parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("TolmWarningBar"));
    setVisible(false);
}

QString TolmWarningBar::messageFor(Condition condition, bool keptAside, bool reloadFailed,
                                   const std::optional<TolmDocument::Error> &readError)
{
    switch (condition) {
    case Condition::fine: return {};
    case Condition::changedOnDisk:
        if (reloadFailed)
            return QStringLiteral("Changed on disk by another app. Your version couldn't be kept aside, so it "
                                  "was not reloaded.");
        // Autosave no longer writes the file: the writer is told where the typing goes.
        return keptAside ? QStringLiteral("Changed on disk by another app. Its version and your typing are kept "
                                          "aside.")
                         : QStringLiteral("Changed on disk by another app. Your typing is kept aside.");
    case Condition::deleted: return QStringLiteral("This window holds the only copy");
    case Condition::readOnly: return QStringLiteral("This file is locked");
    case Condition::unreadable:
        if (!readError)
            return QStringLiteral("Couldn't read the file on disk");
        // Why, and what the writer can do: their text is only in this window.
        return QStringLiteral("Couldn't read the file on disk: %1. %2")
            .arg(readError->reason(),
                 readError->code == TolmDocument::Error::noPermission
                     ? QStringLiteral("Give yourself read access to it again, or keep your text with Save as\u2026")
                     : QStringLiteral("Your text is safe here: keep it with Save as\u2026"));
    }
    return {};
}

void TolmWarningBar::display(Condition condition, TolmTheme theme, bool keptAside, bool reloadFailed,
                             const std::optional<TolmDocument::Error> &readError)
{
    setTheme(theme);
    if (m_built && condition == m_condition && keptAside == m_keptAside && reloadFailed == m_reloadFailed &&
        readError == m_readError)
        return;
    m_built = true;
    m_condition = condition;
    m_keptAside = keptAside;
    m_reloadFailed = reloadFailed;
    m_readError = readError;
    setMessage(messageFor(condition, keptAside, reloadFailed, readError));
    clearButtons();
    const auto call = [this](std::function<void()> Actions::*action) {
        return [this, action] {
            if (m_actions.*action)
                (m_actions.*action)();
        };
    };
    switch (condition) {
    case Condition::fine:
        break;
    case Condition::changedOnDisk:
        addButton(QStringLiteral("Reload"), Look::primary, call(&Actions::onReload));
        addButton(QStringLiteral("Keep mine"), Look::secondary, call(&Actions::onKeepMine));
        if (keptAside)
            addButton(QStringLiteral("Show other version"), Look::secondary, call(&Actions::onShowOther));
        break;
    case Condition::deleted:
    case Condition::unreadable:
        addButton(QStringLiteral("Save as\u2026"), Look::primary, call(&Actions::onSaveAs));
        break;
    case Condition::readOnly:
        addButton(QStringLiteral("Unlock"), Look::primary, call(&Actions::onUnlock));
        break;
    }
    setVisible(condition != Condition::fine);
}
