/*
 * Narrows a saved font family to one that can be used: `effective` cleans the name through
 * `stored`, then puts it to the caller's check, and no value means no custom family.
 */
#include "VarneEditorKit/Styling/CustomFontPreference.h"

#include "Platform/TextTrim.h"

namespace CustomFontPreference {

std::optional<QString> stored(const std::optional<QString> &family)
{
    if (!family)
        return std::nullopt;
    const QString cleaned = TextTrim::trimmed(*family, TrimSet::whitespaceAndNewlines);
    if (cleaned.isEmpty())
        return std::nullopt;
    return cleaned;
}

std::optional<QString> effective(const std::optional<QString> &storedFamily,
                                 const std::function<bool(const QString &)> &isInstalled)
{
    const auto cleaned = stored(storedFamily);
    // `isInstalled` sees only a trimmed, non-empty name; with such a name, an empty function would
    // throw here.
    if (cleaned && isInstalled(*cleaned))
        return cleaned;
    return std::nullopt;
}

std::optional<QString> reading(const std::optional<QString> &family, bool readerFaceChosen)
{
    if (readerFaceChosen)
        return std::nullopt;
    return family;
}

}
