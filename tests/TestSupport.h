#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <functional>

namespace TestSupport {
// The repository's folder, for fixtures kept beside the tests.
QString sourcePath(const QString &relative);
// Writes a PNG or other artifact for a person to look at when TOLM_TEST_ARTIFACTS=1.
bool artifactsEnabled();
QString artifactPath(const QString &name);
// Replaces a file's contents in place (truncating); false when it cannot be opened.
bool writeFile(const QString &path, const QByteArray &bytes);
// A file's contents; empty when it cannot be read.
QByteArray readFile(const QString &path);
// Runs the event loop until pred() holds or timeoutMs passes; answers pred().
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 5000);
}
