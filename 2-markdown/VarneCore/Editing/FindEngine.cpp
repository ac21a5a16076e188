#include "VarneCore/Editing/FindEngine.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"

#include <QHash>
#include <QStringList>
#include <QThreadPool>

#include <unicode/uchar.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>

namespace FindEngine {

namespace {

// Compiling a pasted pattern can take seconds (ICU closes every set over case), so compiles run
// on workers and a search waits for one at most the time budget. A compile that finishes late
// is kept, and the same query asked again is answered at once. Never destroyed: a late worker
// still writes to it.
class QueryCompiler
{
public:
    static QueryCompiler &shared()
    {
        static QueryCompiler *compiler = new QueryCompiler;
        return *compiler;
    }

    // None when the compile did not finish within `seconds`.
    std::optional<std::expected<Regex, QString>> compiled(QStringView query, Regex::Options flags, double seconds)
    {
        const QString key = QString::number(int(flags)) + u':' + query.toString();
        std::unique_lock lock(m_mutex);
        std::shared_ptr<Entry> entry = m_entries.value(key);
        if (!entry) {
            // Slow compiles already hold the workers: a new one would only wait behind them.
            if (m_running >= maxRunning)
                return std::nullopt;
            entry = std::make_shared<Entry>();
            if (m_order.size() >= maxKept)
                m_entries.remove(m_order.takeFirst());
            m_entries.insert(key, entry);
            m_order.append(key);
            ++m_running;
            m_pool.start([this, entry, pattern = query.toString(), flags] {
                std::expected<Regex, QString> result = Regex::compile(pattern, flags);
                const std::lock_guard done(m_mutex);
                entry->result = std::move(result);
                entry->done = true;
                --m_running;
                m_finished.notify_all();
            });
        }
        const auto budget = std::chrono::duration<double>(seconds);
        if (!m_finished.wait_for(lock, budget, [&] { return entry->done; }))
            return std::nullopt;
        return entry->result;
    }

private:
    static constexpr int maxRunning = 2;
    static constexpr qsizetype maxKept = 32;

    struct Entry {
        bool done = false;
        std::expected<Regex, QString> result = std::unexpected(QString());
    };

    QueryCompiler() { m_pool.setMaxThreadCount(maxRunning); }

    std::mutex m_mutex;
    std::condition_variable m_finished;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
    QStringList m_order; // keys, oldest first
    int m_running = 0;
    QThreadPool m_pool;
};

enum class CompileFailure { invalid, tooSlow };

std::expected<Regex, CompileFailure> compiledQuery(QStringView query, const FindOptions &options,
                                                   double seconds = timeBudgetSeconds)
{
    if (query.size() > longestPattern)
        return std::unexpected(CompileFailure::invalid);
    Regex::Options flags = Regex::AnchorsMatchLines;
    if (!options.matchCase)
        flags |= Regex::CaseInsensitive;
    // Short patterns without property classes compile in microseconds: at once, so a busy
    // machine never turns a plain search into an over-budget one.
    const bool plain = query.size() <= 256 && !query.contains(u"\\p") && !query.contains(u"\\P")
                       && !query.contains(u"\\N") && !query.contains(u"[:");
    if (plain) {
        std::expected<Regex, QString> regex = Regex::compile(query, flags);
        if (!regex)
            return std::unexpected(CompileFailure::invalid);
        return *std::move(regex);
    }
    const auto compiled = QueryCompiler::shared().compiled(query, flags, seconds);
    if (!compiled)
        return std::unexpected(CompileFailure::tooSlow);
    if (!*compiled)
        return std::unexpected(CompileFailure::invalid);
    return **compiled;
}

std::optional<TextRange> searchRange(QStringView text, std::optional<TextRange> within)
{
    const TextRange whole{0, text.size()};
    if (!within)
        return whole;
    if (within->length <= 0)
        return std::nullopt;
    return whole.intersection(*within);
}

bool isAscii(QStringView text)
{
    char16_t any = 0;
    for (const QChar c : text)
        any |= c.unicode();
    return any < 0x80;
}

void exactMatches(QStringView query, QStringView text, TextRange range, QList<TextRange> &found)
{
    const QStringView scope = text.first(range.end());
    qsizetype from = range.location;
    while (true) {
        const qsizetype at = scope.indexOf(query, from, Qt::CaseSensitive);
        if (at < 0)
            return;
        found.append(TextRange{at, query.size()});
        from = at + query.size();
    }
}

// Where the folded text may be cut: before a code point of combining class 0, which neither
// decomposes into nor reorders with what comes before it.
bool isFoldBoundary(QStringView text, qsizetype offset)
{
    if (offset <= 0 || offset >= text.size())
        return true;
    const char16_t unit = text[offset].unicode();
    if (unit < 0x300)
        return true;
    if (QChar::isLowSurrogate(unit) && QChar::isHighSurrogate(text[offset - 1].unicode()))
        return false;
    return u_getCombiningClass(UChar32(CharacterClass::codePointAt(text, offset))) == 0;
}

// The folded form of single characters, remembered for one search.
class CharacterFolds
{
public:
    struct Fold {
        QString units;
        // Holds a combining character that canonical ordering could move past its neighbours;
        // such a run is folded as a whole.
        bool reorders = false;
    };

