/*
 * Picks the closest neighbours of one note and sorts them into four capped lists. build() fills
 * the lists in a fixed order, parents, children, related, siblings, and the set of taken ids
 * carries what is already placed from one step to the next. Each step gathers candidates, orders
 * them and hands them to a shared helper that copies the first few into the graph and counts the
 * rest. Changing the order of the steps changes which list a note lands in.
 */
#include "VarneNotes/Links/LocalGraph.h"

#include "Platform/Collation.h"
#include "Platform/UserDefaults.h"
#include "VarneNotes/Vault/VarneSettings.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The note pointer refers into the caller's list of notes, so candidates must not outlive build();
// the graph receives copies of the id and title.
struct Candidate {
    const VarneNote *note;
    int weight;
    LocalGraph::Reason reason;
    int degree;
};

// Degrees are keyed by title, not by id, so notes whose titles give the same key share one degree.
// A title the index does not know counts as 0.
int degreeOf(const VarneNote &note, const NoteIndex &index)
{
    return index.linkDegreeByLowercasedTitle().value(NoteIndex::titleKey(note.title()), 0);
}

// "Work/Plans/Q3.md" gives "Work/Plans", and "Q3.md" gives an empty path, the top of the vault.
QString folderPath(const QString &id)
{
    QStringList parts = id.split(u'/', Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        parts.removeLast();
    return parts.join(u'/');
}

// Orders by weight, then degree, then title. The sort is stable, so candidates equal in all three
// keep the order in which they were gathered.
void strongestFirst(QList<Candidate> &candidates)
{
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.weight != b.weight)
            return a.weight > b.weight;
        if (a.degree != b.degree)
            return a.degree > b.degree;
        return Collation::lessThan(Collation::Kind::standard, a.note->title(), b.note->title())
            && a.note->title() != b.note->title();
    });
}

} // namespace

QString LocalGraph::caption(Reason reason)
{
    switch (reason) {
    case Reason::hubLinksHere:
        return u"Hub that links here"_qs;
    case Reason::folderNote:
        return u"Folder note"_qs;
    case Reason::linkedFromHere:
        return u"Linked from here"_qs;
    case Reason::linksHere:
        return u"Links here"_qs;
    case Reason::sameFolder:
        return u"Same folder"_qs;
    }
    return {};
}

int LocalGraph::hubThreshold(const UserDefaults &defaults)
{
    // Only a value held as a 64-bit integer counts; a string or a double under the key falls back
    // to 3. The clamp comes before the narrowing to int, so a huge number does not wrap round to a
    // negative threshold.
    const QVariant stored = defaults.value(hubThresholdKey);
    if (stored.typeId() == QMetaType::LongLong)
        return int(std::clamp<qint64>(stored.toLongLong(), INT_MIN, INT_MAX));
    return 3;
}

LocalGraph LocalGraph::build(const VarneNote &active, const QList<VarneNote> &notes, const NoteIndex &index)
{
    return build(active, notes, index, VarneSettings::defaults());
}

