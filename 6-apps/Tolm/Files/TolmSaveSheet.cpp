/*
 * Settles the type and name a document is saved under, and asks about unsaved edits.
 * adoptDefaultFormat() sets an untitled document's type, unless a mark on the document says that
 * it was already chosen. destination() adjusts a chosen path, taking the name from
 * correctedFilename() and asking the disk whether that name can be used; it writes nothing itself.
 */
#include "Tolm/Files/TolmSaveSheet.h"

#include "Platform/Paths.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Files/TolmSaveFormat.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <sys/stat.h>
#include <unistd.h>

namespace TolmSaveSheet {

std::optional<QString> fileExtension(const QString &type)
{
    if (type == TolmSaveFormat::markdownType)
        return QStringLiteral("md");
    if (type == TolmSaveFormat::plainTextType)
        return QStringLiteral("txt");
    return std::nullopt;
}

QString correctedFilename(const QString &name, const std::optional<QString> &chosenType)
{
    if (!chosenType || *chosenType != TolmSaveFormat::markdownType)
        return name;
    // "Notes.TXT" goes on to become "Notes.md"; "Notes.txt.bak" stays as it is.
    if (Paths::pathExtension(name).toLower() != QLatin1String("txt"))
        return name;
    const QString stem = Paths::deletingPathExtension(name);
    // Without a stem the result would be a bare ".md", a hidden file.
    if (stem.isEmpty())
        return name;
    return stem + QStringLiteral(".md");
}

void adoptDefaultFormat(TolmDocumentObject &document)
{
    if (!document.isUntitled())
        return;
    if (document.property(keepsChosenTypeKey).toBool()) {
        // An invalid QVariant removes the property, so the mark holds for one call and the next
        // one takes the default format.
        document.setProperty(keepsChosenTypeKey, QVariant());
        return;
    }
    document.setFileType(TolmSaveFormat::current().contentType());
}

QString destination(const TolmDocumentObject &document, const QString &path, const QString &type)
{
    // Without this, a document living in "notes.txt" but typed as Markdown would be written to
    // "notes.md" by an ordinary save, leaving its own file behind.
    if (!document.isUntitled() && Paths::standardized(path) == Paths::standardized(document.filePath()))
        return path;
    const QString name = Paths::lastPathComponent(path);
    const QString corrected = correctedFilename(name, type);
    if (corrected == name)
        return path;
    const QString folder = Paths::deletingLastPathComponent(path);
    const QString candidate = Paths::appendingPathComponent(folder, corrected);
    struct stat info;
    if (::lstat(QFile::encodeName(candidate).constData(), &info) == 0)
        return path; // never overwrite an existing file by the correction
    // Creating a new entry needs write permission on the folder; without it the path the writer
    // picked is kept.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return path;
    return candidate;
}

TolmDocumentController::CloseAnswer askToSaveChanges(QWidget *window, const QString &name, bool panelMayFollow)
{
    QMessageBox box(window);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(name);
    box.setText(QStringLiteral("Do you want to save the changes made to the document \u201C%1\u201D?").arg(name));
    box.setInformativeText(QStringLiteral("Your changes will be lost if you don\u2019t save them."));
    // Each answer has its letter: Alt+S, Alt+D; Escape cancels.
    QPushButton *save =
        box.addButton(panelMayFollow ? QStringLiteral("&Save\u2026") : QStringLiteral("&Save"), QMessageBox::AcceptRole);
    QPushButton *dontSave = box.addButton(QStringLiteral("&Don\u2019t Save"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("&Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return TolmDocumentController::CloseAnswer::save;
    if (box.clickedButton() == dontSave)
        return TolmDocumentController::CloseAnswer::dontSave;
    // Whatever is not clearly Save or Don't Save counts as Cancel, so edits are not dropped by
    // default.
    return TolmDocumentController::CloseAnswer::cancel;
}

}
