#include "VarneEditorKit/Styling/EditorStylingScope.h"

#include "VarneCore/Editing/BlockFormatCommand.h"
#include "VarneCore/Editing/ProseExclusions.h"
#include "VarneCore/Markdown/IncrementalHighlightScope.h"
#include "VarneCore/Markdown/VarneMarkdown.h"
#include "Platform/CharacterClass.h"
#include "Platform/TextFind.h"

#include <QSet>

#include <algorithm>

namespace {

using Type = MarkdownNode::Type;

// How far back a restyle may reach for a block that follows a blank line.
constexpr int blocksBack = 8;

qsizetype lineStart(QStringView text, qsizetype at)
{
    at = std::clamp<qsizetype>(at, 0, text.size());
    return TextFind::lastIndexOf(text.first(at), u'\n') + 1;
}

qsizetype lineEnd(QStringView text, qsizetype at)
{
    at = std::clamp<qsizetype>(at, 0, text.size());
    const qsizetype found = text.indexOf(u'\n', at);
    return found < 0 ? text.size() : found + 1;
}

bool isBlankLine(QStringView line)
{
    for (QChar c : line) {
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
    }
    return true;
}

struct DefinitionLine {
    QStringView label; // as written, between the brackets
    bool footnote = false;
    QStringView lead;  // what comes before the bracket: spaces and quote markers
};

// A line that opens a link-reference or footnote definition: up to three spaces, a bracketed
// label, a colon, and for a link a destination on this line or the next. Quote markers may come
// first: a definition inside a quote is the document's as well.
std::optional<DefinitionLine> definitionLine(QStringView text, qsizetype at)
{
    const qsizetype end = lineEnd(text, at);
    qsizetype p = at;
    for (;;) {
        int spaces = 0;
        while (p < end && text[p] == u' ' && spaces < 4) {
            ++p;
            ++spaces;
        }
        if (spaces > 3 || p >= end)
            return std::nullopt;
        if (text[p] != u'>')
            break;
        ++p;
        if (p < end && (text[p] == u' ' || text[p] == u'\t'))
            ++p;
    }
    if (text[p] != u'[')
        return std::nullopt;
    const qsizetype open = p + 1;
    qsizetype close = open;
    while (close < end && text[close] != u']' && text[close] != u'\n') {
        if (text[close] == u'\\' && close + 1 < end && text[close + 1] != u'\n')
            ++close;
        ++close;
    }
    if (close >= end || text[close] != u']' || close + 1 >= end || text[close + 1] != u':' || close == open)
        return std::nullopt;
    DefinitionLine line;
    line.label = text.sliced(open, close - open);
    line.lead = text.sliced(at, open - 1 - at);
    line.footnote = line.label.startsWith(u'^');
    if (line.footnote) {
        line.label = line.label.sliced(1);
        return line;
    }
    // A link needs a destination.
    qsizetype q = close + 2;
    while (q < end && (text[q] == u' ' || text[q] == u'\t'))
        ++q;
    if (q < end && text[q] != u'\n' && text[q] != u'\r')
        return line;
    const qsizetype next = end;
    if (next >= text.size())
        return std::nullopt;
    const QStringView following = text.sliced(next, lineEnd(text, next) - next);
    return isBlankLine(following) ? std::nullopt : std::optional(line);
}

// Whether the code block of `range` opens with a fence and ends with a line that closes it (at
// least as many of its units and nothing but blanks after): read from its ends only.
bool closesFence(QStringView text, TextRange range)
{
    const qsizetype start = std::clamp<qsizetype>(range.location, 0, text.size());
    qsizetype end = std::clamp<qsizetype>(range.end(), start, text.size());
    qsizetype p = start;
    for (int spaces = 0; p < end && text[p] == u' ' && spaces < 3; ++spaces)
        ++p;
    if (p >= end || (text[p] != u'`' && text[p] != u'~'))
        return false;
    const QChar unit = text[p];
    qsizetype opening = 0;
    while (p < end && text[p] == unit) {
        ++p;
        ++opening;
    }
    if (opening < 3)
        return false;
    while (end > start && (text[end - 1] == u'\n' || text[end - 1] == u'\r'))
        --end;
    qsizetype q = end;
    while (q > start && (text[q - 1] == u' ' || text[q - 1] == u'\t'))
        --q;
    qsizetype closing = 0;
    while (q > start && text[q - 1] == unit) {
        --q;
        ++closing;
    }
    for (int spaces = 0; q > start && text[q - 1] == u' ' && spaces < 3; ++spaces)
        --q;
    return closing >= opening && q > p && text[q - 1] == u'\n';
}

// Whether the line of [from, to) holds a unit that no rule, underline or table delimiter row
// holds: a line of those units alone is such a block whatever its length, which a stretch of it
// cannot tell. Read outwards from the edit, so a line of prose answers at once.
bool holdsOtherThanRuleUnits(QStringView text, qsizetype from, qsizetype to)
{
    const auto other = [](QChar c) {
        switch (c.unicode()) {
        case u' ': case u'\t': case u'*': case u'-': case u'_': case u'=': case u'|': case u':':
            return false;
        default:
            return true;
        }
    };
    for (qsizetype i = from; i < to; ++i) {
        if (other(text[i]))
            return true;
    }
    qsizetype before = from - 1;
    qsizetype after = to;
    for (;;) {
        const bool back = before >= 0 && text[before] != u'\n';
        const bool ahead = after < text.size() && text[after] != u'\n';
        if (!back && !ahead)
            return false;
        if ((back && other(text[before--])) || (ahead && other(text[after++])))
            return true;
    }
}

// Whether the line at `at` starts as a definition does (spaces, quote markers, a bracket), read
// from its start only, so a long line of prose answers at once.
bool opensWithBracket(QStringView text, qsizetype at)
{
    qsizetype p = at;
    for (;;) {
        int spaces = 0;
        while (p < text.size() && text[p] == u' ' && spaces < 4) {
            ++p;
            ++spaces;
        }
        if (spaces > 3 || p >= text.size() || text[p] != u'>')
            break;
        ++p;
        if (p < text.size() && (text[p] == u' ' || text[p] == u'\t'))
            ++p;
    }
    return p < text.size() && text[p] == u'[';
}

// Whether any line in [from, to) of the text opens a definition.
bool touchesDefinition(QStringView text, qsizetype from, qsizetype to)
{
    for (qsizetype at = lineStart(text, from); at < to && at < text.size(); at = lineEnd(text, at)) {
        const qsizetype end = lineEnd(text, at);
        const QStringView line = text.sliced(at, end - at);
        if (opensWithBracket(text, at) && TextFind::contains(line, u"]:") && definitionLine(text, at))
            return true;
        if (end <= at)
            break;
    }
    return false;
}

// The footnote labels referred to ("[^label]" not followed by ":") in a stretch, in order.
QStringList footnoteReferences(QStringView text, TextRange range)
{
    QStringList labels;
    const QStringView part = text.sliced(range.location, range.length);
    for (qsizetype at = TextFind::indexOf(part, u"[^"); at >= 0; at = TextFind::indexOf(part, u"[^", at + 2)) {
        const qsizetype close = part.indexOf(u']', at + 2);
        if (close < 0)
            break;
        const QStringView label = part.sliced(at + 2, close - at - 2);
        if (label.isEmpty() || label.contains(u'\n') || label.contains(u'['))
            continue;
        if (close + 1 < part.size() && part[close + 1] == u':')
            continue;
        labels.append(label.toString());
    }
    return labels;
}

// Bracketed stretches of a text, as reference labels: the innermost "[…]" before each "]".
QSet<QString> bracketLabels(QStringView text, TextRange range)
{
    QSet<QString> labels;
    const QStringView part = text.sliced(range.location, range.length);
    qsizetype open = -1;
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (c == u'[') {
            open = i;
        } else if (c == u']' && open >= 0) {
            if (i - open - 1 <= 999)
                labels.insert(EditorStylingScope::normalizedLabel(part.sliced(open + 1, i - open - 1)));
            open = -1;
        }
    }
    return labels;
}

} // namespace

