/*
 * Describes the block formats and switches a single line of Markdown between them. One table
 * indexed by the enum value supplies names, symbols, prefixes and search keywords. of() recognises
 * a line by trying the prefixes from longest to shortest, and apply() relies on it to strip the
 * old marker before adding the new one. Formats without a line prefix offer a text template
 * through insertion() instead.
 */
#include "VarneCore/Markdown/BlockFormat.h"

#include "Platform/Graphemes.h"
#include "Platform/Regex.h"

#include <algorithm>
#include <ostream>

namespace {

struct FormatEntry {
    const char16_t *raw;
    const char16_t *title;
    const char16_t *symbol;
    const char16_t *prefix; // nullptr: none
    const char16_t *keywords; // separated by "|"
};

// Row order must match the enum, since formatEntry() indexes by value and allCases() casts the
// index back. The empty prefix of paragraph differs from nullptr: empty means the line can be
// turned into this format by removing its marker, nullptr that apply() leaves the line as it is.
constexpr FormatEntry formatEntries[] = {
    {u"paragraph", u"Body", u"text.alignleft", u"", u"paragraph|normal|text|plain"},
    {u"heading1", u"Heading 1", u"textformat.size.larger", u"# ", u"title|h1|big|#"},
    {u"heading2", u"Heading 2", u"textformat.size", u"## ", u"subtitle|h2|section|##"},
    {u"heading3", u"Heading 3", u"textformat.size.smaller", u"### ", u"h3|subsection|###"},
    {u"heading4", u"Heading 4", u"textformat.size.smaller", u"#### ", u"h4|####"},
    {u"heading5", u"Heading 5", u"textformat.size.smaller", u"##### ", u"h5|#####"},
    {u"heading6", u"Heading 6", u"textformat.size.smaller", u"###### ", u"h6|######"},
    {u"bulletList", u"Bulleted List", u"list.bullet", u"- ", u"bullet|ul|unordered|points|dash|-"},
    {u"numberedList", u"Numbered List", u"list.number", u"1. ", u"ol|ordered|steps|1."},
    {u"task", u"Task", u"checklist", u"- [ ] ", u"todo|checkbox|check|tick|to do"},
    {u"quote", u"Quote", u"text.quote", u"> ", u"blockquote|citation|indent|>"},
    {u"codeBlock", u"Code Block", u"curlybraces", nullptr, u"fence|snippet|monospace|```|syntax"},
    {u"divider", u"Divider", u"minus", nullptr, u"hr|rule|line|separator|break|---"},
    {u"table", u"Table", u"tablecells", nullptr, u"grid|rows|columns|cells|spreadsheet"},
};

const FormatEntry &formatEntry(BlockFormat format) { return formatEntries[int(format.value())]; }

// Formats by prefix length in characters, longest first, declaration order among equals.
const QList<BlockFormat> &formatsByPrefixLength()
{
    static const QList<BlockFormat> order = [] {
        QList<BlockFormat> formats = BlockFormat::allCases();
        const auto length = [](BlockFormat f) {
            const auto prefix = f.linePrefix();
            return prefix ? Graphemes::count(*prefix) : 0;
        };
        // Longest first matters for "- [ ] ", which also starts with "- ": tried the other way
        // round, a task would be taken for a bullet. The stable sort keeps table order among equal
        // lengths.
        std::stable_sort(formats.begin(), formats.end(),
                         [&](BlockFormat a, BlockFormat b) { return length(a) > length(b); });
        return formats;
    }();
    return order;
}

// Accepts any run of digits, where the table's own prefix covers just "1. ".
const Regex &numberedPrefix()
{
    static const Regex regex = Regex::shared(u"^\\d+\\. ");
    return regex;
}

// Counts spaces only; a line indented with a tab has 0 and its marker is not recognised.
qsizetype leadingSpaces(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && line[n] == u' ')
        ++n;
    return n;
}

// A character-wise prefix: the unit after the prefix starts a new character.
bool beginsWith(QStringView text, QStringView prefix)
{
    if (!text.startsWith(prefix))
        return false;
    // A combining mark after "- " joins the space into one character, so that line does not start
    // with the prefix.
    return prefix.isEmpty() || Graphemes::isBoundary(text, prefix.size());
}

} // namespace

QList<BlockFormat> BlockFormat::allCases()
{
    QList<BlockFormat> all;
    for (int i = 0; i < int(std::size(formatEntries)); ++i)
        all.append(Value(i));
    return all;
}