    const Fold &of(char32_t c)
    {
        auto it = m_folds.find(c);
        if (it == m_folds.end()) {
            QString character;
            if (c > 0xFFFF) {
                character.append(QChar::highSurrogate(c));
                character.append(QChar::lowSurrogate(c));
            } else {
                character.append(QChar(char16_t(c)));
            }
            Fold fold{TextCompare::foldedForSearch(character, true, true), false};
            for (qsizetype k = 0; k < fold.units.size();) {
                const char32_t unit = CharacterClass::codePointAt(fold.units, k);
                fold.reorders = fold.reorders || u_getCombiningClass(UChar32(unit)) != 0;
                k += CharacterClass::utf16Length(unit);
            }
            it = m_folds.insert(c, std::move(fold));
        }
        return *it;
    }

private:
    QHash<char32_t, Fold> m_folds;
};

// Folds scope[from, to) onto `folded`, with each unit's source offset in `map`. ASCII folds to
// its lower case unit for unit, other characters one by one; a run of non-ASCII characters that
// canonical ordering could rearrange goes through the platform's folding whole. Folding apart
// gives the same units: ASCII characters are starters that neither decompose nor reorder with
// the marks after them.
void appendFolded(QStringView scope, qsizetype from, qsizetype to, QString &folded, QList<qsizetype> &map,
                  CharacterFolds &folds, QList<qsizetype> &pieceMap)
{
    for (qsizetype i = from; i < to;) {
        qsizetype j = i;
        while (j < to && scope[j].unicode() < 0x80)
            ++j;
        if (j > i) {
            const qsizetype start = folded.size();
            folded.resize(start + (j - i));
            map.resize(start + (j - i));
            QChar *out = folded.data() + start;
            qsizetype *offsets = map.data() + start;
            for (qsizetype k = i; k < j; ++k) {
                const char16_t c = scope[k].unicode();
                *out++ = QChar(char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c));
                *offsets++ = k;
            }
            i = j;
        }
        while (j < to && scope[j].unicode() >= 0x80)
            ++j;
        if (j == i)
            continue;
        const qsizetype start = folded.size();
        bool reorders = false;
        for (qsizetype k = i; k < j && !reorders;) {
            const char32_t c = CharacterClass::codePointAt(scope, k);
            const CharacterFolds::Fold &fold = folds.of(c);
            reorders = fold.reorders;
            folded += fold.units;
            for (qsizetype u = 0; u < fold.units.size(); ++u)
                map.append(k);
            k += CharacterClass::utf16Length(c);
        }
        if (reorders) {
            folded.truncate(start);
            map.resize(start);
            folded += TextCompare::foldedForSearch(scope.sliced(i, j - i), true, true, &pieceMap);
            for (const qsizetype offset : std::as_const(pieceMap))
                map.append(i + offset);
        }
        i = j;
    }
}

// Case- and diacritic-insensitive: both sides folded (NFD, case fold, no non-spacing marks);
// a folded match counts only when it starts and ends on whole source characters, and it
// covers the marks that trail its last character. The text is folded a stretch at a time, so
// memory stays small whatever its length; the last units of a stretch are kept for matches
// that run on into the next one.
void foldedMatches(QStringView query, QStringView text, TextRange range, QList<TextRange> &found)
{
    const QString foldedQuery = TextCompare::foldedForSearch(query, true, true);
    if (foldedQuery.isEmpty())
        return;
    const QStringView scope = text.sliced(range.location, range.length);

    if (isAscii(scope)) {
        // Folding ASCII only lower-cases it, so the source offsets are the folded ones.
        if (!isAscii(foldedQuery))
            return;
        qsizetype from = 0;
        while (true) {
            const qsizetype at = scope.indexOf(foldedQuery, from, Qt::CaseInsensitive);
            if (at < 0)
                return;
            found.append(TextRange{range.location + at, foldedQuery.size()});
            from = at + foldedQuery.size();
        }
    }

    constexpr qsizetype stretch = 1 << 16;
    const qsizetype q = foldedQuery.size();
    QString folded;        // folded units not yet given up
    QList<qsizetype> map;  // for each, the scope offset of the character it came from
    qsizetype mapBefore = -1; // the map entry of the unit before folded[0]
    qsizetype next = 0;    // the first scope offset not yet folded
    qsizetype from = 0;    // where the next search in `folded` starts
    qsizetype coveredUntil = 0; // the scope offset where the last match ended
    CharacterFolds folds;
    QList<qsizetype> pieceMap;
    while (true) {
        if (next < scope.size()) {
            qsizetype end = std::min(scope.size(), next + stretch);
            while (!isFoldBoundary(scope, end))
                ++end;
            appendFolded(scope, next, end, folded, map, folds, pieceMap);
            next = end;
        }
        const bool complete = next >= scope.size();
        const qsizetype n = folded.size();
        while (from < n) {
            const qsizetype at = folded.indexOf(foldedQuery, from);
            if (at < 0) {
                // A later match must run on past the units folded so far.
                from = std::max(from, n - q + 1);
                break;
            }
            const qsizetype end = at + q;
            if (end == n && !complete) {
                // The unit after the match decides where it ends; wait for the next stretch.
                from = at;
                break;
            }
            // Nor may a match start on the marks the previous one took in.
            const bool startsWhole = (at == 0 ? mapBefore : map[at - 1]) != map[at] && map[at] >= coveredUntil;
            const bool endsWhole = end == n || map[end] != map[end - 1];
            if (!startsWhole || !endsWhole) {
                from = at + 1;
                continue;
            }
            qsizetype sourceEnd = end == n ? scope.size() : map[end];
            while (sourceEnd < scope.size()) {
                const char32_t c = CharacterClass::codePointAt(scope, sourceEnd);
                if (!CharacterClass::isMark(c))
                    break;
                sourceEnd += CharacterClass::utf16Length(c);
            }
            const qsizetype sourceStart = map[at];
            found.append(TextRange{range.location + sourceStart, sourceEnd - sourceStart});
            coveredUntil = sourceEnd;
            from = end;
        }
        if (complete)
            return;
        // Give up the units no later match can start on, remembering the last one's source.
        const qsizetype keep = std::clamp<qsizetype>(from, 0, n);
        if (keep > 0) {
            mapBefore = map[keep - 1];
            folded.remove(0, keep);
            map.remove(0, keep);
            from -= keep;
        }
    }
}

bool isWordCharacter(char32_t c)
{
    return c == U'_' || CharacterClass::isAlphanumeric(c);
}

bool standsAsWholeWord(QStringView text, TextRange match)
{
    if (match.location > 0) {
        const qsizetype start = Graphemes::rangeAt(text, match.location - 1).location;
        if (isWordCharacter(CharacterClass::codePointAt(text, start)))
            return false;
    }
    if (match.end() < text.size() && isWordCharacter(CharacterClass::codePointAt(text, match.end())))
        return false;
    return true;
}

QString expandedReplacement(const Regex &regex, TextRange match, QStringView text, QStringView templ)
{
    // The match is found again inside its own range, with the same bounds as the search; a
    // search that does not give exactly that range leaves the template as typed.
    std::optional<Regex::Match> first;
    const Regex::Outcome outcome = regex.enumerateMatches(
        text, match,
        [&](const Regex::Match &found) {
            first = found;
            return false;
        },
        Regex::Budget{timeBudgetSeconds, std::nullopt});
    if (outcome != Regex::Outcome::stopped || !first || first->range != match)
        return templ.toString();
    return regex.expandTemplate(*first, text, templ);
}

} // namespace

