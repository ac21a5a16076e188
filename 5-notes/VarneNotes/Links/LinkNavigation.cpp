/*
 * Finds the link at a caret position and walks through a note's neighbours. destinations() builds
 * a list without duplicates, and step() relies on that, as it locates the current entry by its
 * first index. Nothing is stored between calls.
 */
#include "VarneNotes/Links/LinkNavigation.h"

#include <QSet>

namespace LinkNavigation {

std::optional<VarneParser::LinkNode> link(qsizetype position, QStringView text)
{
    // A position past either end is clamped, so a link that closes the text is still found from
    // beyond it.
    const qsizetype at = std::clamp<qsizetype>(position, 0, text.size());
    const QList<VarneParser::LinkNode> links = VarneParser::findLinks(text);
    for (const VarneParser::LinkNode &link : links) {
        if (link.range.location < at && at < link.range.end())
            return link;
    }
    for (const VarneParser::LinkNode &link : links) {
        if (link.range.location == at || link.range.end() == at)
            return link;
    }
    return std::nullopt;
}

TextRange utf16Range(const VarneParser::LinkNode &link, QStringView)
{
    return link.range; // link ranges are UTF-16 offsets already
}

QStringList destinations(const QString &note, const QStringList &outgoing, const QStringList &backlinks)
{
    QStringList list;
    // Seeding the set with the note itself keeps it out of the list.
    QSet<QString> seen{note};
    for (const QStringList *source : {&outgoing, &backlinks}) {
        for (const QString &id : *source) {
            if (!seen.contains(id)) {
                seen.insert(id);
                list.append(id);
            }
        }
    }
    return list;
}

std::optional<QString> step(Direction direction, const std::optional<QString> &current, const QStringList &list)
{
    if (list.isEmpty())
        return std::nullopt;
    const qsizetype n = list.size();
    const qsizetype i = current ? list.indexOf(*current) : -1;
    // A missing or unlisted current note starts at the first entry going forward, at the last
    // going backward.
    if (i < 0)
        return direction == Direction::forward ? list.first() : list.last();
    // Adding n avoids a negative remainder: from 0 backward with n = 3 gives 2.
    return list[direction == Direction::forward ? (i + 1) % n : (i - 1 + n) % n];
}

} // namespace LinkNavigation
