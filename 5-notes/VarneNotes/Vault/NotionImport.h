#pragma once

#include "VarneCore/Markdown/MarkdownTable.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Turns the material of a Notion export (names with an id appended, pages with a title and
// property lines, links to exported files, CSV databases) into vault material.
namespace NotionImport {

// What a name that would clean to nothing, "." or ".." is given instead, so that no cleaned
// path can climb out of its folder.
inline const QString untitled = QStringLiteral("Untitled");

// The name without its extension and without the trailing id ("Plan 0123…cdef.md" -> "Plan").
QString cleanName(QStringView name);
// Every "/"-separated component cleaned, empty ones dropped; only the last loses its extension.
QString cleanPath(QStringView path);

struct Page {
    QMap<QString, QString> frontmatter;
    QString body;
};
// The title heading and the property lines under it taken off the top of the page.
Page extractProperties(QStringView text);

// Markdown links to exported files rewritten as wiki links and embeds.
QString rewriteLinks(QStringView text);

QList<QStringList> parseCSV(QStringView text);
// The CSV as a table whose first row is the header; none without a header.
std::optional<MarkdownTable> tableFromCSV(QStringView text);

} // namespace NotionImport
