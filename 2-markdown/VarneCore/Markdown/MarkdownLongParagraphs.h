#pragma once

#include "VarneCore/Markdown/MarkdownNode.h"

#include <QString>
#include <QStringView>
#include <functional>

// The parse of a text holding very long paragraphs, kept linear. cmark-gfm 0.29.0.gfm.6's inline
// parser takes time far beyond linear on one long paragraph mixing emphasis and links (1.6 MB:
// 25 s), so a paragraph longer than a piece, wherever it stands (list items and block quotes
// too), has its inlines parsed in pieces: its content (each line past its container markers) is
// cut where a new line or word begins with a letter and the marks before look closed; a piece
// that still leaves a construct open goes on to a later cut (up to four pieces' length), so what
// spans a cut is read whole. The pieces' nodes, moved to their places, become the paragraph's.
//
// The blocks come from parses of the text with the costly marks of the long stretches made plain
// letters (same length, so every offset holds): blocks never depend on them.
namespace MarkdownLongParagraphs {

// A top-level paragraph longer than this (UTF-16 units) is parsed in pieces about `pieceLength`
// long: shorter ones, all that people write, are parsed whole.
constexpr qsizetype longParagraph = 64 * 1024;
constexpr qsizetype pieceLength = 16 * 1024;

// Whether `text` needs the parse in pieces: a run of non-blank lines longer than `length` with
// many inline marks in it (few read in linear time whatever the length), and no parse in pieces
// under way on this thread (the pieces' own parses are whole).
bool needed(QStringView text, qsizetype length = longParagraph);

// The parse of `text` by `parseWhole` (the one parser, which calls back here through `needed`),
// with each paragraph longer than `length` parsed in pieces of about `piece`. The
// text's link reference and footnote definitions (when they are not too long) go with each piece
// that may use them.
MarkdownNode parse(const QString &text, const std::function<MarkdownNode(const QString &)> &parseWhole,
                   qsizetype length = longParagraph, qsizetype piece = pieceLength);

} // namespace MarkdownLongParagraphs
