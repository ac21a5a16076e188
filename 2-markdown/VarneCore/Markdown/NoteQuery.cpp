/*
 * Turns the text of a query block into a NoteQuery, and its enum values into names and back.
 * Parsing works line by line: each "key: value" line is routed by its lower-cased key to a helper
 * that splits the value into smaller pieces, and the result goes into one field of the query.
 * Pieces that make no sense are dropped rather than reported, so a caller gets a usable query from
 * any input. The name tables serve both directions and are tied to the header's enums by position.
 */
#include "VarneCore/Markdown/NoteQuery.h"

#include "Platform/Graphemes.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <charconv>
#include <ostream>

namespace {

// Each table is indexed by the numeric value of its enum, so entries must stay in the order the
// header declares them. Inserting or reordering an enumerator without the same change here would
// shift the names after it.
constexpr const char16_t *viewNames[] = {u"table", u"list", u"board", u"calendar"};
constexpr const char16_t *comparisonNames[] = {u"=", u"!=", u">", u"<", u">=", u"<=", u"contains", u"empty", u"not empty"};
constexpr const char16_t *summaryNames[] = {u"count", u"filled", u"sum", u"average", u"min", u"max"};

// Inverse of the rawValue functions: the index of the matching name is cast back to the enum. The
// match is exact, so callers that accept any case lower the text first.
template <typename Enum, std::size_t N>
std::optional<Enum> lookUp(const char16_t *const (&names)[N], QStringView raw)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (raw == QStringView(names[i]))
            return Enum(i);
    }
    return std::nullopt;
}

// The views point into the text passed in, which must outlive them. Runs of spaces yield no empty
// words.
QList<QStringView> words(QStringView text) { return text.split(u' ', Qt::SkipEmptyParts); }

QStringList listItems(QStringView text)
{
    QStringList items;
    for (QStringView piece : text.split(u',')) {
        const QStringView item = trimmedView(piece);
        if (!item.isEmpty())
            items.append(item.toString());
    }
    return items;
}

// The pieces between whole words equal (ignoring case) to the connective.
QStringList splitOn(QStringView text, QStringView connective)
{
    // The connective must be given in lower case, since only the word is lowered. Words are joined
    // again with single spaces, and a leading, trailing or doubled connective adds no empty piece.
    QStringList pieces;
    QStringList current;
    for (QStringView word : words(text)) {
        if (TextCompare::lowercased(word) == connective) {
            if (!current.isEmpty())
                pieces.append(current.join(u' '));
            current.clear();
        } else {
            current.append(word.toString());
        }
    }
    if (!current.isEmpty())
        pieces.append(current.join(u' '));
    return pieces;
}

QString unquote(QStringView text)
{
    // Blanks outside the quotes go, those inside stay. The length test keeps a lone quote mark,
    // which is both start and end, from being cut to a negative length.
    const QStringView t = trimmedView(text);
    if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"'))
        return t.sliced(1, t.size() - 2).toString();
    return t.toString();
}

// The text without its last n user-perceived characters.
QStringView droppingLastCharacters(QStringView text, qsizetype n)
{
    // The boundaries include both ends, hence one more than the characters. For "abc" they are 0,
    // 1, 2, 3, so dropping one takes the first bounds[3 - 1] = 2 units.
    const QList<qsizetype> bounds = Graphemes::boundaries(text);
    const qsizetype count = bounds.size() - 1;
    return n >= count ? QStringView() : text.first(bounds[count - n]);
}

