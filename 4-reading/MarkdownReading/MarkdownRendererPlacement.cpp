/*
 * Turns Markdown text into an ordered list of blocks, each with its index, link anchors and offset
 * in the text as written. A small cache behind one mutex is asked first; on a miss the formulas
 * are taken out, the rest is parsed, and a Placement renders the tree. Its walk goes through
 * sibling nodes, pairs up HTML containers and carries anchors forward, while append converts a
 * single node and recurses into its children, collecting blocks in an Emitter. Footnote numbers
 * and first references are counted during that pass, so nodes must be visited in document order
 * and a Placement serves a single pass. Offsets refer to the parsed text until the end, when they
 * are mapped back.
 */
#include "MarkdownReading/MarkdownRenderer.h"

#include "MarkdownReading/ProtectedMath.h"

#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/Regex.h"
#include "Platform/TextTrim.h"

#include <QHashFunctions>

#include <algorithm>
#include <mutex>
#include <vector>

namespace MarkdownRenderer {

namespace {

using Type = MarkdownNode::Type;

// A block before it gets its index. The location is an offset in the parsed text, which
// placedBlocks maps back to the written text.
struct RenderedBlock {
    Block block;
    QList<AnchorTarget> anchors;
    qsizetype location = 0;
};

// Collects the blocks one node produces. The two lists run in parallel, so blocks go in through
// add, and current has to be set before the add it should apply to.
struct Emitter {
    QList<Block> blocks;
    QList<qsizetype> locations;
    qsizetype current = 0;

    void add(Block block)
    {
        blocks.append(std::move(block));
        locations.append(current);
    }
};

// What one placement shares: the text as written and the text parsed (its math protected), the
// switch, the footnotes' numbers, and the line feeds' offsets (so a task's line costs a binary
// search, not a scan of the text before it).
class Placement
{
public:
    // Keeps references to protectedMath and its text, so both must outlive this object. The line
    // feeds come from the written text, because lineOf looks them up with mapped offsets.
    Placement(const QString &written, const ProtectedMath &protectedMath, bool allowsRelativeLinks)
        : source(protectedMath.text()), math(protectedMath), flag(allowsRelativeLinks)
    {
        for (qsizetype i = 0; i < written.size(); ++i) {
            if (written[i] == u'\n')
                lineFeeds.push_back(i);
        }
    }

    const QString &source;
    const ProtectedMath &math;
    const bool flag;
    // Must be set before rendering starts: while it is zero, referenceAnchors gives no anchors.
    qsizetype footnotes = 0;

    // The line, in the text as written, of a location of the parsed text.
    int lineOf(qsizetype location) const
    {
        location = math.original(location);
        if (location < 1 || source.isEmpty())
            return 0;
        return int(std::lower_bound(lineFeeds.begin(), lineFeeds.end(), location) - lineFeeds.begin());
    }

    AttributedString text(const QList<MarkdownNode> &nodes) const
    {
        InlineStyle style;
        style.allowsRelativeLinks = flag;
        style.footnotes = footnotes;
        return math.marked(run(nodes, style));
    }
    QString written(const QString &text) const { return math.restored(text); }
    // A table's cells keep their Markdown as written; each cell protects its own math when read.
    MarkdownTable writtenCells(MarkdownTable table) const
    {
        if (math.isEmpty())
            return table;
        for (QString &cell : table.header)
            cell = written(cell);
        for (QStringList &row : table.rows) {
            for (QString &cell : row)
                cell = written(cell);
        }
        return table;
    }

    QList<RenderedBlock> renderedBlocks(const QList<MarkdownNode> &nodes) const;
    void append(const MarkdownNode &node, Emitter &emitter, int indent, int depth) const;

private:
    // The HTML containers of one sibling list: each opening's matching close, found with one
    // stack per container kind. Equal to counting depth forwards from each opening, but linear.
    struct Containers {
        // All four vectors have one entry per sibling, under the same index as the node list.
        std::vector<std::optional<DetailsOpening>> details;
        std::vector<std::optional<double>> divs;
        std::vector<qsizetype> detailsClose; // -1 when none
        std::vector<qsizetype> divClose;
    };

