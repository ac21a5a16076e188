/*
 * Parses numbered lines into items, gathers the items of one indent depth around a line, and
 * rewrites the numbers that are off. The renumbering first checks that the items other than the
 * edited one count up by one, so a list numbered by hand on purpose is left alone. It works on a
 * copy of the lines and reports none instead of an unchanged copy.
 */
#include "VarneCore/Editing/OrderedListRenumbering.h"

#include "EditingSupport.h"

#include "Platform/Regex.h"

namespace OrderedListRenumbering {

namespace {

using EditingSupport::leadingSpacesAndTabs;

const Regex &numberedMarker()
{
    // At least one blank must follow the delimiter, so «1.5 kg» and a bare «1.» are no items.
    static const Regex regex = Regex::shared(u"^(\\d+)([.)])[ \\t]+");
    return regex;
}

} // namespace

QString line(const Item &item, qint64 number)
{
    // One space follows the delimiter whatever stood there, so «3.   x» rewritten as number 4
    // becomes «4. x».
    return item.indent + QString::number(number) + item.delimiter + u' ' + item.rest;
}

std::optional<Item> item(qsizetype index, const QList<QString> &lines)
{
    if (index < 0 || index >= lines.size())
        return std::nullopt;
    const QString &line = lines[index];
    const qsizetype indent = leadingSpacesAndTabs(line);
    const QStringView rest = QStringView(line).sliced(indent);
    const std::optional<Regex::Match> match = numberedMarker().firstMatch(rest);
    if (!match)
        return std::nullopt;
    // \d takes any decimal digit; only ASCII digits that fit in 64 bits make a number.
    const QStringView digits = match->captured(rest, 1);
    const std::optional<qint64> number = EditingSupport::decimal64(digits);
    if (!number)
        return std::nullopt;
    const qsizetype delimiterAt = match->group(2).location;
    return Item{index, line.first(indent), *number, rest[delimiterAt], rest.sliced(match->range.end()).toString()};
}

QList<Item> run(qsizetype index, const QList<QString> &lines)
{
    const std::optional<Item> own = item(index, lines);
    if (!own)
        return {};
    const qsizetype depth = own->indent.size();
    // Blank and deeper lines continue the run, so nested lists and loose spacing do not cut it. At
    // the same depth only another item does, and a shallower line ends it. Depth counts
    // characters, a tab as one.
    const auto belongs = [&](qsizetype i) {
        const QString &line = lines[i];
        if (EditingSupport::isBlankSplitLine(line))
            return true;
        const qsizetype width = leadingSpacesAndTabs(line);
        if (width > depth)
            return true;
        return width == depth && item(i, lines).has_value();
    };
    qsizetype first = index;
    while (first > 0 && belongs(first - 1))
        --first;
    qsizetype last = index;
    while (last + 1 < lines.size() && belongs(last + 1))
        ++last;

    QList<Item> items;
    for (qsizetype i = first; i <= last; ++i) {
        // Deeper items were only passed over; they belong to another level.
        if (std::optional<Item> found = item(i, lines); found && found->indent.size() == depth)
            items.append(*found);
    }
    return items;
}

std::optional<QList<QString>> renumbered(const QList<QString> &lines, qsizetype line, std::optional<qsizetype> editedLine)
{
    const QList<Item> items = run(line, lines);
    if (items.size() < 2)
        return std::nullopt;

    QList<Item> others;
    for (const Item &candidate : items) {
        // The edited item may carry any number: 1, 2 (edited), 2, 3 leaves 1, 2, 3 and comes out
        // as 1, 2, 3, 4.
        if (!editedLine || candidate.line != *editedLine)
            others.append(candidate);
    }
    if (others.size() < 2)
        return std::nullopt;
    for (qsizetype k = 1; k < others.size(); ++k) {
        const std::optional<qint64> expected = EditingSupport::checkedAdd(others[k - 1].number, 1);
        if (!expected || others[k].number != *expected)
            return std::nullopt;
    }

    const qint64 start = items.first().number;
    // The last number must fit too; a run that would pass the largest 64-bit value stays as it is.
    if (!EditingSupport::checkedAdd(start, items.size() - 1))
        return std::nullopt;

    QList<QString> result = lines;
    bool changed = false;
    for (qsizetype k = 0; k < items.size(); ++k) {
        const Item &current = items[k];
        const qint64 number = start + k;
        if (current.number == number)
            continue;
        result[current.line] = OrderedListRenumbering::line(current, number);
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    return result;
}

} // namespace OrderedListRenumbering
