#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

class Clock;
class UserDefaults;

// The version history of one vault's notes, kept in the support folder: one folder per note
// (claimed by a marker holding the note id), one file per snapshot named by its second.
// Identical copies are not kept twice; old ones are pruned by count and age.
class SnapshotStore
{
public:
    struct Snapshot {
        QString id;       // "1700000000.md"
        double seconds = 0; // since 1970, what the name says
        QString url;      // the snapshot file
        QDateTime date() const;
        QString displayDate() const;
        bool operator==(const Snapshot &) const = default;
    };

    static inline const QString countKey = u"VarneSnapshotCount"_qs;
    static inline const QString daysKey = u"VarneSnapshotDays"_qs;
    static inline const QString markerName = u".varne-note-id"_qs;

    explicit SnapshotStore(const QString &vaultKey);
    // With the clock and settings given (tests); the support folder is the usual one unless
    // `supportFolder` names another.
    SnapshotStore(const QString &vaultKey, const Clock &clock, const UserDefaults &defaults,
                  std::optional<QString> supportFolder = std::nullopt);

    const QString &vaultKey() const { return m_vaultKey; }

    void snapshot(const QString &noteID, const QString &contents) const;
    // Newest first.
    QList<Snapshot> snapshots(const QString &noteID) const;
    static std::optional<QString> contents(const Snapshot &snapshot);
    // Moves the note's history to its new id. The old folder is removed only when every
    // snapshot in it was moved.
    void rekey(const QString &oldID, const QString &newID) const;
    // How rekey moves one snapshot file without replacing another; when unset, a rename. Tests
    // give one that fails, which file modes cannot do for a privileged user.
    std::function<std::expected<void, QString>(const QString &from, const QString &to)> moveFile;

    // The store's folder, made when missing; none without a support folder.
    std::optional<QString> root() const;
    // Whether the note has a folder of history (empty or not); makes nothing.
    bool hasFolder(const QString &noteID) const;
    // The names a note's folder may have, in order of preference.
    static QStringList candidateNames(const QString &noteID);

private:
    QString m_vaultKey;
    const Clock &m_clock;
    const UserDefaults &m_defaults;
    std::optional<QString> m_supportFolder;

    std::optional<QString> folderForWriting(const QString &noteID) const;
    std::optional<QString> existingFolder(const QString &noteID) const;
    std::optional<QString> rootPath() const; // root() without making it
    void prune(const QString &folder) const;
    qint64 setting(const QString &key, qint64 fallback) const;
};
