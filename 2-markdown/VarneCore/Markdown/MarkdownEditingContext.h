#pragma once

#include "VarneCore/Markdown/IncrementalHighlightScope.h"

#include "Platform/TextRange.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// What the editing rules ask about a caret location before they act.
namespace MarkdownEditingContext {

// Whether the location lies in a code block of the dialect tree, both ends of its range
// included. Query blocks and inline code do not count.
bool isCodeBlock(const QString &text, qsizetype location);

// The range of the innermost list that holds the location (its end excluded).
std::optional<TextRange> enclosingListRange(const QString &text, qsizetype location);

// The run of identical backticks or tildes opening a line trimmed of blanks, three or more,
// counted in characters: a mark combining with the last one makes that one a different character.
struct FenceRun {
    char16_t character = 0;
    qsizetype length = 0;
};
std::optional<FenceRun> fenceRun(QStringView trimmedLine);
// Whether a line trimmed of blanks is a fence line: a run and anything after it, or, for a line
// that closes a fence, the run alone.
bool isFenceLine(QStringView trimmedLine, bool closing = false);

// Whether the location's line lies inside a fence opened on an earlier line and not yet closed.
// A plain line scan without a parse, cheap enough for every keystroke.
bool isInsideFence(QStringView text, qsizetype location);

// The same answer for the successive texts of one editor: the lines that can open or close a
// fence are remembered and followed through each edit from its touched lines.
class FenceScan
{
public:
    // `edit`: how the text last asked about became this one, when the caller knows it.
    bool isInsideFence(const QString &text, qsizetype location, const std::optional<IncrementalHighlightScope::KnownEdit> &edit = {});
    const QString &lastText() const { return m_text; }

private:
    void follow(const QString &text, const std::optional<IncrementalHighlightScope::KnownEdit> &edit);
public:
    // A line that may open or close a fence: its start, its run, and whether the trimmed line is
    // nothing but the run (only such a line closes).
    struct Line {
        qsizetype start = 0;
        char16_t character = 0;
        qsizetype length = 0;
        bool bare = false;
    };

private:
    QString m_text;
    std::vector<Line> m_lines;
    bool m_valid = false;
};

} // namespace MarkdownEditingContext
