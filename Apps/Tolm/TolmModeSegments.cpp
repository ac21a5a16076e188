/*
 * Derives the mode switch's segments, tooltips and selection from the current mode alone, and
 * passes an accepted click to a callback without changing the mode itself.
 */
#include "Tolm/TolmModeSegments.h"

#include <QKeySequence>

QList<EditorViewMode> TolmModeSegments::segments(EditorViewMode current)
{
    if (current == EditorViewMode::source)
        return {EditorViewMode::write, EditorViewMode::read, EditorViewMode::source};
    return {EditorViewMode::write, EditorViewMode::read};
}

QString TolmModeSegments::tooltip(EditorViewMode mode)
{
    const QKeySequence key(QStringLiteral("Ctrl+") + mode.menuKey());
    return QStringLiteral("%1 (%2)").arg(mode.label(), key.toString(QKeySequence::NativeText));
}

int TolmModeSegments::selectedIndex() const
{
    return std::max(0, int(segments(mode).indexOf(mode)));
}

void TolmModeSegments::choose(int index) const
{
    // The index counts within the list for the current mode, so index 2 is valid only in Source.
    const QList<EditorViewMode> list = segments(mode);
    if (!isEnabled || index < 0 || index >= list.size() || list[index] == mode || !select)
        return;
    select(list[index]);
}
