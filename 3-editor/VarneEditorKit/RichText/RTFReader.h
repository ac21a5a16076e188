#pragma once

#include "VarneEditorKit/Attributes/AttributeStore.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A small reader of the rich text format, enough for what editors put on the clipboard: text with
// bold and italic, paragraphs, line breaks and tabs, escaped and Unicode characters, and hyperlink
// fields. Everything else (fonts, colours, pictures, document information) is skipped.
//
// The input is untrusted: group nesting, binary lengths and character values are bounded, and
// nothing outside the data is ever read.
namespace RTFReader {

struct Document {
    QString text;
    // Every run carries a font (AttributeKey::font) whose bold and italic say the run's style;
    // link text carries AttributeKey::link with the field's address as a string.
    AttributeStore attributes;
};

// None when the data is not RTF (it must open with "{\rtf").
std::optional<Document> read(const QByteArray &data);

// Groups nested deeper than this are read as nothing.
inline constexpr int maxGroupDepth = 200;

} // namespace RTFReader