std::optional<BlockFormat> BlockFormat::fromRaw(QStringView raw)
{
    for (int i = 0; i < int(std::size(formatEntries)); ++i) {
        // An exact, case-sensitive match; an unknown name gives none.
        if (raw == QStringView(formatEntries[i].raw))
            return BlockFormat(Value(i));
    }
    return std::nullopt;
}

QString BlockFormat::rawValue() const { return QString::fromUtf16(formatEntry(*this).raw); }
QString BlockFormat::title() const { return QString::fromUtf16(formatEntry(*this).title); }
QString BlockFormat::symbol() const { return QString::fromUtf16(formatEntry(*this).symbol); }

std::optional<QString> BlockFormat::linePrefix() const
{
    const char16_t *prefix = formatEntry(*this).prefix;
    if (!prefix)
        return std::nullopt;
    return QString::fromUtf16(prefix);
}

std::optional<int> BlockFormat::headingLevel() const
{
    // Needs the six heading values to be consecutive: heading3 is 2 past heading1, so its level is
    // 3.
    if (m_value >= heading1 && m_value <= heading6)
        return int(m_value - heading1) + 1;
    return std::nullopt;
}

std::optional<BlockFormat::Insertion> BlockFormat::insertion() const
{
    switch (m_value) {
    // Offset 4 is the empty line between the fences: three backticks and a line feed come before
    // it. In the divider the same 4 is the end of the text.
    case codeBlock: return Insertion{QStringLiteral("```\n\n```"), 4};
    case divider: return Insertion{QStringLiteral("---\n"), 4};
    case table: return Insertion{tableTemplate, 2};
    default: return std::nullopt;
    }
}

QStringList BlockFormat::searchKeywords() const { return QString::fromUtf16(formatEntry(*this).keywords).split(u'|'); }

QList<BlockFormat> BlockFormat::paragraphStyles()
{
    return {paragraph, heading1, heading2, heading3, heading4, heading5, heading6};
}

QStringList BlockFormat::allLinePrefixes()
{
    QStringList prefixes;
    for (BlockFormat format : formatsByPrefixLength()) {
        // Paragraph's empty prefix is present, not missing, so the list ends with an empty string.
        if (const auto prefix = format.linePrefix())
            prefixes.append(*prefix);
    }
    return prefixes;
}

std::optional<BlockFormat> BlockFormat::of(QStringView line)
{
    const QStringView rest = line.sliced(leadingSpaces(line));
    for (BlockFormat format : formatsByPrefixLength()) {
        const auto prefix = format.linePrefix();
        // An empty prefix would match any line, so paragraph is skipped and plain text yields
        // none.
        if (!prefix || prefix->isEmpty())
            continue;
        if (beginsWith(rest, *prefix))
            return format;
    }
    // Reached by numbers other than 1, such as "12. ", which no fixed prefix matches.
    if (const auto match = numberedPrefix().firstMatch(rest); match && match->range.location == 0)
        return BlockFormat(numberedList);
    return std::nullopt;
}

// Swaps the line's marker and keeps its indentation: "  - item" as heading1 becomes "  # item".
// Applying the format the line already has removes the marker, so a second call toggles it off.
// Only one marker is stripped per call.
QString BlockFormat::apply(BlockFormat format, QStringView line)
{
    const auto prefix = format.linePrefix();
    if (!prefix)
        return line.toString();
    const qsizetype indentLength = leadingSpaces(line);
    const QStringView indent = line.first(indentLength);
    QStringView rest = line.sliced(indentLength);
    if (const auto current = of(line)) {
        const auto currentPrefix = current->linePrefix();
        if (currentPrefix && beginsWith(rest, *currentPrefix)) {
            rest = rest.sliced(currentPrefix->size());
        } else if (*current == numberedList) {
            // For "12. item" the fixed "1. " does not match, so the regex supplies the length to
            // cut.
            if (const auto match = numberedPrefix().firstMatch(rest))
                rest = rest.sliced(match->range.end());
        }
        // of() does not return paragraph, so that format falls through to the last line, where its
        // empty prefix leaves just the stripped text.
        if (*current == format)
            return indent.toString() + rest.toString();
    }
    return indent.toString() + *prefix + rest.toString();
}

void PrintTo(BlockFormat format, std::ostream *os) { *os << format.rawValue().toStdString(); }
