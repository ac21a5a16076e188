/*
 * Builds a display text in which each chosen object is one placeholder character, and translates
 * positions and edits between it and the source. The constructor records every object taken with
 * its range in both texts, in text order and without overlaps; the mapping functions rely on that
 * order to add up how much shorter the display is. Prose edits go from `edit` through `editText`
 * to a source range, and `applyingProseEdit` then moves the objects, whereas replacing an object
 * rebuilds the whole projection.
 */
#include "MarkdownRichContent/MarkdownRichProjection.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/TextAffixes.h"

namespace {

// Inside a text of `size` units, written so that huge values cannot overflow.
bool fits(TextRange range, qsizetype size)
{
    // The location is checked first, so the subtraction cannot go negative. An empty range at the
    // very end, `{size, 0}`, fits.
    return range.location >= 0 && range.length >= 0 && range.location <= size && range.length <= size - range.location;
}

bool overlaps(TextRange a, TextRange b)
{
    return a.intersection(b).has_value();
}

} // namespace

QSet<MarkdownRichProjection::Kind> MarkdownRichProjection::defaultKinds()
{
    return {Kind::table, Kind::equation, Kind::mermaidDiagram, Kind::image};
}

MarkdownRichProjection::MarkdownRichProjection(const QString &source, const QSet<Kind> &kinds)
    : m_source(source), m_kinds(kinds)
{
    const QList<MarkdownRichContent::Occurrence> occurrences =
        MarkdownRichContent::scan(VarneMarkdown::parse(source), source, 0);
    qsizetype cursor = 0;
    m_display.reserve(source.size());
    // The kind is tested before the cursor moves, so a picture inside a callout is still taken
    // when callouts were not asked for.
    for (const MarkdownRichContent::Occurrence &occurrence : occurrences) {
        const TextRange range = occurrence.range;
        // Of two occurrences at one place only the first is taken; one that starts inside an
        // object already taken stays part of it.
        if (!kinds.contains(occurrence.kind) || range.length <= 0 || range.location < cursor
            || !fits(range, source.size()))
            continue;
        const QStringView prose = QStringView(source).sliced(cursor, range.location - cursor);
        // Computed before the appends below: the object character lands right after the prose
        // about to be added.
        const TextRange display{m_display.size() + prose.size(), 1};
        m_display.append(prose);
        m_display.append(QChar(objectCharacter));
        m_objects.append({occurrence.kind, range, display, source.sliced(range.location, range.length)});
        cursor = range.end();
    }
    m_display.append(QStringView(source).sliced(cursor));
}

std::optional<qsizetype> MarkdownRichProjection::sourceLocation(qsizetype displayLocation) const
{
    if (displayLocation < 0 || displayLocation > m_display.size())
        return std::nullopt;
    // Source units hidden by the objects passed so far. An object with source {4, 7} shown at 4
    // adds 6, so display location 6 gives source location 12.
    qsizetype shift = 0;
    for (const Object &object : m_objects) {
        const qsizetype f = object.displayRange.location;
        if (displayLocation < f)
            break;
        if (displayLocation == f)
            return object.sourceRange.location;
        if (displayLocation == f + 1)
            return object.sourceRange.end();
        shift += object.sourceRange.length - 1;
    }
    return displayLocation + shift;
}

// Takes the same walk in the other direction. For an object with source {4, 7} shown at 4, source
// location 6 gives 4 with `before` and 5 with `after`.
std::optional<qsizetype> MarkdownRichProjection::displayLocation(qsizetype sourceLocation, Affinity affinity) const
{
    if (sourceLocation < 0 || sourceLocation > m_source.size())
        return std::nullopt;
    qsizetype shift = 0;
    for (const Object &object : m_objects) {
        const qsizetype start = object.sourceRange.location;
        const qsizetype end = object.sourceRange.end();
        const qsizetype f = object.displayRange.location;
        if (sourceLocation < start)
            break;
        if (sourceLocation == start)
            return f;
        if (sourceLocation < end)
            return affinity == Affinity::before ? f : f + 1;
        if (sourceLocation == end)
            return f + 1;
        shift += object.sourceRange.length - 1;
    }
    return sourceLocation - shift;
}

std::optional<TextRange> MarkdownRichProjection::displayRange(TextRange sourceRange) const
{
    if (!fits(sourceRange, m_source.size()))
        return std::nullopt;
    // Start and end round outward: with an object of source {4, 7} shown at 4, the range {6, 2}
    // becomes {4, 1}. An empty range uses `before` at both ends, so a caret inside an object stays
    // empty instead of selecting it.
    const std::optional<qsizetype> start = displayLocation(sourceRange.location, Affinity::before);
    const std::optional<qsizetype> end =
        displayLocation(sourceRange.end(), sourceRange.length > 0 ? Affinity::after : Affinity::before);
    if (!start || !end)
        return std::nullopt;
    return TextRange{*start, std::max<qsizetype>(0, *end - *start)};
}

std::optional<TextRange> MarkdownRichProjection::sourceRange(TextRange displayRange) const
{
    if (!fits(displayRange, m_display.size()))
        return std::nullopt;
    const std::optional<qsizetype> start = sourceLocation(displayRange.location);
    const std::optional<qsizetype> end = sourceLocation(displayRange.end());
    if (!start || !end)
        return std::nullopt;
    return TextRange{*start, *end - *start};
}