QString EditorStylingScope::normalizedLabel(QStringView label)
{
    QString out;
    out.reserve(label.size());
    bool blank = false;
    for (QChar c : label) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out.append(u' ');
        blank = false;
        out.append(c);
    }
    return out.toCaseFolded();
}

void EditorStylingScope::reset()
{
    m_ready = false;
    m_blocks.clear();
    m_definitions.clear();
    m_references.clear();
    m_firstLink.clear();
    m_firstFootnote.clear();
    m_referenceCounts.clear();
    m_cuts.clear();
    m_nested.clear();
}

void EditorStylingScope::rebuild(const QString &text, const MarkdownNode &tree, qsizetype parseStart)
{
    m_blocks.clear();
    m_definitions.clear();
    m_parseStart = parseStart;
    const TextRange within{parseStart, text.size() - parseStart};
    takeBlocks(tree, text, within);
    m_cuts.clear();
    m_nested.clear();
    takeCuts(tree, text, within);
    takeDefinitions(text, within, tree);
    indexLabels();
    m_references = referencesIn(text, tree, within);
    m_referenceCounts.clear();
    for (const Reference &r : m_references)
        ++m_referenceCounts[normalizedLabel(r.label)];
    m_ready = true;
}

void EditorStylingScope::takeBlocks(const MarkdownNode &tree, QStringView text, TextRange within)
{
    std::vector<Block> blocks;
    blocks.reserve(std::size_t(tree.children.size()));
    for (const MarkdownNode &child : tree.children) {
        if (child.range.location < within.location || child.range.location >= within.end())
            continue;
        Block block;
        block.start = lineStart(text, child.range.location);
        block.nodeStart = child.range.location;
        block.end = child.range.end();
        block.paragraph = child.is(Type::paragraph);
        if (child.is(Type::heading)) {
            block.headingLevel = child.kind.level();
            block.title = MarkdownOutline::itemTitle(child);
        }
        if (child.is(Type::codeBlock) || child.is(Type::htmlBlock) || child.is(Type::footnoteDefinition)
            || child.is(Type::query))
            block.literalFrom = child.range.location;
        // (A formula's "$$" or "\\[" in it may pair with one after it, as the styling reads them.)
        if (child.is(Type::codeBlock) && closesFence(text, child.range)) {
            const QStringView code = text.sliced(child.range.location, std::min(child.range.length, text.size() - child.range.location));
            block.closedFence = !TextFind::contains(code, u"$$") && !TextFind::contains(code, u"\\[");
        }
        const qsizetype s = block.start;
        block.blankBefore = s <= m_parseStart || (s >= 2 && text[s - 1] == u'\n' && text[s - 2] == u'\n');
        blocks.push_back(block);
    }
    // Keep one entry per line start: the block whose node starts first there (a node the parser
    // placed at the end of the line before its own is not it), then the one that reaches furthest.
    std::sort(blocks.begin(), blocks.end(), [](const Block &a, const Block &b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.nodeStart != b.nodeStart ? a.nodeStart < b.nodeStart : a.end > b.end;
    });
    blocks.erase(std::unique(blocks.begin(), blocks.end(),
                             [](const Block &a, const Block &b) { return a.start == b.start; }),
                 blocks.end());
    auto first = std::lower_bound(m_blocks.begin(), m_blocks.end(), within.location,
                                  [](const Block &b, qsizetype at) { return b.start < at; });
    auto last = std::lower_bound(first, m_blocks.end(), within.end(),
                                 [](const Block &b, qsizetype at) { return b.start < at; });
    const auto at = m_blocks.erase(first, last);
    m_blocks.insert(at, blocks.begin(), blocks.end());
}

void EditorStylingScope::takeDefinitions(QStringView text, TextRange within, const MarkdownNode &tree)
{
    std::vector<Definition> found;
    const QStringView part = text.sliced(within.location, within.length);
    if (part.contains(u"]:")) {
        // Top-level block starts of the tree, by line, and the footnote definitions among them.
        std::vector<std::pair<qsizetype, qsizetype>> spans; // line start, end
        QSet<qsizetype> footnoteStarts;
        for (const MarkdownNode &child : tree.children) {
            const qsizetype s = lineStart(text, child.range.location);
            spans.emplace_back(s, child.range.end());
            if (child.is(Type::footnoteDefinition))
                footnoteStarts.insert(s);
        }
        std::sort(spans.begin(), spans.end());
        const auto insideBlock = [&](qsizetype at) {
            auto it = std::upper_bound(spans.begin(), spans.end(), std::pair(at, std::numeric_limits<qsizetype>::max()));
            if (it == spans.begin())
                return false;
            --it;
            // A paragraph that starts with definitions is reported from its first line: the line
            // that opens it is still a definition.
            return it->first < at && at < it->second;
        };
        for (qsizetype from = part.indexOf(u"]:"); from >= 0; from = part.indexOf(u"]:", from + 2)) {
            const qsizetype at = lineStart(text, within.location + from);
            if (!found.empty() && found.back().position == at)
                continue;
            const std::optional<DefinitionLine> line = definitionLine(text, at);
            if (!line)
                continue;
            if (line->footnote ? !footnoteStarts.contains(at) : insideBlock(at))
                continue;
            found.push_back({at, normalizedLabel(line->label), line->footnote});
        }
    }
    auto first = std::lower_bound(m_definitions.begin(), m_definitions.end(), within.location,
                                  [](const Definition &d, qsizetype at) { return d.position < at; });
    auto last = std::lower_bound(first, m_definitions.end(), within.end(),
                                 [](const Definition &d, qsizetype at) { return d.position < at; });
    const auto at = m_definitions.erase(first, last);
    m_definitions.insert(at, found.begin(), found.end());
}

MarkdownNode EditorStylingScope::parseStretch(const QString &text, TextRange range, const QString &prefix)
{
    QString source = prefix;
    source += QStringView(text).sliced(range.location, range.length);
    const qsizetype offset = range.location - prefix.size();
    const MarkdownNode parsed = VarneMarkdown::parse(source);
    MarkdownNode::Children children;
    children.reserve(parsed.children.size());
    for (const MarkdownNode &child : parsed.children) {
        if (child.range.location >= prefix.size())
            children.append(offset == 0 ? child : child.shifted(offset));
    }
    return MarkdownNode(MarkdownNode::Kind(Type::document), QString(), range, std::move(children));
}

