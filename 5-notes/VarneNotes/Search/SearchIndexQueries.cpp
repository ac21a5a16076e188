// The searches of the full-text index: ranking, filters, snippets under a budget, and phrase
// lookups.
#include "VarneNotes/Search/SearchIndex.h"

#include "Platform/Collation.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneNotes/Search/SearchDatabase.h"
#include "VarneNotes/Search/SearchFolding.h"
#include "VarneNotes/Search/SearchQueryParser.h"
#include "VarneNotes/Search/SearchSnippets.h"
#include "VarneNotes/Search/SnippetMarkup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <ostream>
#include <vector>

namespace {

const char *const loadTokensSQL = "SELECT row_id, map, checks FROM note_tokens WHERE note_id = ?";
const char *const phraseSQL = "SELECT m.note_id FROM fts_content CROSS JOIN note_filter AS m ON m.row_id = fts_content.rowid\n"
                              "WHERE fts_content MATCH ?";
// The filters as SQL: ?3 a JSON array of tags, each of which the note must have (or a tag
// below it: "work" matches "work/q3"), ?4 a JSON array of texts the id must hold, all folded.
#define FILTERS_SQL                                                                                                    \
    "NOT EXISTS (SELECT 1 FROM json_each(?3) AS t\n"                                                                   \
    "  WHERE instr(m.tags, char(10) || t.value || char(10)) = 0 AND instr(m.tags, char(10) || t.value || '/') = 0)\n"  \
    "AND NOT EXISTS (SELECT 1 FROM json_each(?4) AS p WHERE instr(m.path, p.value) = 0)\n"
// Ranking first, snippets after for the rows kept: snippet() over every matching row is what
// makes a many-phrase query slow.
// bm25 is lower for better matches, so the best come first. Equal ranks are common (short
// notes, one matching word), and SQLite returns such rows in whatever order its plan visits
// them, which changes as the index grows or is merged. The note id settles every tie, so the
// same search on the same index always gives the same list, and a result window (LIMIT) never
// drops a different note from one run to the next.
const char *const searchSQL = "SELECT fts_content.rowid, m.note_id, m.title,\n"
                              "  bm25(fts_content, 0.0, 10.0, 1.0, 1.0) AS rank\n"
                              "FROM fts_content CROSS JOIN note_filter AS m ON m.row_id = fts_content.rowid\n"
                              "WHERE fts_content MATCH ?1\n"
                              "ORDER BY rank, m.note_id\n"
                              "LIMIT ?2";
// The same with filters, which run inside the one statement.
const char *const filteredSearchSQL = "SELECT fts_content.rowid, m.note_id, m.title,\n"
                                      "  bm25(fts_content, 0.0, 10.0, 1.0, 1.0) AS rank\n"
                                      "FROM fts_content CROSS JOIN note_filter AS m ON m.row_id = fts_content.rowid\n"
                                      "WHERE fts_content MATCH ?1 AND " FILTERS_SQL
                                      "ORDER BY rank, m.note_id\n"
                                      "LIMIT ?2";
// Filters alone: the notes that pass (boards aside), put in order by title afterwards.
const char *const filterOnlySQL = "SELECT NULL, m.note_id, m.title, NULL FROM note_filter AS m\n"
                                  "WHERE m.path NOT LIKE '%.canvas' AND " FILTERS_SQL
                                  "LIMIT ?2";
// The same without the notes that hold an excluded term (?5, an FTS5 expression), which the
// index finds as it finds them after words.
const char *const filterExcludingSQL = "SELECT NULL, m.note_id, m.title, NULL FROM note_filter AS m\n"
                                       "WHERE m.path NOT LIKE '%.canvas' AND " FILTERS_SQL
                                       "AND m.row_id NOT IN (SELECT rowid FROM fts_content WHERE fts_content MATCH ?5)\n"
                                       "LIMIT ?2";
// The match positions in the text of the rows kept, from which their snippets are made, in one
// pass over the matches: the query is expanded once, and the unary "+" keeps the row list from
// becoming one lookup (one expansion) per row.
const char *const positionsSQL = "SELECT rowid, match_positions(fts_content, 2)\n"
                                 "FROM fts_content\n"
                                 "WHERE fts_content MATCH ?1 AND rowid BETWEEN ?2 AND ?3\n"
                                 "  AND +rowid IN (SELECT value FROM json_each(?4))";
#undef FILTERS_SQL

} // namespace

