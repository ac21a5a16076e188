#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

struct fts5_api;
struct fts5_tokenizer;
struct Fts5Tokenizer;

// The text FTS5's snippet() gives for a row, made outside SQLite from the row's match positions.
// snippet() tokenizes the column's whole text twice (with the stemmer) and scores every match
// against every other match, so a common word in long notes costs seconds; this reads the text
// only as far as the matches and the chosen window reach, finds token boundaries itself (asking
// the connection's tokenizer once per distinct character), and scores each window over the
// matches inside it. The choice of window and the text are snippet()'s.
namespace SearchSnippets {

// The auxiliary function registerPositions() adds to a connection: positionsFunction(table,
// column) answers the row's matches in that column as a blob that positions() reads.
inline constexpr const char *positionsFunction = "match_positions";
bool registerPositions(fts5_api *api);

struct Positions {
    struct Match {
        int phrase = 0;
        int token = 0;
    };
    int columnTokens = 0;         // tokens in the column
    std::vector<int> phraseSizes; // tokens in each phrase of the query
    std::vector<Match> matches;   // in the column, in FTS5's order (by token, then phrase)
};
std::optional<Positions> positions(QByteArrayView blob);

// Which characters the "unicode61" tokenizer (default options) takes into a token: a letter or
// digit starts or continues one, a diacritical mark only continues one. Asked of the tokenizer
// itself once per character, then remembered.
class TokenCharacters
{
public:
    explicit TokenCharacters(fts5_api *api);
    ~TokenCharacters();
    TokenCharacters(const TokenCharacters &) = delete;
    TokenCharacters &operator=(const TokenCharacters &) = delete;

    bool isValid() const { return m_tokenizer != nullptr; }
    enum : unsigned char { known = 1, starts = 2, continues = 4 };
    bool startsToken(char32_t c) { return flags(c) & starts; }
    bool continuesToken(char32_t c) { return flags(c) & continues; }
    // The flags above of the ASCII characters, by code.
    const unsigned char *ascii() const { return m_ascii.data(); }

private:
    unsigned char flags(char32_t c);
    unsigned char probe(char32_t c);

    fts5_tokenizer *m_module = nullptr;
    Fts5Tokenizer *m_tokenizer = nullptr;
    std::array<unsigned char, 128> m_ascii{};
    std::unordered_map<char32_t, unsigned char> m_others;
};

// Answers up to `length` bytes of the text from `offset` (fewer only at its end).
using TextReader = std::function<QByteArray(qint64 offset, qint64 length)>;

struct Markers {
    QByteArray open;
    QByteArray close;
    QByteArray ellipsis;
    int tokens = 12; // the window's size
};

// Where the tokens of a long text start, a few of them, so that a snippet finds the tokens of
// its matches without reading the text before them; empty for a text of few tokens.
QByteArray tokenMap(QByteArrayView text, TokenCharacters &characters);

// The text in blocks of checkedBlockBytes (the last one shorter), and the check of each: eight
// bytes a block, in order. A block read back holds the note's bytes when its check matches.
inline constexpr qint64 checkedBlockBytes = 4096;
QByteArray blockChecks(QByteArrayView text);
bool blockMatches(QByteArrayView checks, qint64 block, QByteArrayView bytes);

// snippet(table, column, open, close, ellipsis, tokens) for the row whose column holds
// `textSize` bytes of UTF-8 read through `read`, with the text's token map when it has one (a
// map of another text is not used).
QByteArray snippet(const Positions &positions, qint64 textSize, const TextReader &read, TokenCharacters &characters,
                   const Markers &markers, QByteArrayView map = {});

} // namespace SearchSnippets
