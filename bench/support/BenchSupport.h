#pragma once
#include <QString>

#include <functional>

namespace BenchSupport {
// A deterministic mixed Markdown document of about `bytes` UTF-8 bytes: headings, paragraphs with
// emphasis, links and code spans, lists, tasks, quotes, tables, fences and footnotes.
QString mixedMarkdown(qsizetype bytes);
// The median time of `samples` runs of the work, in nanoseconds (a baseline beside a benchmark).
double medianNanoseconds(int samples, const std::function<void()> &work);
}
