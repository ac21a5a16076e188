/*
 * Helpers for checking SVG output: one hands the text to the external xmllint, the other puts the
 * C library into a locale with a decimal comma, so that number formatting that depends on the
 * locale shows up. The locale is looked for on the system first and compiled with localedef only
 * when none works.
 */
#include "SvgCheck.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>

bool isWellFormedXml(const QString &svg, QString *error)
{
    QTemporaryFile file(QDir::tempPath() + u"/svg-XXXXXX.svg"_qs);
    if (!file.open())
        return false;
    file.write(svg.toUtf8());
    // Closing writes out what is buffered; the file stays on disk until the object goes, so
    // xmllint can read it by name.
    file.close();
    QProcess xmllint;
    xmllint.start(u"xmllint"_qs, {u"--noout"_qs, file.fileName()});
    if (!xmllint.waitForFinished(30000))
        return false;
    if (error)
        *error = QString::fromLocal8Bit(xmllint.readAllStandardError());
    return xmllint.exitStatus() == QProcess::NormalExit && xmllint.exitCode() == 0;
}

namespace {

// Asks the C library for its actual output, since a locale name being accepted does not prove that
// the comma is in use.
bool usesDecimalComma()
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
    return std::strcmp(buffer, "1,5") == 0;
}

// A German locale compiled once per run into a private folder, for systems that ship none.
QString compiledLocaleFolder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    // Remembers failures too: without localedef, or after a failed compile, later calls return an
    // empty path at once.
    static bool tried = false;
    if (!tried) {
        tried = true;
        const QString localedef = QStandardPaths::findExecutable(u"localedef"_qs);
        if (!localedef.isEmpty()) {
            auto made = std::make_unique<QTemporaryDir>();
            QProcess process;
            process.start(localedef, {u"-i"_qs, u"de_DE"_qs, u"-f"_qs, u"UTF-8"_qs,
                                      made->filePath(u"de_DE.UTF-8"_qs)});
            // The finished folder decides, not the exit code.
            if (process.waitForFinished(60000) && QFile::exists(made->filePath(u"de_DE.UTF-8"_qs)))
                folder = std::move(made);
        }
    }
    return folder ? folder->path() : QString();
}

} // namespace

GermanNumbers::GermanNumbers()
{
    // Copied at once, because later setlocale calls may overwrite the returned string.
    m_previous = QString::fromLatin1(std::setlocale(LC_ALL, nullptr));
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name) && usesDecimalComma()) {
            m_active = true;
            return;
        }
    }
    const QString folder = compiledLocaleFolder();
    if (folder.isEmpty())
        return;
    // The C library looks in LOCPATH for locales, so it must be set before the next setlocale.
    qputenv("LOCPATH", QFile::encodeName(folder));
    m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") && usesDecimalComma();
}

GermanNumbers::~GermanNumbers()
{
    std::setlocale(LC_ALL, m_previous.toLatin1().constData());
    qunsetenv("LOCPATH");
}
