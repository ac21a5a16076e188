#pragma once
#include "Tolm/Files/TolmDocument.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Where the writer's texts go when the session ends without a question (a signal, a logout, a
// window that no longer answers): each edited text to its file, or aside. Aside is the support
// folder first ("unsaved" for an untitled text, "other-versions" for a titled one); when that
// cannot be written, the document's folder, the home folder, then the runtime or temporary
// folder. Nothing here touches a window, so the texts can be kept from any thread.
namespace TolmSessionEnd {

// A document as its last complete edit left it, safe to copy on any thread.
struct Snapshot
{
    TolmDocument document;
    QString filePath; // empty: untitled
    QString name;
    // Where the untitled text was last kept in the support folder, if anywhere.
    QString untitledCopy;
    // What the file held when it was last read or written here.
    QByteArray diskDigest;
    bool edited = false;
    // A question about the file is open: only the writer's own save may write it.
    bool held = false;
};

// What became of one text.
struct Kept
{
    QString name;
    QString path; // empty: kept nowhere
    bool inFile = false;
    // Why it was kept nowhere.
    QString reason;
};

struct Report
{
    QList<Kept> texts;
    bool allKept() const;
    // The copies kept aside (not the documents' own files).
    QStringList asidePaths() const;
    // One line per text for standard error: what went where, or what was kept nowhere.
    QString describe(const QString &program) const;
    int exitStatus() const { return allKept() ? 0 : 1; }
};

// The places a copy goes when the support folder cannot take it, in order: the document's folder
// (none for an untitled text), the home folder, the runtime folder, the temporary folder.
QStringList fallbackFolders(const QString &documentPath);

// Writes `bytes` as a new file in the first of the fallback folders that takes it, named after
// the document and `label` ("note yours 2026-01-02 150405.md"); the path, or why no folder took it.
std::expected<QString, QString> keepInFallback(const QByteArray &bytes, const QString &documentPath,
                                               const QString &name, const QString &label, const QDateTime &at);

// Keeps a titled document's `bytes` aside as `label` ("yours", "theirs"): among its conflict
// copies in the support folder, else in the first fallback folder that takes it. The copy's
// path, or why it could be kept nowhere.
std::expected<QString, QString> keepTitledAside(const QByteArray &bytes, const QString &documentPath,
                                                const QString &label, const QDateTime &at);

// Keeps an untitled text in the support folder's "unsaved" folder: over `existing` when it is
// there, else as a new "NAME yyyy-MM-dd HHmmss.md". The path, or why not.
std::expected<QString, QString> keepUntitled(const QByteArray &bytes, const QString &name, const QString &existing,
                                    const QDateTime &at);

// Keeps one snapshot (from any thread): the file when it may be written and holds what was last
// known of it; otherwise aside.
Kept keep(const Snapshot &snapshot, const QDateTime &at);
// Keeps it aside whatever the file: an untitled text in "unsaved", a titled one as "yours".
Kept keepAside(const Snapshot &snapshot, const QDateTime &at);

// The snapshots every open document publishes; keepAll keeps the edited ones.
class Published
{
public:
    void set(Snapshot snapshot);
    Snapshot get() const;

private:
    mutable std::mutex m_mutex;
    Snapshot m_snapshot;
};
// A new publication, listed until the pointer goes.
std::shared_ptr<Published> publish();
Report keepAll(const QDateTime &at);

} // namespace TolmSessionEnd
