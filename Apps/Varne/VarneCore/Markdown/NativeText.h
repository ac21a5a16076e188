#pragma once

#include <QString>

// Gives scanners that walk a text many times a well-formed copy once.
namespace NativeText {

// The same text, with every unpaired UTF-16 surrogate replaced by U+FFFD
// (as a round trip through UTF-8 would). A well-formed text is returned as
// it is, sharing its storage (no copy).
QString contiguous(const QString &text);

} // namespace NativeText
