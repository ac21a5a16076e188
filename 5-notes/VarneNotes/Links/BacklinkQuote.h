#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The line of a note (or of a board's digest) that best shows how it refers to a title, as a
// quotation under a backlink: a line linking to the title wins, then a whole-word mention, then
// any line containing the title. Code blocks are never quoted.
namespace BacklinkQuote {
std::optional<QString> line(const QString &title, QStringView text);
// The digest's bare "[[title]]" card lines are dropped first.
std::optional<QString> boardLine(const QString &title, QStringView digest);
} // namespace BacklinkQuote
