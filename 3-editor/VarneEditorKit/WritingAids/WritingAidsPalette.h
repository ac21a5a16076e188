#pragma once

#include "WritingAids/WritingAidCategory.h"

#include <QColor>
#include <QHash>

// The colours of the writing-aid marks, derived from a page's colours.
struct WritingAidsPalette {
    QColor removable; // strike-throughs, and wherever another colour is missing
    QHash<WritingAidCategory, QColor> underline;
    QHash<SentenceBand, QColor> tint;

    // Underlines: system hues moved 15 % toward the ink; tints: the page moved a little toward a
    // hue per sentence band.
    static WritingAidsPalette make(const QColor &page, const QColor &ink, const QColor &accent, const QColor &quiet);
    // From the application's widget palette, made once.
    static const WritingAidsPalette &standard();

    QColor underlineColour(WritingAidCategory category) const { return underline.value(category, removable); }
    bool operator==(const WritingAidsPalette &) const = default;
};
