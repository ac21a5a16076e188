/*
 * Keeps the list of folders the user has granted and asks for another one when a file can't be
 * read. A request goes to the chooser, which answers later through a callback; the chosen folder
 * is then remembered, the generation raised, and the file probed to tell the caller whether it
 * opens now. The list is loaded from the defaults on construction and written back when it
 * changes.
 */
#include "Tolm/TolmFolderAccess.h"

#include "Tolm/TolmFileProbe.h"

#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace {

// The platform's folder dialog: folders only, one at a time, as a window-modal sheet over the
// given window or free-standing.
void askWithDialog(const TolmFolderAccess::Question &question, std::function<void(std::optional<QString>)> answer)
{
    auto *dialog = new QFileDialog(question.window, question.message, question.suggestedFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setLabelText(QFileDialog::Accept, question.prompt);
    // Shared by the copies of the handler, so that a second finished signal can't answer again.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer, answered](int result) {
        if (*answered)
            return;
        *answered = true;
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            answer(chosen.first());
        else
            answer(std::nullopt);
    });
    // Both branches return at once; the answer arrives later from the event loop.
    if (question.window)
        dialog->open(); // a sheet: modal to its window only
    else
        dialog->show();
}

// canonicalFilePath() is empty for a path that doesn't exist, so the standardized path stands in
// for it.
QString resolvedPath(const QString &path)
{
    const QString standardized = Paths::standardized(path);
    const QString canonical = QFileInfo(standardized).canonicalFilePath();
    return canonical.isEmpty() ? standardized : canonical;
}

} // namespace

TolmFolderAccess &TolmFolderAccess::shared()
{
    // Created on first use and never deleted, so the reference stays valid while the application
    // shuts down.
    static TolmFolderAccess *store = new TolmFolderAccess(UserDefaults::standard());
    return *store;
}

TolmFolderAccess::TolmFolderAccess(UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_chooser(askWithDialog)
{
    restore();
}

void TolmFolderAccess::setFolderChooser(FolderChooser chooser)
{
    m_chooser = chooser ? std::move(chooser) : FolderChooser(askWithDialog);
}

void TolmFolderAccess::restore()
{
    const std::optional<QVariantList> stored = m_defaults.arrayValue(key);
    if (!stored || stored->isEmpty())
        return;
    // All entries are checked before any is taken: one that isn't a string leaves the list empty
    // and the stored value as it was.
    for (const QVariant &value : *stored) {
        if (value.typeId() != QMetaType::QString)
            return;
    }
    bool rewrite = false;
    for (const QVariant &value : *stored) {
        const QString folder = value.toString();
        // A grant whose folder is gone no longer resolves.
        if (!QFileInfo(folder).isDir()) {
            rewrite = true;
            continue;
        }
        // Drops duplicates and whatever exceeds maxFolders. Stored A, B, A gives A, B, and the
        // shorter list is written back.
        if (!m_folders.contains(folder) && m_folders.size() < maxFolders)
            m_folders.append(folder);
        else
            rewrite = true;
    }
    if (rewrite)
        save();
}

void TolmFolderAccess::save()
{
    m_defaults.setValue(key, QVariant(m_folders));
}

void TolmFolderAccess::raiseGeneration()
{
    // Raised before the signal, so that slots reading generation() see the new value.
    ++m_generation;
    emit generationChanged();
}

void TolmFolderAccess::remember(const QString &folder)
{
    const QString standardized = Paths::standardized(folder);
    // A known folder keeps its place and nothing is saved, but the generation still rises so that
    // views try their files again.
    if (m_folders.contains(standardized)) {
        raiseGeneration();
        return;
    }
    m_folders.append(standardized);
    // The oldest grant goes first: with 24 folders kept, a 25th pushes out the one at the front.
    while (m_folders.size() > maxFolders)
        m_folders.removeFirst();
    save();
    raiseGeneration();
}

void TolmFolderAccess::requestFolder(const QString &filePath, std::function<void(bool)> completion)
{
    const QString suggested = Paths::deletingLastPathComponent(filePath);
    QWidget *window = QApplication::activeWindow();
    // Without an active window, the first visible top-level window that isn't a popup is used. If
    // there is none, the pointer stays null and the panel stands free.
    if (!window) {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->isWindow() && !top->windowFlags().testFlag(Qt::Popup)) {
                window = top;
                break;
            }
        }
    }
    const Question question{suggested, QStringLiteral("Allow Access"), message(suggested), window};
    // The answer may come after this object is gone; the caller then still gets its completion,
    // with false.
    QPointer<TolmFolderAccess> self(this);
    m_chooser(question, [self, filePath, completion](std::optional<QString> chosen) {
        if (!self || !chosen || chosen->isEmpty()) {
            completion(false);
            return;
        }
        // Remembered before the probe, so generationChanged is emitted before completion runs. The
        // folder is kept even when it doesn't contain the file.
        self->remember(*chosen);
        bool readable = false;
        if (folderCovers(*chosen, filePath))
            readable = TolmFileProbe::probe(filePath).error == 0;
        completion(readable);
    });
}

bool TolmFolderAccess::folderCovers(const QString &folder, const QString &file)
{
    QString folderPath = resolvedPath(folder);
    const QString filePath = resolvedPath(file);
    if (folderPath == filePath)
        return true;
    // The slash makes the prefix end at a folder boundary: "/home/doc" becomes "/home/doc/", which
    // "/home/docs/a.png" doesn't start with. The root already ends in one.
    if (!folderPath.endsWith(u'/'))
        folderPath.append(u'/');
    return filePath.startsWith(folderPath);
}

QString TolmFolderAccess::message(const QString &folder)
{
    return QStringLiteral("This document refers to files in “") + Paths::lastPathComponent(folder)
        + QStringLiteral("”. ") + QStringLiteral("Tolm can open them once you allow access to that folder. ")
        + QStringLiteral("Choose it, or a folder that contains it.");
}
