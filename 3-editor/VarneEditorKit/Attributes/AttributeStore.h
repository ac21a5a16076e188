#pragma once
#include "Platform/TextRange.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Attributes of one run: key name → typed value. Implicitly shared, so runs that carry the same
// attributes cost one map.
using TextAttributes = QMap<QString, QVariant>;

// Paragraph layout of a run, the values the layout reads per block.
struct ParagraphStyle {
    enum class Alignment { natural, left, center, right, justified };
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    double tailIndent = 0; // ≤ 0: from the trailing edge; > 0: from the leading edge
    double lineSpacing = 0;
    double paragraphSpacing = 0; // after
    double paragraphSpacingBefore = 0;
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    double lineHeightMultiple = 0;
    float hyphenationFactor = 0;
    Alignment alignment = Alignment::natural;
    bool operator==(const ParagraphStyle &) const = default;
};
Q_DECLARE_METATYPE(ParagraphStyle)

// Platform text attributes, stored beside the custom keys in the same store.
namespace AttributeKey {
inline const QString font = QStringLiteral("NSFont");                           // QFont
inline const QString foregroundColor = QStringLiteral("NSColor");               // QColor
inline const QString backgroundColor = QStringLiteral("NSBackgroundColor");     // QColor
inline const QString underlineStyle = QStringLiteral("NSUnderline");            // int (0 none, 1 single, 2 thick, 9 double)
inline const QString underlineColor = QStringLiteral("NSUnderlineColor");       // QColor
inline const QString strikethroughStyle = QStringLiteral("NSStrikethrough");    // int
inline const QString strikethroughColor = QStringLiteral("NSStrikethroughColor"); // QColor
inline const QString link = QStringLiteral("NSLink");                           // QUrl or QString
inline const QString kern = QStringLiteral("NSKern");                           // double
inline const QString baselineOffset = QStringLiteral("NSBaselineOffset");       // double
inline const QString paragraphStyle = QStringLiteral("NSParagraphStyle");       // ParagraphStyle
inline const QString toolTip = QStringLiteral("NSToolTip");                     // QString
}

// Attributes of a text, kept outside the text itself, with the semantics of an attributed string:
// runs cover [0, length) exactly, later additions win per key, and edits to the text move the runs.
//
// Every distinct attribute set is interned once per store and runs hold its small id, so equal
// neighbours are found by comparing ids and repeated additions are table look-ups. Runs live in
// chunks of a few hundred with absolute chunk starts, so an edit moves only its chunk's runs and
// the starts of the chunks after it: the cost of an edit follows its own size, not the text's.
class AttributeStore
{
public:
    using SetId = quint32;

    explicit AttributeStore(qsizetype length = 0, const TextAttributes &base = {});
    AttributeStore(const AttributeStore &other);
    AttributeStore(AttributeStore &&other) noexcept;
    AttributeStore &operator=(const AttributeStore &other);
    AttributeStore &operator=(AttributeStore &&other) noexcept;
    ~AttributeStore();

    qsizetype length() const { return m_length; }

    // Add `value` under `key` over `range` (other keys untouched). Ranges are clipped to the text.
    void addAttribute(const QString &key, const QVariant &value, TextRange range);
    void addAttributes(const TextAttributes &attributes, TextRange range);
    // Replace every attribute over `range`.
    void setAttributes(const TextAttributes &attributes, TextRange range);
    void removeAttribute(const QString &key, TextRange range);

    // The value of `key` at `location` (invalid when absent), with the run over which it is the
    // same (as effectiveRange reports it: the stored run, possibly shorter than the longest).
    QVariant attribute(const QString &key, qsizetype location, TextRange *effectiveRange = nullptr) const;
    // The same with the longest effective range, searched within `limit`.
    QVariant attribute(const QString &key, qsizetype location, TextRange *longestEffectiveRange,
                       TextRange limit) const;
    TextAttributes attributes(qsizetype location, TextRange *effectiveRange = nullptr) const;

    bool has(const QString &key, qsizetype location) const;
    // Typed reads: a value of another type reads as absent.
    std::optional<bool> boolean(const QString &key, qsizetype location) const;
    std::optional<double> number(const QString &key, qsizetype location) const;
    std::optional<QString> string(const QString &key, qsizetype location) const;
    std::optional<QColor> color(const QString &key, qsizetype location) const;
    std::optional<QFont> font(qsizetype location) const;
    std::optional<ParagraphStyle> paragraphStyle(qsizetype location) const;
    template<class T>
    std::optional<T> value(const QString &key, qsizetype location) const
    {
        const QVariant v = attribute(key, location);
        if (v.metaType() != QMetaType::fromType<T>())
            return std::nullopt;
        return v.value<T>();
    }

