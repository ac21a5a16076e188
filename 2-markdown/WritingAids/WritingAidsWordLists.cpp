/*
 * Finds the resource bundle and reads the phrase lists, the passive-voice words and the licence
 * text from its word list folder. load() takes five phrase files through listFile() and then the
 * passive file through lowerStrings(), and both kinds must first pass versionOne(). Failures
 * travel up as none, and load() answers them with a default object, so callers need only look at
 * isLoaded.
 */
#include "WritingAids/WritingAidsWordLists.h"

#include "Platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

std::optional<QByteArray> readFile(const QString &bundle, const QString &name)
{
    QFile file(bundle + u"/WordLists/"_qs + name);
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Accepts a JSON object whose "version" is the number 1. JSON numbers are held as doubles, so 1
// and 1.0 both pass, while the string "1" does not.
std::optional<QJsonObject> versionOne(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(u"version");
    if (!version.isDouble() || version.toDouble() != 1.0)
        return std::nullopt;
    return object;
}

// An entry is either a bare string or an object with a "phrase" string. Anything else rejects the
// whole file, whereas a faulty "replace" value costs that phrase its suggestions alone.
std::optional<QList<WritingAidsWordLists::Phrase>> listFile(const QString &bundle, const QString &name)
{
    const std::optional<QByteArray> bytes = readFile(bundle, name + u".json"_qs);
    if (!bytes)
        return std::nullopt;
    const std::optional<QJsonObject> object = versionOne(*bytes);
    if (!object || !object->value(u"entries").isArray())
        return std::nullopt;
    QList<WritingAidsWordLists::Phrase> out;
    for (const QJsonValue &entry : object->value(u"entries").toArray()) {
        if (entry.isString()) {
            out.append({entry.toString(), {}});
            continue;
        }
        if (!entry.isObject() || !entry.toObject().value(u"phrase").isString())
            return std::nullopt;
        const QJsonObject e = entry.toObject();
        WritingAidsWordLists::Phrase phrase{e.value(u"phrase").toString(), {}};
        const QJsonValue replace = e.value(u"replace");
        if (replace.isArray()) {
            QStringList replacements;
            bool allStrings = true;
            for (const QJsonValue &r : replace.toArray()) {
                // toString() gives an empty string for a value of another type, so one such
                // element makes the whole replacement list unusable and it is dropped below.
                allStrings = allStrings && r.isString();
                replacements.append(r.toString());
            }
            if (allStrings)
                phrase.replacements = replacements;
        }
        out.append(phrase);
    }
    return out;
}

std::optional<QSet<QString>> lowerStrings(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QSet<QString> out;
    for (const QJsonValue &v : value.toArray()) {
        if (!v.isString())
            return std::nullopt;
        out.insert(v.toString().toLower());
    }
    return out;
}

bool isBundle(const QString &path) { return QFileInfo(path).isDir(); }

} // namespace

// The outcome is kept even when loading failed: a bundle that appears later is not noticed until
// the process restarts.
const WritingAidsWordLists &WritingAidsWordLists::shared()
{
    static const WritingAidsWordLists lists = load(locateBundle());
    return lists;
}

std::optional<QString> WritingAidsWordLists::locateBundle()
{
    QStringList candidates;
    // An empty directory must not become a candidate, since joining it with the name would point
    // at the root of the file system.
    if (const QString resources = Resources::bundleDirectory(); !resources.isEmpty())
        candidates.append(resources + u'/' + bundleName);
    // applicationDirPath() needs a live application object, so without one this place is left out.
    if (QCoreApplication::instance())
        candidates.append(QCoreApplication::applicationDirPath() + u'/' + bundleName);
    for (const QString &c : candidates)
        if (isBundle(c))
            return c;
    return std::nullopt;
}

WritingAidsWordLists WritingAidsWordLists::load(const std::optional<QString> &bundle)
{
    if (!bundle)
        return {};
    WritingAidsWordLists out;
    // The two arrays run in parallel: the position pairs a file name with the list it fills. A new
    // list needs an entry in both and a higher loop bound.
    QList<Phrase> *targets[] = {&out.fillers, &out.hedges, &out.redundancies, &out.cliches, &out.complexWords};
    const char16_t *names[] = {u"fillers", u"hedges", u"redundancies", u"cliches", u"complex-words"};
    for (int i = 0; i < 5; ++i) {
        std::optional<QList<Phrase>> list = listFile(*bundle, QString::fromUtf16(names[i]));
        // Returning a fresh object throws away the lists already moved into out, which keeps the
        // result all or nothing.
        if (!list)
            return {};
        *targets[i] = std::move(*list);
    }
    const std::optional<QByteArray> bytes = readFile(*bundle, QStringLiteral("passive.json"));
    const std::optional<QJsonObject> passive = bytes ? versionOne(*bytes) : std::nullopt;
    if (!passive)
        return {};
    const std::optional<QSet<QString>> participles = lowerStrings(passive->value(u"irregularParticiples"));
    const std::optional<QSet<QString>> exceptions = lowerStrings(passive->value(u"exceptions"));
    if (!participles || !exceptions)
        return {};
    out.irregularParticiples = *participles;
    out.passiveExceptions = *exceptions;
    // Set last, once all six files have been read and checked.
    out.isLoaded = true;
    return out;
}

std::optional<QString> WritingAidsWordLists::licenceText() { return licenceText(locateBundle()); }

std::optional<QString> WritingAidsWordLists::licenceText(const std::optional<QString> &bundle)
{
    if (!bundle)
        return std::nullopt;
    const std::optional<QByteArray> bytes = readFile(*bundle, QStringLiteral("LICENCES.txt"));
    if (!bytes)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held back for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder call is lazy and does its work on conversion to QString, so hasError() means
    // something only after this line.
    const QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
