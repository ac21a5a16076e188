#pragma once
#include <QString>
#include <expected>

class TolmDocumentObject;

// What committing the title bar's name field means: a document with a file is moved to the new
// name in its folder (never over an existing file) and the open document follows it; an
// untitled document takes the name and starts its first save, typed as its extension says.
namespace TolmRename {

struct Failure
{
    enum Kind { moveFailed, emptyName, separatorInName, alreadyExists };
    Kind kind;
    QString message; // moveFailed: the system's text, or "no document"
    friend bool operator==(const Failure &, const Failure &) = default;
};

// The name trimmed of white space and line breaks. Empty: emptyName. A "/", ":" or NUL, or a
// name that is "." or ".." (the folder itself or its parent): separatorInName.
std::expected<QString, Failure> validated(const QString &name);

// The file name a rename of `path` to `name` gives: the validated name, with the old extension
// when it has none.
std::expected<QString, Failure> targetName(const QString &path, const QString &name);

// What the writer is told of a failure; `name` is the name that was asked for.
QString message(const Failure &failure, const QString &name);

// Renames the file at `path`; answers the new path (`path` itself when the name is unchanged).
// A name without an extension keeps the old one. The open document for the path (else
// `fallback`) moves to the new path.
std::expected<QString, Failure> rename(const QString &path, const QString &name,
                                       TolmDocumentObject *fallback = nullptr);

// Names an untitled document and starts its first save on the next turn of the main queue:
// "txt"/"text" typed chooses plain text and "md"/"markdown" Markdown (both kept by the save
// panel); any other or no extension the new-document format. A save the writer cancels (or that
// fails) leaves the document untitled under its old name and type.
std::expected<void, Failure> saveUntitled(const QString &name, TolmDocumentObject *document);

}