std::expected<QList<TextRange>, Failure> matches(QStringView query, QStringView text, const FindOptions &options,
                                                 std::optional<TextRange> within, Limits limits)
{
    QList<TextRange> found;
    if (query.isEmpty())
        return found;
    const std::optional<TextRange> range = searchRange(text, within);
    if (!range || range->isEmpty())
        return found;

    if (options.regex) {
        const auto regex = compiledQuery(query, options, limits.seconds);
        if (!regex)
            return std::unexpected(regex.error() == CompileFailure::invalid ? Failure::invalidPattern
                                                                           : Failure::limitExceeded);
        bool exceeded = false;
        const Regex::Outcome outcome = regex->enumerateMatches(
            text, *range,
            [&](const Regex::Match &match) {
                if (found.size() >= limits.matches) {
                    exceeded = true;
                    return false;
                }
                if (!match.range.isEmpty())
                    found.append(match.range);
                return true;
            },
            Regex::Budget{limits.seconds, std::nullopt});
        // ICU's own time-out and backtracking-stack overflow arrive as budgetExceeded; any other
        // failure of the matcher also leaves the search unfinished.
        if (exceeded || outcome == Regex::Outcome::budgetExceeded || outcome == Regex::Outcome::failed)
            return std::unexpected(Failure::limitExceeded);
    } else if (options.matchCase) {
        exactMatches(query, text, *range, found);
    } else {
        foldedMatches(query, text, *range, found);
    }

    if (options.wholeWord)
        found.removeIf([&](TextRange match) { return !standsAsWholeWord(text, match); });
    return found;
}

