/*
 * Wraps a selection in a pair of marks, or takes the pair away, and returns the edit instead of
 * making it. Both ways begin with wrapRange(), which leaves out the block prefix and surrounding
 * blanks. toggle() then looks for the marks at the inner ends of the narrowed range, next directly
 * outside it, and otherwise falls back to apply(). Marks of one repeated character must also pass
 * a run-length test, so that "*" is not mistaken for half of "**".
 */
#include "VarneCore/Editing/InlineWrapCommand.h"

#include "EditingSupport.h"
#include "VarneCore/Editing/BlockFormatCommand.h"

#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <algorithm>

namespace InlineWrapCommand {

namespace {

bool isSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// A unit the narrowing skips: white space or a line break, never half of a surrogate pair.
bool isSkippable(char16_t unit)
{
    return !isSurrogate(unit) && TextTrim::isInTrimSet(unit, TrimSet::whitespaceAndNewlines);
}

// The run test that tells "**" from the single marks of "***" and "*" runs. Marks made of one
// repeated unit must sit in runs of the same allowed length at both positions.
bool runsMatch(const InlineMark &mark, QStringView text, qsizetype first, qsizetype second)
{
    // Only equal marks of one repeated unit can be confused with longer or shorter runs; all
    // others pass.
    if (mark.opening != mark.closing || mark.opening.isEmpty())
        return true;
    const char16_t unit = mark.opening[0].unicode();
    if (!std::all_of(mark.opening.begin(), mark.opening.end(), [&](QChar c) { return c.unicode() == unit; }))
        return true;
    const qsizetype length = mark.opening.size();
    const qsizetype a = runLength(text, first, unit);
    const qsizetype b = runLength(text, second, unit);
    if (a != b)
        return false;
    // A run of three is bold and italic together, so either mark may be taken out of it. Toggling
    // "*" on "**word**" meets runs of two and does not match.
    return a == length || (length <= 2 && a == 3);
}

} // namespace

TextRange wrapRange(QStringView text, TextRange selection)
{
    const qsizetype length = text.size();
    const qsizetype clampedStart = std::clamp<qsizetype>(selection.location, 0, length);

    const TextRange lineRange = TextLines::lineRange(text, clampedStart);
    QString line = text.sliced(lineRange.location, lineRange.length).toString();
    line.remove(u'\n');
    // Only the prefix of the line where the selection starts is left out; later lines keep theirs
    // inside the range.
    const qsizetype contentStart = lineRange.location + BlockFormatCommand::prefixLength(line);

    qsizetype end = std::max(clampedStart, EditingSupport::saturatedEnd(selection, length));
    end = std::min(end, length);
    // Moves past the prefix but never past the end, so a selection lying wholly in the prefix
    // shrinks to an empty range at its end.
    qsizetype start = std::min(std::max(clampedStart, contentStart), end);

    // A selection of nothing but blanks ends up empty here, at its end.
    while (start < end && isSkippable(text[start].unicode()))
        ++start;
    if (start < end) {
        while (end > start && isSkippable(text[end - 1].unicode()))
            --end;
    }
    return {start, end - start};
}

Result apply(const InlineMark &mark, const QString &text, TextRange selection)
{
    const TextRange w = wrapRange(text, selection);
    const qsizetype p = mark.opening.size();
    // Nothing to wrap: both marks go in and the caret lands between them.
    if (w.length == 0)
        return {mark.opening + mark.closing, w, {w.location + p, 0}};
    return {mark.opening + text.sliced(w.location, w.length) + mark.closing, w, {w.location + p, w.length}};
}

Result apply(const QString &marker, const QString &text, TextRange selection)
{
    return apply(InlineMark(marker), text, selection);
}

Result toggle(const InlineMark &mark, const QString &text, TextRange selection)
{
    const QStringView view(text);
    const TextRange w = wrapRange(text, selection);
    const qsizetype s = w.location;
    const qsizetype n = w.length;
    const qsizetype p = mark.opening.size();
    const qsizetype r = mark.closing.size();

    // The length test keeps the two marks from sharing units, and it comes first because the
    // slices rely on it.
    if (n >= p + r && view.sliced(s, p) == mark.opening && view.sliced(s + n - r, r) == mark.closing
        && runsMatch(mark, view, s, s + n - r)) {
        return {text.sliced(s + p, n - p - r), w, {s, n - p - r}};
    }
    // The bounds are tested before slicing. With "word" selected in "**word**" as {2, 4}, the edit
    // replaces {0, 8} with "word" and selects {0, 4}.
    if (s - p >= 0 && s + n + r <= view.size() && view.sliced(s - p, p) == mark.opening
        && view.sliced(s + n, r) == mark.closing && runsMatch(mark, view, s - p, s + n)) {
        return {text.sliced(s, n), {s - p, n + p + r}, {s - p, n}};
    }
    return apply(mark, text, selection);
}

qsizetype runLength(QStringView text, qsizetype index, char16_t unit)
{
    if (index < 0 || index >= text.size() || text[index].unicode() != unit)
        return 0;
    // Grows both ways, so any index within a run gives the same length.
    qsizetype first = index;
    while (first > 0 && text[first - 1].unicode() == unit)
        --first;
    qsizetype last = index + 1;
    while (last < text.size() && text[last].unicode() == unit)
        ++last;
    return last - first;
}

} // namespace InlineWrapCommand
