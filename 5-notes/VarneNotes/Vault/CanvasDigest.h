#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The searchable text of a JSON Canvas board: the texts, group labels, links, file names and
// edge labels a reader would look for, one per line.
struct CanvasDigest {
    QString text;

    // The digest of a ".canvas" file (extension in any case); none for other files, unreadable
    // ones and boards that yield no text.
    static std::optional<CanvasDigest> makeAt(const QString &path);
    // The digest of a board file's bytes; none when they are not a board or yield no text.
    static std::optional<CanvasDigest> make(const QByteArray &bytes);

    bool operator==(const CanvasDigest &) const = default;
};
