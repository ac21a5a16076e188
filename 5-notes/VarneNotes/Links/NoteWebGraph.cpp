/*
 * Builds the graph around a centre note in stages: score the neighbours, rank and cut them, then
 * draw edges among the notes that remain. A Builder made for each call answers what a note links
 * to and what links to it, and remembers titles and outgoing links so that later stages can ask
 * again cheaply. Members are kept in order, centre first, then ring 1, then ring 2, and the edge
 * and node stages rely on that order. Degrees are computed last because they count the finished
 * edges.
 */
#include "VarneNotes/Links/NoteWebGraph.h"

#include "Platform/Collation.h"
#include "Platform/TextCompare.h"

#include <algorithm>
#include <utility>

namespace {

constexpr QChar unitSeparator = QChar(0x1F);

// Both sides are brought to composed form first, so an accented letter written as one code point
// or as letter plus mark sorts the same.
bool plainLess(const QString &a, const QString &b)
{
    return TextCompare::compareCodePoints(a.normalized(QString::NormalizationForm_C),
                                          b.normalized(QString::NormalizationForm_C)) < 0;
}

struct WebCandidate {
    QString id;
    int score = 0;
};

// Holds references to the notes, index and options, so it must not outlive them. The caches are
// never cleared, which holds good because a Builder lives for one build over data it does not
// change.
class Builder
{
public:
    Builder(const QHash<QString, VarneNote> &notes, const NoteIndex &index, const NoteWebGraph::Options &options)
        : m_notes(notes), m_index(index), m_options(options)
    {
    }

    // Target id to link count; self links and unresolved targets left out.
    QHash<QString, int> outgoing(const QString &id)
    {
        if (const auto cached = m_outgoing.constFind(id); cached != m_outgoing.cend())
            return *cached;
        QHash<QString, int> counts;
        for (const VarneParser::LinkNode &link : m_index.outgoingLinks().value(id)) {
            const auto target = m_index.noteID(link.target, id);
            if (target && *target != id && m_notes.contains(*target))
                ++counts[*target];
        }
        m_outgoing.insert(id, counts);
        return counts;
    }

    // Backlinks are looked up by the note's title, then narrowed to notes that are in the map and
    // are not the note itself.
    QStringList incoming(const QString &id)
    {
        QStringList ids;
        for (const QString &other : m_index.backlinkIDs(title(id))) {
            if (other != id && m_notes.contains(other))
                ids.append(other);
        }
        return ids;
    }

    // Scores each neighbour at 1000 per link, plus 100000 when the two link to each other. A
    // backlink adds one however many links the other note holds. Two links out and one back give 3
    // * 1000 + 100000 = 103000, while a lone backlink gives 1000.
    QHash<QString, int> reach(const QString &id, const QSet<QString> &excluded)
    {
        if (!m_notes.contains(id))
            return {};
        const QHash<QString, int> out = outgoing(id);
        const QStringList in = incoming(id);
        QHash<QString, int> combined = out;
        for (const QString &other : in)
            ++combined[other];
        const QSet<QString> inSet(in.cbegin(), in.cend());
        QHash<QString, int> scores;
        for (auto it = combined.cbegin(); it != combined.cend(); ++it) {
            if (excluded.contains(it.key()))
                continue;
            scores.insert(it.key(), it.value() * 1000 + (out.contains(it.key()) && inSet.contains(it.key()) ? 100000 : 0));
        }
        return scores;
    }

    QList<WebCandidate> ranked(const QHash<QString, int> &scores)
    {
        struct Keyed {
            WebCandidate candidate;
            QString title;
        };
        QList<Keyed> list;
        for (auto it = scores.cbegin(); it != scores.cend(); ++it) {
            // No group set keeps every candidate; an empty set keeps none. Notes at the top of the
            // vault belong to the group "".
            if (m_options.groups && !m_options.groups->contains(NoteWebGraph::group(it.key())))
                continue;
            const QString linkTitle = title(it.key());
            const int degree = m_index.linkDegreeByLowercasedTitle().value(NoteIndex::titleKey(linkTitle), 0);
            // The degree is capped at 999, below the worth of one link, so it only decides between
            // equal link scores: 2000 + 5 still beats 1000 + 999.
            list.append({{it.key(), it.value() + std::min(degree, 999)}, linkTitle});
        }
        // The hash's order is arbitrary: sort by id first so that the stable sort below is total.
        std::sort(list.begin(), list.end(), [](const Keyed &a, const Keyed &b) { return plainLess(a.candidate.id, b.candidate.id); });
        std::stable_sort(list.begin(), list.end(), [](const Keyed &a, const Keyed &b) {
            if (a.candidate.score != b.candidate.score)
                return a.candidate.score > b.candidate.score;
            // Equal scores and titles keep the id order set by the sort above.
            if (a.title != b.title)
                return Collation::lessThan(Collation::Kind::standard, a.title, b.title);
            return false;
        });
        QList<WebCandidate> result;
        result.reserve(list.size());
        for (const Keyed &k : std::as_const(list))
            result.append(k.candidate);
        return result;
    }

