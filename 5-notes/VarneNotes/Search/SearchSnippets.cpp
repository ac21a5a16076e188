#include "VarneNotes/Search/SearchSnippets.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace SearchSnippets {

namespace {

// The blob: column tokens, phrase count, each phrase's size, then (phrase, token) pairs; all
// 32-bit integers in the machine's order (it never leaves the process).
void matchPositions(const Fts5ExtensionApi *api, Fts5Context *fts, sqlite3_context *context, int count,
                    sqlite3_value **values)
{
    const int column = count > 0 ? sqlite3_value_int(values[0]) : 0;
    int instances = 0;
    int columnTokens = 0;
    int status = api->xInstCount(fts, &instances);
    if (status == SQLITE_OK)
        status = api->xColumnSize(fts, column, &columnTokens);
    std::vector<qint32> blob;
    const int phrases = api->xPhraseCount(fts);
    blob.reserve(std::size_t(2 + phrases + 2 * instances));
    blob.push_back(columnTokens);
    blob.push_back(phrases);
    for (int p = 0; p < phrases; ++p)
        blob.push_back(api->xPhraseSize(fts, p));
    for (int i = 0; i < instances && status == SQLITE_OK; ++i) {
        int phrase = 0;
        int inColumn = 0;
        int token = 0;
        status = api->xInst(fts, i, &phrase, &inColumn, &token);
        if (status == SQLITE_OK && inColumn == column) {
            blob.push_back(phrase);
            blob.push_back(token);
        }
    }
    if (status != SQLITE_OK) {
        sqlite3_result_error_code(context, status);
        return;
    }
    sqlite3_result_blob(context, blob.data(), int(blob.size() * sizeof(qint32)), SQLITE_TRANSIENT);
}

QByteArray utf8(char32_t c)
{
    QByteArray out;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

struct ProbeTokens {
    int count = 0;
    int firstStart = -1;
};

} // namespace

bool registerPositions(fts5_api *api)
{
    return api && api->xCreateFunction(api, positionsFunction, nullptr, matchPositions, nullptr) == SQLITE_OK;
}

std::optional<Positions> positions(QByteArrayView blob)
{
    const qsizetype count = blob.size() / qsizetype(sizeof(qint32));
    if (count < 2 || blob.size() % qsizetype(sizeof(qint32)) != 0)
        return std::nullopt;
    std::vector<qint32> values(static_cast<std::size_t>(count));
    std::memcpy(values.data(), blob.data(), std::size_t(blob.size()));
    Positions result;
    result.columnTokens = values[0];
    const qint32 phrases = values[1];
    if (phrases < 0 || 2 + phrases > count || (count - 2 - phrases) % 2 != 0)
        return std::nullopt;
    result.phraseSizes.assign(values.begin() + 2, values.begin() + 2 + phrases);
    for (qsizetype i = 2 + phrases; i < count; i += 2) {
        if (values[std::size_t(i)] < 0 || values[std::size_t(i)] >= phrases)
            return std::nullopt;
        result.matches.push_back({values[std::size_t(i)], values[std::size_t(i + 1)]});
    }
    return result;
}

TokenCharacters::TokenCharacters(fts5_api *api)
{
    if (!api)
        return;
    void *context = nullptr;
    auto module = std::make_unique<fts5_tokenizer>();
    if (api->xFindTokenizer(api, "unicode61", &context, module.get()) != SQLITE_OK)
        return;
    if (module->xCreate(context, nullptr, 0, &m_tokenizer) != SQLITE_OK) {
        m_tokenizer = nullptr;
        return;
    }
    m_module = module.release();
    for (char32_t c = 0; c < 128; ++c)
        m_ascii[c] = probe(c);
}

TokenCharacters::~TokenCharacters()
{
    if (m_tokenizer)
        m_module->xDelete(m_tokenizer);
    delete m_module;
}

unsigned char TokenCharacters::flags(char32_t c)
{
    if (c < 128)
        return m_ascii[c];
    const auto found = m_others.find(c);
    if (found != m_others.end())
        return found->second;
    const unsigned char made = probe(c);
    m_others.emplace(c, made);
    return made;
}

unsigned char TokenCharacters::probe(char32_t c)
{
    if (!m_tokenizer)
        return known;
    auto tokens = [&](const QByteArray &text) {
        ProbeTokens seen;
        m_module->xTokenize(m_tokenizer, &seen, FTS5_TOKENIZE_AUX, text.constData(), int(text.size()),
                            [](void *context, int, const char *, int, int start, int) {
                                auto *probe = static_cast<ProbeTokens *>(context);
                                if (probe->count++ == 0)
                                    probe->firstStart = start;
                                return SQLITE_OK;
                            });
        return seen;
    };
    // Between two letters the character joins them into one token when it continues one; before
    // a letter, the token starts at it when it starts one.
    const QByteArray character = utf8(c);
    unsigned char result = known;
    if (tokens("a" + character + "a").count == 1)
        result |= continues;
    if (tokens(character + "a").firstStart == 0)
        result |= starts;
    return result;
}

namespace {

// The text read on demand, from its start, in growing pieces.
class LazyText
{
public:
    LazyText(const TextReader &read, qint64 size) : m_read(read), m_size(size) {}

