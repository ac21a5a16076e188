#pragma once
#include <QString>
#include <QStringList>
#include <functional>

// Registers the TrueType files of a resource bundle's "Fonts" folder for this process.
//
// A bundle named N is looked for, in this order: inside the resource folder (R/N, with R the
// folder Platform's Resources finds); for the application's own bundle, the resource folder
// itself (the build lays the application's bundle out as R rather than nested in it); beside
// the installation prefix (the executable's folder's parent, P/N); beside the executable (E/N).
// In each, "Fonts" and then "Contents/Resources/Fonts"; the first folder holding a ".ttf" file
// (exact, case-sensitive extension) wins.
namespace BundledFonts {

// The application's resource bundle.
inline const QString applicationBundleName = QStringLiteral("DunmoOrvel_Tolm.bundle");

struct Roots
{
    QString resourceFolder;   // empty when there is none
    QString prefixFolder;
    QString executableFolder; // empty when there is none
};
// The roots of this process.
Roots processRoots();
// Candidate bundle folders for `bundleName`, in search order.
QStringList candidateBundles(const QString &bundleName, const Roots &roots);

using Registrar = std::function<void(const QString &fontFile)>;
// Registers (each with `registrar`, results ignored) the ".ttf" entries of the first fonts
// folder of the candidates that holds any; answers whether there was one.
bool registerFirstFontsFolder(const QStringList &candidates, const Registrar &registrar);

// The process-wide registration with the font database; true when at least one file was found.
bool registerBundle(const QString &bundleName);

}
