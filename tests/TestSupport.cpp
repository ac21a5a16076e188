#include "TestSupport.h"
#include <QDir>
#include <QFile>
#include <QThread>

namespace TestSupport {
QString sourcePath(const QString &relative)
{
    return QDir(QStringLiteral(TOLM_SOURCE_DIR)).filePath(relative);
}

bool artifactsEnabled()
{
    return qEnvironmentVariable("TOLM_TEST_ARTIFACTS") == QLatin1String("1");
}

QString artifactPath(const QString &name)
{
    QDir dir(QStringLiteral(TOLM_BUILD_DIR));
    dir.mkpath(QStringLiteral("test-artifacts"));
    return dir.filePath(QStringLiteral("test-artifacts/") + name);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}
}