    Containers containers(const QList<MarkdownNode> &nodes) const;
    void walk(const QList<MarkdownNode> &nodes, const Containers &found, qsizetype begin, qsizetype end, int depth,
              QList<RenderedBlock> &out) const;
    void appendList(const MarkdownNode &list, Emitter &emitter, int indent, int depth) const;
    void appendItem(const MarkdownNode &item, Emitter &emitter, int indent, int depth, Block block) const;
    void appendNote(const MarkdownNode &definition, Emitter &emitter, int indent, int depth) const;
    // The in-page anchors of a node's first reference to each footnote.
    QList<AnchorTarget> referenceAnchors(const MarkdownNode &node) const;

    std::vector<qsizetype> lineFeeds;
    // Numbers whose first reference already has its anchor. Mutable, like the counter below,
    // because the const rendering methods update it.
    mutable QSet<int> referenced;
    mutable int notesPlaced = 0; // the notes so far: the next one's number is one more
};

// Takes off one line feed at most, so blank lines at the end of a code block survive: "a\n\n"
// becomes "a\n".
QString withoutTrailingLineFeed(const QString &text)
{
    return text.endsWith(u'\n') ? text.chopped(1) : text;
}

// The HTML with its comments taken out; an unclosed comment runs to the end.
QString withoutComments(const QString &html)
{
    if (!html.contains(u"<!--"))
        return html;
    QString result;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = html.indexOf(u"<!--", from);
        if (open < 0)
            break;
        result += QStringView(html).sliced(from, open - from);
        // The search starts after the four opening characters, so the dashes of "<!-->" cannot
        // serve as the comment's own end.
        const qsizetype close = html.indexOf(u"-->", open + 4);
        if (close < 0)
            return result;
        from = close + 3;
    }
    result += QStringView(html).sliced(from);
    return result;
}

// A block that is a details summary and nothing else: its text.
std::optional<AttributedString> summaryBlock(const MarkdownNode &node)
{
    if (!node.is(Type::htmlBlock))
        return std::nullopt;
    static const Regex pattern = Regex::shared(u"^\\s*<summary\\b[^>]*>(.*?)</summary>\\s*$",
                                               Regex::CaseInsensitive | Regex::DotMatchesLineSeparators);
    const std::optional<Regex::Match> match = pattern.firstMatch(node.literal);
    // The match has to span the whole literal; a block with text beside its summary is then
    // rendered as usual and loses nothing.
    if (!match || match->range.location != 0 || match->range.length != node.literal.size())
        return std::nullopt;
    return summaryText(match->captured(node.literal, 1).toString());
}

// A row without cells counts as one, so a table of many empty rows still reaches the bound: rows
// of 3, 0 and 2 cells count 6.
qsizetype cellCount(const MarkdownNode &table)
{
    qsizetype cells = 0;
    for (const MarkdownNode &row : table.children)
        cells += std::max<qsizetype>(row.children.size(), 1);
    return cells;
}

// Falls back to the plain text when the node has no usable range, and cuts a range that runs past
// the end of the source.
QString sourceText(const MarkdownNode &node, QStringView source)
{
    if (node.range.location == TextRange::notFound || node.range.location >= source.size())
        return node.plainText();
    return source.sliced(node.range.location, std::min(node.range.length, source.size() - node.range.location))
        .toString();
}

// A close pairs with the latest open container of its kind. For two openings at 0 and 1 and closes
// at 2 and 3, detailsClose[1] is 2 and detailsClose[0] is 3. A close with nothing open is ignored,
// and an opening never closed keeps -1.
Placement::Containers Placement::containers(const QList<MarkdownNode> &nodes) const
{
    const size_t n = size_t(nodes.size());
    Containers found;
    found.details.resize(n);
    found.divs.resize(n);
    found.detailsClose.assign(n, -1);
    found.divClose.assign(n, -1);
    std::vector<qsizetype> openDetails;
    std::vector<qsizetype> openDivs;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const MarkdownNode &node = nodes[i];
        if (!node.is(Type::htmlBlock))
            continue;
        if ((found.details[size_t(i)] = detailsOpening(node))) {
            openDetails.push_back(i);
        } else if (isClosingTag(HTMLContainer::details, node)) {
            if (!openDetails.empty()) {
                found.detailsClose[size_t(openDetails.back())] = i;
                openDetails.pop_back();
            }
        }
        // Tested apart from the details above, with its own stack, so the two kinds may cross
        // here; walk sorts that out with its end check.
        if ((found.divs[size_t(i)] = indentedDivOpening(node))) {
            openDivs.push_back(i);
        } else if (isClosingTag(HTMLContainer::indentedDiv, node)) {
            if (!openDivs.empty()) {
                found.divClose[size_t(openDivs.back())] = i;
                openDivs.pop_back();
            }
        }
    }
    return found;
}

