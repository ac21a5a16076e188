/*
 * Keeps the list of open documents with their windows, and carries them from opening to closing or
 * to the end of the session. Opening and creating both end in adopt, which registers the document
 * and shows its window; closing ends in forget, which takes it out and schedules its deletion.
 * Paths are compared by the file they resolve to, so that one file has one document. Questions to
 * the user go through the functions in m_prompts, which the constructor fills with the dialogs
 * defined first. The recent list lives in the user defaults and is read afresh for each change.
 */
#include "Tolm/Files/TolmDocumentController.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Tolm/Files/TolmConflictCopies.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Files/TolmOutsideChanges.h"
#include "VarneCore/Support/VarneSupportDirectory.h"
#include "Tolm/Files/TolmSaveFormat.h"
#include "Tolm/Files/TolmSaveSheet.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QWidget>

namespace {

// Files are the same document when they resolve to the same file.
QString identity(const QString &path)
{
    // canonicalFilePath resolves links but is empty for a file that does not exist. The tidied
    // absolute path then stands in, so a document whose file was deleted can still be found by its
    // path.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? Paths::standardized(QFileInfo(path).absoluteFilePath()) : canonical;
}

QString typeForPath(const QString &path)
{
    // Any other extension, or none at all, counts as Markdown.
    const QString extension = Paths::pathExtension(path).toLower();
    if (extension == QLatin1String("txt") || extension == QLatin1String("text"))
        return TolmSaveFormat::plainTextType;
    return TolmSaveFormat::markdownType;
}

QString quoted(const QString &name)
{
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

TolmDocumentController::CloseAnswer askCloseUnsaved(TolmDocumentObject &document, QWidget *window)
{
    return TolmSaveSheet::askToSaveChanges(window, document.displayName(), true);
}

bool askSaveOverChangedFile(TolmDocumentObject &document, QWidget *window)
{
    QMessageBox box(window);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(document.displayName());
    box.setText(QStringLiteral("The file %1 has been changed by another application since you opened or saved it.")
                    .arg(quoted(document.displayName())));
    box.setInformativeText(QStringLiteral("Do you want to save your version anyway? The other version will be replaced."));
    QPushButton *anyway = box.addButton(QStringLiteral("Save Anyway"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so a Return or Escape pressed in haste
    // leaves the other version in place.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // Comparing the button itself means that anything but a click on Save Anyway, such as closing
    // the box, counts as no.
    return box.clickedButton() == anyway;
}

bool askSaveLockedFile(TolmDocumentObject &document, QWidget *window)
{
    QMessageBox box(window);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(document.displayName());
    box.setText(QStringLiteral("The file %1 is locked.").arg(quoted(document.displayName())));
    box.setInformativeText(QStringLiteral("Do you want to unlock it and save your changes? To keep the file as it is, "
                                          "use Save As\u2026 instead."));
    QPushButton *unlock = box.addButton(QStringLiteral("Unlock and Save"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // This gives the answer alone; unlocking and saving are left to the caller.
    return box.clickedButton() == unlock;
}

// Whether to replace the existing file at `path`; the question says when a window has it open.
bool askReplace(const QString &path, bool openElsewhere, QWidget *parent)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("Save As"));
    const TolmDocumentController::ReplaceQuestion question = TolmDocumentController::replaceQuestion(path, openElsewhere);
    box.setText(question.text);
    box.setInformativeText(question.detail);
    QPushButton *replace = box.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == replace;
}

std::optional<QString> askSaveLocation(const TolmDocumentController &controller, TolmDocumentObject &document,
                                       QWidget *window)
{
    const QString markdownFilter = QStringLiteral("Markdown (*.md)");
    const QString textFilter = QStringLiteral("Plain text (*.txt)");
    // The document's present type picks the filter, the default suffix and the extension of the
    // suggested name, so the three agree when the dialog appears.
    const bool text = document.fileType() == TolmSaveFormat::plainTextType;
    QFileDialog dialog(window);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Asked below, of the name the file gets, and saying when another window has it open.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters({markdownFilter, textFilter});
    dialog.selectNameFilter(text ? textFilter : markdownFilter);
    dialog.setDefaultSuffix(text ? QStringLiteral("txt") : QStringLiteral("md"));
    // QFileDialog does not change its default suffix with the filter. Without this, a bare name
    // typed after switching to plain text would still get "md".
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, textFilter](const QString &filter) {
        dialog.setDefaultSuffix(filter == textFilter ? QStringLiteral("txt") : QStringLiteral("md"));
    });
    // A document with a file starts in its folder under its own name; the format's extension
    // replaces the name's own rather than joining it (notes.md, not notes.md.md).
    const bool hasFile = !document.isUntitled();
    dialog.setWindowTitle(QStringLiteral("Save As"));
    dialog.setDirectory(hasFile ? Paths::deletingLastPathComponent(document.filePath())
                                : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString name = hasFile ? Paths::deletingPathExtension(document.displayName()) : document.displayName();
    dialog.selectFile(name + (text ? QStringLiteral(".txt") : QStringLiteral(".md")));
    // Declining to replace a file brings the same dialog back for another choice. Cancelling the
    // dialog is the way out without a path.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        // The chosen type decides the extension: a ".txt" name confirmed as Markdown is saved as ".md".
        const QString chosenType =
            dialog.selectedNameFilter() == textFilter ? TolmSaveFormat::plainTextType : TolmSaveFormat::markdownType;
        const QString chosen = dialog.selectedFiles().constFirst();
        const QString path = Paths::appendingPathComponent(
            Paths::deletingLastPathComponent(chosen),
            TolmSaveSheet::correctedFilename(Paths::lastPathComponent(chosen), chosenType));
        // From here on the corrected path counts, not the name as typed: the search for an open
        // document, the check for an existing file and the question all concern the file that
        // would be written.
        const TolmDocumentObject *open = controller.documentForPath(path);
        const bool own = !document.isUntitled() && open == &document;
        // Saving over the document's own file needs no question, nor does a name not in use.
        // Otherwise askReplace decides, told whether another document has the file open.
        if (own || !QFileInfo::exists(path) || askReplace(path, open && open != &document, window)) {
            // The type changes once the location is settled, so a cancelled dialog leaves the
            // document as it was.
            document.setFileType(chosenType);
            return path;
        }
    }
}

void showError(const QString &message, QWidget *window)
{
    QMessageBox box(window);
    box.setIcon(QMessageBox::Critical);
    box.setWindowTitle(QStringLiteral("Tolm"));
    box.setText(message);
    box.addButton(QMessageBox::Ok);
    box.exec();
}

} // namespace

TolmDocumentController::ReplaceQuestion TolmDocumentController::replaceQuestion(const QString &path,
                                                                                bool openElsewhere)
{
    const QString name = quoted(Paths::lastPathComponent(path));
    if (openElsewhere)
        return {QStringLiteral("%1 is open in another window. Do you want to replace it?").arg(name),
                QStringLiteral("That window\u2019s text is kept among the file\u2019s other versions, and the window "
                               "closes.")};
    return {QStringLiteral("%1 already exists. Do you want to replace it?").arg(name),
            QStringLiteral("Replacing it will overwrite its current contents.")};
}

TolmDocumentController &TolmDocumentController::shared()
{
    // Lives as long as the process: documents and windows refer to it until the very end.
    static auto *instance = new TolmDocumentController;
    return *instance;
}

TolmDocumentController::TolmDocumentController(QObject *parent) : QObject(parent)
{
    m_prompts.closeUnsaved = askCloseUnsaved;
    m_prompts.saveOverChangedFile = askSaveOverChangedFile;
    m_prompts.saveLockedFile = askSaveLockedFile;
    // Unlike the other prompts this one needs the controller, to find out whether the chosen file
    // is open in another window.
    m_prompts.saveLocation = [this](TolmDocumentObject &document, QWidget *window) {
        return askSaveLocation(*this, document, window);
    };
    m_prompts.presentError = showError;
}

TolmDocumentController::~TolmDocumentController()
{
    // A document destroyed earlier reads as null through its QPointer, and deleting null does
    // nothing.
    for (const QPointer<TolmDocumentObject> &document : std::as_const(m_documents))
        delete document.data();
}

QList<TolmDocumentObject *> TolmDocumentController::documents() const
{
    // The result is a separate list, so callers such as closeAll can walk it while forget takes
    // documents out of m_documents. Documents already destroyed are left out.
    QList<TolmDocumentObject *> result;
    for (const QPointer<TolmDocumentObject> &document : m_documents) {
        if (document)
            result.append(document);
    }
    return result;
}

TolmDocumentObject *TolmDocumentController::documentForPath(const QString &path) const
{
    // Both sides go through identity, so a link and its target find the same document. Untitled
    // documents have no file to compare and are passed over.
    const QString wanted = identity(path);
    for (TolmDocumentObject *document : documents()) {
        if (!document->isUntitled() && identity(document->filePath()) == wanted)
            return document;
    }
    return nullptr;
}

std::expected<TolmDocumentObject *, TolmDocument::Error> TolmDocumentController::openDocument(const QString &path,
                                                                                            bool display)
{
    const QString absolute = Paths::standardized(QFileInfo(path).absoluteFilePath());
    // A file already open is not read again, so edits in its window stay as they are. This way out
    // leaves the recent list unchanged.
    if (TolmDocumentObject *open = documentForPath(absolute)) {
        if (display)
            showWindow(open);
        return open;
    }
    QByteArray bytes;
    std::expected<TolmDocument, TolmDocument::Error> read = TolmDocument::read(absolute, &bytes);
    // A failed read returns before anything is created or recorded: no document, no recent entry.
    if (!read)
        return std::unexpected(read.error());
    // What saves of the file that never finished left beside it goes.
    Files::removeStaleTemporaries(absolute);
    // The document gets the bytes exactly as read along with the decoded text.
    auto *document = new TolmDocumentObject(std::move(*read), absolute, typeForPath(absolute), this, bytes);
    noteNewRecentDocument(absolute);
    return adopt(document, display);
}

TolmDocumentObject *TolmDocumentController::openDocumentPresentingErrors(const QString &path, bool display)
{
    std::expected<TolmDocumentObject *, TolmDocument::Error> opened = openDocument(path, display);
    if (!opened) {
        // The error is shown here, so a null result needs no further message from the caller.
        presentError(opened.error().message());
        return nullptr;
    }
    return *opened;
}

TolmDocumentObject *TolmDocumentController::newDocument(bool display)
{
    // The name is chosen before adopt lists the document, so the new document does not count among
    // the names taken.
    auto *document = new TolmDocumentObject(TolmDocument{}, QString(), TolmSaveFormat::current().contentType(), this);
    document->setUntitledName(nextUntitledName());
    return adopt(document, display);
}

QStringList TolmDocumentController::recentDocumentPaths() const
{
    QStringList paths;
    // The stored value may hold anything: entries that are not strings, empty paths and repeats
    // are skipped and do not count towards the maximum. For a repeated path, the first place wins.
    for (const QVariant &entry : UserDefaults::standard().arrayValue(recentDocumentsKey).value_or(QVariantList())) {
        if (entry.typeId() != QMetaType::QString)
            continue;
        const QString path = entry.toString();
        if (!path.isEmpty() && !paths.contains(path))
            paths.append(path);
        if (paths.size() == maximumRecentDocuments)
            break;
    }
    return paths;
}

void TolmDocumentController::noteNewRecentDocument(const QString &path)
{
    // Taking the path out first moves a known file to the front instead of listing it twice:
    // noting c in a, b, c gives c, a, b.
    QStringList paths = recentDocumentPaths();
    paths.removeAll(path);
    paths.prepend(path);
    storeRecentDocuments(paths);
}

void TolmDocumentController::moveRecentDocument(const QString &oldPath, const QString &newPath)
{
    QStringList paths = recentDocumentPaths();
    // A renamed file keeps its place in the list. One that is not listed is added at the front
    // like a newly opened file.
    const qsizetype at = paths.indexOf(oldPath);
    if (at < 0) {
        noteNewRecentDocument(newPath);
        return;
    }
    paths[at] = newPath;
    // The new path may have been listed already, and the first of the two is kept: moving c to a
    // in a, b, c gives a, b, a and then a, b. There are at most two, because recentDocumentPaths
    // returns no repeats.
    paths.removeIf([&, first = true](const QString &path) mutable {
        if (path != newPath)
            return false;
        const bool duplicate = !first;
        first = false;
        return duplicate;
    });
    storeRecentDocuments(paths);
}

void TolmDocumentController::forgetRecentDocument(const QString &path)
{
    QStringList paths = recentDocumentPaths();
    // Nothing is stored and no signal is sent when the path was not in the list.
    if (paths.removeAll(path) > 0)
        storeRecentDocuments(paths);
}

void TolmDocumentController::storeRecentDocuments(QStringList paths)
{
    // The newest path stands first, so the entries dropped from the end are the oldest.
    while (paths.size() > maximumRecentDocuments)
        paths.removeLast();
    QVariantList stored;
    for (const QString &entry : paths)
        stored.append(entry);
    UserDefaults::standard().setValue(recentDocumentsKey, stored);
    emit recentDocumentsChanged();
}

void TolmDocumentController::clearRecentDocuments()
{
    UserDefaults::standard().remove(recentDocumentsKey);
    emit recentDocumentsChanged();
}

void TolmDocumentController::setWindowFactory(WindowFactory factory)
{
    // This makes no windows for documents already open. Until a factory is set, showWindow returns
    // without showing anything; once it is, the next call for such a document can make its window.
    m_windowFactory = std::move(factory);
}

QWidget *TolmDocumentController::windowFor(const TolmDocumentObject *document) const
{
    return m_windows.value(document);
}

bool TolmDocumentController::closeDocument(TolmDocumentObject *document)
{
    // Looking for the pointer in the list does not touch the object, so a document that was
    // already forgotten counts as closed.
    if (!document || !documents().contains(document))
        return true;
    // With a window, the window's own answer to close() is the result. Without one,
    // windowShouldClose is asked directly.
    if (QWidget *window = windowFor(document))
        return window->close();
    if (!windowShouldClose(document))
        return false;
    return true;
}

bool TolmDocumentController::windowShouldClose(TolmDocumentObject *document)
{
    if (!document || !documents().contains(document))
        return true;
    // A refusal leaves the document listed and its window in place.
    if (!document->canClose())
        return false;
    // noteClosed comes while the document is still registered; forget then takes it out and
    // schedules its deletion.
    document->noteClosed();
    forget(document);
    return true;
}

bool TolmDocumentController::closeAll()
{
    // The first refusal stops the round. Documents closed before it stay closed, and the rest are
    // not asked.
    for (TolmDocumentObject *document : documents()) {
        if (!closeDocument(document))
            return false;
    }
    return true;
}

void TolmDocumentController::setAutosaveLongestWaitMs(int ms)
{
    m_autosaveLongestWaitMs = ms;
    for (TolmDocumentObject *document : documents())
        document->limitLongestWait(ms);
}

void TolmDocumentController::autosaveAll()
{
    for (TolmDocumentObject *document : documents())
        document->autosave();
}

std::optional<QString> TolmDocumentController::unsavedFolder()
{
    const std::optional<QString> support = VarneSupportDirectory::varneFolder();
    if (!support)
        return std::nullopt;
    // This builds the path and does not create the folder.
    return *support + QStringLiteral("/unsaved");
}

TolmSessionEnd::Report TolmDocumentController::endSession()
{
    TolmSessionEnd::Report report;
    // Taken once, so that all copies made in this round carry the same time.
    const QDateTime now = QDateTime::currentDateTime();
    for (TolmDocumentObject *document : documents()) {
        if (!document->isEdited())
            continue;
        TolmSessionEnd::Kept kept;
        // The order matters: autosave runs just for a document that has a file and whose autosave
        // is not held, and its success means the text is in that file. In every other case a copy
        // has to hold the text.
        if (!document->isUntitled() && !document->isAutosaveHeld() && document->autosave()) {
            kept = {document->displayName(), document->filePath(), true, {}};
        } else if (const QString copy = document->titledTextCopy(); !copy.isEmpty()) {
            // Kept there already: the copy the window named serves, rather than another.
            kept = {document->displayName(), copy, false, {}};
        } else {
            // With no file to write to and no copy yet, the text is kept aside. An empty path in
            // the result means that it was not kept, and then leaveUntitledCopy is not called.
            kept = TolmSessionEnd::keepAside(document->snapshot(), now);
            if (document->isUntitled() && !kept.path.isEmpty())
                document->leaveUntitledCopy();
        }
        // Offered at the next start, a titled document's copy as an untitled one's.
        if (!kept.inFile && !kept.path.isEmpty())
            noteNewRecentDocument(kept.path);
        // Every edited document gets an entry, including one whose text could not be kept, which
        // shows as an empty path.
        report.texts << kept;
        // The document stops counting as edited once its text is stored somewhere. If that failed,
        // it stays edited.
        if (!kept.path.isEmpty())
            document->clearChangeCount();
    }
    return report;
}

void TolmDocumentController::presentError(const QString &message, QWidget *window)
{
    // The function may be empty, in which case the message is not shown.
    if (m_prompts.presentError)
        m_prompts.presentError(message, window);
}

QString TolmDocumentController::nextUntitledName() const
{
    QStringList taken;
    for (TolmDocumentObject *document : documents()) {
        // Names of documents with files do not count, so a saved file called "Untitled" does not
        // block the name.
        if (document->isUntitled())
            taken.append(document->displayName());
    }
    // Finds the lowest free number: with "Untitled" and "Untitled 3" in use the answer is
    // "Untitled 2". The names taken are finite, so the loop ends.
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? QStringLiteral("Untitled") : QStringLiteral("Untitled %1").arg(n);
        if (!taken.contains(name))
            return name;
    }
}

