/*
 * Grows a source range over the Markdown constructs whose contents it holds, reusing earlier
 * parsing where it can. widened uses the kept blocks when the source is unchanged or the scope can
 * follow the edit, and otherwise parses everything. The scope and m_text must change together,
 * because the next call compares against m_text to decide which of these applies.
 */
#include "VarneEditorKit/WritingView/WritingSourceRanges.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

namespace {

using Type = MarkdownNode::Type;

// Types left out do not grow the range themselves, but widenOnce still visits their children.
bool widens(Type type)
{
    switch (type) {
    case Type::list:
    case Type::taskItem:
    case Type::codeBlock:
    case Type::heading:
    case Type::link:
    case Type::wikilink:
    case Type::callout:
    case Type::blockQuote:
    case Type::item:
    case Type::footnoteDefinition:
    case Type::emphasis:
    case Type::strong:
    case Type::strikethrough:
    case Type::definitionList:
    case Type::definitionTerm:
    case Type::definitionDescription:
    case Type::highlight:
        return true;
    default:
        return false;
    }
}

// One depth-first walk; true when it grew the range.
bool widenOnce(const MarkdownNode &node, QStringView source, TextRange &range)
{
    bool grew = false;
    if (widens(node.type())) {
        // In "**bold**" the range {2, 4} holds the whole contents and grows to {0, 8}; {2, 3}
        // misses a letter and stays.
        if (const std::optional<TextRange> inner = node.innerRange(); inner && range.contains(*inner)) {
            TextRange own = node.range;
            if (node.is(Type::highlight)) {
                if (const std::optional<TextRange> suffix = WritingSourceRanges::namedStyleSuffix(own.end(), source))
                    own = own.united(*suffix);
            }
            const TextRange united = range.united(own);
            if (united != range) {
                range = united;
                grew = true;
            }
        }
    }
    // The recursive call stands before "|| grew" so that it runs for each child; the other way
    // round, the first growth would skip the remaining ones.
    for (const MarkdownNode &child : node.children)
        grew = widenOnce(child, source, range) || grew;
    return grew;
}

} // namespace

// For "==x=={.red}" and end 5 the result is {5, 6}. The closing brace must lie within 80
// characters of the end.
std::optional<TextRange> WritingSourceRanges::namedStyleSuffix(qsizetype end, QStringView source)
{
    if (end < 0 || source.size() - end < 3 || source.sliced(end, 2) != u"{.")
        return std::nullopt;
    const qsizetype close = source.sliced(end, std::min<qsizetype>(80, source.size() - end)).indexOf(u'}');
    if (close < 0)
        return std::nullopt;
    return TextRange{end, close + 1};
}

TextRange WritingSourceRanges::widenedOver(const MarkdownNode &tree, QStringView source, TextRange range)
{
    // A parent is visited before its children, so one walk is not enough. In "[**a**](u)", {3, 1}
    // first grows to {1, 5}, and only the next walk finds the link's contents covered and gives
    // {0, 10}.
    while (widenOnce(tree, source, range)) {
    }
    return range;
}

void WritingSourceRanges::takeParse(const QString &source, const MarkdownNode &tree)
{
    m_scope.rebuild(source, tree, 0);
    m_text = source;
}

void WritingSourceRanges::reset()
{
    m_scope.reset();
    m_text.clear();
}

TextRange WritingSourceRanges::widened(const QString &source, TextRange range)
{
    if (m_scope.isReady() && m_text.size() == source.size() && m_text == source) {
        // Parsed as it stands.
    } else if (m_scope.isReady() && m_scope.afterEdit(m_text, source, 0)) {
        m_text = source;
    } else {
        ++m_wholeParses;
        const MarkdownNode tree = VarneMarkdown::parse(source);
        takeParse(source, tree);
        return widenedOver(tree, source, range);
    }
    const std::optional<EditorStylingScope::Local> local = m_scope.blocksAround(source, range);
    if (!local)
        return range;
    // The local tree is read against the whole source, so its ranges must count from the start of
    // the source, not of the block.
    return widenedOver(local->tree, source, range);
}
