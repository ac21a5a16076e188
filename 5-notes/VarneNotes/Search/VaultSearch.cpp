/*
 * Searches a list of notes in memory and answers hits in display order. The query is split into
 * filters (tags, paths, excluded terms) and plain words; the filters narrow the candidates first.
 * With no words left, the candidates are listed by title. Otherwise ranked title hits come first,
 * and notes whose bodies hold the words fill what remains of the limit. Body matching runs on
 * lowered copies, while snippets are cut from the original body, so the matched word is located
 * again there.
 */
#include "VarneNotes/Search/VaultSearch.h"

#include "Platform/CharacterClass.h"
#include "Platform/Collation.h"
#include "Platform/Graphemes.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneNotes/Search/NoteIndex.h"
#include "VarneNotes/Search/SearchFilter.h"
#include "VarneNotes/Search/SearchQueryParser.h"
#include "VarneNotes/Search/SearchRanking.h"

#include <QSet>

#include <algorithm>
#include <ostream>
#include <vector>

namespace VaultSearch {

namespace {

// Empty pieces are skipped, so "a//b/c.md" gives "a/b"; a path with a single piece gives an empty
// folder.
QString folderOf(QStringView path)
{
    QList<QStringView> pieces = path.split(u'/', Qt::SkipEmptyParts);
    if (!pieces.isEmpty())
        pieces.removeLast();
    QStringList parts;
    for (QStringView piece : pieces)
        parts.append(piece.toString());
    return parts.join(u'/');
}

// Tags already gathered for the note are used when the hash has an entry, even an empty one;
// otherwise they are worked out from the note itself.
bool passesTagFilter(const VarneNote &note, const QStringList &required, const QHash<QString, QStringList> &tagsByNoteID)
{
    if (required.isEmpty())
        return true;
    const auto known = tagsByNoteID.constFind(note.relativePath);
    return SearchFilter::hasTags(known != tagsByNoteID.constEnd() ? *known : tags(note), required);
}

// The text around a match, in user-perceived characters: the match's UTF-16 range is turned into
// character indices here and nowhere else.
QString snippet(const QString &text, TextRange range)
{
    const QList<qsizetype> bounds = Graphemes::boundaries(text);
    const qsizetype count = bounds.size() - 1;
    // bounds holds count + 1 offsets, and both ends are widened to whole characters. With bounds
    // 0, 1, 3, 4 and a match at 2 of length 1, lower becomes 1 and upper 2, so the character at 1
    // to 3 is kept whole.
    const qsizetype lower = std::upper_bound(bounds.begin(), bounds.end(), range.location) - bounds.begin() - 1;
    const qsizetype upper = std::lower_bound(bounds.begin(), bounds.end(), range.end()) - bounds.begin();
    const qsizetype start = std::max<qsizetype>(0, lower - snippetContext);
    const qsizetype end = std::min(count, upper + snippetContext);
    QString middle = text.sliced(bounds[start], bounds[end] - bounds[start]);
    middle.replace(u'\n', u' ');
    QString result = TextTrim::trimmed(middle, TrimSet::whitespace);
    // The dots depend on whether characters were cut off, not on what trimming removed.
    if (start > 0)
        result.prepend(u"..."_qs);
    if (end < count)
        result.append(u"..."_qs);
    return result;
}

// The first case-insensitive occurrence of the word in the text, as a UTF-16 range of the text.
std::optional<TextRange> findIgnoringCase(const QString &text, const QString &word)
{
    QList<qsizetype> map;
    const QString folded = TextCompare::foldedForSearch(text, true, false, &map);
    const QString foldedWord = TextCompare::foldedForSearch(word, true, false);
    const qsizetype at = foldedWord.isEmpty() ? -1 : folded.indexOf(foldedWord);
    if (at < 0)
        return std::nullopt;
    // The map is read at positions in the folded text and gives positions in the original, so the
    // range holds even where folding changes the length. The last character's own length is added
    // because the map gives only where it starts.
    const qsizetype from = map[at];
    const qsizetype last = map[at + foldedWord.size() - 1];
    const qsizetype end = last + CharacterClass::utf16Length(CharacterClass::codePointAt(text, last));
    return TextRange{from, end - from};
}

} // namespace

QStringList tags(const VarneNote &note) { return NoteIndex::tags(note); }

QList<VarneNote> notes(const QList<VarneNote> &all, QStringView tag, const QHash<QString, QStringList> &tagsByNoteID)
{
    // "#Work " becomes "work"; a tag of nothing but # and spaces means no filter.
    const QString wanted = TextCompare::lowercased(TextTrim::trimmedOfCharacters(tag, u"# "));
    if (wanted.isEmpty())
        return all;
    QList<VarneNote> kept;
    for (const VarneNote &note : all) {
        if (passesTagFilter(note, {wanted}, tagsByNoteID))
            kept.append(note);
    }
    return kept;
}

static QString lowered(QStringView text)
{
    // Most notes are ASCII, where the full case mapping is A-Z to a-z.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        QString out(text.size(), Qt::Uninitialized);
        QChar *to = out.data();
        for (QChar c : text) {
            const char16_t u = c.unicode();
            *to++ = QChar(u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u);
        }
        return out;
    }
    return TextCompare::lowercased(text);
}