QString replacement(TextRange match, QStringView text, QStringView query, QStringView templ,
                    const FindOptions &options)
{
    if (!options.regex)
        return templ.toString();
    const auto regex = compiledQuery(query, options);
    if (!regex)
        return templ.toString();
    return expandedReplacement(*regex, match, text, templ);
}

std::expected<ReplaceAllResult, Failure> replacingAll(QStringView query, QStringView templ, QStringView text,
                                                      const FindOptions &options, std::optional<TextRange> within)
{
    const auto found = matches(query, text, options, within);
    if (!found)
        return std::unexpected(found.error());

    std::optional<Regex> regex;
    if (options.regex) {
        if (auto compiled = compiledQuery(query, options))
            regex = *compiled;
    }
    // Built front to back; the matches do not overlap, so this equals replacing them from the
    // last to the first, with every group read from the original text.
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const TextRange match : *found) {
        result.append(text.sliced(copied, match.location - copied));
        result.append(regex ? expandedReplacement(*regex, match, text, templ) : templ.toString());
        copied = match.end();
    }
    result.append(text.sliced(copied));
    return ReplaceAllResult{result, found->size()};
}

QString escapedPattern(QStringView text)
{
    return Regex::escapedPattern(text);
}

} // namespace FindEngine

void PrintTo(FindEngine::Failure failure, std::ostream *os)
{
    *os << (failure == FindEngine::Failure::invalidPattern ? "invalidPattern" : "limitExceeded");
}

void PrintTo(const FindEngine::ReplaceAllResult &result, std::ostream *os)
{
    *os << "{text: \"" << result.text.toStdString() << "\", count: " << result.count << "}";
}
