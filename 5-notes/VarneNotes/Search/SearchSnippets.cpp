#include "VarneNotes/Search/SearchSnippets.h"

#include "VarneNotes/Search/SearchHashing.h"

#include <QtEndian>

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

// Tokens as unicode61 finds them in a stretch of text held in memory (its end taken as the end
// of the text), each with whether it starts a sentence as snippet() tells it: a token after
// white space that follows "." or ":".
class Scanner
{
public:
    // `bytes` holds the text from `base`; scanning starts at `from`.
    Scanner(const QByteArray &bytes, qint64 base, qint64 from, TokenCharacters &characters)
        : m_d(reinterpret_cast<const unsigned char *>(bytes.constData())), m_n(bytes.size()), m_base(base),
          m_at(from - base), m_characters(characters), m_ascii(characters.ascii())
    {
    }

    // The next token's offsets in the text; false at the end.
    bool next(qint64 &start, qint64 &end)
    {
        const unsigned char *d = m_d;
        const qint64 n = m_n;
        qint64 first = -1;
        while (first < 0) {
            // The run of ASCII that starts no token, at one look a byte.
            while (m_at < n && d[m_at] < 0x80 && !(m_ascii[d[m_at]] & TokenCharacters::starts))
                ++m_at;
            if (m_at >= n)
                return false;
            const qint64 here = m_at;
            if (d[m_at] & 0x80) {
                if (m_characters.startsToken(decode()))
                    first = here;
            } else {
                first = here;
                ++m_at;
            }
        }
        qint64 last = m_at;
        for (;;) {
            while (m_at < n && d[m_at] < 0x80 && (m_ascii[d[m_at]] & TokenCharacters::continues))
                ++m_at;
            last = m_at;
            if (m_at >= n || !(d[m_at] & 0x80) || !m_characters.continuesToken(decode()))
                break;
            last = m_at;
        }
        start = m_base + first;
        end = m_base + last;
        return true;
    }

    // Whether white space that follows "." or ":" stands before the offset; none when the bytes
    // held do not reach back far enough to tell.
    std::optional<bool> afterStop(qint64 offset) const
    {
        qint64 i = offset - m_base - 1;
        for (; i >= 0; --i) {
            const unsigned char c = m_d[i];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
        }
        if (i == offset - m_base - 1)
            return false;
        if (i < 0)
            return m_base == 0 ? std::optional(false) : std::nullopt;
        return m_d[i] == '.' || m_d[i] == ':';
    }

private:
    // Decodes the character at m_at as SQLite does, moving past it.
    char32_t decode()
    {
        char32_t c = m_d[m_at++];
        if (c >= 0xC0) {
            c = c < 0xE0 ? c & 0x1F : c < 0xF0 ? c & 0x0F : c < 0xF8 ? c & 0x07 : c < 0xFC ? c & 0x03 : c & 0x01;
            while (m_at < m_n && (m_d[m_at] & 0xC0) == 0x80)
                c = (c << 6) + (m_d[m_at++] & 0x3F);
            if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE)
                c = 0xFFFD;
        }
        return c;
    }

    const unsigned char *m_d;
    qint64 m_n;
    qint64 m_base;
    qint64 m_at;
    TokenCharacters &m_characters;
    const unsigned char *m_ascii;
};

// A token map: the text's size, then for every segmentTokens-th token (but the first) its start
// and the last sentence start before it; 64-bit integers in the machine's order.
constexpr qint64 segmentTokens = 512;

struct Checkpoint {
    qint64 start;
    qint64 lastSentence;
};

std::vector<Checkpoint> checkpointsOf(QByteArrayView map, qint64 textSize)
{
    std::vector<qint64> values(static_cast<std::size_t>(map.size()) / sizeof(qint64));
    if (values.empty() || map.size() % qsizetype(sizeof(qint64)) != 0 || values.size() % 2 != 1)
        return {};
    std::memcpy(values.data(), map.data(), values.size() * sizeof(qint64));
    if (values[0] != textSize)
        return {}; // not this text's
    std::vector<Checkpoint> checkpoints;
    for (std::size_t i = 1; i + 1 < values.size(); i += 2) {
        if (values[i] <= (checkpoints.empty() ? 0 : checkpoints.back().start) || values[i] >= textSize)
            return {};
        checkpoints.push_back({values[i], values[i + 1]});
    }
    return checkpoints;
}

