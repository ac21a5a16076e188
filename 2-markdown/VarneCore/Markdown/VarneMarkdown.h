#pragma once

#include "VarneCore/Markdown/MarkdownNode.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The notes dialect over the GitHub-flavoured tree: query blocks, callouts,
// definition lists, wiki links and embeds, highlights and tags.
namespace VarneMarkdown {

// Texts longer than this are parsed but never kept in the parse cache: a tree is about fifteen
// times its text. Callers that parse a long text once use parseUncached() below it too.
inline constexpr qsizetype cachedLengthLimit = 1 << 20;

// The dialect tree of `text`, from a small process-wide cache of the last
// four distinct texts (texts over cachedLengthLimit are not kept). Safe from any
// thread; the caller gets a value.
MarkdownNode parse(const QString &text);

// The same tree, neither looked up in nor kept in the cache: for a text parsed once (a whole
// long document), whose tree would only crowd the cache.
MarkdownNode parseUncached(const QString &text);

void clearCacheForTesting();
// The units of text parsed so far in this process (cache hits aside), for tests that check a key
// parses what it touches and not the whole text.
quint64 unitsParsed();

// Rewrites a GitHub-flavoured (sub)tree of `source` into the dialect tree.
// The rvalue form rewrites in place (no copies of unshared children).
MarkdownNode transform(const MarkdownNode &node, QStringView source);
MarkdownNode transform(MarkdownNode &&node, QStringView source);

// The inline pass: the nodes that replace one text node (at least one).
QList<MarkdownNode> split(const MarkdownNode &textNode, QStringView source);
// Joins "==" highlights whose marks lie in different sibling nodes.
QList<MarkdownNode> joiningSpanningHighlights(const QList<MarkdownNode> &children, QStringView source);

// Cache steps, exposed for tests: the hash of a text, look up by text and
// hash, store a tree.
size_t textHash(const QString &text);
std::optional<MarkdownNode> cached(const QString &text, size_t hash);
void store(const QString &text, size_t hash, const MarkdownNode &tree);

} // namespace VarneMarkdown
