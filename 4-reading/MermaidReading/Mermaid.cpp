/*
 * Turns the text of a diagram into a scene in two steps. The text is first normalised into lines
 * and its kind read from the first word, then the lines go to the parser or scene builder of that
 * kind. Flowchart, state, class and entity relationship diagrams are parsed into a graph and share
 * one layout, while the other kinds build their scene directly. A step that cannot go on returns
 * nothing, and that passes straight up to the caller. No state is kept between calls.
 */
#include "MermaidReading/Mermaid.h"

#include "MarkdownSyntax/MarkdownDiagramSyntax.h"
#include "MermaidReading/MermaidClass.h"
#include "MermaidReading/MermaidER.h"
#include "MermaidReading/MermaidFlowchart.h"
#include "MermaidReading/MermaidGantt.h"
#include "MermaidReading/MermaidGit.h"
#include "MermaidReading/MermaidJourney.h"
#include "MermaidReading/MermaidLayout.h"
#include "MermaidReading/MermaidMindmap.h"
#include "MermaidReading/MermaidPie.h"
#include "MermaidReading/MermaidSequence.h"
#include "MermaidReading/MermaidState.h"
#include "MermaidReading/MermaidTimeline.h"
#include "Platform/CharacterClass.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <array>

namespace Mermaid {

namespace {

// A text with n newlines gives n + 1 lines, so "a" followed by a newline gives "a" and an empty
// line, and an empty text gives one empty line. The lines are views into the text, which has to
// outlive them.
QList<QStringView> splitAtNewlines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (CharacterClass::isNewline(text[i].unicode())) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

bool isBlank(QStringView line)
{
    return trimmedView(line).isEmpty();
}

// When all lines are blank the count reaches the size of the list and the list becomes empty,
// which the caller tests for.
void dropLeadingBlankLines(QStringList &lines)
{
    qsizetype first = 0;
    while (first < lines.size() && isBlank(lines[first]))
        ++first;
    lines.remove(0, first);
}

// The four graph kinds share the layered layout.
std::optional<MermaidScene> laidOut(const std::optional<MermaidGraph> &graph, const MermaidStyle &style)
{
    if (!graph)
        return std::nullopt;
    return MermaidLayout::scene(*graph, style);
}

// The builder of each kind.
std::optional<MermaidScene> build(const Diagram &diagram, const MermaidStyle &style)
{
    // There is no default case, so that a compiler which checks switches over enums can point out
    // a kind added without a builder.
    switch (diagram.kind) {
    case MermaidKind::pie:
        return MermaidPie::scene(diagram.lines, style);
    case MermaidKind::flowchart:
        return laidOut(MermaidFlowchart::parse(diagram.lines), style);
    case MermaidKind::state:
        return laidOut(MermaidState::parse(diagram.lines), style);
    case MermaidKind::classDiagram:
        return laidOut(MermaidClass::parse(diagram.lines), style);
    case MermaidKind::entityRelationship:
        return laidOut(MermaidER::parse(diagram.lines), style);
    case MermaidKind::sequence:
        return MermaidSequence::scene(diagram.lines, style);
    case MermaidKind::gantt:
        return MermaidGantt::scene(diagram.lines, style);
    case MermaidKind::gitGraph:
        return MermaidGit::scene(diagram.lines, style);
    case MermaidKind::mindmap:
        return MermaidMindmap::scene(diagram.lines, style);
    case MermaidKind::timeline:
        return MermaidTimeline::scene(diagram.lines, style);
    case MermaidKind::journey:
        return MermaidJourney::scene(diagram.lines, style);
    }
    return std::nullopt;
}

} // namespace

std::optional<MermaidKind> kindForKeyword(QStringView keyword)
{
    // The names are in lower case and compared exactly, so a caller has to lower the keyword
    // first. The size must match the rows: a spare row would have an empty name and the first
    // kind, and an empty keyword would then count as a flowchart.
    static constexpr std::array<std::pair<std::u16string_view, MermaidKind>, 15> table{{
        {u"graph", MermaidKind::flowchart},
        {u"flowchart", MermaidKind::flowchart},
        {u"flowchart-elk", MermaidKind::flowchart},
        {u"statediagram", MermaidKind::state},
        {u"statediagram-v2", MermaidKind::state},
        {u"classdiagram", MermaidKind::classDiagram},
        {u"classdiagram-v2", MermaidKind::classDiagram},
        {u"erdiagram", MermaidKind::entityRelationship},
        {u"sequencediagram", MermaidKind::sequence},
        {u"pie", MermaidKind::pie},
        {u"gantt", MermaidKind::gantt},
        {u"gitgraph", MermaidKind::gitGraph},
        {u"mindmap", MermaidKind::mindmap},
        {u"timeline", MermaidKind::timeline},
        {u"journey", MermaidKind::journey},
    }};
    for (const auto &[name, kind] : table) {
        if (keyword == QStringView(name))
            return kind;
    }
    return std::nullopt;
}

// The order of the steps matters: comments go before front matter is looked for, so that a comment
// above the opening "---" does not hide it, and the lines are counted only after both are gone.
std::optional<Diagram> recognise(QStringView text)
{
    QStringList lines;
    for (const QStringView line : splitAtNewlines(text)) {
        QString expanded = line.toString();
        expanded.replace(u'\t', u"    "_qs);
        if (trimmedView(expanded).startsWith(u"%%"))
            continue;
        lines.append(std::move(expanded));
    }
    dropLeadingBlankLines(lines);

    // Only a "---" that comes first opens front matter. For "---", "title: x", "---", "pie" the
    // closing mark is at index 2 and three lines are removed. If it is never closed nothing is
    // removed, and "---" then fails as an unknown keyword.
    if (!lines.isEmpty() && trimmedView(lines.first()) == u"---") {
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (trimmedView(lines[i]) == u"---") {
                lines.remove(0, i + 1);
                break;
            }
        }
    }
    // Blank lines may follow the front matter, and the keyword has to be in the first line.
    dropLeadingBlankLines(lines);
    if (lines.isEmpty())
        return std::nullopt;
    // Only the keyword line is trimmed. The others keep their indentation for the builders.
    lines.first() = trimmed(lines.first());
    if (lines.size() > maxLines)
        return std::nullopt;