// The text's tokens, read a segment at a time as they are asked for: a segment is the text of
// segmentTokens tokens, between two checkpoints of the token map. Without a map the text is one
// segment.
class Tokens
{
public:
    struct Token {
        qint64 start;
        qint64 end;
    };

    Tokens(const TextReader &read, qint64 size, TokenCharacters &characters, std::vector<Checkpoint> checkpoints)
        : m_read(read), m_size(size), m_characters(characters), m_checkpoints(std::move(checkpoints))
    {
    }

    std::optional<Token> at(qint64 position)
    {
        const Segment &segment = segmentOf(position);
        const qint64 index = position - segment.first;
        if (index < 0 || index >= qint64(segment.tokens.size()))
            return std::nullopt;
        return segment.tokens[std::size_t(index)];
    }

    // The last sentence start at or before the position; -1 when there is none.
    qint64 sentenceStartAtOrBefore(qint64 position)
    {
        const Segment &segment = segmentOf(position);
        const auto after = std::upper_bound(segment.sentences.begin(), segment.sentences.end(), position);
        if (after != segment.sentences.begin())
            return *(after - 1);
        const qint64 index = segment.first / segmentTokens;
        return index > 0 ? m_checkpoints[std::size_t(index - 1)].lastSentence : -1;
    }

    // The least sentenceStartAtOrBefore(position) can answer (but -1), told without reading
    // text: the last sentence start before the position's segment, or 0 in the first segment.
    qint64 sentenceFloor(qint64 position) const
    {
        const qint64 index = segmentIndex(position);
        return index > 0 ? std::max<qint64>(0, m_checkpoints[std::size_t(index - 1)].lastSentence) : 0;
    }

private:
    struct Segment {
        qint64 first = 0;
        std::vector<Token> tokens;
        std::vector<qint64> sentences; // in the segment
    };

    qint64 segmentIndex(qint64 position) const
    {
        return m_checkpoints.empty() ? 0
                                     : std::clamp<qint64>(position / segmentTokens, 0, qint64(m_checkpoints.size()));
    }

    const Segment &segmentOf(qint64 position)
    {
        const qint64 index = segmentIndex(position);
        auto found = m_segments.find(index);
        if (found == m_segments.end())
            found = m_segments.emplace(index, load(index)).first;
        return found->second;
    }

    Segment load(qint64 index)
    {
        Segment segment;
        segment.first = index * segmentTokens;
        const qint64 from = index == 0 ? 0 : m_checkpoints[std::size_t(index - 1)].start;
        const qint64 to = index < qint64(m_checkpoints.size()) ? m_checkpoints[std::size_t(index)].start : m_size;
        // A little before the segment, for whether its first token starts a sentence.
        qint64 base = std::max<qint64>(0, from - 256);
        QByteArray bytes = m_read(base, to - base);
        Scanner scanner(bytes, base, from, m_characters);
        qint64 start = 0;
        qint64 end = 0;
        for (qint64 position = segment.first; scanner.next(start, end); ++position) {
            segment.tokens.push_back({start, end});
            std::optional<bool> sentence = position == 0 ? true : scanner.afterStop(start);
            while (!sentence) { // more white space before it than was read
                base = std::max<qint64>(0, base - 4096);
                const QByteArray before = m_read(base, start - base);
                sentence = Scanner(before, base, start, m_characters).afterStop(start);
            }
            if (*sentence)
                segment.sentences.push_back(position);
        }
        return segment;
    }

    const TextReader &m_read;
    qint64 m_size;
    TokenCharacters &m_characters;
    std::vector<Checkpoint> m_checkpoints;
    std::unordered_map<qint64, Segment> m_segments;
};

} // namespace

