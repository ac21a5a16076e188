#pragma once

#include <QString>

// Gives scanners that walk a text many times a well-formed copy once.
namespace NativeText {

// The same text, with every unpaired UTF-16 surrogate replaced by U+FFFD
// (as a round trip through UTF-8 would). A well-formed text is returned as
// it is, sharing its storage (no copy).
QString contiguous(const QString &text);

// A copy in storage with room for typing into it: the characters after the caret then move
// within the same storage instead of all of it being reallocated on the first key.
QString copyWithRoomToGrow(const QString &text);
// The text itself when its storage has that room (a file's text as read), such a copy otherwise.
QString withRoomToGrow(QString text);

} // namespace NativeText
