/*
 * Stores the attributes of a text as runs, where neighbouring characters with equal attributes
 * share one set id. An Interner turns keys, values and whole sets into ids, so comparing and
 * merging runs is work on integers. Runs sit in sorted chunks with offsets relative to their
 * chunk, so a text edit moves a later chunk by changing one number. Attribute edits go through
 * modify and text edits through replaceCharacters; both finish with note, which reports or gathers
 * the change, and compactIfNeeded, which may renumber the sets. Set ids therefore hold only within
 * one generation.
 */
#include "VarneEditorKit/Attributes/AttributeStore.h"

#include <QImage>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <limits>
#include <unordered_map>

namespace {

// A negative location loses the part before 0 instead of moving the whole range: {-5, 10} in a
// text of 100 becomes {0, 5}. A range past the end becomes an empty one at the end, and a negative
// length counts as 0.
TextRange clipped(TextRange range, qsizetype length)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
    const qsizetype end = std::clamp<qsizetype>(range.location + std::max<qsizetype>(range.length, 0), start, length);
    return {start, end - start};
}

// Chunks split in two past this many runs.
constexpr std::size_t largestChunk = 256;
// Half the limit, so a freshly split chunk can take many more runs before it has to split again.
constexpr std::size_t chunkTarget = 128;
// The farthest a run may start from its chunk's start.
constexpr qsizetype widestOffset = std::numeric_limits<quint32>::max();
// The memos of merged and reduced sets are only look-up shortcuts: past this many entries each
// starts again, so styling a long text with many distinct sets does not keep them all.
constexpr std::size_t memoLimit = 1 << 15;

// Shared by the interners of all stores, and atomic so that stores made on different threads still
// draw different numbers.
std::atomic<quint64> generations{1};

