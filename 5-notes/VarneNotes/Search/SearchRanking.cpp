/*
 * Scores entries by comparing the folded query with each folded title, sorts all that match and
 * only then cuts the list to the limit. matchCharacters gives a tier and offsets into the folded
 * title, and the origins recorded by folded turn those into positions in the title as shown. An
 * empty query skips the matching and lists every entry, newest first. Positions count
 * user-perceived characters throughout, so none of them may be used as a UTF-16 offset.
 */
#include "VarneNotes/Search/SearchRanking.h"

#include "Platform/Collation.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneNotes/Search/SearchCharacters.h"
#include "VarneNotes/Search/SearchFolding.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace SearchRanking {

namespace {

// A text as user-perceived characters: views into one buffer, and for a folded text the index
// of the input character each came from.
struct Characters {
    // at() returns views into this string, so they hold only while it lives unchanged.
    QString text;
    std::vector<qsizetype> bounds{0}; // start of every character, then the end
    // Filled by folded only; split leaves it empty.
    std::vector<qsizetype> origin;

    // There is one bound more than there are characters, so an empty text has the single bound 0
    // and size 0.
    qsizetype size() const { return qsizetype(bounds.size()) - 1; }
    QStringView at(qsizetype i) const
    {
        return QStringView(text).sliced(bounds[std::size_t(i)], bounds[std::size_t(i) + 1] - bounds[std::size_t(i)]);
    }
};

Characters split(QStringView text)
{
    Characters characters;
    characters.text = text.toString();
    SearchCharacters::forEach(text, [&](QStringView character, qsizetype) {
        // The end offset comes from pointer distance, which needs the views to point into `text`
        // itself; the same offsets then hold in the copy.
        characters.bounds.push_back(character.data() - text.data() + character.size());
    });
    return characters;
}

// The folded characters of a title with their origins; plain ASCII without ICU.
Characters folded(QStringView text)
{
    Characters characters;
    // In plain ASCII each unit is taken as one character, so bounds and origins simply count up,
    // and adding 32 turns "A" (65) into "a" (97).
    if (SearchCharacters::isPlainAscii(text)) {
        characters.text.resize(text.size());
        characters.bounds.resize(std::size_t(text.size()) + 1);
        characters.origin.resize(std::size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text[i].unicode();
            characters.text[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
            characters.bounds[std::size_t(i) + 1] = i + 1;
            characters.origin[std::size_t(i)] = i;
        }
        return characters;
    }
    const SearchFolding::Mapped mapped = SearchFolding::foldWithMap(text);
    // When one title character folds to several, each of them is a character here and they share
    // one origin.
    for (qsizetype k = 0; k < mapped.folded.size(); ++k) {
        characters.text += mapped.folded[k];
        characters.bounds.push_back(characters.text.size());
        characters.origin.push_back(mapped.origin[k]);
    }
    return characters;
}

bool isSeparator(QStringView character)
{
    return character.size() == 1 && QStringView(u" -_/.,").contains(character[0]);
}

int positionScore(const Characters &title, qsizetype start)
{
    if (start == 0)
        return positionAtStart;
    // For "plan" in "my-plan" the match starts at 3 after a "-", which scores 250; in "explan" it
    // starts after a letter and scores 0.
    return isSeparator(title.at(start - 1)) ? positionAtWordBoundary : 0;
}

std::optional<Match> matchCharacters(const Characters &query, const Characters &title)
{
    const qsizetype n = query.size();
    const qsizetype m = title.size();
    auto same = [&](qsizetype qi, qsizetype ti) { return query.at(qi) == title.at(ti); };

    // Equal text is not enough: the bounds must agree too, so that both sides split into the same
    // characters. Two empty texts are an exact match without offsets.
    if (n == m && std::equal(query.bounds.begin(), query.bounds.end(), title.bounds.begin()) &&
        query.text == title.text) {
        Match match{Tier::exact, positionAtStart, {}};
        for (qsizetype i = 0; i < m; ++i)
            match.offsets.append(i);
        return match;
    }
    if (n > 0) {
        // The leftmost occurrence decides, even when a later one starts a word. A query longer
        // than the title never enters the loop.
        for (qsizetype i = 0; i + n <= m; ++i) {
            qsizetype k = 0;
            while (k < n && same(k, i + k))
                ++k;
            if (k == n) {
                Match match{Tier::substring, positionScore(title, i), {}};
                for (qsizetype j = 0; j < n; ++j)
                    match.offsets.append(i + j);
                return match;
            }
        }
    }
    // Taking the earliest place for each query character finds a scattered match whenever there is
    // one: "mtn" in "meeting notes" gives 0, 3, 5. An empty query against a non-empty title also
    // ends here, with no offsets and the start score.
    Match match{Tier::subsequence, positionAtStart, {}};
    qsizetype from = 0;
    for (qsizetype k = 0; k < n; ++k) {
        while (from < m && !same(k, from))
            ++from;
        if (from == m)
            return std::nullopt;
        match.offsets.append(from++);
    }
    if (!match.offsets.isEmpty())
        match.positionScore = positionScore(title, match.offsets.first());
    return match;
}

double secondsSinceEpoch(const std::optional<QDateTime> &date)
{
    // A missing date counts as the distant past.
    return date ? double(date->toMSecsSinceEpoch()) / 1000 : -1e300;
}

} // namespace

std::optional<Tier> tierFromRaw(int raw)
{
    for (Tier tier : {Tier::exact, Tier::substring, Tier::subsequence}) {
        if (int(tier) == raw)
            return tier;
    }
    return std::nullopt;
}

QString rawValue(Order order)
{
    switch (order) {
    case Order::bestMatch: return u"bestMatch"_qs;
    case Order::recentlyEdited: return u"recentlyEdited"_qs;
    case Order::title: return u"title"_qs;
    }
    return {};
}

QString label(Order order)
{
    switch (order) {
    case Order::bestMatch: return u"Best Match"_qs;
    case Order::recentlyEdited: return u"Recently Edited"_qs;
    case Order::title: return u"Title"_qs;
    }
    return {};
}

std::optional<Order> orderFromRaw(const QString &raw)
{
    // allOrders drives the lookup, so an Order left out of that array cannot be read back from its
    // string.
    for (Order order : allOrders) {
        if (rawValue(order) == raw)
            return order;
    }
    return std::nullopt;
}

std::optional<Match> match(QStringView foldedQuery, QStringView foldedTitle)
{
    // split records no origins, so the offsets returned stay positions in the folded title.
    return matchCharacters(split(foldedQuery), split(foldedTitle));
}

int recencyScore(const std::optional<QDateTime> &modified, const QDateTime &now)
{
    if (!modified)
        return 0;
    // A date in the future counts as zero days old and so gets the full weight, not more.
    const double days = std::max(0.0, double(modified->msecsTo(now)) / 1000) / 86400;
    // The weight halves every 14 days: 600 now, 300 after 14 days, 150 after 28.
    return int(std::round(recencyWeight * std::exp(-days * std::log(2.0) / recencyHalfLifeDays)));
}

int brevityScore(qsizetype titleLength, qsizetype queryLength)
{
    const double extra = double(std::max<qsizetype>(0, titleLength - queryLength));
    // Falls with the characters the title has beyond the query: none gives 60, 12 give 30, 48 give
    // 12. A folded title shorter than the query counts as having none.
    return int(std::round(brevityWeight * 12 / (extra + 12)));
}

QList<Hit> rank(QStringView query, const QList<NoteSearchEntry> &entries, qsizetype limit, Order order,
                const QDateTime &now)
{
    // A negative limit would otherwise reach reserve() below; now it gives an empty list.
    limit = std::max<qsizetype>(limit, 0);
    struct Ranked {
        Hit hit;
        QByteArray titleKey; // the localized case-insensitive order, without a tie-break
    };
    // Made once per title, because the sort compares each title many times and then needs only a
    // byte comparison.
    auto titleKey = [](const QString &title) { return Collation::sortKey(Collation::Kind::caseInsensitive, title); };
    auto byTitleThenID = [](const Ranked &a, const Ranked &b) {
        if (const int c = a.titleKey.compare(b.titleKey))
            return c < 0;
        return TextCompare::compareCodePoints(a.hit.id, b.hit.id) < 0;
    };

    std::vector<Ranked> ranked;
    const QStringView trimmed = TextTrim::trimmedView(query, TrimSet::whitespace);
    // `order` plays no part for an empty query: dates come first, then title and id, with score 0
    // and no offsets.
    if (trimmed.isEmpty()) {
        ranked.reserve(std::size_t(entries.size()));
        for (const NoteSearchEntry &entry : entries)
            ranked.push_back({{entry.id, entry.title, entry.folder, entry.modified, {}, 0}, titleKey(entry.title)});
        std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked &a, const Ranked &b) {
            const double da = secondsSinceEpoch(a.hit.modified), db = secondsSinceEpoch(b.hit.modified);
            if (da != db)
                return da > db;
            return byTitleThenID(a, b);
        });
    } else {
        const Characters foldedQuery = folded(trimmed);
        // Only a first guess at the number of matches; the vector grows past 512 when more are
        // found.
        ranked.reserve(std::size_t(std::min<qsizetype>(entries.size(), 512)));
        for (const NoteSearchEntry &entry : entries) {
            const Characters title = folded(entry.title);
            const std::optional<Match> found = matchCharacters(foldedQuery, title);
            if (!found)
                continue;
            Hit hit{entry.id, entry.title, entry.folder, entry.modified, {}, 0};
            // Position, recency and brevity add up to at most 400 + 600 + 60 = 1060, far below the
            // 10000 between tiers, so they only order hits within a tier. For "plan" in "Project
            // plan", edited 14 days ago: 20000 + 250 + 300 + 36 = 20586.
            hit.score = int(found->tier) + found->positionScore + recencyScore(entry.modified, now) +
                        brevityScore(title.size(), foldedQuery.size());
            for (qsizetype offset : found->offsets) {
                if (offset >= qsizetype(title.origin.size()))
                    continue;
                const qsizetype origin = title.origin[std::size_t(offset)];
                // Neighbouring folded characters can share an origin; the title character is then
                // listed once.
                if (hit.matchedOffsets.isEmpty() || hit.matchedOffsets.last() != origin)
                    hit.matchedOffsets.append(origin);
            }
            ranked.push_back({std::move(hit), {}});
        }
        // Sort keys are left empty above and made only for the orders that compare titles. A
        // comparison by title added to recentlyEdited would need them too.
        if (order != Order::recentlyEdited) {
            for (Ranked &r : ranked)
                r.titleKey = titleKey(r.hit.title);
        }
        // The id settles ties, which keeps the result independent of the input order as long as
        // ids differ.
        std::stable_sort(ranked.begin(), ranked.end(), [&](const Ranked &a, const Ranked &b) {
            switch (order) {
            case Order::bestMatch:
                if (a.hit.score != b.hit.score)
                    return a.hit.score > b.hit.score;
                return byTitleThenID(a, b);
            case Order::recentlyEdited: {
                const double da = secondsSinceEpoch(a.hit.modified), db = secondsSinceEpoch(b.hit.modified);
                if (da != db)
                    return da > db;
                return TextCompare::compareCodePoints(a.hit.id, b.hit.id) < 0;
            }
            case Order::title:
                return byTitleThenID(a, b);
            }
            // Reached only for a value outside the enum; calling all hits equal leaves them in
            // input order.
            return false;
        });
    }
    QList<Hit> hits;
    hits.reserve(std::min<qsizetype>(limit, qsizetype(ranked.size())));
    // The hits are moved out, so `ranked` must not be read after this.
    for (std::size_t i = 0; i < ranked.size() && qsizetype(i) < limit; ++i)
        hits.append(std::move(ranked[i].hit));
    return hits;
}

} // namespace SearchRanking

void PrintTo(const SearchRanking::Hit &hit, std::ostream *os)
{
    *os << '{' << hit.id.toStdString() << ", score " << hit.score << ", offsets [";
    for (qsizetype offset : hit.matchedOffsets)
        *os << offset << ' ';
    *os << "]}";
}
