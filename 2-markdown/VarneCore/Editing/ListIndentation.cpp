/*
 * Moves a single list item between nesting levels by rewriting its line in a copy of the
 * document's lines. Parsing a line into indentation and marker is the base step: both moves and
 * the Backspace decision start from it and give up when the line holds no item. Going deeper takes
 * the new indentation from an item above in the same list, while going shallower takes both
 * indentation and marker style from the item it leaves. Numbers of neighbouring items are not
 * touched here; the list editing rules renumber the result afterwards.
 */
#include "VarneCore/Editing/ListIndentation.h"

#include "EditingSupport.h"
#include "VarneCore/Markdown/MarkdownEditingContext.h"

#include "Platform/CharacterClass.h"
#include "Platform/Regex.h"

#include <ostream>

namespace ListIndentation {

namespace {

using EditingSupport::isBlankSplitLine;
using EditingSupport::leadingSpacesAndTabs;

const Regex &orderedMarker()
{
    // The whitespace after the delimiter is required, so "1.5 litres" is not taken for an item.
    static const Regex regex = Regex::shared(u"^\\d+[.)][ \\t]+");
    return regex;
}

const Regex &bulletMarker()
{
    static const Regex regex = Regex::shared(u"^[-*+][ \\t]+");
    return regex;
}

// The UTF-16 length of the leading characters the platform classes as numbers.
qsizetype numberPrefixLength(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = CharacterClass::codePointAt(text, i);
        if (!CharacterClass::isNumber(c))
            break;
        // Steps by whole code points, so a digit stored as a surrogate pair is never cut in half.
        i += CharacterClass::utf16Length(c);
    }
    return i;
}

bool isValidIndex(const QList<QString> &lines, qsizetype index) { return index >= 0 && index < lines.size(); }

} // namespace

std::optional<Marker> marker(QStringView line)
{
    const qsizetype indent = leadingSpacesAndTabs(line);
    const QStringView rest = line.sliced(indent);
    std::optional<Regex::Match> match = orderedMarker().firstMatch(rest);
    if (!match)
        match = bulletMarker().firstMatch(rest);
    if (!match)
        return std::nullopt;
    // The text keeps its trailing spaces, so the two sizes add up to the column where the content
    // starts: "  - a" gives 2 + 2 = 4. Column checks and marker removal depend on that sum.
    return Marker{line.first(indent).toString(), rest.sliced(match->range.location, match->range.length).toString()};
}

std::optional<QString> markerRemoved(QStringView line)
{
    const std::optional<Marker> found = marker(line);
    if (!found)
        return std::nullopt;
    return line.sliced(found->indent.size() + found->text.size()).toString();
}