TolmDocumentObject *TolmDocumentController::adopt(TolmDocumentObject *document, bool display)
{
    // The document is listed and connected before the signal and the window, so that listeners and
    // the window factory already find it among documents().
    m_documents.append(document);
    connect(document, &TolmDocumentObject::aboutToWrite, this, &TolmDocumentController::documentAboutToWrite);
    emit documentsChanged();
    if (display)
        showWindow(document);
    return document;
}

void TolmDocumentController::showWindow(TolmDocumentObject *document)
{
    QWidget *window = windowFor(document);
    // An existing window is reused. A factory that returns null leaves no entry, so the next call
    // tries again.
    if (!window && m_windowFactory) {
        window = m_windowFactory(document);
        if (window)
            m_windows.insert(document, window);
    }
    if (!window)
        return;
    // show() would leave a minimized window minimized; showNormal restores it. raise then puts it
    // above the others, and activateWindow asks for the keyboard focus.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void TolmDocumentController::forget(TolmDocumentObject *document)
{
    // Both tables are cleared before the signal, so listeners no longer find the document.
    // Deletion waits for the event loop, because the document or its window may still be running
    // the call that led here.
    m_documents.removeAll(document);
    m_windows.remove(document);
    emit documentsChanged();
    document->deleteLater();
}

// Defined here, beside the documents it walks, so the format itself stays a plain value.
void TolmSaveFormat::applyToUntitledDocuments()
{
    // Documents with a file keep their type. Untitled ones follow the new setting, and those that
    // already have the type are skipped so that setFileType runs just for a real change.
    const QString type = current().contentType();
    for (TolmDocumentObject *document : TolmDocumentController::shared().documents()) {
        if (!document->isUntitled())
            continue;
        if (document->fileType() == type)
            continue;
        document->setFileType(type);
    }
}
