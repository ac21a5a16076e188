#pragma once

#include "Platform/TextRange.h"

#include <QString>

#include <iosfwd>
#include <optional>

// Re-wraps the plain top-level paragraphs at the selection to a line length, never breaking
// links, pictures, wiki links, tags, inline code, inline HTML or footnote references.
namespace MarkdownHardWrap {

struct Result {
    QString text;        // the whole new text
    TextRange selection; // the selection mapped into it
    bool operator==(const Result &) const = default;
};

inline constexpr int defaultColumn = 80;

// None for an empty text, a column below 10, no qualifying paragraph or no change. Line
// lengths count grapheme clusters.
std::optional<Result> apply(const QString &text, TextRange selection, int column = defaultColumn);

} // namespace MarkdownHardWrap

void PrintTo(const MarkdownHardWrap::Result &result, std::ostream *os);
