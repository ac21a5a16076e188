#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

// Finds LaTeX math in Markdown text by its delimiters: "$$…$$" and "\[…\]" are display math,
// "$…$" and "\(…\)" inline math. Works on the plain text, not on a parsed tree; positions are
// UTF-16 offsets into the text given.
namespace MarkdownMathSyntax {

struct Span {
    TextRange range;  // the whole match, delimiters included
    QString latex;    // the content, trimmed of white space and line breaks; never empty
    bool isDisplay = false;

    friend bool operator==(const Span &, const Span &) = default;
};

// Every math span of the text, ordered by location.
QList<Span> spans(QStringView text);

// What "open(.+?)close" matches, in order, found in linear time; `acrossLines` as the dot
// matching line breaks. `content` is the group between the delimiters.
struct DelimitedMatch {
    TextRange range;
    TextRange content;
    friend bool operator==(const DelimitedMatch &, const DelimitedMatch &) = default;
};
QList<DelimitedMatch> delimitedMatches(QStringView text, QStringView open, QStringView close, bool acrossLines);

// Whether the span stands on lines of its own: it covers more than one line, only spaces and
// tabs come before it on its first line and only white space after it on its last line.
bool ownsItsLines(TextRange range, QStringView text);

// Whether a display formula is set apart as a block: on its first line only blanks and quote or
// list markers come before it, and only white space after it on its last line. One with text
// beside it stands in its line, typeset as display math, on every road.
bool standsApart(TextRange range, QStringView text);

// Whether the text holds one of the characters that mark LaTeX: \ ^ _ { } = + < >
bool hasLatexSignal(QStringView text);

} // namespace MarkdownMathSyntax
