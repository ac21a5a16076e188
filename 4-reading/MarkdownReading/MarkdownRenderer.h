#pragma once

#include "MarkdownReading/AttributedString.h"

#include "VarneCore/Markdown/HighlightColour.h"
#include "VarneCore/Markdown/MarkdownNode.h"
#include "VarneCore/Markdown/MarkdownTable.h"
#include "VarneCore/Markdown/NoteQuery.h"

#include "Themes/Color.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <iosfwd>
#include <optional>
#include <variant>

// The reading model: a Markdown text as an ordered list of reading blocks, the inline text
// inside them, and the readers that make them from the dialect tree. Plain values, safe to copy
// and to use from any thread; the only shared state is the placed-block cache.
namespace MarkdownRenderer {

// The fifteen callout kinds, in menu order.
class CalloutKind
{
public:
    enum Value : quint8 {
        note, abstract, info, todo, tip, important, success, question,
        warning, caution, failure, danger, bug, example, quote,
    };

    constexpr CalloutKind(Value value = note) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    static const QList<CalloutKind> &allCases();
    // The exact, case-sensitive keyword; aliases are not accepted here.
    static std::optional<CalloutKind> fromRaw(QStringView raw);
    // Any case, aliases folded (CalloutPalette); none for an unknown name.
    static std::optional<CalloutKind> named(QStringView name);

    QString rawValue() const;
    // The keyword capitalised ("Todo"): the heading of a callout without a title, and the
    // kind's menu title.
    QString title() const;
    // The symbol's name as the symbol registry knows it.
    QString symbol() const;
    Color tint() const;
    Color fill() const; // tint at 12% opacity
    QString hex() const;
    QString darkHex() const;

private:
    Value m_value;
};

struct AnchorTarget {
    QString name;        // non-empty, never holding "&"
    bool legacy = false; // written with the name attribute rather than id
    bool operator==(const AnchorTarget &) const = default;
};

struct EmbedSize {
    std::optional<double> width;
    std::optional<double> height;
    static EmbedSize none() { return {}; }
    bool isEmpty() const { return !width && !height; }
    bool operator==(const EmbedSize &) const = default;
};

struct Callout {
    CalloutKind kind;
    QString title;                     // as written after the keyword; may be empty
    AttributedString body;             // all of the content as one text
    std::optional<bool> openByDefault; // none: not foldable; true "+"; false "-"
    // The title, or the kind's capitalised keyword when the title is empty.
    QString heading() const { return title.isEmpty() ? kind.title() : title; }
    bool operator==(const Callout &) const = default;
};

struct Block;

struct Details {
    AttributedString summary;
    QList<Block> children;
    bool openByDefault = false;
    bool operator==(const Details &) const;
};

struct Block {
    // The cases in their fixed order; kind() is the payload's index.
    enum class Kind : quint8 {
        heading, paragraph, listItem, orderedItem, task, codeBlock, callout, quote, table, query,
        image, transclusion, pdf, definitionTerm, definitionDescription, details, indented, divider,
    };

    struct Heading { int level = 1; AttributedString text; bool operator==(const Heading &) const = default; };
    struct Paragraph { AttributedString text; bool operator==(const Paragraph &) const = default; };
    struct ListItem { AttributedString text; int indent = 0; bool operator==(const ListItem &) const = default; };
    struct OrderedItem {
        AttributedString text;
        int number = 1;
        int indent = 0;
        bool operator==(const OrderedItem &) const = default;
    };
    struct Task {
        AttributedString text;
        bool done = false;
        int line = 0;
        int indent = 0;
        bool operator==(const Task &) const = default;
    };
    struct CodeBlock { QString code; QString language; bool operator==(const CodeBlock &) const = default; };
    struct Quote { QList<Block> blocks; bool operator==(const Quote &) const; };
    struct Image {
        QString path;
        QString alt;
        std::optional<double> width;
        std::optional<double> height;
        bool operator==(const Image &) const = default;
    };
    struct Transclusion { QString target; QString anchor; bool operator==(const Transclusion &) const = default; };
    struct Pdf { QString path; std::optional<int> page; bool operator==(const Pdf &) const = default; };
    struct DefinitionTerm { AttributedString text; bool operator==(const DefinitionTerm &) const = default; };
    struct DefinitionDescription {
        AttributedString text;
        bool operator==(const DefinitionDescription &) const = default;
    };
    struct Indented { QList<Block> blocks; double points = 0; bool operator==(const Indented &) const; };
    struct Divider { bool operator==(const Divider &) const = default; };

    using Payload = std::variant<Heading, Paragraph, ListItem, OrderedItem, Task, CodeBlock, Callout, Quote,
                                 MarkdownTable, NoteQuery, Image, Transclusion, Pdf, DefinitionTerm,
                                 DefinitionDescription, Details, Indented, Divider>;
    Payload payload;

    Kind kind() const { return Kind(payload.index()); }
    template <typename T>
    const T *as() const { return std::get_if<T>(&payload); }

