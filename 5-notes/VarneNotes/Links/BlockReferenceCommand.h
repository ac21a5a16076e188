#pragma once

#include "Platform/TextRange.h"

#include <QString>

#include <optional>
#include <utility>

// Linking to a block of a note: finds the block under the caret as the Markdown reads it (a
// paragraph, heading or table; the properties, code, raw HTML and rules are none), reuses
// its anchor (" ^name" at the end of one of its lines) or describes the one edit that appends a
// new one, and writes the wiki link to it. Changes no text itself.
namespace BlockReferenceCommand {

struct Result {
    QString name;
    TextRange editedRange;
    QString replacement;
    bool reusedExistingAnchor = false;

    bool changesTheDocument() const { return !replacement.isEmpty(); }
    bool operator==(const Result &) const = default;
};

// First and last line (split at line feeds) of the block under the caret; only the selection's
// location counts.
std::optional<std::pair<qsizetype, qsizetype>> blockLines(const QString &text, TextRange selection);
std::optional<QString> blockText(const QString &text, TextRange selection);
std::optional<Result> anchor(const QString &text, TextRange selection, const std::optional<QString> &named = std::nullopt);
// "[[title#^anchor]]", with "!" in front for an embed. None for a title that a wiki link cannot
// carry ("]]", "|", "#" or a line break in it): such a link would read back as another note.
std::optional<QString> link(const QString &title, const QString &anchor, bool embed = false);

} // namespace BlockReferenceCommand