    // Splitting at spaces is enough, as tabs have already become spaces. The loop takes the first
    // word and stops.
    QString keyword;
    for (const QStringView word : QStringView(lines.first()).tokenize(u' ', Qt::SkipEmptyParts)) {
        keyword = TextCompare::lowercased(word);
        break;
    }
    // A keyword may be written with a colon, as in "gitGraph:".
    if (keyword.endsWith(u':'))
        keyword.chop(1);
    const auto kind = kindForKeyword(keyword);
    if (!kind)
        return std::nullopt;
    return Diagram{*kind, std::move(lines)};
}

std::optional<MermaidScene> scene(QStringView text, const MermaidStyle &style)
{
    const auto diagram = recognise(text);
    if (!diagram)
        return std::nullopt;
    // Builders read only the font size; colours enter when the scene is rendered.
    MermaidStyle sizeOnly;
    // Two styles with the same font size therefore give the same scene, whatever their colours.
    sizeOnly.fontSize = style.fontSize;
    return build(*diagram, sizeOnly);
}

// This names even a text that recognise() refuses, since the word is not looked up. "gitGraph:"
// keeps its capital and its colon. A "---" switches front matter on and off, so an unclosed one
// hides the rest and the answer is "diagram".
QString kind(QStringView text)
{
    bool inFrontMatter = false;
    for (const QStringView line : splitAtNewlines(text)) {
        const QStringView trimmedLine = trimmedView(line);
        if (trimmedLine == u"---") {
            inFrontMatter = !inFrontMatter;
            continue;
        }
        if (inFrontMatter || trimmedLine.isEmpty() || trimmedLine.startsWith(u"%%"))
            continue;
        for (const QStringView word : trimmedLine.tokenize(u' ', Qt::SkipEmptyParts))
            return word.toString();
    }
    return u"diagram"_qs;
}

bool isMermaid(QStringView language)
{
    return MarkdownDiagramSyntax::isMermaid(language);
}

} // namespace Mermaid
