#pragma once

#include "VarneCore/Markdown/MarkdownNode.h"

#include "Platform/TextRange.h"

#include <QList>
#include <QString>

#include <functional>

class AttributeStore;

// What a selection in Write mode holds of the inline constructs (emphasis, strike, highlight,
// code, links, underline tags) that reach past its ends. Typed over, deleted or cut, such a
// selection keeps their hidden markers, so the writer's formatting around it stays whole and no
// marker shows; a cut takes the rest, the selection's text with its own constructs whole.
namespace SelectionMarks {

// The parse of the whole blocks around a range as the styling parsed them (link references
// resolved by the document's definitions): the stretch parsed, and its tree, node ranges indexing
// the whole text.
struct Parsed {
    TextRange range;
    MarkdownNode tree;
};
using Parse = std::function<Parsed(TextRange range)>;

// The hidden markers inside `selection` whose construct goes on outside it, in text order: an edit
// of the selection puts them back after what replaces it. Each construct's own markers, nested
// ones apart. Pure of the text and its styling (`attributes` covers `text` exactly); parses only
// the blocks that hold the selection's ends, with `parse` when given, else each paragraph alone.
QList<TextRange> keptRanges(TextRange selection, const QString &text, const AttributeStore &attributes,
                            const Parse &parse = {});
// Their text, joined.
QString kept(TextRange selection, const QString &text, const AttributeStore &attributes, const Parse &parse = {});
// The selection's text without them.
QString withoutKept(TextRange selection, const QString &text, const QList<TextRange> &kept);

} // namespace SelectionMarks
