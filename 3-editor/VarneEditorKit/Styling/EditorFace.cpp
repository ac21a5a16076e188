/*
 * Maps each typeface choice to its saved name, its texts for display and a font of a given size. A
 * setting comes in through `stored`, which matches it against the raw names by way of `fromRaw`
 * and settles on sans when nothing fits. `font` then looks up the face by font name and falls back
 * step by step to a system font; `headingFont` builds on its result. Shipped fonts that the system
 * lacks must go through `registerFonts` before those lookups.
 */
#include "VarneEditorKit/Styling/EditorFace.h"

#include "Platform/Paths.h"
#include "Themes/PlatformFonts.h"

#include <QDir>
#include <QFontDatabase>

// Compares against `rawValue` of each entry in `allCases`, so a face left out of that list could
// be saved but not read back: "monoSans" is found, "MonoSans" is not.
std::optional<EditorFace> EditorFace::fromRaw(QStringView raw)
{
    for (EditorFace face : allCases()) {
        if (raw == face.rawValue())
            return face;
    }
    return std::nullopt;
}

EditorFace EditorFace::stored(const std::optional<QString> &raw)
{
    if (!raw)
        return sans;
    return fromRaw(*raw).value_or(sans);
}

QList<EditorFace> EditorFace::allCases()
{
    return {sans, serif, monoSans, monoSerif, duo};
}

// These strings are what `stored` recognises in saved settings; after a change to one, a setting
// saved under the old string would read as sans.
QString EditorFace::rawValue() const
{
    switch (value) {
    case sans: return QStringLiteral("sans");
    case serif: return QStringLiteral("serif");
    case monoSans: return QStringLiteral("monoSans");
    case monoSerif: return QStringLiteral("monoSerif");
    case duo: return QStringLiteral("duo");
    }
    return {};
}

QString EditorFace::label() const
{
    switch (value) {
    case sans: return QStringLiteral("Sans");
    case serif: return QStringLiteral("Serif");
    case monoSans: return QStringLiteral("Mono sans");
    case monoSerif: return QStringLiteral("Mono serif");
    case duo: return QStringLiteral("Duo");
    }
    return {};
}

QString EditorFace::caption() const
{
    switch (value) {
    case sans: return QStringLiteral("SF Pro, the system face.");
    case serif: return QStringLiteral("New York, the system serif.");
    case monoSans: return QStringLiteral("iA Writer Mono S. Every character the same width, for alignment.");
    case monoSerif: return QStringLiteral("Courier Prime. A typewriter serif, every character the same width.");
    case duo: return QStringLiteral("iA Writer Duo S. A duospace for drafts.");
    }
    return {};
}

// Duo counts as standard, not monospaced, in line with its proportional fallback in `font`.
EditorFace::SystemDesign EditorFace::systemDesign() const
{
    switch (value) {
    case serif: return SystemDesign::serif;
    case monoSans:
    case monoSerif: return SystemDesign::monospaced;
    case sans:
    case duo: return SystemDesign::standard;
    }
    return SystemDesign::standard;
}

bool EditorFace::typesetsHeadingsInFace() const
{
    return value == monoSans || value == monoSerif;
}

// The names repeat those looked up in `font`; change both together.
std::optional<QString> EditorFace::bundledName() const
{
    switch (value) {
    case monoSans: return QStringLiteral("iAWriterMonoS-Regular");
    case monoSerif: return QStringLiteral("CourierPrime");
    case duo: return QStringLiteral("iAWriterDuoS-Regular");
    case sans:
    case serif: return std::nullopt;
    }
    return std::nullopt;
}

QFont EditorFace::font(double size) const
{
    switch (value) {
    case sans:
        return PlatformFonts::systemFont(size);
    case serif:
        return PlatformFonts::serifSystemFont(size).value_or(PlatformFonts::systemFont(size));
    case monoSans:
        return PlatformFonts::named(QStringLiteral("iAWriterMonoS-Regular"), size)
            .value_or(PlatformFonts::monospacedSystemFont(size, QFont::Normal));
    case monoSerif:
        // Three steps: the shipped face, then plain Courier, then the monospaced system font, so
        // the width stays fixed.
        if (auto prime = PlatformFonts::named(QStringLiteral("CourierPrime"), size))
            return *prime;
        return PlatformFonts::named(QStringLiteral("Courier"), size)
            .value_or(PlatformFonts::monospacedSystemFont(size, QFont::Normal));
    case duo:
        // Unlike the mono faces, duo falls back to the proportional system font.
        return PlatformFonts::named(QStringLiteral("iAWriterDuoS-Regular"), size)
            .value_or(PlatformFonts::systemFont(size));
    }
    return PlatformFonts::systemFont(size);
}

std::optional<QFont> EditorFace::headingFont(double size) const
{
    // The same two faces as in `typesetsHeadingsInFace`; the two tests must agree.
    if (value != monoSans && value != monoSerif)
        return std::nullopt;
    // Starts from `font`, so a heading gets the same fallback family as the body text.
    QFont bold = font(size);
    bold.setWeight(QFont::Bold);
    return bold;
}

bool EditorFace::registerFonts(const QString &folder)
{
    const QDir dir(folder);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    bool kept = false;
    for (const QString &entry : entries) {
        if (Paths::pathExtension(entry).toLower() != QLatin1String("ttf"))
            continue;
        // Set by the file name alone: the result of the registration below does not affect the
        // return value.
        kept = true;
        QFontDatabase::addApplicationFont(dir.filePath(entry));
    }
    return kept;
}
