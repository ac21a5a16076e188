/*
 * Turns the lines of a pie chart into a fully positioned scene. The lines are first reduced to a
 * title, a flag for showing values and a list of positive slices, whose sum then gives each share.
 * One walk over the slices adds a wedge, a swatch and a legend row for each, with the slice's
 * index as the colour of both wedge and swatch, so the legend matches the disc. The picture's size
 * comes last, since it depends on the widest row and on where the rows end.
 */
#include "MermaidReading/MermaidPie.h"

#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidText.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace MermaidPie {

namespace {

// An accepted slice: the value is finite and above zero, so the total that shares are divided by
// is never zero.
struct Slice {
    QString label;
    double value;
};

// The margin of 16 plus the radius puts the centre at 102. The disc ends at 188, the swatches, 11
// wide, run from 216 to 227, and the text starts at 234.
constexpr double radius = 86;
constexpr double centreX = 102;
constexpr double swatchX = 216;
constexpr double legendX = 234;

// A number too large for a double fails here as out of range, and scene() then leaves that slice
// out.
std::optional<double> decimal(QStringView digits)
{
    const QByteArray latin = digits.toLatin1();
    double value = 0;
    const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (result.ec != std::errc() || result.ptr != latin.constData() + latin.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString formatted(double value, std::chars_format format, int precision)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return result.ec == std::errc() ? QString::fromLatin1(buffer, result.ptr - buffer) : QString();
}

QString valueText(double value)
{
    // Whole numbers below 1e12 are written in full: 1234567 stays so, where six significant digits
    // would give 1.23457e+06.
    if (value == std::round(value) && std::abs(value) < 1e12)
        return formatted(std::round(value), std::chars_format::fixed, 0);
    return formatted(value, std::chars_format::general, 6); // as "%g"
}

QString percentageText(double percentage)
{
    if (percentage < 10)
        return formatted(percentage, std::chars_format::fixed, 1);
    // Rounded before printing: 12.5 gives 13, while to_chars alone would take the tie to the even
    // 12.
    return formatted(std::round(percentage), std::chars_format::fixed, 0);
}

} // namespace

std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style)
{
    if (lines.isEmpty())
        return std::nullopt;
    // Accepts 2.5 and .5 but neither 5. nor a signed number; a line that fails to match is passed
    // over.
    static const Regex slicePattern = Regex::shared(uR"re(^\s*"([^"]*)"\s*:\s*([0-9]*\.?[0-9]+)\s*$)re");

    QString title;
    bool showData = false;
    const QString &keywordLine = lines.first();
    if (keywordLine.contains(u"showData", Qt::CaseInsensitive))
        showData = true;
    if (const qsizetype at = keywordLine.indexOf(u"title "); at >= 0)
        title = trimmed(QStringView(keywordLine).mid(at + 6));

    QList<Slice> slices;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = trimmed(lines[i]);
        const QString lower = TextCompare::lowercased(line);
        if (lower.startsWith(u"title ")) {
            // A later title line replaces an earlier one, including one on the keyword line.
            title = trimmed(QStringView(line).mid(6));
        } else if (lower == u"showdata") {
            showData = true;
        } else if (const auto match = slicePattern.firstMatch(line)) {
            const auto value = decimal(match->captured(line, 2));
            if (value && *value > 0)
                slices.append({match->captured(line, 1).toString(), *value});
        }
    }
    if (slices.isEmpty())
        return std::nullopt;

    double total = 0;
    for (const Slice &slice : slices)
        total += slice.value;
    const MermaidFont font = MermaidFont::regular(style.fontSize);
    const double lineHeight = MermaidText::lineHeight(font);

    MermaidScene scene;
    double cy = 102;
    if (!title.isEmpty()) {
        cy = lineHeight + 12 + 16 + radius;
        MermaidScene::Label heading;
        heading.text = title;
        heading.origin = {16, 16};
        heading.bold = true;
        heading.alignment = MermaidScene::Label::Alignment::left;
        scene.labels.append(heading);
    }

    // The legend is centred on the pie's centre, but never starts above the pie's top: with many
    // slices its first rows would otherwise leave the picture (or run into the title).
    const double rowStep = lineHeight + 6;
    double rowTop = std::max(cy - double(slices.size()) * rowStep / 2, cy - radius);
    // Minus a quarter turn is twelve o'clock; y grows downwards, so rising angles go clockwise. A
    // first slice of 1 in 4 ends at angle 0, three o'clock.
    double angle = -std::numbers::pi / 2;
    double widest = 0;
    for (qsizetype i = 0; i < slices.size(); ++i) {
        const Slice &slice = slices[i];
        const double sweep = slice.value / total * 2 * std::numbers::pi;
        scene.wedges.append({{centreX, cy}, radius, angle, angle + sweep, int(i)});
        angle += sweep;

        QString legend = slice.label;
        if (showData)
            legend += u" ["_qs + valueText(slice.value) + u']';
        legend += u"  "_qs + percentageText(slice.value / total * 100) + u'%';
        MermaidScene::Box swatch;
        swatch.frame = {swatchX, rowTop + 3, 11, 11};
        swatch.shape = MermaidScene::Shape::rectangle;
        swatch.fillIndex = int(i);
        scene.boxes.append(swatch);
        MermaidScene::Label row;
        row.text = legend;
        row.origin = {legendX, rowTop};
        row.alignment = MermaidScene::Label::Alignment::left;
        scene.labels.append(row);
        rowTop += rowStep;
        widest = std::max(widest, MermaidText::size(legend, font).width());
    }
    // A title wider than the pie and its legend widens the picture.
    const double titleRight = title.isEmpty() ? 0 : 16 + MermaidText::size(title, MermaidFont::bold(style.fontSize)).width();
    // rowTop now stands one step below the last row's top, so a legend longer than the disc sets
    // the height.
    scene.size = {std::ceil(std::max(legendX + widest, titleRight) + 16), std::ceil(std::max(cy + radius, rowTop) + 16)};
    return scene;
}

} // namespace MermaidPie