LocalGraph LocalGraph::build(const VarneNote &active, const QList<VarneNote> &notes, const NoteIndex &index,
                             const UserDefaults &defaults)
{
    const QString activeID = active.relativePath;
    const QString activeTitle = active.title();
    const QString activeLower = NoteIndex::titleKey(activeTitle);
    QSet<QString> taken{activeID};
    // Points into the notes without copying them. If an id occurs twice, the later note replaces
    // the earlier.
    QHash<QString, const VarneNote *> byID;
    for (const VarneNote &note : notes)
        byID.insert(note.relativePath, &note);
    const auto isHub = [&](const VarneNote &note) { return degreeOf(note, index) >= hubThreshold(defaults); };
    // How many links in the note point at the active title. The index already says that the note
    // links here, so the count is at least 1 even if no target matches by title key.
    const auto linksHere = [&](const VarneNote &note) {
        int count = 0;
        for (const VarneParser::LinkNode &link : index.outgoingLinks().value(note.relativePath)) {
            if (NoteIndex::titleKey(link.target) == activeLower)
                ++count;
        }
        return std::max(count, 1);
    };
    const auto candidate = [&](const VarneNote *note, int weight, Reason reason) {
        return Candidate{note, weight, reason, degreeOf(*note, index)};
    };

    // A note that links to itself is never its own neighbour.
    QList<const VarneNote *> backlinking;
    for (const QString &id : index.backlinkIDs(activeTitle)) {
        if (const VarneNote *note = byID.value(id); note && id != activeID)
            backlinking.append(note);
    }

    QList<Candidate> parents;
    for (const VarneNote *note : std::as_const(backlinking)) {
        if (isHub(*note))
            parents.append(candidate(note, linksHere(*note), Reason::hubLinksHere));
    }
    // The folder note is looked up by the name of the innermost folder: for "Work/Plans/Q3.md"
    // that is "Plans". A hub already among the parents is not added a second time.
    QStringList folders = activeID.split(u'/', Qt::SkipEmptyParts);
    if (!folders.isEmpty())
        folders.removeLast();
    if (!folders.isEmpty()) {
        const auto folderNote = index.noteID(folders.last());
        if (folderNote && *folderNote != activeID && byID.contains(*folderNote)
            && std::none_of(parents.cbegin(), parents.cend(),
                            [&](const Candidate &c) { return c.note->relativePath == *folderNote; }))
            parents.append(candidate(byID.value(*folderNote), 1, Reason::folderNote));
    }
    strongestFirst(parents);

    LocalGraph graph;
    graph.activeID = activeID;
    graph.activeTitle = activeTitle;
    // With five candidates and a cap of three, three become nodes and the remainder is 2.
    const auto shown = [&](const QList<Candidate> &candidates, int cap, QList<Node> &into, int &more) {
        for (qsizetype i = 0; i < candidates.size() && i < cap; ++i) {
            const Candidate &c = candidates[i];
            into.append({c.note->relativePath, c.note->title(), isHub(*c.note), c.weight, c.reason});
        }
        more = int(std::max<qsizetype>(0, candidates.size() - cap));
    };
    shown(parents, parentCap, graph.parents, graph.parentsMore);
    // Only the parents shown are taken. A hub cut off by the cap is still counted in parentsMore,
    // but may appear again as a child or a related note.
    for (const Node &node : std::as_const(graph.parents))
        taken.insert(node.id);

    QList<Candidate> children;
    QHash<QString, qsizetype> childAt;
    for (const VarneParser::LinkNode &link : index.outgoingLinks().value(activeID)) {
        const auto id = index.noteID(link.target);
        if (!id || taken.contains(*id) || !byID.contains(*id))
            continue;
        // A repeated link raises the weight of the child already gathered: three links to one note
        // make one child of weight 3. The stored positions hold only until the sort below.
        if (const auto found = childAt.constFind(*id); found != childAt.cend()) {
            ++children[*found].weight;
        } else {
            childAt.insert(*id, children.size());
            children.append(candidate(byID.value(*id), 1, Reason::linkedFromHere));
        }
    }
    strongestFirst(children);
    shown(children, childCap, graph.children, graph.childrenMore);
    // Unlike the parents, children cut off by the cap are taken too, so they do not come back as
    // related notes or siblings.
    for (const Candidate &c : std::as_const(children))
        taken.insert(c.note->relativePath);

    QList<Candidate> related;
    for (const VarneNote *note : std::as_const(backlinking)) {
        if (taken.contains(note->relativePath))
            continue;
        // Taken at once, before the cap is applied, so a related note that is not shown does not
        // turn up among the siblings.
        taken.insert(note->relativePath);
        related.append(candidate(note, linksHere(*note), Reason::linksHere));
    }
    strongestFirst(related);
    shown(related, relatedCap, graph.related, graph.relatedMore);

    const QString activeFolder = folderPath(activeID);
    QList<Candidate> siblings;
    for (const VarneNote &note : notes) {
        // The whole folder path must match, so notes in subfolders are not siblings.
        if (!taken.contains(note.relativePath) && folderPath(note.relativePath) == activeFolder)
            siblings.append(candidate(&note, 1, Reason::sameFolder));
    }
    // Siblings all weigh 1 and are ordered by title alone; degree plays no part here.
    std::stable_sort(siblings.begin(), siblings.end(), [](const Candidate &a, const Candidate &b) {
        return a.note->title() != b.note->title()
            && Collation::lessThan(Collation::Kind::standard, a.note->title(), b.note->title());
    });
    shown(siblings, siblingCap, graph.siblings, graph.siblingsMore);
    return graph;
}
