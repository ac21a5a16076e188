#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class TolmDocumentObject;

// Brings a document's bookkeeping in line with its file after the window took text from disk
// or kept the disk version aside: the document learns the file's version and date and, after a
// silent reload, no longer counts as edited. Each step first checks that window, document and
// file still agree, and does nothing otherwise. Main thread.
namespace TolmDiskSynchronization {
// On the next turn of the main queue (the document held weakly): when the document still has
// `path`, `currentText()` still equals `adoptedText` and the file, read between two looks that
// find the same file and date, holds exactly `adoptedText` as the document would write it (its
// encoding and line endings), the document takes the file's version and clears its edits.
void schedule(TolmDocumentObject *document, const QString &path, const QString &adoptedText,
              std::function<QString()> currentText);
// The check itself; true when it synchronized.
bool synchronize(TolmDocumentObject *document, const QString &path, const QString &adoptedText,
                 const QString &currentText);
// When the document still has `path` (and the file still holds `expected`, when given), the
// document takes the file's current version and date; its edits stay. True when done.
bool acknowledgeDiskVersion(TolmDocumentObject *document, const QString &path,
                            const std::optional<QByteArray> &expected = std::nullopt);
}