// Tries the forms in a fixed order: emptiness tests at the end, then "contains", then the
// operators. Thus "title contains a=b" looks for "a=b" instead of being split at the "=".
std::optional<NoteQuery::Condition> parseCondition(QStringView source)
{
    using Comparison = NoteQuery::Comparison;
    const QStringView text = trimmedView(source);
    if (text.isEmpty())
        return std::nullopt;

    const QString lower = TextCompare::lowercased(text);
    // "not empty" also ends in "empty", so it comes first; otherwise "due not empty" would test a
    // field called "due not" for being empty.
    static const std::pair<QStringView, Comparison> emptinessTests[] = {{u"not empty", Comparison::notEmpty},
                                                                         {u"empty", Comparison::empty}};
    for (const auto &[words, comparison] : emptinessTests) {
        if (!lower.endsWith(words))
            continue;
        // The cut is made on the original text, not the lowered copy, so the field keeps its case.
        // Counting characters avoids relying on both having the same length.
        const QString field = trimmed(droppingLastCharacters(text, Graphemes::count(words)));
        if (!field.isEmpty())
            return NoteQuery::Condition{field, comparison, QString()};
    }

    static const Regex contains = Regex::shared(u" contains ", Regex::CaseInsensitive | Regex::IgnoreMetacharacters);
    if (const auto match = contains.firstMatch(text)) {
        // The text is trimmed and the pattern starts with a space, so a match cannot sit at offset
        // 0 and the field is not empty.
        return NoteQuery::Condition{trimmed(text.first(match->range.location)), Comparison::contains,
                                    unquote(text.sliced(match->range.end()))};
    }

    // Two-character operators precede the single ones they contain. With "=" first, "rating >= 4"
    // would give the field "rating >".
    static const std::pair<QStringView, Comparison> operators[] = {
        {u">=", Comparison::atLeast}, {u"<=", Comparison::atMost}, {u"!=", Comparison::notEquals},
        {u"=", Comparison::equals},   {u">", Comparison::greater}, {u"<", Comparison::less}};
    for (const auto &[op, comparison] : operators) {
        const qsizetype at = text.indexOf(op);
        if (at < 0)
            continue;
        const QString field = trimmed(text.first(at));
        if (field.isEmpty())
            continue;
        return NoteQuery::Condition{field, comparison, unquote(text.sliced(at + op.size()))};
    }
    return std::nullopt;
}

NoteQuery::Filter parseFilter(QStringView text)
{
    // Splitting on "or" before "and" makes "and" bind tighter: "a = 1 and b = 2 or c empty" gives
    // the groups [a = 1, b = 2] and [c empty].
    NoteQuery::Filter filter;
    for (const QString &alternative : splitOn(text, u"or")) {
        QList<NoteQuery::Condition> group;
        for (const QString &part : splitOn(alternative, u"and")) {
            if (const auto condition = parseCondition(part))
                group.append(*condition);
        }
        // A group whose conditions were all unreadable is left out, so the filter holds no empty
        // group.
        if (!group.isEmpty())
            filter.groups.append(group);
    }
    return filter;
}

// "price sum, rating" gives sum for "price" and count for "rating". An unknown summary name skips
// its item, and a field named twice keeps the last summary.
QMap<QString, NoteQuery::Summary> parseSummaries(QStringView text)
{
    QMap<QString, NoteQuery::Summary> summaries;
    for (const QString &item : listItems(text)) {
        const QList<QStringView> itemWords = words(item);
        if (itemWords.isEmpty())
            continue;
        const QString key = TextCompare::lowercased(itemWords[0]);
        if (itemWords.size() == 1) {
            summaries.insert(key, NoteQuery::Summary::count);
        } else if (const auto summary = NoteQuery::summaryFromRaw(TextCompare::lowercased(itemWords[1]))) {
            summaries.insert(key, *summary);
        }
    }
    return summaries;
}

QList<NoteQuery::Sort> parseSorts(QStringView text)
{
    QList<NoteQuery::Sort> sorts;
    for (const QString &item : listItems(text)) {
        const QList<QStringView> itemWords = words(item);
        if (itemWords.isEmpty())
            continue;
        bool ascending = true;
        if (itemWords.size() > 1) {
            const QString direction = TextCompare::lowercased(itemWords[1]);
            // Any other second word, known or not, leaves the order ascending.
            ascending = !(direction == u"desc" || direction == u"descending" || direction == u"down");
        }
        sorts.append({itemWords[0].toString(), ascending});
    }
    return sorts;
}

// Optional sign, then ASCII digits only, within the 64-bit range.
std::optional<qint64> parseLimit(QStringView text)
{
    QStringView digits = text;
    bool negative = false;
    if (!digits.isEmpty() && (digits[0] == u'+' || digits[0] == u'-')) {
        negative = digits[0] == u'-';
        digits = digits.sliced(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    // std::from_chars accepts a minus but no plus, so only the minus is carried over. Keeping it
    // in the text, rather than negating afterwards, lets the lowest 64-bit value parse.
    std::string ascii = negative ? "-" : "";
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        ascii.push_back(char(c.unicode()));
    }
    qint64 value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // Out-of-range numbers end up here and give no limit.
    if (error != std::errc() || end != ascii.data() + ascii.size())
        return std::nullopt;
    return value;
}

// "/Work/Notes/" becomes "Work/Notes"; slashes alone give an empty string.
QString trimmingSlashes(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == u'/')
        ++start;
    while (end > start && text[end - 1] == u'/')
        --end;
    return text.sliced(start, end - start).toString();
}

} // namespace

