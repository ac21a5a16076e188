#pragma once

#include "VarneCore/Markdown/MarkdownNode.h"

#include <QString>
#include <QStringView>
#include <functional>

// The parse of a text holding very long paragraphs, kept linear. cmark-gfm 0.29.0.gfm.6's inline
// parser takes time far beyond linear on one long paragraph mixing emphasis and links (1.6 MB:
// 25 s), so a top-level paragraph longer than a piece is parsed in pieces cut where a new line or
// word begins with a letter, preferably where the marks and brackets before the cut are
// balanced: each piece is a paragraph of its own, and their inline nodes, moved to their places,
// become the paragraph's children. Only what spans a cut reads differently (its marks as text).
//
// The block structure comes from a parse of the text with the inline marks of the long runs made
// plain letters (same length, so every offset holds): blocks never depend on them.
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
// with each top-level paragraph longer than `length` parsed in pieces of about `piece`. The
// text's link reference and footnote definitions (when they are not too long) go with each piece
// that may use them.
MarkdownNode parse(const QString &text, const std::function<MarkdownNode(const QString &)> &parseWhole,
                   qsizetype length = longParagraph, qsizetype piece = pieceLength);

} // namespace MarkdownLongParagraphs
