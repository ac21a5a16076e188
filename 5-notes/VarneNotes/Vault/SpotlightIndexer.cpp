/*
 * Turns notes into search items, keeps them in one JSON file, and answers searches from it.
 * Indexing goes from note to entry() to toJson(), and the second index() overload writes the
 * result to storePath(). Searching starts with items(), which reads that file back through
 * fromJson(), and matching() then works on the list in memory. The file is the only shared state:
 * its path does not depend on the vault, so indexing a second vault replaces the items of the
 * first.
 */
#include "VarneNotes/Vault/SpotlightIndexer.h"

#include "Platform/Files.h"
#include "Platform/Graphemes.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Support/VarneSupportDirectory.h"
#include "VarneNotes/Vault/VarneURL.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {
// Counted in graphemes, not UTF-16 units.
constexpr qsizetype descriptionLength = 300;
// The item file is ours, but it is read back as outside input all the same.
constexpr qint64 maxStoreBytes = 256 * 1024 * 1024;

// The keys written here must stay the same as those fromJson() reads. Empty keywords and an absent
// file URL are left out of the object.
QJsonObject toJson(const SpotlightIndexer::Item &item)
{
    QJsonObject object;
    object.insert(u"identifier", item.identifier);
    object.insert(u"title", item.title);
    object.insert(u"description", item.description);
    if (!item.keywords.isEmpty())
        object.insert(u"keywords", QJsonArray::fromStringList(item.keywords));
    if (item.fileURL)
        object.insert(u"fileURL", *item.fileURL);
    object.insert(u"container", item.container);
    return object;
}

// Missing values, or values of the wrong JSON type, become empty strings or an empty list, so an
// incomplete item is still returned, not rejected.
SpotlightIndexer::Item fromJson(const QJsonObject &object)
{
    SpotlightIndexer::Item item;
    item.identifier = object.value(u"identifier").toString();
    item.title = object.value(u"title").toString();
    item.description = object.value(u"description").toString();
    for (const QJsonValue &keyword : object.value(u"keywords").toArray())
        item.keywords.append(keyword.toString());
    // Testing for the key keeps "no URL" apart from an empty one.
    if (object.contains(u"fileURL"))
        item.fileURL = object.value(u"fileURL").toString();
    item.container = object.value(u"container").toString();
    return item;
}

// Terms and item text must both pass through this folding, or matching() would compare unlike
// forms.
QString folded(const QString &text)
{
    return TextCompare::foldedForSearch(text, true, true);
}
} // namespace

namespace SpotlightIndexer {
QString Entry::identifier() const
{
    return VarneURL::noteID(id).address();
}

QStringList keywords(const VarneNote &note)
{
    const auto tags = note.frontmatter.constFind(u"tags"_qs);
    if (tags == note.frontmatter.constEnd())
        return {};
    // "[guide, reference]" becomes "guide, reference" here; the split then gives "guide" and "
    // reference", and the trim below removes the leading space.
    const QStringView list = TextTrim::trimmedOfCharacters(*tags, u"[] ");
    QStringList keywords;
    for (const QStringView piece : list.split(u',')) {
        if (!piece.isEmpty())
            keywords.append(TextTrim::trimmed(piece, TextTrim::TrimSet::spacesAndTabs));
    }
    return keywords;
}

Entry entry(const VarneNote &note)
{
    // The grapheme limit is turned into a string offset before the cut, so left() does not split a
    // character made of several units.
    const qsizetype count = Graphemes::count(note.body);
    const QString description =
        count <= descriptionLength ? note.body : note.body.left(Graphemes::offsetOfIndex(note.body, descriptionLength));
    return {note.relativePath, note.title(), description, keywords(note), note.fileURL};
}

void index(const QList<VarneNote> &notes, const QString &vaultName)
{
    QList<Entry> entries;
    entries.reserve(notes.size());
    for (const VarneNote &note : notes)
        entries.append(entry(note));
    index(entries, vaultName);
}

std::optional<QString> storePath()
{
    const auto support = VarneSupportDirectory::varneFolder();
    if (!support)
        return std::nullopt;
    // The SystemSearch folder may not exist yet; index() makes it before writing.
    return *support + u"/SystemSearch/"_qs + domainIdentifier + u".json"_qs;
}

QString failureLine(const QString &error)
{
    return u"Varne: Spotlight indexing failed - "_qs + error;
}

void index(const QList<Entry> &entries, const QString &vaultName)
{
    QJsonArray array;
    for (const Entry &entry : entries)
        array.append(toJson({entry.identifier(), entry.title, entry.description, entry.keywords, entry.fileURL, vaultName}));
    QJsonObject document;
    document.insert(u"domain", domainIdentifier);
    document.insert(u"items", array);
    const auto path = storePath();
    // Starts as a failure so that a missing support folder reaches the same log line as a failed
    // write.
    std::expected<void, QString> written = std::unexpected(u"there is no support folder"_qs);
    if (path) {
        written = Files::makePrivateFolder(QFileInfo(*path).path());
        // Tried only once the folder is ready, so the logged error is that of the first step that
        // failed.
        if (written)
            written = Files::writePrivateFile(*path, QJsonDocument(document).toJson(QJsonDocument::Compact));
    }
    if (!written)
        std::fprintf(stderr, "%s\n", failureLine(written.error()).toUtf8().constData());
}

void clear()
{
    // The result is ignored: with no file there, items() gives an empty list anyway.
    if (const auto path = storePath())
        QFile::remove(*path);
}

QList<Item> items()
{
    const auto path = storePath();
    if (!path)
        return {};
    const auto bytes = Files::readRegularFile(*path, maxStoreBytes);
    if (!bytes)
        return {};
    QList<Item> list;
    // Bytes that are not valid JSON give a null document, whose object and array are empty, so the
    // loop does not run.
    for (const QJsonValue &value : QJsonDocument::fromJson(*bytes).object().value(u"items").toArray())
        list.append(fromJson(value.toObject()));
    return list;
}

QStringList matching(const QList<Item> &items, const QStringList &terms)
{
    QStringList foldedTerms;
    for (const QString &term : terms) {
        // A blank term would be found in every item, so it is dropped.
        if (!TextTrim::trimmed(term).isEmpty())
            foldedTerms.append(folded(TextTrim::trimmed(term)));
    }
    QStringList found;
    // Without this, all_of over an empty list would be true and every item would match.
    if (foldedTerms.isEmpty())
        return found;
    for (const Item &item : items) {
        // The line breaks keep a term from matching across two fields: title "Start" and
        // description "Here" do not match "rth".
        const QString haystack = folded(item.title + u'\n' + item.description + u'\n' + item.keywords.join(u'\n'));
        if (std::all_of(foldedTerms.begin(), foldedTerms.end(), [&](const QString &t) { return haystack.contains(t); }))
            found.append(item.identifier);
    }
    return found;
}
} // namespace SpotlightIndexer
