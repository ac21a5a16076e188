/*
 * Infers what a property value is from its text alone, testing the trimmed text against one form
 * after another and returning at the first that fits. Whatever fits none is plain text, so there
 * is no failure. Links and lists are unwrapped on the way, while dates and numbers keep their
 * trimmed text as the value. The symbol is then chosen from the kind only.
 */
#include "VarneNotes/Vault/PropertyKind.h"

#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {

// The whole text reads as a double in the POSIX locale (hexadecimal forms, infinity and
// not-a-number included), as strtod reads it.
bool isNumber(QStringView text)
{
    // Created once and used in place of the process's locale, so that "1.5" is a number even where
    // the decimal sign is a comma.
    static const locale_t posix = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.toUtf8();
    char *end = nullptr;
    ::strtod_l(bytes.constData(), &end, posix);
    // The first test refuses "12px", where reading stops after "12"; the second refuses empty
    // text, where nothing was read.
    return end == bytes.constData() + bytes.size() && end != bytes.constData();
}

// The items of an inline list's inner text: commas split, quotes group and are dropped.
QStringList flowItems(QStringView text)
{
    QStringList result;
    QString current;
    QChar quote;
    for (QChar c : text) {
        if (quote.isNull()) {
            if (c == u'"' || c == u'\'')
                quote = c;
            else if (c == u',') {
                result.append(current);
                current.clear();
            } else
                current += c;
        } else if (c == quote) {
            quote = QChar();
        } else {
            current += c;
        }
    }
    result.append(current);
    QStringList items;
    for (const QString &item : result) {
        const QString clean = trimmed(item);
        if (!clean.isEmpty())
            items.append(clean);
    }
    return items;
}

} // namespace

PropertyKind PropertyKind::infer(QStringView value)
{
    static const Regex dateTimePattern =
        Regex::shared(uR"re(^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?\s*(Z|[+-]\d{2}:?\d{2})?$)re");
    static const Regex datePattern = Regex::shared(uR"re(^\d{4}-\d{2}-\d{2}$)re");
    const QString text = trimmed(value);
    const QString lower = TextCompare::lowercased(text);
    PropertyKind kind;
    if (lower == u"true" || lower == u"false") {
        kind.kind = checkbox;
        kind.checked = lower == u"true";
        return kind;
    }
    kind.value = text;
    if (dateTimePattern.contains(text)) {
        kind.kind = dateTime;
        return kind;
    }
    if (datePattern.contains(text)) {
        kind.kind = date;
        return kind;
    }
    if (!text.isEmpty() && isNumber(text)) {
        kind.kind = number;
        return kind;
    }
    // Must come before the list test, since "[[Page]]" also starts and ends with a bracket.
    if (text.startsWith(u"[[") && text.endsWith(u"]]") && text.size() >= 4) {
        kind.kind = link;
        kind.value = text.mid(2, text.size() - 4);
        return kind;
    }
    if (text.startsWith(u'[') && text.endsWith(u']') && text.size() >= 2) {
        const QStringList items = flowItems(QStringView(text).mid(1, text.size() - 2));
        // A list without items, such as "[]", falls through and stays text with its brackets.
        if (!items.isEmpty()) {
            kind.kind = list;
            kind.value.clear();
            kind.items = items;
            return kind;
        }
    }
    kind.kind = PropertyKind::text;
    return kind;
}

QString PropertyKind::symbol() const
{
    switch (kind) {
    case checkbox: return u"checkmark.square"_qs;
    case date: return u"calendar"_qs;
    case dateTime: return u"calendar.badge.clock"_qs;
    case number: return u"number"_qs;
    case list: return u"list.bullet"_qs;
    case link: return u"link"_qs;
    case text: return u"textformat"_qs;
    }
    return {};
}
