#pragma once
#include <QString>

namespace BenchSupport {
// A deterministic mixed Markdown document of about `bytes` UTF-8 bytes: headings, paragraphs with
// emphasis, links and code spans, lists, tasks, quotes, tables, fences and footnotes.
QString mixedMarkdown(qsizetype bytes);
}