// Pairs the containers once for the whole list; nested walks reuse the result, since they work on
// index ranges of the same list.
QList<RenderedBlock> Placement::renderedBlocks(const QList<MarkdownNode> &nodes) const
{
    QList<RenderedBlock> out;
    walk(nodes, containers(nodes), 0, nodes.size(), 0, out);
    return out;
}

// Renders the siblings from begin up to but not including end. A container found in that range is
// rendered by a nested call over the indices between its tags, and the loop then resumes after its
// close.
void Placement::walk(const QList<MarkdownNode> &nodes, const Containers &found, qsizetype begin, qsizetype end,
                     int depth, QList<RenderedBlock> &out) const
{
    // Anchors still waiting for a block; they go to the next one rendered in this range.
    QList<AnchorTarget> pending;
    // Containers deeper than the bound are shown as their HTML text.
    const bool containersAllowed = depth < maxNesting;
    qsizetype i = begin;
    while (i < end) {
        const MarkdownNode &node = nodes[i];
        if (const auto anchors = standaloneAnchors(node, source)) {
            pending.append(*anchors);
            ++i;
            continue;
        }
        const auto &details = found.details[size_t(i)];
        const qsizetype detailsClose = found.detailsClose[size_t(i)];
        // The close must also lie inside this range. With details at 0, a div at 1, the details'
        // close at 2 and the div's close at 3, the inner walk ends at 2, so the div is not opened
        // as a container and its tag is shown as text.
        if (containersAllowed && details && detailsClose >= 0 && detailsClose < end) {
            // A summary written as a block of its own, after the opening.
            qsizetype first = i + 1;
            AttributedString summary = details->summary;
            // Looked for only when the opening has no summary of its own. Moving first on keeps
            // the summary from appearing again among the children.
            if (summary.isEmpty() && first < detailsClose) {
                if (std::optional<AttributedString> own = summaryBlock(nodes[first])) {
                    summary = *own;
                    ++first;
                }
            }
            if (summary.isEmpty())
                summary = AttributedString(QStringLiteral("Details"));
            QList<RenderedBlock> inner;
            walk(nodes, found, first, detailsClose, depth + 1, inner);
            Details value;
            value.summary = summary;
            value.openByDefault = details->openByDefault;
            // Children are stored as bare blocks without anchors, so theirs move up to the
            // container and links to them still find a target.
            QList<AnchorTarget> anchors = pending;
            for (RenderedBlock &block : inner) {
                value.children.append(std::move(block.block));
                anchors.append(block.anchors);
            }
            Block block = Block::details(std::move(value));
            if (details->indent)
                block = Block::indented({std::move(block)}, *details->indent);
            out.append({std::move(block), std::move(anchors), node.range.location});
            pending.clear();
            i = detailsClose + 1;
            continue;
        }
        const auto &div = found.divs[size_t(i)];
        const qsizetype divClose = found.divClose[size_t(i)];
        if (containersAllowed && div && divClose >= 0 && divClose < end) {
            QList<RenderedBlock> inner;
            walk(nodes, found, i + 1, divClose, depth + 1, inner);
            QList<Block> children;
            QList<AnchorTarget> anchors = pending;
            for (RenderedBlock &block : inner) {
                children.append(std::move(block.block));
                anchors.append(block.anchors);
            }
            out.append({Block::indented(std::move(children), *div), std::move(anchors), node.range.location});
            pending.clear();
            i = divClose + 1;
            continue;
        }

        // The counter rises only inside append below, so the number has to be predicted here as
        // one more than the notes so far. The first note, still at a count of zero, also brings
        // the divider.
        if (node.is(Type::footnoteDefinition) && depth == 0) {
            // The notes follow a rule, each with an anchor its references link to.
            if (notesPlaced == 0)
                out.append({Block::divider(), {}, node.range.location});
            pending.append({u"fn-"_qs + QString::number(notesPlaced + 1), false});
        }
        Emitter emitter;
        append(node, emitter, 0, depth);
        // Waiting anchors come first, then those found in the node itself. They are gathered even
        // if the node yields no block.
        QList<AnchorTarget> anchors = pending;
        anchors.append(inlineAnchors(node));
        anchors.append(referenceAnchors(node));
        // A node that shows nothing, such as an HTML comment, passes its anchors on to the next
        // block.
        if (emitter.blocks.isEmpty()) {
            pending = anchors;
        } else {
            // One node can yield several blocks, as a list does. The anchors go to the first of
            // them, so none is repeated.
            for (qsizetype k = 0; k < emitter.blocks.size(); ++k)
                out.append({std::move(emitter.blocks[k]), k == 0 ? anchors : QList<AnchorTarget>(),
                            emitter.locations[k]});
            pending.clear();
        }
        ++i;
    }
    // Anchors at the end of the range have no block after them, so an empty paragraph is added to
    // hold them.
    if (!pending.isEmpty())
        out.append({Block::paragraph({}), pending, source.size()});
}

