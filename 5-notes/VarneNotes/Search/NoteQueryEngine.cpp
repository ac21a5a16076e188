/*
 * Evaluates a query over notes that are already loaded. Every field is read as text through
 * value(), so conditions, sorting, grouping and summaries agree on what a note holds, and text
 * becomes a number or a date only at the moment two values are compared. run() narrows the notes
 * by folder, tags and conditions, then sorts, then cuts to the limit; grouped() and summary() work
 * on whatever list they are handed. Nothing is kept between calls but a date formatter for each
 * thread and a C locale.
 */
#include "VarneNotes/Search/NoteQueryEngine.h"

#include "Platform/Collation.h"
#include "Platform/Paths.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneNotes/Search/NoteIndex.h"
#include "VarneNotes/Vault/PropertyEdit.h"

#include <QSet>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

QString QueryNote::folder() const { return Paths::deletingLastPathComponent(path); }

// Tags that are passed in are taken as they are, even an empty list; only without them is the note
// parsed for its tags.
QueryNote QueryNote::from(const VarneNote &note, const std::optional<QStringList> &tags)
{
    // Positional, so the order must follow the members of QueryNote; the relative path serves as
    // both id and path.
    return {note.relativePath,
            Paths::deletingPathExtension(Paths::lastPathComponent(note.fileURL)),
            note.relativePath,
            tags ? *tags : NoteIndex::tags(note),
            note.frontmatter,
            note.loadedModificationDate};
}

