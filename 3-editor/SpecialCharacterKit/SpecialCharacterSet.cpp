/*
 * Holds the user's character sets, with their JSON form, and the built-in sets, with their ids and
 * contents. A user set keeps its entries in a list and its names in a separate map, and every
 * change or search of the names goes through canonicalKey, so different spellings of one character
 * share a name. Built-in sets are known outside by an id made of a prefix and a raw value, and
 * fromSetID reverses setID. Their contents are literals cut into entries by split, apart from the
 * recent set, which is empty here, and the spaces, which are cut one by one.
 */
#include "SpecialCharacterKit/SpecialCharacterSet.h"

#include "SpecialCharacterKit/SpecialCharacterText.h"

#include <QJsonArray>
#include <QSet>

std::optional<QString> SpecialCharacterSet::nameFor(QStringView entry) const
{
    // The exact spelling goes first: it saves the scan and wins when loaded data holds several
    // equivalent keys.
    const auto exact = names.constFind(entry.toString());
    if (exact != names.constEnd())
        return *exact;
    const QString key = SpecialCharacterText::canonicalKey(entry);
    // Keys cannot be looked up by their canonical form, so all are tried; QMap runs in key order,
    // so the lowest equivalent key wins.
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        if (SpecialCharacterText::canonicalKey(it.key()) == key)
            return it.value();
    }
    return std::nullopt;
}

void SpecialCharacterSet::removeName(QStringView entry)
{
    const QString key = SpecialCharacterText::canonicalKey(entry);
    // Does not stop at the first match, because fromJson can load several equivalent keys. erase()
    // returns the next position, so the iterator is advanced only when the name is kept.
    for (auto it = names.begin(); it != names.end();) {
        if (SpecialCharacterText::canonicalKey(it.key()) == key)
            it = names.erase(it);
        else
            ++it;
    }
}

void SpecialCharacterSet::setName(const QString &entry, const QString &name)
{
    // Clearing the equivalents first leaves one name per character: if "é" was named as one code
    // point and is now named as "e" plus U+0301, only the new key remains. `entry` must not refer
    // to a key inside `names`, since that key may be erased here.
    removeName(entry);
    names.insert(entry, name);
}

QJsonObject SpecialCharacterSet::toJson() const
{
    QJsonObject namesObject;
    for (auto it = names.constBegin(); it != names.constEnd(); ++it)
        namesObject.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("characters"), QJsonArray::fromStringList(characters)},
                       {QStringLiteral("names"), namesObject}};
}

// Reads all or nothing: one member or entry of the wrong type rejects the whole set, so a caller
// does not get a half-filled one.
std::optional<SpecialCharacterSet> SpecialCharacterSet::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue characters = object.value(QStringLiteral("characters"));
    if (!id.isString() || !name.isString() || !characters.isArray())
        return std::nullopt;
    // Filled by position, so the order of the struct's fields matters: id, name, characters,
    // names.
    SpecialCharacterSet set{id.toString(), name.toString(), {}, {}};
    for (const QJsonValue &entry : characters.toArray()) {
        if (!entry.isString())
            return std::nullopt;
        // Entries are taken as stored; empty or repeated ones are neither dropped nor refused.
        set.characters.append(entry.toString());
    }
    const QJsonValue names = object.value(QStringLiteral("names"));
    // "names" may be absent or null, which both mean no custom names; any other value that is not
    // an object rejects the set.
    if (!names.isUndefined() && !names.isNull()) {
        if (!names.isObject())
            return std::nullopt;
        const QJsonObject namesObject = names.toObject();
        for (auto it = namesObject.constBegin(); it != namesObject.constEnd(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            set.names.insert(it.key(), it.value().toString());
        }
    }
    return set;
}

