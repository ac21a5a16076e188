#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// Names and links of files copied into a vault as attachments.
namespace AttachmentImport {

// Whether something (a file, a folder, a link, even a dangling one) has the path.
bool entryExists(const QString &path);

// How many names destination() and the folder importers try before giving up.
inline constexpr int maxNameTries = 10000;
// The name a file is stored under at the given try (0 first): the name itself, then
// "<base> 2.<ext>", "<base> 3.<ext>", …; the extension is kept off when there is none.
QString numberedName(const QString &fileName, int attempt);

// The path in the folder under which to store a file: its own name when free, else
// "<base> 2.<ext>", "<base> 3.<ext>", …. Only the last component of the name counts; "", "."
// and ".." name no file. None when no free name turns up within 10,000 tries.
std::optional<QString> destination(const QString &filename, const QString &folder,
                                   const std::function<bool(const QString &)> &exists = entryExists);
// "<prefix> yyyy-MM-dd at HH.mm.ss.<extension>" in the given zone, digits and words fixed.
QString name(const QString &prefix, const QDateTime &moment, const QString &extension,
             const QString &timeZone = QString());
// The Markdown that links the file into a note (a picture embed for pictures).
QString markdown(const QString &folderName, const QString &filename, const std::optional<QString> &label);

} // namespace AttachmentImport

// Where the file behind an attachment reference of a note may lie.
namespace AttachmentPath {

inline const QString defaultFolder = QStringLiteral("attachments");

// The places to try in order: below the vault root, below its attachments folder, below the
// note's folder. Web and data addresses have none, and places outside the vault are left out.
QStringList candidates(const QString &reference, const QString &vaultRoot, const std::optional<QString> &noteFolder,
                       const QString &attachmentsFolder);
// The first candidate that is a regular file inside the vault (links resolved) and that the
// test accepts.
std::optional<QString> resolve(const QString &reference, const QString &vaultRoot,
                               const std::optional<QString> &noteFolder, const QString &attachmentsFolder,
                               const std::function<bool(const QString &)> &exists);

} // namespace AttachmentPath
