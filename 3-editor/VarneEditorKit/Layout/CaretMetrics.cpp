/*
 * Folds the fonts over a text range into one highest ascent and one deepest descent, measuring the
 * fallback font where a run has none.
 */
#include "VarneEditorKit/Layout/CaretMetrics.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"

#include <QFontMetricsF>
#include <algorithm>

namespace CaretMetrics {

std::optional<Line> line(const AttributeStore &storage, TextRange range, const QFont &fallback)
{
    const auto clipped = range.intersection(TextRange{0, storage.length()});
    if (!clipped || clipped->isEmpty())
        return std::nullopt;
    double ascender = 0;
    double descender = 0; // negative below the baseline
    storage.enumerateAttribute(AttributeKey::font, *clipped, [&](const QVariant &value, TextRange) {
        const QFont font = value.metaType() == QMetaType::fromType<QFont>() ? value.value<QFont>() : fallback;
        const QFontMetricsF metrics(font);
        ascender = std::max(ascender, metrics.ascent());
        descender = std::min(descender, -metrics.descent());
        return true;
    });
    // The descender is negative, so subtracting adds it: ascents 12 and 10 with descents 3 and 5
    // give 12 + 5 = 17.
    const double height = ascender - descender;
    if (height <= 0)
        return std::nullopt;
    return Line{ascender, height};
}

}