namespace NoteQueryEngine {

namespace {

// yyyy-MM-dd in the Gregorian calendar with Western digits, whatever the user's settings: the
// form values are read in.
DateFormat::Options isoOptions(const QString &timeZone)
{
    DateFormat::Options options;
    options.timeZone = timeZone;
    options.calendar = u"gregorian"_qs;
    return options;
}

const DateFormat *isoFormatter()
{
    // Built once for each thread, with the time zone current at that thread's first call, and so
    // used without a lock.
    thread_local const std::optional<DateFormat> format =
        DateFormat::make(u"yyyy-MM-dd", isoOptions(DateFormat::currentTimeZone()));
    return format ? &*format : nullptr;
}

// A number only if the whole text is one: "12" and "1e3" are, "12 kg" and "" are not.
std::optional<double> strictNumber(QStringView text)
{
    // strtod skips leading white space, which would let " 12" pass, so it is refused here.
    if (text.isEmpty() || TextTrim::isInTrimSet(text[0].unicode(), TrimSet::whitespaceAndNewlines))
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    // Pins the decimal separator to a point; plain strtod follows the process locale and might
    // expect a comma.
    static const locale_t posix = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double number = strtod_l(bytes.constData(), &end, posix);
    if (end != bytes.constData() + bytes.size() || end == bytes.constData())
        return std::nullopt;
    return number;
}

// The lenient reading for summaries: spaces around the value and one pair of double quotes are
// dropped, so "\" 12 \"" counts as 12.
std::optional<double> number(QStringView text)
{
    QStringView trimmed = TextTrim::trimmedView(text, TrimSet::whitespace);
    if (trimmed.size() > 1 && trimmed.startsWith(u'"') && trimmed.endsWith(u'"'))
        trimmed = TextTrim::trimmedView(trimmed.sliced(1, trimmed.size() - 2), TrimSet::whitespace);
    return strictNumber(trimmed);
}

// Whole values print without decimals, others with two: 3 gives "3", 2.5 gives "2.50". The bound
// keeps the cast to qint64 in range.
QString format(double value)
{
    const double rounded = std::round(value);
    if (value == rounded && std::abs(value) < 1e15)
        return QString::number(qint64(rounded));
    return QString::number(value, 'f', 2);
}

// Only the first ten characters count, so "2024-03-05T09:30" compares as its day, 2024-03-05.
std::optional<double> dateOf(QStringView text)
{
    const DateFormat *iso = isoFormatter();
    return iso ? iso->parse(text.first(std::min<qsizetype>(10, text.size()))) : std::nullopt;
}

int sign(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Numbers, then dates, then text by `compareText`.
template <typename CompareText>
int typedCompare(QStringView a, QStringView b, CompareText compareText)
{
    // A type applies only when both sides have it: "10" is above "9" as numbers, while "10"
    // against "abc" falls through to text.
    const auto na = strictNumber(a), nb = strictNumber(b);
    if (na && nb)
        return sign(*na, *nb);
    const auto da = dateOf(a), db = dateOf(b);
    if (da && db)
        return sign(*da, *db);
    return compareText(a, b);
}

// For conditions: text that differs only in case counts as equal.
int compare(QStringView a, QStringView b)
{
    return typedCompare(a, b, [](QStringView x, QStringView y) { return TextCompare::caseInsensitiveCompare(x, y); });
}

// For sorting: text follows the collation that also orders titles.
int order(QStringView a, QStringView b)
{
    return typedCompare(a, b, [](QStringView x, QStringView y) {
        return Collation::compare(Collation::Kind::standard, x, y);
    });
}

// "today", "yesterday" and "tomorrow" as yyyy-MM-dd in the calendar's zone.
QString relativeDay(const QString &word, const QDateTime &now, const DateCalendar &calendar)
{
    // Any other word would count as today, so the caller checks the word first.
    const qint64 days = word == u"yesterday" ? -1 : (word == u"tomorrow" ? 1 : 0);
    const DateFormat::Options options = isoOptions(calendar.timeZone.isEmpty() ? DateFormat::currentTimeZone()
                                                                               : calendar.timeZone);
    // Qt gives milliseconds, DateFormat works in seconds.
    const double seconds = double(now.toMSecsSinceEpoch()) / 1000;
    const double day = DateFormat::addingDays(seconds, days, options).value_or(seconds);
    const std::optional<DateFormat> writer = DateFormat::make(u"yyyy-MM-dd", options);
    return writer ? writer->format(day) : QString();
}

// Items of "[a, b]", or nothing when the value is not bracketed. "[]" is a list without items, so
// it equals nothing and differs from everything.
std::optional<QStringList> listItems(const QString &value)
{
    const QStringView trimmed = TextTrim::trimmedView(value, TrimSet::whitespace);
    if (trimmed.size() < 2 || !trimmed.startsWith(u'[') || !trimmed.endsWith(u']'))
        return std::nullopt;
    QStringList items;
    for (const QStringView piece : trimmed.sliced(1, trimmed.size() - 2).split(u',', Qt::SkipEmptyParts))
        items.append(PropertyEdit::scalarText(TextTrim::trimmedView(piece, TrimSet::whitespace)));
    return items;
}

bool holds(const NoteQuery::Condition &condition, const QueryNote &note, const QDateTime &now,
           const DateCalendar &calendar)
{
    using C = NoteQuery::Comparison;
    const std::optional<QString> v = value(condition.field, note);
    if (condition.comparison == C::empty)
        return !v || v->isEmpty();
    if (condition.comparison == C::notEmpty)
        return v && !v->isEmpty();
    // A missing field satisfies only the empty test, handled above. It fails all the others,
    // notEquals included, so "status is not done" leaves out notes that have no status.
    if (!v)
        return false;
    QString c = condition.value;
    const QString word = TextCompare::lowercased(c);
    // Replaced whatever the field or comparison, in the same yyyy-MM-dd form that value() gives
    // for "modified".
    if (word == u"today" || word == u"yesterday" || word == u"tomorrow")
        c = relativeDay(word, now, calendar);
    switch (condition.comparison) {
    case C::equals:
    case C::notEquals: {
        const bool wanted = condition.comparison == C::equals;
        // A list equals a value if one of its items does, and differs only if none does: [red,
        // blue] equals red, so it is not "not red". The other comparisons take the bracketed text
        // as a whole.
        if (const auto items = listItems(*v)) {
            const bool any = std::any_of(items->begin(), items->end(),
                                         [&](const QString &item) { return TextCompare::equalsIgnoringCase(item, c); });
            return wanted ? any : !any;
        }
        return TextCompare::equalsIgnoringCase(*v, c) == wanted;
    }
    case C::contains:
        // Every text contains the empty one, so an empty value would otherwise match each note
        // that has the field.
        return !c.isEmpty() &&
               TextCompare::foldedForSearch(*v, true, false).contains(TextCompare::foldedForSearch(c, true, false));
    case C::greater: return compare(*v, c) > 0;
    case C::less: return compare(*v, c) < 0;
    case C::atLeast: return compare(*v, c) >= 0;
    case C::atMost: return compare(*v, c) <= 0;
    case C::empty:
    case C::notEmpty: break;
    }
    return false;
}

QList<QueryNote> sorted(QList<QueryNote> notes, const QList<NoteQuery::Sort> &sorts)
{
    auto titleFirst = [](const QueryNote &a, const QueryNote &b) {
        return Collation::compare(Collation::Kind::standard, a.title, b.title) < 0;
    };
    // Stable, so notes that tie on everything, title included, keep their input order.
    std::stable_sort(notes.begin(), notes.end(), [&](const QueryNote &a, const QueryNote &b) {
        for (const NoteQuery::Sort &sort : sorts) {
            const QString va = value(sort.field, a).value_or(QString());
            const QString vb = value(sort.field, b).value_or(QString());
            if (va == vb)
                continue;
            // Missing and empty values go last in both directions, which is why this is settled
            // before the direction is looked at.
            if (va.isEmpty())
                return false;
            if (vb.isEmpty())
                return true;
            // Descending swaps the arguments instead of negating the result, so equal values still
            // give false, as a strict ordering needs.
            return (sort.ascending ? order(va, vb) : order(vb, va)) < 0;
        }
        return titleFirst(a, b);
    });
    return notes;
}

} // namespace

// Built-in names come first, so a front matter property called "title" or "path" is not reachable
// here. Names match without regard to case.
std::optional<QString> value(const QString &field, const QueryNote &note)
{
    const QString f = TextCompare::lowercased(field);
    if (f == u"title")
        return note.title;
    if (f == u"path")
        return note.path;
    if (f == u"folder")
        return note.folder();
    // Joined without brackets, so conditions see one text and not a list: for the tags work and
    // home, equals needs "work, home", while contains finds "work" and also its parts.
    if (f == u"tags" || f == u"tag")
        return note.tags.join(u", ");
    if (f == u"modified") {
        const DateFormat *iso = isoFormatter();
        if (!note.modified || !iso)
            return std::nullopt;
        // Only the day remains, so two changes on the same day compare as equal.
        return iso->format(double(note.modified->toMSecsSinceEpoch()) / 1000);
    }
    // As YAML reads the value: "Room: 4" written in quotes is the text Room: 4.
    for (auto it = note.properties.cbegin(); it != note.properties.cend(); ++it) {
        // Of keys that differ only in case, the first in the map's key order wins.
        if (TextCompare::equalsIgnoringCase(it.key(), field))
            return PropertyEdit::scalarText(it.value());
    }
    return std::nullopt;
}

QList<QueryNote> run(const NoteQuery &query, const QList<QueryNote> &notes, const QDateTime &now,
                     const DateCalendar &calendar)
{
    QList<QueryNote> selected;
    QStringList wantedTags;
    for (const QString &tag : query.tags)
        wantedTags.append(TextCompare::lowercased(tag));
    for (const QueryNote &note : notes) {
        if (query.folder && !query.folder->isEmpty()) {
            // The added slash keeps folder "Work" from taking in "Workshop/plan.md".
            if (!note.path.startsWith(*query.folder + u'/') && !TextCompare::equalsIgnoringCase(note.folder(), *query.folder))
                continue;
        }
        if (!wantedTags.isEmpty()) {
            QSet<QString> have;
            for (const QString &tag : note.tags)
                have.insert(TextCompare::lowercased(tag));
            // A note needs all the wanted tags, each matched whole: "work" does not select a note
            // tagged only "work/home".
            if (!std::all_of(wantedTags.begin(), wantedTags.end(), [&](const QString &tag) { return have.contains(tag); }))
                continue;
        }
        if (!query.filter.groups.isEmpty()) {
            // One group is enough, but every condition within it must hold; a group without
            // conditions therefore accepts every note.
            const bool any = std::any_of(query.filter.groups.begin(), query.filter.groups.end(), [&](const auto &group) {
                return std::all_of(group.begin(), group.end(),
                                   [&](const NoteQuery::Condition &condition) { return holds(condition, note, now, calendar); });
            });
            if (!any)
                continue;
        }
        selected.append(note);
    }
    // Sorting must precede the cut, so that the limit keeps the first notes in sorted order and
    // not in input order.
    selected = sorted(std::move(selected), query.sorts);
    // A negative limit is ignored; zero gives an empty result.
    if (query.limit && *query.limit >= 0 && *query.limit < selected.size())
        selected = selected.first(*query.limit);
    return selected;
}

// Groups appear in the order their first note does and keep their notes in input order, so sorted
// input gives sorted groups. Keys are compared exactly: "Done" and "done" are two groups.
QList<Group> grouped(const QList<QueryNote> &notes, const QString &field)
{
    QList<Group> groups;
    for (const QueryNote &note : notes) {
        std::optional<QString> key = value(field, note);
        // Notes with an empty value join those without the field, in the one group that has no
        // key.
        if (key && key->isEmpty())
            key.reset();
        auto found = std::find_if(groups.begin(), groups.end(), [&](const Group &group) { return group.key == key; });
        if (found == groups.end())
            groups.append({key, {note}});
        else
            found->notes.append(note);
    }
    return groups;
}

std::optional<QString> summary(NoteQuery::Summary kind, const QString &field, const QList<QueryNote> &notes)
{
    using S = NoteQuery::Summary;
    if (kind == S::count)
        return QString::number(notes.size());
    if (kind == S::filled) {
        const auto filled = std::count_if(notes.begin(), notes.end(), [&](const QueryNote &note) {
            const auto v = value(field, note);
            // Stricter than the notEmpty condition: a value of spaces alone does not count as
            // filled.
            return v && !TextTrim::trimmedView(*v, TrimSet::whitespace).isEmpty();
        });
        return QString::number(filled);
    }
    QList<double> numbers;
    for (const QueryNote &note : notes) {
        if (const auto v = value(field, note)) {
            // Values that are not numbers are passed over, not counted as zero: 4, "n/a" and 8
            // average to 12 / 2 = 6.
            if (const auto n = number(*v))
                numbers.append(*n);
        }
    }
    // Also keeps the average from dividing by zero and min and max from dereferencing the end of
    // an empty list.
    if (numbers.isEmpty())
        return std::nullopt;
    double sum = 0;
    for (double n : numbers)
        sum += n;
    switch (kind) {
    case S::sum: return format(sum);
    case S::average: return format(sum / double(numbers.size()));
    case S::min: return format(*std::min_element(numbers.begin(), numbers.end()));
    case S::max: return format(*std::max_element(numbers.begin(), numbers.end()));
    case S::count:
    case S::filled: break;
    }
    return std::nullopt;
}

} // namespace NoteQueryEngine
