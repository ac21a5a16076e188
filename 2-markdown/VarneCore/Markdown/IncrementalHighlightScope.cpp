/*
 * Works out how little of a text must be restyled after an edit. range() takes the changed
 * stretch, brings the census of the old text up to date by recounting only the touched lines, and
 * accepts the surrounding block group only if no far-reaching construct is involved. Fences are
 * kept as positions and not just counted, because the number before the group shows whether it
 * starts inside one. One range() overload keeps the census in a memo shared under a lock; the
 * other leaves it to the caller.
 */
#include "VarneCore/Markdown/IncrementalHighlightScope.h"

#include "Platform/WholeTextPasses.h"
#include "Platform/Regex.h"
#include "Platform/TextAffixes.h"
#include "Platform/TextFind.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace IncrementalHighlightScope {

namespace {

constexpr const char16_t *referencePatternText = uR"((?m)^ {0,3}\[[^\]\n]*\]:)";
constexpr const char16_t *htmlPatternText = uR"((?m)^<)";
// Opening and closing fences match alike, which is why range() can judge by odd and even counts.
// Four leading spaces are too many for a match.
constexpr const char16_t *fencePatternText = uR"((?m)^ {0,3}(```|~~~))";

const Regex &referencePattern()
{
    static const Regex regex = Regex::shared(referencePatternText);
    return regex;
}

const Regex &htmlPattern()
{
    static const Regex regex = Regex::shared(htmlPatternText);
    return regex;
}

const Regex &fencePattern()
{
    static const Regex regex = Regex::shared(fencePatternText);
    return regex;
}

struct Memo {
    QString text;
    Census census;
};

// The one memo, shared by every editor. The lock is held only to read or replace it.
std::mutex &memoLock()
{
    static std::mutex lock;
    return lock;
}

// Empty until the first store. Read or replace it only while holding memoLock().
std::optional<Memo> &memo()
{
    static std::optional<Memo> value;
    return value;
}

// The low surrogates 0xDC00 to 0xDFFF share their upper six bits.
bool isLowSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }

qint64 countMatches(const Regex &regex, QStringView text)
{
    qint64 count = 0;
    regex.enumerateMatches(text, std::nullopt, [&](const Regex::Match &) {
        ++count;
        return true;
    });
    return count;
}

bool containsFenceRun(QStringView text)
{
    return text.contains(u"```") || text.contains(u"~~~");
}

bool beginsWithDashes(QStringView text) { return text.startsWith(u"---"); }

} // namespace

Census Census::of(QStringView text)
{
    return count(text, TextRange{0, text.size()});
}

Census Census::count(QStringView text, TextRange span)
{
    Census census;
    if (span.length < 1)
        return census;
    const QStringView part = text.sliced(span.location, span.length);
    // Plain searches spare the regex where it cannot match. Each searched string must be part of
    // any match of its pattern, or lines would go uncounted.
    if (part.contains(u"]:"))
        census.referenceLines = countMatches(referencePattern(), part);
    if (part.contains(u'<'))
        census.htmlLines = countMatches(htmlPattern(), part);
    if (containsFenceRun(part)) {
        fencePattern().enumerateMatches(part, std::nullopt, [&](const Regex::Match &match) {
            // Matching ran on the part alone, so the span's start is added to get a position in
            // the whole text.
            census.fences.append(span.location + match.range.location);
            return true;
        });
    }
    return census;
}

// Subtracts what the touched lines held in the old text and adds what they hold in the new one, so
// the rest of the text is not matched again.
Census Census::updated(QStringView oldText, QStringView newText, TextRange changed) const
{
    const qsizetype delta = newText.size() - oldText.size();
    const qsizetype suffix = newText.size() - changed.end();
    const auto [oldSpan, newSpan] = touchedLines(oldText, newText, changed.location, suffix);
    const Census before = count(oldText, oldSpan);
    const Census after = count(newText, newSpan);

    Census result;
    result.referenceLines = referenceLines - before.referenceLines + after.referenceLines;
    result.htmlLines = htmlLines - before.htmlLines + after.htmlLines;
    // Fences before the old span stay, those inside it are replaced by the recount, and those
    // after it move by delta. With fences at 0, 40 and 90, an old span from 30 to 50 and five
    // units added, 0 stays, 40 is recounted and 90 becomes 95. The binary searches need the
    // ascending order.
    const auto head = std::lower_bound(fences.begin(), fences.end(), oldSpan.location);
    const auto tail = std::lower_bound(head, fences.end(), oldSpan.end());
    result.fences.reserve((head - fences.begin()) + after.fences.size() + (fences.end() - tail));
    result.fences.append(QList<qint64>(fences.begin(), head));
    result.fences.append(after.fences);
    for (auto it = tail; it != fences.end(); ++it)
        result.fences.append(*it + delta);
    return result;
}