namespace SpecialCharacterBuiltIns {

// These words become part of set ids, and the store saves the selected id, so changing one makes a
// saved selection unknown.
QString rawValue(SpecialCharacterBuiltIn set)
{
    switch (set) {
    case SpecialCharacterBuiltIn::recent: return QStringLiteral("recent");
    case SpecialCharacterBuiltIn::punctuation: return QStringLiteral("punctuation");
    case SpecialCharacterBuiltIn::spaces: return QStringLiteral("spaces");
    case SpecialCharacterBuiltIn::maths: return QStringLiteral("maths");
    case SpecialCharacterBuiltIn::currency: return QStringLiteral("currency");
    case SpecialCharacterBuiltIn::arrows: return QStringLiteral("arrows");
    case SpecialCharacterBuiltIn::greek: return QStringLiteral("greek");
    case SpecialCharacterBuiltIn::accented: return QStringLiteral("accented");
    }
    // Reached only by a value outside the enum, as each enumerator returns above. Leaving out a
    // default case lets the compiler warn when a new one is not handled.
    return {};
}

std::optional<SpecialCharacterBuiltIn> fromRaw(QStringView raw)
{
    // Searching with rawValue keeps the two directions in step without a second table, but a set
    // missing from allCases cannot be found.
    for (SpecialCharacterBuiltIn set : allCases()) {
        if (rawValue(set) == raw)
            return set;
    }
    return std::nullopt;
}

QString setID(SpecialCharacterBuiltIn set)
{
    return setIDPrefix + rawValue(set);
}

std::optional<SpecialCharacterBuiltIn> fromSetID(QStringView id)
{
    if (!id.startsWith(setIDPrefix))
        return std::nullopt;
    // "builtin.maths" loses its first eight characters and "maths" is looked up; an id starting
    // with "user." has already been turned away.
    return fromRaw(id.mid(setIDPrefix.size()));
}

const QList<SpecialCharacterBuiltIn> &allCases()
{
    // Built once on first use and kept until the program ends, so callers may hold the reference.
    static const QList<SpecialCharacterBuiltIn> cases{
        SpecialCharacterBuiltIn::recent, SpecialCharacterBuiltIn::punctuation, SpecialCharacterBuiltIn::spaces,
        SpecialCharacterBuiltIn::maths,  SpecialCharacterBuiltIn::currency,    SpecialCharacterBuiltIn::arrows,
        SpecialCharacterBuiltIn::greek,  SpecialCharacterBuiltIn::accented};
    return cases;
}

QList<QString> split(QStringView text)
{
    QList<QString> result;
    QSet<QString> seen;
    // The list made here lives until the loop ends and belongs to nobody else, so its clusters can
    // be moved into the result.
    for (QString &cluster : SpecialCharacterText::clusters(text)) {
        // Taken before the move below, which leaves `cluster` without its text.
        const QString key = SpecialCharacterText::canonicalKey(cluster);
        if (!seen.contains(key)) {
            seen.insert(key);
            result.append(std::move(cluster));
        }
    }
    return result;
}

QList<QString> characters(SpecialCharacterBuiltIn set)
{
    // Written as escapes: an editor would normalise U+0387 and U+037E to their look-alikes.
    const char16_t *text = u"";
    switch (set) {
    case SpecialCharacterBuiltIn::recent:
        // The recently used entries live in the store, which answers for this set itself.
        return {};
    case SpecialCharacterBuiltIn::punctuation:
        text = u"\u2013\u2014\u2026\u00AB\u00BB\u201E\u201C\u201D\u2018\u2019\u201A\u2039"
               u"\u203A\u2022\u00B7\u00A7\u00B6\u2020\u2021\u2032\u2033\u00A9\u00AE\u2122"
               u"\u00B0\u2116\u2030\u00BF\u00A1";
        break;
    case SpecialCharacterBuiltIn::spaces:
        text = u"\u00A0\u202F\u2009\u2002\u2003\u200B\u00AD\u2011";
        break;
    case SpecialCharacterBuiltIn::maths:
        text = u"\u00B1\u00D7\u00F7\u2212\u2260\u2248\u2264\u2265\u221E\u221A\u2211\u220F"
               u"\u222B\u2202\u2206\u03C0\u00B5\u00B0\u00B9\u00B2\u00B3\u00BD\u00BC\u00BE"
               u"\u2153\u2154\u2030\u2032\u2033";
        break;
    case SpecialCharacterBuiltIn::currency:
        // A hex escape runs on over every hex digit after it; here the next backslash ends \x24,
        // so it stays the dollar sign alone.
        text = u"\u20AC\u00A3\u00A5\u00A2\x24\u20B9\u20BD\u20A9\u20BA\u20B4\u20BF\u20AA"
               u"\u20AB\u20A6\u0E3F\u20B1\u20A1\u20B2\u20B5\u20B8";
        break;
    case SpecialCharacterBuiltIn::arrows:
        text = u"\u2190\u2192\u2191\u2193\u2194\u2195\u2196\u2197\u2198\u2199\u21D0\u21D2"
               u"\u21D1\u21D3\u21D4\u21A9\u21AA\u21BA\u21BB\u27F5\u27F6\u2794\u279C\u25B6"
               u"\u25C0\u25B2\u25BC";
        break;
    case SpecialCharacterBuiltIn::greek:
        text = u"\u0391\u0392\u0393\u0394\u0395\u0396\u0397\u0398\u0399\u039A\u039B\u039C"
               u"\u039D\u039E\u039F\u03A0\u03A1\u03A3\u03A4\u03A5\u03A6\u03A7\u03A8\u03A9"
               u"\u03B1\u03B2\u03B3\u03B4\u03B5\u03B6\u03B7\u03B8\u03B9\u03BA\u03BB\u03BC"
               u"\u03BD\u03BE\u03BF\u03C0\u03C1\u03C3\u03C2\u03C4\u03C5\u03C6\u03C7\u03C8"
               u"\u03C9\u03AC\u03AD\u03AE\u03AF\u03CC\u03CD\u03CE\u03CA\u03CB\u0390\u03B0"
               u"\u0386\u0388\u0389\u038A\u038C\u038E\u038F\u03AA\u03AB\u0387\u037E";
        break;
    case SpecialCharacterBuiltIn::accented:
        text = u"\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6\u00E7\u00E8\u00E9\u00EA\u00EB"
               u"\u00EC\u00ED\u00EE\u00EF\u00F1\u00F2\u00F3\u00F4\u00F5\u00F6\u00F8\u0153"
               u"\u00F9\u00FA\u00FB\u00FC\u00FD\u00FF\u00DF\u00C0\u00C1\u00C2\u00C3\u00C4"
               u"\u00C5\u00C6\u00C7\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE\u00CF\u00D1"
               u"\u00D2\u00D3\u00D4\u00D5\u00D6\u00D8\u0152\u00D9\u00DA\u00DB\u00DC\u00DD"
               u"\u0178\u0105\u0107\u0119\u0142\u0144\u015B\u017A\u017C\u0104\u0106\u0118"
               u"\u0141\u0143\u015A\u0179\u017B\u010D\u010F\u011B\u0148\u0159\u0161\u0165"
               u"\u016F\u017E\u013E\u013A\u0155\u0111\u010C\u010E\u011A\u0147\u0158\u0160"
               u"\u0164\u016E\u017D\u013D\u0110\u0151\u0171\u0150\u0170\u0103\u0219\u021B"
               u"\u0102\u0218\u021A\u011F\u0131\u015F\u011E\u0130\u015E\u03AC\u03AD\u03AE"
               u"\u03AF\u03CC\u03CD\u03CE\u03CA\u03CB\u0390\u03B0\u0386\u0388\u0389\u038A"
               u"\u038C\u038E\u038F\u03AA\u03AB";
        break;
    }
    if (set == SpecialCharacterBuiltIn::spaces) {
        // A fixed list: every entry is one character, none joins its neighbour.
        QList<QString> entries;
        // Goes by UTF-16 unit up to the closing null, so every character in this list has to fit
        // in one unit; one beyond U+FFFF would be cut into two halves.
        for (const char16_t *c = text; *c; ++c)
            entries.append(QString(QChar(*c)));
        return entries;
    }
    // Goes through the same split as free text, so a character listed twice, or in two equivalent
    // forms, appears once, at its first place. The list is built anew on every call.
    return split(QStringView(text));
}

}
