#pragma once
#include "VarneEditorKit/Styling/EditorFace.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <optional>

// A face, or a font family of the writer's own choosing in its place when that family is
// installed.
struct EditorTypeface
{
    EditorFace face;
    std::optional<QString> family; // cleaned by CustomFontPreference::stored

    EditorTypeface(EditorFace face, const std::optional<QString> &family = std::nullopt);

    std::optional<QString> installedFamily() const;
    bool isCustom() const;
    QString label() const;
    bool typesetsHeadingsInFace() const;
    EditorFace::SystemDesign systemDesign() const;
    QFont font(double size) const;
    std::optional<QFont> headingFont(double size) const;

    static bool isInstalled(const QString &family);
    // The regular, upright font of an installed family at `size`.
    static std::optional<QFont> font(const QString &family, double size);
    // Installed families, hidden ones (a leading ".") left out, sorted case-insensitively in the
    // user's locale; names that compare equal keep the font database's order.
    static QStringList availableFamilies();
    // Kept for callers that ask for a family to be fetched; this system has nothing to fetch.
    static void requestInstalledFamily(const std::optional<QString> &family);

    friend bool operator==(const EditorTypeface &, const EditorTypeface &) = default;
};