QString EditorStylingScope::definitionsFor(QStringView text, TextRange range, qsizetype movedFrom, qsizetype delta) const
{
    QString prefix;
    // The scope's positions are the old text's until an edit is taken in: those past the edit
    // moved by delta.
    const auto position = [&](const Definition &d) { return d.position >= movedFrom ? d.position + delta : d.position; };
    const auto outside = [&](qsizetype at) { return at < range.location || at >= range.end(); };

    // Link references: the document's first definition of each label the stretch brackets,
    // when it lies outside the stretch (inside, the stretch's own parse has it).
    if (!m_firstLink.isEmpty()) {
        std::vector<std::size_t> wanted;
        for (const QString &label : bracketLabels(text, range)) {
            if (const auto it = m_firstLink.constFind(label); it != m_firstLink.constEnd())
                wanted.push_back(*it);
        }
        std::sort(wanted.begin(), wanted.end()); // document order, as the parser meets them
        for (const std::size_t index : wanted) {
            const qsizetype at = position(m_definitions[index]);
            if (!outside(at))
                continue;
            // The definition's line, with the destination's and title's lines when they follow.
            qsizetype end = lineEnd(text, at);
            for (int more = 0; more < 2 && end < text.size(); ++more) {
                const qsizetype next = lineEnd(text, end);
                const QStringView line = text.sliced(end, next - end);
                const QStringView trimmed = line.trimmed();
                if (trimmed.isEmpty() || definitionLine(text, end))
                    break;
                const QStringView opening = text.sliced(at, end - at).trimmed();
                if (!opening.endsWith(u':') && !trimmed.startsWith(u'"') && !trimmed.startsWith(u'\'')
                    && !trimmed.startsWith(u'('))
                    break;
                end = next;
            }
            prefix += text.sliced(at, end - at);
            if (!prefix.endsWith(u'\n'))
                prefix += u'\n';
            prefix += u'\n';
        }
    }

    // Footnotes: the stretch's references need their definitions, and its definitions the
    // references made elsewhere, or the parser drops them.
    if (!m_firstFootnote.isEmpty()) {
        QSet<QString> added;
        for (const QString &label : footnoteReferences(text, range)) {
            const QString key = normalizedLabel(label);
            const auto it = m_firstFootnote.constFind(key);
            if (it == m_firstFootnote.constEnd() || added.contains(key) || !outside(position(m_definitions[*it])))
                continue;
            added.insert(key);
            prefix += QStringLiteral("[^") + label + QStringLiteral("]: .\n\n");
        }
        // References outside the stretch: all the scope knows of, less those it knew inside it
        // (counted once, when the stretch holds a note's definition).
        std::optional<QHash<QString, int>> inside;
        const auto countInside = [&] {
            const auto byPosition = [](const Reference &r, qsizetype at) { return r.position < at; };
            const qsizetype oldEnd = range.end() >= movedFrom ? range.end() - delta : range.end();
            QHash<QString, int> counts;
            auto r = std::lower_bound(m_references.begin(), m_references.end(), range.location, byPosition);
            for (; r != m_references.end() && r->position < oldEnd; ++r)
                ++counts[normalizedLabel(r->label)];
            return counts;
        };
        auto d = std::lower_bound(m_definitions.begin(), m_definitions.end(), range.location,
                                  [](const Definition &x, qsizetype at) { return x.position < at; });
        for (; d != m_definitions.end() && position(*d) < range.end(); ++d) {
            if (!d->footnote || outside(position(*d)))
                continue;
            const std::optional<DefinitionLine> line = definitionLine(text, position(*d));
            if (!line)
                continue;
            if (!inside)
                inside = countInside();
            if (m_referenceCounts.value(d->label) - inside->value(d->label) > 0)
                prefix += QStringLiteral("[^") + line->label.toString() + QStringLiteral("]\n\n");
        }
    }
    return prefix;
}

void EditorStylingScope::indexLabels()
{
    m_firstLink.clear();
    m_firstFootnote.clear();
    for (std::size_t i = 0; i < m_definitions.size(); ++i) {
        QHash<QString, std::size_t> &first = m_definitions[i].footnote ? m_firstFootnote : m_firstLink;
        if (!first.contains(m_definitions[i].label))
            first.insert(m_definitions[i].label, i);
    }
}

std::optional<EditorStylingScope::Local> EditorStylingScope::afterEdit(
    const QString &oldText, const QString &newText, qsizetype parseStart,
    const std::optional<IncrementalHighlightScope::KnownEdit> &edit)
{
    if (!m_ready || IncrementalHighlightScope::sameText(oldText, newText, edit))
        return std::nullopt;
    const std::optional<TextRange> changed = IncrementalHighlightScope::changedRange(oldText, newText, edit);
    if (!changed)
        return std::nullopt;
    const qsizetype delta = newText.size() - oldText.size();
    const qsizetype p = changed->location;
    const qsizetype newEnd = changed->end();
    const qsizetype oldEnd = newEnd - delta;
    if (p < parseStart || oldEnd < p || parseStart != m_parseStart)
        return std::nullopt;

    // A changed definition changes links and notes anywhere. A definition next to the edit may
    // become one or stop being one; the stretch's definitions are compared once parsed. Typing
    // within one definition's line that keeps its label changes only that line and, for a link,
    // the links that use the label.
    std::optional<QString> relinked;
    const qsizetype oldLine = lineStart(oldText, p);
    const qsizetype newLine = lineStart(newText, p);
    if (touchesDefinition(oldText, oldLine, lineEnd(oldText, oldEnd))
        || touchesDefinition(newText, newLine, lineEnd(newText, newEnd))) {
        const bool oneLine = lineEnd(oldText, oldLine) >= oldEnd && lineEnd(newText, newLine) >= newEnd
                             && !QStringView(oldText).sliced(p, oldEnd - p).contains(u'\n')
                             && !QStringView(newText).sliced(p, newEnd - p).contains(u'\n');
        const std::optional<DefinitionLine> before = oneLine ? definitionLine(oldText, oldLine) : std::nullopt;
        const std::optional<DefinitionLine> after = oneLine ? definitionLine(newText, newLine) : std::nullopt;
        // A quote marker put in or taken out moves the definition into or out of a quote.
        if (!before || !after || before->footnote != after->footnote
            || normalizedLabel(before->label) != normalizedLabel(after->label)
            || before->lead.count(u'>') != after->lead.count(u'>'))
            return std::nullopt;
        if (!after->footnote)
            relinked = normalizedLabel(after->label);
    } else if (newLine > 0) {
        // The line after a definition's marker may hold its destination or title.
        const qsizetype previous = lineStart(newText, newLine - 1);
        if (const std::optional<DefinitionLine> definition = definitionLine(newText, previous);
            definition && !definition->footnote)
            relinked = normalizedLabel(definition->label);
    }

    if (!relinked) {
        if (std::optional<Local> stretch = withinLongParagraph(oldText, newText, p, oldEnd, newEnd))
            return stretch;
        if (std::optional<Local> item = withinBulletItem(oldText, newText, p, oldEnd, newEnd))
            return item;
    }

    // Where to start: a block before the edited one, after a blank line when one is near.
    const auto byStart = [](const Block &b, qsizetype at) { return b.start < at; };
    auto edited = std::upper_bound(m_blocks.begin(), m_blocks.end(), p,
                                   [](qsizetype at, const Block &b) { return at < b.start; });
    qsizetype start = parseStart;
    if (edited != m_blocks.begin()) {
        auto k = std::prev(edited); // the last block starting at or before the edit
        if (k != m_blocks.begin()) {
            // Nothing after a closed fence after a blank line reaches into it, however long it is
            // (the restyle would have started there).
            const auto barrier = [](const Block &b) { return b.closedFence && b.blankBefore; };
            auto s = std::prev(k);
            if (barrier(*s))
                s = k;
            for (int step = 0; step < blocksBack && !s->blankBefore && s != m_blocks.begin() && !barrier(*std::prev(s));
                 ++step)
                --s;
            start = s->start;
        }
    }
    if (start == 0 && (newText.startsWith(u"---") || newText.startsWith(u"+++")))
        return std::nullopt;

    // Where the parses may meet again: old block starts after the edit, in the new text.
    const auto firstAfter = std::lower_bound(m_blocks.begin(), m_blocks.end(), oldEnd + 1, byStart);
    const auto candidate = [&](std::size_t i) -> std::optional<qsizetype> {
        const std::size_t index = std::size_t(firstAfter - m_blocks.begin()) + i;
        if (index >= m_blocks.size())
            return std::nullopt;
        return m_blocks[index].start + delta;
    };

    // The footnotes the stretch refers to decide which definitions elsewhere are kept: a change
    // among them reaches beyond it.
    std::size_t tried = 0;
    for (std::size_t step = 1;; step *= 2) {
        const std::optional<qsizetype> meet = candidate(tried);
        const std::optional<qsizetype> ahead = meet ? candidate(tried + 1) : std::nullopt;
        const qsizetype stretchEnd = ahead ? lineEnd(newText, *ahead) : newText.size();
        const TextRange stretch{start, stretchEnd - start};
        const QString prefix = definitionsFor(newText, stretch, oldEnd, delta);
        MarkdownNode tree = parseStretch(newText, stretch, prefix);

        std::optional<qsizetype> end;
        if (!meet) {
            end = newText.size();
        } else {
            bool starts = false;
            bool spans = false;
            for (const MarkdownNode &child : tree.children) {
                const qsizetype s = lineStart(newText, child.range.location);
                starts = starts || s == *meet;
                spans = spans || (s < *meet && child.range.end() > *meet);
            }
            if (starts && !spans)
                end = *meet;
        }
        if (end) {
            const TextRange range{start, *end - start};
            MarkdownNode::Children kept;
            for (const MarkdownNode &child : tree.children) {
                if (child.range.location < *end)
                    kept.append(child);
            }
            MarkdownNode local(MarkdownNode::Kind(Type::document), QString(), range, std::move(kept));

            const TextRange oldRange{start, *end - delta - start};
            // Which notes are referred to decides which definitions elsewhere the parser keeps.
            std::optional<std::vector<Reference>> references = notesAgree(newText, range, oldRange, local);
            if (!references)
                return std::nullopt;

            // Take the new blocks in and move the later ones.
            auto first = std::lower_bound(m_blocks.begin(), m_blocks.end(), oldRange.location, byStart);
            auto last = std::lower_bound(first, m_blocks.end(), oldRange.end(), byStart);
            for (auto it = last; it != m_blocks.end(); ++it)
                it->move(delta);
            m_blocks.erase(first, last);
            {
                auto cut = std::lower_bound(m_cuts.begin(), m_cuts.end(), oldRange.location);
                auto past = std::lower_bound(cut, m_cuts.end(), oldRange.end());
                for (auto it = past; it != m_cuts.end(); ++it)
                    *it += delta;
                m_cuts.erase(cut, past);
                const auto byStart = [](const NestedParagraph &n, qsizetype at) { return n.start < at; };
                auto nested = std::lower_bound(m_nested.begin(), m_nested.end(), oldRange.location, byStart);
                auto beyond = std::lower_bound(nested, m_nested.end(), oldRange.end(), byStart);
                for (auto it = beyond; it != m_nested.end(); ++it) {
                    it->start += delta;
                    it->end += delta;
                }
                m_nested.erase(nested, beyond);
            }
            followNotes(oldRange, std::move(*references), oldEnd, delta);
            takeBlocks(local, newText, range);
            takeCuts(local, newText, range);
            // Blocks after the stretch keep their flags; the first one may follow a new blank line.
            auto after = std::lower_bound(m_blocks.begin(), m_blocks.end(), range.end(), byStart);
            if (after != m_blocks.end()) {
                const qsizetype s = after->start;
                after->blankBefore = s >= 2 && newText[s - 1] == u'\n' && newText[s - 2] == u'\n';
            }
            Local answer{range, std::move(local), {}};
            if (relinked)
                answer.alsoRestyle = labelUses(newText, *relinked, range);
            return answer;
        }
        if (!meet)
            return std::nullopt;
        tried += step;
    }
}

