/*
 * Builds lookup tables from a list of notes in one pass, then answers questions from them: which
 * note a link target names, which notes link to a title, and which titles fit a typed query. Text
 * used as a key goes through titleKey both when the tables are filled and when they are read, so a
 * lookup with an unfolded string would miss. Alias reading, tag reading and the search for
 * unlinked mentions are separate from the tables and work on the notes passed in. Results refer to
 * notes by relative path, in the order the notes were given unless a ranking applies.
 */
#include "VarneNotes/Search/NoteIndex.h"

#include "Platform/Collation.h"
#include "Platform/Paths.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneNotes/Search/MentionFinder.h"
#include "VarneNotes/Search/SearchCharacters.h"
#include "VarneNotes/Search/SearchLanes.h"
#include "VarneNotes/Vault/DocumentFileKind.h"

#include <algorithm>
#include <vector>

namespace {

QString lowered(QStringView text) { return NoteIndex::titleKey(text); }

// The folded folders above a note, outermost first: "Work/A/Plan.md" gives "work", "a". The last
// part is the file name, so a note at the top level gives an empty list.
QStringList folderComponents(QStringView id)
{
    QStringList parts;
    for (const QStringView part : id.split(u'/', Qt::SkipEmptyParts))
        parts.append(NoteIndex::titleKey(part));
    if (!parts.isEmpty())
        parts.removeLast();
    return parts;
}

qsizetype sharedPrefixLength(const QStringList &a, const QStringList &b)
{
    qsizetype n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return n;
}

bool isWordStartAfter(QStringView before)
{
    return before == u" " || before == u"-" || before == u"_" || before == u"/";
}

// Splitting into characters first lets subsequenceScore compare and count in the same units as
// SearchCharacters::count, rather than in UTF-16 units.
QStringList characters(QStringView text)
{
    QStringList list;
    SearchCharacters::forEach(text, [&](QStringView character, qsizetype) { list.append(character.toString()); });
    return list;
}

// Greedy match from the left: each query character takes the first equal title character after the
// previous match. A match at a word start earns 2, one directly after the previous match earns 1
// more. "nb" in "note book" matches at 0 and 5, both word starts, and scores 4. Nullopt means some
// query character was not found in order.
std::optional<int> subsequenceScore(const QStringList &query, const QStringList &title)
{
    int score = 0;
    qsizetype from = 0;
    qsizetype previous = -1;
    for (qsizetype k = 0; k < query.size(); ++k) {
        while (from < title.size() && title[from] != query[k])
            ++from;
        if (from == title.size())
            return std::nullopt;
        if (from == 0 || isWordStartAfter(title[from - 1]))
            score += 2;
        // previous starts at -1, so without the k > 0 test a first match at position 0 would count
        // as following another.
        if (k > 0 && from == previous + 1)
            score += 1;
        previous = from;
        ++from;
    }
    return score;
}

} // namespace

// The shared key form: lower case, then composed (NFC), so an accented letter typed as one code
// point or as letter plus mark gives the same key. ASCII text has nothing to compose, so the short
// road gives an equally valid key.
QString NoteIndex::titleKey(QStringView text)
{
    // Plain ASCII, the common case for keys, without ICU.
    if (!std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
        return TextCompare::lowercased(text).normalized(QString::NormalizationForm_C);
    QString result = text.toString();
    for (QChar &c : result) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(char16_t(c.unicode() + 32));
    }
    return result;
}

// Files of a kind DocumentFileKind knows keep their extension in the title; others lose it. The
// result, folded, is what links are matched against.
QString NoteIndex::displayTitle(const VarneNote &note)
{
    const QString name = Paths::lastPathComponent(note.fileURL);
    if (DocumentFileKind::fromPathExtension(Paths::pathExtension(name)))
        return name;
    return Paths::deletingPathExtension(name);
}