namespace {
qint64 threadCPUNanoseconds()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
qint64 monotonicNanoseconds()
{
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

SearchIndex::Budget SearchIndex::timeBudget(int milliseconds)
{
    // The searching thread's own processor time: a busy machine slows a search down but does
    // not spend its budget.
    // Asking for a thread's processor time is a system call, and a search asks often: a thread
    // spends no more processor time than the time that passes, so the monotonic clock (no call
    // into the kernel) says when the processor time can have reached the deadline at all.
    return [milliseconds]() -> std::function<bool()> {
        const qint64 started = threadCPUNanoseconds();
        const qint64 deadline = started + qint64(milliseconds) * 1000000;
        return [deadline, spent = started, at = monotonicNanoseconds()]() mutable {
            const qint64 now = monotonicNanoseconds();
            if (spent + (now - at) <= deadline)
                return false;
            spent = threadCPUNanoseconds();
            at = now;
            return spent > deadline;
        };
    };
}

void SearchIndex::setSearchBudget(Budget budget)
{
    std::lock_guard lock(m_databaseMutex);
    m_budget = std::move(budget);
}

std::expected<QList<SearchIndex::Result>, SearchIndex::Failure>
SearchIndex::attempt(const QString &expression, const Filters &filters, int limit,
                     const std::function<bool()> &expired, const std::function<bool()> &snippetsExpired) const
{
    SearchDatabase &database = *m_database;
    database.setInterrupt(expired);
    auto cleared = qScopeGuard([&] { database.setInterrupt({}); });
    auto failure = [&](const SearchDatabase::Error &error) {
        if (isDamage(error.code))
            return std::unexpected(Failure::damaged);
        return std::unexpected((error.code & 0xff) == SQLITE_INTERRUPT ? Failure::budget : Failure::syntax);
    };
    const bool filtered = !filters.tags.isEmpty() || !filters.paths.isEmpty();
    const bool excluding = expression.isEmpty() && !filters.excluded.isEmpty();
    const auto prepared = database.cached(excluding            ? filterExcludingSQL
                                          : expression.isEmpty() ? filterOnlySQL
                                          : filtered             ? filteredSearchSQL
                                                                 : searchSQL);
    if (!prepared)
        return failure(prepared.error());
    auto jsonArray = [](const QStringList &values) {
        return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact));
    };
    QList<Result> results;
    QList<qint64> rows;
    {
        SearchDatabase::Statement statement(*prepared);
        if (!expression.isEmpty())
            statement.bind(1, expression);
        // SQLite reads a negative limit as none; filters alone are ordered here, after all.
        statement.bind(2, expression.isEmpty() ? qint64(-1) : qint64(std::max(limit, 0)));
        if (expression.isEmpty() || filtered) {
            statement.bind(3, jsonArray(filters.tags));
            statement.bind(4, jsonArray(filters.paths));
        }
        if (excluding)
            statement.bind(5, filters.excluded);
        for (;;) {
            const auto row = statement.step();
            if (!row)
                return failure(row.error());
            if (!*row)
                break;
            // Every id and title was written as UTF-8: anything else was read from damage.
            const auto id = statement.checkedText(1);
            const auto title = statement.checkedText(2);
            if (!id || !title)
                return std::unexpected(Failure::damaged);
            rows.append(statement.integer(0));
            results.append({*id, *title, QString(), statement.isNull(3) ? 0.0 : -statement.real(3)});
        }
    }
    if (expression.isEmpty()) {
        // As the search of loaded notes lists them: by title as people sort, then by code point.
        std::vector<std::pair<QByteArray, qsizetype>> keys;
        keys.reserve(std::size_t(results.size()));
        for (qsizetype i = 0; i < results.size(); ++i)
            keys.emplace_back(Collation::sortKey(Collation::Kind::standard, results[i].title), i);
        std::stable_sort(keys.begin(), keys.end(), [&](const auto &a, const auto &b) {
            if (const int c = a.first.compare(b.first))
                return c < 0;
            return TextCompare::compareCodePoints(results[a.second].title, results[b.second].title) < 0;
        });
        QList<Result> listed;
        for (std::size_t i = 0; i < keys.size() && qsizetype(i) < std::max(limit, 0); ++i)
            listed.append(results[keys[i].second]);
        return listed;
    }
    if (results.isEmpty())
        return results;