namespace {

// A top-level bullet item's line with text.
bool isTopLevelBulletLine(QStringView line)
{
    return BlockFormatCommand::bulletItemIndent(line) == 0;
}

// A line that starts an item of its own at any depth, which no item's paragraph runs into.
bool startsBulletItem(QStringView line)
{
    qsizetype indent = 0;
    while (indent < line.size() && line[indent] == u' ')
        ++indent;
    return indent < line.size() - 1 && (line[indent] == u'-' || line[indent] == u'*' || line[indent] == u'+')
           && (line[indent + 1] == u' ' || line[indent + 1] == u'\n');
}

} // namespace

std::optional<EditorStylingScope::Local> EditorStylingScope::withinBulletItem(const QString &oldText,
                                                                              const QString &newText, qsizetype p,
                                                                              qsizetype oldEnd, qsizetype newEnd)
{
    const qsizetype delta = newEnd - oldEnd;
    if (QStringView(oldText).sliced(p, oldEnd - p).contains(u'\n')
        || QStringView(newText).sliced(p, newEnd - p).contains(u'\n'))
        return std::nullopt;
    const qsizetype line = lineStart(newText, p);
    const auto lineOf = [](const QString &text, qsizetype start) {
        return QStringView(text).sliced(start, lineEnd(text, start) - start);
    };
    // The edit lies after the marker, in an item of the list the enclosing block is.
    if (p < line + 2 || !isTopLevelBulletLine(lineOf(oldText, line)) || !isTopLevelBulletLine(lineOf(newText, line)))
        return std::nullopt;
    auto block = std::upper_bound(m_blocks.begin(), m_blocks.end(), p,
                                  [](qsizetype at, const Block &b) { return at < b.start; });
    if (block == m_blocks.begin())
        return std::nullopt;
    --block;
    if (block->end < oldEnd || block->start > line || !isTopLevelBulletLine(lineOf(newText, block->start))
        || newText[block->start] != newText[line])
        return std::nullopt;
    // The item's lines: down to a blank line or the next item (a block after the list makes the
    // parse more than one list, and the whole stretch is parsed instead).
    qsizetype end = lineEnd(newText, line);
    while (end < newText.size()) {
        const QStringView next = lineOf(newText, end);
        if (next.trimmed().isEmpty() || startsBulletItem(next))
            break;
        end = lineEnd(newText, end);
    }
    const TextRange range{line, end - line};
    const TextRange oldRange{line, end - delta - line};
    MarkdownNode tree = parseStretch(newText, range, definitionsFor(newText, range, oldEnd, delta));
    // In the list the item runs on over the line end and the blank lines after it; alone it
    // stops before them. The line end keeps what it had: typing within the line changes none of it.
    const TextRange restyled{line, range.length - (newText[end - 1] == u'\n' ? 1 : 0)};
    if (tree.children.size() != 1 || !tree.children.front().is(MarkdownNode::Type::list))
        return std::nullopt;

    std::optional<std::vector<Reference>> references = notesAgree(newText, range, oldRange, tree);
    if (!references)
        return std::nullopt;

    // The list grows or shrinks by the edit; what follows it moves.
    block->end += delta;
    for (auto it = std::next(block); it != m_blocks.end(); ++it)
        it->move(delta);
    for (auto it = std::lower_bound(m_cuts.begin(), m_cuts.end(), oldEnd); it != m_cuts.end(); ++it)
        *it += delta;
    followNested(p, oldEnd, delta);
    takeCuts(tree, newText, range);
    followNotes(oldRange, std::move(*references), oldEnd, delta);
    return Local{restyled, std::move(tree), {}};
}

