#pragma once

#include "Platform/TextRange.h"

#include <QString>
#include <QStringList>

#include <iosfwd>
#include <optional>

// Where a note's title (or an alias) is written in another note's prose without being a link:
// letter case and diacritics ignored, whole words only, plurals in "s" and "es" accepted; code,
// links, addresses and (when linking) table rows skipped.
namespace MentionFinder {

struct Mention {
    TextRange range; // UTF-16 offsets in the searched text
    QString text;    // the text in that range, as written there
    bool operator==(const Mention &) const = default;
};

// The titles that can be sought: trimmed, at least three folded characters, each folded form once.
QStringList usable(const QStringList &titles);
std::optional<Mention> firstMention(const QStringList &titles, QStringView text, bool forLinking = false);
// The same by folding the whole text once, the road for any text; firstMention takes a shorter
// one for ASCII text with the same answers. Linear in the text's length.
std::optional<Mention> firstMentionFoldingAll(const QStringList &titles, QStringView text, bool forLinking = false);
// The same, character by character: the plain reading the roads above are checked against.
std::optional<Mention> firstMentionByCharacters(const QStringList &titles, QStringView text, bool forLinking = false);
// The text with its first mention (table rows skipped) made a wiki link to `title`.
std::optional<QString> linkingFirstMention(const QStringList &titles, const QString &title, QStringView text);

} // namespace MentionFinder

void PrintTo(const MentionFinder::Mention &mention, std::ostream *os);
