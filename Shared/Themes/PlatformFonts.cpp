/*
 * Builds fonts for the desktop's interface, fixed-width and serif faces, and for faces asked for
 * by PostScript name. The serif and named lookups return none when the family is not installed,
 * leaving the fallback to the caller, while the two system lookups return a font in each case.
 * Every size goes through FontPoints::sized.
 */
#include "Themes/PlatformFonts.h"

#include "Platform/FontPoints.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>

namespace PlatformFonts {

QFont systemFont(double pts, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(weight);
    // Clears a slant the desktop's own font setting may carry.
    font.setItalic(false);
    font = FontPoints::sized(font, pts);
    return font;
}

QFont monospacedSystemFont(double pts, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setWeight(weight);
    font.setItalic(false);
    font = FontPoints::sized(font, pts);
    return font;
}

std::optional<QFont> serifSystemFont(double pts)
{
    // fontconfig resolves the generic "serif" family to the desktop's serif face.
    QFont probe(QStringLiteral("serif"));
    probe.setStyleHint(QFont::Serif);
    // QFontInfo reports the family actually matched, not the generic name asked for.
    const QString family = QFontInfo(probe).family();
    if (family.isEmpty() || !hasFamily(family))
        return std::nullopt;
    QFont font(family);
    font = FontPoints::sized(font, pts);
    return font;
}

QString familyForFontName(const QString &postScriptName)
{
    static const QHash<QString, QString> families = {
        {QStringLiteral("Charter-Roman"), QStringLiteral("Charis SIL")},
        {QStringLiteral("IowanOldStyle-Roman"), QStringLiteral("EB Garamond")},
        {QStringLiteral("AvenirNext-Regular"), QStringLiteral("Manrope")},
        {QStringLiteral("iAWriterDuoS-Regular"), QStringLiteral("JetBrains Mono")},
        {QStringLiteral("iAWriterMonoS-Regular"), QStringLiteral("JetBrains Mono")},
        {QStringLiteral("CourierPrime"), QStringLiteral("Courier Prime")},
    };
    // A name outside the table comes back unchanged, so named() also accepts a plain family name.
    return families.value(postScriptName, postScriptName);
}

bool hasFamily(const QString &family)
{
    return !family.isEmpty() && QFontDatabase::hasFamily(family);
}

std::optional<QFont> named(const QString &postScriptName, double pts)
{
    const QString family = familyForFontName(postScriptName);
    // Without this check Qt would silently substitute another family.
    if (!hasFamily(family))
        return std::nullopt;
    QFont font(family);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font = FontPoints::sized(font, pts);
    return font;
}

}