namespace {

// The node with its ranges cut to start at `from` or later; false when it lies wholly before.
bool clipBefore(MarkdownNode &node, qsizetype from)
{
    if (node.range.end() <= from && !(node.range.length == 0 && node.range.location >= from))
        return false;
    if (node.range.location < from)
        node.range = {from, node.range.end() - from};
    MarkdownNode::Children kept;
    for (MarkdownNode child : node.children) {
        if (clipBefore(child, from))
            kept.append(std::move(child));
    }
    node.children = std::move(kept);
    return true;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

} // namespace

qsizetype EditorStylingScope::nearBlank(QStringView text, qsizetype at, qsizetype lowest, qsizetype highest)
{
    at = std::clamp(at, lowest, highest);
    // Just after white space (or on it, cutting an end), so a stretch starts and ends as words do.
    for (qsizetype step = 0; step < 256; ++step) {
        for (const qsizetype q : {at - step, at + step}) {
            if (q > lowest && q <= highest && isBlank(text[q - 1]))
                return q;
        }
    }
    // No blank near: never inside a run of one marker ("==", "**") either, whose halves a stretch
    // parsed on its own would show as text, when the run ends near.
    for (qsizetype step = 0; step < 256; ++step) {
        for (const qsizetype q : {at - step, at + step}) {
            if (q > lowest && q < highest && !text[q].isLowSurrogate() && text[q - 1] != text[q])
                return q;
        }
    }
    // Never inside a character.
    if (at > lowest && at < highest && text[at].isLowSurrogate())
        --at;
    return at;
}

namespace {

// The node with its ranges cut to end at `end` or before; false when it lies wholly after.
bool clipAfter(MarkdownNode &node, qsizetype end, QStringView suffix)
{
    if (node.range.location >= end && !(node.range.length == 0 && node.range.location < end))
        return false;
    if (node.range.end() > end) {
        node.range = {node.range.location, end - node.range.location};
        if (!suffix.isEmpty() && node.is(Type::text) && node.literal.endsWith(suffix))
            node.literal.chop(suffix.size());
    }
    MarkdownNode::Children kept;
    for (MarkdownNode child : node.children) {
        if (clipAfter(child, end, suffix))
            kept.append(std::move(child));
    }
    node.children = std::move(kept);
    return true;
}

enum class CharKind { blank, punctuation, other };

// How a delimiter run next to the character reads it: as white space, as punctuation or as
// neither.
CharKind kindOf(QChar c)
{
    if (isBlank(c) || c == u'\r')
        return CharKind::blank;
    const char32_t u = c.unicode();
    return CharacterClass::isPunctuation(u) || CharacterClass::isSymbol(u) ? CharKind::punctuation : CharKind::other;
}

// A character of `kind` that is neither `next` nor a marker of its own, to stand for what lies
// beyond a stretch's end: a delimiter run at the end reads it as it reads the character there.
QString standIn(CharKind kind, QChar next)
{
    switch (kind) {
    case CharKind::blank: return QString();
    case CharKind::punctuation: return next == u';' ? QStringLiteral(",") : QStringLiteral(";");
    case CharKind::other: return QStringLiteral("a");
    }
    return QString();
}

// Whether a stretch parsed on its own may start or end at `at`, a place where the whole parse
// has no inline element across: what a delimiter run next to the cut reads beyond it is stood in
// for by a character of its kind, so only what hangs on the character itself is ruled out (a run
// cut in two, an escape, an entity, an image's "!", a formula's "$", an address after "(", "*",
// "_" or "~").
bool cleanCut(QStringView text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return false;
    const QChar before = text[at - 1];
    const QChar after = text[at];
    if (before == u'\n' || after == u'\n' || before.isSurrogate() || after.isSurrogate())
        return false;
    if (before == u' ' || before == u'\t')
        return true;
    if (before == after || before == u'\\' || before == u'&' || before == u'!' || before == u'$' || after == u'$')
        return false;
    const bool opensAddress = before == u'(' || before == u'*' || before == u'_' || before == u'~';
    return !(opensAddress && kindOf(after) == CharKind::other);
}

} // namespace

void EditorStylingScope::addCuts(const MarkdownNode &paragraph, QStringView text, TextRange within,
                                 std::vector<qsizetype> &out)
{
    qsizetype last = within.location;
    qsizetype reached = within.location; // the end of the elements before
    bool previousIsText = false;
    const auto consider = [&](qsizetype at) {
        if (at - last >= cutSpacing && at > within.location && at < within.end() && cleanCut(text, at)) {
            out.push_back(at);
            last = at;
        }
    };
    for (const MarkdownNode &child : paragraph.children) {
        const TextRange r = child.range;
        if (r.location >= within.end())
            break;
        // Where the children leave a gap, an element's markers lie in it (a code span's node
        // holds its code alone): they are the element's beside plain text, which covers all its
        // characters; between two elements it is not told whose they are.
        if (r.location == reached)
            consider(r.location);
        else if (r.location > reached && previousIsText)
            consider(reached);
        else if (r.location > reached && child.is(Type::text))
            consider(r.location);
        if (child.is(Type::text)) {
            // Within plain text, after white space.
            for (qsizetype at = std::max({r.location + 1, last + cutSpacing, reached + 1});
                 at < r.end() && at < within.end(); ++at) {
                if (text[at - 1] == u' ' || text[at - 1] == u'\t')
                    consider(at);
            }
        }
        reached = std::max(reached, r.end());
        previousIsText = child.is(Type::text);
    }
}

namespace {

bool isContainer(const MarkdownNode &node)
{
    return node.is(Type::list) || node.is(Type::item) || node.is(Type::blockQuote);
}

// The containers as their styling sees them: a list adds nothing of its own, and an item in an
// item or a quote in a quote what the outer one gave.
std::vector<Type> styledContainers(const std::vector<Type> &containers)
{
    std::vector<Type> out;
    for (const Type type : containers) {
        if (type != Type::list && (out.empty() || out.back() != type))
            out.push_back(type);
    }
    return out;
}

// The one paragraph of a tree that holds one chain of list items and quotes down to it, and the
// containers on the way; null for any other tree.
const MarkdownNode *soleParagraph(const MarkdownNode &tree, std::vector<Type> *containers = nullptr)
{
    if (tree.children.size() != 1)
        return nullptr;
    const MarkdownNode *node = &tree.children.front();
    while (!node->is(Type::paragraph)) {
        if (!isContainer(*node) || node->children.size() != 1)
            return nullptr;
        if (containers)
            containers->push_back(node->type());
        node = &node->children.front();
    }
    return node;
}

} // namespace

void EditorStylingScope::takeCuts(const MarkdownNode &tree, QStringView text, TextRange within)
{
    std::vector<qsizetype> found;
    std::vector<NestedParagraph> nested;
    std::vector<Type> containers;
    const auto visit = [&](const auto &self, const MarkdownNode &node) -> void {
        for (const MarkdownNode &child : node.children) {
            if (child.is(Type::paragraph) && child.range.length > longParagraph) {
                addCuts(child, text, within, found);
                if (!containers.empty() && within.contains(child.range.location))
                    nested.push_back({child.range.location, child.range.end(), containers});
            } else if (isContainer(child)) {
                containers.push_back(child.type());
                self(self, child);
                containers.pop_back();
            }
        }
    };
    visit(visit, tree);
    std::sort(found.begin(), found.end());
    auto first = std::lower_bound(m_cuts.begin(), m_cuts.end(), within.location);
    auto last = std::lower_bound(first, m_cuts.end(), within.end());
    const auto at = m_cuts.erase(first, last);
    m_cuts.insert(at, found.begin(), found.end());

    std::sort(nested.begin(), nested.end(), [](const NestedParagraph &a, const NestedParagraph &b) { return a.start < b.start; });
    const auto byStart = [](const NestedParagraph &n, qsizetype at) { return n.start < at; };
    auto firstNested = std::lower_bound(m_nested.begin(), m_nested.end(), within.location, byStart);
    auto lastNested = std::lower_bound(firstNested, m_nested.end(), within.end(), byStart);
    const auto nestedAt = m_nested.erase(firstNested, lastNested);
    m_nested.insert(nestedAt, nested.begin(), nested.end());
}

void EditorStylingScope::followNested(qsizetype p, qsizetype oldEnd, qsizetype delta)
{
    for (NestedParagraph &n : m_nested) {
        if (n.start >= oldEnd && n.start > p) {
            n.start += delta;
            n.end += delta;
        } else if (n.end >= oldEnd) {
            n.end += delta;
        }
    }
}

std::optional<qsizetype> EditorStylingScope::cutNear(qsizetype at, qsizetype lowest, qsizetype highest,
                                                     bool before) const
{
    if (before) {
        auto it = std::upper_bound(m_cuts.begin(), m_cuts.end(), std::min(at, highest));
        if (it == m_cuts.begin() || *std::prev(it) < lowest)
            return std::nullopt;
        return *std::prev(it);
    }
    auto it = std::lower_bound(m_cuts.begin(), m_cuts.end(), std::max(at, lowest));
    if (it == m_cuts.end() || *it > highest)
        return std::nullopt;
    return *it;
}

EditorStylingScope::Local EditorStylingScope::paragraphPart(const QString &text, qsizetype paragraphStart,
                                                            TextRange part, const QString &definitions,
                                                            QStringView opening)
{
    QString source = definitions;
    const qsizetype opensAt = source.size();
    source += opening;
    qsizetype from = part.location;
    if (from > paragraphStart) {
        // A line of the paragraph is read on from the line feed before it, so that it too
        // continues the paragraph; a letter opens the paragraph, so what the stretch's first
        // line starts with is never read as a block of its own. What a delimiter run at the
        // start reads before it is stood in for by a character of its kind.
        if (text[from - 1] == u'\n')
            --from;
        const CharKind before = text[from - 1] == u'\n' ? CharKind::blank : kindOf(text[from - 1]);
        source += u'a';
        source += before == CharKind::blank ? QStringLiteral(" ") : before == CharKind::punctuation ? standIn(before, text[from]) : QString();
    }
    const TextRange range{from, part.end() - from};
    const qsizetype offset = from - source.size();
    source += QStringView(text).sliced(range.location, range.length);
    const QString suffix = range.end() < text.size() && range.end() > range.location
                               ? standIn(kindOf(text[range.end()]), text[range.end() - 1])
                               : QString();
    source += suffix;
    const MarkdownNode parsed = VarneMarkdown::parse(source);
    MarkdownNode::Children children;
    for (const MarkdownNode &child : parsed.children) {
        MarkdownNode moved = child.shifted(offset);
        if (child.range.location >= opensAt && clipBefore(moved, from) && clipAfter(moved, range.end(), suffix))
            children.append(std::move(moved));
    }
    return Local{range, MarkdownNode(MarkdownNode::Kind(Type::document), QString(), range, std::move(children)), {}};
}

std::optional<EditorStylingScope::Local> EditorStylingScope::withinLongParagraph(const QString &oldText,
                                                                                 const QString &newText, qsizetype p,
                                                                                 qsizetype oldEnd, qsizetype newEnd)
{
    const qsizetype delta = newEnd - oldEnd;
    auto block = std::upper_bound(m_blocks.begin(), m_blocks.end(), p,
                                  [](qsizetype at, const Block &b) { return at < b.start; });
    if (block == m_blocks.begin())
        return std::nullopt;
    --block;
    // The paragraph: the block, or one inside its list items and quotes.
    qsizetype paragraphStart = block->start;
    qsizetype paragraphEnd = block->end;
    const NestedParagraph *nested = nullptr;
    if (!block->paragraph) {
        auto found = std::upper_bound(m_nested.begin(), m_nested.end(), p,
                                      [](qsizetype at, const NestedParagraph &n) { return at < n.start; });
        if (found == m_nested.begin())
            return std::nullopt;
        nested = &*std::prev(found);
        paragraphStart = nested->start;
        paragraphEnd = nested->end;
        if (paragraphStart < block->start || paragraphEnd > block->end)
            return std::nullopt;
    }
    // (An edit at the end of a paragraph that ends the text stays within it.)
    const bool endsText = paragraphEnd == oldText.size() && oldEnd == paragraphEnd;
    if (paragraphEnd - paragraphStart <= longParagraph || p <= paragraphStart
        || (oldEnd >= paragraphEnd && !endsText) || QStringView(oldText).sliced(p, oldEnd - p).contains(u'\n')
        || QStringView(newText).sliced(p, newEnd - p).contains(u'\n') || !holdsOtherThanRuleUnits(newText, p, newEnd))
        return std::nullopt;
    const qsizetype blockEnd = paragraphEnd + delta;
    const QStringView text(newText);
    // A nested paragraph is read with the markers that open its first line.
    QStringView opening;
    if (nested) {
        const qsizetype line = lineStart(text, paragraphStart);
        if (paragraphStart - line > 256)
            return std::nullopt;
        opening = text.sliced(line, paragraphStart - line);
    }
    // The stretch's ends: where the last parse had no inline element across, not far beyond
    // paragraphReach; else (one element as long as that) near white space.
    const qsizetype farthest = 4 * paragraphReach;
    qsizetype from = p - paragraphReach;
    if (from <= paragraphStart + paragraphReach)
        from = paragraphStart;
    else if (const std::optional<qsizetype> cut = cutNear(from, p - farthest, from, true))
        from = *cut;
    else
        from = p - farthest <= paragraphStart ? paragraphStart : nearBlank(text, from, paragraphStart, p);
    qsizetype to = newEnd + paragraphReach;
    if (to >= blockEnd - paragraphReach)
        to = blockEnd;
    else if (const std::optional<qsizetype> cut = cutNear(oldEnd + paragraphReach, oldEnd + paragraphReach,
                                                          std::min(oldEnd + farthest, paragraphEnd - 1), false))
        to = *cut + delta;
    else
        to = newEnd + farthest >= blockEnd ? blockEnd : nearBlank(text, to, newEnd, blockEnd);
    if (nested && std::find(nested->containers.begin(), nested->containers.end(), Type::blockQuote)
                      != nested->containers.end()) {
        // A quote's markers are looked for from where its restyle starts, as from a line's start:
        // it starts past blanks and quote marks (still where no inline element crosses), or at a
        // later cut, never on a line's start.
        const auto marks = [](QChar c) { return c == u' ' || c == u'\t' || c == u'>'; };
        const auto badStart = [&](qsizetype at) { return text[at - 1] == u'\n' || text[at] == u'\n' || marks(text[at]); };
        for (int tries = 0; tries < 16 && from > paragraphStart && from < p && badStart(from); ++tries) {
            while (from < p && text[from - 1] != u'\n' && marks(text[from]))
                ++from;
            if (from < p && !badStart(from))
                break;
            const std::optional<qsizetype> cut = cutNear(from + 1, from + 1, p - 1, false);
            if (!cut)
                break;
            from = *cut;
        }
    }
    Local local = paragraphPart(newText, paragraphStart, {from, to - from},
                                definitionsFor(newText, {from, to - from}, oldEnd, delta), opening);
    std::vector<Type> containers;
    const MarkdownNode *paragraph = soleParagraph(local.tree, &containers);
    // (A paragraph that starts later than the stretch is not the one edited.)
    if (!paragraph || paragraph->range.location < local.range.location
        || std::any_of(newText.begin() + local.range.location, newText.begin() + paragraph->range.location,
                       [](QChar c) { return c != u' ' && c != u'\t'; }))
        return std::nullopt;
    if (nested) {
        // Read with the markers of its first line alone, the paragraph must show the containers
        // the whole parse put it in. A quote's markers are looked for from the start of what is
        // restyled, as from a line's start: nothing there may read as one.
        if (styledContainers(containers) != styledContainers(nested->containers))
            return std::nullopt;
        const QChar first = newText[local.range.location];
        if (std::find(containers.begin(), containers.end(), Type::blockQuote) != containers.end()
            && (first == u'>' || first == u' ' || first == u'\t' || first == u'\n'))
            return std::nullopt;
    }
    const TextRange oldRange{local.range.location, local.range.length - delta};
    std::optional<std::vector<Reference>> references = notesAgree(newText, local.range, oldRange, local.tree);
    if (!references)
        return std::nullopt;
    // The paragraph grows or shrinks by the edit; what follows it moves.
    block->end += delta;
    for (auto it = std::next(block); it != m_blocks.end(); ++it)
        it->move(delta);
    followNested(p, oldEnd, delta);
    // The places to cut within the stretch are its parse's now.
    {
        auto first = std::upper_bound(m_cuts.begin(), m_cuts.end(), from);
        auto last = std::lower_bound(first, m_cuts.end(), to - delta);
        for (auto it = last; it != m_cuts.end(); ++it)
            *it += delta;
        const auto at = m_cuts.erase(first, last);
        std::vector<qsizetype> found;
        addCuts(*paragraph, text, {from, to - from}, found);
        m_cuts.insert(at, found.begin(), found.end());
    }
    followNotes(oldRange, std::move(*references), oldEnd, delta);
    return local;
}

std::optional<EditorStylingScope::Local> EditorStylingScope::longParagraphPart(const QString &text,
                                                                               TextRange paragraph,
                                                                               qsizetype from) const
{
    if (paragraph.length <= longParagraph || from < paragraph.location || from >= paragraph.end())
        return std::nullopt;
    qsizetype to = from + 4 * paragraphReach;
    if (to >= paragraph.end() - paragraphReach)
        to = paragraph.end();
    else if (const std::optional<qsizetype> cut = cutNear(to, to, std::min(from + 8 * paragraphReach, paragraph.end() - 1), false))
        to = *cut;
    else
        to = nearBlank(text, to, from + 1, paragraph.end());
    return paragraphPart(text, paragraph.location, {from, to - from}, definitionsFor(text, {from, to - from}));
}

std::optional<std::vector<EditorStylingScope::Reference>>
EditorStylingScope::notesAgree(QStringView text, TextRange range, TextRange oldRange, const MarkdownNode &tree) const
{
    const auto byPosition = [](const Reference &r, qsizetype at) { return r.position < at; };
    const auto oldFirst = std::lower_bound(m_references.begin(), m_references.end(), oldRange.location, byPosition);
    const auto oldLast = std::lower_bound(oldFirst, m_references.end(), oldRange.end(), byPosition);
    std::vector<Reference> references = referencesIn(text, tree, range);
    if (!std::equal(oldFirst, oldLast, references.begin(), references.end(),
                    [](const Reference &a, const Reference &b) { return a.label == b.label; }))
        return std::nullopt;
    if (!definitionsAgree(text, range, oldRange, tree))
        return std::nullopt;
    return references;
}

void EditorStylingScope::followNotes(TextRange oldRange, std::vector<Reference> references, qsizetype oldEnd,
                                     qsizetype delta)
{
    // No definition line was edited: every one past the edit moved with the text.
    for (Definition &d : m_definitions) {
        if (d.position >= oldEnd)
            d.position += delta;
    }
    const auto byPosition = [](const Reference &r, qsizetype at) { return r.position < at; };
    const auto oldFirst = std::lower_bound(m_references.begin(), m_references.end(), oldRange.location, byPosition);
    const auto oldLast = std::lower_bound(oldFirst, m_references.end(), oldRange.end(), byPosition);
    for (auto it = oldFirst; it != oldLast; ++it)
        --m_referenceCounts[normalizedLabel(it->label)];
    for (const Reference &r : references)
        ++m_referenceCounts[normalizedLabel(r.label)];
    for (auto it = oldLast; it != m_references.end(); ++it)
        it->position += delta;
    const auto at = m_references.erase(oldFirst, oldLast);
    m_references.insert(at, references.begin(), references.end());
}

bool EditorStylingScope::definitionsAgree(QStringView text, TextRange range, TextRange oldRange,
                                          const MarkdownNode &tree) const
{
    // The definitions the stretch holds now, against those the scope knew in it before the edit
    // (no definition line was edited, so equal lists mean the same definitions).
    EditorStylingScope fresh;
    fresh.m_parseStart = m_parseStart;
    fresh.takeDefinitions(text, range, tree);
    std::vector<std::pair<QString, bool>> now;
    for (const Definition &d : fresh.m_definitions)
        now.emplace_back(d.label, d.footnote);
    std::vector<std::pair<QString, bool>> before;
    for (const Definition &d : m_definitions) {
        if (d.position >= oldRange.location && d.position < oldRange.end())
            before.emplace_back(d.label, d.footnote);
    }
    return now == before;
}

std::optional<EditorStylingScope::Local> EditorStylingScope::blocksAround(const QString &text, TextRange range) const
{
    if (!m_ready)
        return std::nullopt;
    const auto after = [](qsizetype at, const Block &b) { return at < b.start; };
    qsizetype start = m_parseStart;
    if (auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), range.location, after); it != m_blocks.begin())
        start = std::max(std::prev(it)->start, m_parseStart);
    qsizetype end = text.size();
    if (auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), std::max(range.end(), start), after);
        it != m_blocks.end())
        end = it->start;
    const TextRange stretch{start, end - start};
    MarkdownNode tree = parseStretch(text, stretch, definitionsFor(text, stretch));
    return Local{stretch, std::move(tree), {}};
}

