#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// One note as title ranking sees it (NoteIndex::SearchEntry).
struct NoteSearchEntry {
    QString id;     // the note's relative path
    QString title;
    QString folder; // the relative path without its last component
    std::optional<QDateTime> modified;
    bool operator==(const NoteSearchEntry &) const = default;
};
