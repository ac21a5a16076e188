#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "TestSupport.h"

// Reads a PDF back through poppler's command-line tools.
struct PdfProbe {
    QTemporaryDir folder;
    QString file;

    explicit PdfProbe(const QByteArray &bytes)
    {
        file = folder.filePath(QStringLiteral("probe.pdf"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
    }

    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // The text of one page (from 1), or of all pages.
    QString text(int page = 0) const
    {
        QStringList arguments;
        if (page > 0)
            arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
        arguments << QStringLiteral("-layout") << file << QStringLiteral("-");
        return run(QStringLiteral("pdftotext"), arguments);
    }

    QString info(const QString &field) const
    {
        for (const QString &line : run(QStringLiteral("pdfinfo"), {file}).split(u'\n')) {
            if (line.startsWith(field + u':'))
                return line.mid(field.size() + 1).trimmed();
        }
        return {};
    }

    int pages() const { return info(QStringLiteral("Pages")).toInt(); }

    // How many pictures the pages draw (pdfimages' list, soft masks left out).
    int pictures() const
    {
        int count = 0;
        const QStringList lines = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file}).split(u'\n');
        for (qsizetype i = 2; i < lines.size(); ++i) {
            const QStringList fields = lines[i].simplified().split(u' ');
            if (fields.size() > 2 && fields[2] == u"image")
                ++count;
        }
        return count;
    }

    // The last non-empty line of a page: its footer.
    QString footer(int page) const
    {
        QStringList lines = text(page).split(u'\n', Qt::SkipEmptyParts);
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        return lines.isEmpty() ? QString() : lines.last().trimmed();
    }
};

// Writes the PDF's pages as PNG files for a person to look at when TOLM_TEST_ARTIFACTS=1.
inline void savePdfPages(const PdfProbe &probe, const QString &name)
{
    if (!TestSupport::artifactsEnabled())
        return;
    PdfProbe::run(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), probe.file,
                   TestSupport::artifactPath(name)});
}
