#pragma once

#include "Platform/TextRange.h"

#include <QString>
#include <QStringView>

class AttributeStore;

// What a selection in Write mode holds of the inline constructs (emphasis, strike, highlight,
// code, links) that reach past its ends. Typed over or deleted, such a selection keeps their hidden
// markers, so the writer's formatting around it stays whole and no marker shows. A cut moves
// the Markdown itself, so that pasting it back gives the text as it was.
namespace SelectionMarks {

// The hidden markers inside `selection` whose construct goes on outside it, in text order: an edit
// of the selection puts them back after what replaces it. Pure of the text and its styling
// (`attributes` covers `text` exactly); parses only the paragraphs that hold the selection's ends.
QString kept(TextRange selection, QStringView text, const AttributeStore &attributes);

} // namespace SelectionMarks
