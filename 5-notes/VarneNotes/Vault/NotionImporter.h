#pragma once

#include <QString>
#include <QStringList>

#include <expected>

// Copies an unpacked Notion export into a vault folder: pages become notes with front matter,
// databases notes holding a table, other files are copied, and the ids leave every name.
namespace NotionImporter {

struct Report {
    qint64 notes = 0;
    qint64 tables = 0;
    qint64 attachments = 0;
    QStringList skipped; // export-relative paths of files not imported

    QString summary() const;
    bool operator==(const Report &) const = default;
};

// A missing export gives the empty report. Fails when the destination lies inside the export,
// or a folder cannot be created or a note cannot be written; what was written stays.
std::expected<Report, QString> run(const QString &source, const QString &destination);

} // namespace NotionImporter
