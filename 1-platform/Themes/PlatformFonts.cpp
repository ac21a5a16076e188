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

namespace {

// A code face's contextual ligatures draw "<!--" as arrows and "--" as one dash: in text the
// writer edits, each character typed is the character shown. Without shaping the glyphs are the
// characters' own (scripts that need shaping are still shaped).
QFont withoutLigatures(QFont font)
{
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

} // namespace

QFont monospacedSystemFont(double pts, QFont::Weight weight)
{
    QFont font = withoutLigatures(QFontDatabase::systemFont(QFontDatabase::FixedFont));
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
        {QStringLiteral("DejaVuSansMono"), QStringLiteral("DejaVu Sans Mono")},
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

namespace {

// Asked once per family: the answer never changes while the program runs.
bool isFixedPitch(const QString &family)
{
    static std::mutex lock;
    static QHash<QString, bool> known;
    {
        const std::lock_guard held(lock);
        if (const auto it = known.constFind(family); it != known.cend())
            return *it;
    }
    const bool fixed = QFontDatabase::isFixedPitch(family);
    const std::lock_guard held(lock);
    known.insert(family, fixed);
    return fixed;
}

} // namespace

std::optional<QFont> named(const QString &postScriptName, double pts)
{
    const QString family = familyForFontName(postScriptName);
    if (!hasFamily(family))
        return std::nullopt;
    QFont font(family);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font = FontPoints::sized(font, pts);
    if (isFixedPitch(family))
        font = withoutLigatures(font);
    return font;
}

}
