/*
 * Turns flat lists of notes and folder paths into nested sidebar rows, using up one path component
 * per level. buildLevel separates the notes lying directly at its prefix from those further down,
 * then calls itself for each subfolder with only that subfolder's notes and folder paths. Folder
 * rows come from both lists: a folder that holds notes appears even when it is not listed, and a
 * listed one appears even when it is empty.
 */
#include "VarneNotes/Vault/VarneTreeBuilder.h"

#include "Platform/Paths.h"

#include <QHash>

#include <algorithm>

QString VarneTreeNode::id() const
{
    // The prefix keeps a folder "Plan" and a note "Plan" from sharing an id. A note row must have
    // its value set, as it is read here without a check.
    return kind == folder ? u"folder:"_qs + path : value->relativePath;
}

namespace VarneTreeBuilder {

namespace {

QStringList componentsOf(const QString &path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

// The date a folder sorts by, taken from the notes at any depth below it: the newest for
// modifiedNewest, otherwise the oldest. With one undated note and one from March, newest gives
// March and oldest gives none.
std::optional<QDateTime> folderDate(const QList<VarneNote> &notes, NoteSortOrder order)
{
    std::optional<QDateTime> date;
    bool first = true;
    for (const VarneNote &note : notes) {
        // None stands for the distant past.
        const std::optional<QDateTime> d = note.loadedModificationDate;
        const auto ms = [](const std::optional<QDateTime> &x) {
            return x ? x->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
        };
        // The first note is taken unconditionally: the starting none counts as the lowest value,
        // so in oldest order no note could ever replace it.
        if (first || (order == NoteSortOrder::modifiedNewest ? ms(d) > ms(date) : ms(d) < ms(date)))
            date = d;
        first = false;
    }
    return date;
}

std::vector<VarneTreeNode> buildLevel(const QList<VarneNote> &notes, const QStringList &folders,
                                      const QStringList &prefix, NoteSortOrder order)
{
    QStringList names;
    QHash<QString, QList<VarneNote>> notesOf;
    QHash<QString, QStringList> foldersOf;
    QList<VarneNote> here;
    // The keys of notesOf double as the set of names seen, while names keeps them in order of
    // appearance. The empty list gives a folder without notes its entry too.
    const auto registerName = [&](const QString &name) {
        if (!notesOf.contains(name)) {
            notesOf.insert(name, {});
            names.append(name);
        }
    };
    for (const VarneNote &note : notes) {
        // Notes are not checked against the prefix, since the caller passes only those below it.
        // At prefix "Projects", "Projects/Plan.md" leaves one component and stays here, while
        // "Projects/Old/Plan.md" leaves two and goes under "Old".
        const QStringList components = componentsOf(note.relativePath).mid(prefix.size());
        if (components.size() < 2) {
            here.append(note);
            continue;
        }
        registerName(components.first());
        notesOf[components.first()].append(note);
    }
    for (const QString &folder : folders) {
        const QStringList components = componentsOf(folder);
        // A folder's own path is handed down to its own level and drops out here, having no
        // component left to name a child.
        if (components.size() <= prefix.size() || components.mid(0, prefix.size()) != prefix)
            continue;
        const QString name = components[prefix.size()];
        registerName(name);
        foldersOf[name].append(folder);
    }

    const bool byDate = order == NoteSortOrder::modifiedNewest || order == NoteSortOrder::modifiedOldest;
    QList<NoteSortOrder::Item> folderItems;
    for (const QString &name : names) {
        const QString path = (prefix + QStringList{name}).join(u'/');
        folderItems.append({name, byDate ? folderDate(notesOf.value(name), order) : std::nullopt, u"folder:"_qs + path});
    }
    std::vector<VarneTreeNode> level;
    // The sorted indexes are positions in folderItems, which was filled in the order of names, so
    // the two must stay in step. The same holds for noteItems and here below.
    for (qsizetype i : order.sortedIndexes(folderItems)) {
        const QString &name = names[i];
        const QStringList childPrefix = prefix + QStringList{name};
        VarneTreeNode node;
        node.kind = VarneTreeNode::folder;
        node.path = childPrefix.join(u'/');
        node.name = name;
        node.children = buildLevel(notesOf.value(name), foldersOf.value(name), childPrefix, order);
        level.push_back(std::move(node));
    }

    QList<NoteSortOrder::Item> noteItems;
    for (const VarneNote &note : here)
        noteItems.append({note.title(), note.loadedModificationDate, note.relativePath});
    for (qsizetype i : order.sortedIndexes(noteItems)) {
        VarneTreeNode node;
        node.kind = VarneTreeNode::note;
        node.value = here[i];
        level.push_back(std::move(node));
    }
    return level;
}

} // namespace

std::vector<VarneTreeNode> build(const QList<VarneNote> &notes, const QStringList &folders, NoteSortOrder order)
{
    return buildLevel(notes, folders, {}, order);
}

} // namespace VarneTreeBuilder
