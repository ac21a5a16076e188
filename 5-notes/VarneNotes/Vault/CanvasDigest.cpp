/*
 * Turns the JSON of a board into lines of plain text. makeAt() filters by extension and reads the
 * file up to the size limit, then make() parses the bytes and collects the text of the nodes
 * followed by the labels of the edges, each in array order. A value of the wrong type counts as
 * absent, so a card with an odd field loses its own text and the others are still read.
 */
#include "VarneNotes/Vault/CanvasDigest.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Support/ImageFiles.h"
#include "VarneNotes/Vault/VaultLimits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

// Every element an object, else no list at all.
QJsonArray objects(const QJsonValue &value)
{
    // A single element that is not an object empties the whole list: [{"type":"text"}, 3] yields
    // nothing. make() still reads the other list.
    if (!value.isArray())
        return {};
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return {};
    }
    return array;
}

// A missing key, a null and a number all give none. An empty string is returned as a value, and
// make() drops it later.
std::optional<QString> string(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Expects the extension in lower case and without its dot, as fileCard() passes it.
bool isPicture(const QString &extension)
{
    return extension == u"svg" || ImageFiles::extensions().contains(extension);
}

// Notes and boards are written as wiki links, so "plans/Week.md" gives "[[Week]]". A picture gives
// its caption alone, and nothing without one. Other files give their name with its extension, such
// as "report.pdf".
std::optional<QString> fileCard(const QJsonObject &node)
{
    const auto file = string(node, QLatin1StringView("file"));
    if (!file)
        return std::nullopt;
    const QString name = Paths::lastPathComponent(*file);
    const QString extension = TextCompare::lowercased(Paths::pathExtension(*file));
    if (extension == u"md" || extension == u"markdown" || extension == u"canvas")
        return u"[["_qs + Paths::deletingPathExtension(name) + u"]]"_qs;
    if (isPicture(extension))
        return string(node, QLatin1StringView("caption"));
    return name;
}

} // namespace

std::optional<CanvasDigest> CanvasDigest::makeAt(const QString &path)
{
    if (TextCompare::lowercased(Paths::pathExtension(path)) != u"canvas")
        return std::nullopt;
    const auto bytes = Files::readRegularFile(path, VaultLimits::maxFileBytes);
    if (!bytes)
        return std::nullopt;
    return make(*bytes);
}

std::optional<CanvasDigest> CanvasDigest::make(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();

    QStringList collected;
    for (const QJsonValue &value : objects(top.value(QLatin1StringView("nodes")))) {
        const QJsonObject node = value.toObject();
        const auto type = string(node, QLatin1StringView("type"));
        if (!type)
            continue;
        std::optional<QString> text;
        if (*type == u"text")
            text = string(node, QLatin1StringView("text"));
        else if (*type == u"group")
            text = string(node, QLatin1StringView("label"));
        else if (*type == u"link")
            text = string(node, QLatin1StringView("url"));
        else if (*type == u"file")
            text = fileCard(node);
        // Nodes of other types, and nodes without the expected field, add nothing.
        if (text)
            collected.append(*text);
    }
    for (const QJsonValue &value : objects(top.value(QLatin1StringView("edges")))) {
        if (const auto label = string(value.toObject(), QLatin1StringView("label")))
            collected.append(*label);
    }

    QStringList lines;
    for (const QString &text : collected) {
        // Only the ends are trimmed: a text card of several paragraphs keeps its inner line
        // breaks.
        const QStringView line = trimmedView(text, TrimSet::whitespaceAndNewlines);
        if (!line.isEmpty())
            lines.append(line.toString());
    }
    if (lines.isEmpty())
        return std::nullopt;
    return CanvasDigest{lines.join(u'\n')};
}