std::optional<MarkdownRichProjection::SourceEdit> MarkdownRichProjection::editText(TextRange displayRange,
                                                                                    const QString &replacement) const
{
    // An object character in the replacement would look like an object that has no entry in
    // `m_objects`.
    if (!fits(displayRange, m_display.size()) || replacement.contains(QChar(objectCharacter)))
        return std::nullopt;
    for (const Object &object : m_objects) {
        if (overlaps(displayRange, object.displayRange))
            return std::nullopt;
    }
    const std::optional<qsizetype> start = sourceLocation(displayRange.location);
    const std::optional<qsizetype> end = sourceLocation(displayRange.end());
    if (!start || !end)
        return std::nullopt;
    return SourceEdit{{*start, *end - *start}, replacement};
}

std::optional<MarkdownRichProjection::SourceEdit> MarkdownRichProjection::editObject(
    qsizetype displayLocation, const QString &replacementSource) const
{
    for (const Object &object : m_objects) {
        if (object.displayRange.location == displayLocation)
            return SourceEdit{object.sourceRange, replacementSource};
    }
    return std::nullopt;
}

std::optional<MarkdownRichProjection> MarkdownRichProjection::replacingObject(qsizetype displayLocation,
                                                                             const QString &source) const
{
    const std::optional<SourceEdit> edit = editObject(displayLocation, source);
    if (!edit)
        return std::nullopt;
    // The loop is sure to find it, since `editObject` matched the same location, so `current` is
    // read below without a null check.
    const Object *current = nullptr;
    for (const Object &object : m_objects) {
        if (object.displayRange.location == displayLocation) {
            current = &object;
            break;
        }
    }
    QString edited = m_source;
    edited.replace(edit->range.location, edit->range.length, edit->replacement);
    // Parsed anew, because the new Markdown may change how the text around it is read. If `$x$` is
    // replaced by `x`, a letter stands where the placeholder was and the displays differ.
    MarkdownRichProjection next(edited, m_kinds);
    if (next.m_display != m_display)
        return std::nullopt;
    // Equal displays are not enough: the source may itself hold the object character as prose, or
    // the object there may now be of another kind.
    for (const Object &object : next.m_objects) {
        if (object.displayRange.location == displayLocation)
            return object.kind == current->kind ? std::optional(next) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<MarkdownRichProjection::SourceEdit> MarkdownRichProjection::edit(const QString &changedDisplay) const
{
    // The caller gets none both for an unchanged text and for a refused change.
    if (changedDisplay == m_display)
        return std::nullopt;
    const qsizetype shorter = std::min(m_display.size(), changedDisplay.size());
    const char16_t *old = QStringView(m_display).utf16();
    const char16_t *now = QStringView(changedDisplay).utf16();
    const qsizetype prefix = TextAffixes::commonPrefixLength(old, now, shorter);
    // The suffix may use only what the prefix left, so the two cannot overlap. From `aa` to `aaa`
    // the prefix is 2 and the suffix 0, which gives an insertion of `a` at 2.
    const qsizetype suffix = TextAffixes::commonSuffixLength(old, m_display.size(), now, changedDisplay.size(),
                                                             shorter - prefix);
    const TextRange changed{prefix, m_display.size() - suffix - prefix};
    return editText(changed, changedDisplay.sliced(prefix, changedDisplay.size() - suffix - prefix));
}

std::optional<MarkdownRichProjection> MarkdownRichProjection::applyingProseEdit(const SourceEdit &edit,
                                                                               const QString &changedDisplay) const
{
    if (!fits(edit.range, m_source.size()))
        return std::nullopt;
    for (const Object &object : m_objects) {
        if (overlaps(edit.range, object.sourceRange))
            return std::nullopt;
    }
    const std::optional<TextRange> mapped = displayRange(edit.range);
    if (!mapped)
        return std::nullopt;
    // Mapping the edit to the display and back must give the very same edit, or the objects could
    // not simply be moved.
    if (editText(*mapped, edit.replacement) != std::optional(edit))
        return std::nullopt;
    // `changedDisplay` is stored as given below, so it must first prove to be the result of this
    // edit alone.
    QString display = m_display;
    display.replace(mapped->location, mapped->length, edit.replacement);
    if (display != changedDisplay)
        return std::nullopt;

    // A formula typed in by this edit stays prose here until a projection is constructed from the
    // source.
    MarkdownRichProjection next;
    next.m_source = m_source;
    next.m_source.replace(edit.range.location, edit.range.length, edit.replacement);
    next.m_display = changedDisplay;
    next.m_kinds = m_kinds;
    next.m_objects = m_objects;
    const qsizetype sourceDelta = edit.replacement.size() - edit.range.length;
    const qsizetype displayDelta = edit.replacement.size() - mapped->length;
    for (Object &object : next.m_objects) {
        // An object that starts right at the end of the edit moves too, so text inserted directly
        // before it pushes it along. Replacing `a` by `abc` in `a $x$ b` moves the formula from 2
        // to 4 in both texts.
        if (object.sourceRange.location >= edit.range.end()) {
            object.sourceRange.location += sourceDelta;
            object.displayRange.location += displayDelta;
        }
    }
    return next;
}
