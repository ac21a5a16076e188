#pragma once

#include "Platform/DirectoryWalk.h"
#include "VarneNotes/Vault/VarneNote.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

// An error of the vault with a message for people.
struct VaultError {
    enum Kind : quint8 { noteAlreadyExists, bookmarkResolutionFailed };
    Kind kind = noteAlreadyExists;
    QString title; // noteAlreadyExists: the title asked for

    QString errorDescription() const;
    bool operator==(const VaultError &) const = default;
};

// A folder of notes ("md"), boards ("canvas") and office documents. Holds only its folder and
// reads the disk anew on every call. Listings are in one order on every machine: depth first,
// each folder's entries by name in code-point order. Hidden entries (a name beginning with
// ".") and manuscript bundles are left out, and symbolic links are never entered.
class Vault
{
public:
    // Whether a file can be read now without waiting for a download. Linux has no cloud
    // placeholders, so without a provider every file has arrived.
    enum class DownloadStatus : quint8 { notDownloaded, downloaded, current };
    using DownloadStatusProvider = std::function<std::optional<DownloadStatus>(const QString &path)>;

    struct LinkedFolder {
        QString link;   // the symbolic link at the top of the vault
        QString target; // the folder outside the vault it leads to (links resolved)
        bool operator==(const LinkedFolder &) const = default;
    };

    // Creation fails with a VaultError (name taken) or the file system's error (including names
    // that would lead outside the vault).
    using CreateError = std::variant<VaultError, TextFileError>;

    static Vault open(const QString &rootURL) { return Vault(rootURL); }

    static bool listsFile(QStringView pathExtension);
    // Whether a file of this name (not a path) is listed: a note, a board or a document.
    static bool isListedName(QStringView name);
    static const QSet<QString> &orvelBundleExtensions();
    static bool isOrvelBundle(const QString &path);
    static bool isReadableWithoutWaiting(const QString &path, const DownloadStatusProvider &provider = {});
    static std::optional<VarneNote> loadNote(const QString &path, const QString &vaultRoot);
    static QList<VarneNote> notesInLinkedFolder(const QString &target, const QString &name);
    static QString describe(const CreateError &error);

    // Told of every file a listing or a bulk load leaves out (a name that is not UTF-8, a file
    // that does not read or decode), with the path relative to the vault and the reason. May be
    // called from several threads at once. None by default.
    using LeftOutReporter = std::function<void(const QString &relativePath, const QString &reason)>;
    static void setLeftOutReporter(LeftOutReporter reporter);
    static void reportLeftOut(const QString &relativePath, const QString &reason);
    // Why a note file does not load as text; none when it does.
    static std::optional<QString> whyNotLoaded(const QString &path);

    const QString &rootURL() const { return m_root; }

    QStringList listNoteURLs() const;
    // The listed files with the facts the walk found for them.
    QList<DirectoryWalk::Entry> listNoteEntries() const;
    // The facts of every file listNoteEntries() lists, in no set order and without an entry
    // made for any: what a digest of the listing needs.
    void scanNoteEntries(const std::function<void(const DirectoryWalk::Facts &)> &visit) const;
    QList<LinkedFolder> listLinkedFolders() const;
    QStringList listFolderPaths() const;

    std::optional<VarneNote> loadNote(const QString &path) const { return loadNote(path, m_root); }
    // Every listed file that reads, in listing order. More than 64 files load on up to four
    // lanes (the processors online), each filling its own slots of the result.
    QList<VarneNote> loadAllNotes() const;
    // The same with a given number of lanes (at least 1).
    QList<VarneNote> loadAllNotes(int lanes) const;
    QList<VarneNote> loadAllNotesSerially() const;

    // An empty note "<title>.md" in the subfolder ("" for the root), made with its missing
    // folders. Names VaultNames refuses (the title's last part as a note name, the rest and the
    // subfolder as a folder) and folders that lead outside the vault are refused; an existing
    // entry is never replaced.
    std::expected<VarneNote, CreateError> createNote(const QString &title, const QString &subfolder) const;
    // A board "{}" under the first free name: the title, then "<title> 2", "<title> 3", ….
    std::expected<VarneNote, CreateError> createCanvas(const QString &title, const QString &subfolder) const;

private:
    explicit Vault(const QString &root) : m_root(root) {}
    QList<DirectoryWalk::Entry> walk(const QString &folder, bool folders) const;

    QString m_root;
};
