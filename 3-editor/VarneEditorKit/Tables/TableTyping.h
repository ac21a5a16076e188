#pragma once

#include <QString>

#include <optional>

class AttributeStore;

// A pipe typed inside a table row becomes an escaped pipe, literal cell text rather than a new
// cell boundary. Table rows are found by the row attribute the styling writes.
namespace TableTyping {

// The text to insert instead of `typed` at `at`; none to insert it unchanged.
std::optional<QString> replacement(const QString &typed, qsizetype at, const QString &text,
                                   const AttributeStore &attributes);

} // namespace TableTyping