NoteIndex::NoteIndex(const QList<VarneNote> &notes)
{
    // Reading links, tags and aliases is most of the work: it runs on lanes, the merge in order.
    struct Read {
        QString title;
        QStringList aliases;
        QList<VarneParser::LinkNode> links;
        QStringList tags;
    };
    // Sized before the lanes start, so each index has its own slot and the lanes write without a
    // lock or any resizing.
    std::vector<Read> reads(std::size_t(notes.size()));
    onSearchLanes(notes.size(), [&](qsizetype begin, qsizetype end) {
        for (qsizetype i = begin; i < end; ++i) {
            const VarneNote &note = notes[i];
            reads[std::size_t(i)] = {displayTitle(note), aliases(note), VarneParser::findLinks(note.indexedText()),
                                     NoteIndex::tags(note)};
        }
    });

    QHash<QString, QHash<QString, int>> spellings; // lower-cased tag path -> spelling -> occurrences
    m_titles.reserve(notes.size());
    m_entries.reserve(notes.size());
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const VarneNote &note = notes[i];
        Read &read = reads[std::size_t(i)];
        const QString id = note.relativePath;
        const QString &title = read.title;
        m_titles.append(title);
        // The first note keeps the key when two paths differ just in letter case.
        if (const QString path = lowered(id); !m_idByLowercasedPath.contains(path))
            m_idByLowercasedPath.insert(path, id);
        m_entries.append({id, title, Paths::deletingLastPathComponent(id), note.loadedModificationDate});
        m_idsByLowercasedTitle[lowered(title)].append(id);
        // Unlike paths, an alias claimed by several notes ends up with the last of them, since
        // insert replaces the earlier value.
        for (const QString &alias : read.aliases)
            m_idByLowercasedAlias.insert(lowered(alias), id);

        // Links are filed under their target as written, folded but not resolved to a note. A note
        // linking twice to one target is appended twice here and adds 2 to the degree; backlinkIDs
        // removes the repeats.
        for (const VarneParser::LinkNode &link : read.links) {
            const QString key = lowered(link.target);
            m_backlinkIDsByLowercasedTitle[key].append(id);
            ++m_linkDegreeByLowercasedTitle[key];
        }
        m_outgoingLinks.insert(id, read.links);

        const QStringList &tags = read.tags;
        m_tagsByNoteID.insert(id, tags);
        // Keeps a note from counting twice for one tag path. With tags "work/a" and "work/b",
        // "work" gains 1 in m_tagCounts, while its spelling is tallied twice.
        QSet<QString> counted;
        for (const QString &tag : tags) {
            QString prefix;
            // A nested tag also counts for its ancestors: "work/a/b" adds "work", "work/a" and
            // "work/a/b".
            for (const QStringView piece : QStringView(tag).split(u'/', Qt::SkipEmptyParts)) {
                prefix = prefix.isEmpty() ? piece.toString() : prefix + u'/' + piece.toString();
                const QString lower = lowered(prefix);
                if (!counted.contains(lower)) {
                    counted.insert(lower);
                    ++m_tagCounts[lower];
                }
                ++spellings[lower][prefix];
            }
        }
    }
    // The most frequent spelling becomes the display name. Ties go to the lower one by code
    // points, so "Work" beats "work" at equal counts and the result does not depend on hash order.
    for (auto it = spellings.cbegin(); it != spellings.cend(); ++it) {
        QString best;
        int bestCount = -1;
        for (auto spelling = it->cbegin(); spelling != it->cend(); ++spelling) {
            if (spelling.value() > bestCount ||
                (spelling.value() == bestCount && TextCompare::compareCodePoints(spelling.key(), best) < 0)) {
                best = spelling.key();
                bestCount = spelling.value();
            }
        }
        m_tagDisplayNames.insert(it.key(), best);
    }
}

const NoteIndex &NoteIndex::empty()
{
    static const NoteIndex index;
    return index;
}

// Returns folded keys, not display titles, so callers must fold a title before testing it against
// the set.
QSet<QString> NoteIndex::ambiguousTitles() const
{
    QSet<QString> titles;
    for (auto it = m_idsByLowercasedTitle.cbegin(); it != m_idsByLowercasedTitle.cend(); ++it) {
        if (it->size() > 1)
            titles.insert(it.key());
    }
    return titles;
}

