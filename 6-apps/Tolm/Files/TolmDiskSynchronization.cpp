/*
 * Tells a document which version of its file it now matches, after comparing path, text and bytes.
 * `schedule` defers to `synchronize`, which clears the edit state only when window and file hold
 * the same text; `acknowledgeDiskVersion` records the version but leaves the edits counted. Any
 * mismatch or read failure returns before the document is touched.
 */
#include "Tolm/Files/TolmDiskSynchronization.h"

#include "Platform/Files.h"
#include "Platform/MainQueue.h"
#include "Tolm/Files/TolmDocumentObject.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <sys/stat.h>

namespace {

// Device and inode tell the file itself apart from its path: a save that renames a new file into
// place changes the inode though the path stays.
struct Look
{
    dev_t device = 0;
    ino_t inode = 0;
    qint64 modifiedNs = 0;
};

std::optional<Look> look(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // 2 seconds and 5 nanoseconds become 2000000005, so two writes within one second can still
    // differ.
    return Look{info.st_dev, info.st_ino, qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

QDateTime dateOf(const Look &look)
{
    // QDateTime counts milliseconds, so the finer part is dropped here; the comparisons between
    // looks use the full value.
    return QDateTime::fromMSecsSinceEpoch(look.modifiedNs / 1000000);
}

} // namespace

namespace TolmDiskSynchronization {

void schedule(TolmDocumentObject *document, const QString &path, const QString &adoptedText,
              std::function<QString()> currentText)
{
    if (!document)
        return;
    QPointer<TolmDocumentObject> weak(document);
    MainQueue::async(document, [weak, path, adoptedText, currentText = std::move(currentText)] {
        // The text is fetched when the queued call runs, not when it was scheduled, so anything
        // typed in between is noticed.
        if (weak && currentText)
            synchronize(weak, path, adoptedText, currentText());
    });
}

bool synchronize(TolmDocumentObject *document, const QString &path, const QString &adoptedText,
                 const QString &currentText)
{
    if (!document || document->filePath().isEmpty() || document->filePath() != path)
        return false;
    if (currentText != adoptedText)
        return false; // typed since the reload
    const std::optional<Look> first = look(path);
    if (!first)
        return false;
    const std::expected<QByteArray, QString> bytes = Files::readAll(path);
    if (!bytes)
        return false;
    // As the document would write the text, so UTF-16, byte-order marks and CRLF files agree.
    TolmDocument written = document->document();
    // Only this local copy takes the text; the document's own is left alone.
    written.text = adoptedText;
    if (*bytes != written.fileContents())
        return false;
    const std::optional<Look> second = look(path);
    // A change between the looks means the bytes may belong to neither version, so nothing is
    // recorded.
    if (!second || second->modifiedNs != first->modifiedNs || second->device != first->device ||
        second->inode != first->inode)
        return false;
    document->acknowledgeDiskVersion(*bytes, dateOf(*first));
    // Comes after all the checks, as clearing earlier could mark unsaved typing as saved.
    document->clearChangeCount();
    return true;
}

bool acknowledgeDiskVersion(TolmDocumentObject *document, const QString &path, const std::optional<QByteArray> &expected)
{
    if (!document || document->filePath().isEmpty() || document->filePath() != path)
        return false;
    const std::optional<Look> first = look(path);
    if (!first)
        return false;
    const std::expected<QByteArray, QString> bytes = Files::readAll(path);
    // Without `expected`, whatever the file holds is accepted.
    if (!bytes || (expected && *bytes != *expected))
        return false;
    document->acknowledgeDiskVersion(*bytes, dateOf(*first));
    return true;
}

}
