#include "VarneCore/Editing/ProseExclusions.h"

#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include "Platform/Regex.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <ostream>

namespace ProseExclusions {

namespace {

constexpr qsizetype frontmatterMinimumLength = 7;
constexpr qsizetype frontmatterScanLimit = 65'536;

const Regex &bareAddressPattern()
{
    static const Regex pattern =
        Regex::shared(uR"((?:\b[a-zA-Z][a-zA-Z0-9+.-]*://|\bwww\.)[^\s<>()\[\]]+)");
    return pattern;
}

void collect(const MarkdownNode &node, const Options &options, Result &result)
{
    using Type = MarkdownNode::Type;
    switch (node.type()) {
    case Type::codeBlock:
    case Type::code:
    case Type::htmlBlock:
    case Type::htmlInline:
    case Type::image:
    case Type::wikilink:
    case Type::tag:
    case Type::query:
    case Type::footnoteDefinition:
    case Type::footnoteReference:
        result.excluded.append(node.range);
        return;
    case Type::blockQuote:
    case Type::callout:
        if (options.excludeBlockquotes) {
            result.excluded.append(node.range);
            return;
        }
        break;
    case Type::heading:
    case Type::tableRow:
        result.sentenceLengthExcluded.append(node.range);
        break;
    case Type::link: {
        // A link that shows its own address is an address; otherwise its text is prose and
        // only the bracket, destination and title after it are skipped.
        const std::optional<TextRange> inner = node.innerRange();
        const QString shown = node.plainText();
        const QString &url = node.kind.url();
        if (!inner || shown == url || QStringLiteral("mailto:") + shown == url) {
            result.excluded.append(node.range);
            return;
        }
        if (inner->end() < node.range.end())
            result.excluded.append(TextRange{inner->end(), node.range.end() - inner->end()});
        break;
    }
    default:
        break;
    }
    for (const MarkdownNode &child : node.children)
        collect(child, options, result);
}

} // namespace

const QHash<QString, QSet<QString>> &frontmatterClosers()
{
    static const QHash<QString, QSet<QString>> closers{
        {QStringLiteral("---"), {QStringLiteral("---"), QStringLiteral("...")}},
        {QStringLiteral("+++"), {QStringLiteral("+++")}},
    };
    return closers;
}

std::optional<TextRange> frontmatterRange(QStringView text)
{
    if (text.size() < frontmatterMinimumLength)
        return std::nullopt;
    const auto closers = frontmatterClosers().constFind(text.first(3).toString());
    if (closers == frontmatterClosers().cend())
        return std::nullopt;
    const qsizetype limit = std::min(text.size(), frontmatterScanLimit);
    auto trimmedLine = [&](TextRange line) {
        QStringView content = text.sliced(line.location, line.length);
        auto isTrimmed = [](QChar c) {
            return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
        };
        while (!content.isEmpty() && isTrimmed(content.front()))
            content = content.sliced(1);
        while (!content.isEmpty() && isTrimmed(content.back()))
            content.chop(1);
        return content;
    };

    TextRange line = TextLines::lineRange(text, qsizetype(0));
    if (trimmedLine(line) != closers.key())
        return std::nullopt;
    while (true) {
        if (line.end() >= limit || line.end() >= text.size())
            return std::nullopt;
        line = TextLines::lineRange(text, line.end());
        if (closers->contains(trimmedLine(line).toString()))
            return TextRange{0, line.end()};
    }
}

Result ranges(const QString &text, const Options &options, const QList<TextRange> &extra)
{
    Result result;
    if (const auto frontmatter = frontmatterRange(text))
        result.excluded.append(*frontmatter);
    collect(VarneMarkdown::parse(text), options, result);
    bareAddressPattern().enumerateMatches(text, std::nullopt, [&](const Regex::Match &match) {
        result.excluded.append(match.range);
        return true;
    });
    result.excluded.append(extra);
    return result;
}

} // namespace ProseExclusions

void PrintTo(const ProseExclusions::Result &result, std::ostream *os)
{
    auto print = [&](const QList<TextRange> &ranges) {
        *os << "[";
        for (qsizetype i = 0; i < ranges.size(); ++i)
            *os << (i ? ", {" : "{") << ranges[i].location << ", " << ranges[i].length << "}";
        *os << "]";
    };
    *os << "{excluded: ";
    print(result.excluded);
    *os << ", sentenceLengthExcluded: ";
    print(result.sentenceLengthExcluded);
    *os << "}";
}
