#include "VarneNotes/Search/SearchDatabase.h"

#include "VarneNotes/Search/SearchSnippets.h"

#include <QFile>
#include <QStringDecoder>

#include <sqlite3.h>

#include <memory>

namespace {
constexpr int busyTimeoutMilliseconds = 10000;

// Snippets tokenize the notes they come from once more, whole, and stemming is most of that work
// while it changes no token's place or offset (the stemmer turns each word into one word). So the
// connection's "porter" tokenizer stems documents and queries with SQLite's own, and hands the
// tokenizing of auxiliary functions (snippet) to the tokenizer porter stems over, as it is.
struct StemmingModules {
    fts5_api *api = nullptr;
    fts5_tokenizer porter{};
    void *porterContext = nullptr;
};

struct StemmingTokenizer {
    fts5_tokenizer porter{};
    Fts5Tokenizer *stemming = nullptr;
    fts5_tokenizer parent{};
    Fts5Tokenizer *words = nullptr; // none: auxiliary tokenizing stems as well
};

int createStemming(void *context, const char **arguments, int count, Fts5Tokenizer **made)
{
    const auto *modules = static_cast<const StemmingModules *>(context);
    auto tokenizer = std::make_unique<StemmingTokenizer>();
    tokenizer->porter = modules->porter;
    if (const int status = modules->porter.xCreate(modules->porterContext, arguments, count, &tokenizer->stemming);
        status != SQLITE_OK)
        return status;
    // Porter's arguments name the tokenizer it stems over (unicode61 when none) and its own.
    const char *parentName = count > 0 ? arguments[0] : "unicode61";
    void *parentContext = nullptr;
    if (sqlite3_stricmp(parentName, "porter") != 0
        && modules->api->xFindTokenizer(modules->api, parentName, &parentContext, &tokenizer->parent) == SQLITE_OK
        && tokenizer->parent.xCreate(parentContext, count > 0 ? arguments + 1 : nullptr, count > 0 ? count - 1 : 0,
                                     &tokenizer->words)
               != SQLITE_OK)
        tokenizer->words = nullptr;
    *made = reinterpret_cast<Fts5Tokenizer *>(tokenizer.release());
    return SQLITE_OK;
}

void deleteStemming(Fts5Tokenizer *made)
{
    auto *tokenizer = reinterpret_cast<StemmingTokenizer *>(made);
    if (tokenizer->words)
        tokenizer->parent.xDelete(tokenizer->words);
    tokenizer->porter.xDelete(tokenizer->stemming);
    delete tokenizer;
}

int tokenizeStemming(Fts5Tokenizer *made, void *context, int flags, const char *text, int length,
                     int (*token)(void *, int, const char *, int, int, int))
{
    auto *tokenizer = reinterpret_cast<StemmingTokenizer *>(made);
    if ((flags & FTS5_TOKENIZE_AUX) && tokenizer->words)
        return tokenizer->parent.xTokenize(tokenizer->words, context, flags, text, length, token);
    return tokenizer->porter.xTokenize(tokenizer->stemming, context, flags, text, length, token);
}

fts5_api *fts5Of(sqlite3 *db)
{
    fts5_api *api = nullptr;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    sqlite3_bind_pointer(statement, 1, static_cast<void *>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
    return api && api->iVersion >= 2 ? api : nullptr;
}

void registerStemming(fts5_api *api)
{
    if (!api)
        return;
    auto modules = std::make_unique<StemmingModules>();
    modules->api = api;
    if (api->xFindTokenizer(api, "porter", &modules->porterContext, &modules->porter) != SQLITE_OK)
        return;
    static fts5_tokenizer stemming{createStemming, deleteStemming, tokenizeStemming};
    StemmingModules *kept = modules.get();
    if (api->xCreateTokenizer(api, "porter", kept, &stemming,
                              [](void *context) { delete static_cast<StemmingModules *>(context); })
        == SQLITE_OK)
        modules.release();
}
} // namespace

SearchDatabase::Statement::~Statement()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

void SearchDatabase::Statement::bind(int index, QStringView text)
{
    // Bound as UTF-8, the database's encoding: Qt's bulk conversion costs far less than SQLite's
    // own, unit by unit, on a note's whole text. Bound as text even when empty (constData() of an
    // empty array is "", never a null pointer, which would bind NULL).
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

void SearchDatabase::Statement::bind(int index, qint64 value) { sqlite3_bind_int64(m_statement, index, value); }

void SearchDatabase::Statement::bindBlob(int index, QByteArrayView bytes)
{
    sqlite3_bind_blob64(m_statement, index, bytes.isNull() ? "" : bytes.data(), sqlite3_uint64(bytes.size()),
                        SQLITE_TRANSIENT);
}

std::expected<bool, SearchDatabase::Error> SearchDatabase::Statement::step()
{
    const int status = sqlite3_step(m_statement);
    if (status == SQLITE_ROW)
        return true;
    if (status == SQLITE_DONE)
        return false;
    sqlite3 *db = sqlite3_db_handle(m_statement);
    return std::unexpected(Error{status, QString::fromUtf8(sqlite3_errmsg(db))});
}

std::expected<void, SearchDatabase::Error> SearchDatabase::Statement::run()
{
    for (;;) {
        const auto row = step();
        if (!row)
            return std::unexpected(row.error());
        if (!*row)
            return {};
    }
}

QString SearchDatabase::Statement::text(int column) const
{
    const auto *data = static_cast<const char16_t *>(sqlite3_column_text16(m_statement, column));
    if (!data)
        return {};
    return QString::fromUtf16(data, sqlite3_column_bytes16(m_statement, column) / 2);
}

std::optional<QString> SearchDatabase::Statement::checkedText(int column) const
{
    const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!data)
        return QString();
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(data, sqlite3_column_bytes(m_statement, column)));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

qint64 SearchDatabase::Statement::integer(int column) const { return sqlite3_column_int64(m_statement, column); }

double SearchDatabase::Statement::real(int column) const { return sqlite3_column_double(m_statement, column); }

bool SearchDatabase::Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

std::expected<std::unique_ptr<SearchDatabase>, SearchDatabase::Error> SearchDatabase::open(const QString &path,
                                                                                          bool readOnly)
{
    sqlite3 *db = nullptr;
    const int status = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                       (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
                                           | SQLITE_OPEN_NOFOLLOW,
                                       nullptr);
    if (status != SQLITE_OK) {
        Error error{status, db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(status))};
        error.message = path + u": "_qs + error.message;
        sqlite3_close_v2(db);
        return std::unexpected(error);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMilliseconds);
    // Write-ahead logging: searches in other processes go on while a rebuild writes, and a
    // commit costs one append. The index can always be rebuilt from the notes, so a commit need
    // not wait for the disk (the database stays whole either way).
    if (!readOnly)
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    // Each page read is checked more closely, so that damage is found where it is read.
    sqlite3_exec(db, "PRAGMA cell_size_check = ON", nullptr, nullptr, nullptr);
    // A first build writes the whole index in one transaction; with the default 2 MB cache its
    // pages spill to the log mid-way and are written again. Up to 32 MB is taken only when used.
    sqlite3_exec(db, "PRAGMA cache_size = -32768", nullptr, nullptr, nullptr);
    return std::unique_ptr<SearchDatabase>(new SearchDatabase(db));
}

