/*
 * Joins a template's properties to a note's in two passes. transplant() copies whole key segments
 * as raw text, which also carries values that do not fit the flat map; merge() then combines the
 * flat values and keeps out of keys that are unrepresentable on either side. The caller runs them
 * in that order, giving merge() the values as transplant() left them. items() and joined() do the
 * list work for the joined keys.
 */
#include "VarneNotes/Vault/TemplatePropertyMerge.h"

#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/FrontmatterCodec.h"

namespace TemplatePropertyMerge {

// Names here must be lower case, because merge() lowercases a key before looking it up.
const QSet<QString> &joinedKeys()
{
    static const QSet<QString> keys{u"tags"_qs, u"aliases"_qs};
    return keys;
}

std::optional<Transplant> transplant(const std::optional<QString> &templateRaw, const std::optional<QString> &noteRaw,
                                     const QMap<QString, QString> &noteValues)
{
    const QStringList templateKeys = FrontmatterCodec::orderedKeys(templateRaw);
    if (templateKeys.isEmpty())
        return std::nullopt;
    const QSet<QString> templateUnrepresentable = FrontmatterCodec::unrepresentableKeys(templateRaw);
    const QSet<QString> noteUnrepresentable = FrontmatterCodec::unrepresentableKeys(noteRaw);
    // A key counts as present if either the raw block or the value map has it.
    QSet<QString> present;
    for (const QString &key : FrontmatterCodec::orderedKeys(noteRaw))
        present.insert(key);
    for (auto it = noteValues.begin(); it != noteValues.end(); ++it)
        present.insert(it.key());

    // Each placement works on the block left by the one before, so several keys add up.
    std::optional<QString> current = noteRaw;
    QStringList placed;
    for (const QString &key : templateKeys) {
        const auto lines = FrontmatterCodec::segmentLines(key, templateRaw);
        if (!lines || lines->isEmpty())
            continue;
        // A key the note lacks is placed. One it has is replaced only when the template's value is
        // unrepresentable and the note's is representable and blank, as when an empty "author:"
        // meets a nested author in the template.
        const bool place = !present.contains(key)
                           || (templateUnrepresentable.contains(key) && !noteUnrepresentable.contains(key)
                               && trimmedView(noteValues.value(key)).isEmpty());
        if (!place)
            continue;
        current = FrontmatterCodec::placingSegment(*lines, key, current);
        placed.append(key);
    }
    if (placed.isEmpty())
        return std::nullopt;
    return Transplant{current.value_or(QString()), placed};
}

// The note's own values win: "status" stays "done" when the template says "draft". The template
// fills blank values, and extends those of the joined keys.
QMap<QString, QString> merge(const QMap<QString, QString> &templateValues, const QSet<QString> &templateUnrepresentable,
                             const QMap<QString, QString> &noteValues, const QSet<QString> &noteUnrepresentable)
{
    QMap<QString, QString> result = noteValues;
    for (auto it = templateValues.begin(); it != templateValues.end(); ++it) {
        const QString &key = it.key();
        // A flat value cannot stand for such a key, so the note's entry is left untouched.
        if (templateUnrepresentable.contains(key) || noteUnrepresentable.contains(key))
            continue;
        const QStringView t = trimmedView(it.value());
        // A blank template value can add a key the note lacks, but does not change an existing
        // one.
        if (t.isEmpty()) {
            if (!result.contains(key))
                result.insert(key, it.value());
            continue;
        }
        const QString n = trimmed(result.value(key));
        if (n.isEmpty())
            result.insert(key, it.value());
        else if (joinedKeys().contains(TextCompare::lowercased(key)))
            result.insert(key, joined(n, t));
    }
    return result;
}

// Accepts a bracketed or a bare list: "[guide, 'b c']" gives "guide" and "b c". Empty pieces are
// dropped, and a comma inside quotes still separates.
QStringList items(QStringView value)
{
    QStringView inner = trimmedView(value);
    if (inner.startsWith(u'[') && inner.endsWith(u']') && inner.size() >= 2)
        inner = inner.mid(1, inner.size() - 2);
    QStringList found;
    for (QStringView piece : inner.split(u',', Qt::SkipEmptyParts)) {
        const QStringView item = trimmedOfCharacters(piece, u" \"'");
        if (!item.isEmpty())
            found.append(item.toString());
    }
    return found;
}

// "[Guide, a]" joined with "guide, b" gives "[Guide, a, b]": letter case is ignored when
// comparing, and the note's spelling and order come first.
QString joined(QStringView noteValue, QStringView templateValue)
{
    QStringList list = items(noteValue);
    QSet<QString> seen;
    for (const QString &item : list)
        seen.insert(TextCompare::lowercased(item));
    bool appended = false;
    for (const QString &item : items(templateValue)) {
        const QString key = TextCompare::lowercased(item);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        list.append(item);
        appended = true;
    }
    // With nothing new to add, the note's text is returned exactly as written, so its brackets,
    // quotes and spacing do not change.
    if (!appended)
        return noteValue.toString();
    return u'[' + list.join(u", "_qs) + u']';
}

} // namespace TemplatePropertyMerge
