#pragma once
#include "Tolm/Files/TolmDocument.h"

#include <QElapsedTimer>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QTimer>
#include <QUuid>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

class FileEventSource;

// The watcher of a document window's file: notices when another program writes, replaces,
// renames, deletes or locks the file, and keeps what the window last knew the file to hold.
// It decides whether a change can be taken over silently (the window has no edits of its own)
// and otherwise records a condition for the warning bar. It never touches the editor: it
// answers text for the window to adopt. Main thread.
//
// Events are gathered for a short quiet time before fileChanged() is emitted, so a write in
// progress is not read half done. A file replaced by a rename is watched again as soon as its
// event arrives, before the change is posted, so nothing written meanwhile goes unseen. A file
// that another program renamed or moved within its file system (nothing took its old name, and
// it is not in a trash folder) is followed: the state takes its new path and says so (`moved`).
class TolmFileState : public QObject
{
    Q_OBJECT
public:
    enum class Condition { fine, changedOnDisk, deleted, readOnly, unreadable };

    // What the state asks of the system, replaceable by tests (which run as root, for whom
    // every file is writable).
    struct Environment
    {
        std::function<bool(const QString &path)> isWritable;
        // chmod(2): 0, or -1 with errno set.
        std::function<int(const QByteArray &path, mode_t mode)> setMode;
        // Whether the file system holding `path` is mounted read-only.
        std::function<bool(const QString &path)> isOnReadOnlyFileSystem;
        // Quiet time that ends a burst of events.
        int quietMs = 150;
        // A burst that never goes quiet is reported after this long.
        int longestWaitMs = 1000;
    };
    static Environment &environment();

    explicit TolmFileState(QObject *parent = nullptr);
    ~TolmFileState() override;

    Condition condition() const { return m_condition; }
    // While the condition is readOnly: whether a read-only file system is the lock.
    bool isOnReadOnlyFileSystem() const { return m_readOnlyFileSystem; }
    // Why the file could not be read, while the condition is unreadable.
    const std::optional<TolmDocument::Error> &readError() const { return m_readError; }
    // Whether `text` is the file's text as the window last read, adopted or saved it. Only its
    // length and digest are kept: the text itself would hold a second copy of a long document
    // that the editor could no longer edit in place.
    bool isLastKnownDiskText(QStringView text) const;
    const std::optional<QString> &url() const { return m_url; }
    QUuid generation() const { return m_generation; }
    bool isWatchingFile() const { return m_source != nullptr; }
    bool isWatchingFolder() const { return m_directorySource != nullptr; }
    // The encoding and line endings of the file at the last successful read.
    TextFileEncoding lastReadEncoding() const { return m_lastReadEncoding; }
    TolmDocument::LineEnding lastReadLineEnding() const { return m_lastReadLineEnding; }
    const TolmDocument::MixedLines &lastReadMixedLines() const { return m_lastReadMixedLines; }

    // Starts or restarts watching `url` with the window's current text. The same file while it
    // is being watched changes nothing.
    void begin(const std::optional<QString> &url, const QString &text);
    // Re-reads the file and decides; the disk text when the window should adopt it.
    std::optional<QString> externalChange(const QString &currentText);
    // The bytes the last externalChange read when they hold the window's text or the text it
    // last knew, in whatever form (line endings, byte-order mark, encoding): the document is to
    // take them as the file's version and their form for later saves. Handed out once.
    std::optional<QByteArray> takeSameTextBytes();
    // Re-reads the file and adopts it as the last known text (condition fine or readOnly).
    std::optional<QString> diskText();
    // Adds the owner's write permission; whether the file is writable afterwards. When it is
    // not, `why` gets the system's reason.
    bool unlock(QString *why = nullptr);
    // Adds the owner's write permission to the file at `path`; the system's reason when it
    // cannot (another owner, a read-only file system).
    static std::expected<void, QString> addOwnerWrite(const QString &path);
    void stop();
    // The window wrote `text` to the file itself: that is now what the file holds, so the
    // echo of the save is not taken for another program's change; the new file is watched.
    void noteSaved(const QString &text);
    // Goes on watching the same file at `url`, where it was moved: what the window last knew
    // the file to hold and the condition stay.
    void follow(const QString &url);
    // The file is gone from its path but the watched file is still there under another (a folder
    // above it renamed, with no event for the file itself): it is followed now and `moved` told.
    // False when it was not moved or a burst of events is still being gathered.
    bool findMovedFile();
    // Whether the file at `path` is the very file being watched.
    bool isWatching(const QString &path) const;
    // Whether `path` lies in a trash folder (a file moved there counts as deleted).
    static bool isInTrash(const QString &path);

signals:
    void conditionChanged(TolmFileState::Condition condition);
    // The file changed on disk, after the quiet time; the window looks at it again.
    void fileChanged();
    // Another program renamed or moved the file: it is watched at `path` now.
    void moved(const QString &path);

private:
    std::optional<QString> readDiskText(QByteArray *bytes = nullptr);
    void checkWritability();
    // fine, or readOnly when the file is not writable (deleted when it is gone).
    void settle();
    void watch();
    void watchDirectory();
    void dropSource();
    void fileEvent(const QUuid &generation, unsigned events);
    void directoryEvent(const QUuid &generation);
    void schedulePost();
    void post(const QUuid &generation);
    void setCondition(Condition condition);
    void setUnreadable(TolmDocument::Error error);
    bool fileExists() const;

    struct KnownText
    {
        qsizetype length = 0;
        QByteArray digest;
        static KnownText of(QStringView text);
        bool matches(QStringView text) const;
    };

    Condition m_condition = Condition::fine;
    bool m_readOnlyFileSystem = false;
    std::optional<TolmDocument::Error> m_readError;
    KnownText m_lastKnownDiskText = KnownText::of({});
    std::optional<QString> m_url;
    std::unique_ptr<FileEventSource> m_source;
    std::unique_ptr<FileEventSource> m_directorySource;
    QUuid m_generation = QUuid::createUuid();
    TextFileEncoding m_lastReadEncoding = TextFileEncoding::utf8;
    TolmDocument::LineEnding m_lastReadLineEnding = TolmDocument::LineEnding::lf;
    TolmDocument::MixedLines m_lastReadMixedLines;
    std::optional<QByteArray> m_sameTextBytes;
    // Where the watched file went, while its move waits for the quiet time to be decided.
    std::optional<QString> m_movedTo;
    QTimer m_postTimer;
    QElapsedTimer m_burst;
};