size_t mix(size_t h, size_t v)
{
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

size_t doubleHash(double d)
{
    if (d == 0)
        d = 0; // -0 equals 0
    quint64 bits;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules.
    std::memcpy(&bits, &d, sizeof bits);
    return size_t(bits);
}

// Works together with sameValue in the value table: values that are equal there should hash alike,
// or one value would get two ids. The type id goes in first, because equal numbers of different
// types count as different values.
size_t variantHash(const QVariant &v)
{
    const QMetaType type = v.metaType();
    const size_t h = size_t(type.id());
    switch (type.id()) {
    case QMetaType::UnknownType:
        return 0;
    case QMetaType::Bool:
        return mix(h, v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return mix(h, size_t(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return mix(h, doubleHash(v.toDouble()));
    case QMetaType::QString:
        return mix(h, qHash(*static_cast<const QString *>(v.constData())));
    case QMetaType::QColor: {
        const QColor &c = *static_cast<const QColor *>(v.constData());
        // Colours of different specs compare unequal, so the spec keeps an HSV colour apart from
        // the RGB colour with the same components.
        return mix(mix(h, quint64(c.rgba64())), size_t(c.spec()));
    }
    case QMetaType::QFont:
        return mix(h, qHash(*static_cast<const QFont *>(v.constData())));
    case QMetaType::QUrl:
        return mix(h, qHash(*static_cast<const QUrl *>(v.constData())));
    case QMetaType::QImage:
        return mix(h, size_t(static_cast<const QImage *>(v.constData())->cacheKey()));
    default:
        break;
    }
    // The id of this type is not a compile-time constant, so it cannot be a case label above.
    if (type == QMetaType::fromType<ParagraphStyle>()) {
        const auto &p = *static_cast<const ParagraphStyle *>(v.constData());
        size_t s = h;
        for (double d : {p.firstLineHeadIndent, p.headIndent, p.tailIndent, p.lineSpacing, p.paragraphSpacing,
                         p.paragraphSpacingBefore, p.minimumLineHeight, p.maximumLineHeight, p.lineHeightMultiple})
            s = mix(s, doubleHash(d));
        return mix(s, size_t(p.alignment));
    }
    return h; // equal types collide; equality decides
}

// QVariant may compare numbers across types, so that int 1 equals double 1.0. The type check keeps
// them apart; otherwise a stored value could come back with the type of an earlier one.
bool sameValue(const QVariant &a, const QVariant &b)
{
    return a.metaType() == b.metaType() && a == b;
}

} // namespace

// The interned keys, values and attribute sets of one store. Set 0 is the empty set.
struct AttributeStore::Interner {
    using Entry = std::pair<quint32, quint32>; // key id, value id; sorted by key id

    // The hash is kept so that copying an interner can rebuild its table without hashing the
    // entries again. The map is filled by map() on first request and is mutable because that
    // happens in const reads.
    struct Set {
        std::vector<Entry> entries;
        size_t hash = 0;
        mutable std::optional<TextAttributes> map;
    };

    // Points at a value instead of holding it. A look-up may point at the caller's value, but a
    // key that stays in the table must point into the deque of values.
    struct ValueKey {
        const QVariant *value;
        size_t hash;
    };
    struct ValueHash {
        size_t operator()(const ValueKey &k) const { return k.hash; }
    };
    struct ValueEqual {
        bool operator()(const ValueKey &a, const ValueKey &b) const { return sameValue(*a.value, *b.value); }
    };
    // The same arrangement for sets: the pointer may refer to a local vector during a look-up, but
    // to an element of the deque of sets once stored.
    struct SetKey {
        const std::vector<Entry> *entries;
        size_t hash;
    };
    struct SetHash {
        size_t operator()(const SetKey &k) const { return k.hash; }
    };
    struct SetEqual {
        bool operator()(const SetKey &a, const SetKey &b) const { return *a.entries == *b.entries; }
    };

    // Set ids from two interners mean different things, and this number tells them apart. The copy
    // constructor does not list it, so a copy draws a new number too.
    quint64 generation = generations.fetch_add(1);
    QHash<QString, quint32> keyIds;
    std::vector<QString> keys;
    std::unordered_map<const void *, quint32> keysByStorage; // static keys by their storage
    std::deque<QVariant> values; // stable addresses for the value table's keys
    std::unordered_map<ValueKey, quint32, ValueHash, ValueEqual> valueIds;
    // A deque, since adding a set at the end leaves the earlier ones in place and the table's
    // pointers to their entries valid.
    std::deque<Set> sets;
    std::unordered_map<SetKey, SetId, SetHash, SetEqual> setIds;
    std::unordered_map<quint64, SetId> merges;   // (set, added set) → set
    std::unordered_map<quint64, SetId> removals; // (set, key) → set
    // The number of sets at which compactIfNeeded rebuilds the interner.
    std::size_t compactAt = 4096;

    // The empty set has to be interned first to get id 0, which merged and setAt rely on.
    Interner() { intern(std::vector<Entry>{}); }

    // Values and sets keep their order and so their ids, which lets a copied store take over its
    // runs unchanged. The storage look-up and the two memos start empty; they are shortcuts that
    // fill again with use.
    Interner(const Interner &other)
        : keyIds(other.keyIds), keys(other.keys), values(other.values), sets(other.sets),
          compactAt(other.compactAt)
    {
        // The tables' keys point into this interner's own storage.
        for (std::size_t i = 0; i < values.size(); ++i)
            valueIds.emplace(ValueKey{&values[i], variantHash(values[i])}, quint32(i));
        for (std::size_t i = 0; i < sets.size(); ++i)
            setIds.emplace(SetKey{&sets[i].entries, sets[i].hash}, SetId(i));
    }

    // Keys are a few string literals, whose storage is static and never reused: for them the
    // storage is a cheaper key than the text. Null for a key held in allocated storage.
    static const void *literalStorage(const QString &key)
    {
        return const_cast<QString &>(key).data_ptr().d_ptr() == nullptr ? key.constData() : nullptr;
    }

    // Two literals with the same text at different addresses both reach the same id through the
    // text. The address table only saves hashing the text the next time.
    quint32 keyId(const QString &key)
    {
        const void *storage = literalStorage(key);
        if (storage) {
            if (auto hit = keysByStorage.find(storage); hit != keysByStorage.end())
                return hit->second;
        }
        const quint32 id = keyIdByText(key);
        // Past the cap a key is still found by its text, just more slowly.
        if (storage && keysByStorage.size() < 1024)
            keysByStorage.emplace(storage, id);
        return id;
    }

    // An id is the index of the key in keys, so ids are dense and a key keeps its id for good.
    quint32 keyIdByText(const QString &key)
    {
        auto it = keyIds.constFind(key);
        if (it != keyIds.constEnd())
            return *it;
        const quint32 id = quint32(keys.size());
        keys.push_back(key);
        keyIds.insert(key, id);
        return id;
    }

    // Unlike keyId, this adds nothing for an unknown key, so reads can stay const. No result means
    // that no set of this interner contains the key.
    std::optional<quint32> findKey(const QString &key) const
    {
        if (const void *storage = literalStorage(key)) {
            if (auto hit = keysByStorage.find(storage); hit != keysByStorage.end())
                return hit->second;
        }
        auto it = keyIds.constFind(key);
        if (it == keyIds.constEnd())
            return std::nullopt;
        return *it;
    }

    quint32 valueId(const QVariant &value)
    {
        const size_t hash = variantHash(value);
        auto it = valueIds.find(ValueKey{&value, hash});
        if (it != valueIds.end())
            return it->second;
        values.push_back(value);
        const quint32 id = quint32(values.size() - 1);
        // The table entry must point at the copy in the deque, not at the argument, which may be
        // gone after the call.
        valueIds.emplace(ValueKey{&values.back(), hash}, id);
        return id;
    }

    // Expects the entries sorted by key id with no key twice. Only then do equal sets have equal
    // vectors and get the same id, which is what lets runs be compared by id alone.
    SetId intern(std::vector<Entry> entries)
    {
        size_t hash = entries.size();
        for (const Entry &e : entries)
            hash = mix(mix(hash, e.first), e.second);
        auto it = setIds.find(SetKey{&entries, hash});
        if (it != setIds.end())
            return it->second;
        sets.push_back(Set{std::move(entries), hash, std::nullopt});
        const SetId id = SetId(sets.size() - 1);
        // The argument has been moved from by now, so the key points at the stored entries.
        setIds.emplace(SetKey{&sets.back().entries, hash}, id);
        return id;
    }

    SetId intern(const TextAttributes &attributes)
    {
        std::vector<Entry> entries;
        entries.reserve(std::size_t(attributes.size()));
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            entries.emplace_back(keyId(it.key()), valueId(it.value()));
        // The map's own order says nothing about key ids, so the entries are sorted before they
        // are interned.
        std::sort(entries.begin(), entries.end());
        return intern(std::move(entries));
    }

    static void remember(std::unordered_map<quint64, SetId> &memo, quint64 key, SetId result)
    {
        // Dropping the memo costs time but changes no result: the same entries are interned to the
        // same id again.
        if (memo.size() >= memoLimit)
            std::unordered_map<quint64, SetId>().swap(memo); // frees the buckets too
        memo.emplace(key, result);
    }

    // `set` with every entry of `added` put over it.
    SetId merged(SetId set, SetId added)
    {
        // Adding the empty set, or a set to itself, changes nothing and needs no memo entry.
        if (added == 0 || set == added)
            return set;
        // Packs both ids into one number with set in the upper half: set 3 and added 5 give 3 ×
        // 2^32 + 5. The order matters, since the added set wins over the other.
        const quint64 memoKey = (quint64(set) << 32) | added;
        if (auto it = merges.find(memoKey); it != merges.end())
            return it->second;
        const std::vector<Entry> &a = sets[set].entries;
        const std::vector<Entry> &b = sets[added].entries;
        std::vector<Entry> out;
        out.reserve(a.size() + b.size());
        std::size_t i = 0, j = 0;
        // Walks both sorted lists side by side, so the result is sorted as well. On a shared key
        // the entry of b is taken and that of a skipped: (0,4),(2,1) with (2,7),(5,3) over it
        // gives (0,4),(2,7),(5,3).
        while (i < a.size() || j < b.size()) {
            if (j == b.size() || (i < a.size() && a[i].first < b[j].first))
                out.push_back(a[i++]);
            else if (i == a.size() || b[j].first < a[i].first)
                out.push_back(b[j++]);
            else {
                out.push_back(b[j++]);
                ++i;
            }
        }
        const SetId result = intern(std::move(out));
        remember(merges, memoKey, result);
        return result;
    }

    SetId without(SetId set, quint32 key)
    {
        const quint64 memoKey = (quint64(set) << 32) | key;
        if (auto it = removals.find(memoKey); it != removals.end())
            return it->second;
        std::vector<Entry> out = sets[set].entries;
        std::erase_if(out, [key](const Entry &e) { return e.first == key; });
        // A set that lacks the key keeps its id, so no second look-up is needed.
        const SetId result = out.size() == sets[set].entries.size() ? set : intern(std::move(out));
        remember(removals, memoKey, result);
        return result;
    }

    // The pointer leads into the deque of values and stays good while values are added, but not
    // once compactIfNeeded replaces the interner. The loop can stop at the first larger key
    // because the entries are sorted.
    const QVariant *find(SetId set, quint32 key) const
    {
        for (const Entry &e : sets[set].entries) {
            if (e.first == key)
                return &values[e.second];
            if (e.first > key)
                break;
        }
        return nullptr;
    }

    // Gives the id instead of the value, so callers can compare neighbouring runs without
    // comparing QVariants.
    std::optional<quint32> findValueId(SetId set, quint32 key) const
    {
        for (const Entry &e : sets[set].entries) {
            if (e.first == key)
                return e.second;
            if (e.first > key)
                break;
        }
        return std::nullopt;
    }

    // Builds the map once per set and then hands out the same object. The reference lives as long
    // as this interner.
    const TextAttributes &map(SetId set) const
    {
        const Set &s = sets[set];
        if (!s.map) {
            TextAttributes attributes;
            for (const Entry &e : s.entries)
                attributes.insert(keys[e.first], values[e.second]);
            s.map = std::move(attributes);
        }
        return *s.map;
    }
};

// A negative length counts as 0. An empty store has no chunks at all, and base is then not kept
// for text inserted later.
AttributeStore::AttributeStore(qsizetype length, const TextAttributes &base)
    : m_length(std::max<qsizetype>(length, 0)), m_interner(std::make_unique<Interner>())
{
    if (m_length > 0)
        m_chunks.push_back({0, {Piece{0, m_interner->intern(base)}}});
}

// The chunks can be copied as they are because the copied interner keeps its set ids. The callback
// and a pending change are copied too, so the copy reports to the same receiver.
AttributeStore::AttributeStore(const AttributeStore &other)
    : onChange(other.onChange), m_length(other.m_length), m_chunks(other.m_chunks),
      m_interner(std::make_unique<Interner>(*other.m_interner)), m_editing(other.m_editing),
      m_pending(other.m_pending), m_pendingChange(other.m_pendingChange)
{
}

AttributeStore::AttributeStore(AttributeStore &&other) noexcept
    : onChange(std::move(other.onChange)), m_length(other.m_length), m_chunks(std::move(other.m_chunks)),
      m_interner(std::move(other.m_interner)), m_editing(other.m_editing), m_pending(other.m_pending),
      m_pendingChange(other.m_pendingChange)
{
    other.m_length = 0;
    other.m_chunks.clear();
    // Other methods use the interner without a null check, so the emptied store gets a new one.
    other.m_interner = std::make_unique<Interner>();
}

AttributeStore &AttributeStore::operator=(const AttributeStore &other)
{
    // The copy is finished before anything here changes, so a copy that throws leaves this store
    // as it was.
    if (this != &other)
        *this = AttributeStore(other);
    return *this;
}

AttributeStore &AttributeStore::operator=(AttributeStore &&other) noexcept
{
    if (this == &other)
        return *this;
    onChange = std::move(other.onChange);
    m_length = other.m_length;
    m_chunks = std::move(other.m_chunks);
    m_interner = std::move(other.m_interner);
    m_editing = other.m_editing;
    m_pending = other.m_pending;
    m_pendingChange = other.m_pendingChange;
    other.m_length = 0;
    other.m_chunks.clear();
    other.m_interner = std::make_unique<Interner>();
    return *this;
}

// Defined here because deleting the interner needs its complete type.
AttributeStore::~AttributeStore() = default;

// MARK: - Runs

AttributeStore::Cursor AttributeStore::locate(qsizetype location) const
{
    // Needs at least one chunk and a location of 0 or more. It finds the first chunk that starts
    // after the location and steps back one: with chunks at 0 and 500, location 499 lies in the
    // first and 500 in the second. A location at or past the end yields the last run.
    auto chunk = std::upper_bound(m_chunks.begin(), m_chunks.end(), location,
                                  [](qsizetype loc, const Chunk &c) { return loc < c.start; });
    const qsizetype c = qsizetype(chunk - m_chunks.begin()) - 1;
    const std::vector<Piece> &pieces = m_chunks[c].pieces;
    const qsizetype relative = location - m_chunks[c].start;
    // The first piece of a chunk has offset 0, so stepping back one here cannot go below the first
    // piece.
    auto piece = std::upper_bound(pieces.begin(), pieces.end(), relative,
                                  [](qsizetype rel, const Piece &p) { return rel < p.offset; });
    return {c, qsizetype(piece - pieces.begin()) - 1};
}

// Chunks store no length: a chunk ends where the next one starts, or at the end of the text.
qsizetype AttributeStore::chunkEnd(qsizetype chunk) const
{
    return chunk + 1 < qsizetype(m_chunks.size()) ? m_chunks[chunk + 1].start : m_length;
}

qsizetype AttributeStore::pieceEnd(Cursor c) const
{
    const Chunk &chunk = m_chunks[c.chunk];
    return c.piece + 1 < qsizetype(chunk.pieces.size()) ? chunk.start + chunk.pieces[c.piece + 1].offset
                                                        : chunkEnd(c.chunk);
}

// Leaves the cursor where it is when there is no further piece, as previous does at the front.
bool AttributeStore::next(Cursor &c) const
{
    if (c.piece + 1 < qsizetype(m_chunks[c.chunk].pieces.size())) {
        ++c.piece;
        return true;
    }
    if (c.chunk + 1 < qsizetype(m_chunks.size())) {
        ++c.chunk;
        c.piece = 0;
        return true;
    }
    return false;
}

bool AttributeStore::previous(Cursor &c) const
{
    if (c.piece > 0) {
        --c.piece;
        return true;
    }
    if (c.chunk > 0) {
        --c.chunk;
        c.piece = qsizetype(m_chunks[c.chunk].pieces.size()) - 1;
        return true;
    }
    return false;
}

namespace {
// Merges equal neighbours of a flat run list (absolute starts).
template<class Piece>
void coalesceFlat(std::vector<Piece> &flat)
{
    // Keeps the first start of a stretch of equal sets. Starts 0, 10, 20, 30 with sets 1, 1, 2, 1
    // become 0, 20, 30 with sets 1, 2, 1.
    std::size_t write = 0;
    for (std::size_t read = 1; read < flat.size(); ++read) {
        if (flat[read].set == flat[write].set)
            continue;
        flat[++write] = flat[read];
    }
    if (!flat.empty())
        flat.resize(write + 1);
}
}

// Replaces the chunks first to last, both included, with chunks built from the flat runs, which
// must be in ascending order and cover the same stretch. Equal runs are joined within that stretch
// but not with the chunks on either side, so readers must expect equal neighbours across a chunk
// boundary.
void AttributeStore::rechunk(qsizetype first, qsizetype last, std::vector<FlatRun> &flat)
{
    coalesceFlat(flat);
    std::vector<Chunk> made;
    // Up to 256 runs stay in one chunk. Beyond that they are dealt out by 128, so 300 runs make
    // chunks of 128, 128 and 44.
    const std::size_t per = flat.size() <= largestChunk ? largestChunk : chunkTarget;
    for (std::size_t i = 0; i < flat.size();) {
        Chunk chunk;
        chunk.start = flat[i].start;
        std::size_t end = i + 1;
        // A run too far from the chunk's start opens a new chunk, since its offset would not fit
        // into 32 bits.
        while (end < flat.size() && end - i < per && flat[end].start - chunk.start <= widestOffset)
            ++end;
        chunk.pieces.reserve(end - i);
        for (std::size_t k = i; k < end; ++k)
            chunk.pieces.push_back({quint32(flat[k].start - chunk.start), flat[k].set});
        made.push_back(std::move(chunk));
        i = end;
    }
    m_chunks.erase(m_chunks.begin() + first, m_chunks.begin() + last + 1);
    m_chunks.insert(m_chunks.begin() + first, std::make_move_iterator(made.begin()),
                    std::make_move_iterator(made.end()));
}

void AttributeStore::splitChunkIfLarge(qsizetype chunk)
{
    Chunk &c = m_chunks[chunk];
    if (c.pieces.size() <= largestChunk)
        return;
    Chunk tail;
    // The tail's offsets are counted from its own first piece, which gets offset 0. With 257
    // pieces, 128 stay and 129 move.
    const qsizetype shift = c.pieces[chunkTarget].offset;
    tail.start = c.start + shift;
    tail.pieces.reserve(c.pieces.size() - chunkTarget);
    for (std::size_t k = chunkTarget; k < c.pieces.size(); ++k)
        tail.pieces.push_back({quint32(c.pieces[k].offset - shift), c.pieces[k].set});
    c.pieces.resize(chunkTarget);
    // Styling a long text splits chunks as it goes: the head would keep room for four times
    // what it holds.
    c.pieces.shrink_to_fit();
    // This must come last: inserting may move the chunks in memory and leave c dangling.
    m_chunks.insert(m_chunks.begin() + chunk + 1, std::move(tail));
}

template<class F>
void AttributeStore::forEachPiece(qsizetype first, qsizetype last, F &&visit) const
{
    // Passes absolute positions, with the end of a piece taken from the next piece or, for the
    // last one, from the end of the chunk.
    for (qsizetype c = first; c <= last; ++c) {
        const Chunk &chunk = m_chunks[c];
        const qsizetype end = chunkEnd(c);
        for (std::size_t k = 0; k < chunk.pieces.size(); ++k) {
            const qsizetype s = chunk.start + chunk.pieces[k].offset;
            const qsizetype e = k + 1 < chunk.pieces.size() ? chunk.start + chunk.pieces[k + 1].offset : end;
            visit(s, e, chunk.pieces[k].set);
        }
    }
}

// Applies a function from set id to set id to the runs in the range, splitting the runs at both
// edges. The function may intern new sets but must not touch the chunks, which are being edited
// while it runs.
template<class F>
void AttributeStore::modify(TextRange range, F &&map)
{
    range = clipped(range, m_length);
    if (range.length == 0)
        return;
    const qsizetype from = range.location;
    const qsizetype to = range.end();
    const Cursor at = locate(from);
    const qsizetype ci = at.chunk;
    // The second test is needed because the end of the range may become a piece offset, which has
    // 32 bits.
    if (to <= chunkEnd(ci) && to - m_chunks[ci].start <= widestOffset) {
        // Within one chunk: split, map and merge in place.
        Chunk &chunk = m_chunks[ci];
        std::vector<Piece> &ps = chunk.pieces;
        const qsizetype a = from - chunk.start;
        const qsizetype b = to - chunk.start;
        const qsizetype chunkLength = chunkEnd(ci) - chunk.start;
        qsizetype i = at.piece;
        // Splits the run at the start of the range. For one run of 50 characters with set 1 and
        // the range 10 to 20, this adds a piece at 10, the step below adds one at 20, and only the
        // piece at 10 is mapped.
        if (ps[i].offset < a) {
            ps.insert(ps.begin() + i + 1, Piece{quint32(a), ps[i].set});
            ++i;
        }
        // Searches for the last character, not for the end, because a piece that starts exactly at
        // b is not part of the range.
        auto after = std::upper_bound(ps.begin() + i, ps.end(), b - 1,
                                      [](qsizetype rel, const Piece &p) { return rel < p.offset; });
        qsizetype j = qsizetype(after - ps.begin()) - 1; // the piece holding b - 1
        const qsizetype jEnd = j + 1 < qsizetype(ps.size()) ? ps[j + 1].offset : chunkLength;
        // This split comes before the mapping, so the part behind the range keeps its old set.
        if (b < jEnd)
            ps.insert(ps.begin() + j + 1, Piece{quint32(b), ps[j].set});
        for (qsizetype k = i; k <= j; ++k)
            ps[k].set = map(ps[k].set);
        // Merge equal neighbours among pieces [i - 1, j + 1].
        const qsizetype lo = std::max<qsizetype>(i - 1, 0);
        // Pieces farther out did not change, so new equal pairs can only arise from the piece
        // before the range to the one after it.
        const qsizetype hi = std::min<qsizetype>(j + 1, qsizetype(ps.size()) - 1);
        qsizetype write = lo;
        for (qsizetype read = lo + 1; read <= hi; ++read) {
            if (ps[read].set == ps[write].set)
                continue;
            ps[++write] = ps[read];
        }
        ps.erase(ps.begin() + write + 1, ps.begin() + hi + 1);
        // The two splits can push the chunk over its limit. The references to the chunk and its
        // pieces may be invalid after this call.
        splitChunkIfLarge(ci);
    } else {
        // Across chunks (or past what a chunk's offsets reach): flatten them, edit, and chunk again.
        const qsizetype cj = locate(to - 1).chunk;
        std::vector<FlatRun> flat;
        // A piece outside the range is kept whole. One that overlaps it gives up to three runs:
        // the part before with the old set, the mapped part, and the part after with the old set.
        forEachPiece(ci, cj, [&](qsizetype s, qsizetype e, SetId set) {
            if (e <= from || s >= to) {
                flat.push_back({s, set});
                return;
            }
            if (s < from)
                flat.push_back({s, set});
            flat.push_back({std::max(s, from), map(set)});
            if (e > to)
                flat.push_back({to, set});
        });
        rechunk(ci, cj, flat);
    }
    // The change is reported even if the mapping gave back the same sets.
    note(range, 0, false);
    // Compacting must wait until here, because the ids that the mapping function holds belong to
    // the current interner.
    compactIfNeeded();
}

void AttributeStore::addAttribute(const QString &key, const QVariant &value, TextRange range)
{
    if (clipped(range, m_length).length == 0)
        return;
    Interner &in = *m_interner;
    // One attribute is treated as a set with a single entry, so it takes the same memoised path as
    // several.
    const SetId added = in.intern(std::vector<Interner::Entry>{{in.keyId(key), in.valueId(value)}});
    modify(range, [&](SetId set) { return in.merged(set, added); });
}

void AttributeStore::addAttributes(const TextAttributes &attributes, TextRange range)
{
    if (attributes.isEmpty() || clipped(range, m_length).length == 0)
        return;
    Interner &in = *m_interner;
    const SetId added = in.intern(attributes);
    modify(range, [&](SetId set) { return in.merged(set, added); });
}

void AttributeStore::setAttributes(const TextAttributes &attributes, TextRange range)
{
    if (clipped(range, m_length).length == 0)
        return;
    // The old set is ignored, so keys missing from the new attributes disappear, and an empty map
    // leaves the range with set 0.
    const SetId replacement = m_interner->intern(attributes);
    modify(range, [replacement](SetId) { return replacement; });
}

void AttributeStore::removeAttribute(const QString &key, TextRange range)
{
    if (clipped(range, m_length).length == 0)
        return;
    const std::optional<quint32> id = m_interner->findKey(key);
    if (!id) {
        // No run can hold an unknown key, so nothing is edited, but the call is reported like
        // other removals.
        note(clipped(range, m_length), 0, false);
        return;
    }
    Interner &in = *m_interner;
    modify(range, [&](SetId set) { return in.without(set, *id); });
}

// MARK: - Reads

AttributeStore::SetId AttributeStore::setAt(qsizetype location, TextRange *effectiveRange) const
{
    // A location outside the text gives the empty set and a range marked notFound. Inside, the
    // effective range covers one stored run; it can end at a chunk boundary although the next run
    // has the same set.
    if (location < 0 || location >= m_length) {
        if (effectiveRange)
            *effectiveRange = {TextRange::notFound, 0};
        return 0;
    }
    const Cursor c = locate(location);
    if (effectiveRange) {
        const qsizetype start = pieceStart(c);
        *effectiveRange = {start, pieceEnd(c) - start};
    }
    return pieceSet(c);
}

const TextAttributes &AttributeStore::attributesOf(SetId set) const
{
    return m_interner->map(set);
}

const QVariant *AttributeStore::attributeOf(SetId set, const QString &key) const
{
    // The set must come from the current generation. The result is null if the set lacks the key.
    const std::optional<quint32> id = m_interner->findKey(key);
    return id ? m_interner->find(set, *id) : nullptr;
}

quint64 AttributeStore::generation() const
{
    return m_interner->generation;
}

TextAttributes AttributeStore::attributes(qsizetype location, TextRange *effectiveRange) const
{
    if (location < 0 || location >= m_length) {
        if (effectiveRange)
            *effectiveRange = {TextRange::notFound, 0};
        return {};
    }
    return attributesOf(setAt(location, effectiveRange));
}

QVariant AttributeStore::attribute(const QString &key, qsizetype location, TextRange *effectiveRange) const
{
    // Called before the bounds check so that the effective range is filled in for a location
    // outside the text as well.
    const SetId set = setAt(location, effectiveRange);
    if (location < 0 || location >= m_length)
        return {};
    const std::optional<quint32> id = m_interner->findKey(key);
    if (!id)
        return {};
    const QVariant *v = m_interner->find(set, *id);
    return v ? *v : QVariant();
}

QVariant AttributeStore::attribute(const QString &key, qsizetype location, TextRange *longest,
                                   TextRange limit) const
{
    if (location < 0 || location >= m_length) {
        if (longest)
            *longest = {TextRange::notFound, 0};
        return {};
    }
    // Looks at one key only, so runs that differ in other attributes are joined. Runs without the
    // key count as equal too, and the range then tells how far it is missing.
    limit = clipped(limit, m_length);
    const std::optional<quint32> id = m_interner->findKey(key);
    const Cursor at = locate(location);
    auto valueOf = [&](Cursor c) -> std::optional<quint32> {
        return id ? m_interner->findValueId(pieceSet(c), *id) : std::nullopt;
    };
    const std::optional<quint32> v = valueOf(at);
    if (longest) {
        Cursor lo = at;
        // The cursor c tries one step ahead and lo follows only if the value matches. With the
        // same value on 0–10, 10–25 and 25–40, location 12 and the limit 5–30, lo reaches the
        // first run, hi the last, and the result is {5, 25}.
        for (Cursor c = lo; pieceStart(lo) > limit.location && previous(c) && valueOf(c) == v;)
            lo = c;
        Cursor hi = at;
        for (Cursor c = hi; pieceEnd(hi) < limit.end() && next(c) && valueOf(c) == v;)
            hi = c;
        // The outer runs can stick out over the limit, so both ends are cut back to it.
        const qsizetype start = std::max(pieceStart(lo), limit.location);
        const qsizetype end = std::min(pieceEnd(hi), limit.end());
        *longest = {start, std::max<qsizetype>(end - start, 0)};
    }
    return v ? m_interner->values[*v] : QVariant();
}

bool AttributeStore::has(const QString &key, qsizetype location) const
{
    if (location < 0 || location >= m_length)
        return false;
    const std::optional<quint32> id = m_interner->findKey(key);
    // Tests for presence alone: an attribute whose value is false still counts.
    return id && m_interner->find(setAt(location), *id);
}

std::optional<bool> AttributeStore::boolean(const QString &key, qsizetype location) const
{
    return value<bool>(key, location);
}

std::optional<double> AttributeStore::number(const QString &key, qsizetype location) const
{
    const QVariant v = attribute(key, location);
    // Only these stored types count as numbers. A string of digits or a bool gives no result,
    // although QVariant could convert it, and neither does a missing attribute.
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<QString> AttributeStore::string(const QString &key, qsizetype location) const
{
    return value<QString>(key, location);
}

std::optional<QColor> AttributeStore::color(const QString &key, qsizetype location) const
{
    return value<QColor>(key, location);
}

std::optional<QFont> AttributeStore::font(qsizetype location) const
{
    return value<QFont>(AttributeKey::font, location);
}

std::optional<ParagraphStyle> AttributeStore::paragraphStyle(qsizetype location) const
{
    return value<ParagraphStyle>(AttributeKey::paragraphStyle, location);
}

void AttributeStore::enumerateAttribute(const QString &key, TextRange range,
                                        const std::function<bool(const QVariant &, TextRange)> &visit) const
{
    // Reports the longest stretches with one value, in order, and an invalid QVariant where the
    // key is missing. The visitor returns false to stop and must not edit the store, since the
    // cursor is an index into its chunks.
    range = clipped(range, m_length);
    if (range.length == 0)
        return;
    const std::optional<quint32> id = m_interner->findKey(key);
    auto valueOf = [&](Cursor c) -> std::optional<quint32> {
        return id ? m_interner->findValueId(pieceSet(c), *id) : std::nullopt;
    };
    auto variant = [&](std::optional<quint32> v) { return v ? m_interner->values[*v] : QVariant(); };
    Cursor c = locate(range.location);
    qsizetype start = range.location;
    std::optional<quint32> current = valueOf(c);
    // The first stretch begins at the range's start, not at its run's. With a value on 0–20, none
    // on 20–30 and the range 5–25, the visits are {5, 15} with the value and {20, 5} without.
    while (next(c) && pieceStart(c) < range.end()) {
        const std::optional<quint32> v = valueOf(c);
        if (v == current)
            continue;
        if (!visit(variant(current), {start, pieceStart(c) - start}))
            return;
        start = pieceStart(c);
        current = v;
    }
    visit(variant(current), {start, range.end() - start});
}

void AttributeStore::enumerateSets(TextRange range, const std::function<bool(SetId, TextRange)> &visit) const
{
    range = clipped(range, m_length);
    if (range.length == 0)
        return;
    Cursor c = locate(range.location);
    qsizetype start = range.location;
    SetId current = pieceSet(c);
    while (next(c) && pieceStart(c) < range.end()) {
        const SetId set = pieceSet(c);
        if (set == current)
            continue; // equal runs either side of a chunk boundary
        if (!visit(current, {start, pieceStart(c) - start}))
            return;
        start = pieceStart(c);
        current = set;
    }
    visit(current, {start, range.end() - start});
}

AttributeStore::Snapshot AttributeStore::snapshot(TextRange range) const
{
    // Holds set ids instead of attribute maps, which makes it cheap but ties it to the current
    // generation.
    Snapshot snapshot{clipped(range, m_length), m_length, generation(), {}};
    enumerateSets(snapshot.range, [&](SetId set, TextRange run) {
        snapshot.runs.emplace_back(set, run);
        return true;
    });
    return snapshot;
}

std::optional<TextRange> AttributeStore::changedSince(const Snapshot &before) const
{
    // After a compaction the ids cannot be compared, and after a change of length the positions no
    // longer match, so the whole range counts as changed.
    if (before.generation != generation() || before.length != m_length)
        return before.range;
    const Snapshot now = snapshot(before.range);
    qsizetype first = -1, last = -1;
    qsizetype at = before.range.location;
    // Both cover the range exactly: walk their runs together.
    for (std::size_t i = 0, j = 0; i < before.runs.size() && j < now.runs.size();) {
        const qsizetype a = before.runs[i].second.end(), b = now.runs[j].second.end();
        const qsizetype end = std::min(a, b);
        // Compares one stretch between run ends at a time. With runs ending at 10 and 30 before
        // and at 15 and 30 now, and the same two sets, the stretch 10 to 15 differs and the result
        // is {10, 5}. Equal stretches between two changes are included.
        if (before.runs[i].first != now.runs[j].first && end > at) {
            if (first < 0)
                first = at;
            last = end;
        }
        at = end;
        // The side whose run ended moves on, and both do when the ends coincide.
        i += a == end;
        j += b == end;
    }
    if (first < 0)
        return std::nullopt;
    return TextRange{first, last - first};
}

void AttributeStore::enumerateAttributes(TextRange range,
                                         const std::function<bool(const TextAttributes &, TextRange)> &visit) const
{
    enumerateSets(range, [&](SetId set, TextRange r) { return visit(attributesOf(set), r); });
}

std::vector<AttributeStore::Run> AttributeStore::runs() const
{
    std::vector<Run> out;
    // Equal runs on either side of a chunk boundary are joined here, so the list can be shorter
    // than runCount.
    enumerateSets({0, m_length}, [&](SetId set, TextRange r) {
        out.push_back({r.location, attributesOf(set)});
        return true;
    });
    return out;
}

qsizetype AttributeStore::runCount() const
{
    qsizetype n = 0;
    for (const Chunk &c : m_chunks)
        n += qsizetype(c.pieces.size());
    return n;
}

// MARK: - Text edits

void AttributeStore::replaceCharacters(TextRange range, qsizetype replacementLength)
{
    // Replaced text takes the attributes of the first character it replaces, inserted text those
    // of the character before it, or of the first character when inserted at 0.
    range = clipped(range, m_length);
    replacementLength = std::max<qsizetype>(replacementLength, 0);
    const qsizetype delta = replacementLength - range.length;
    const qsizetype from = range.location;
    const qsizetype to = range.end();

    // There is no character to inherit from, so text put into an empty store gets the empty set.
    if (m_length == 0) {
        m_length = replacementLength;
        if (m_length > 0)
            m_chunks.push_back({0, {Piece{0, 0}}});
        note({0, replacementLength}, delta, true);
        return;
    }

    // Where the new characters' attributes come from.
    const qsizetype source = range.length > 0 ? from : std::max<qsizetype>(from - 1, 0);
    const Cursor held = locate(source);
    const SetId inherited = pieceSet(held);

    // The piece at c keeps its start and grows or shrinks because its successors move. Later
    // chunks need only a new start, as their pieces are relative to it.
    auto shiftAfter = [&](Cursor c) {
        std::vector<Piece> &ps = m_chunks[c.chunk].pieces;
        for (std::size_t k = std::size_t(c.piece) + 1; k < ps.size(); ++k)
            ps[k].offset = quint32(ps[k].offset + delta);
        for (std::size_t k = std::size_t(c.chunk) + 1; k < m_chunks.size(); ++k)
            m_chunks[k].start += delta;
        m_length += delta;
    };

    const bool insertion = range.length == 0;
    // The held run must not end up empty: either new text takes the place of the old, or part of
    // the run remains. In a run from 10 to 20, replacing 12 to 15 with one character qualifies;
    // deleting the whole run does not.
    const bool insidePiece = !insertion && to <= pieceEnd(held) && (replacementLength > 0 || range.length < pieceEnd(held) - pieceStart(held));
    // The runs after the held one move within its chunk: only while their offsets still fit.
    const std::vector<Piece> &heldPieces = m_chunks[held.chunk].pieces;
    // Offsets ascend, so checking the last one covers the others.
    const bool shiftFits = delta <= 0 || held.piece + 1 == qsizetype(heldPieces.size())
                           || qsizetype(heldPieces.back().offset) + delta <= widestOffset;
    if ((insertion || insidePiece) && shiftFits) {
        // The run holding the source character grows or shrinks; nothing else changes but starts.
        shiftAfter(held);
    } else {
        const qsizetype ci = locate(from).chunk;
        const qsizetype cj = locate(std::max(to - 1, from)).chunk;
        std::vector<FlatRun> flat;
        // Rebuilds the runs in the new coordinates. With sets 1, 2, 3 on 0–10, 10–20 and 20–30,
        // replacing 5–25 with four characters has delta -16 and gives set 1 at 0, the inherited
        // set 1 at 5 and set 3 at 9; the middle run vanishes.
        forEachPiece(ci, cj, [&](qsizetype s, qsizetype e, SetId set) {
            if (s < from)
                flat.push_back({s, set});
            if (s <= from && from < e && replacementLength > 0)
                flat.push_back({from, inherited});
            if (e > to && s < to)
                flat.push_back({to + delta, set});
            else if (s >= to)
                flat.push_back({s + delta, set});
        });
        // The starts of later chunks and the length must be up to date before the clean-up below,
        // which uses them as the end of the last run.
        for (std::size_t k = std::size_t(cj) + 1; k < m_chunks.size(); ++k)
            m_chunks[k].start += delta;
        m_length += delta;
        if (flat.empty()) {
            m_chunks.erase(m_chunks.begin() + ci, m_chunks.begin() + cj + 1);
        } else {
            // Stable sort keeps the inserted run before a kept run starting at the same place; an
            // empty tail run (a kept run starting where the next begins) is dropped.
            std::vector<FlatRun> cleaned;
            for (std::size_t k = 0; k < flat.size(); ++k) {
                const qsizetype nextStart = k + 1 < flat.size() ? flat[k + 1].start
                                                                : (std::size_t(cj) + 1 < m_chunks.size()
                                                                       ? m_chunks[std::size_t(cj) + 1].start
                                                                       : m_length);
                if (nextStart > flat[k].start)
                    cleaned.push_back(flat[k]);
            }
            if (cleaned.empty())
                m_chunks.erase(m_chunks.begin() + ci, m_chunks.begin() + cj + 1);
            else
                rechunk(ci, cj, cleaned);
        }
        // Restores the rule that an empty text has no chunks.
        if (m_length == 0)
            m_chunks.clear();
        else if (m_chunks.front().start != 0) {
            // The first chunk lost its head: its first run reaches back to 0 again.
            std::vector<FlatRun> flat;
            forEachPiece(0, 0, [&](qsizetype s, qsizetype, SetId set) { flat.push_back({s, set}); });
            // Pieces are relative to the chunk, so changing the chunk's start alone would move its
            // other runs too.
            flat.front().start = 0;
            rechunk(0, 0, flat);
        }
    }
    note({from, replacementLength}, delta, true);
    compactIfNeeded();
}

// MARK: - Interned sets no run uses any more

void AttributeStore::compactIfNeeded()
{
    Interner &old = *m_interner;
    // Large memos also trigger a rebuild, not just many sets.
    if (old.sets.size() < old.compactAt && old.merges.size() + old.removals.size() < 4 * old.compactAt)
        return;
    // The new interner has a new generation, which marks set ids and snapshots held by callers as
    // outdated.
    auto fresh = std::make_unique<Interner>();
    // Key ids stay the same, so the entries copied below are still sorted and can be interned as
    // they are.
    fresh->keyIds = old.keyIds;
    fresh->keys = old.keys;
    // Translates each used set once, however many runs share it. Sets and values that no run uses
    // are not carried over.
    std::unordered_map<SetId, SetId> remap;
    for (Chunk &chunk : m_chunks) {
        for (Piece &piece : chunk.pieces) {
            auto it = remap.find(piece.set);
            if (it == remap.end()) {
                std::vector<Interner::Entry> entries;
                for (const Interner::Entry &e : old.sets[piece.set].entries)
                    entries.emplace_back(e.first, fresh->valueId(old.values[e.second]));
                it = remap.emplace(piece.set, fresh->intern(std::move(entries))).first;
            }
            piece.set = it->second;
        }
    }
    // The threshold grows with the sets in use, so a store that needs many does not compact at
    // each edit: 3000 live sets set it to 12000.
    fresh->compactAt = std::max<std::size_t>(4096, 4 * fresh->sets.size());
    // Pointers and references into the old interner, such as those from attributesOf and
    // attributeOf, end here.
    m_interner = std::move(fresh);
}

// MARK: - Change reports

void AttributeStore::beginEditing()
{
    // Calls may nest; changes are held back until the outermost endEditing.
    ++m_editing;
}

void AttributeStore::endEditing()
{
    // An end without a begin is ignored, so the count cannot drop below 0.
    if (m_editing == 0)
        return;
    if (--m_editing == 0 && m_pending) {
        m_pending = false;
        const Change change = m_pendingChange;
        // The pending state is cleared before the callback runs, so an edit made inside the
        // callback starts a change of its own.
        m_pendingChange = {};
        if (onChange)
            onChange(change);
    }
}

// The range is given in the text after the edit, and delta tells how much longer the text became.
// Outside an editing block the change goes out at once; inside one it is joined with what is
// pending.
void AttributeStore::note(TextRange range, qsizetype delta, bool characters)
{
    if (!m_pending) {
        m_pendingChange = {range, delta, characters};
        m_pending = true;
    } else {
        // Move the pending range into the new text's coordinates, then join.
        TextRange p = m_pendingChange.range;
        // Where the edited stretch ended before the edit. A pending range behind it just moves:
        // with {20, 5} pending, three characters inserted at 10 move it to {23, 5}, and the joined
        // range is {10, 18}.
        const qsizetype oldEditEnd = range.location + range.length - delta;
        if (p.location >= oldEditEnd)
            p.location += delta;
        else if (p.end() > range.location)
            p.length = std::max(p.end() + delta, range.location) - p.location;
        // The joined range spans both changes and the untouched text between them. If a deletion
        // overlapped the pending range, that was shortened first: {10, 10} after deleting 15 to 18
        // is {10, 7}.
        const qsizetype start = std::min(p.location, range.location);
        const qsizetype end = std::max(p.end(), range.end());
        m_pendingChange.range = {start, end - start};
        m_pendingChange.lengthDelta += delta;
        m_pendingChange.charactersChanged = m_pendingChange.charactersChanged || characters;
    }
    const TextRange clippedRange = clipped(m_pendingChange.range, m_length);
    m_pendingChange.range = clippedRange;
    if (m_editing == 0) {
        m_pending = false;
        const Change change = m_pendingChange;
        m_pendingChange = {};
        if (onChange)
            onChange(change);
    }
}
