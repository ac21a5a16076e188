/*
 * Finds a bundle's font folder on disk and feeds its files to Qt's font database. registerBundle
 * chains the steps: processRoots works out the base folders, candidateBundles turns them into an
 * ordered list of paths, and registerFirstFontsFolder scans that list and stops at the first
 * folder with fonts. The scan gets its paths and its registrar as arguments, so it reaches the
 * font database only through the callback.
 */
#include "UIComponents/BundledFonts.h"

#include "Platform/Paths.h"
#include "Platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace BundledFonts {

Roots processRoots()
{
    Roots roots;
    roots.resourceFolder = Resources::bundleDirectory();
    // Qt can give the executable's folder only once the application object exists; before that
    // both roots stay empty and candidateBundles skips them.
    if (QCoreApplication::instance()) {
        roots.executableFolder = QCoreApplication::applicationDirPath();
        roots.prefixFolder = Paths::deletingLastPathComponent(roots.executableFolder);
    }
    return roots;
}

QStringList candidateBundles(const QString &bundleName, const Roots &roots)
{
    QStringList candidates;
    if (!roots.resourceFolder.isEmpty()) {
        candidates << Paths::appendingPathComponent(roots.resourceFolder, bundleName);
        // With /r as the resource folder, the application's bundle N yields /r/N first and then
        // /r.
        if (bundleName == applicationBundleName)
            candidates << roots.resourceFolder;
    }
    if (!roots.prefixFolder.isEmpty())
        candidates << Paths::appendingPathComponent(roots.prefixFolder, bundleName);
    if (!roots.executableFolder.isEmpty())
        candidates << Paths::appendingPathComponent(roots.executableFolder, bundleName);
    return candidates;
}

bool registerFirstFontsFolder(const QStringList &candidates, const Registrar &registrar)
{
    static const QStringList fontsFolders = {QStringLiteral("Fonts"), QStringLiteral("Contents/Resources/Fonts")};
    for (const QString &bundle : candidates) {
        for (const QString &relative : fontsFolders) {
            const QDir folder(Paths::appendingPathComponent(bundle, relative));
            // Unsorted: the listing's own order. A missing or unreadable folder lists nothing.
            const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                             | QDir::NoDotAndDotDot,
                                                         QDir::Unsorted);
            QStringList fonts;
            for (const QString &entry : entries) {
                if (Paths::pathExtension(entry) == QLatin1String("ttf"))
                    fonts << folder.filePath(entry);
            }
            // A folder without a match does not end the search: the other relative path or the
            // next candidate follows.
            if (fonts.isEmpty())
                continue;
            for (const QString &font : fonts)
                registrar(font);
            return true;
        }
    }
    return false;
}

bool registerBundle(const QString &bundleName)
{
    return registerFirstFontsFolder(candidateBundles(bundleName, processRoots()), [](const QString &file) {
        QFontDatabase::addApplicationFont(file);
    });
}

}
