/*
 * Translates the new-document format between its stored word, its enum value and its MIME type,
 * reading the setting without caching it.
 */
#include "Tolm/Files/TolmSaveFormat.h"

#include "Platform/UserDefaults.h"

QString TolmSaveFormat::rawValue() const
{
    return value == text ? QStringLiteral("text") : QStringLiteral("markdown");
}

std::optional<TolmSaveFormat> TolmSaveFormat::fromRaw(QStringView raw)
{
    if (raw == u"markdown")
        return TolmSaveFormat(markdown);
    if (raw == u"text")
        return TolmSaveFormat(text);
    // Matching is exact, so "Text" gives none.
    return std::nullopt;
}

TolmSaveFormat TolmSaveFormat::current()
{
    return UserDefaults::standard().stringValue(defaultsKey) == QLatin1String("text") ? text : markdown;
}

QString TolmSaveFormat::contentType() const
{
    return value == text ? plainTextType : markdownType;
}

QStringList TolmSaveFormat::leading(const QStringList &types) const
{
    // For plain text, {markdown, plain} becomes {plain, markdown}; the own type leads even when
    // `types` lacks it.
    const QString own = contentType();
    QStringList result{own};
    for (const QString &type : types) {
        if (type != own)
            result.append(type);
    }
    return result;
}