// Converts one node, adding zero or more blocks to the emitter. Indent is the list level shown,
// while depth counts the recursion and bounds it.
void Placement::append(const MarkdownNode &node, Emitter &emitter, int indent, int depth) const
{
    // A node without a range keeps the location of the node before it.
    if (node.range.location != TextRange::notFound)
        emitter.current = node.range.location;
    // Past the bound the whole subtree becomes one plain paragraph, which ends the recursion but
    // keeps the text readable.
    if (depth > maxNesting) {
        emitter.add(Block::paragraph(AttributedString(written(node.plainText()))));
        return;
    }
    switch (node.type()) {
    case Type::footnoteDefinition:
        appendNote(node, emitter, indent, depth);
        return;
    case Type::document:
    case Type::customBlock:
    case Type::definitionList:
        for (const MarkdownNode &child : node.children)
            append(child, emitter, indent, depth + 1);
        return;
    case Type::heading:
        emitter.add(Block::heading(node.kind.level(), text(node.children)));
        return;
    case Type::paragraph:
        if (auto block = imageBlock(node)) {
            // The path and alt text were read from the parsed text, where formulas are replaced,
            // so they are turned back to what was written.
            if (auto *image = std::get_if<Block::Image>(&block->payload)) {
                image->path = written(image->path);
                image->alt = written(image->alt);
            }
            emitter.add(std::move(*block));
        }
        else
            emitter.add(Block::paragraph(text(node.children)));
        return;
    case Type::list:
        appendList(node, emitter, indent, depth);
        return;
    case Type::item:
        appendItem(node, emitter, indent, depth, Block::listItem({}, indent));
        return;
    case Type::taskItem:
        appendItem(node, emitter, indent, depth,
                   Block::task({}, node.kind.checked(), lineOf(node.range.location), indent));
        return;
    case Type::codeBlock:
        emitter.add(Block::codeBlock(withoutTrailingLineFeed(node.literal), node.kind.info()));
        return;
    case Type::htmlBlock: {
        // Comments are never shown; a block of nothing else leaves no trace.
        const QString shown = withoutComments(node.literal);
        if (!TextTrim::trimmedView(shown, TrimSet::whitespaceAndNewlines).isEmpty())
            emitter.add(Block::paragraph(AttributedString(withoutTrailingLineFeed(shown))));
        return;
    }
    case Type::thematicBreak:
        emitter.add(Block::divider());
        return;
    case Type::blockQuote: {
        // A separate emitter gathers the children into one quote block. Their indent starts again
        // at 0, and their own locations are dropped in favour of the quote's.
        Emitter inner;
        for (const MarkdownNode &child : node.children)
            append(child, inner, 0, depth + 1);
        emitter.add(Block::quote(std::move(inner.blocks)));
        return;
    }
    case Type::callout: {
        Callout callout;
        // A kind that is not recognised is shown as a note.
        callout.kind = CalloutKind::named(node.kind.calloutKind()).value_or(CalloutKind::note);
        callout.title = written(node.kind.title());
        callout.body = math.marked(blockText(node.children, flag));
        callout.openByDefault = node.kind.folded();
        emitter.add(Block::callout(std::move(callout)));
        return;
    }
    case Type::query:
        emitter.add(Block::query(NoteQuery::parse(withoutTrailingLineFeed(node.kind.source()))));
        return;
    case Type::table:
        // A table past the cell bound is shown as its source text.
        if (cellCount(node) > maxTableCells)
            emitter.add(Block::paragraph(AttributedString(written(withoutTrailingLineFeed(sourceText(node, source))))));
        else if (auto value = table(node, source))
            emitter.add(Block::table(writtenCells(std::move(*value))));
        return;
    case Type::definitionTerm:
        emitter.add(Block::definitionTerm(text(node.children)));
        return;
    case Type::definitionDescription:
        emitter.add(Block::definitionDescription(text(node.children)));
        return;
    // Other types are treated as inline content and wrapped in a paragraph of their own.
    default:
        emitter.add(Block::paragraph(text({node})));
        return;
    }
}

