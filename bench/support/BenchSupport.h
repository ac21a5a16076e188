#pragma once
#include <QString>

#include <benchmark/benchmark.h>

#include <functional>

namespace BenchSupport {
// A deterministic mixed Markdown document of about `bytes` UTF-8 bytes: headings, paragraphs with
// emphasis, links and code spans, lists, tasks, quotes, tables, fences and footnotes.
QString mixedMarkdown(qsizetype bytes);
// The median time of `samples` runs of the work, in nanoseconds (a baseline beside a benchmark).
double medianNanoseconds(int samples, const std::function<void()> &work);
// The time one run of the work takes, in milliseconds.
double milliseconds(const std::function<void()> &work);
// Times the work and its baseline once per benchmark round and reports the mean of each
// ("meanMs", "baselineMs") and their ratio ("ratioToBaseline").
void reportAgainstBaseline(benchmark::State &state, const std::function<void()> &work,
                           const std::function<void()> &baseline);

// A deterministic document of about `bytes` UTF-8 bytes shaped like what people write: front
// matter, headings, paragraphs with emphasis, links, code spans and reference-style links, link
// reference definitions through the text and at its end, footnotes, lines starting with "<"
// (inline HTML, details blocks, comments), loose, tight, nested and task lists, quotes, pipe
// tables, ``` and ~~~ fences and $$ math. The same size and seed give the same text.
QString realShapedMarkdown(qsizetype bytes, quint32 seed = 1);

// The Markdown files installed with Debian packages (*.md under /usr/share/doc), a few from each
// package in turn, joined by blank lines up to about `bytes` UTF-8 bytes; empty when there are none.
QString debianMarkdown(qsizetype bytes);

// One paragraph of about `bytes` units of common English words joined by spaces, with no line
// break; `shape` may dress each word (its number and a random draw below 1000 given).
QString proseParagraph(qsizetype bytes, quint32 seed,
                       const std::function<QString(const QString &word, int number, int draw)> &shape = {});
// A prose paragraph of about `bytes` units as a writer pastes one: some words emphasised, strong,
// in code, linked or a formula.
QString dressedParagraph(qsizetype bytes, quint32 seed);
}
