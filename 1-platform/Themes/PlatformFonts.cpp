#include "Themes/PlatformFonts.h"

#include "Platform/FontPoints.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QSet>

#include <mutex>

namespace PlatformFonts {

QFont systemFont(double pts, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(weight);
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
    return families.value(postScriptName, postScriptName);
}

bool hasFamily(const QString &family)
{
    // Asking fontconfig costs a substitution pass each time, and the styling asks on every
    // keystroke. A family once found stays (no font is ever removed); one not found may still
    // arrive with a registered font, so it is asked again.
    static std::mutex lock;
    static QSet<QString> found;
    if (family.isEmpty())
        return false;
    {
        const std::lock_guard held(lock);
        if (found.contains(family))
            return true;
    }
    if (!QFontDatabase::hasFamily(family))
        return false;
    const std::lock_guard held(lock);
    found.insert(family);
    return true;
}

std::optional<QFont> named(const QString &postScriptName, double pts)
{
    const QString family = familyForFontName(postScriptName);
    if (!hasFamily(family))
        return std::nullopt;
    QFont font(family);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font = FontPoints::sized(font, pts);
    return font;
}

}
