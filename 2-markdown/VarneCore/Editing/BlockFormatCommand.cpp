/*
 * Rewrites line prefixes and inserts ready-made blocks, working on the plain text and returning
 * the new text, the moved selection and the edit itself. Code blocks, dividers and tables are
 * built from a template with a gap of line endings before it. The other formats go through a line
 * rule that strips and sets prefixes line by line; for headings and body text, underlined headings
 * under the selection are first turned into "#" lines or plain text. Selections are carried along
 * by mapping old positions to new ones, and the queries at the end read the format back from a
 * parse or from one line.
 */
#include "VarneCore/Editing/BlockFormatCommand.h"
#include "VarneCore/Editing/ProseExclusions.h"

#include "EditingSupport.h"
#include "VarneCore/Editing/MinimalEdit.h"
#include "VarneCore/Editing/ParagraphEditing.h"
#include "VarneCore/Markdown/MarkdownEditingContext.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/Graphemes.h"
#include "Platform/Regex.h"
#include "Platform/TextLines.h"

#include <QList>

#include <algorithm>

namespace BlockFormatCommand {

namespace {

using EditingSupport::beginsWith;
using EditingSupport::leadingSpaces;

// The fallback for numbers that the format's fixed prefix does not match: in "12. a" it takes four
// characters.
const Regex &numberedPrefix()
{
    static const Regex regex = Regex::shared(u"^\\d+\\. ");
    return regex;
}

// The hashes need a blank before them, so "C#" keeps its last character. The lookahead leaves the
// "\r" of a CRLF line out of the match, so removing the hashes does not damage the line ending.
const Regex &closingHashes()
{
    static const Regex regex = Regex::shared(u"[ \\t]+#+[ \\t]*(?=\\r?$)");
    return regex;
}

bool isHeading(std::optional<BlockFormat> format)
{
    return format && format->headingLevel().has_value();
}

// The line ending the text uses where a block goes in: the ending of the line holding the
// location, or of the line above when that line is the last one; "\n" when neither has one.
QString lineEndingAt(QStringView text, qsizetype location)
{
    const TextLines::LineBounds bounds = TextLines::lineBounds(text, location);
    if (bounds.end > bounds.contentsEnd)
        return text.sliced(bounds.contentsEnd, bounds.end - bounds.contentsEnd) == u"\r\n" ? QStringLiteral("\r\n")
                                                                                            : QStringLiteral("\n");
    // The last line has no ending of its own, so the two characters before its start decide: in
    // "a\r\nb" the last line starts at 3 and "\r\n" stands at 1 and 2. The check for 2 keeps both
    // indexes inside the text.
    if (bounds.start >= 2 && text[bounds.start - 1] == u'\n' && text[bounds.start - 2] == u'\r')
        return QStringLiteral("\r\n");
    return QStringLiteral("\n");
}

// A template written with "\n" in the text's own line ending; the caret offset moves with it.
std::pair<QString, qsizetype> withEnding(const QString &templ, qsizetype caretOffset, const QString &ending)
{
    if (ending == u"\n")
        return {templ, caretOffset};
    // Only line feeds before the caret push it along. With "\r\n" and one line feed before offset
    // 4, the caret moves to 4 + 1 * (2 - 1) = 5.
    const qsizetype before = templ.first(std::min(caretOffset, templ.size())).count(u'\n');
    QString converted = templ;
    converted.replace(u'\n', ending);
    return {converted, caretOffset + before * (ending.size() - 1)};
}

// The pieces of a block between line feeds. In CRLF text a piece keeps its "\r", so joining with
// "\n" gives back the original endings.
struct Lines {
    QList<QString> lines;
    bool trailingLineFeed = false;
};

// A block split at "\n"; a final empty piece after a trailing line feed is dropped and noted.
Lines splitBlock(QStringView block)
{
    Lines result;
    for (QStringView piece : block.split(u'\n'))
        result.lines.append(piece.toString());
    // "a\nb\n" splits into "a", "b" and an empty piece. Keeping that piece would put a prefix on a
    // line that is not part of the block.
    if (block.endsWith(u'\n')) {
        result.lines.removeLast();
        result.trailingLineFeed = true;
    }
    return result;
}

// A position of the old text moved through the line rule's rewrite of the lines that start at
// `rangeStart`.
qsizetype mapThroughLines(qsizetype position, qsizetype rangeStart, const QList<QString> &oldLines,
                          const QList<QString> &newLines)
{
    // Walks the old and new lines in step, so both lists must have the same length. For "# a"
    // turned into "## a", position 3 becomes 3 + 3 - 2 = 4, still behind the "a".
    qsizetype oldStart = rangeStart;
    qsizetype newStart = rangeStart;
    for (qsizetype i = 0; i < oldLines.size(); ++i) {
        const QString &oldLine = oldLines[i];
        const QString &newLine = newLines[i];
        // The extra 1 is the line feed. A position exactly at a line's end still belongs to that
        // line, so only a greater one moves on.
        if (position > oldStart + oldLine.size()) {
            oldStart += oldLine.size() + 1;
            newStart += newLine.size() + 1;
            continue;
        }
        const qsizetype newPrefix = prefixLength(newLine);
        const qsizetype offset = position - oldStart + newPrefix - prefixLength(oldLine);
        // A position inside the old prefix lands just behind the new one instead of between its
        // marks: position 0 of "# a" gives 1, which is raised to 3 in "## a".
        return newStart + std::clamp(offset, newPrefix, newLine.size());
    }
    // Reached when the position lies behind the last line's line feed; it then stays at the start
    // of what follows the rewritten lines.
    return newStart;
}

// Rewrites the full lines under the selection one by one and moves both ends of the selection with
// their own lines. It knows nothing of underlined headings, which setextConversion has to turn
// into single lines beforehand.
Result lineRule(BlockFormat format, const QString &text, TextRange selection, Mode mode)
{
    const TextRange lineRange = TextLines::lineRange(text, selection);
    const Lines old = splitBlock(QStringView(text).sliced(lineRange.location, lineRange.length));

    // One line without the format is enough to stop the stripping; a mixed selection then gets the
    // format on its lines, and a second toggle can take it off.
    const bool strip = mode == Mode::toggle
        && std::all_of(old.lines.begin(), old.lines.end(),
                       [&](const QString &line) { return BlockFormat::of(line) == format; });

    QList<QString> rewritten;
    rewritten.reserve(old.lines.size());
    for (const QString &line : old.lines)
        rewritten.append(strip ? stripped(line) : setting(format, line));

    QString replacement = rewritten.join(u'\n');
    // Without this the last rewritten line would run into the line after the range.
    if (old.trailingLineFeed)
        replacement += u'\n';
    QString newText = text;
    newText.replace(lineRange.location, lineRange.length, replacement);

    const qsizetype start = mapThroughLines(selection.location, lineRange.location, old.lines, rewritten);
    const qsizetype end = mapThroughLines(selection.end(), lineRange.location, old.lines, rewritten);
    return {newText, {start, std::max<qsizetype>(end - start, 0)}, lineRange, replacement};
}

// The text and the selection that belongs to it, changed together so that a further conversion
// starts from a matching pair.
struct Carried {
    QString text;
    TextRange selection;
};

// One setext heading node rewritten as an ATX heading of `level` (or as body text when `level`
// is none), carrying the selection along.
void convertSetext(TextRange headingRange, std::optional<int> level, Carried &carried)
{
    // This reference and the view taken from it below look into carried.text, so they must not be
    // used once that text is replaced at the end.
    const QString &text = carried.text;
    const TextRange lineRange = TextLines::lineRange(text, headingRange);
    const QStringView block = QStringView(text).sliced(lineRange.location, lineRange.length);
    Lines lines = splitBlock(block);
    // A heading on a single line has no underline, and removing its last line would delete its
    // text.
    if (lines.lines.size() < 2)
        return;

    const QString ending = block.contains(u"\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
    // The last line is taken to be the underline, which is why the range passed in must end there,
    // as headingRange arranges.
    lines.lines.removeLast();
    for (QString &line : lines.lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    const QString content = lines.lines.join(ending);
    QString rewritten = content;
    // An ATX heading fits on one line only, so "a\nb\n===" becomes "# a b". As body text the lines
    // keep their breaks.
    if (level)
        rewritten.replace(ending, QStringLiteral(" "));

    const QString prefix = level ? QString(*level, u'#') + u' ' : QString();
    const qsizetype indentLength = leadingSpaces(content);
    QString newBlock = rewritten.first(indentLength) + prefix + rewritten.sliced(indentLength);
    if (lines.trailingLineFeed)
        newBlock += ending;

    // Moves a position of the old text into the new one. Positions behind the block shift by its
    // change in length; those on the underline are pulled back to the end of the heading's text.
    // In "Title\n===" position 7 is cut to 5, and the prefix "# " makes it 7, the end of "#
    // Title".
    const auto map = [&](qsizetype position) -> qsizetype {
        if (position < lineRange.location)
            return position;
        if (position >= lineRange.end())
            return position + newBlock.size() - lineRange.length;
        const qsizetype k = std::clamp<qsizetype>(position - lineRange.location, 0, content.size());
        QString head = content.first(k);
        // The same replacement as in the block, so that a "\r\n" before the position counts as the
        // single space it became.
        if (level)
            head.replace(ending, QStringLiteral(" "));
        // A position within the indent lands behind the prefix, as the prefix is put in after the
        // indent.
        return lineRange.location + prefix.size() + std::max(indentLength, head.size());
    };
    const qsizetype start = map(carried.selection.location);
    const qsizetype end = map(carried.selection.end());

    carried.text.replace(lineRange.location, lineRange.length, newBlock);
    carried.selection = {start, std::max<qsizetype>(end - start, 0)};
}

// An underline is one run of "=" or "-" with at most three spaces before it. The optional "\r" is
// there because lines are cut at "\n" alone.
const Regex &setextUnderline()
{
    static const Regex regex = Regex::shared(u"^ {0,3}(?:=+|-+)[ \\t]*\\r?$");
    return regex;
}

// A heading's range ending at its underline. cmark-gfm reports a setext heading that a paragraph
// line follows directly as ending after that line; rewriting the heading from that range would
// drop the paragraph's line as if it were the underline.
TextRange headingRange(const MarkdownNode &node, QStringView text)
{
    const TextRange lineRange = TextLines::lineRange(text, node.range);
    qsizetype start = lineRange.location;
    for (qsizetype index = 0; start < lineRange.end(); ++index) {
        const qsizetype lineFeed = text.indexOf(u'\n', start);
        const qsizetype contentEnd = lineFeed < 0 || lineFeed >= lineRange.end() ? lineRange.end() : lineFeed;
        // The first line cannot be an underline, hence the index check. In "Title\n===\ntext" with
        // a node reaching to 14, the second line matches and the range becomes 0 to 9.
        if (index > 0 && setextUnderline().matchesEntirely(text.sliced(start, contentEnd - start))) {
            const qsizetype end = std::min(contentEnd, node.range.end());
            return {node.range.location, std::max<qsizetype>(end - node.range.location, 0)};
        }
        start = contentEnd + 1;
    }
    // No underline was found, as in a "#" heading, so the node's own range stands.
    return node.range;
}

// A selection must share at least one character with the node, so merely bordering on it does not
// count. A bare caret counts at both ends too.
bool touches(TextRange selection, TextRange node)
{
    if (selection.length > 0) {
        const auto overlap = selection.intersection(node);
        return overlap && overlap->length >= 1;
    }
    return selection.location >= node.location && selection.location <= node.end();
}

// Handles underlined headings among the top-level blocks and answers none when the selection
// touches no such heading, which tells apply to use the line rule on the unchanged text.
std::optional<Result> setextConversion(BlockFormat format, const QString &text, TextRange selection, Mode mode)
{
    const MarkdownNode root = VarneMarkdown::parse(text);
    QList<std::pair<TextRange, int>> collected; // range and level
    for (const MarkdownNode &node : root.children) {
        if (!node.is(MarkdownNode::Type::heading))
            continue;
        const TextRange range = headingRange(node, text);
        if (!touches(selection, range))
            continue;
        const TextRange lineRange = TextLines::lineRange(text, range);
        // Headings on one line are left out here, since the line rule can rewrite them by itself.
        if (splitBlock(QStringView(text).sliced(lineRange.location, lineRange.length)).lines.size() > 1)
            collected.append({range, node.kind.level()});
    }
    if (collected.isEmpty())
        return std::nullopt;

    Carried carried{text, selection};
    // The ranges were measured in the original text. Going from the last heading to the first
    // keeps the earlier ranges valid, because a replacement only shifts what comes after it.
    for (auto it = collected.crbegin(); it != collected.crend(); ++it) {
        std::optional<int> level;
        // The heading first keeps its own level, and the line rule then applies the requested
        // format. That lets toggling work: heading 1 toggled on "Title\n===" passes through "#
        // Title", is seen to carry the format and ends as "Title".
        if (format != BlockFormat::paragraph)
            level = it->second;
        convertSetext(it->first, level, carried);
    }

    // The line rule alone: turning a heading into body text can make the line after its
    // underline a new underline, and that heading was not asked for.
    Result result = lineRule(format, carried.text, carried.selection, mode);
    // The line rule reports its edit in positions of the converted text. Comparing the original
    // with the final text gives a range that fits the text passed in.
    const MinimalEdit::Change change = MinimalEdit::change(text, result.text);
    result.editedRange = change.range;
    result.replacement = change.replacement;
    return result;
}

// Replaces the selection with the format's template and sets a caret inside it. The insertion is
// dereferenced unchecked, so only formats that have one may come here; apply passes code blocks,
// dividers and tables.
Result blockInsertion(BlockFormat format, const QString &text, TextRange selection)
{
    const auto insertion = format.insertion();
    const QString ending = lineEndingAt(text, selection.location);
    const auto [templ, caretOffset] = withEnding(insertion->text, insertion->caretOffset, ending);
    const QString gap = blockGap(selection.location, text);
    const QString replacement = gap + templ;
    QString newText = text;
    newText.replace(selection.location, selection.length, replacement);
    const qsizetype caret = selection.location + gap.size() + std::min(templ.size(), caretOffset);
    return {newText, {caret, 0}, selection, replacement};
}

} // namespace

Result apply(BlockFormat format, const QString &text, TextRange selection, Mode mode)
{
    selection = EditingSupport::clamped(selection, text.size());
    switch (format.value()) {
    case BlockFormat::codeBlock:
    case BlockFormat::divider:
    case BlockFormat::table:
        return blockInsertion(format, text, selection);
    case BlockFormat::paragraph:
    case BlockFormat::heading1:
    case BlockFormat::heading2:
    case BlockFormat::heading3:
    case BlockFormat::heading4:
    case BlockFormat::heading5:
    case BlockFormat::heading6:
        // Must come before the line rule, which would put a prefix on the heading's text and leave
        // its underline standing.
        if (auto converted = setextConversion(format, text, selection, mode))
            return *converted;
        return lineRule(format, text, selection, mode);
    case BlockFormat::bulletList:
    case BlockFormat::numberedList:
    case BlockFormat::task:
    case BlockFormat::quote:
        break;
    }
    return lineRule(format, text, selection, mode);
}

TableTemplate tableTemplate(int columns, int rows)
{
    const int columnCount = std::max(columns, 1);
    // The row count includes the header, so 3 rows give two body rows. Zero or negative sizes
    // still give one column and one body row.
    const int bodyRows = std::max(rows - 1, 1);
    QStringList cells;
    for (int column = 1; column <= columnCount; ++column)
        cells.append(QStringLiteral("Column ") + QString::number(column));
    QStringList lines;
    lines.append(QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |"));
    lines.append(QStringLiteral("|") + QStringLiteral(" --- |").repeated(columnCount));
    const QString body = QStringLiteral("|") + QStringLiteral("  |").repeated(columnCount);
    for (int row = 0; row < bodyRows; ++row)
        lines.append(body);
    // "Column 1" starts behind "| " and is eight characters long.
    return {lines.join(u'\n') + u'\n', {2, 8}};
}

Result insertTable(int columns, int rows, const QString &text, TextRange selection)
{
    selection = EditingSupport::clamped(selection, text.size());
    const TableTemplate table = tableTemplate(columns, rows);
    const QString ending = lineEndingAt(text, selection.location);
    QString templ = table.text;
    if (ending != u"\n")
        templ.replace(u'\n', ending);
    const QString gap = blockGap(selection.location, text);
    const QString replacement = gap + templ;
    QString newText = text;
    newText.replace(selection.location, selection.length, replacement);
    // The selected cell stands before the first line ending, so the switch to "\r\n" does not move
    // it and only the gap has to be added.
    const TextRange selected{selection.location + gap.size() + table.selected.location, table.selected.length};
    return {newText, selected, selection, replacement};
}

// Adds just the endings still lacking: two behind "ab", one behind "ab\n", none behind "ab\n\n".
// At the start of the text, or with nothing but line endings before, no gap is needed.
QString blockGap(qsizetype location, QStringView text)
{
    if (location <= 0 || location > text.size())
        return {};
    const QString ending = lineEndingAt(text, location);
    const ParagraphEditing::EndingsBefore before = ParagraphEditing::endingsBefore(location, text);
    if (before.count == 0)
        return ending + ending;
    if (before.start == 0 || before.count >= 2)
        return {};
    return ending;
}

// The mirror of blockGap, looking forward: it fills up to two endings and adds none when only line
// endings follow.
QString blockGapAfter(qsizetype location, QStringView text)
{
    if (location < 0 || location >= text.size())
        return {};
    const QString ending = lineEndingAt(text, location);
    const ParagraphEditing::EndingsAfter after = ParagraphEditing::endingsAfter(location, text);
    if (after.count == 0)
        return ending + ending;
    if (after.end >= text.size() || after.count >= 2)
        return {};
    return ending;
}

std::optional<TextRange> typedBesideBlockTakenBack(QStringView text, qsizetype caret,
                                                   const std::function<bool(qsizetype)> &endsBlock,
                                                   const std::function<bool(qsizetype)> &startsBlock)
{
    if (caret < 1 || caret > text.size())
        return std::nullopt;
    // A whole grapheme is taken, so an emoji or a letter with combining marks counts as one typed
    // character. A caret inside such a cluster fails the end check below.
    const TextRange typed = Graphemes::rangeAt(text, caret - 1);
    const auto lineEnd = [&](qsizetype at) { return text[at] == u'\n' || text[at] == u'\r'; };
    if (typed.end() != caret || lineEnd(typed.location) || (typed.location > 0 && !lineEnd(typed.location - 1))
        || (caret < text.size() && !lineEnd(caret)))
        return std::nullopt;
    // Only plain "\n\n" counts as a gap. With a block ending at 1 in "A\n\nx" and the caret at 4,
    // the range is 1 to 4; with a block starting at 3 in "x\n\nB" and the caret at 1, it is 0 to
    // 3.
    const auto gap = [&](qsizetype from) { return from >= 0 && from + 2 <= text.size() && text.sliced(from, 2) == u"\n\n"; };
    // After a block: the block's end, the gap, the line.
    if (gap(typed.location - 2) && (caret == text.size() || gap(caret)) && endsBlock(typed.location - 2))
        return TextRange{typed.location - 2, caret - typed.location + 2};
    // Before one: the line, the gap, the block's start.
    if (gap(caret) && (typed.location == 0 || gap(typed.location - 2)) && startsBlock(caret + 2))
        return TextRange{typed.location, caret + 2 - typed.location};
    return std::nullopt;
}

std::optional<BlockFormat> currentFormat(const QString &text, TextRange selection)
{
    selection = EditingSupport::clamped(selection, text.size());
    const qsizetype start = selection.location;
    const MarkdownNode root = VarneMarkdown::parse(text);
    // Asked first, because a line inside code may look like a heading or a list item and must not
    // be read by its prefix.
    if (MarkdownEditingContext::isCodeBlock(text, start))
        return BlockFormat(BlockFormat::codeBlock);
    for (const MarkdownNode &node : root.children) {
        // The corrected range keeps a caret in the paragraph line right after an underline from
        // being reported as in the heading.
        const TextRange range = node.is(MarkdownNode::Type::heading) ? headingRange(node, text) : node.range;
        if (start < range.location || start > range.end())
            continue;
        if (node.is(MarkdownNode::Type::table))
            return BlockFormat(BlockFormat::table);
        if (node.is(MarkdownNode::Type::heading)) {
            for (BlockFormat format : BlockFormat::paragraphStyles()) {
                if (format.headingLevel() == node.kind.level())
                    return format;
            }
            return std::nullopt;
        }
    }
    // Nothing above decided, so the line's own prefix does.
    const TextRange lineRange = TextLines::lineRange(text, selection);
    QString line = text.sliced(lineRange.location, lineRange.length);
    line.remove(u'\n');
    return BlockFormat::of(line);
}

std::optional<qsizetype> bulletItemIndent(QStringView line)
{
    if (line.endsWith(u'\n'))
        line.chop(1);
    if (line.contains(u'|'))
        return std::nullopt;
    qsizetype indent = 0;
    while (indent < line.size() && line[indent] == u' ')
        ++indent;
    // Four spaces or more are refused, and the line needs room for the marker, its space and one
    // more character.
    if (indent >= 4 || line.size() < indent + 3)
        return std::nullopt;
    const QChar marker = line[indent];
    if ((marker != u'-' && marker != u'*' && marker != u'+') || line[indent + 1] != u' '
        || line.sliced(indent + 2).trimmed().isEmpty())
        return std::nullopt;
    // "- - -" and "* * *" are thematic breaks.
    const QStringView rest = line.sliced(indent);
    // In "- - -" three markers and two spaces add up to the full length of 5. "+" forms no
    // thematic break and is let through.
    if (marker != u'+' && rest.count(marker) >= 3 && rest.count(marker) + rest.count(u' ') == rest.size())
        return std::nullopt;
    return indent;
}

// The two levels of optional differ: an outer none means that a parse has to decide, while the
// inner value is the answer itself.
std::optional<std::optional<BlockFormat>> bulletItemFormat(QStringView text, TextRange selection)
{
    if (selection.length != 0 || selection.location <= 0 || selection.location > text.size())
        return std::nullopt;
    const TextLines::LineBounds bounds = TextLines::lineBounds(text, selection.location);
    // At the line's start the caret also counts as at the end of a block just above.
    if (selection.location == bounds.start)
        return std::nullopt;
    QStringView line = text.sliced(bounds.start, bounds.end - bounds.start);
    if (line.endsWith(u'\n'))
        line.chop(1);
    if (!bulletItemIndent(line))
        return std::nullopt;
    // Front matter can hold lines that look like bullet items, so a line starting before its end
    // is refused.
    if (const std::optional<TextRange> frontmatter = ProseExclusions::frontmatterRange(text);
        frontmatter && frontmatter->end() > bounds.start)
        return std::nullopt;
    return BlockFormat::of(line);
}

bool isActive(BlockFormat format, const QString &text, TextRange selection)
{
    const std::optional<BlockFormat> current = currentFormat(text, selection);
    // Body text is reported as no format, so a direct comparison with paragraph would fail.
    if (format == BlockFormat::paragraph)
        return !current.has_value();
    return current == format;
}

// Removes a single prefix and keeps the indent before it: "  12. a" becomes "  a". A line without
// a format comes back unchanged.
QString stripped(QStringView line)
{
    const qsizetype indent = leadingSpaces(line);
    QStringView rest = line.sliced(indent);
    const std::optional<BlockFormat> format = BlockFormat::of(rest);
    if (!format)
        return line.toString();
    const std::optional<QString> prefix = format->linePrefix();
    if (prefix && beginsWith(rest, *prefix)) {
        rest = rest.sliced(prefix->size());
    } else if (*format == BlockFormat::numberedList) {
        if (const auto match = numberedPrefix().firstMatch(rest))
            rest = rest.sliced(match->range.end());
    }
    return line.first(indent).toString() + rest.toString();
}

QString setting(BlockFormat format, QStringView line)
{
    const std::optional<QString> prefix = format.linePrefix();
    if (!prefix)
        return line.toString();
    // The old prefix goes first, so a new format replaces it instead of being stacked on top.
    QString result = stripped(line);
    // The original line is asked, since the stripped one no longer shows that it was a heading.
    // "## T ##" thus becomes "T" as body text.
    if (format == BlockFormat::paragraph && isHeading(BlockFormat::of(line)))
        result = closingHashes().replacingMatches(result, u"");
    const qsizetype indent = leadingSpaces(result);
    return result.first(indent) + *prefix + result.sliced(indent);
}

// Unlike stripped, this goes through nested quotes by calling itself on what follows "> ": «> > -
// a» gives 2 + 2 + 2 = 6. The result never exceeds the line's length, which mapThroughLines needs
// for its clamp.
qsizetype prefixLength(QStringView line)
{
    const qsizetype indent = leadingSpaces(line);
    const QStringView rest = line.sliced(indent);
    const std::optional<BlockFormat> format = BlockFormat::of(rest);
    if (!format)
        return indent;
    if (*format == BlockFormat::quote && rest.startsWith(u"> "))
        return indent + 2 + prefixLength(rest.sliced(2));
    const std::optional<QString> prefix = format->linePrefix();
    if (prefix && beginsWith(rest, *prefix))
        return indent + prefix->size();
    if (*format == BlockFormat::numberedList && !rest.startsWith(u"1. ")) {
        if (const auto match = numberedPrefix().firstMatch(rest))
            return indent + match->range.end();
    }
    return indent;
}

} // namespace BlockFormatCommand
