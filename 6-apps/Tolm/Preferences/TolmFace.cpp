/*
 * Maps typefaces to and from their stored names, builds a QFont for a face and compares its set
 * width with the system font's. Shipped faces are looked up by font name after a one-time
 * registration, with a fallback when the lookup gives nothing. widthFactor gets its font through
 * nsFont, so it measures the font the writer really gets, fallback included.
 */
#include "Tolm/Preferences/TolmFace.h"

#include "Platform/UserDefaults.h"
#include "Themes/PlatformFonts.h"
#include "UIComponents/BundledFonts.h"

#include <QFontMetricsF>

std::optional<TolmFace> TolmFace::fromRaw(QStringView raw)
{
    // Matching goes through rawValue, so a face left out of allCases could be stored but not read
    // back. An empty string matches none.
    for (TolmFace face : allCases()) {
        if (raw == face.rawValue())
            return face;
    }
    return std::nullopt;
}

QList<TolmFace> TolmFace::allCases()
{
    return {sans, serif, mono, charter, iowan, avenir, duo};
}

QString TolmFace::rawValue() const
{
    switch (value) {
    case sans: return QStringLiteral("sans");
    case serif: return QStringLiteral("serif");
    case mono: return QStringLiteral("mono");
    case charter: return QStringLiteral("charter");
    case iowan: return QStringLiteral("iowan");
    case avenir: return QStringLiteral("avenir");
    case duo: return QStringLiteral("duo");
    }
    return {};
}

bool TolmFace::bundledFontsRegistered()
{
    // The function-local static runs the registration once and keeps its result, so a failed first
    // attempt is not retried.
    static const bool registered = BundledFonts::registerBundle(BundledFonts::applicationBundleName);
    return registered;
}

QFont TolmFace::nsFont(double size) const
{
    auto shipped = [&](const char *name, QFont fallback) {
        // Registration has to come before the lookup by name, or the shipped family might not be
        // known yet.
        bundledFontsRegistered();
        return PlatformFonts::named(QString::fromLatin1(name), size).value_or(fallback);
    };
    switch (value) {
    case sans:
        return PlatformFonts::systemFont(size);
    case serif:
        return PlatformFonts::serifSystemFont(size).value_or(PlatformFonts::systemFont(size));
    case mono:
        // A shipped family with real bold and italic: the desktop's fixed font often lacks them,
        // and its stand-ins are proportional.
        return shipped("DejaVuSansMono", PlatformFonts::monospacedSystemFont(size, QFont::Normal));
    case charter:
        return shipped("Charter-Roman", PlatformFonts::systemFont(size));
    case iowan:
        return shipped("IowanOldStyle-Roman", PlatformFonts::systemFont(size));
    case avenir:
        return shipped("AvenirNext-Regular", PlatformFonts::systemFont(size));
    case duo:
        return shipped("iAWriterDuoS-Regular", PlatformFonts::monospacedSystemFont(size, QFont::Normal));
    }
    return PlatformFonts::systemFont(size);
}

double TolmFace::widthFactor() const
{
    // Each face is measured when first asked for: measuring loads its fonts, and a window needs
    // only the face it shows. Main thread.
    static QHash<TolmFace, double> measured;
    if (const auto known = measured.constFind(*this); known != measured.cend())
        return *known;
    const QString reference = QStringLiteral("the quick brown fox jumps over the lazy dog and back again");
    static const double referenceWidth = QFontMetricsF(PlatformFonts::systemFont(15)).horizontalAdvance(reference);
    // A zero reference width gives 1.0 instead of a division by zero. Sans is the reference font
    // itself and so comes out at 1.
    const double factor =
        referenceWidth > 0 ? QFontMetricsF(nsFont(15)).horizontalAdvance(reference) / referenceWidth : 1.0;
    measured.insert(*this, factor);
    return factor;
}

void TolmFace::migrateSerifSwitch(UserDefaults &defaults)
{
    if (!defaults.contains(legacySerifKey))
        return;
    // The old switch is read before its key is removed. When it was on and no face is stored,
    // nothing is written, since the default reading face is already serif. A stored reading face
    // wins in either case.
    if (!defaults.contains(readingFaceKey) && !defaults.boolValue(legacySerifKey, false))
        defaults.setValue(readingFaceKey, QStringLiteral("sans"));
    defaults.remove(legacySerifKey);
}
