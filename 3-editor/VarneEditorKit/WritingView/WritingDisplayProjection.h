#pragma once

#include "VarneEditorKit/Attributes/AttributeStore.h"

#include "Platform/TextRange.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// A stretch of the rich writing view's text as a reader takes it in: hidden markers left out,
// what the layout draws in their place (footnote numbers, bullets and numbers, task boxes, callout
// glyphs, scene breaks) written out as text, and the view's own attribute keys dropped. Copy
// writes it as plain text and RTF; the spoken text is built on it too.
namespace WritingDisplayProjection {

struct Projection {
    QString text;
    AttributeStore attributes;
    // For each character of the projected range (by its offset from the range's start): where its
    // readable form begins in `text`, −1 for hidden characters that stand for nothing of their own.
    qsizetype rangeStart = 0;
    QList<qsizetype> locations;

    // Where the character at `offset` (an offset in the view's text) begins in `text`.
    std::optional<qsizetype> location(qsizetype offset) const;
};

// The projection of `range` of `text`; empty for an empty range or one outside the text.
Projection project(TextRange range, QStringView text, const AttributeStore &attributes);

// The projection's text with each object character whose view offset has a label replaced by that
// label; object characters without one stay.
QString plainText(const Projection &projection, const QHash<qsizetype, QString> &labels);

// `attributes` without the view's internal keys; fonts, colours, paragraph styles and links stay.
TextAttributes projectedAttributes(TextAttributes attributes);

// Read out in place of a hidden scene-break marker.
inline const QString sceneBreakText = QStringLiteral("Scene break");

} // namespace WritingDisplayProjection
