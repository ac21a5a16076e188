/*
 * Decides from a fence's info string whether the block is a Mermaid diagram.
 */
#include "MarkdownSyntax/MarkdownDiagramSyntax.h"

#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

namespace MarkdownDiagramSyntax {

bool isMermaid(QStringView language)
{
    const QString lower = TextCompare::lowercased(trimmedView(language, TrimSet::whitespace));
    // Returns on the first word, so later words never matter; a blank string has none and falls
    // through.
    for (const QStringView piece : QStringView(lower).tokenize(u' ', Qt::SkipEmptyParts))
        return piece == u"mermaid";
    return false;
}

} // namespace MarkdownDiagramSyntax
