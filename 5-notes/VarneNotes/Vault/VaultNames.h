#pragma once

#include <QString>

#include <optional>

// The one check of the names a writer gives to a note or a folder of a vault: every command that
// makes, renames or names one asks here, so what one refuses the others refuse too.
namespace VaultNames {

// The longest note name: its file name, with the longest note extension (".canvas"), fits in
// the 255 bytes a file name may hold.
inline constexpr qsizetype maximumNoteNameBytes = 255 - 7;

// Why a note name (as typed; surrounding white space goes, as it goes from a link) cannot be
// used; none when it can. A link must reach the note and a listing must show it: no link
// characters, no leading dot, no line break or other control character, not too long.
std::optional<QString> noteProblem(const QString &name);

// Why a folder, named from the vault's own folder ("" is the vault's folder, "a/b" a folder
// inside it), cannot be used; none when it can. It stays inside the vault and shows in a
// listing: no "", "." or ".." part, no part with a leading dot (hidden), no control character.
std::optional<QString> folderProblem(const QString &folder);

// Why a note's id (its path from the vault's own folder, "a/b.md") cannot name a note a listing
// shows; none when it can: its folder as folderProblem checks it, its name (without the
// extension) as noteProblem does.
std::optional<QString> noteIDProblem(const QString &id);

} // namespace VaultNames