    // Callers pass ids found in the notes; for an unknown id this would cache the title of an
    // empty note.
    QString title(const QString &id)
    {
        if (const auto cached = m_titles.constFind(id); cached != m_titles.cend())
            return *cached;
        const QString linkTitle = NoteWebGraph::linkTitle(m_notes.value(id));
        m_titles.insert(id, linkTitle);
        return linkTitle;
    }

private:
    const QHash<QString, VarneNote> &m_notes;
    const NoteIndex &m_index;
    const NoteWebGraph::Options &m_options;
    QHash<QString, QHash<QString, int>> m_outgoing;
    QHash<QString, QString> m_titles;
};

} // namespace

QString NoteWebGraph::Edge::id() const
{
    return a + unitSeparator + b + unitSeparator + (kind == EdgeKind::link ? u'l' : u's');
}

QString NoteWebGraph::Edge::caption(const std::function<QString(const QString &)> &titleOf) const
{
    if (kind == EdgeKind::shared) {
        if (shared == 1)
            return u"Linked together in 1 note"_qs;
        return u"Linked together in "_qs + QString::number(shared) + u" notes"_qs;
    }
    // With two links from a to b and one back, the text says that they link to each other and ends
    // in "3 links", the sum of both directions.
    QString text;
    if (aLinksB >= 1 && bLinksA >= 1)
        text = titleOf(a) + u" and "_qs + titleOf(b) + u" link to each other"_qs;
    else if (aLinksB == 0)
        text = titleOf(b) + u" links to "_qs + titleOf(a);
    else
        text = titleOf(a) + u" links to "_qs + titleOf(b);
    if (weight() >= 2)
        text += u" \u00B7 "_qs + QString::number(weight()) + u" links"_qs;
    return text;
}

std::optional<NoteWebGraph::Node> NoteWebGraph::node(const QString &id) const
{
    for (const Node &n : nodes) {
        if (n.id == id)
            return n;
    }
    return std::nullopt;
}

QString NoteWebGraph::linkTitle(const VarneNote &note)
{
    return NoteIndex::displayTitle(note);
}

QString NoteWebGraph::group(const QString &id)
{
    const QList<QStringView> pieces = QStringView(id).split(u'/', Qt::SkipEmptyParts);
    return pieces.size() >= 2 ? pieces.first().toString() : QString();
}

std::optional<NoteWebGraph> NoteWebGraph::build(const QString &centre, const QList<VarneNote> &notes,
                                                const NoteIndex &index, const Options &options)
{
    QHash<QString, VarneNote> byID;
    byID.reserve(notes.size());
    for (const VarneNote &note : notes) {
        // The first note with a given id wins; a plain insert would let a later one replace it.
        if (!byID.contains(note.relativePath))
            byID.insert(note.relativePath, note);
    }
    return build(centre, byID, index, options);
}

