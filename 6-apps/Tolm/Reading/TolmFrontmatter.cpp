/*
 * Takes the block found by the detector apart into lines, without its delimiters and blank lines.
 * title() searches that same list, so text below the block is not looked at.
 */
#include "Tolm/Reading/TolmFrontmatter.h"

#include "VarneCore/Editing/ProseExclusions.h"

#include "Platform/TextTrim.h"

namespace TolmFrontmatter {

QStringList lines(const QString &text)
{
    const std::optional<TextRange> range = ProseExclusions::frontmatterRange(text);
    if (!range)
        return {};
    const QStringView block = QStringView(text).sliced(range->location, range->length);
    QStringList segments;
    for (QStringView segment : block.split(u'\n')) {
        // A CRLF line keeps its carriage return after the split; it would hide the closing quote
        // of a title.
        if (segment.endsWith(u'\r'))
            segment.chop(1);
        segments.append(segment.toString());
    }
    // A split gives at least one piece, so this is safe to call. "---\ntitle: A\n---\n" gives
    // four: the opener goes here, then the empty piece after the last newline, then the closer.
    segments.removeFirst();
    // The block ends with the closing line the detector accepted ("---", "..." or "+++", blanks
    // around it allowed) and its terminator; drop exactly those, whatever the closer's spelling.
    if (!segments.isEmpty() && block.endsWith(u'\n'))
        segments.removeLast();
    if (!segments.isEmpty())
        segments.removeLast();
    QStringList result;
    for (const QString &segment : segments) {
        if (!TextTrim::trimmedView(segment, TrimSet::spacesAndTabs).isEmpty())
            result.append(segment);
    }
    return result;
}

std::optional<QString> title(const QString &text)
{
    for (const QString &line : lines(text)) {
        if (!line.startsWith(u"title:"))
            continue;
        QString value = TextTrim::trimmed(QStringView(line).sliced(6), TrimSet::spacesAndTabs);
        // The size test stops a lone quote from counting as both ends of a pair.
        if (value.size() > 1
            && ((value.startsWith(u'"') && value.endsWith(u'"')) || (value.startsWith(u'\'') && value.endsWith(u'\''))))
            value = value.sliced(1, value.size() - 2);
        // The first title line decides: an empty one ends the search.
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}
