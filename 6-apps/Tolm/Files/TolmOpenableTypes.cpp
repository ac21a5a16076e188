/*
 * Turns one list of extensions into MIME type names and a file dialog filter, and shows a dialog
 * that uses the filter. The dialog works without blocking: chosen paths reach the caller's
 * function after it is accepted, and its folder is remembered for the next call.
 */
#include "Tolm/Files/TolmOpenableTypes.h"

#include <QFileDialog>
#include <QMimeDatabase>

namespace TolmOpenableTypes {

QStringList forOpenPanel()
{
    // The MIME database has no abstract "text" type above plain text, so the list starts with
    // plain text alone.
    QStringList types{QStringLiteral("text/plain")};
    const QMimeDatabase database;
    if (const QMimeType markdown = database.mimeTypeForName(QStringLiteral("text/markdown")); markdown.isValid())
        types.append(markdown.name());
    for (const QString &extension : extensions) {
        // Matching by extension alone looks at the name, so the made-up "file.md" need not exist.
        const QMimeType type =
            database.mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
        // An unknown extension yields the default type, which stands for arbitrary binary data and
        // would let in far too much.
        if (!type.isValid() || type.isDefault() || types.contains(type.name()))
            continue;
        types.append(type.name());
    }
    return types;
}

QStringList nameFilters()
{
    QStringList patterns;
    for (const QString &extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    // QFileDialog takes the patterns from the parentheses, separated by spaces, as in "(*.md
    // *.markdown)".
    return {QStringLiteral("Markdown and text files (%1)").arg(patterns.join(u' '))};
}

QFileDialog *showOpenPanel(const std::function<void(const QString &path)> &open, const QString &folder)
{
    // The folder the writer last opened from, for the next panel with no document to start by.
    static QString lastFolder;
    auto *panel = new QFileDialog(nullptr, QStringLiteral("Open"), folder.isEmpty() ? lastFolder : folder);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFiles);
    panel->setNameFilters(nameFilters());
    // open is captured by copy because the panel outlives this call.
    QObject::connect(panel, &QDialog::finished, panel, [panel, open](int result) {
        if (result != QDialog::Accepted)
            return;
        // Reached only on acceptance, so a cancelled panel leaves the remembered folder alone.
        lastFolder = panel->directory().absolutePath();
        for (const QString &path : panel->selectedFiles())
            open(path);
    });
    panel->show();
    panel->raise();
    panel->activateWindow();
    return panel;
}

}
