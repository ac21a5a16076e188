#pragma once

#include "Platform/TextRange.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <iosfwd>
#include <optional>

// The ranges of a Markdown text that prose checks skip, and those that are not sentences.
namespace ProseExclusions {

struct Options {
    bool excludeBlockquotes = false; // skip block quotes and callouts whole
    bool operator==(const Options &) const = default;
};

// Neither list is sorted or merged; a position is excluded when any range covers it.
struct Result {
    QList<TextRange> excluded;               // skipped by every check
    QList<TextRange> sentenceLengthExcluded; // headings and table rows
    bool operator==(const Result &) const = default;
};

// Front matter, code, HTML, pictures, wiki links, tags, query blocks, footnotes, link
// destinations, bare addresses, then the caller's `extra` ranges.
Result ranges(const QString &text, const Options &options, const QList<TextRange> &extra = {});

// The front-matter block at the very start of the text, closing line and its terminator
// included; the closing line must start within the first 65,536 units.
std::optional<TextRange> frontmatterRange(QStringView text);
// How long that block is, 0 without one; and the text after it, where a page's body starts.
qsizetype frontmatterLength(QStringView text);
QString withoutFrontmatter(const QString &text);

// Opening line -> the lines that close it: "---" by "---" or "...", "+++" by "+++".
const QHash<QString, QSet<QString>> &frontmatterClosers();

// The lines that close the front matter the text opens, when it opens one: its first three
// units are "---" or "+++" and its first line is exactly those, less spaces, tabs and line
// breaks at its end (an indented "---" opens nothing). Every road that finds front matter
// asks this, closed (frontmatterRange) or still being typed.
const QSet<QString> *frontmatterOpening(QStringView text);
// A line of the front matter trimmed as the opening and closing lines are compared.
QStringView frontmatterLine(QStringView line);

} // namespace ProseExclusions

void PrintTo(const ProseExclusions::Result &result, std::ostream *os);
