/*
 * Rewrites a range of attributed text as readable text and keeps a map from the old offsets to the
 * new ones. project walks the range from left to right, taking a hidden stretch or a visible run
 * at a time, and extends the text, the map and a list of attributed segments together. The
 * attribute store is filled last, because it needs the final length. plainText later uses the map
 * to find the object characters that labels replace.
 */
#include "VarneEditorKit/WritingView/WritingDisplayProjection.h"

#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include <algorithm>

namespace WritingDisplayProjection {

namespace {

namespace Key = TextAttributeKey;

constexpr char16_t objectCharacter = 0xFFFC;

// Tests the exact type because QVariant would turn a number into text as well; a value that is not
// a string counts as absent.
std::optional<QString> stringValue(const QVariant &value)
{
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value.toString();
}

// The first run of `key` inside `range` whose value is a string: the value and where its run starts.
std::optional<std::pair<QString, qsizetype>> firstStringAttribute(const QString &key, TextRange range,
                                                                  const AttributeStore &attributes)
{
    std::optional<std::pair<QString, qsizetype>> found;
    attributes.enumerateAttribute(key, range, [&](const QVariant &value, TextRange run) {
        if (const std::optional<QString> s = stringValue(value)) {
            found = std::pair(*s, run.location);
            // False ends the enumeration at the first string, while runs with other values are
            // passed over.
            return false;
        }
        return true;
    });
    return found;
}

} // namespace

// With rangeStart 10, offset 12 reads entry 2. Offsets outside the range and characters marked −1
// both give none.
std::optional<qsizetype> Projection::location(qsizetype offset) const
{
    const qsizetype i = offset - rangeStart;
    if (i < 0 || i >= locations.size() || locations[i] < 0)
        return std::nullopt;
    return locations[i];
}

// Works on its own copy, so the caller's attributes keep their keys. A new internal key has to be
// listed here too, or it will pass into the projection.
TextAttributes projectedAttributes(TextAttributes attributes)
{
    static const QString internal[] = {
        Key::varneHiddenMarker,     Key::varneFootnoteReferenceGlyph, Key::varneFootnoteLabel,
        Key::varneFootnoteNoteLabel, Key::varneCalloutGlyph,          Key::varneListGlyph,
        Key::varneQuoteBar,         Key::varneEmptyBlockAnchor,       Key::varneSceneBreakGlyph,
        Key::varneCalloutKind,      Key::varneTaskChecked,            Key::varneDefinitionDescription,
        Key::varneFootnoteRule,     Key::varneFootnoteBody,
    };
    for (const QString &key : internal)
        attributes.remove(key);
    return attributes;
}

// For "- item" with "- " hidden and the list glyph "•" on it, the text becomes "• item" and the
// locations 0, −1, 2, 3, 4, 5: the hyphen maps to the bullet, and the hidden space stands for
// nothing.
Projection project(TextRange range, QStringView text, const AttributeStore &attributes)
{
    Projection result;
    // The shorter of the two lengths bounds the range, so both text and attributes can be read
    // throughout. Subtracting the location, rather than adding the length to it, avoids overflow.
    const qsizetype limit = std::min(text.size(), attributes.length());
    if (range.length <= 0 || range.location < 0 || range.location > limit || range.length > limit - range.location)
        return result;
    result.rangeStart = range.location;
    result.locations = QList<qsizetype>(range.length, -1);

    struct Segment {
        TextRange range;
        TextAttributes attributes;
    };
    QList<Segment> segments;
    QString &out = result.text;
    auto append = [&](QStringView piece, const TextAttributes &with) {
        if (piece.isEmpty())
            return;
        // The segment takes the output's length as its start, so it must be noted before the piece
        // is added.
        if (!with.isEmpty())
            segments.append({{out.size(), piece.size()}, with});
        out += piece;
    };
    // Records the output's present length, so it must be called before the matching append.
    auto mark = [&](qsizetype offset) { result.locations[offset - range.location] = out.size(); };

    qsizetype p = range.location;
    const qsizetype end = range.end();
    while (p < end) {
        if (attributes.has(Key::varneHiddenMarker, p)) {
            TextRange hidden;
            attributes.attribute(Key::varneHiddenMarker, p, &hidden, range);
            // Falls back to one character when the marker's run does not meet the range, so there
            // is a stretch to step over.
            hidden = hidden.intersection(range).value_or(TextRange{p, 1});
            if (hidden.length <= 0)
                hidden = {p, 1};
            // One branch is taken per hidden stretch, in this order of preference, and a stretch
            // with none of these glyphs leaves no text. Footnotes are enumerated because adjoining
            // references can share one stretch, and each number must be written.
            if (firstStringAttribute(Key::varneFootnoteReferenceGlyph, hidden, attributes)) {
                attributes.enumerateAttribute(Key::varneFootnoteReferenceGlyph, hidden,
                                              [&](const QVariant &value, TextRange run) {
                    if (const std::optional<QString> number = stringValue(value)) {
                        mark(run.location);
                        append(*number, projectedAttributes(attributes.attributes(run.location)));
                    }
                    return true;
                });
            } else if (attributes.has(Key::varneSceneBreakGlyph, p)) {
                // Appended without a mark or attributes, so the marker's characters keep −1.
                append(sceneBreakText, {});
            } else if (const auto callout = firstStringAttribute(Key::varneCalloutGlyph, hidden, attributes)) {
                mark(callout->second);
                // The attributes come from where the glyph's run starts, which need not be the
                // start of the hidden stretch.
                append(callout->first + u' ', projectedAttributes(attributes.attributes(callout->second)));
            } else if (const auto glyph = firstStringAttribute(Key::varneListGlyph, hidden, attributes)) {
                mark(glyph->second);
                append(glyph->first + u' ', projectedAttributes(attributes.attributes(glyph->second)));
            }
            // Moves on by at least one character, so the loop ends.
            p = std::max(p + 1, hidden.end());
            continue;
        }
        // A visible run: the characters carrying drawn glyphs one at a time, the rest at once.
        TextRange run;
        const TextAttributes here = attributes.attributes(p, &run);
        const qsizetype runEnd = std::min(end, run.end() > p ? run.end() : p + 1);
        const TextAttributes shown = projectedAttributes(here);
        const std::optional<QString> callout = stringValue(here.value(Key::varneCalloutGlyph));
        const std::optional<QString> glyph = stringValue(here.value(Key::varneListGlyph));
        if (callout || glyph || here.contains(Key::varneHiddenMarker)) {
            if (callout)
                append(*callout + u' ', shown);
            if (glyph)
                append(*glyph + u' ', shown);
            // Marked after the glyphs are written, so the location is that of the character
            // itself: with "• " before it at the start of the output, it is 2.
            mark(p);
            append(text.sliced(p, 1), shown);
            ++p;
            continue;
        }
        // Visible text is copied unit for unit, so its locations follow from the output's length
        // before the append.
        for (qsizetype c = p; c < runEnd; ++c)
            result.locations[c - range.location] = out.size() + (c - p);
        append(text.sliced(p, runEnd - p), shown);
        p = runEnd;
    }

    result.attributes = AttributeStore(out.size());
    for (const Segment &segment : segments)
        result.attributes.setAttributes(segment.attributes, segment.range);
    return result;
}

QString plainText(const Projection &projection, const QHash<qsizetype, QString> &labels)
{
    QList<std::pair<qsizetype, QString>> replacements;
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        const std::optional<qsizetype> at = projection.location(it.key());
        // A label is used only where the projection really shows an object character; labels for
        // hidden or outside offsets are passed over.
        if (at && *at < projection.text.size() && projection.text.at(*at) == QChar(objectCharacter))
            replacements.append({*at, it.value()});
    }
    // Replaces from the end backwards: with objects at 2 and 5, a long label put in at 5 leaves
    // offset 2 valid.
    std::sort(replacements.begin(), replacements.end(),
              [](const auto &a, const auto &b) { return a.first > b.first; });
    QString text = projection.text;
    for (const auto &[at, label] : replacements)
        text.replace(at, 1, label);
    return text;
}

} // namespace WritingDisplayProjection