std::optional<Marker> parent(qsizetype index, const QList<QString> &lines, qsizetype earliestLine)
{
    if (!isValidIndex(lines, index))
        return std::nullopt;
    const std::optional<Marker> own = marker(lines[index]);
    if (!own)
        return std::nullopt;
    const qsizetype depth = own->indent.size();
    for (qsizetype i = index - 1; i >= std::max<qsizetype>(earliestLine, 0); --i) {
        const QString &line = lines[i];
        if (isBlankSplitLine(line))
            continue;
        const qsizetype width = leadingSpacesAndTabs(line);
        // Equal width counts, so an item's previous sibling can be the one it hangs under when it
        // moves deeper. Deeper lines are passed over.
        if (width <= depth) {
            if (const std::optional<Marker> found = marker(line))
                return found;
        }
        // Shallower plain text cuts the item off from items further up: with "- a", "text", "  -
        // b", the search from b stops at "text" and finds none.
        if (width < depth)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QList<QString>> indented(const QList<QString> &lines, qsizetype line)
{
    if (!isValidIndex(lines, line))
        return std::nullopt;
    const std::optional<Marker> own = marker(lines[line]);
    if (!own)
        return std::nullopt;

    const QString joined = lines.join(u'\n');
    qsizetype markerPosition = own->indent.size();
    // The extra 1 stands for the line feed that the join puts back after each line.
    for (qsizetype i = 0; i < line; ++i)
        markerPosition += lines[i].size() + 1;
    const std::optional<TextRange> list = MarkdownEditingContext::enclosingListRange(joined, markerPosition);
    if (!list)
        return std::nullopt;
    // Line feeds before the list's start give its first line's index. Searching no higher keeps
    // the item from hanging under one that belongs to an earlier list.
    const qsizetype earliestLine = QStringView(joined).first(std::clamp<qsizetype>(list->location, 0, joined.size())).count(u'\n');

    const std::optional<Marker> above = parent(line, lines, earliestLine);
    if (!above)
        return std::nullopt;
    // Lines the item up with the content above it: under "12. a" it gets four spaces, under "- a"
    // two.
    const QString newIndent = above->indent + QString(above->text.size(), u' ');
    if (own->indent.size() >= newIndent.size())
        return std::nullopt;
    QList<QString> result = lines;
    // Only this line changes; items nested below it keep their indentation.
    result[line] = newIndent + result[line].sliced(own->indent.size());
    return result;
}

std::optional<QList<QString>> outdented(const QList<QString> &lines, qsizetype line)
{
    if (!isValidIndex(lines, line))
        return std::nullopt;
    const std::optional<Marker> own = marker(lines[line]);
    if (!own || own->indent.isEmpty())
        return std::nullopt;
    const qsizetype depth = own->indent.size();

    std::optional<qsizetype> parentLine;
    // The nearest non-blank line that is strictly shallower decides. If it is not an item, or
    // there is none, the item goes to the margin with its marker unchanged.
    for (qsizetype i = line - 1; i >= 0; --i) {
        const QString &candidate = lines[i];
        if (isBlankSplitLine(candidate))
            continue;
        const qsizetype width = leadingSpacesAndTabs(candidate);
        if (width < depth) {
            if (marker(candidate))
                parentLine = i;
            break;
        }
    }

    QString newIndent;
    std::optional<Marker> parentMarker;
    if (parentLine) {
        newIndent = lines[*parentLine].first(leadingSpacesAndTabs(lines[*parentLine]));
        parentMarker = marker(lines[*parentLine]);
    }
    QList<QString> result = lines;
    // The item becomes a sibling of its former parent: "   - b" below "2. a" turns into "3. b".
    result[line] = newIndent + adopted(own->text, parentMarker) + lines[line].sliced(own->indent.size() + own->text.size());
    return result;
}

QString adopted(const QString &markerText, const std::optional<Marker> &parent)
{
    if (!parent)
        return markerText;
    const qsizetype parentDigits = numberPrefixLength(parent->text);
    const bool numbered = numberPrefixLength(markerText) > 0;
    if (parentDigits > 0) {
        if (numbered)
            return markerText;
        // A parent numbered with the largest 64-bit value has no next number: keep the marker.
        const std::optional<qint64> number = EditingSupport::decimal64(QStringView(parent->text).first(parentDigits));
        const std::optional<qint64> next = number ? EditingSupport::checkedAdd(*number, 1) : std::nullopt;
        if (!next || parentDigits >= parent->text.size())
            return markerText;
        // Reuses the parent's delimiter, so a bullet leaving "4) " becomes "5) ".
        return QString::number(*next) + parent->text[parentDigits] + u' ';
    }
    // A numbered item joining a bullet list takes that bullet, "1. " under "* " becoming "* ".
    // Between two bullets the item's own character stays.
    if (numbered && !parent->text.isEmpty())
        return parent->text.first(1) + u' ';
    return markerText;
}

std::optional<BackspaceOutcome> backspace(const QList<QString> &lines, qsizetype line, qsizetype column)
{
    if (!isValidIndex(lines, line))
        return std::nullopt;
    const std::optional<Marker> own = marker(lines[line]);
    if (!own)
        return std::nullopt;
    // Anywhere but directly after the marker the key is declined: for "  - a" only column 4
    // passes.
    if (column != own->indent.size() + own->text.size())
        return std::nullopt;
    return own->indent.isEmpty() ? BackspaceOutcome::removeMarker : BackspaceOutcome::outdent;
}

void PrintTo(const Marker &marker, std::ostream *os)
{
    *os << "{indent: \"" << marker.indent.toStdString() << "\", text: \"" << marker.text.toStdString() << "\"}";
}

} // namespace ListIndentation