namespace {
// The lines in [from, to) that open a definition, in order, as guessed() finds them.
template <typename Definition>
std::vector<Definition> definitionLines(QStringView text, qsizetype from, qsizetype to)
{
    std::vector<Definition> found;
    const QStringView part = text.first(to);
    for (qsizetype at = TextFind::indexOf(part, u"]:", from); at >= 0; at = TextFind::indexOf(part, u"]:", at + 2)) {
        const qsizetype start = lineStart(text, at);
        if (!found.empty() && found.back().position == start)
            continue;
        if (const std::optional<DefinitionLine> line = definitionLine(text, start))
            found.push_back({start, EditorStylingScope::normalizedLabel(line->label), line->footnote});
    }
    return found;
}
}

EditorStylingScope EditorStylingScope::guessed(const QString &text, qsizetype parseStart)
{
    // Definitions by their lines: every line that opens one, in the whole text.
    EditorStylingScope guess;
    guess.m_parseStart = parseStart;
    const QStringView view(text);
    guess.m_definitions = definitionLines<Definition>(view, parseStart, view.size());
    guess.indexLabels();
    for (const QString &label : footnoteReferences(view, {0, view.size()}))
        ++guess.m_referenceCounts[normalizedLabel(label)];
    return guess;
}

bool EditorStylingScope::followGuess(const QString &oldText, const QString &newText,
                                     const IncrementalHighlightScope::KnownEdit &edit, qsizetype parseStart)
{
    if (parseStart != m_parseStart || !IncrementalHighlightScope::describes(edit, oldText, newText))
        return false;
    const TextRange changed{edit.location, edit.newLength};
    const qsizetype delta = newText.size() - oldText.size();
    // Definitions and references lie within one line each: those of the lines the edit touched
    // are found again, the others move with the text.
    const qsizetype start = lineStart(newText, changed.location);
    // (Without front matter the first line is a line like any other: the parse's start stayed.)
    if (start < m_parseStart || (start == m_parseStart && m_parseStart > 0))
        return false;
    const qsizetype oldEnd = lineEnd(oldText, changed.end() - delta);
    const qsizetype newEnd = lineEnd(newText, changed.end());

    const auto byPosition = [](const Definition &d, qsizetype at) { return d.position < at; };
    auto first = std::lower_bound(m_definitions.begin(), m_definitions.end(), start, byPosition);
    auto last = std::lower_bound(first, m_definitions.end(), oldEnd, byPosition);
    for (auto it = last; it != m_definitions.end(); ++it)
        it->position += delta;
    const std::vector<Definition> found = definitionLines<Definition>(newText, start, newEnd);
    first = m_definitions.erase(first, last);
    m_definitions.insert(first, found.begin(), found.end());
    indexLabels();

    for (const QString &label : footnoteReferences(oldText, {start, oldEnd - start})) {
        auto count = m_referenceCounts.find(normalizedLabel(label));
        if (count != m_referenceCounts.end() && --*count <= 0)
            m_referenceCounts.erase(count);
    }
    for (const QString &label : footnoteReferences(newText, {start, newEnd - start}))
        ++m_referenceCounts[normalizedLabel(label)];
    return true;
}

