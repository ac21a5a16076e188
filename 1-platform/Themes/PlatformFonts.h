#pragma once
#include <QFont>
#include <QString>
#include <optional>

// The desktop's fonts and the faces named by font name, at sizes in design points (sizes go
// through Platform's FontPoints).
namespace PlatformFonts {

// The desktop's general font ("the system font") at `points`.
QFont systemFont(double points, QFont::Weight weight = QFont::Normal);
// The desktop's fixed-pitch font ("the monospaced system font") at `points`. Like every
// fixed-pitch face here it draws the characters typed, never a code face's ligatures.
QFont monospacedSystemFont(double points, QFont::Weight weight = QFont::Normal);
// The serif design of the system font: fontconfig's "serif" family; absent when none resolves.
std::optional<QFont> serifSystemFont(double points);

// The family this system sets a font in that other platforms name by PostScript name (the
// faces the application ships are free fonts standing in for those); the name itself when the
// table has no entry.
QString familyForFontName(const QString &postScriptName);
// The font with that name at `points`, regular weight, upright; absent when no such family is
// installed or registered. A fixed-pitch face's ligatures are off.
std::optional<QFont> named(const QString &postScriptName, double points);
// Whether a family of that name is installed or registered.
bool hasFamily(const QString &family);

}
