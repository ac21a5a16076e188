#pragma once

#include <QString>

#include <optional>

// One file on one volume, whatever its path: the identity of a note that survives renames and
// moves within its file system. An atomic save writes a new file and renames it over the old
// one, so the identity survives renames and moves but not saves.
struct FileIdentity {
    qint64 volume = 0; // the file system's device number
    QString file;      // the kernel's file handle in hex ("h" prefix), else the inode ("i" prefix)

    // None when the path names nothing. A symbolic link has the identity of the link itself.
    static std::optional<FileIdentity> of(const QString &path);

    bool operator==(const FileIdentity &) const = default;
};

size_t qHash(const FileIdentity &identity, size_t seed = 0);
