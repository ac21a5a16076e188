/*
 * Keeps text attributes as a sorted list of runs, each storing its start and lasting until the
 * next run or the end of the text. With text present the first run starts at 0 and there are no
 * gaps; an empty text has no runs. Attribute edits split runs at the range's edges, change those
 * between and merge equal neighbours again, while replaceCharacters also shifts the later starts.
 * Both kinds of edit report through note, which calls onChange at once or gathers changes until
 * the outermost endEditing.
 */
#include "AttributeStore.h"

#include <algorithm>

namespace {
// Cuts a range to 0..length. For length 10, {-2, 5} becomes {0, 3}, {8, 5} becomes {8, 2}, and
// {12, 3} becomes the empty {10, 0}.
TextRange clipped(TextRange range, qsizetype length)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.location + std::max<qsizetype>(range.length, 0), start, length);
    return {start, end - start};
}
}

AttributeStore::AttributeStore(qsizetype length, const TextAttributes &base)
    : m_length(std::max<qsizetype>(length, 0))
{
    if (m_length > 0)
        m_runs.push_back({0, base});
}

// Expects at least one run and a location of 0 or more, otherwise the result is -1. With starts 0,
// 5 and 9, location 5 gives index 1.
qsizetype AttributeStore::runIndex(qsizetype location) const
{
    // Last run starting at or before location.
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), location,
                               [](qsizetype loc, const Run &r) { return loc < r.start; });
    return qsizetype(it - m_runs.begin()) - 1;
}

qsizetype AttributeStore::runEnd(qsizetype index) const
{
    return index + 1 < qsizetype(m_runs.size()) ? m_runs[index + 1].start : m_length;
}

// Makes a run start at location and returns its index. Splitting starts 0 and 10 at 4 gives 0, 4,
// 10 and returns 1. At or past the end nothing is split and the run count is returned, which
// serves as a one-past index.
qsizetype AttributeStore::split(qsizetype location)
{
    if (location >= m_length)
        return qsizetype(m_runs.size());
    const qsizetype i = runIndex(location);
    if (m_runs[i].start == location)
        return i;
    m_runs.insert(m_runs.begin() + i + 1, Run{location, m_runs[i].attributes});
    return i + 1;
}

void AttributeStore::coalesce(qsizetype from, qsizetype to)
{
    // Merge equal neighbours among runs [from - 1, to].
    from = std::max<qsizetype>(from - 1, 0);
    to = std::min<qsizetype>(to, qsizetype(m_runs.size()) - 1);
    if (from >= to)
        return;
    // Compacts in place: write is the last run kept. A dropped run needs no length fixed
    // elsewhere, since the kept run now lasts until the next start.
    qsizetype write = from;
    for (qsizetype read = from + 1; read <= to; ++read) {
        if (m_runs[read].attributes == m_runs[write].attributes)
            continue;
        ++write;
        if (write != read)
            m_runs[write] = std::move(m_runs[read]);
    }
    m_runs.erase(m_runs.begin() + write + 1, m_runs.begin() + to + 1);
}

template<class F>
void AttributeStore::modify(TextRange range, F &&f)
{
    range = clipped(range, m_length);
    if (range.length == 0)
        return;
    // The lower edge is split first. The second split inserts after it, so first stays valid.
    const qsizetype first = split(range.location);
    const qsizetype last = split(range.end()); // one past
    for (qsizetype i = first; i < last; ++i)
        f(m_runs[i].attributes);
    // The run at last lies just after the range and is included, so it can merge with the edited
    // ones.
    coalesce(first, last);
    note(range, 0, false);
}

void AttributeStore::addAttribute(const QString &key, const QVariant &value, TextRange range)
{
    modify(range, [&](TextAttributes &a) { a.insert(key, value); });
}

// Merges into what is there: keys already present are overwritten and others stay. An empty map
// returns early, without a change report.
void AttributeStore::addAttributes(const TextAttributes &attributes, TextRange range)
{
    if (attributes.isEmpty())
        return;
    modify(range, [&](TextAttributes &a) {
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            a.insert(it.key(), it.value());
    });
}

// Replaces the whole map, so keys missing from the new one are lost.
void AttributeStore::setAttributes(const TextAttributes &attributes, TextRange range)
{
    modify(range, [&](TextAttributes &a) { a = attributes; });
}

void AttributeStore::removeAttribute(const QString &key, TextRange range)
{
    modify(range, [&](TextAttributes &a) { a.remove(key); });
}

