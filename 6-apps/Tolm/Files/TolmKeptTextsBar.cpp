/*
 * Finds the kept copies that are newer than a document and differ from it, and shows them in a bar
 * with buttons. keptSinceSave() makes the list from modification times and bytes, and display()
 * rebuilds the message and buttons from such a list. Pressing a copy's button only passes its path
 * to the function given at construction.
 */
#include "Tolm/Files/TolmKeptTextsBar.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Tolm/Files/TolmConflictCopies.h"

#include <QFileInfo>

TolmKeptTextsBar::TolmKeptTextsBar(std::function<void(const QString &)> open, QWidget *parent)
    : TolmBarRow(QStringLiteral("exclamationmark.triangle"), parent), m_open(std::move(open))
{
    setObjectName(QStringLiteral("TolmKeptTextsBar"));
    setVisible(false);
}

QString TolmKeptTextsBar::openTitle(const QString &copyPath)
{
    return QStringLiteral("Open \u201C%1\u201D").arg(Paths::deletingPathExtension(Paths::lastPathComponent(copyPath)));
}

void TolmKeptTextsBar::display(const QStringList &copies, TolmTheme theme)
{
    setTheme(theme);
    m_copies = copies;
    clearButtons();
    if (copies.isEmpty()) {
        setVisible(false);
        return;
    }
    setMessage(copies.size() == 1
                   ? QStringLiteral("A text was kept aside since this file was last saved")
                   : QStringLiteral("%1 texts were kept aside since this file was last saved").arg(copies.size()));
    // The message counts every copy while the buttons stop at shownCopies: with five copies it
    // says 5 and offers the first three, the newest as primary.
    for (qsizetype i = 0; i < std::min<qsizetype>(copies.size(), shownCopies); ++i) {
        const QString path = copies[i];
        addButton(openTitle(path), i == 0 ? Look::primary : Look::secondary, [this, path] {
            if (m_open)
                m_open(path);
        });
    }
    addButton(QStringLiteral("Dismiss"), Look::secondary, [this] { setVisible(false); });
    setVisible(true);
}

QStringList TolmKeptTextsBar::keptSinceSave(const QString &documentPath, const std::optional<QString> &base)
{
    QStringList kept;
    const std::optional<QDateTime> saved = Files::modificationDate(documentPath);
    // Without a modification time for the document there is nothing to compare with, so no copy is
    // reported.
    if (!saved)
        return kept;
    const std::expected<QByteArray, QString> disk = Files::readAll(documentPath);
    for (const QString &copy : TolmConflictCopies::copies(documentPath, base)) {
        const std::optional<QDateTime> at = Files::modificationDate(copy);
        // A copy with the same time as the document counts as not newer.
        if (!at || *at <= *saved)
            break; // newest first: the rest are older still
        const std::expected<QByteArray, QString> bytes = Files::readAll(copy);
        // If the document itself can't be read, each newer copy that can be read is listed, as
        // nothing shows it to be the same.
        if (bytes && (!disk || *bytes != *disk)) {
            kept << copy;
            // Named to the writer now: never rotated away.
            TolmConflictCopies::keepNamed(copy, base);
        }
    }
    return kept;
}
