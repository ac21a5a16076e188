/*
 * Counts property keys and values over a set of notes and answers completion queries from those
 * counts. fromNotes makes one pass over the notes, folding keys to lower case, and then settles
 * which spelling to show for each. Both queries filter the counts by the typed prefix and leave
 * the ordering and the limit to ranked. The result is a snapshot: later changes to the notes do
 * not reach it.
 */
#include "VarneNotes/Vault/PropertyVocabulary.h"

#include "Platform/Collation.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneNotes/Vault/PropertyKind.h"

#include <algorithm>

namespace {

// Count first, then the standard collation (digits by value, its own code-point tie-break).
QStringList ranked(const QHash<QString, qsizetype> &counts, const std::function<bool(const QString &)> &keep,
                   qsizetype limit)
{
    QList<std::pair<QString, qsizetype>> candidates;
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (keep(it.key()))
            candidates.append({it.key(), it.value()});
    }
    std::sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second)
            return a.second > b.second;
        return Collation::lessThan(Collation::Kind::standard, a.first, b.first);
    });
    QStringList result;
    for (qsizetype i = 0; i < std::min(limit, candidates.size()); ++i)
        result.append(candidates[i].first);
    return result;
}

} // namespace

PropertyVocabulary PropertyVocabulary::fromNotes(const QList<VarneNote> &notes)
{
    PropertyVocabulary vocabulary;
    // For each folded key, how often each written spelling occurs; needed only until the shown
    // spelling is chosen.
    QHash<QString, QHash<QString, qsizetype>> spellings;
    for (const VarneNote &note : notes) {
        if (note.isCanvas())
            continue;
        for (auto it = note.frontmatter.begin(); it != note.frontmatter.end(); ++it) {
            const QString key = TextCompare::lowercased(it.key());
            ++vocabulary.keyCounts[key];
            ++spellings[key][it.key()];
            const PropertyKind kind = PropertyKind::infer(it.value());
            // Checkboxes, dates and numbers raise the key's count but are not offered as values.
            switch (kind.kind) {
            case PropertyKind::list:
                for (const QString &item : kind.items)
                    ++vocabulary.valueCounts[key][item];
                break;
            case PropertyKind::text:
                if (!kind.value.isEmpty())
                    ++vocabulary.valueCounts[key][kind.value];
                break;
            case PropertyKind::link:
                // The kind holds only the inner text, so the brackets are put back for the
                // completion to insert a link again.
                ++vocabulary.valueCounts[key][u"[["_qs + kind.value + u"]]"_qs];
                break;
            default:
                break;
            }
        }
    }
    for (auto it = spellings.begin(); it != spellings.end(); ++it) {
        QString best;
        qsizetype bestCount = 0;
        for (auto s = it.value().begin(); s != it.value().end(); ++s) {
            // With "Status" twice and "status" once, "Status" is shown. On equal counts the lower
            // code points win, so the choice does not depend on the hash's iteration order.
            if (s.value() > bestCount
                || (s.value() == bestCount && TextCompare::compareCodePoints(s.key(), best) < 0)) {
                best = s.key();
                bestCount = s.value();
            }
        }
        vocabulary.canonicalKey.insert(it.key(), best);
    }
    return vocabulary;
}

// Matching runs on folded keys, with the excluded ones folded as well, and the shown spelling is
// looked up only for the results.
QStringList PropertyVocabulary::keys(const QString &typed, const QSet<QString> &excluding, qsizetype limit) const
{
    QSet<QString> excluded;
    for (const QString &key : excluding)
        excluded.insert(TextCompare::lowercased(key));
    const QString query = TextCompare::lowercased(trimmed(typed));
    QStringList result;
    for (const QString &key : ranked(
             keyCounts,
             [&](const QString &k) { return !excluded.contains(k) && (query.isEmpty() || k.startsWith(query)); },
             limit))
        result.append(canonicalKey.value(key, key));
    return result;
}

QStringList PropertyVocabulary::values(const QString &key, const QString &typed, qsizetype limit) const
{
    const auto found = valueCounts.constFind(TextCompare::lowercased(key));
    if (found == valueCounts.constEnd())
        return {};
    const QString query = TextCompare::lowercased(trimmed(typed));
    // Values are stored as written, so each is folded here for the comparison and returned in its
    // own spelling.
    return ranked(
        *found, [&](const QString &v) { return query.isEmpty() || TextCompare::lowercased(v).startsWith(query); },
        limit);
}
