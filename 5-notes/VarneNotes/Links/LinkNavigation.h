#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Markdown/VarneParser.h"

#include <QString>
#include <QStringList>

#include <optional>

// Moving along note links: the wiki link under the caret, the notes a note leads to, and the
// next or previous of them, wrapping at both ends.
namespace LinkNavigation {

enum class Direction : quint8 { forward, backward };

// The link holding the position strictly inside, else the first that starts or ends there.
std::optional<VarneParser::LinkNode> link(qsizetype position, QStringView text);
TextRange utf16Range(const VarneParser::LinkNode &link, QStringView text);
// Outgoing then backlinks, each once, without the note itself.
QStringList destinations(const QString &note, const QStringList &outgoing, const QStringList &backlinks);
std::optional<QString> step(Direction direction, const std::optional<QString> &current, const QStringList &list);

} // namespace LinkNavigation