    static Block heading(int level, AttributedString text) { return {Heading{level, std::move(text)}}; }
    static Block paragraph(AttributedString text) { return {Paragraph{std::move(text)}}; }
    static Block listItem(AttributedString text, int indent) { return {ListItem{std::move(text), indent}}; }
    static Block orderedItem(AttributedString text, int number, int indent)
    {
        return {OrderedItem{std::move(text), number, indent}};
    }
    static Block task(AttributedString text, bool done, int line, int indent)
    {
        return {Task{std::move(text), done, line, indent}};
    }
    static Block codeBlock(QString code, QString language) { return {CodeBlock{std::move(code), std::move(language)}}; }
    static Block callout(Callout callout) { return {std::move(callout)}; }
    static Block quote(QList<Block> blocks);
    static Block table(MarkdownTable table) { return {std::move(table)}; }
    static Block query(NoteQuery query) { return {std::move(query)}; }
    static Block image(QString path, QString alt, std::optional<double> width, std::optional<double> height)
    {
        return {Image{std::move(path), std::move(alt), width, height}};
    }
    static Block transclusion(QString target, QString anchor) { return {Transclusion{std::move(target), std::move(anchor)}}; }
    static Block pdf(QString path, std::optional<int> page) { return {Pdf{std::move(path), page}}; }
    static Block definitionTerm(AttributedString text) { return {DefinitionTerm{std::move(text)}}; }
    static Block definitionDescription(AttributedString text) { return {DefinitionDescription{std::move(text)}}; }
    static Block details(Details details) { return {std::move(details)}; }
    static Block indented(QList<Block> blocks, double points);
    static Block divider() { return {Divider{}}; }

    bool operator==(const Block &) const = default;
};

// One reading block in its place in a placed document.
struct PlacedBlock {
    int id = 0;                  // position in the list, from 0
    Block block;
    QList<AnchorTarget> anchors; // in text order
    qsizetype location = 0;      // UTF-16 offset of the block's source in the placed text
    bool operator==(const PlacedBlock &) const = default;
};

struct DetailsOpening {
    AttributedString summary;
    bool openByDefault = false;
    std::optional<double> indent; // 0...80 points
    bool operator==(const DetailsOpening &) const = default;
};

struct QuoteRun {
    struct Header {
        CalloutKind kind;
        QString title;
        std::optional<bool> openByDefault;
        bool operator==(const Header &) const = default;
    };
    std::optional<Header> callout;
    QStringList lines;
    bool operator==(const QuoteRun &) const = default;
};

// The marks in force while inline text is made.
struct InlineStyle {
    bool bold = false;
    bool italic = false;
    bool struck = false;
    bool highlighted = false;
    std::optional<HighlightColour> highlightColour;
    bool underlined = false;
    bool accent = false;
    std::optional<QUrl> link;
    bool allowsRelativeLinks = false;
    // How many footnotes the document has (references name them by number).
    qsizetype footnotes = 0;
};

enum class HTMLContainer { details, indentedDiv };

// Placement.
QList<PlacedBlock> placedBlocks(const QString &text, bool allowsRelativeLinks = false);
// The placed blocks of a text when the cache holds them, without placing anything.
std::optional<QList<PlacedBlock>> cachedPlacedBlocks(const QString &text, bool allowsRelativeLinks = false);
QList<Block> blocks(const QString &text, bool allowsRelativeLinks = false);
void clearPlacedBlockCacheForTesting();
// Zero-based line of a location: the line feeds before it.
int line(qsizetype location, QStringView source);
// Work bounds on hostile input: containers nested deeper than this, and tables with more cells,
// are shown as plain paragraphs.
inline constexpr int maxNesting = 200;
inline constexpr qsizetype maxTableCells = 100'000;

// Model operations.
QuoteRun quoteRun(const QStringList &lines);
std::pair<QString, EmbedSize> splitSize(const QString &text);
struct SplitEmbed {
    QString path;
    QString alt;
    EmbedSize size;
    bool operator==(const SplitEmbed &) const = default;
};
SplitEmbed splitEmbed(const QString &text);

// Inline text. (`inline` itself is a C++ keyword.)
AttributedString inlineText(const QList<MarkdownNode> &nodes, bool allowsRelativeLinks = false);
AttributedString inlineText(const QString &markdown, bool allowsRelativeLinks = false);
AttributedString tableCell(const QString &markdown, bool allowsRelativeLinks = false);
QString unescapingPipes(const QString &text);
bool containsLink(const AttributedString &text);
Color highlightFill(HighlightColour colour);
AttributedString summary(const QList<Block> &blocks);
AttributedString run(const QList<MarkdownNode> &nodes, const InlineStyle &style);
AttributedString attributed(const MarkdownNode &node, const InlineStyle &style);
AttributedString children(const MarkdownNode &node, const InlineStyle &style);
AttributedString styled(const QString &text, const InlineStyle &style);
AttributedString blockText(const QList<MarkdownNode> &nodes, bool allowsRelativeLinks);

// HTML containers and anchors: the HTML a text carries, read into details, indented blocks and
// anchors.
std::optional<DetailsOpening> detailsOpening(const MarkdownNode &node);
AttributedString summaryText(const QString &html);
std::optional<double> indentedDivOpening(const MarkdownNode &node);
std::optional<qsizetype> matchingClose(HTMLContainer container, qsizetype index, const QList<MarkdownNode> &nodes);
std::optional<QList<AnchorTarget>> standaloneAnchors(const MarkdownNode &node, QStringView source);
QList<AnchorTarget> inlineAnchors(const MarkdownNode &node);
std::optional<AnchorTarget> openingAnchorTarget(QStringView html);
std::optional<AnchorTarget> emptyAnchorTarget(QStringView html);
// Whether an HTML block is a closing tag of the container ("</details>", "</div>").
bool isClosingTag(HTMLContainer container, const MarkdownNode &node);

// Pictures, embeds, PDF pages and tables.
std::optional<Block> imageBlock(const MarkdownNode &paragraph);
std::optional<int> pdfPage(const QString &heading);
std::optional<MarkdownTable> table(const MarkdownNode &node, QStringView source);

} // namespace MarkdownRenderer

void PrintTo(const MarkdownRenderer::Block &block, std::ostream *os);
void PrintTo(const MarkdownRenderer::PlacedBlock &block, std::ostream *os);
void PrintTo(const MarkdownRenderer::AnchorTarget &anchor, std::ostream *os);
void PrintTo(MarkdownRenderer::CalloutKind kind, std::ostream *os);
