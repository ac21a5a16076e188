/*
 * Finds the highlight around a selection in the parsed Markdown and works out the edits that
 * recolour, add or remove it. highlight() parses the text and checks what the parser found;
 * state(), apply() and remove() build on its answer, and perform() only chooses between the last
 * two. The text itself is not changed here: an edit comes back as a replacement, the range it
 * replaces in the text passed in, and the selection to set afterwards. A result of none means
 * there is no edit to make.
 */
#include "VarneCore/Editing/HighlightColourCommand.h"

#include "VarneCore/Editing/EditingSupport.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <algorithm>
#include <ostream>

void PrintTo(const HighlightPick &pick, std::ostream *os)
{
    if (pick.kind == HighlightPick::Kind::remove)
        *os << "remove";
    else if (pick.chosenColour)
        *os << "colour(" << pick.chosenColour->rawValue().toStdString() << ")";
    else
        *os << "colour(none)";
}

namespace HighlightColourCommand {

namespace {

using Type = MarkdownNode::Type;

// Both ends count as inside, so a caret directly before or after a node is still held by it.
bool holds(const MarkdownNode &node, TextRange selection)
{
    return node.range.location <= selection.location && node.range.end() >= selection.end();
}

// Pre-order through the nodes that hold the selection; the last holding highlight wins, so the
// innermost (and among siblings the last) one is found.
void search(const MarkdownNode &node, TextRange selection, QStringView text, const MarkdownNode *&candidate)
{
    for (const MarkdownNode &child : node.children) {
        // Skipping a child skips its whole subtree, so "==" inside code can never become the
        // candidate.
        if (!holds(child, selection) || child.is(Type::codeBlock) || child.is(Type::code))
            continue;
        // A highlight followed by an attribute block ("{.style}") is something else.
        if (child.is(Type::highlight) && !text.sliced(std::min(child.range.end(), text.size())).startsWith(u"{."))
            candidate = &child;
        // Also runs for a highlight that was just turned down, since a plain one may still lie
        // deeper.
        search(child, selection, text, candidate);
    }
}

// A partial overlap is enough here, whereas holds() needs the whole selection inside the node.
bool overlapsHighlight(const MarkdownNode &tree, TextRange selection)
{
    bool overlaps = false;
    tree.forEachNode([&](const MarkdownNode &node) {
        if (node.is(Type::highlight) && node.range.intersection(selection))
            overlaps = true;
    });
    return overlaps;
}

} // namespace

// A plain highlight gives a pick without a colour, while no highlight gives no pick at all;
// callers must keep the two apart.
std::optional<HighlightPick> State::pick() const
{
    switch (kind) {
    case Kind::coloured: return HighlightPick::colour(colourValue);
    case Kind::plain: return HighlightPick::colour(std::nullopt);
    case Kind::none: break;
    }
    return std::nullopt;
}

void PrintTo(const State &state, std::ostream *os)
{
    switch (state.kind) {
    case State::Kind::coloured: *os << "coloured(" << state.colourValue.rawValue().toStdString() << ")"; break;
    case State::Kind::none: *os << "none"; break;
    case State::Kind::plain: *os << "plain"; break;
    }
}

std::optional<Found> highlight(TextRange selection, const QString &text)
{
    // Subtracting keeps a huge length from overflowing location + length. A location past the end
    // makes the right side negative, so it is refused too.
    if (selection.isNotFound() || selection.location < 0 || selection.length < 0
        || selection.length > text.size() - selection.location)
        return std::nullopt;
    const MarkdownNode tree = VarneMarkdown::parse(text);
    // Points into `tree`, which therefore has to outlive every use of the candidate below.
    const MarkdownNode *candidate = nullptr;
    search(tree, selection, text, candidate);
    if (!candidate)
        return std::nullopt;

    const TextRange range = candidate->range;
    // Two "==" marks need at least four units; with fewer, they would share units and the inner
    // length would be negative.
    if (range.length <= 3 || range.end() > text.size())
        return std::nullopt;
    const QStringView source(text);
    // The arithmetic below takes two units off each end, which only holds if the marks really
    // stand there.
    if (source.sliced(range.location, 2) != u"==" || source.sliced(range.end() - 2, 2) != u"==")
        return std::nullopt;

    // For example, a range of {5, 9} has the inner range {7, 5}.
    Found found{range, {range.location + 2, range.length - 4}, std::nullopt, std::nullopt};
    // The emoji counts only when it starts right after the opening marks and the text there
    // matches the colour. Emoji and colour are set together, so that neither is ever present
    // without the other.
    if (const auto marked = HighlightColour::marked(*candidate)) {
        const QString mark = marked->colour.emoji().value_or(QString());
        const TextRange emoji = marked->emojiRange;
        if (emoji.location == found.inner.location && emoji.end() <= text.size()
            && source.sliced(emoji.location, emoji.length) == mark) {
            found.emoji = emoji;
            found.colour = marked->colour;
        }
    }
    return found;
}

State state(TextRange selection, const QString &text)
{
    const auto found = highlight(selection, text);
    if (!found)
        return State::none();
    return found->colour ? State::coloured(*found->colour) : State::plain();
}

std::optional<InlineWrapCommand::Result> apply(std::optional<HighlightColour> colour, const QString &text,
                                               TextRange selection)
{
    // With no colour, the opening is just "==".
    const QString newHead = QStringLiteral("==") + (colour ? colour->emoji().value_or(QString()) : QString());

    if (const auto found = highlight(selection, text)) {
        // Also true when both are none: a plain highlight asked to become plain needs no edit.
        if (found->colour == colour)
            return std::nullopt;
        // Only the opening marks and any emoji are replaced; the words and the closing marks stay
        // untouched.
        const qsizetype headEnd = found->emoji ? found->emoji->end() : found->inner.location;
        const TextRange oldHead{found->range.location, headEnd - found->range.location};
        // Carries a position over to the changed text. Going from a two-unit emoji to none at
        // location 0, the old head is {0, 4} and the new one 2 units long: position 3, inside the
        // old head, moves to 2, and position 6 moves to 6 + 2 - 4 = 4.
        const auto mapped = [&](qsizetype position) {
            if (position <= oldHead.location)
                return position;
            if (position < oldHead.end())
                return oldHead.location + newHead.size();
            return position + newHead.size() - oldHead.length;
        };
        const qsizetype start = mapped(selection.location);
        const qsizetype end = mapped(selection.end());
        return InlineWrapCommand::Result{newHead, oldHead, {start, std::max<qsizetype>(end - start, 0)}};
    }

    // Without a highlight to recolour, a caret has nothing to wrap.
    if (selection.length <= 0 || selection.isNotFound() || selection.location < 0)
        return std::nullopt;
    selection = EditingSupport::clamped(selection, text.size());
    // A highlight is never nested in another or spliced into one.
    if (overlapsHighlight(VarneMarkdown::parse(text), selection))
        return std::nullopt;
    // The emoji travels as part of the opening mark, so it lands directly after "==" and the
    // resulting selection leaves it out.
    InlineWrapCommand::Result wrapped = InlineWrapCommand::apply(InlineMark(newHead, QStringLiteral("==")), text, selection);
    // Narrowing left nothing to wrap, as with a selection of blanks, and an empty highlight is not
    // wanted.
    if (wrapped.selection.length == 0)
        return std::nullopt;
    return wrapped;
}

std::optional<InlineWrapCommand::Result> remove(const QString &text, TextRange selection)
{
    const auto found = highlight(selection, text);
    if (!found)
        return std::nullopt;
    // For "==", a two-unit emoji, "word" and "==" at location 0, the text kept runs from 4 to 8
    // and ends up selected as {0, 4}.
    const qsizetype keptStart = found->emoji ? found->emoji->end() : found->inner.location;
    const QString kept = text.sliced(keptStart, found->inner.end() - keptStart);
    return InlineWrapCommand::Result{kept, found->range, {found->range.location, kept.size()}};
}

std::optional<InlineWrapCommand::Result> perform(const HighlightPick &pick, const QString &text, TextRange selection)
{
    if (pick.kind == HighlightPick::Kind::remove)
        return remove(text, selection);
    return apply(pick.chosenColour, text, selection);
}

} // namespace HighlightColourCommand