// Tries a full path, then a title, then an alias; a target with a slash that matches no path still
// goes on to the other two. Without `from`, the first note bearing the title wins.
std::optional<QString> NoteIndex::noteID(const QString &target, const std::optional<QString> &from) const
{
    const QString lower = titleKey(target);
    if (lower.contains(u'/')) {
        // Paths are keyed with their extension, so "Work/Plan" is looked up as "work/plan.md".
        const auto found = m_idByLowercasedPath.constFind(lower.endsWith(u".md") ? lower : lower + u".md"_qs);
        if (found != m_idByLowercasedPath.cend())
            return *found;
    }
    const QStringList ids = m_idsByLowercasedTitle.value(lower);
    if (!ids.isEmpty()) {
        if (!from || ids.size() == 1)
            return ids.first();
        // Among notes sharing a title, the one sharing the most leading folders with the linking
        // note wins, then the one in fewer folders, then the first in collation order. From
        // "Work/A/x.md", "Work/Plan.md" shares one folder and beats "Home/Plan.md", which shares
        // none.
        const QStringList linking = folderComponents(*from);
        QString best = ids.first();
        QStringList bestFolders = folderComponents(best);
        for (qsizetype i = 1; i < ids.size(); ++i) {
            const QStringList folders = folderComponents(ids[i]);
            const qsizetype shared = sharedPrefixLength(linking, folders);
            const qsizetype bestShared = sharedPrefixLength(linking, bestFolders);
            bool better = false;
            if (shared != bestShared)
                better = shared > bestShared;
            else if (folders.size() != bestFolders.size())
                better = folders.size() < bestFolders.size();
            else
                better = Collation::compare(Collation::Kind::standard, ids[i], best) < 0;
            if (better) {
                best = ids[i];
                bestFolders = folders;
            }
        }
        return best;
    }
    const auto alias = m_idByLowercasedAlias.constFind(lower);
    if (alias != m_idByLowercasedAlias.constEnd())
        return *alias;
    return std::nullopt;
}

QStringList NoteIndex::allNoteIDs(const QString &title) const
{
    return m_idsByLowercasedTitle.value(titleKey(title));
}

// Keeps the first occurrence of each id, so the order stays that of the notes. Links written with
// an alias are under the alias's key and are not found by the title.
QStringList NoteIndex::backlinkIDs(const QString &title) const
{
    QStringList ids;
    QSet<QString> seen;
    for (const QString &id : m_backlinkIDsByLowercasedTitle.value(titleKey(title))) {
        if (!seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    return ids;
}

QStringList NoteIndex::unlinkedMentionIDs(const QString &title, const QStringList &aliases,
                                          const QList<VarneNote> &notes)
{
    const QStringList names = QStringList{title} + aliases;
    const QStringList usable = MentionFinder::usable(names);
    if (usable.isEmpty())
        return {};
    // A note linking to any of the names is a backlink, not a mention; its links are read only
    // when it mentions a name, so most notes are looked at once, on the lanes.
    const QString lowerTitle = titleKey(title);
    // One char per note, not std::vector<bool>, whose packed bits would make lanes working on
    // neighbouring notes write to the same memory.
    std::vector<char> mentions(std::size_t(notes.size()), 0);
    onSearchLanesEach(notes.size(), [&](qsizetype i) {
        const VarneNote &note = notes[i];
        // Leaves out the note itself, along with any other note whose file name without extension
        // folds to the same title.
        if (titleKey(Paths::deletingPathExtension(Paths::lastPathComponent(note.fileURL))) == lowerTitle)
            return;
        // The link test takes all the names, not just the usable ones, so a link through a name
        // too short to seek still rules the note out.
        mentions[std::size_t(i)] = MentionFinder::firstMention(usable, note.body, false) && !links(note, names);
    });
    QStringList ids;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        if (mentions[std::size_t(i)])
            ids.append(notes[i].relativePath);
    }
    return ids;
}

QList<SearchRanking::Hit> NoteIndex::search(QStringView query, qsizetype limit, SearchRanking::Order order,
                                            const QDateTime &now) const
{
    return SearchRanking::rank(query, m_entries, limit, order, now);
}

// Compares exactly, so both strings must already be folded. Kinds of match lie in bands, with
// shorter titles ahead inside a band: for "plan", the title "plan" gives 10000, "planner" 8993,
// "my plan" 7993 and "explanation" 6989.
std::optional<int> NoteIndex::matchScore(QStringView query, QStringView title)
{
    const qsizetype titleLength = SearchCharacters::count(title);
    if (title == query)
        return 10000;
    if (title.startsWith(query))
        return 9000 - int(titleLength);
    const qsizetype at = title.indexOf(query);
    if (at >= 0) {
        const bool wordStart = at == 0 || QStringView(u" -_/").contains(title[at - 1]);
        return (wordStart ? 8000 : 7000) - int(titleLength);
    }
    const QStringList queryCharacters = characters(query);
    const auto score = subsequenceScore(queryCharacters, characters(title));
    if (!score)
        return std::nullopt;
    // Each title character beyond the query's length costs 1, so the score can be negative and
    // still be a match: "nb" in "note book" gives 4 - 7 = -3.
    return *score - int(std::max<qsizetype>(0, titleLength - queryCharacters.size()));
}

// Titles are listed per note, so one shared by two notes can appear twice. A negative limit is
// treated as 0.
QStringList NoteIndex::fuzzyMatch(QStringView query, qsizetype limit) const
{
    limit = std::max<qsizetype>(limit, 0);
    const QStringView trimmed = TextTrim::trimmedView(query, TrimSet::whitespace);
    if (trimmed.isEmpty()) {
        // An empty query lists titles in collation order. Sort keys are made once per title
        // instead of at each comparison, and code points settle titles that collate equal.
        std::vector<std::pair<QByteArray, qsizetype>> keyed;
        for (qsizetype i = 0; i < m_titles.size(); ++i)
            keyed.emplace_back(Collation::sortKey(Collation::Kind::standard, m_titles[i]), i);
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto &a, const auto &b) {
            if (const int c = a.first.compare(b.first))
                return c < 0;
            return TextCompare::compareCodePoints(m_titles[a.second], m_titles[b.second]) < 0;
        });
        QStringList titles;
        for (std::size_t i = 0; i < keyed.size() && qsizetype(i) < limit; ++i)
            titles.append(m_titles[keyed[i].second]);
        return titles;
    }
    const QString q = titleKey(trimmed);
    struct Scored {
        qsizetype index;
        int score;
        qsizetype length;
    };
    std::vector<Scored> scored;
    for (qsizetype i = 0; i < m_titles.size(); ++i) {
        if (const auto score = matchScore(q, titleKey(m_titles[i])))
            scored.push_back({i, *score, SearchCharacters::count(m_titles[i])});
    }
    // Best score first, then shorter title; the stable sort leaves remaining ties in note order.
    std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.length < b.length;
    });
    QStringList titles;
    for (std::size_t i = 0; i < scored.size() && qsizetype(i) < limit; ++i)
        titles.append(m_titles[scored[i].index]);
    return titles;
}

