/*
 * Locates the folder with the program's resources and turns relative names into paths below it.
 * path() checks the name as text, then asks bundleDirectory(), which walks candidateDirectories()
 * and caches the first hit behind a mutex. The environment override bypasses that cache.
 */
#include "Platform/Resources.h"
#include "Platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace {
QString executableDirectory()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).path();
}
}

namespace Resources {
QStringList candidateDirectories()
{
    QStringList candidates;
    const QString overridden = qEnvironmentVariable("TOLM_BUNDLE_DIR");
    if (!overridden.isEmpty())
        candidates.append(QDir::cleanPath(overridden));
    const QString exe = executableDirectory();
    if (!exe.isEmpty()) {
        // From /usr/bin this gives /usr/share/tolm, equal to the fixed entry below;
        // removeDuplicates keeps the earlier one, so the order holds.
        candidates.append(QDir::cleanPath(exe + QStringLiteral("/../share/tolm")));
        candidates.append(QDir::cleanPath(exe + QStringLiteral("/../../share/tolm")));
    }
    candidates.append(QStringLiteral("/usr/share/tolm"));
    candidates.append(QStringLiteral("/usr/local/share/tolm"));
    candidates.removeDuplicates();
    return candidates;
}

QString bundleDirectory()
{
    // The override is read each time (tests set it); the search result once it is found.
    const QString overridden = qEnvironmentVariable("TOLM_BUNDLE_DIR");
    // A set override is final: if it is no folder the answer is empty, without falling back to the
    // search.
    if (!overridden.isEmpty())
        return QFileInfo(overridden).isDir() ? QDir::cleanPath(overridden) : QString();
    static std::mutex mutex;
    static QString found;
    std::lock_guard lock(mutex);
    // An empty result is not kept, so a failed search is repeated at the next call.
    if (found.isEmpty()) {
        for (const QString &candidate : candidateDirectories()) {
            if (QFileInfo(candidate).isDir()) {
                found = candidate;
                break;
            }
        }
    }
    return found;
}

QString path(const QString &relative)
{
    // Names from the program, never a way out of the bundle.
    if (relative.isEmpty() || Paths::isAbsolute(relative) || relative.startsWith(QLatin1Char('~')))
        return {};
    // Reducing first exposes hidden climbs: "a/../../b" becomes "../b" and is refused, while
    // "a/../b" becomes "b".
    const QString clean = Paths::standardized(relative);
    if (clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        return {};
    const QString bundle = bundleDirectory();
    if (bundle.isEmpty())
        return {};
    return clean == QLatin1String(".") ? bundle : bundle + QLatin1Char('/') + clean;
}
}