QByteArray blockChecks(QByteArrayView text)
{
    QByteArray checks;
    checks.reserve((text.size() + checkedBlockBytes - 1) / checkedBlockBytes * 8);
    for (qsizetype at = 0; at < text.size(); at += checkedBlockBytes) {
        const quint64 check = qToLittleEndian(
            SearchHashing::bytes(SearchHashing::offsetBasis, text.sliced(at, std::min(checkedBlockBytes, text.size() - at))));
        checks.append(reinterpret_cast<const char *>(&check), 8);
    }
    return checks;
}

bool blockMatches(QByteArrayView checks, qint64 block, QByteArrayView bytes)
{
    if (block < 0 || (block + 1) * 8 > checks.size())
        return false;
    const quint64 check = qToLittleEndian(SearchHashing::bytes(SearchHashing::offsetBasis, bytes));
    return std::memcmp(checks.data() + block * 8, &check, 8) == 0;
}

QByteArray tokenMap(QByteArrayView text, TokenCharacters &characters)
{
    const QByteArray bytes = text.toByteArray();
    Scanner scanner(bytes, 0, 0, characters);
    std::vector<qint64> values{qint64(bytes.size())};
    qint64 start = 0;
    qint64 end = 0;
    qint64 lastSentence = -1;
    for (qint64 position = 0; scanner.next(start, end); ++position) {
        if (position > 0 && position % segmentTokens == 0) {
            values.push_back(start);
            values.push_back(lastSentence);
        }
        if (position == 0 || scanner.afterStop(start).value_or(false))
            lastSentence = position;
    }
    if (values.size() == 1)
        return {};
    return QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(qint64)));
}

namespace {

struct Score {
    int score = 0;
    qint64 first = -1;
    qint64 last = 0;
};

} // namespace

QByteArray snippet(const Positions &positions, qint64 textSize, const TextReader &read, TokenCharacters &characters,
                   const Markers &markers, QByteArrayView map)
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

    Tokens tokens(read, textSize, characters, checkpointsOf(map, textSize));
    // Each match's own window, scored once.
    std::vector<Score> scores;
    scores.reserve(matches.size());
    int highest = 0;
    for (const Positions::Match &match : matches) {
        scores.push_back(score(match.token));
        highest = std::max(highest, scores.back().score);
    }
    // Whether the window at the sentence start before matches[i] could beat `best`, told without
    // reading text. That window holds no more than the one at the first match inside it, which
    // lies between the least the sentence start can be and matches[i]: a window at a sentence
    // start is looked for only where such a match scores high enough.
    auto sentenceMayWin = [&](std::size_t i, int best) {
        const qint64 floor = tokens.sentenceFloor(matches[i].token);
        const int bonus = floor == 0 ? 120 : 100;
        if (!ordered)
            return highest + bonus > best;
        for (std::size_t j = i + 1, looked = 0; j-- > 0 && matches[j].token >= floor; ++looked) {
            if (scores[j].score + bonus > best || looked >= 64)
                return true;
        }
        return false;
    };
    int best = 0;
    qint64 bestStart = 0;
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const Positions::Match &match = matches[i];
        const Score &here = scores[i];
        qint64 adjusted = here.first - (window - (here.last - here.first)) / 2;
        if (adjusted + window > size)
            adjusted = size - window;
        if (adjusted < 0)
            adjusted = 0;
        if (here.score > best) {
            best = here.score;
            bestStart = adjusted;
        }
        if (size > window && sentenceMayWin(i, best)) {
            const qint64 sentence = tokens.sentenceStartAtOrBefore(match.token);
            if (sentence >= 0 && sentence < match.token) {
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
            const QByteArray piece = read(from, to - from);
            append(piece.constData(), piece.size());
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
    for (qint64 position = ranged ? rangeStart : 0; position <= lastLooked; ++position) {
        const std::optional<Tokens::Token> found = tokens.at(position);
        if (!found)
            break;
        const Tokens::Token token = *found;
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
        appendText(copied, textSize);
    } else {
        appendMarker(markers.ellipsis);
    }
    return out;
}

} // namespace SearchSnippets