std::optional<TextRange> changedRange(QStringView oldText, QStringView newText)
{
    const qsizetype oldLength = oldText.size();
    const qsizetype newLength = newText.size();
    const char16_t *o = oldText.utf16();
    const char16_t *n = newText.utf16();
    const qsizetype shorter = std::min(oldLength, newLength);

    qsizetype prefix = TextAffixes::commonPrefixLength(o, n, shorter);
    // If the new text differs first in the low half of a pair, the start moves back to take in the
    // whole character.
    if (prefix > 0 && prefix < newLength && isLowSurrogate(n[prefix]))
        --prefix;
    // The limit keeps prefix and suffix from sharing units. From "aa" to "aaa" the prefix is 2, no
    // suffix is left to find, and the change is one unit at 2.
    qsizetype suffix = TextAffixes::commonSuffixLength(o, oldLength, n, newLength, shorter - prefix);
    if (suffix > 0 && isLowSurrogate(n[newLength - suffix]))
        --suffix;

    const qsizetype length = newLength - prefix - suffix;
    if (length < 0)
        return std::nullopt;
    return TextRange{prefix, length};
}

// In "a\n\nb\n\nc" a change to "b" at 3 finds the separator at 1, starts at 2 and ends at 6, after
// the next separator. A change between two line feeds finds no separator before it there, so the
// group takes in the blocks on both sides.
TextRange blockGroup(TextRange around, QStringView text)
{
    const qsizetype length = text.size();
    qsizetype start = 0;
    if (around.location >= 1) {
        const qsizetype found = TextFind::lastIndexOf(text.first(std::min(around.location, length)), u"\n\n");
        start = found >= 0 ? found + 1 : 0;
    }
    qsizetype end = length;
    const qsizetype e = std::min(around.end(), length);
    if (e < length) {
        const qsizetype found = TextFind::indexOf(text, u"\n\n", e);
        end = found >= 0 ? found + 2 : length;
    }
    return TextRange{start, std::max<qsizetype>(end - start, 0)};
}

std::optional<TextRange> blockGroupUpTo(TextRange around, QStringView text, qsizetype limit, qsizetype from)
{
    const qsizetype length = text.size();
    from = std::clamp<qsizetype>(from, 0, length);
    qsizetype start = from;
    const qsizetype location = std::clamp(around.location, from, length);
    if (location > from) {
        // A blank line more than `limit` units back starts a group longer than that.
        const qsizetype back = std::max(location - limit - 2, from);
        const qsizetype found = TextFind::lastIndexOf(text.sliced(back, location - back), u"\n\n");
        if (found >= 0)
            start = back + found + 1;
        else if (back > from)
            return std::nullopt;
    }
    qsizetype end = length;
    const qsizetype e = std::clamp(around.end(), location, length);
    if (e < length) {
        const qsizetype ahead = std::min(e + limit + 2, length);
        const qsizetype found = TextFind::indexOf(text.sliced(e, ahead - e), u"\n\n");
        if (found >= 0)
            end = e + found + 2;
        else if (ahead < length)
            return std::nullopt;
    }
    // Each side can fit alone and the sum still be too long: with a limit of 100, 60 units before
    // and 60 after give none.
    if (end - start > limit)
        return std::nullopt;
    return TextRange{start, end - start};
}

bool overlapsFrontmatter(TextRange range, QStringView text)
{
    if (!beginsWithDashes(text))
        return false;
    // In "---\nt\n---" the closing mark is found at 5 and the front matter ends at 9. Without a
    // closing mark the whole text counts as front matter.
    const qsizetype found = text.indexOf(u"\n---", 3);
    const qsizetype end = found >= 0 ? found + 4 : text.size();
    return range.location < end;
}

// prefix and suffix are the lengths left unchanged at either end. The start can be read from the
// new text alone, because the prefix is the same in both.
std::pair<TextRange, TextRange> touchedLines(QStringView oldText, QStringView newText, qsizetype prefix,
                                             qsizetype suffix)
{
    const qsizetype shortest = std::min({prefix, oldText.size(), newText.size()});
    qsizetype start = 0;
    if (shortest > 0) {
        const qsizetype lineFeed = TextFind::lastIndexOf(newText.first(shortest), u'\n');
        start = lineFeed >= 0 ? lineFeed + 1 : 0;
    }
    // The line holding the first unchanged unit after the edit is included, since an edit can join
    // it to the line before. Both ends lie equally far from the end of their text, which lets
    // Census::updated shift later fences by one delta.
    auto lineEnd = [suffix](QStringView text) {
        const qsizetype p = std::max<qsizetype>(text.size() - suffix, 0);
        if (p >= text.size())
            return text.size();
        const qsizetype lineFeed = text.indexOf(u'\n', p);
        return lineFeed >= 0 ? lineFeed + 1 : text.size();
    };
    const qsizetype oldEnd = lineEnd(oldText);
    const qsizetype newEnd = lineEnd(newText);
    return {TextRange{start, std::max<qsizetype>(oldEnd - start, 0)},
            TextRange{start, std::max<qsizetype>(newEnd - start, 0)}};
}