SearchDatabase::SearchDatabase(sqlite3 *db) : m_db(db), m_fts5(fts5Of(db))
{
    registerStemming(m_fts5);
    if (!SearchSnippets::registerPositions(m_fts5))
        m_fts5 = nullptr;
}

SearchSnippets::TokenCharacters &SearchDatabase::tokenCharacters()
{
    if (!m_tokenCharacters)
        m_tokenCharacters = std::make_unique<SearchSnippets::TokenCharacters>(m_fts5);
    return *m_tokenCharacters;
}

SearchDatabase::ValueReader::~ValueReader()
{
    if (m_blob)
        sqlite3_blob_close(m_blob);
}

bool SearchDatabase::ValueReader::open(qint64 row)
{
    // A handle moves to another row for far less than opening one anew; one that failed to move
    // is of no further use.
    if (m_blob && sqlite3_blob_reopen(m_blob, row) == SQLITE_OK)
        return m_open = true;
    if (m_blob)
        sqlite3_blob_close(m_blob);
    m_blob = nullptr;
    m_open = sqlite3_blob_open(m_db, "main", m_table, m_column, row, 0, &m_blob) == SQLITE_OK;
    return m_open;
}

qint64 SearchDatabase::ValueReader::size() const { return m_open ? sqlite3_blob_bytes(m_blob) : 0; }

QByteArray SearchDatabase::ValueReader::read(qint64 offset, qint64 length) const
{
    QByteArray bytes;
    if (!m_open || offset < 0 || length <= 0 || offset + length > size())
        return bytes;
    bytes.resize(length);
    if (sqlite3_blob_read(m_blob, bytes.data(), int(length), int(offset)) != SQLITE_OK)
        bytes.clear();
    return bytes;
}

QString SearchDatabase::setJournalMode(const char *mode)
{
    const QByteArray sql = QByteArray("PRAGMA journal_mode = ") + mode;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        return {};
    QString now;
    if (sqlite3_step(statement) == SQLITE_ROW)
        now = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return now;
}

SearchDatabase::~SearchDatabase()
{
    m_tokenCharacters.reset();
    for (auto &[sql, statement] : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close_v2(m_db);
}

SearchDatabase::Error SearchDatabase::lastError() const
{
    return {sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db))};
}

std::expected<void, SearchDatabase::Error> SearchDatabase::execute(const char *sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(lastError());
    return {};
}

std::expected<sqlite3_stmt *, SearchDatabase::Error> SearchDatabase::cached(const char *sql)
{
    const auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return found->second;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        return std::unexpected(lastError());
    m_statements.emplace(sql, statement);
    return statement;
}

qint64 SearchDatabase::lastInsertRowID() const { return sqlite3_last_insert_rowid(m_db); }

void SearchDatabase::setInterrupt(std::function<bool()> expired, int steps)
{
    m_expired = std::move(expired);
    if (!m_expired) {
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
        return;
    }
    sqlite3_progress_handler(m_db, steps, [](void *self) {
        return static_cast<SearchDatabase *>(self)->m_expired() ? 1 : 0;
    }, this);
}

qint64 SearchDatabase::pagesRead() const
{
    int current = 0;
    int highest = 0;
    sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 0);
    return current;
}

int SearchDatabase::changes() const { return sqlite3_changes(m_db); }

std::expected<qint64, SearchDatabase::Error> SearchDatabase::dataVersion()
{
    const auto prepared = cached("PRAGMA data_version");
    if (!prepared)
        return std::unexpected(prepared.error());
    Statement statement(*prepared);
    const auto row = statement.step();
    if (!row)
        return std::unexpected(row.error());
    return *row ? statement.integer(0) : 0;
}

qint64 SearchDatabase::takeSteps(sqlite3_stmt *statement)
{
    return sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 1);
}

void SearchDatabase::rollback()
{
    // Fails harmlessly when SQLite has already rolled the transaction back.
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}