// An item's block takes the text of its first paragraph; the rest follows one level deeper.
void Placement::appendItem(const MarkdownNode &item, Emitter &emitter, int indent, int depth, Block block) const
{
    if (item.range.location != TextRange::notFound)
        emitter.current = item.range.location;
    qsizetype first = -1;
    for (qsizetype k = 0; k < item.children.size(); ++k) {
        if (item.children[k].is(Type::paragraph)) {
            first = k;
            break;
        }
    }
    const AttributedString itemText = first >= 0 ? text(item.children[first].children) : AttributedString();
    // Works on whichever payload the caller chose. The test is made at compile time for each
    // payload type, so those lacking a text or an indent are left as they are.
    std::visit(
        [&](auto &payload) {
            if constexpr (requires { payload.text; payload.indent; })
                payload.text = itemText;
        },
        block.payload);
    // Added before the children are visited, both to stand ahead of them and because they change
    // the emitter's current location.
    emitter.add(std::move(block));
    // Children ahead of the first paragraph come after the item too: a code block followed by a
    // paragraph gives the item the paragraph's text, then the code.
    for (qsizetype k = 0; k < item.children.size(); ++k) {
        if (k != first)
            append(item.children[k], emitter, indent + 1, depth + 1);
    }
}

// Numbers notes in the order they are rendered, which must agree with the fn- anchor that walk has
// already prepared.
void Placement::appendNote(const MarkdownNode &definition, Emitter &emitter, int indent, int depth) const
{
    const int number = ++notesPlaced;
    // A numbered note whose first paragraph ends with the way back to the reference.
    const qsizetype at = emitter.blocks.size();
    appendItem(definition, emitter, indent, depth, Block::orderedItem({}, number, indent));
    // Found by its remembered index, since the note's further children are added behind it. The
    // reference is taken only after appendItem, because growing the list could move its elements.
    auto &note = std::get<Block::OrderedItem>(emitter.blocks[at].payload);
    ReadingAttributes back;
    // Leads to the anchor that referenceAnchors makes for the same number, so the two spellings
    // must stay alike.
    back.link = QUrl(u"#fnref-"_qs + QString::number(number));
    if (!note.text.isEmpty())
        note.text.append(u" ");
    note.text.append(u"\u21A9", back);
}

QList<AnchorTarget> Placement::referenceAnchors(const MarkdownNode &node) const
{
    QList<AnchorTarget> anchors;
    if (footnotes == 0)
        return anchors;
    node.forEachNode([&](const MarkdownNode &child) {
        if (!child.is(Type::footnoteReference))
            return;
        const int number = MarkdownHTMLRenderer::referenceNumber(child, footnotes);
        // A footnote cited several times gets one anchor, at its first reference in the whole
        // text, so the way back has a single target. A number of zero gets none.
        if (number && !referenced.contains(number)) {
            referenced.insert(number);
            anchors.append({u"fnref-"_qs + QString::number(number), false});
        }
    });
    return anchors;
}

// Each item keeps its place in the count, tasks included: an ordered list starting at 3 with a
// task in second place shows 3, the task, then 5.
void Placement::appendList(const MarkdownNode &list, Emitter &emitter, int indent, int depth) const
{
    const bool ordered = list.kind.ordered();
    const int start = list.kind.start();
    int position = 0;
    for (const MarkdownNode &item : list.children) {
        if (item.is(Type::taskItem)) {
            appendItem(item, emitter, indent, depth,
                       Block::task({}, item.kind.checked(), lineOf(item.range.location), indent));
        } else if (ordered) {
            appendItem(item, emitter, indent, depth, Block::orderedItem({}, start + position, indent));
        } else {
            appendItem(item, emitter, indent, depth, Block::listItem({}, indent));
        }
        ++position;
    }
}

