/*
 * Turns the condition of a file into the one message and the few buttons that the bar shows. The
 * window calls display, which compares the new values with the stored ones and, when something
 * differs, stores them, takes the text from messageFor and builds the buttons anew. messageFor is
 * static and works from its arguments alone, so a text can be had without a bar. Clicks go back to
 * the window through the callbacks in m_actions.
 */
#include "Tolm/Files/TolmWarningBar.h"

using Condition = TolmFileState::Condition;

namespace {

QString quoted(const QString &path)
{
    return QStringLiteral("\u201C%1\u201D").arg(path);
}

// What the bar says of the writer's typing while it asks: where it is kept, or why nowhere.
QString typingSentence(const TolmWarningBar::Keeping &keeping, const QString &usual)
{
    // A failure is looked at before a place, so when both are set the writer is told of the
    // failure.
    if (!keeping.yoursFailure.isEmpty())
        return QStringLiteral("Your typing could not be kept aside (%1): keep it with Save as\u2026")
            .arg(keeping.yoursFailure);
    if (!keeping.yoursElsewhere.isEmpty())
        return QStringLiteral("Your typing is kept in %1.").arg(quoted(keeping.yoursElsewhere));
    return usual;
}

} // namespace

// The bar starts hidden, in step with m_condition, which starts as fine; it can appear only after
// a call to display.
TolmWarningBar::TolmWarningBar(Actions actions, QWidget *parent)
    : TolmBarRow(QStringLiteral("exclamationmark.triangle"), parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("TolmWarningBar"));
    setVisible(false);
}

QString TolmWarningBar::messageFor(Condition condition, bool keptAside, bool reloadFailed,
                                   const std::optional<TolmDocument::Error> &readError, const Keeping &keeping)
{
    switch (condition) {
    case Condition::fine: return {};
    case Condition::changedOnDisk: {
        const QString changed = QStringLiteral("Changed on disk by another app.");
        // This comes before the Keeping fields are looked at, so none of them changes the message
        // of a failed reload.
        if (reloadFailed)
            return QStringLiteral("Changed on disk by another app. Your version couldn't be kept aside, so it "
                                  "was not reloaded.");
        // Autosave no longer writes the file: the writer is told where the typing goes, and
        // where the other version went, only as far as it is so.
        const bool usualPlaces = keeping.theirsElsewhere.isEmpty() && keeping.theirsFailure.isEmpty()
                                 && keeping.yoursElsewhere.isEmpty() && keeping.yoursFailure.isEmpty();
        // yoursCopy is left out of this test because only the deleted case words its message by
        // it.
        if (usualPlaces)
            return keptAside ? changed + QStringLiteral(" Its version and your typing are kept aside.")
                             : changed + QStringLiteral(" Your typing is kept aside.");
        // Each sentence brings its own leading space, so an empty one leaves no gap. It stays
        // empty when nothing is known of the other version.
        QString theirs;
        if (!keeping.theirsFailure.isEmpty())
            theirs = QStringLiteral(" Its version could not be kept aside (%1).").arg(keeping.theirsFailure);
        else if (!keeping.theirsElsewhere.isEmpty())
            theirs = QStringLiteral(" Its version is kept in %1.").arg(quoted(keeping.theirsElsewhere));
        else if (keptAside)
            theirs = QStringLiteral(" Its version is kept aside.");
        // With keptAside true and yoursFailure "disk full" this reads: Changed on disk by another
        // app. Its version is kept aside. Your typing could not be kept aside (disk full), and so
        // on.
        return changed + theirs + u' ' + typingSentence(keeping, QStringLiteral("Your typing is kept aside."));
    }
    case Condition::deleted:
        // Only as far as it is so: once the typing is kept aside, the window is not its only home.
        if (!keeping.yoursFailure.isEmpty() || keeping.yoursCopy.isEmpty())
            return typingSentence(keeping, QStringLiteral("This window holds the only copy"));
        return QStringLiteral("The file is gone. Your typing is kept in %1.").arg(quoted(keeping.yoursCopy));
    case Condition::readOnly:
        // The advice to use Save as or Keep a copy gives way to the sentence about a failure or
        // another place when Keeping has one.
        if (keeping.readOnlyFileSystem)
            return QStringLiteral("This file is on a read-only file system, so it cannot be saved here. ")
                   + typingSentence(keeping, QStringLiteral("Keep your text with Save as\u2026 or Keep a copy."));
        return QStringLiteral("This file is locked");
    case Condition::unreadable:
        // The longer text below fills both places in one arg call, so a "%2" inside the reason is
        // not taken for a place to fill.
        if (!readError)
            return QStringLiteral("Couldn't read the file on disk");
        // Why, and what the writer can do: their text is only in this window.
        return QStringLiteral("Couldn't read the file on disk: %1. %2")
            .arg(readError->reason(),
                 readError->code == TolmDocument::Error::noPermission
                     ? QStringLiteral("Give yourself read access to it again, or keep your text with Save as\u2026")
                     : QStringLiteral("Your text is safe here: keep it with Save as\u2026"));
    }
    // Reached only by a value that no case takes. The switch has no default, so a compiler can
    // warn when a condition is added without a message.
    return {};
}

void TolmWarningBar::display(Condition condition, TolmTheme theme, bool keptAside, bool reloadFailed,
                             const std::optional<TolmDocument::Error> &readError, const Keeping &keeping)
{
    // The theme is not part of the comparison below, so it must be set before the early return or
    // a change of theme alone would be lost.
    setTheme(theme);
    // m_built makes the first call go through even when its values equal the members' initial
    // ones. After that, equal values leave the present buttons in place.
    if (m_built && condition == m_condition && keptAside == m_keptAside && reloadFailed == m_reloadFailed &&
        readError == m_readError && keeping == m_keeping)
        return;
    m_built = true;
    m_condition = condition;
    m_keptAside = keptAside;
    m_reloadFailed = reloadFailed;
    m_readError = readError;
    m_keeping = keeping;
    setMessage(messageFor(condition, keptAside, reloadFailed, readError, keeping));
    // The row still holds the buttons of the last condition; without this the new ones would join
    // them.
    clearButtons();
    // Makes a click handler from a pointer to a member of Actions. The pointer is captured by
    // value because the parameter is gone by the time of the click, and an empty callback is
    // skipped since calling it would throw.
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
        // Without a kept copy there is no other version to show.
        if (keptAside)
            addButton(QStringLiteral("Show other version"), Look::secondary, call(&Actions::onShowOther));
        // The typing has no other home than the window: a place of the writer's choosing.
        if (!keeping.yoursFailure.isEmpty())
            addButton(QStringLiteral("Save as\u2026"), Look::secondary, call(&Actions::onSaveAs));
        break;
    case Condition::deleted:
    case Condition::unreadable:
        addButton(QStringLiteral("Save as\u2026"), Look::primary, call(&Actions::onSaveAs));
        break;
    case Condition::readOnly:
        if (keeping.readOnlyFileSystem) {
            // Unlocking cannot help there: what can work is another place.
            addButton(QStringLiteral("Save as\u2026"), Look::primary, call(&Actions::onSaveAs));
            addButton(QStringLiteral("Keep a copy"), Look::secondary, call(&Actions::onKeepCopy));
        } else {
            addButton(QStringLiteral("Unlock"), Look::primary, call(&Actions::onUnlock));
        }
        break;
    }
    setVisible(condition != Condition::fine);
}
