/*
 * Turns source text and its attributes into the text to be spoken, and maps source positions to
 * positions in that text. One traversal, walk, splits the range into hidden and visible stretches
 * and reports them in order through two callbacks. The plain string, the attributed string and the
 * offset map are all built on it, which keeps their lengths and offsets in agreement. A change to
 * what walk speaks therefore reaches all three.
 */
#include "VarneEditorKit/TextView/EditorAccessibilityProjection.h"

#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include <algorithm>

namespace EditorAccessibilityProjection {

namespace {

namespace Key = TextAttributeKey;

struct Segment {
    TextRange range; // in the projection
    TextAttributes attributes;
};

// Walks the range, telling `spoken` each stand-in text and `copied` each visible source run.
template<class Spoken, class Copied>
void walk(TextRange range, const AttributeStore &attributes, Spoken &&spoken, Copied &&copied)
{
    qsizetype c = range.location;
    const qsizetype end = range.end();
    while (c < end) {
        TextRange longest;
        attributes.attribute(Key::varneHiddenMarker, c, &longest, range);
        // Without a range from the store the walk goes on one character at a time; a range that
        // misses the requested one becomes empty and nothing is reported for it.
        const TextRange overlap = longest.isNotFound() ? TextRange{c, 1}
                                                        : longest.intersection(range).value_or(TextRange{c, 0});
        const bool hidden = attributes.has(Key::varneHiddenMarker, c);
        if (hidden && overlap.length > 0) {
            attributes.enumerateAttributes(overlap, [&](const TextAttributes &run, TextRange runRange) {
                const auto stringValue = [&](const QString &key) -> std::optional<QString> {
                    const QVariant v = run.value(key);
                    // QVariant would convert a number or a boolean to text too; the type check
                    // keeps such values from being spoken.
                    if (v.metaType() != QMetaType::fromType<QString>())
                        return std::nullopt;
                    return v.toString();
                };
                QString segment;
                if (const auto number = stringValue(Key::varneFootnoteReferenceGlyph))
                    segment += *number;
                if (const auto glyph = stringValue(Key::varneCalloutGlyph))
                    segment += *glyph + u' ';
                if (run.contains(Key::varneThematicRule))
                    segment += QStringLiteral("Divider");
                if (const auto placeholder = stringValue(Key::varneEmptyBlockPlaceholder))
                    segment += *placeholder;
                spoken(segment, runRange);
                return true;
            });
        } else if (!hidden && overlap.length > 0) {
            // The glyph is looked up at the first character of the visible stretch. It takes up no
            // source, hence the empty range: a visible "a" with glyph "1." is spoken as "1. a",
            // and source 0 maps to 3.
            if (const auto glyph = attributes.string(Key::varneListGlyph, overlap.location))
                spoken(*glyph + u' ', TextRange{overlap.location, 0});
            copied(overlap);
        }
        // Moves on by at least one character, since an empty overlap would otherwise repeat
        // forever.
        c = std::max(c + 1, overlap.end());
    }
}

bool inside(TextRange range, QStringView text)
{
    // Subtracting from the size avoids the overflow that adding location and length could cause.
    return range.location >= 0 && range.length >= 0 && range.location <= text.size()
        && range.length <= text.size() - range.location;
}

} // namespace

std::optional<Projected> attributedString(TextRange range, QStringView text, const AttributeStore &attributes)
{
    if (!inside(range, text))
        return std::nullopt;
    QString result;
    QList<Segment> segments;
    walk(
        range, attributes,
        [&](const QString &segment, TextRange) {
            segments.append(Segment{{result.size(), segment.size()}, {}});
            result += segment;
        },
        [&](TextRange source) {
            attributes.enumerateAttributes(source, [&](const TextAttributes &run, TextRange runRange) {
                segments.append(Segment{{result.size(), runRange.length}, run});
                result += text.mid(runRange.location, runRange.length);
                return true;
            });
        });
    // The store is sized by the finished text, which is why the segments are collected first and
    // their attributes set afterwards.
    Projected projected{result, AttributeStore(result.size())};
    for (const Segment &segment : segments) {
        if (segment.range.length > 0 && !segment.attributes.isEmpty())
            projected.attributes.setAttributes(segment.attributes, segment.range);
    }
    return projected;
}

std::optional<QString> string(TextRange range, QStringView text, const AttributeStore &attributes)
{
    if (!inside(range, text))
        return std::nullopt;
    QString result;
    walk(
        range, attributes, [&](const QString &segment, TextRange) { result += segment; },
        [&](TextRange source) { result += text.mid(source.location, source.length); });
    return result;
}

QList<qsizetype> offsetMap(QStringView text, const AttributeStore &attributes)
{
    QList<qsizetype> map(text.size() + 1, 0);
    qsizetype projected = 0;
    qsizetype mapped = 0; // source positions mapped so far
    walk(
        TextRange{0, text.size()}, attributes,
        [&](const QString &segment, TextRange source) {
            projected += segment.size();
            for (; mapped < source.end(); ++mapped)
                map[mapped] = projected;
        },
        [&](TextRange source) {
            for (; mapped < source.location; ++mapped)
                map[mapped] = projected;
            for (qsizetype i = 0; i < source.length; ++i)
                map[mapped++] = projected++;
        });
    // The walk stops before the end position, so its entry is filled here; for empty text it is
    // the sole entry, 0.
    for (; mapped <= text.size(); ++mapped)
        map[mapped] = projected;
    return map;
}

} // namespace EditorAccessibilityProjection