NoteQuery NoteQuery::parse(QStringView source)
{
    NoteQuery query;
    for (QStringView rawLine : source.split(u'\n')) {
        const QStringView line = trimmedView(rawLine);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Only the first colon separates, so "where: time = 10:30" keeps its second one in the
        // value.
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        const QString key = TextCompare::lowercased(trimmedView(line.first(colon)));
        const QStringView value = trimmedView(line.sliced(colon + 1));
        // A key without a value leaves the default or an earlier line's setting in place.
        // Otherwise a repeated key replaces what came before.
        if (value.isEmpty())
            continue;

        if (key == u"from" || key == u"folder") {
            query.folder = trimmingSlashes(value);
        } else if (key == u"tag" || key == u"tags") {
            QStringList tags = listItems(value);
            for (QString &tag : tags) {
                // One leading "#" is removed, so "#work" and "work" name the same tag.
                if (tag.startsWith(u'#'))
                    tag.remove(0, 1);
            }
            query.tags = tags;
        } else if (key == u"where") {
            query.filter = parseFilter(value);
        } else if (key == u"sort") {
            query.sorts = parseSorts(value);
        } else if (key == u"limit") {
            // An unreadable number also clears a limit set by an earlier line.
            query.limit = parseLimit(value);
        } else if (key == u"as" || key == u"view") {
            query.view = viewFromRaw(TextCompare::lowercased(value)).value_or(View::list);
        } else if (key == u"columns") {
            query.columns = listItems(value);
        } else if (key == u"group" || key == u"group by") {
            query.group = value.toString();
        } else if (key == u"summary" || key == u"summarise" || key == u"summarize") {
            query.summaries = parseSummaries(value);
        } else if (key == u"date") {
            query.dateField = value.toString();
        }
    }
    return query;
}

QString NoteQuery::rawValue(View view) { return QString::fromUtf16(viewNames[int(view)]); }
QString NoteQuery::rawValue(Comparison comparison) { return QString::fromUtf16(comparisonNames[int(comparison)]); }
QString NoteQuery::rawValue(Summary summary) { return QString::fromUtf16(summaryNames[int(summary)]); }

std::optional<NoteQuery::View> NoteQuery::viewFromRaw(QStringView raw) { return lookUp<View>(viewNames, raw); }

std::optional<NoteQuery::Comparison> NoteQuery::comparisonFromRaw(QStringView raw)
{
    return lookUp<Comparison>(comparisonNames, raw);
}

std::optional<NoteQuery::Summary> NoteQuery::summaryFromRaw(QStringView raw)
{
    return lookUp<Summary>(summaryNames, raw);
}

QList<NoteQuery::Summary> NoteQuery::allSummaries()
{
    return {Summary::count, Summary::filled, Summary::sum, Summary::average, Summary::min, Summary::max};
}

void PrintTo(NoteQuery::View view, std::ostream *os) { *os << NoteQuery::rawValue(view).toStdString(); }
void PrintTo(NoteQuery::Comparison comparison, std::ostream *os) { *os << NoteQuery::rawValue(comparison).toStdString(); }
void PrintTo(NoteQuery::Summary summary, std::ostream *os) { *os << NoteQuery::rawValue(summary).toStdString(); }

// Written like [rating >= "4"]; the quotes make an empty value or stray blanks visible.
void PrintTo(const NoteQuery::Condition &condition, std::ostream *os)
{
    *os << "[" << condition.field.toStdString() << " " << NoteQuery::rawValue(condition.comparison).toStdString()
        << " \"" << condition.value.toStdString() << "\"]";
}

void PrintTo(const NoteQuery::Sort &sort, std::ostream *os)
{
    *os << sort.field.toStdString() << (sort.ascending ? " asc" : " desc");
}