std::optional<NoteWebGraph> NoteWebGraph::build(const QString &centre, const QHash<QString, VarneNote> &notesByID,
                                                const NoteIndex &index, const Options &options)
{
    if (!notesByID.contains(centre))
        return std::nullopt;
    Builder builder(notesByID, index, options);
    // The limit includes the centre, so 30 leaves room for 29 neighbours. The floor of 1 matters
    // below: a limit of 0 would pass -1 to mid(), which means everything to the end.
    const int limit = std::max(options.limit, 1);

    QSet<QString> excluded{centre};
    QHash<QString, int> groupCounts;
    const QHash<QString, int> ring1 = builder.reach(centre, excluded);
    // Groups are counted before the group filter and the limit, so a group that is filtered out
    // still appears with its full count.
    for (auto it = ring1.cbegin(); it != ring1.cend(); ++it)
        ++groupCounts[group(it.key())];
    const QList<WebCandidate> ranked1 = builder.ranked(ring1);
    qsizetype total = ranked1.size();
    const QList<WebCandidate> chosen1 = ranked1.mid(0, limit - 1);
    QList<std::pair<QString, int>> members{{centre, 0}};
    for (const WebCandidate &c : chosen1)
        members.append({c.id, 1});
    // The whole first ring is excluded, not just the chosen part, so a note that was cut or
    // filtered out does not return in ring 2.
    for (auto it = ring1.cbegin(); it != ring1.cend(); ++it)
        excluded.insert(it.key());

    // Any depth above 1 adds exactly one more ring.
    if (options.depth > 1) {
        QHash<QString, int> ring2;
        for (const WebCandidate &c : chosen1) {
            const QHash<QString, int> scores = builder.reach(c.id, excluded);
            // A note reached from several chosen neighbours collects the sum of their scores, so
            // 1000 from one and 2000 from another make 3000.
            for (auto it = scores.cbegin(); it != scores.cend(); ++it)
                ring2[it.key()] += it.value();
        }
        for (auto it = ring2.cbegin(); it != ring2.cend(); ++it)
            ++groupCounts[group(it.key())];
        const QList<WebCandidate> ranked2 = builder.ranked(ring2);
        total += ranked2.size();
        // Ring 2 gets only the places ring 1 left free: with a limit of 30 and 20 chosen, that is
        // 9.
        const qsizetype room = std::max<qsizetype>(0, (limit - 1) - chosen1.size());
        for (qsizetype i = 0; i < ranked2.size() && i < room; ++i)
            members.append({ranked2[i].id, 2});
    }

    QSet<QString> memberIDs;
    for (const auto &member : std::as_const(members))
        memberIDs.insert(member.first);
    // Pairs are keys of their own, never joined into one text: ids may hold any character.
    QHash<std::pair<QString, QString>, int> linkCounts;
    for (const auto &member : std::as_const(members)) {
        const QHash<QString, int> out = builder.outgoing(member.first);
        for (auto it = out.cbegin(); it != out.cend(); ++it) {
            if (memberIDs.contains(it.key()))
                linkCounts.insert({member.first, it.key()}, it.value());
        }
    }

    NoteWebGraph graph;
    graph.centre = centre;
    QSet<std::pair<QString, QString>> linkedPairs;
    // Each pair is visited once, with a as the earlier member, so one edge carries the counts of
    // both directions.
    for (qsizetype i = 0; i < members.size(); ++i) {
        for (qsizetype j = i + 1; j < members.size(); ++j) {
            const QString &a = members[i].first;
            const QString &b = members[j].first;
            const int ab = linkCounts.value({a, b}, 0);
            const int ba = linkCounts.value({b, a}, 0);
            if (ab + ba >= 1) {
                graph.edges.append({a, b, EdgeKind::link, ab, ba, 0});
                linkedPairs.insert({a, b});
            }
        }
    }
    if (options.includeShared) {
        // Runs parallel to members: the set at position i belongs to the member at position i. The
        // backlinking notes need not be members themselves.
        QList<QSet<QString>> backlinkers;
        for (const auto &member : std::as_const(members)) {
            const QStringList in = builder.incoming(member.first);
            backlinkers.append(QSet<QString>(in.cbegin(), in.cend()));
        }
        // A minimum of 0 would join every unlinked pair, so at least one common note is required.
        const int minimum = std::max(1, options.minimumShared);
        for (qsizetype i = 0; i < members.size(); ++i) {
            for (qsizetype j = i + 1; j < members.size(); ++j) {
                const QString &a = members[i].first;
                const QString &b = members[j].first;
                // The pair was stored in the same i before j order, so one lookup is enough.
                // Linked notes get no shared edge as well.
                if (linkedPairs.contains({a, b}))
                    continue;
                int shared = 0;
                for (const QString &other : backlinkers[i]) {
                    if (other != a && other != b && backlinkers[j].contains(other))
                        ++shared;
                }
                if (shared >= minimum)
                    graph.edges.append({a, b, EdgeKind::shared, 0, 0, shared});
            }
        }
    }

    // This degree counts the edges drawn in this graph, shared ones included, unlike the index's
    // link degree used for ranking.
    QHash<QString, int> degrees;
    for (const Edge &edge : std::as_const(graph.edges)) {
        ++degrees[edge.a];
        ++degrees[edge.b];
    }
    for (const auto &[id, ring] : std::as_const(members))
        graph.nodes.append({id, builder.title(id), group(id), ring, degrees.value(id, 0)});
    for (auto it = groupCounts.cbegin(); it != groupCounts.cend(); ++it)
        graph.groups.append({it.key(), it.value()});
    // The hash yields groups in arbitrary order; largest first, then by name, gives a steady list.
    std::sort(graph.groups.begin(), graph.groups.end(), [](const Group &a, const Group &b) {
        return a.count != b.count ? a.count > b.count : plainLess(a.name, b.name);
    });
    // The total counts candidates that passed the group filter, and the centre is not one of them.
    // With 40 candidates at depth 1 and a limit of 30, 29 are shown and 11 are hidden.
    graph.hiddenCount = int(std::max<qsizetype>(0, total - (graph.nodes.size() - 1)));
    return graph;
}
