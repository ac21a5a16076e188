#pragma once

#include "MermaidReading/MermaidStyle.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>

// Swaps the Mermaid fences of a Markdown text for pictures before the text is rendered: SVG
// figures through placeholders (HTML export, preview) or PNG files linked as images (PDF).
namespace MermaidFences {

// Receives a closed Mermaid fence's body and the number of fences replaced so far; answers the
// replacement of the whole block, or none to leave it as it is.
using Transform = std::function<std::optional<QString>(const QString &body, int replaced)>;

// The text with every closed Mermaid fence that `transform` answers for replaced. Lines split at
// "\n"; a "\r" before it counts as part of the line end (CRLF texts), and stays in copied lines.
QString replace(QStringView text, const Transform &transform);

// The stem of a text's placeholders: `base` (capital letters) and random capital letters the
// text does not hold. Each placeholder is the stem, a number and "X".
QString placeholderStem(QStringView base, QStringView text);

// The HTML figure drawn for a diagram's source; none where it cannot be drawn.
using Figure = std::function<std::optional<QString>(const QString &source)>;

// The diagram in one style: <figure class="figureClass"> + SVG + </figure>.
Figure figure(const MermaidStyle &style, const QString &figureClass);

// The Markdown with every diagram `figure` draws replaced by a placeholder paragraph
// ("MERMAIDDIAGRAM…0X", …, of a stem of the text's) set apart by blank lines, and the map from
// each placeholder as the renderer writes it ("<p>MERMAIDDIAGRAM…0X</p>") to its figure.
std::pair<QString, QHash<QString, QString>> tokenised(QStringView markdown, const Figure &figure);

// The HTML with every occurrence of each key replaced by its figure. The keys are placeholders
// of one stem, as `tokenised` makes them.
QString substitute(const QHash<QString, QString> &figures, QStringView html);

// The Markdown with every drawable diagram written as "mermaid-diagram-N.png" (scale 3) into
// `folder` and linked as "![](mermaid-diagram-N.png)". The folder must be a private folder of
// this user (0700, not a symbolic link), as made by Files::makePrivateFolderExclusive; into any
// other folder nothing is written and the text comes back unchanged.
QString pictures(QStringView markdown, const QString &folder, const MermaidStyle &style);

} // namespace MermaidFences