    // One statement for the match positions of every row kept: the query is expanded once, not
    // once a row. Each snippet is made from its row's positions and reads the text only as far as
    // they reach; the snippets have a budget of their own, and the rows keep their rank without
    // the ones it did not reach.
    database.setInterrupt(snippetsExpired);
    const auto positionsStatement = database.cached(positionsSQL);
    if (!positionsStatement)
        return failure(positionsStatement.error());
    QHash<qint64, qsizetype> indexOfRow;
    QJsonArray rowList;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        indexOfRow.insert(rows[i], i);
        rowList.append(rows[i]);
    }
    SearchDatabase::Statement statement(*positionsStatement);
    statement.bind(1, expression);
    statement.bind(2, *std::min_element(rows.begin(), rows.end()));
    statement.bind(3, *std::max_element(rows.begin(), rows.end()));
    statement.bind(4, QString::fromUtf8(QJsonDocument(rowList).toJson(QJsonDocument::Compact)));
    SearchDatabase::ValueReader body = database.valueReader("fts_content_content", "c2");
    const auto tokensStatement = database.cached(loadTokensSQL);
    if (!tokensStatement)
        return failure(tokensStatement.error());
    // The row's token map and block checks; none when the row has none, which a whole index
    // never lacks.
    auto storedTokens = [&](const Result &result, qint64 row) -> std::optional<std::pair<QByteArray, QByteArray>> {
        SearchDatabase::Statement statement(*tokensStatement);
        statement.bind(1, result.id);
        const auto found = statement.step();
        if (!found || !*found || statement.integer(0) != row)
            return std::nullopt;
        auto blob = [&](int column) {
            const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement.handle(), column));
            return QByteArray(bytes, bytes ? sqlite3_column_bytes(statement.handle(), column) : 0);
        };
        return std::pair(blob(1), blob(2));
    };
    // The text is read in whole blocks, each shown only when it matches its check: a damaged
    // page never passes its bytes off as the note's.
    QByteArray checks;
    QHash<qint64, QByteArray> blocks; // the row's blocks read so far
    bool damagedText = false;
    const SearchSnippets::TextReader read = [&](qint64 offset, qint64 length) {
        QByteArray bytes;
        const qint64 end = std::min(offset + length, body.size());
        for (qint64 block = offset / SearchSnippets::checkedBlockBytes;
             offset < end && block * SearchSnippets::checkedBlockBytes < end; ++block) {
            auto held = blocks.constFind(block);
            if (held == blocks.constEnd()) {
                const qint64 start = block * SearchSnippets::checkedBlockBytes;
                const QByteArray piece =
                    body.read(start, std::min(SearchSnippets::checkedBlockBytes, body.size() - start));
                if (piece.isEmpty() || !SearchSnippets::blockMatches(checks, block, piece)) {
                    damagedText = true;
                    return QByteArray();
                }
                held = blocks.insert(block, piece);
            }
            const qint64 start = block * SearchSnippets::checkedBlockBytes;
            const qint64 from = std::max(offset, start);
            bytes += QByteArrayView(*held).sliced(from - start, std::min(end, start + held->size()) - from);
        }
        return bytes;
    };
    static const SearchSnippets::Markers markers{QString(SnippetMarkup::open).toUtf8(),
                                                 QString(SnippetMarkup::close).toUtf8(), "\u2026", 12};
    // Rows the snippets' budget does not reach are marked, never left to look like rows whose
    // match has no text to show.
    std::vector<char> reached(std::size_t(results.size()), 0);
    auto markUnreached = [&] {
        for (qsizetype i = 0; i < results.size(); ++i)
            results[i].snippetMissing = !reached[std::size_t(i)];
    };
    for (;;) {
        const auto row = statement.step();
        if (!row && (row.error().code & 0xff) == SQLITE_INTERRUPT) {
            markUnreached();
            break;
        }
        if (!row)
            return failure(row.error());
        if (!*row)
            break;
        if (snippetsExpired()) {
            markUnreached();
            break;
        }
        const auto at = indexOfRow.constFind(statement.integer(0));
        if (at == indexOfRow.constEnd())
            continue;
        reached[std::size_t(*at)] = 1;
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(statement.handle(), 1));
        const auto positions = SearchSnippets::positions(
            QByteArrayView(blob, blob ? sqlite3_column_bytes(statement.handle(), 1) : 0));
        if (!positions)
            continue;
        // A row that matched has its text, its map and a check for each block of the text.
        const auto stored = storedTokens(results[*at], statement.integer(0));
        if (!stored || !body.open(statement.integer(0))
            || stored->second.size() != (body.size() + SearchSnippets::checkedBlockBytes - 1)
                                            / SearchSnippets::checkedBlockBytes * 8)
            return std::unexpected(Failure::damaged);
        checks = stored->second;
        blocks.clear();
        results[*at].snippet = QString::fromUtf8(
            SearchSnippets::snippet(*positions, body.size(), read, database.tokenCharacters(), markers, stored->first));
        if (damagedText)
            return std::unexpected(Failure::damaged);
    }
    return results;
}

