/*
 * Works out which inline formats cover a selection by parsing the text and measuring how much of
 * the selection each format overlaps. read() turns the selection into a probe of at least one
 * unit, visit() gathers the overlaps by kind, and coveredUnits() reduces them to a count: the
 * whole probe means on, a part means mixed, and nothing means off. run() is a separate walk over a
 * fresh parse that returns the range of one enclosing node. The remaining functions translate
 * kinds and presences to and from their names, and marks to kinds.
 */
#include "VarneCore/Editing/InlineFormattingState.h"

#include "EditingSupport.h"
#include "VarneCore/Markdown/VarneInlineHTML.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/CharacterClass.h"

#include <algorithm>
#include <array>
#include <ostream>

namespace {

using Type = MarkdownNode::Type;

// Indexed by the enum value, so the order must stay that of InlineFormattingKind::Value.
constexpr std::array<const char16_t *, 7> kindNames = {u"bold", u"italic", u"underline", u"strikethrough",
                                                       u"highlight", u"code", u"link"};

using Coverage = QHash<InlineFormattingKind::Value, QList<TextRange>>;

// "{.style-" + a UUID + "}" directly after a highlight: the highlight carries a colour of its own
// and is not the plain highlight format.
bool attributeBlockFollows(QStringView text, qsizetype end)
{
    // 8 units for "{.style-", 36 for the UUID and 1 for "}".
    constexpr qsizetype blockLength = 45;
    // The subtraction also turns away an end beyond the text, where the difference is negative.
    if (end < 0 || text.size() - end < blockLength)
        return false;
    const QStringView block = text.sliced(end, blockLength);
    if (!block.startsWith(u"{.style-") || !block.endsWith(u'}'))
        return false;
    const QStringView uuid = block.sliced(8, 36);
    for (qsizetype i = 0; i < uuid.size(); ++i) {
        const char16_t unit = uuid[i].unicode();
        // The hyphens of the 8-4-4-4-12 grouping; every other place must hold a hexadecimal digit
        // in either case.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (unit != u'-')
                return false;
        } else if (!((unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F'))) {
            return false;
        }
    }
    return true;
}

// Adds the part of each node inside the probe to its kind and then descends, so bold within italic
// counts for both. Nested nodes of one kind can record the same units twice; coveredUnits() evens
// that out.
void visit(const MarkdownNode::Children &siblings, TextRange probe, QStringView text, Coverage &coverage)
{
    // Underline has no node of its own: it is an opening and a closing HTML tag among siblings, so
    // the state is carried from one sibling to the next. It starts afresh in each child list.
    bool underlined = false;
    for (const MarkdownNode &node : siblings) {
        if (node.is(Type::htmlInline)) {
            // Tags are read before the overlap test because the opening tag may lie ahead of the
            // probe and still underline what is in it. The tags themselves add no coverage.
            if (const std::optional<bool> tag = VarneInlineHTML::underlineTag(node.literal)) {
                underlined = *tag;
                continue;
            }
        }
        const std::optional<TextRange> overlap = node.range.intersection(probe);
        if (!overlap)
            continue;
        // Recording the sibling's whole overlap takes in its descendants, which is why the flag
        // need not be passed down.
        if (underlined)
            coverage[InlineFormattingKind::underline].append(*overlap);
        // Comes after the underline step, so an underlined code block still counts as underlined,
        // but nothing within it is looked at.
        if (node.is(Type::codeBlock))
            continue;
        switch (node.type()) {
        case Type::link:
            coverage[InlineFormattingKind::link].append(*overlap);
            break;
        case Type::code:
            coverage[InlineFormattingKind::code].append(*overlap);
            break;
        case Type::emphasis:
            coverage[InlineFormattingKind::italic].append(*overlap);
            break;
        case Type::strong:
            coverage[InlineFormattingKind::bold].append(*overlap);
            break;
        case Type::strikethrough:
            coverage[InlineFormattingKind::strikethrough].append(*overlap);
            break;
        case Type::highlight:
            // A highlight with its own style is left out, yet its children are still visited
            // below.
            if (!attributeBlockFollows(text, node.range.end()))
                coverage[InlineFormattingKind::highlight].append(*overlap);
            break;
        default:
            break;
        }
        visit(node.children, probe, text, coverage);
    }
}

// Units of the probe the ranges cover, overlaps counted once.
qsizetype coveredUnits(QList<TextRange> ranges, TextRange probe)
{
    // The single sweep below needs the ranges in order of their start.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](TextRange a, TextRange b) { return a.location < b.location; });
    // Everything before the cursor has already been counted.
    qsizetype cursor = probe.location;
    qsizetype covered = 0;
    for (TextRange range : ranges) {
        // With a probe of {0, 10}, the ranges {0, 4} and {2, 5} add 4 and then 7 - 4 = 3, giving
        // 7. A range that lies within counted units yields zero or less and adds nothing.
        const qsizetype added = range.end() - std::max(range.location, cursor);
        if (added > 0)
            covered += added;
        cursor = std::max(cursor, range.end());
    }
    return covered;
}

bool isRunKind(InlineFormattingKind kind, Type type)
{
    switch (kind) {
    case InlineFormattingKind::bold:
        return type == Type::strong;
    case InlineFormattingKind::italic:
        return type == Type::emphasis;
    case InlineFormattingKind::strikethrough:
        return type == Type::strikethrough;
    case InlineFormattingKind::highlight:
        return type == Type::highlight;
    default:
        return false;
    }
}

// Each match overwrites the answer on the way down, so the deepest run wins. Where two sibling
// runs meet at the location, the later one wins, as both ends count as inside.
void findRun(const MarkdownNode::Children &nodes, InlineFormattingKind kind, qsizetype location,
             std::optional<TextRange> &answer)
{
    for (const MarkdownNode &node : nodes) {
        if (location < node.range.location || location > node.range.end())
            continue;
        // Marks within code are plain text, so no run is sought there.
        if (node.is(Type::codeBlock) || node.is(Type::code))
            continue;
        if (isRunKind(kind, node.type()))
            answer = node.range;
        findRun(node.children, kind, location, answer);
    }
}

} // namespace

// fromRaw() searches this list, so a kind missing here could not be read back from its name.
QList<InlineFormattingKind> InlineFormattingKind::allCases()
{
    return {bold, italic, underline, strikethrough, highlight, code, link};
}

QString InlineFormattingKind::rawValue() const { return QString::fromUtf16(kindNames[size_t(m_value)]); }

std::optional<InlineFormattingKind> InlineFormattingKind::fromRaw(QStringView raw)
{
    for (InlineFormattingKind kind : allCases()) {
        if (raw == kind.rawValue())
            return kind;
    }
    return std::nullopt;
}

std::optional<InlineFormattingKind> InlineFormattingKind::fromMark(const InlineMark &mark)
{
    const std::pair<const InlineMark *, Value> table[] = {
        {&InlineMark::bold, bold},
        {&InlineMark::italic, italic},
        {&InlineMark::underline, underline},
        {&InlineMark::strikethrough, strikethrough},
        {&InlineMark::highlight, highlight},
        {&InlineMark::code, code},
    };
    for (const auto &[known, kind] : table) {
        if (*known == mark)
            return InlineFormattingKind(kind);
    }
    return std::nullopt;
}

QString FormattingPresence::rawValue() const
{
    switch (m_value) {
    case off:
        return QStringLiteral("Off");
    case on:
        return QStringLiteral("On");
    case mixed:
        return QStringLiteral("Mixed");
    }
    return {};
}

std::optional<FormattingPresence> FormattingPresence::fromRaw(QStringView raw)
{
    for (Value presence : {off, on, mixed}) {
        if (raw == FormattingPresence(presence).rawValue())
            return FormattingPresence(presence);
    }
    return std::nullopt;
}

InlineFormattingSelection InlineFormattingSelection::read(const QString &text, TextRange selection)
{
    const qsizetype length = text.size();
    // A caret at the very end of the text has no character after it, so every kind is off there.
    if (selection.length < 0 || selection.location < 0 || selection.isNotFound() || selection.location >= length)
        return empty();
    // In a text of 10 units, {7, 5} is cut to 3 units and a caret at 7 becomes 1. The location is
    // below the length here, so the probe is never empty.
    const qsizetype probeLength = std::min(selection.length == 0 ? 1 : selection.length, length - selection.location);
    const TextRange probe{selection.location, probeLength};

    Coverage coverage;
    visit(VarneMarkdown::parse(text).children, probe, text, coverage);

    InlineFormattingSelection result;
    for (auto it = coverage.cbegin(); it != coverage.cend(); ++it) {
        const qsizetype covered = coveredUnits(it.value(), probe);
        // Off is expressed by absence. Equality compares the stored values, so an explicit off
        // would make equal selections differ.
        if (covered <= 0)
            continue;
        result.m_values.insert(it.key(), covered == probe.length ? FormattingPresence::on : FormattingPresence::mixed);
    }
    return result;
}

std::optional<TextRange> InlineFormattingSelection::run(InlineFormattingKind kind, qsizetype location, const QString &text)
{
    // Turns away underline, code and link before spending a parse on them.
    if (kind != InlineFormattingKind::bold && kind != InlineFormattingKind::italic
        && kind != InlineFormattingKind::strikethrough && kind != InlineFormattingKind::highlight)
        return std::nullopt;
    std::optional<TextRange> answer;
    findRun(VarneMarkdown::parse(text).children, kind, location, answer);
    return answer;
}

void PrintTo(InlineFormattingKind kind, std::ostream *os) { *os << kind.rawValue().toStdString(); }
void PrintTo(FormattingPresence presence, std::ostream *os) { *os << presence.rawValue().toStdString(); }