    // Visits the runs of `key` in `range` (value invalid where absent); adjacent runs with equal
    // values are reported once. Return false from the visitor to stop.
    void enumerateAttribute(const QString &key, TextRange range,
                            const std::function<bool(const QVariant &, TextRange)> &visit) const;
    void enumerateAttributes(TextRange range,
                             const std::function<bool(const TextAttributes &, TextRange)> &visit) const;

    // The interned set at a location and its attributes, for readers that cache by set: ids stay
    // meaningful while generation() is unchanged.
    SetId setAt(qsizetype location, TextRange *effectiveRange = nullptr) const;
    const TextAttributes &attributesOf(SetId set) const;
    // One attribute of an interned set, null when the set lacks it; reads no whole map, which
    // would be kept for good beside the set.
    const QVariant *attributeOf(SetId set, const QString &key) const;
    quint64 generation() const;
    void enumerateSets(TextRange range, const std::function<bool(SetId, TextRange)> &visit) const;

    // The sets of `range` as they stand, to tell afterwards which characters a restyle changed.
    struct Snapshot {
        TextRange range;
        qsizetype length = 0; // of the whole text
        quint64 generation = 0;
        std::vector<std::pair<SetId, TextRange>> runs;
    };
    Snapshot snapshot(TextRange range) const;
    // The stretch of the snapshot's range whose attributes differ now, none when none do; all of
    // it when the sets can no longer be compared (the text's length or the interned sets changed).
    std::optional<TextRange> changedSince(const Snapshot &before) const;

    // Follows a text edit: `range` of the old text became `replacementLength` characters. The new
    // characters take the attributes of the first replaced character; for an insertion those of
    // the character before it, else of the one after it.
    void replaceCharacters(TextRange range, qsizetype replacementLength);

    // Editing transactions batch change reports; they nest.
    void beginEditing();
    void endEditing();

    struct Change {
        TextRange range;          // in the current text: characters whose attributes or text changed
        qsizetype lengthDelta = 0; // text length change
        bool charactersChanged = false;
    };
    // Told of every change, once per outermost transaction.
    std::function<void(const Change &)> onChange;

    // Runs as stored, for tests and dumps.
    struct Run {
        qsizetype start;
        TextAttributes attributes;
    };
    std::vector<Run> runs() const;
    qsizetype runCount() const;

private:
    struct Interner;
    struct Piece {
        quint32 offset; // from the chunk's start: chunks are cut so that every offset fits
        SetId set;
    };
    static_assert(sizeof(Piece) == 8);
    struct FlatRun {
        qsizetype start; // in the text
        SetId set;
    };
    struct Chunk {
        qsizetype start;
        std::vector<Piece> pieces; // never empty; the first at offset 0
    };
    struct Cursor {
        qsizetype chunk = 0;
        qsizetype piece = 0;
    };

    Cursor locate(qsizetype location) const;
    qsizetype chunkEnd(qsizetype chunk) const;
    qsizetype pieceStart(Cursor c) const { return m_chunks[c.chunk].start + m_chunks[c.chunk].pieces[c.piece].offset; }
    qsizetype pieceEnd(Cursor c) const;
    SetId pieceSet(Cursor c) const { return m_chunks[c.chunk].pieces[c.piece].set; }
    bool next(Cursor &c) const;
    bool previous(Cursor &c) const;

    // Applies `map` (old set → new set) to the sets over `range`, then merges equal neighbours.
    template<class F>
    void modify(TextRange range, F &&map);
    // Visits the runs of chunks [first, last] as (start, end, set).
    template<class F>
    void forEachPiece(qsizetype first, qsizetype last, F &&visit) const;
    // Rewrites chunks [first, last] from a flat list of (start, set) runs.
    void rechunk(qsizetype first, qsizetype last, std::vector<FlatRun> &flat);
    void splitChunkIfLarge(qsizetype chunk);
    void compactIfNeeded();
    void note(TextRange range, qsizetype delta, bool characters);

    qsizetype m_length = 0;
    std::vector<Chunk> m_chunks; // empty only when length is 0
    std::unique_ptr<Interner> m_interner;
    int m_editing = 0;
    bool m_pending = false;
    Change m_pendingChange;
};
