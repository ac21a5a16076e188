/*
 * Answers what surrounds a caret: a code block, a list or an open fence. The first two questions
 * parse the whole text and walk the resulting tree, while the fence question only reads lines. For
 * it, collectFenceLines gathers the candidate lines in text order and insideFence replays them as
 * openings and closings up to the caret's line. The free isInsideFence gathers anew for each
 * answer; FenceScan keeps the gathered lines beside the text they belong to, and follow must bring
 * both up to date before insideFence reads them.
 */
#include "VarneCore/Markdown/MarkdownEditingContext.h"

#include "Platform/WholeTextPasses.h"
#include "Platform/Graphemes.h"
#include "Platform/TextFind.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/IncrementalHighlightScope.h"
#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <algorithm>

namespace MarkdownEditingContext {

namespace {

bool codeBlockEntered(const MarkdownNode::Children &nodes, qsizetype location)
{
    for (const MarkdownNode &node : nodes) {
        // Both ends count, so a location between two touching siblings lies in both. A sibling
        // without a code block must therefore not end the search.
        if (location < node.range.location || location > node.range.end())
            continue;
        if (node.is(MarkdownNode::Type::codeBlock) || codeBlockEntered(node.children, location))
            return true;
    }
    return false;
}

std::optional<TextRange> innermostList(const MarkdownNode::Children &nodes, qsizetype location)
{
    for (const MarkdownNode &node : nodes) {
        if (!node.range.contains(location))
            continue;
        // Children are asked before the node itself, so the deepest list wins.
        if (auto inner = innermostList(node.children, location))
            return inner;
        if (node.is(MarkdownNode::Type::list))
            return node.range;
    }
    return std::nullopt;
}

} // namespace

std::optional<FenceRun> fenceRun(QStringView line)
{
    if (line.isEmpty() || (line[0] != u'`' && line[0] != u'~'))
        return std::nullopt;
    const char16_t character = line[0].unicode();
    qsizetype length = 0;
    while (length < line.size() && line[length] == character)
        ++length;
    // A combining mark after the run belongs to its last character, which then no longer counts:
    // three backticks followed by U+0301 leave a length of 2 and no fence, four leave 3.
    if (length < line.size() && line[length].unicode() >= 0x300 && !Graphemes::isBoundary(line, length))
        --length;
    if (length < 3)
        return std::nullopt;
    return FenceRun{character, length};
}

bool isFenceLine(QStringView trimmedLine, bool closing)
{
    const std::optional<FenceRun> run = fenceRun(trimmedLine);
    return run && (!closing || run->length == trimmedLine.size());
}

bool isCodeBlock(const QString &text, qsizetype location)
{
    return codeBlockEntered(VarneMarkdown::parse(text).children, location);
}

std::optional<TextRange> enclosingListRange(const QString &text, qsizetype location)
{
    return innermostList(VarneMarkdown::parse(text).children, location);
}

namespace {

using FenceLine = FenceScan::Line;

// The start of the line holding `location`: the text is cut just after it, so the scan never
// runs on to the end of a long line.
qsizetype lineStartOf(QStringView text, qsizetype location)
{
    return TextLines::lineBounds(text.first(std::min(location + 1, text.size())), location).start;
}

// The lines in [from, to) whose text begins, after blanks, with three backticks or tildes: the
// only lines that can open or close a fence. Jumps from one run to the next instead of reading
// every line.
void collectFenceLines(QStringView text, qsizetype from, qsizetype to, std::vector<FenceLine> &out)
{
    const QStringView part = text.first(to);
    qsizetype ticks = TextFind::indexOf(part, u"```", from);
    qsizetype tildes = TextFind::indexOf(part, u"~~~", from);
    while (ticks >= 0 || tildes >= 0) {
        const qsizetype at = ticks < 0 ? tildes : tildes < 0 ? ticks : std::min(ticks, tildes);
        const TextLines::LineBounds line = TextLines::lineBounds(text, at);
        // A run in the middle of a line is no fence, so all that stands before it on its line has
        // to be blank.
        if (line.start >= from
            && trimmedView(text.sliced(line.start, at - line.start), TrimSet::whitespaceAndNewlines).isEmpty()) {
            const QStringView trimmedLine =
                trimmedView(text.sliced(line.start, line.end - line.start), TrimSet::whitespaceAndNewlines);
            if (const auto run = fenceRun(trimmedLine)) {
                out.push_back({line.start, run->character, run->length, isFenceLine(trimmedLine, true)});
            }
        }
        // Goes past the whole line and at least one character, so the loop cannot stand still.
        const qsizetype next = std::max(line.end, at + 1);
        if (next >= to)
            break;
        // Only a position already passed is searched again; the other one still points at the next
        // run of its kind.
        if (ticks >= 0 && ticks < next)
            ticks = TextFind::indexOf(part, u"```", next);
        if (tildes >= 0 && tildes < next)
            tildes = TextFind::indexOf(part, u"~~~", next);
    }
}

bool insideFence(qsizetype caretLineStart, const std::vector<FenceLine> &lines)
{
    std::optional<FenceRun> open;
    for (const FenceLine &line : lines) {
        // The caret's own line does not count: on an opening fence line the answer is still
        // outside, on the closing one still inside.
        if (line.start >= caretLineStart)
            break;
        // After an opening run of 4 backticks, a line of 3 backticks or of tildes is content, and
        // a bare line of 5 closes.
        if (!open)
            open = FenceRun{line.character, line.length};
        else if (line.character == open->character && line.length >= open->length && line.bare)
            open.reset();
    }
    return open.has_value();
}

} // namespace

bool isInsideFence(QStringView text, qsizetype location)
{
    location = std::clamp<qsizetype>(location, 0, text.size());
    const qsizetype caretLineStart = lineStartOf(text, location);
    if (caretLineStart == 0)
        return false;
    WholeTextPasses::note();
    std::vector<FenceLine> lines;
    collectFenceLines(text, 0, caretLineStart, lines);
    return insideFence(caretLineStart, lines);
}

bool FenceScan::isInsideFence(const QString &text, qsizetype location,
                              const std::optional<IncrementalHighlightScope::KnownEdit> &edit)
{
    follow(text, edit);
    location = std::clamp<qsizetype>(location, 0, text.size());
    const qsizetype caretLineStart = lineStartOf(text, location);
    if (caretLineStart == 0)
        return false;
    return insideFence(caretLineStart, m_lines);
}

void FenceScan::follow(const QString &text, const std::optional<IncrementalHighlightScope::KnownEdit> &edit)
{
    if (m_valid && IncrementalHighlightScope::sameText(m_text, text, edit))
        return;
    std::optional<TextRange> changed;
    if (m_valid)
        changed = IncrementalHighlightScope::changedRange(m_text, text, edit);
    // With no remembered text, or no changed range to go by, everything is gathered afresh.
    if (!changed) {
        WholeTextPasses::note();
        m_lines.clear();
        collectFenceLines(text, 0, text.size(), m_lines);
    } else {
        // The touched stretch is whole lines cut at line feeds, which end the scan's lines too.
        const qsizetype suffix = text.size() - changed->end();
        const auto [oldSpan, newSpan] = IncrementalHighlightScope::touchedLines(m_text, text, changed->location, suffix);
        const qsizetype delta = text.size() - m_text.size();
        const auto byStart = [](const FenceLine &l, qsizetype at) { return l.start < at; };
        // The binary searches need the lines sorted by start; putting the fresh ones where the old
        // ones were removed keeps that order.
        const auto first = std::lower_bound(m_lines.begin(), m_lines.end(), oldSpan.location, byStart);
        const auto last = std::lower_bound(first, m_lines.end(), oldSpan.end(), byStart);
        // Lines behind the touched stretch only move: after inserting 5 characters, a start of 40
        // becomes 45. Fresh lines are read from the new text and need no shift.
        for (auto it = last; it != m_lines.end(); ++it)
            it->start += delta;
        std::vector<FenceLine> fresh;
        collectFenceLines(text, newSpan.location, newSpan.end(), fresh);
        const auto at = m_lines.erase(first, last);
        m_lines.insert(at, fresh.begin(), fresh.end());
    }
    // Replaced last, because the steps above compare the old text with the new one.
    m_text = text;
    m_valid = true;
}

} // namespace MarkdownEditingContext
