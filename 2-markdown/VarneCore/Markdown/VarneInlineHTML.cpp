/*
 * Compares the whole trimmed, lowercased fragment with two bare tags, so "<U>" gives true and "<u
 * class=a>" gives none.
 */
#include "VarneCore/Markdown/VarneInlineHTML.h"

#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

namespace VarneInlineHTML {

std::optional<bool> underlineTag(QStringView html)
{
    const QString tag = TextCompare::lowercased(trimmedView(html));
    if (tag == u"<u>")
        return true;
    if (tag == u"</u>")
        return false;
    return std::nullopt;
}

} // namespace VarneInlineHTML
