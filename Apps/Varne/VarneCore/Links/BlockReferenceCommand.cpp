/*
 * Finds the block of lines around the caret and works out the anchor that lets a link point at it.
 * A block is a run of non-blank lines, and blockLines supplies it to both the text and the anchor
 * functions. The anchor function returns either the name already there or an edit that adds one,
 * and link builds the reference from a title and an anchor name.
 */
#include "VarneCore/Links/BlockReferenceCommand.h"

#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/VarneBlockAnchor.h"

#include <QStringList>

namespace BlockReferenceCommand {
namespace {

bool isBlank(QStringView line)
{
    return trimmedView(line).isEmpty();
}

qsizetype lineStart(const QList<QStringView> &lines, qsizetype index)
{
    qsizetype start = 0;
    // The added 1 stands for the "\n" that splitting removed.
    for (qsizetype i = 0; i < index; ++i)
        start += lines[i].size() + 1;
    return start;
}

QString joinedLines(const QList<QStringView> &lines, std::pair<qsizetype, qsizetype> block)
{
    QStringList pieces;
    for (qsizetype i = block.first; i <= block.second; ++i)
        pieces.append(lines[i].toString());
    return pieces.join(u'\n');
}

} // namespace

std::optional<std::pair<qsizetype, qsizetype>> blockLines(const QString &text, TextRange selection)
{
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    const qsizetype caret = std::clamp<qsizetype>(selection.location, 0, text.size());
    qsizetype line = 0;
    for (qsizetype start = 0; line < lines.size(); ++line) {
        if (start + lines[line].size() >= caret)
            break;
        start += lines[line].size() + 1;
    }
    if (line >= lines.size() || isBlank(lines[line]))
        return std::nullopt;
    qsizetype first = line, last = line;
    while (first > 0 && !isBlank(lines[first - 1]))
        --first;
    while (last + 1 < lines.size() && !isBlank(lines[last + 1]))
        ++last;
    // Both indexes are inclusive, so a block of one line has them equal.
    return std::pair{first, last};
}

std::optional<QString> blockText(const QString &text, TextRange selection)
{
    const auto block = blockLines(text, selection);
    if (!block)
        return std::nullopt;
    return trimmed(VarneBlockAnchor::stripAnchor(joinedLines(QStringView(text).split(u'\n'), *block)), TrimSet::whitespaceAndNewlines);
}

std::optional<Result> anchor(const QString &text, TextRange selection, const std::optional<QString> &named)
{
    const auto block = blockLines(text, selection);
    if (!block)
        return std::nullopt;
    for (const VarneBlockAnchor::Anchor &existing : VarneBlockAnchor::anchors(text)) {
        // A block that already has an anchor keeps it, even when another name was asked for. The
        // empty edit and the true flag tell the caller that nothing needs writing.
        if (existing.line >= block->first && existing.line <= block->second)
            return Result{existing.name, {0, 0}, {}, true};
    }
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    const QString blockWithout = VarneBlockAnchor::stripAnchor(joinedLines(lines, *block));
    const QString name = named ? trimmed(*named) : VarneBlockAnchor::suggestedName(blockWithout, text);
    // A value from validate is an objection to the name, so the command gives up.
    if (VarneBlockAnchor::validate(name, text))
        return std::nullopt;
    // The anchor goes before a CR LF ending's "\r": after it, it would start a line of its own.
    QStringView last = lines[block->second];
    if (last.endsWith(u'\r'))
        last.chop(1);
    const QStringView content = trimmedEndView(last, TrimSet::spacesAndTabs);
    const qsizetype start = lineStart(lines, block->second) + content.size();
    // Trailing blanks are replaced, not kept: for a last line "ab  " at offset 0, the range {2, 2}
    // becomes " ^" and the name.
    return Result{name, {start, last.size() - content.size()}, u" ^"_qs + name, false};
}

std::optional<QString> link(const QString &title, const QString &anchor, bool embed)
{
    // These characters would end the wikilink early, split it into other parts or break its line,
    // so such a title gets no link.
    if (title.contains(u"]]"_qs) || title.contains(u'|') || title.contains(u'#') || title.contains(u'\n')
        || title.contains(u'\r'))
        return std::nullopt;
    // Title "Note" and anchor "x" give "[[Note#^x]]", with "!" in front when embedding.
    return (embed ? u"!"_qs : QString()) + u"[["_qs + title + u"#^"_qs + anchor + u"]]"_qs;
}

} // namespace BlockReferenceCommand