std::optional<TextRange> range(const std::optional<QString> &oldText, const QString &newText)
{
    // The early returns here and below leave the memo untouched; prime() can fill it after a whole
    // restyle.
    if (!oldText || *oldText == newText)
        return std::nullopt;
    const std::optional<TextRange> changed = changedRange(*oldText, newText);
    if (!changed || changed->length > largestLocalEdit)
        return std::nullopt;

    std::optional<Memo> remembered;
    {
        std::lock_guard guard(memoLock());
        remembered = memo();
    }
    // Compared outside the lock: a miss costs a whole count, never a wait for another caller.
    const Census oldCensus = remembered && remembered->text == *oldText ? remembered->census : Census::of(*oldText);
    Census newCensus;
    const std::optional<TextRange> group = range(*oldText, oldCensus, newText, newCensus, *changed);
    {
        // Stored even when the answer is none, since newCensus is filled either way. If another
        // caller replaces the memo in between, the text comparison fails next time and costs only
        // a recount.
        std::lock_guard guard(memoLock());
        memo() = Memo{newText, newCensus};
    }
    return group;
}

std::optional<TextRange> range(const QString &oldText, const Census &oldCensus, const QString &newText,
                               Census &newCensus, std::optional<TextRange> changed)
{
    if (!changed)
        changed = changedRange(oldText, newText);
    if (!changed || changed->length > largestLocalEdit) {
        newCensus = Census::of(newText);
        return std::nullopt;
    }
    // oldCensus is read again after this assignment, so the caller must pass two separate objects.
    newCensus = oldCensus.updated(oldText, newText, *changed);
    // Both texts are checked, because removing such a line affects distant text as much as adding
    // one.
    if (oldCensus.referenceLines != 0 || newCensus.referenceLines != 0)
        return std::nullopt;
    if (oldCensus.htmlLines != 0 || newCensus.htmlLines != 0)
        return std::nullopt;
    // A fence more or less would turn the inside and outside of the text after it around.
    if (oldCensus.fences.size() != newCensus.fences.size())
        return std::nullopt;
    if (beginsWithDashes(oldText) != beginsWithDashes(newText))
        return std::nullopt;
    const TextRange group = blockGroup(*changed, newText);
    if (group.length >= newText.size())
        return std::nullopt;
    if (overlapsFrontmatter(group, newText))
        return std::nullopt;
    const auto &fences = newCensus.fences;
    const auto firstInGroup = std::lower_bound(fences.begin(), fences.end(), group.location);
    // An odd number of fence lines before the group means it starts inside a fence. With fences at
    // 10 and 50, a group at 30 has one before it and is refused; a group at 60 has two and passes.
    if ((firstInGroup - fences.begin()) % 2 != 0)
        return std::nullopt;
    if (firstInGroup != fences.end() && *firstInGroup < group.end())
        return std::nullopt;
    return group;
}

void prime(const QString &text)
{
    // Counted before the lock is taken, so a long text does not hold up other callers.
    Census census = Census::of(text);
    std::lock_guard guard(memoLock());
    memo() = Memo{text, std::move(census)};
}

bool describes(const KnownEdit &edit, const QString &oldText, const QString &newText)
{
    // base shares the buffer with oldText, which keeps it alive and makes writers detach, so equal
    // pointers and sizes mean equal text without reading it. Of the new text only the length is
    // checked: 10 units with 2 replaced by 5 must give 13.
    return edit.base.constData() == oldText.constData() && edit.base.size() == oldText.size() && edit.location >= 0
           && edit.oldLength >= 0 && edit.newLength >= 0 && edit.location + edit.oldLength <= oldText.size()
           && oldText.size() - edit.oldLength + edit.newLength == newText.size();
}

std::optional<TextRange> changedRange(const QString &oldText, const QString &newText,
                                      const std::optional<KnownEdit> &edit)
{
    if (edit && describes(*edit, oldText, newText))
        return TextRange{edit->location, edit->newLength};
    return changedRange(QStringView(oldText), QStringView(newText));
}

bool sameText(const QString &oldText, const QString &newText, const std::optional<KnownEdit> &edit)
{
    // With equal lengths, an accepted edit replaces as many units as it removes. Three units for
    // three count as a change without being compared; only an edit of nothing leaves the text the
    // same.
    if (oldText.size() == newText.size() && oldText.constData() != newText.constData() && edit
        && describes(*edit, oldText, newText))
        return edit->oldLength == 0 && edit->newLength == 0;
    return WholeTextPasses::sameText(oldText, newText);
}

} // namespace IncrementalHighlightScope
