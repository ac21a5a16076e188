#pragma once

#include <QString>

// The Markdown link, or picture embed, for a file copied next to a document.
namespace MarkdownFileLink {

// "[label](path)", with "!" in front for a picture (by the path's extension). The label's
// Markdown characters are escaped and the path percent-encoded; the path is otherwise unchanged.
QString markdown(const QString &path, const QString &label);

} // namespace MarkdownFileLink
