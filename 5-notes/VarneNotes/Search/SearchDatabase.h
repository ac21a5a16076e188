#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_blob;
struct sqlite3_stmt;
struct fts5_api;

namespace SearchSnippets {
class TokenCharacters;
}

// One SQLite connection with its cached prepared statements. Not thread-safe: its owner runs
// every call under one lock, as a serial queue. Values are only ever bound as parameters.
class SearchDatabase
{
public:
    struct Error {
        int code = 0;
        QString message;
        bool operator==(const Error &) const = default;
    };

    // A prepared statement in use: reset and unbound when it goes out of scope.
    class Statement
    {
    public:
        explicit Statement(sqlite3_stmt *statement) : m_statement(statement) {}
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;
        ~Statement();

        void bind(int index, QStringView text);
        void bind(int index, qint64 value);
        void bindBlob(int index, QByteArrayView bytes);
        // True for a row, false when done; an error as the error.
        std::expected<bool, Error> step();
        std::expected<void, Error> run(); // steps to the end
        QString text(int column) const;
        // The text when it is UTF-8 (as every value is written); none when it is not.
        std::optional<QString> checkedText(int column) const;
        qint64 integer(int column) const;
        double real(int column) const;
        bool isNull(int column) const;
        sqlite3_stmt *handle() const { return m_statement; }

    private:
        sqlite3_stmt *m_statement;
    };

    // Opens (creating when missing) the database file, never through a symbolic link, with a
    // busy time-out so that another process's write is waited for.
    // `readOnly` opens an existing file for reading only.
    static std::expected<std::unique_ptr<SearchDatabase>, Error> open(const QString &path, bool readOnly = false);
    ~SearchDatabase();
    SearchDatabase(const SearchDatabase &) = delete;
    SearchDatabase &operator=(const SearchDatabase &) = delete;

    // Plain SQL without values (schema, transactions, pragmas).
    std::expected<void, Error> execute(const char *sql);
    // The statement from the connection's cache, prepared on first use.
    std::expected<sqlite3_stmt *, Error> cached(const char *sql);
    qint64 lastInsertRowID() const;
    int changes() const;
    // The journal mode ("delete", "wal"); a mode that cannot be set now (another connection has
    // the database open in WAL mode) leaves the current one. Answers the mode in force.
    QString setJournalMode(const char *mode);
    // PRAGMA data_version: changes when another connection commits.
    std::expected<qint64, Error> dataVersion();
    // Virtual-machine steps of a statement since the last read, then reset.
    static qint64 takeSteps(sqlite3_stmt *statement);

    // Runs `work` between BEGIN IMMEDIATE and COMMIT; rolls back when it or the commit fails.
    template <typename Work>
    std::expected<void, Error> writeTransaction(Work &&work)
    {
        if (auto begun = execute("BEGIN IMMEDIATE"); !begun)
            return begun;
        std::expected<void, Error> result = work();
        if (result)
            result = execute("COMMIT");
        if (!result)
            rollback();
        return result;
    }

    Error lastError() const;
    // Pages read from the file (and its log) by this connection: misses of its page cache.
    qint64 pagesRead() const;

    // Asked every `steps` virtual-machine steps until cleared: true interrupts the running
    // statement, which then fails with SQLITE_INTERRUPT.
    void setInterrupt(std::function<bool()> expired, int steps = 256);

    // Reads one text or blob column of a table's rows in pieces, never the whole row.
    class ValueReader
    {
    public:
        ValueReader(sqlite3 *db, const char *table, const char *column) : m_db(db), m_table(table), m_column(column) {}
        ~ValueReader();
        ValueReader(const ValueReader &) = delete;
        ValueReader &operator=(const ValueReader &) = delete;

        // The row's value; false when there is none (no such row, or not text or a blob).
        bool open(qint64 row);
        qint64 size() const;
        QByteArray read(qint64 offset, qint64 length) const;

    private:
        sqlite3 *m_db;
        const char *m_table;
        const char *m_column;
        sqlite3_blob *m_blob = nullptr;
        bool m_open = false;
    };
    ValueReader valueReader(const char *table, const char *column) { return {m_db, table, column}; }

    // The FTS5 interface of the connection (none without FTS5), with the auxiliary function of
    // SearchSnippets registered, and the token characters of its "unicode61" tokenizer.
    fts5_api *fts5() const { return m_fts5; }
    SearchSnippets::TokenCharacters &tokenCharacters();

private:
    explicit SearchDatabase(sqlite3 *db);
    void rollback();

    sqlite3 *m_db;
    fts5_api *m_fts5 = nullptr;
    std::unique_ptr<SearchSnippets::TokenCharacters> m_tokenCharacters;
    std::function<bool()> m_expired;
    std::unordered_map<std::string, sqlite3_stmt *> m_statements;
};
