#pragma once

#include <QStringView>

// Recognises the info string of a fenced code block that holds a Mermaid diagram.
namespace MarkdownDiagramSyntax {

// True when the first space-separated word of the info string, trimmed and lower-cased, is
// "mermaid" ("Mermaid", "  mermaid ", "mermaid theme=dark"); false for "mermaidjs", "{mermaid}"
// or a blank string.
bool isMermaid(QStringView language);

} // namespace MarkdownDiagramSyntax
