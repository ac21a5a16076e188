#pragma once

#include "VarneEditorKit/Attributes/AttributeStore.h"

#include <QByteArray>
#include <QString>

// Writes an attributed text as an RTF document for other applications to paste: fonts (family,
// size, bold, italic), underline, strike-through, text colours, paragraphs, tabs and links (as
// hyperlink fields). Everything is 7-bit: "\", "{" and "}" are escaped and every other character
// outside ASCII is written as its UTF-16 units ("\uN?"). The counterpart of RTFReader.
namespace RTFWriter {

QByteArray write(const QString &text, const AttributeStore &attributes);

} // namespace RTFWriter
