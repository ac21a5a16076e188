#pragma once

#include "VarneEditorKit/Attributes/AttributeStore.h"

#include "Platform/TextRange.h"

#include <QString>
#include <QStringView>

#include <optional>

// The editor's text as a reader should hear it while markers are hidden: hidden markers are left
// out, and what the layout draws in their place is spoken instead (footnote numbers, callout
// titles, list bullets and numbers, empty-block placeholders, "Divider" for a rule).
namespace EditorAccessibilityProjection {

struct Projected {
    QString text;
    // The visible characters keep their attributes; the spoken stand-ins carry none.
    AttributeStore attributes;
};

// None when the range is not inside the text.
std::optional<Projected> attributedString(TextRange range, QStringView text, const AttributeStore &attributes);
std::optional<QString> string(TextRange range, QStringView text, const AttributeStore &attributes);

// Where each source position lands in the projection of the whole text (size text.size() + 1):
// a hidden character maps to the projected position after what stands in for its run.
QList<qsizetype> offsetMap(QStringView text, const AttributeStore &attributes);

} // namespace EditorAccessibilityProjection