// The result follows the order of the notes. run() pairs the two lists by position and compares
// only their sizes, so hand it the same notes in the same order.
QList<QString> loweredBodies(const QList<VarneNote> &notes)
{
    QList<QString> bodies;
    bodies.reserve(notes.size());
    for (const VarneNote &note : notes)
        bodies.append(lowered(note.body));
    return bodies;
}

QList<Hit> run(QStringView query, const QList<VarneNote> &notes, const QHash<QString, QStringList> &tagsByNoteID,
               qsizetype limit, const QDateTime &now)
{
    return run(query, notes, {}, tagsByNoteID, limit, now);
}

QList<Hit> run(QStringView query, const QList<VarneNote> &notes, const QList<QString> &bodies,
               const QHash<QString, QStringList> &tagsByNoteID, qsizetype limit, const QDateTime &now)
{
    // Each body is lowered once for this call, unless the caller lowered them once per load.
    std::vector<std::optional<QString>> own;
    // The shorter overload passes no bodies, so the sizes differ and lowering is done here, on
    // first use.
    const bool given = bodies.size() == notes.size();
    auto loweredBody = [&](const VarneNote &note) -> const QString & {
        // The index comes from the note's address, so the argument must be an element of notes
        // itself and not a copy; this is why the lists below hold pointers.
        const qsizetype index = &note - notes.constData();
        if (given)
            return bodies[index];
        // Sized once, at the first need: references returned earlier stay valid because the vector
        // never grows again.
        if (own.empty())
            own.resize(std::size_t(notes.size()));
        std::optional<QString> &slot = own[std::size_t(index)];
        if (!slot)
            slot = lowered(note.body);
        return *slot;
    };
    // A negative limit counts as 0, which keeps the later first(limit) in range.
    limit = std::max<qsizetype>(limit, 0);
    const SearchQueryParser::Parsed parsed = SearchQueryParser::parse(query);
    QList<const VarneNote *> candidates;
    for (const VarneNote &note : notes) {
        if (!passesTagFilter(note, parsed.tags, tagsByNoteID))
            continue;
        if (!SearchFilter::holdsPaths(note.relativePath, parsed.paths))
            continue;
        candidates.append(&note);
    }
    const QStringList words = SearchQueryParser::washTokens(query);
    auto isExcluded = [&](const VarneNote &note) {
        if (parsed.excluded.isEmpty())
            return false;
        const QString title = lowered(note.title());
        const QString &body = loweredBody(note);
        // A term may span the title's end and the body's start.
        return std::any_of(parsed.excluded.begin(), parsed.excluded.end(), [&](const QString &term) {
            // The joined text is built only for a term with a line break, since a term that
            // crosses the join must contain the one inserted there.
            return title.contains(term) || body.contains(term)
                   || (term.contains(u'\n') && (title + u'\n' + body).contains(term));
        });
    };
    auto hitOf = [](const VarneNote &note) {
        return Hit{note.relativePath, note.title(), folderOf(note.relativePath), {}, note.loadedModificationDate, false};
    };

    QList<Hit> hits;
    if (words.isEmpty()) {
        // A query of excluded terms alone, like an empty one, lists nothing.
        if (parsed.tags.isEmpty() && parsed.paths.isEmpty())
            return {};
        // The collation key is made once per note instead of at each comparison. Titles with equal
        // keys are ordered by code point, and identical titles keep the order of the input.
        std::vector<std::pair<QByteArray, const VarneNote *>> listed;
        for (const VarneNote *note : candidates) {
            if (!note->isCanvas() && !isExcluded(*note))
                listed.emplace_back(Collation::sortKey(Collation::Kind::standard, note->title()), note);
        }
        std::stable_sort(listed.begin(), listed.end(), [](const auto &a, const auto &b) {
            if (const int c = a.first.compare(b.first))
                return c < 0;
            return TextCompare::compareCodePoints(a.second->title(), b.second->title()) < 0;
        });
        for (std::size_t i = 0; i < listed.size() && qsizetype(i) < limit; ++i)
            hits.append(hitOf(*listed[i].second));
        return hits;
    }

    QList<const VarneNote *> remaining;
    QList<NoteSearchEntry> entries;
    for (const VarneNote *note : candidates) {
        if (isExcluded(*note))
            continue;
        // Canvases stay in here, so they can be found by title; the body pass below skips them.
        remaining.append(note);
        entries.append({note->relativePath, note->title(), folderOf(note->relativePath), note->loadedModificationDate});
    }
    QSet<QString> titleHitIDs;
    for (const SearchRanking::Hit &ranked :
         SearchRanking::rank(words.join(u' '), entries, limit, SearchRanking::Order::bestMatch, now)) {
        hits.append({ranked.id, ranked.title, ranked.folder, {}, ranked.modified, true});
        // Remembered so that a note found by title is not listed again for its body.
        titleHitIDs.insert(ranked.id);
    }
    // With the limit already filled, no body is searched for the words.
    if (hits.size() >= limit)
        return hits.first(limit);

    // Notes whose bodies hold every word, in the order shown; the first word is located and the
    // snippet made only for the hits returned.
    QList<const VarneNote *> bodyNotes;
    for (const VarneNote *note : remaining) {
        if (titleHitIDs.contains(note->relativePath) || note->isCanvas())
            continue;
        const QString &body = loweredBody(*note);
        // Words match as substrings in any order: "cat" is found in "concatenate". The comparison
        // is case-sensitive, against the lowered body.
        if (std::all_of(words.begin(), words.end(), [&](const QString &word) { return body.contains(word); }))
            bodyNotes.append(note);
    }
    auto stamp = [](const VarneNote *note) {
        const auto &date = note->loadedModificationDate;
        // A note without a date gets the smallest value and so sorts after the dated ones.
        return date ? date->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    // Newest first; equal dates fall back to the path, so the order does not depend on that of the
    // input.
    std::stable_sort(bodyNotes.begin(), bodyNotes.end(), [&](const VarneNote *a, const VarneNote *b) {
        const qint64 da = stamp(a);
        const qint64 db = stamp(b);
        if (da != db)
            return da > db;
        return TextCompare::compareCodePoints(a->relativePath, b->relativePath) < 0;
    });
    for (const VarneNote *note : bodyNotes) {
        // The title hits count towards the limit too.
        if (hits.size() >= limit)
            break;
        // The range must index the original body, whose length can differ from the lowered one.
        // There is at least one word here, as the wordless case returned above. A note whose first
        // word is not located this way is passed over and takes no place in the limit.
        const std::optional<TextRange> first = findIgnoringCase(note->body, words.first());
        if (!first)
            continue;
        Hit hit = hitOf(*note);
        hit.snippet = snippet(note->body, *first);
        hits.append(hit);
    }
    return hits;
}

} // namespace VaultSearch

void PrintTo(const VaultSearch::Hit &hit, std::ostream *os)
{
    *os << '{' << hit.id.toStdString() << ", \"" << hit.snippet.toStdString() << "\", "
        << (hit.matchedTitle ? "title" : "body") << '}';
}