    qint64 size() const { return m_size; }
    qint64 loaded() const { return m_bytes.size(); }
    // Loads the bytes before `end` (or to the text's end); a piece read loads at least as much
    // again as there is, so a text is read in a few pieces however far it is read.
    void load(qint64 end)
    {
        end = std::min(end, m_size);
        while (m_bytes.size() < end) {
            const qint64 piece = std::max<qint64>({qint64(m_bytes.size()), end - m_bytes.size(), 16384});
            const QByteArray more = m_read(m_bytes.size(), std::min(piece, m_size - m_bytes.size()));
            if (more.isEmpty()) {
                m_size = m_bytes.size(); // shorter than said: the text ends here
                return;
            }
            m_bytes += more;
        }
    }
    const unsigned char *data() const { return reinterpret_cast<const unsigned char *>(m_bytes.constData()); }

private:
    const TextReader &m_read;
    qint64 m_size;
    QByteArray m_bytes;
};

// Tokens as unicode61 finds them, one by one, with the first token of each sentence as
// snippet() tells it: a token after white space that follows "." or ":".
class Tokens
{
public:
    struct Token {
        qint64 start;
        qint64 end;
    };

    Tokens(LazyText &text, TokenCharacters &characters)
        : m_text(text), m_characters(characters), m_ascii(characters.ascii())
    {
    }

    // Reads on until token `position` is known or the text ends; whether it is.
    bool reach(qint64 position)
    {
        while (qint64(m_tokens.size()) <= position) {
            if (!next())
                return false;
        }
        return true;
    }
    const Token &operator[](qint64 position) const { return m_tokens[std::size_t(position)]; }
    // The last sentence start at or before `position`, once that token is reached.
    int sentenceStartAtOrBefore(int position) const
    {
        const auto after = std::upper_bound(m_firsts.begin(), m_firsts.end(), position);
        return after == m_firsts.begin() ? -1 : *(after - 1);
    }
    bool hasSentences() const { return !m_firsts.empty(); }

private:
    // Whether the byte at m_at is there, loading more when it is not.
    bool more()
    {
        if (m_at < m_text.loaded())
            return true;
        if (m_at >= m_text.size())
            return false;
        m_text.load(m_at + 1);
        return m_at < m_text.loaded();
    }

    // Decodes the character at m_at as SQLite does, moving past it.
    char32_t decode()
    {
        m_text.load(m_at + 8); // a character's whole sequence
        const unsigned char *d = m_text.data();
        const qint64 n = m_text.loaded();
        char32_t c = d[m_at++];
        if (c >= 0xC0) {
            c = c < 0xE0 ? c & 0x1F : c < 0xF0 ? c & 0x0F : c < 0xF8 ? c & 0x07 : c < 0xFC ? c & 0x03 : c & 0x01;
            while (m_at < n && (d[m_at] & 0xC0) == 0x80)
                c = (c << 6) + (d[m_at++] & 0x3F);
            if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
                c = 0xFFFD;
        }
        return c;
    }

    bool next()
    {
        qint64 start = -1;
        while (start < 0) {
            if (!more())
                return false;
            const unsigned char *d = m_text.data();
            const qint64 n = m_text.loaded();
            // The run of ASCII that starts no token, at one look a byte.
            while (m_at < n && d[m_at] < 0x80 && !(m_ascii[d[m_at]] & TokenCharacters::starts))
                ++m_at;
            if (m_at == n)
                continue;
            const qint64 here = m_at;
            if (d[m_at] & 0x80) {
                if (m_characters.startsToken(decode()))
                    start = here;
            } else {
                start = here;
                ++m_at;
            }
        }
        qint64 end = m_at;
        while (more()) {
            const unsigned char *d = m_text.data();
            const qint64 n = m_text.loaded();
            while (m_at < n && d[m_at] < 0x80 && (m_ascii[d[m_at]] & TokenCharacters::continues))
                ++m_at;
            end = m_at;
            if (m_at == n)
                continue;
            if (!(d[m_at] & 0x80) || !m_characters.continuesToken(decode()))
                break;
            end = m_at;
        }
        const qint64 position = qint64(m_tokens.size());
        if (position == 0) {
            m_firsts.push_back(0);
        } else {
            const unsigned char *d = m_text.data();
            qint64 i = start - 1;
            unsigned char c = 0;
            for (; i >= 0; --i) {
                c = d[i];
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                    break;
            }
            if (i != start - 1 && (c == '.' || c == ':'))
                m_firsts.push_back(int(position));
        }
        m_tokens.push_back({start, end});
        return true;
    }

