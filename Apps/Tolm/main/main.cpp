/*
 * Creates and names the Qt application, then hands the arguments to TolmApp, whose result is the
 * exit code.
 */
#include "Tolm/TolmApp.h"

#include <QApplication>

int main(int argc, char **argv)
{
    // Design points are device-independent pixels.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolm"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tolm"));
    QApplication::setApplicationVersion(QStringLiteral(TOLM_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("tolm"));
    // Declared after the QApplication, so it is destroyed first.
    TolmApp app;
    return app.main(QApplication::arguments());
}
