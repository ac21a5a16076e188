/*
 * Turns an attribute store and its text into a listing that tests can compare as a string. dump()
 * walks the store's runs, filters their keys, has value() turn what remains into text, joins
 * neighbours that now read the same, and then prints the lines. value() picks a small formatter by
 * the type held in the variant. visibleText() stands apart and asks the store about one position
 * at a time. The store is read here, not changed.
 */
#include "AttributeDump.h"

#include "VarneEditorKit/Attributes/TableRowGeometry.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "Platform/FontPoints.h"

#include <QFont>
#include <QUrl>

namespace AttributeDump {

namespace {

QString number(double value)
{
    // Ten significant digits without trailing zeros: 34.0 prints as 34 and 20.8 as 20.8, so the
    // rounding noise of doubles stays out of the dumps.
    return QString::number(value, 'g', 10);
}

QString colour(const QColor &colour, const Options &options)
{
    // The first exact match wins, alpha included, so a half-transparent variant of a named colour
    // still prints as rgba(…).
    for (const auto &[known, name] : options.colourNames) {
        if (known.rgba64() == colour.rgba64())
            return name;
    }
    if (!colour.isValid())
        return QStringLiteral("invalid colour");
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(QString::number(colour.alphaF(), 'g', 3));
}

QString weightName(int weight)
{
    switch (weight) {
    case QFont::Thin: return QStringLiteral("thin");
    case QFont::ExtraLight: return QStringLiteral("extralight");
    case QFont::Light: return QStringLiteral("light");
    // The empty name makes font() leave the weight out, so a regular font reads "DejaVu Sans
    // 15pt".
    case QFont::Normal: return QString();
    case QFont::Medium: return QStringLiteral("medium");
    case QFont::DemiBold: return QStringLiteral("semibold");
    case QFont::Bold: return QStringLiteral("bold");
    case QFont::ExtraBold: return QStringLiteral("extrabold");
    case QFont::Black: return QStringLiteral("black");
    default: return QStringLiteral("weight%1").arg(weight);
    }
}

QString font(const QFont &font)
{
    QStringList parts{font.families().join(u','), number(FontPoints::points(font)) + QStringLiteral("pt")};
    if (const QString weight = weightName(font.weight()); !weight.isEmpty())
        parts.append(weight);
    if (font.italic())
        parts.append(QStringLiteral("italic"));
    return parts.join(u' ');
}

QString paragraph(const ParagraphStyle &style)
{
    QStringList parts;
    // Zeros are skipped to keep the line short, so a style whose numbers are all zero and whose
    // alignment is natural prints as {}.
    const auto add = [&](const char *name, double value) {
        if (value != 0)
            parts.append(QStringLiteral("%1 %2").arg(QLatin1StringView(name), number(value)));
    };
    // The order of these calls is the order in the dump: before 34, after 6 and lineSpacing 3
    // print as {lineSpacing 3, before 34, after 6}. Reordering them changes the expected strings.
    add("firstLineHeadIndent", style.firstLineHeadIndent);
    add("headIndent", style.headIndent);
    add("tailIndent", style.tailIndent);
    add("lineSpacing", style.lineSpacing);
    add("before", style.paragraphSpacingBefore);
    add("after", style.paragraphSpacing);
    add("minimumLineHeight", style.minimumLineHeight);
    add("maximumLineHeight", style.maximumLineHeight);
    add("lineHeightMultiple", style.lineHeightMultiple);
    add("hyphenationFactor", style.hyphenationFactor);
    // Printed as the enumerator's number, so renumbering Alignment changes the dumps.
    if (style.alignment != ParagraphStyle::Alignment::natural)
        parts.append(QStringLiteral("alignment %1").arg(int(style.alignment)));
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

QString tableRow(const TableRowGeometry &row, const Options &options)
{
    QStringList dividers;
    for (double x : row.dividers)
        dividers.append(number(x));
    QStringList parts{QStringLiteral("dividers [%1]").arg(dividers.join(u' ')), QStringLiteral("width ") + number(row.width)};
    // The flags appear when set, while dividers, width and colour are printed for every row.
    if (row.isFirst)
        parts.append(QStringLiteral("first"));
    if (row.isLast)
        parts.append(QStringLiteral("last"));
    if (row.isHeader)
        parts.append(QStringLiteral("header"));
    parts.append(colour(row.colour, options));
    return QStringLiteral("TableRow{%1}").arg(parts.join(QStringLiteral(", ")));
}

QString excerpt(const QString &text, TextRange range)
{
    // sliced() needs a range inside the text; dump() checks the end before it calls this.
    QString shown = text.sliced(range.location, range.length);
    // A raw line ending would split the run over two lines of the dump. Each replacement is one
    // character for one, so the excerpt keeps the run's length.
    shown.replace(u'\n', u'⏎');
    shown.replace(u'\r', u'␍');
    shown.replace(u'\t', u'⇥');
    return u'"' + shown + u'"';
}

} // namespace

QString value(const QVariant &v, const Options &options)
{
    // The built-in types have constant ids and fit a switch; the editor's own types get theirs at
    // run time and are compared by meta type below.
    switch (v.metaType().id()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::LongLong: return QString::number(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return number(v.toDouble());
    case QMetaType::QString: return u'"' + v.toString() + u'"';
    case QMetaType::QColor: return colour(v.value<QColor>(), options);
    case QMetaType::QFont: return font(v.value<QFont>());
    case QMetaType::QUrl: return v.toUrl().toString(QUrl::FullyEncoded);
    default: break;
    }
    if (v.metaType() == QMetaType::fromType<ParagraphStyle>())
        return paragraph(v.value<ParagraphStyle>());
    if (v.metaType() == QMetaType::fromType<TableRowGeometry>())
        return tableRow(v.value<TableRowGeometry>(), options);
    // Only the type's name is shown, so two different values of such a type print alike and dump()
    // may join their runs.
    return QString::fromLatin1(v.metaType().name());
}

QString dump(const AttributeStore &store, const QString &text, const Options &options)
{
    struct Line {
        TextRange range;
        QStringList entries;
    };
    QList<Line> lines;
    store.enumerateAttributes({0, store.length()}, [&](const TextAttributes &attributes, TextRange range) {
        QStringList entries;
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
            // Both filters apply: a key named in both lists is left out.
            if (!options.onlyKeys.isEmpty() && !options.onlyKeys.contains(it.key()))
                continue;
            if (options.ignoredKeys.contains(it.key()))
                continue;
            entries.append(it.key() + u'=' + value(it.value(), options));
        }
        // Compares the printed entries, not the attributes, so runs that differ in a filtered key
        // become one: [0,3) and [3,5) that differ only in an ignored key print as [0,5).
        if (!lines.isEmpty() && lines.last().entries == entries && lines.last().range.end() == range.location)
            lines.last().range.length += range.length;
        else
            lines.append({range, entries});
        return true;
    });

    QString out;
    for (const Line &line : lines) {
        if (line.entries.isEmpty() && !options.showEmptyRuns)
            continue;
        out += QStringLiteral("[%1,%2)").arg(line.range.location).arg(line.range.end());
        // The store may be longer than the text passed in; a run that reaches past the text is
        // printed without its excerpt.
        if (options.showText && line.range.end() <= text.size())
            out += u' ' + excerpt(text, line.range);
        if (!line.entries.isEmpty())
            out += u' ' + line.entries.join(QStringLiteral("; "));
        out += u'\n';
    }
    return out;
}

QString visibleText(const AttributeStore &store, const QString &text)
{
    QString visible;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The marker's presence counts, whatever its value. With both pairs of asterisks marked,
        // "**bold**" gives "bold".
        if (!store.has(TextAttributeKey::varneHiddenMarker, i))
            visible += text[i];
    }
    return visible;
}

} // namespace AttributeDump
