/*
 * Resolves which font the editor draws with: a font family chosen by name while it is installed,
 * otherwise the built-in face. The constructor stores the family in the form
 * CustomFontPreference::stored gives, and installedFamily() checks it against the font database at
 * each call. Label, heading and design queries go through that check, so their answers can change
 * while the object itself stays the same.
 */
#include "VarneEditorKit/Styling/EditorTypeface.h"

#include "VarneEditorKit/Styling/CustomFontPreference.h"

#include "Platform/FontPoints.h"

#include <QCollator>
#include <QFontDatabase>
#include <QLocale>
#include <algorithm>

EditorTypeface::EditorTypeface(EditorFace face, const std::optional<QString> &family)
    : face(face)
    , family(CustomFontPreference::stored(family))
{
}

bool EditorTypeface::isInstalled(const QString &family)
{
    // QFontDatabase::styles gives an empty list for a family it doesn't know, so having at least
    // one style counts as installed.
    return !family.isEmpty() && !QFontDatabase::styles(family).isEmpty();
}

std::optional<QString> EditorTypeface::installedFamily() const
{
    return CustomFontPreference::effective(family, &EditorTypeface::isInstalled);
}

bool EditorTypeface::isCustom() const
{
    return installedFamily().has_value();
}

QString EditorTypeface::label() const
{
    return installedFamily().value_or(face.label());
}

bool EditorTypeface::typesetsHeadingsInFace() const
{
    return isCustom() || face.typesetsHeadingsInFace();
}

EditorFace::SystemDesign EditorTypeface::systemDesign() const
{
    return isCustom() ? EditorFace::SystemDesign::standard : face.systemDesign();
}

std::optional<QFont> EditorTypeface::font(const QString &family, double size)
{
    if (!isInstalled(family))
        return std::nullopt;
    QFont font(family);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return FontPoints::sized(font, size);
}

QFont EditorTypeface::font(double size) const
{
    if (const auto installed = installedFamily()) {
        // The static overload checks the family again and can still answer none, in which case the
        // face's font is used.
        if (auto custom = font(*installed, size))
            return *custom;
    }
    return face.font(size);
}

std::optional<QFont> EditorTypeface::headingFont(double size) const
{
    if (!isCustom())
        return face.headingFont(size);
    // A custom family has no heading font of its own, so headings take its regular font at the
    // same size, made bold.
    QFont bold = font(size);
    bold.setWeight(QFont::Bold);
    return bold;
}

QStringList EditorTypeface::availableFamilies()
{
    QStringList families;
    const QStringList all = QFontDatabase::families();
    for (const QString &name : all) {
        if (!name.startsWith(QLatin1Char('.')))
            families << name;
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(families.begin(), families.end(),
                     [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return families;
}

void EditorTypeface::requestInstalledFamily(const std::optional<QString> &)
{
}
