#pragma once

#include "VarneCore/Editing/EditorEdit.h"

#include "Platform/TextRange.h"

#include <QString>
#include <QStringView>

#include <optional>

// Where a typed straight quote or hyphen may become a curly quote or an em dash: never in front
// matter, fenced or inline code, link destinations, wiki links or HTML tags, and no dash on a
// table row or after nothing but hyphens and indentation.
namespace SmartPunctuation {

// Exactly one of ", ' or -.
bool isTrigger(QStringView typed);
// Whether a quote typed at `location` (held to the text) may become curly.
bool allowsSubstitution(QStringView text, qsizetype location);
// Whether the hyphen at `location`, the first of a pair, may become part of an em dash.
bool allowsDash(QStringView text, qsizetype location);
// Whether a quotation opens after `previous` (a composed character; none at the text's start).
bool opens(std::optional<QStringView> previous);
// Whether the caret lies in a front-matter block as typing sees it: the trimmed first line
// opens, and an unclosed block runs to the end of the text.
bool isInFrontmatter(QStringView text, qsizetype caret);
// Whether the location lies in text written literally: front matter, fenced or indented code,
// inline code, math or a raw HTML block.
bool isLiteral(QStringView text, qsizetype location);
// The substitution for one keystroke; none when the typed text goes in unchanged.
std::optional<EditorEdit> edit(QStringView typing, TextRange range, QStringView text);

} // namespace SmartPunctuation
