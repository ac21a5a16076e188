/*
 * Puts a palette entry, which may hold several code points, into words for tooltips, the footer
 * and labels. The texts are built from the entry's scalars: name falls back on codePoints, and
 * tooltip and stripName put the user's own name in front of what name returns. invisibleLabel
 * works apart from these, first with a fixed table and then with the Unicode category.
 */
#include "SpecialCharacterKit/SpecialCharacterInfo.h"

#include "SpecialCharacterKit/SpecialCharacterText.h"
#include "Platform/TextCompare.h"

#include <QStringList>

#include <unicode/uchar.h>

namespace SpecialCharacterInfo {
namespace {

// An empty custom name counts as none; otherwise a tooltip would begin with a blank line.
bool hasText(const std::optional<QString> &customName)
{
    return customName && !customName->isEmpty();
}

QString hex(char32_t c)
{
    // Pads to at least four digits and cuts nothing: a tab gives "0009", U+1F600 gives "1F600".
    return QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
}

// Names with ICU's extended names, so controls read "<control-0009>" rather than nothing.
std::optional<QString> scalarName(char32_t c)
{
    char buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_charName(UChar32(c), U_EXTENDED_CHAR_NAME, buffer, sizeof buffer, &status);
    // A name too long for the buffer is reported as a failure too, so a cut name is not returned.
    if (U_FAILURE(status) || length <= 0)
        return std::nullopt;
    return QString::fromLatin1(buffer, length);
}

}

QString name(QStringView entry)
{
    QStringList names;
    for (char32_t c : SpecialCharacterText::scalars(entry)) {
        // A scalar without a name is left out, so the code points step in only when none of the
        // scalars has one.
        if (auto found = scalarName(c))
            names.append(TextCompare::capitalized(*found));
    }
    if (names.isEmpty())
        return codePoints(entry);
    return names.join(QStringLiteral(" + "));
}

QString codePoints(QStringView entry)
{
    QStringList items;
    for (char32_t c : SpecialCharacterText::scalars(entry))
        items.append(QStringLiteral("U+") + hex(c));
    return items.join(u' ');
}

QString tooltip(QStringView entry, const std::optional<QString> &customName)
{
    const QString base = name(entry) + u'\n' + codePoints(entry);
    return hasText(customName) ? *customName + u'\n' + base : base;
}

QString stripName(QStringView entry, const std::optional<QString> &customName)
{
    return hasText(customName) ? *customName + QStringLiteral(" (") + name(entry) + u')' : name(entry);
}

std::optional<QString> invisibleLabel(QStringView entry)
{
    struct Label { char16_t character; const char *label; };
    static constexpr Label labels[] = {
        {u'\u00A0', "NBSP"}, {u'\u202F', "NNBSP"}, {u'\u2009', "THSP"}, {u'\u2002', "ENSP"},
        {u'\u2003', "EMSP"}, {u'\u200A', "HSP"},   {u'\u2007', "FSP"},  {u'\u2008', "PSP"},
        {u'\u200B', "ZWSP"}, {u'\u200C', "ZWNJ"},  {u'\u200D', "ZWJ"},  {u'\u2060', "WJ"},
        {u'\u00AD', "SHY"},  {u'\u2011', "NBHY"},
    };
    if (entry.isEmpty())
        return std::nullopt;
    // The table comes before the category test: a no-break space would otherwise read "00A0", and
    // U+2011, a dash by category, would get no label.
    const QString key = SpecialCharacterText::canonicalKey(entry);
    for (const Label &label : labels) {
        if (key == SpecialCharacterText::canonicalKey(QStringView(&label.character, 1)))
            return QString::fromLatin1(label.label);
    }
    const auto scalars = SpecialCharacterText::scalars(entry);
    if (scalars.size() != 1)
        return std::nullopt;
    switch (u_charType(UChar32(scalars.front()))) {
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
        // Bare digits without "U+", so a tab is labelled "0009".
        return hex(scalars.front());
    default:
        return std::nullopt;
    }
}

}
