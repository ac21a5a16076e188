#pragma once

#include <QMap>
#include <QString>

#include <optional>

// One note as a complete, self-contained HTML page: its title as the heading, its properties as
// a definition list and its body rendered, with diagrams as inline SVG, math and local pictures
// embedded as data, one inline stylesheet for light, dark and print. Library code of the notes
// core; the application's own export is TolmExport.
namespace NoteHTMLDocument {

QString html(const QString &title, const QMap<QString, QString> &frontmatter, const QString &body,
             const QString &noteFolder, const std::optional<QString> &vaultRoot);

// The picture file an address names: the note folder, then the vault root and its
// "attachments" folder; never a web address, and never a file outside the vault (or outside
// the note's folder when there is no vault), links resolved.
std::optional<QString> resolveImage(const QString &path, const QString &noteFolder,
                                    const std::optional<QString> &vaultRoot);
QString mimeType(const QString &extension);
QString stylesheet();

} // namespace NoteHTMLDocument
