#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The front matter of a document as written, line by line, for the panel at the top of the
// reading page, and the title it gives. No YAML is read: any front matter shows as written.
namespace TolmFrontmatter {

// The non-blank lines between the opening and the closing delimiter lines; empty without front
// matter.
QStringList lines(const QString &text);
// The value of the first line that begins with "title:", one pair of matching quotes removed;
// none when missing or empty.
std::optional<QString> title(const QString &text);

}
