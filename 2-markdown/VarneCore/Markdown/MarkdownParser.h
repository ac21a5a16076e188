#pragma once

#include "VarneCore/Markdown/MarkdownNode.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// The GitHub-flavoured parse: cmark-gfm's tree as a MarkdownNode tree whose
// ranges are UTF-16 offsets into the parsed text.
namespace MarkdownParser {

// "table", "strikethrough", "tasklist", "autolink", in this order.
const QStringList &gfmExtensions();

// Parses `text` with the named cmark-gfm syntax extensions attached (unknown
// names are skipped) and, when `footnotes` is on, footnotes. Never fails: the
// answer is at least an empty document node.
MarkdownNode parse(const QString &text, const QStringList &extensions, bool footnotes);

// The subtree with every location moved by `offset`; breaks keep the position the parse gives
// them (none: 0, 0), so a moved tree reads as the parse of the longer text would.
MarkdownNode shiftedKeepingBreaks(const MarkdownNode &node, qsizetype offset);

// True when a pipe-table delimiter row in `text` would make the table
// extension produce far more cells than the text holds (each short row is
// padded to the header's column count). Such a text is parsed without tables.
bool tableWouldExplode(QStringView text);

// True when lines with very many cells would make the table extension's row reading, which is
// quadratic in a row's cells, take far longer than the text's size. Parsed without tables.
bool tableRowsWouldBeSlow(QStringView text);

// True when many "://", "www." or "@" inside long runs without white space would make the
// autolink extension, which reads on from each of them, take time quadratic in the run.
// Such a text is parsed without autolinks.
bool autolinksWouldBeSlow(QStringView text);

} // namespace MarkdownParser
