/*
 * Finds the folder for the application's own data, choosing the base by isTesting() and opening
 * the "Varne" folder below it through PrivateFolder; failure at either step gives none.
 */
#include "VarneCore/Support/VarneSupportDirectory.h"

#include "Platform/PrivateFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace VarneSupportDirectory {

std::optional<QString> varneFolder()
{
    QString base;
    if (isTesting()) {
        // The process id keeps test programs running at the same time apart.
        const std::optional<PrivateFolder> tests = PrivateFolder::open(
            QDir::tempPath() + QStringLiteral("/VarneTests-") + QString::number(QCoreApplication::applicationPid()));
        if (!tests)
            return std::nullopt;
        base = tests->path();
    } else {
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }
    // With an empty base the path below would become "/Varne", at the root of the file system.
    if (base.isEmpty())
        return std::nullopt;
    const std::optional<PrivateFolder> folder = PrivateFolder::open(base + QStringLiteral("/Varne"));
    if (!folder)
        return std::nullopt;
    return folder->path();
}

bool isTesting()
{
    static const bool testing = qEnvironmentVariableIsSet("TOLM_TEST_HOST");
    return testing;
}

}
