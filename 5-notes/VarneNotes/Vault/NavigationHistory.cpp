/*
 * Keeps two stacks of note ids whose ends are the next steps back and forward. The current note is
 * in neither: the caller passes it in, and a step moves it to the opposite stack while taking the
 * target off its own. Recording a new visit empties the forward stack.
 */
#include "VarneNotes/Vault/NavigationHistory.h"

namespace {

// Runs of one id shrink to one entry; repeats further apart stay.
void collapse(QStringList &list)
{
    QStringList kept;
    for (const QString &id : list) {
        if (kept.isEmpty() || kept.last() != id)
            kept.append(id);
    }
    list = kept;
}

} // namespace

void NavigationHistory::record(const std::optional<QString> &leaving, const std::optional<QString> &arrivingAt)
{
    // With no note to leave, or when the same note is opened again, both stacks stay as they are,
    // so forward steps survive.
    if (!leaving || (arrivingAt && *arrivingAt == *leaving))
        return;
    back.append(*leaving);
    forward.clear();
    if (back.size() > limit)
        back.removeFirst();
}

std::optional<QString> NavigationHistory::stepBack(const std::optional<QString> &current)
{
    if (back.isEmpty())
        return std::nullopt;
    const QString target = back.takeLast();
    if (current)
        forward.append(*current);
    return target;
}

std::optional<QString> NavigationHistory::stepForward(const std::optional<QString> &current)
{
    if (forward.isEmpty())
        return std::nullopt;
    const QString target = forward.takeLast();
    if (current)
        back.append(*current);
    return target;
}

void NavigationHistory::forget(const QString &id)
{
    back.removeAll(id);
    // Removing the note between two visits to another makes them neighbours: A, B, A without B
    // would be A, A, and one step would seem to do nothing.
    collapse(back);
    forward.removeAll(id);
    collapse(forward);
}

void NavigationHistory::rename(const QString &oldId, const QString &newId)
{
    for (QStringList *list : {&back, &forward}) {
        for (QString &entry : *list) {
            if (entry == oldId)
                entry = newId;
        }
        // The new id may already stand next to the renamed entry, so runs are merged here too.
        collapse(*list);
    }
}

void NavigationHistory::clear()
{
    back.clear();
    forward.clear();
}

std::optional<VarnePane> VarnePane::fromRaw(QStringView raw)
{
    if (raw == u"primary")
        return VarnePane(primary);
    if (raw == u"secondary")
        return VarnePane(secondary);
    return std::nullopt;
}

QString VarnePane::rawValue() const
{
    return m_case == primary ? u"primary"_qs : u"secondary"_qs;
}