std::optional<QString> SearchIndex::queryProblem(QStringView query)
{
    const QStringView trimmed = TextTrim::trimmedView(query, TrimSet::whitespace);
    qsizetype terms = 0;
    for (qsizetype i = 0; i < trimmed.size() && terms <= maximumQueryTerms; ++i)
        terms += !trimmed[i].isSpace() && (i == 0 || trimmed[i - 1].isSpace());
    if (trimmed.size() <= maximumQueryLength && terms <= maximumQueryTerms)
        return std::nullopt;
    return QStringLiteral("Search too long: use at most %1 words and %2 characters")
        .arg(maximumQueryTerms)
        .arg(maximumQueryLength);
}

QList<SearchIndex::Result> SearchIndex::search(QStringView query, int limit) const
{
    return boundedSearch(query, limit).value_or(QList<Result>());
}

std::expected<QList<SearchIndex::Result>, QString>
SearchIndex::boundedSearch(QStringView query, int limit, std::optional<qint64> *recordedListing) const
{
    if (recordedListing)
        recordedListing->reset();
    const QStringView trimmed = TextTrim::trimmedView(query, TrimSet::whitespace);
    if (trimmed.isEmpty())
        return QList<Result>();
    if (auto problem = queryProblem(trimmed))
        return std::unexpected(std::move(*problem));
    const SearchQueryParser::Parsed parsed = SearchQueryParser::parse(trimmed);
    QStringList excluded;
    for (const QString &term : parsed.excluded)
        excluded.append(u'"' + term + u'"');
    auto folded = [](const QStringList &values) {
        QStringList out;
        for (const QString &value : values)
            out.append(SearchFolding::fold(value));
        return out;
    };
    const Filters filters{folded(parsed.tags), folded(parsed.paths), excluded.join(u" OR "_qs)};
    if (parsed.ftsQuery.isEmpty() && filters.tags.isEmpty() && filters.paths.isEmpty())
        return QList<Result>();
    std::lock_guard databaseLock(m_databaseMutex);
    if (!m_database)
        return QList<Result>();
    // The recorded listing and the rows searched come from one snapshot of the database.
    const bool snapshot = recordedListing && m_database->execute("BEGIN").has_value();
    auto ended = qScopeGuard([&] {
        if (snapshot)
            m_database->execute("COMMIT");
    });
    if (snapshot)
        *recordedListing = storedListing(*m_database);
    // One budget for the query and its fallback together.
    const std::function<bool()> expired = m_budget ? m_budget() : std::function<bool()>();
    // The snippets' budget starts when they do.
    const std::function<bool()> snippetsExpired = [budget = m_budget, started = std::function<bool()>()]() mutable {
        if (!budget)
            return false;
        if (!started)
            started = budget();
        return started();
    };
    auto results = attempt(parsed.ftsQuery, filters, limit, expired, snippetsExpired);
    if (!results && results.error() == Failure::syntax && !parsed.fallbackQuery.isEmpty())
        results = attempt(parsed.fallbackQuery, filters, limit, expired, snippetsExpired);
    if (results)
        return *results;
    if (results.error() == Failure::budget)
        return std::unexpected(tooComplexMessage);
    if (results.error() == Failure::damaged) {
        // Found by this program's own checks, which SQLite's may not see: set aside regardless.
        m_damageFound = true;
        return std::unexpected(m_databasePath + u": database disk image is malformed"_qs);
    }
    return QList<Result>();
}

std::optional<QStringList> SearchIndex::noteIDs(QStringView phrase) const
{
    QString text = TextTrim::trimmed(phrase, TrimSet::whitespace);
    if (text.isEmpty())
        return std::nullopt;
    text.remove(u'"');
    std::lock_guard databaseLock(m_databaseMutex);
    if (!m_database)
        return std::nullopt;
    const auto prepared = m_database->cached(phraseSQL);
    if (!prepared)
        return std::nullopt;
    SearchDatabase::Statement statement(*prepared);
    statement.bind(1, u'"' + text + u'"');
    QStringList ids;
    for (;;) {
        const auto row = statement.step();
        if (!row)
            return std::nullopt;
        if (!*row)
            return ids;
        ids.append(statement.text(0));
    }
}

void PrintTo(const SearchIndex::Result &result, std::ostream *os)
{
    *os << '{' << result.id.toStdString() << ", " << result.title.toStdString() << ", "
        << result.snippet.toStdString() << ", " << result.score << '}';
}