// The hash is a quick first test. The full source is kept and compared as well, since different
// texts can share a hash, and the link setting is part of the key because it changes the result.
struct CacheEntry {
    size_t hash = 0;
    QString source;
    bool allowsRelativeLinks = false;
    QList<PlacedBlock> blocks;
};

// Must be held for each use of placedCache, which does no locking itself.
std::mutex &placedCacheLock()
{
    static std::mutex lock;
    return lock;
}

// Oldest first, at most two.
QList<CacheEntry> &placedCache()
{
    static QList<CacheEntry> entries;
    return entries;
}

constexpr qsizetype cacheLimit = 2;

} // namespace

int line(qsizetype location, QStringView source)
{
    if (location < 1 || source.isEmpty())
        return 0;
    return int(source.first(std::min(location, source.size())).count(u'\n'));
}

namespace {

std::optional<QList<PlacedBlock>> cachedBlocks(const QString &text, size_t hash, bool allowsRelativeLinks)
{
    std::lock_guard guard(placedCacheLock());
    QList<CacheEntry> &entries = placedCache();
    for (qsizetype k = entries.size() - 1; k >= 0; --k) {
        const CacheEntry &entry = entries[k];
        if (entry.hash == hash && entry.allowsRelativeLinks == allowsRelativeLinks && entry.source == text) {
            // A hit moves to the end and so becomes the last to be evicted. The move shifts
            // entries, so the blocks are then read from the last place and not through the earlier
            // reference.
            entries.move(k, entries.size() - 1);
            return entries.last().blocks;
        }
    }
    return std::nullopt;
}

} // namespace

// Answers from the cache alone and renders nothing on a miss. A hit still counts as a use and
// delays the entry's eviction.
std::optional<QList<PlacedBlock>> cachedPlacedBlocks(const QString &text, bool allowsRelativeLinks)
{
    return cachedBlocks(text, qHash(text), allowsRelativeLinks);
}

// The lock is held for the lookup and again for the store, but not while rendering, so a long text
// does not block other callers.
QList<PlacedBlock> placedBlocks(const QString &text, bool allowsRelativeLinks)
{
    const size_t hash = qHash(text);
    if (std::optional<QList<PlacedBlock>> cached = cachedBlocks(text, hash, allowsRelativeLinks))
        return std::move(*cached);

    // The formulas are taken out before Markdown reads the text, so its escapes never touch them.
    const ProtectedMath math = ProtectedMath::protect(text);
    const MarkdownNode root = math.tree();
    Placement placement(text, math, allowsRelativeLinks);
    // Has to come before renderedBlocks, which reads the count for inline text and reference
    // anchors.
    placement.footnotes = MarkdownHTMLRenderer::footnoteCount(root);
    QList<RenderedBlock> rendered = placement.renderedBlocks(root.children);
    QList<PlacedBlock> placed;
    placed.reserve(rendered.size());
    for (qsizetype k = 0; k < rendered.size(); ++k)
        placed.append({int(k), std::move(rendered[k].block), std::move(rendered[k].anchors),
                       math.original(rendered[k].location)});

    std::lock_guard guard(placedCacheLock());
    QList<CacheEntry> &entries = placedCache();
    // Another thread may have stored the same text while this one was rendering; removing that
    // entry keeps a duplicate from taking one of the two places.
    entries.removeIf([&](const CacheEntry &entry) {
        return entry.hash == hash && entry.allowsRelativeLinks == allowsRelativeLinks && entry.source == text;
    });
    entries.append({hash, text, allowsRelativeLinks, placed});
    // The front holds the entry unused for longest, so a third text pushes that one out.
    while (entries.size() > cacheLimit)
        entries.removeFirst();
    return placed;
}

// Drops the index, anchors and location of each block, but goes through the same cache.
QList<Block> blocks(const QString &text, bool allowsRelativeLinks)
{
    QList<Block> result;
    for (const PlacedBlock &placed : placedBlocks(text, allowsRelativeLinks))
        result.append(placed.block);
    return result;
}

void clearPlacedBlockCacheForTesting()
{
    std::lock_guard guard(placedCacheLock());
    placedCache().clear();
}

} // namespace MarkdownRenderer