// Reads the value as a comma-separated list, with or without brackets and quotes: [Plan, "Big
// Plan"] gives Plan and Big Plan. Pieces left empty after trimming are dropped.
QStringList NoteIndex::aliases(const VarneNote &note)
{
    const auto value = note.frontmatter.constFind(u"aliases"_qs);
    if (value == note.frontmatter.constEnd())
        return {};
    QStringList aliases;
    for (const QStringView piece : TextTrim::trimmedOfCharacters(*value, u"[] ").split(u',', Qt::SkipEmptyParts)) {
        const QStringView alias = TextTrim::trimmedOfCharacters(piece, u" \"'");
        if (!alias.isEmpty())
            aliases.append(alias.toString());
    }
    return aliases;
}

QStringList NoteIndex::tags(const VarneNote &note)
{
    const auto value = note.frontmatter.constFind(u"tags"_qs);
    // A missing key is passed as nullopt, which keeps it distinct from a key present with an empty
    // value.
    return VarneParser::noteTags(value == note.frontmatter.constEnd() ? std::nullopt : std::optional(*value), note.body);
}

// Compares folded targets with the folded names directly, without resolving them through noteID,
// so it needs no built index.
bool NoteIndex::links(const VarneNote &note, const QStringList &names)
{
    // Every link opens with "[[": a text without one links nowhere, found in one quick look.
    const QString text = note.indexedText();
    if (!text.contains(u"[["_qs))
        return false;
    QSet<QString> lowered;
    for (const QString &name : names)
        lowered.insert(titleKey(name));
    const QList<VarneParser::LinkNode> found = VarneParser::findLinks(text);
    return std::any_of(found.begin(), found.end(), [&](const VarneParser::LinkNode &link) {
        return lowered.contains(titleKey(link.target));
    });
}