    LazyText &m_text;
    TokenCharacters &m_characters;
    const unsigned char *m_ascii;
    qint64 m_at = 0;
    std::vector<Token> m_tokens;
    std::vector<int> m_firsts;
};

struct Score {
    int score = 0;
    qint64 first = -1;
    qint64 last = 0;
};

} // namespace

QByteArray snippet(const Positions &positions, qint64 textSize, const TextReader &read, TokenCharacters &characters,
                   const Markers &markers)
{
    const std::vector<Positions::Match> &matches = positions.matches;
    const qint64 size = positions.columnTokens;
    const int window = markers.tokens;
    const bool ordered = std::is_sorted(matches.begin(), matches.end(),
                                        [](const auto &a, const auto &b) { return a.token < b.token; });
    std::vector<unsigned char> seen(positions.phraseSizes.size());
    auto phraseSize = [&](int phrase) { return positions.phraseSizes[std::size_t(phrase)]; };
    // The matches whose first token lies in [from, from + window), as snippet() scores them.
    auto score = [&](qint64 from) {
        std::fill(seen.begin(), seen.end(), 0);
        Score result;
        const qint64 end = from + window;
        auto begin = matches.begin();
        auto stop = matches.end();
        if (ordered) {
            begin = std::lower_bound(matches.begin(), matches.end(), from,
                                     [](const auto &m, qint64 t) { return m.token < t; });
            stop = std::lower_bound(begin, matches.end(), end, [](const auto &m, qint64 t) { return m.token < t; });
        }
        for (auto m = begin; m != stop; ++m) {
            if (m->token < from || m->token >= end)
                continue;
            result.score += seen[std::size_t(m->phrase)] ? 1 : 1000;
            seen[std::size_t(m->phrase)] = 1;
            if (result.first < 0)
                result.first = m->token;
            result.last = m->token + phraseSize(m->phrase);
        }
        return result;
    };

    LazyText text(read, textSize);
    Tokens tokens(text, characters);
    int best = 0;
    qint64 bestStart = 0;
    for (const Positions::Match &match : matches) {
        const Score here = score(match.token);
        qint64 adjusted = here.first - (window - (here.last - here.first)) / 2;
        if (adjusted + window > size)
            adjusted = size - window;
        if (adjusted < 0)
            adjusted = 0;
        if (here.score > best) {
            best = here.score;
            bestStart = adjusted;
        }
        if (size > window) {
            tokens.reach(match.token);
            if (!tokens.hasSentences())
                continue;
            const int sentence = std::max(tokens.sentenceStartAtOrBefore(match.token), 0);
            if (sentence < match.token) {
                const int withStart = score(sentence).score + (sentence == 0 ? 120 : 100);
                if (withStart > best) {
                    best = withStart;
                    bestStart = sentence;
                }
            }
        }
    }

    // The window's text with each coalesced match (overlapping ones as one) marked.
    struct Coalesced {
        std::size_t next = 0;
        qint64 start = -1;
        qint64 end = -1;
    } run;
    auto advance = [&] {
        run.start = -1;
        run.end = -1;
        for (; run.next < matches.size(); ++run.next) {
            const Positions::Match &m = matches[run.next];
            const qint64 last = m.token - 1 + phraseSize(m.phrase);
            if (run.start < 0) {
                run.start = m.token;
                run.end = last;
            } else if (m.token <= run.end) {
                run.end = std::max(run.end, last);
            } else {
                break;
            }
        }
    };
    advance();
    const qint64 rangeStart = bestStart;
    const qint64 rangeEnd = bestStart + window - 1;
    QByteArray out;
    // Pieces are appended as C strings: text past a NUL byte is dropped, as SQLite's own appends do.
    auto append = [&](const char *piece, qint64 length) {
        const void *nul = std::memchr(piece, 0, std::size_t(length));
        out.append(piece, nul ? static_cast<const char *>(nul) - piece : length);
    };
    auto appendText = [&](qint64 from, qint64 to) {
        if (to > from) {
            text.load(to);
            append(reinterpret_cast<const char *>(text.data()) + from, to - from);
        }
    };
    auto appendMarker = [&](const QByteArray &marker) { append(marker.constData(), marker.size()); };
    if (bestStart > 0)
        appendMarker(markers.ellipsis);
    while (run.start >= 0 && run.start < bestStart)
        advance();
    qint64 copied = 0;
    // A window of one token at the start is no window to snippet(): every token is looked at.
    const bool ranged = rangeEnd > 0;
    const qint64 lastLooked = ranged ? rangeEnd : std::numeric_limits<qint64>::max();
    for (qint64 position = ranged ? rangeStart : 0; position <= lastLooked && tokens.reach(position); ++position) {
        const Tokens::Token token = tokens[position];
        if (ranged && rangeStart > 0 && position == rangeStart)
            copied = token.start;
        if (position == run.start) {
            appendText(copied, token.start);
            appendMarker(markers.open);
            copied = token.start;
        }
        if (position == run.end) {
            if (ranged && run.start < rangeStart)
                appendMarker(markers.open);
            appendText(copied, token.end);
            appendMarker(markers.close);
            copied = token.end;
            advance();
        }
        if (ranged && position == rangeEnd) {
            appendText(copied, token.end);
            copied = token.end;
            if (position >= run.start && position < run.end)
                appendMarker(markers.close);
        }
    }
    if (rangeEnd >= size - 1) {
        text.load(text.size());
        appendText(copied, text.size());
    } else {
        appendMarker(markers.ellipsis);
    }
    return out;
}

} // namespace SearchSnippets
