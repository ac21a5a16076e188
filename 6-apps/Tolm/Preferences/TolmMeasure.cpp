/*
 * Computes the text column in points. A measure gives a line length, nominalWidth scales it by
 * face and font size, and columnWidth or focusColumnWidth then limits the result. Full has no line
 * length, and that empty value passes through nominalWidth, so the limit itself becomes the width.
 */
#include "Tolm/Preferences/TolmMeasure.h"

#include <algorithm>
#include <cmath>

std::optional<TolmMeasure> TolmMeasure::fromRaw(QStringView raw)
{
    for (TolmMeasure measure : allCases()) {
        if (raw == measure.rawValue())
            return measure;
    }
    return std::nullopt;
}

QList<TolmMeasure> TolmMeasure::allCases()
{
    return {narrow, normal, wide, full};
}

QString TolmMeasure::rawValue() const
{
    switch (value) {
    case narrow: return QStringLiteral("narrow");
    case normal: return QStringLiteral("normal");
    case wide: return QStringLiteral("wide");
    case full: return QStringLiteral("full");
    }
    return {};
}

std::optional<int> TolmMeasure::lineLength() const
{
    switch (value) {
    case narrow: return 54;
    case normal: return 68;
    case wide: return 88;
    case full: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> TolmMeasure::nominalWidth(double widthFactor, double size) const
{
    const auto n = lineLength();
    if (!n)
        return std::nullopt;
    // Normal at factor 1 and size 15 gives 512; narrow gives 54 ÷ 68 × 512 = 406.6, rounded to
    // 407.
    return std::round(widthFactor * (double(*n) / 68.0) * (size / 15.0) * 512.0);
}

double TolmMeasure::columnWidth(double viewWidth, double widthFactor, double size) const
{
    // The 48 is two of the smallest insets, 24 a side. A view 600 wide leaves 552, so a W of 512
    // fits and is inset by 44; a view 400 wide cuts the column to 352 with insets of 24.
    const double available = std::max(viewWidth - 48, 120.0);
    const auto w = nominalWidth(widthFactor, size);
    return w ? std::min(available, *w) : available;
}

double TolmMeasure::horizontalInset(double viewWidth, double column)
{
    return std::max(24.0, (viewWidth - column) / 2);
}

double TolmMeasure::focusColumnWidth(double widthFactor, double size) const
{
    const auto w = nominalWidth(widthFactor, size);
    return w ? std::min(*w, focusWidthLimit) : focusWidthLimit;
}