// The effective range is the whole run, which can be shorter than the stretch over which a single
// key keeps its value. Outside the text the result is empty and the range is {notFound, 0}.
TextAttributes AttributeStore::attributes(qsizetype location, TextRange *effectiveRange) const
{
    if (location < 0 || location >= m_length) {
        if (effectiveRange)
            *effectiveRange = {TextRange::notFound, 0};
        return {};
    }
    const qsizetype i = runIndex(location);
    if (effectiveRange)
        *effectiveRange = {m_runs[i].start, runEnd(i) - m_runs[i].start};
    return m_runs[i].attributes;
}

QVariant AttributeStore::attribute(const QString &key, qsizetype location, TextRange *effectiveRange) const
{
    if (location < 0 || location >= m_length) {
        if (effectiveRange)
            *effectiveRange = {TextRange::notFound, 0};
        return {};
    }
    const qsizetype i = runIndex(location);
    if (effectiveRange)
        *effectiveRange = {m_runs[i].start, runEnd(i) - m_runs[i].start};
    return m_runs[i].attributes.value(key);
}

// Finds the longest stretch with the same value for one key, across runs that differ in other
// keys, cut to limit. With equal values in runs 0..4 and 4..8 and another value from 8, location 5
// and limit {2, 8} give {2, 6}.
QVariant AttributeStore::attribute(const QString &key, qsizetype location, TextRange *longest,
                                   TextRange limit) const
{
    if (location < 0 || location >= m_length) {
        if (longest)
            *longest = {TextRange::notFound, 0};
        return {};
    }
    limit = clipped(limit, m_length);
    const qsizetype i = runIndex(location);
    const QVariant v = m_runs[i].attributes.value(key);
    if (longest) {
        qsizetype lo = i;
        while (lo > 0 && m_runs[lo].start > limit.location && m_runs[lo - 1].attributes.value(key) == v)
            --lo;
        qsizetype hi = i;
        while (hi + 1 < qsizetype(m_runs.size()) && runEnd(hi) < limit.end()
               && m_runs[hi + 1].attributes.value(key) == v)
            ++hi;
        const qsizetype start = std::max(m_runs[lo].start, limit.location);
        const qsizetype end = std::min(runEnd(hi), limit.end());
        *longest = {start, std::max<qsizetype>(end - start, 0)};
    }
    return v;
}

// Tests for the key itself, so a key stored with an invalid value still counts.
bool AttributeStore::has(const QString &key, qsizetype location) const
{
    if (location < 0 || location >= m_length)
        return false;
    return m_runs[runIndex(location)].attributes.contains(key);
}

std::optional<bool> AttributeStore::boolean(const QString &key, qsizetype location) const
{
    return value<bool>(key, location);
}

