/*
 * Chooses the format a save dialog opens on and gives the file name the matching extension.
 * makeSaveDialog() asks the two replaceable functions for the host's types, lets typeToOffer()
 * pick among the offered ones and passes the result to nameForType().
 */
#include "InterfaceKit/Window/SavePanelFormat.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

namespace OrvelKit::SavePanelFormat {

// Both functions are called without a check, so a replacement must be callable; it returns no
// value to state no type.
std::function<std::optional<QString>()> preferredNewDocumentType = [] { return std::optional<QString>(); };
std::function<std::optional<QString>()> createdType = [] { return std::optional<QString>(); };

namespace {
std::optional<QString> match(const std::optional<QString> &type, const QStringList &offered)
{
    if (!type)
        return std::nullopt;
    if (offered.contains(*type))
        return type;
    const QMimeDatabase database;
    const QMimeType wanted = database.mimeTypeForName(*type);
    // Unknown names all give an invalid type, and invalid types compare equal, so without this
    // check two unrelated unknown names would match.
    if (!wanted.isValid())
        return std::nullopt;
    for (const QString &candidate : offered)
        if (database.mimeTypeForName(candidate) == wanted)
            return candidate;
    return std::nullopt;
}
}

std::optional<QString> typeToOffer(const std::optional<QString> &fileType, bool isUntitled,
                                   const std::optional<QString> &defaultType,
                                   const std::optional<QString> &preferredNew, const QStringList &offered)
{
    // An untitled text/plain document, with text/plain as the default type, moves to a preferred
    // text/markdown if that is offered. Once it has a path it keeps text/plain.
    const bool newDocument = !fileType || (defaultType && *fileType == *defaultType) ||
                              (preferredNew && *fileType == *preferredNew);
    if (isUntitled && newDocument)
        if (const auto preferred = match(preferredNew, offered))
            return preferred;
    return match(fileType, offered);
}

QString nameForType(const QString &name, const QString &type)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForName(type);
    const QString extension = mime.isValid() ? mime.preferredSuffix() : QString();
    if (extension.isEmpty())
        return name;
    const QFileInfo info(name);
    // For Notes.txt and the suffix md, 9 - 3 - 1 = 5 characters are kept, which gives Notes.md. A
    // name such as .txt has no base and stays as it is.
    const QString base = info.suffix().isEmpty() ? name : name.left(name.size() - info.suffix().size() - 1);
    if (base.isEmpty() || info.suffix().toLower() == extension.toLower())
        return name;
    return base + u'.' + extension;
}

QFileDialog *makeSaveDialog(QWidget *parent, const Document &document, const QStringList &offered,
                            const QString &fileName)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QStringList types = offered.isEmpty() ? document.writableTypes : offered;
    dialog->setMimeTypeFilters(types);
    QString name = fileName;
    const auto type = typeToOffer(document.fileType, document.filePath.isEmpty(), createdType(),
                                  preferredNewDocumentType(), types);
    if (type && QMimeDatabase().mimeTypeForName(*type).isValid()) {
        dialog->selectMimeTypeFilter(*type);
        name = nameForType(name, *type);
        const QString suffix = QMimeDatabase().mimeTypeForName(*type).preferredSuffix();
        if (!suffix.isEmpty())
            dialog->setDefaultSuffix(suffix);
    }
    if (!name.isEmpty())
        dialog->selectFile(name);
    // The dialog is returned unopened; without a parent the caller has to delete it.
    return dialog;
}

}