EditorStylingScope::Local EditorStylingScope::opening(const QString &text, qsizetype parseStart, qsizetype wanted)
{
    qsizetype end = text.size();
    if (parseStart + wanted < text.size()) {
        const qsizetype from = parseStart + wanted;
        const qsizetype blank = QStringView(text).first(std::min(text.size(), from + longParagraph)).indexOf(u"\n\n", from);
        // No paragraph end near: the page is cut after white space (the whole parse follows).
        end = blank >= 0 ? blank + 2 : nearBlank(text, from, parseStart, text.size());
    }
    const TextRange stretch{parseStart, end - parseStart};
    MarkdownNode tree = parseStretch(text, stretch, guessed(text, parseStart).definitionsFor(text, stretch));
    return Local{stretch, std::move(tree), {}};
}

EditorStylingScope::Local EditorStylingScope::around(const QString &text, TextRange range, qsizetype parseStart)
{
    return around(text, range, parseStart, guessed(text, parseStart));
}

EditorStylingScope::Local EditorStylingScope::around(const QString &text, TextRange range, qsizetype parseStart,
                                                     const EditorStylingScope &guess)
{
    // A group longer than a long paragraph is not read to its ends (one long line).
    const std::optional<TextRange> group = IncrementalHighlightScope::blockGroupUpTo(range, text, longParagraph, parseStart);
    if (!group && range.length <= paragraphReach) {
        // A group as long as a book (one long line): the stretch around the range, as a
        // paragraph, until the whole parse comes. Its ends are looked for only as far as they
        // matter: one further away is never within paragraphReach of the stretch, and stands
        // in for it at the edge of what was read.
        const QStringView view(text);
        const qsizetype location = std::clamp(range.location, parseStart, text.size());
        const qsizetype back = std::max(location - 2 * paragraphReach - 2, parseStart);
        const qsizetype blankBefore = TextFind::lastIndexOf(view.sliced(back, location - back), u"\n\n");
        const qsizetype start = blankBefore >= 0 ? back + blankBefore + 1 : back;
        const qsizetype rangeEnd = std::clamp(range.end(), location, text.size());
        const qsizetype ahead = std::min(rangeEnd + 2 * paragraphReach + 2, text.size());
        const qsizetype blankAfter = TextFind::indexOf(view.sliced(rangeEnd, ahead - rangeEnd), u"\n\n");
        const qsizetype end = blankAfter >= 0 ? rangeEnd + blankAfter + 2 : ahead;
        qsizetype from = range.location - paragraphReach;
        from = from <= start + paragraphReach ? start : nearBlank(text, from, start, range.location);
        qsizetype to = range.end() + paragraphReach;
        to = to >= end - paragraphReach ? end : nearBlank(text, to, range.end(), end);
        return paragraphPart(text, start, {from, to - from}, guess.definitionsFor(text, {from, to - from}));
    }
    TextRange stretch = group ? *group : IncrementalHighlightScope::blockGroup(range, text);
    const qsizetype start = std::max(lineStart(text, stretch.location), parseStart);
    const qsizetype end = std::max(lineEnd(text, std::max(stretch.end() - 1, start)), start);
    stretch = {start, end - start};
    MarkdownNode tree = parseStretch(text, stretch, guess.definitionsFor(text, stretch));
    return Local{stretch, std::move(tree), {}};
}

