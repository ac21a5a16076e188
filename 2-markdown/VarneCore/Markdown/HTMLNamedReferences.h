#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// HTML's named character references, every one a browser knows (HTMLNamedReferenceTable.cpp,
// written by tools/generate-named-references), and character references decoded as a browser
// decodes them in an attribute's value.
namespace HTMLNamedReferences {

struct Reference {
    const char *name;    // without the "&", with the ";" where the name has one
    char16_t units[2];   // its characters in UTF-16; a second unit of 0 is none
};

// Sorted by name, byte by byte.
const std::array<Reference, 2231> &table();

// The longest name of the table that `text` (what follows an "&") starts with.
const Reference *longestAt(QStringView text);

// An attribute value as a browser reads it: every named, decimal and hexadecimal reference
// decoded, with the exceptions HTML keeps for attributes (a name without ";" followed by "=" or
// a letter or digit stays as written).
QString decodedAttributeValue(QStringView value);

} // namespace HTMLNamedReferences
