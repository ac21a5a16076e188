#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

// Which stretch of a text the styling pass must restyle after an edit: the blank-line-separated
// block group around the change, or nothing, meaning "restyle the whole text". Constructs whose
// meaning reaches beyond their block (reference definitions, HTML blocks, fences, front matter)
// and large edits send the caller back to a whole restyle.
//
// The counts that decide this are remembered for the last text seen (one process-wide memo
// under its own lock) and updated from the touched lines only, so a keystroke costs the same
// in a long document as in a short one.
namespace IncrementalHighlightScope {

inline constexpr qsizetype largestLocalEdit = 2048;

struct Census {
    qint64 referenceLines = 0; // lines opening a link-reference definition
    qint64 htmlLines = 0;      // lines beginning with "<"
    QList<qint64> fences;      // start of every line holding a code-fence marker, ascending

    static Census of(QStringView text);
    // Matching is confined to the span: its bounds count as text bounds.
    static Census count(QStringView text, TextRange span);
    // The census of newText, given that this is the census of oldText and `changed` is
    // changedRange(oldText, newText).
    Census updated(QStringView oldText, QStringView newText, TextRange changed) const;

    bool operator==(const Census &) const = default;
};

// The range of newText to restyle; none means the whole text. Updates the memo.
std::optional<TextRange> range(const std::optional<QString> &oldText, const QString &newText);
// The same with the caller's own memo: the census of oldText in, newText's out (also when the
// answer is none). `changed` may be given when known, else it is found by comparing.
std::optional<TextRange> range(const QString &oldText, const Census &oldCensus, const QString &newText,
                               Census &newCensus, std::optional<TextRange> changed = std::nullopt);
// Remembers the census of a text restyled whole, so that the next range() finds it ready.
void prime(const QString &text);

// The changed stretch of the new text; neither end splits a surrogate pair of the new text.
std::optional<TextRange> changedRange(QStringView oldText, QStringView newText);

// An edit known to the caller: `base` became the new text by replacing [location, location +
// oldLength) with newLength units.
struct KnownEdit {
    QString base;
    qsizetype location = 0;
    qsizetype oldLength = 0;
    qsizetype newLength = 0;
};
// Whether `edit` turned this very oldText (the same storage) into a text of newText's length.
bool describes(const KnownEdit &edit, const QString &oldText, const QString &newText);
// The changed stretch of newText (possibly wider than changedRange's): from `edit` when it turned
// this very oldText (the same storage) into a text of newText's length, else by comparing.
std::optional<TextRange> changedRange(const QString &oldText, const QString &newText,
                                      const std::optional<KnownEdit> &edit);
// Whether oldText and newText are the same text: by `edit` when it turned this very oldText into
// newText (an edit of nothing, or of one stretch into another, which counts as a change), else by
// comparing them.
bool sameText(const QString &oldText, const QString &newText, const std::optional<KnownEdit> &edit);
// Only empty lines separate groups; the group starts with the line feed of the blank line
// before it.
TextRange blockGroup(TextRange around, QStringView text);
// The same group when it is at most `limit` units long, reading no more than that around `around`;
// none for a longer one. The text is taken to start at `from` (the group starts there at the
// earliest).
std::optional<TextRange> blockGroupUpTo(TextRange around, QStringView text, qsizetype limit, qsizetype from = 0);
bool overlapsFrontmatter(TextRange range, QStringView text);
// The whole lines (split at "\n") that an edit touched, in the old and in the new text.
std::pair<TextRange, TextRange> touchedLines(QStringView oldText, QStringView newText, qsizetype prefix,
                                             qsizetype suffix);

} // namespace IncrementalHighlightScope
