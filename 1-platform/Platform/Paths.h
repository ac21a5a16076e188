#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>

// Path strings with the platform's path semantics, purely textual (no file system access).
// Trailing slashes are ignored; "/" is the root.
namespace Paths {
// "a/b.txt" -> "b.txt"; "/tmp/" -> "tmp"; "/" -> "/"; "" -> "".
QString lastPathComponent(QStringView path);
// "/tmp/a.txt" -> "/tmp"; "/tmp/" -> "/"; "/" -> "/"; "a.txt" -> "".
QString deletingLastPathComponent(QStringView path);
// "/tmp" + "a" -> "/tmp/a"; "" + "a" -> "a"; doubled and trailing slashes removed.
QString appendingPathComponent(QStringView path, QStringView component);

// The text after the last "." of the last component when that "." is not the component's
// first character: "a.tar.gz" -> "gz"; ".hidden" -> ""; "a." -> ""; "a.txt/" -> "txt".
QString pathExtension(QStringView path);
// "a.tar.gz" -> "a.tar"; ".hidden" -> ".hidden"; "/tmp/a.txt/" -> "/tmp/a"; "/" -> "/".
QString deletingPathExtension(QStringView path);
// "/tmp/a" + "txt" -> "/tmp/a.txt"; "/tmp/" + "txt" -> "/tmp.txt". Answers the path unchanged
// when it is "" or "/", or the extension is empty or holds a "/".
QString appendingPathExtension(QStringView path, QStringView extension);

// "/a//b/" -> {"/", "a", "b"}; "a/b" -> {"a", "b"}.
QStringList pathComponents(QStringView path);
bool isAbsolute(QStringView path);

// Expands "~" and "~user", reduces "//" and "/./" to "/", resolves ".." against the component
// before it ("/.." is "/"; a leading ".." of a relative path stays) and drops a trailing slash.
QString standardized(QStringView path);
// "~" and "~/…" become the home folder; "~user/…" that user's home folder when known.
QString expandingTilde(QStringView path);
}