std::vector<EditorStylingScope::Reference> EditorStylingScope::referencesIn(QStringView text, const MarkdownNode &tree,
                                                                          TextRange within)
{
    // The label as written: the parser's own literal numbers the notes of the text it parsed.
    std::vector<Reference> out;
    tree.forEachNode([&](const MarkdownNode &node) {
        if (!node.is(Type::footnoteReference) || !within.contains(node.range.location))
            return;
        QStringView written = text.sliced(node.range.location, std::min(node.range.length, text.size() - node.range.location));
        if (written.startsWith(u"[^") && written.endsWith(u']'))
            written = written.sliced(2, written.size() - 3);
        out.push_back({node.range.location, written.toString()});
    });
    std::sort(out.begin(), out.end(), [](const Reference &a, const Reference &b) { return a.position < b.position; });
    return out;
}

std::optional<TextRange> EditorStylingScope::blockSpan(TextRange range, qsizetype textLength) const
{
    if (!m_ready || m_blocks.empty())
        return std::nullopt;
    const auto after = [](qsizetype at, const Block &b) { return at < b.start; };
    auto first = std::upper_bound(m_blocks.begin(), m_blocks.end(), range.location, after);
    // The block holding the start, and one before it.
    qsizetype start = m_parseStart;
    if (first != m_blocks.begin()) {
        --first;
        if (first != m_blocks.begin())
            --first;
        start = std::max(first->start, m_parseStart);
    }
    auto last = std::upper_bound(m_blocks.begin(), m_blocks.end(), std::max(range.end(), start), after);
    // The block after the one holding the end ends the stretch at the start of the next.
    if (last != m_blocks.end())
        ++last;
    const qsizetype end = last == m_blocks.end() ? textLength : last->start;
    if (end < range.end() || start > range.location)
        return std::nullopt;
    return TextRange{start, end - start};
}

std::optional<QList<MarkdownOutlineItem>> EditorStylingScope::outline() const
{
    if (!m_ready)
        return std::nullopt;
    QList<MarkdownOutlineItem> items;
    for (const Block &block : m_blocks) {
        if (block.headingLevel > 0)
            items.append({int(items.size()), block.headingLevel, block.title, {block.start, block.end - block.start}});
    }
    return items;
}

std::optional<TextRange> EditorStylingScope::literalBlockAt(qsizetype location) const
{
    if (!m_ready)
        return std::nullopt;
    auto block = std::upper_bound(m_blocks.begin(), m_blocks.end(), location,
                                  [](qsizetype at, const Block &b) { return at < b.start; });
    if (block == m_blocks.begin())
        return std::nullopt;
    --block;
    if (block->literalFrom < 0 || location >= block->end)
        return std::nullopt;
    return TextRange{block->literalFrom, block->end - block->literalFrom};
}

std::vector<TextRange> EditorStylingScope::labelUses(const QString &text, const QString &label, TextRange except)
{
    // Bracketed uses of the label, compared folded; each is restyled with its blocks.
    std::vector<TextRange> uses;
    const QString needle = u'[' + label + u']';
    for (qsizetype at = text.indexOf(needle, 0, Qt::CaseInsensitive); at >= 0 && uses.size() < 4096;
         at = text.indexOf(needle, at + 1, Qt::CaseInsensitive)) {
        if (!except.contains(at))
            uses.push_back({at, needle.size()});
    }
    return uses;
}

qsizetype EditorStylingScope::parseStartOf(const QString &text)
{
    const std::optional<TextRange> frontmatter = ProseExclusions::frontmatterRange(text);
    return frontmatter ? std::min(frontmatter->end(), text.size()) : 0;
}