std::optional<double> AttributeStore::number(const QString &key, qsizetype location) const
{
    // Only these four types are widened to double. A missing key, a bool or a numeric string gives
    // no number.
    const QVariant v = attribute(key, location);
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<QString> AttributeStore::string(const QString &key, qsizetype location) const
{
    return value<QString>(key, location);
}

std::optional<QColor> AttributeStore::color(const QString &key, qsizetype location) const
{
    return value<QColor>(key, location);
}

std::optional<QFont> AttributeStore::font(qsizetype location) const
{
    return value<QFont>(AttributeKey::font, location);
}

std::optional<ParagraphStyle> AttributeStore::paragraphStyle(qsizetype location) const
{
    return value<ParagraphStyle>(AttributeKey::paragraphStyle, location);
}

// Calls visit once per stretch of equal value, joining runs that differ only in other keys.
// Stretches without the key are visited with an invalid QVariant. Returning false stops the walk.
void AttributeStore::enumerateAttribute(const QString &key, TextRange range,
                                        const std::function<bool(const QVariant &, TextRange)> &visit) const
{
    range = clipped(range, m_length);
    if (range.length == 0)
        return;
    qsizetype i = runIndex(range.location);
    qsizetype start = range.location;
    QVariant current = m_runs[i].attributes.value(key);
    for (++i; i < qsizetype(m_runs.size()) && m_runs[i].start < range.end(); ++i) {
        QVariant next = m_runs[i].attributes.value(key);
        // QVariant can find an int 1 equal to a double 1.0, so the types are compared too.
        if (next == current && next.metaType() == current.metaType())
            continue;
        if (!visit(current, {start, m_runs[i].start - start}))
            return;
        start = m_runs[i].start;
        current = std::move(next);
    }
    visit(current, {start, range.end() - start});
}

// Visits run by run, cut to the range. The map is a reference into m_runs, so visit must not edit
// the store.
void AttributeStore::enumerateAttributes(TextRange range,
                                         const std::function<bool(const TextAttributes &, TextRange)> &visit) const
{
    range = clipped(range, m_length);
    if (range.length == 0)
        return;
    for (qsizetype i = runIndex(range.location); i < qsizetype(m_runs.size()) && m_runs[i].start < range.end(); ++i) {
        const qsizetype start = std::max(m_runs[i].start, range.location);
        const qsizetype end = std::min(runEnd(i), range.end());
        if (!visit(m_runs[i].attributes, {start, end - start}))
            return;
    }
}

void AttributeStore::replaceCharacters(TextRange range, qsizetype replacementLength)
{
    range = clipped(range, m_length);
    replacementLength = std::max<qsizetype>(replacementLength, 0);
    const qsizetype delta = replacementLength - range.length;

    // Attributes the new characters take.
    TextAttributes inherited;
    // Replaced text passes on the attributes of its first character, an insertion takes those of
    // the character before it, and an insertion at 0 takes those of the first character.
    if (m_length > 0) {
        if (range.length > 0)
            inherited = m_runs[runIndex(range.location)].attributes;
        else if (range.location > 0)
            inherited = m_runs[runIndex(range.location - 1)].attributes;
        else
            inherited = m_runs[0].attributes;
    }

    if (m_length == 0) {
        m_length = replacementLength;
        if (m_length > 0)
            m_runs.push_back({0, inherited});
        note({0, replacementLength}, delta, true);
        return;
    }

    // Drop the replaced characters' runs, then shift the later runs.
    const qsizetype first = split(range.location);
    const qsizetype last = split(range.end());
    // Replacing {4, 2} by 5 characters with starts 0, 6, 10: the splits give 0, 4, 6, 10, the run
    // at 4 is erased, the later starts become 9 and 13, and a new run goes in at 4.
    m_runs.erase(m_runs.begin() + first, m_runs.begin() + last);
    for (qsizetype i = first; i < qsizetype(m_runs.size()); ++i)
        m_runs[i].start += delta;
    m_length += delta;
    if (replacementLength > 0)
        m_runs.insert(m_runs.begin() + first, Run{range.location, inherited});
    if (m_runs.empty() && m_length > 0)
        m_runs.push_back({0, inherited});
    // Covers the joins on both sides of the new run, or the single join left by a deletion.
    coalesce(first, first + 1);
    note({range.location, replacementLength}, delta, true);
}

// Calls may nest; changes are reported when the matching last endEditing brings the count to 0.
void AttributeStore::beginEditing()
{
    ++m_editing;
}

void AttributeStore::endEditing()
{
    if (m_editing == 0)
        return;
    if (--m_editing == 0 && m_pending) {
        // The pending state is cleared before the callback, so edits made inside onChange start a
        // fresh change.
        m_pending = false;
        const Change change = m_pendingChange;
        m_pendingChange = {};
        if (onChange)
            onChange(change);
    }
}

// Takes range in the text after the edit, so m_length must already be updated when this is called.
void AttributeStore::note(TextRange range, qsizetype delta, bool characters)
{
    if (!m_pending) {
        m_pendingChange = {range, delta, characters};
        m_pending = true;
    } else {
        // Move the pending range into the new text's coordinates, then join.
        TextRange p = m_pendingChange.range;
        // The end of the edited part before this edit. Pending text from there on moves by delta:
        // pending {2, 3} and 4 characters inserted at 0 become {6, 3}, joined to {0, 9}.
        const qsizetype oldEditEnd = range.location + range.length - delta;
        if (p.location >= oldEditEnd)
            p.location += delta;
        else if (p.end() > range.location)
            p.length = std::max(p.end() + delta, range.location) - p.location;
        const qsizetype start = std::min(p.location, range.location);
        const qsizetype end = std::max(p.end(), range.end());
        m_pendingChange.range = {start, end - start};
        m_pendingChange.lengthDelta += delta;
        m_pendingChange.charactersChanged = m_pendingChange.charactersChanged || characters;
    }
    const TextRange clippedRange = clipped(m_pendingChange.range, m_length);
    m_pendingChange.range = clippedRange;
    if (m_editing == 0) {
        m_pending = false;
        const Change change = m_pendingChange;
        m_pendingChange = {};
        if (onChange)
            onChange(change);
    }
}
