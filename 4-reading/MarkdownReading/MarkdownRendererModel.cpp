/*
 * Gives callout kinds their names, symbols and colours, takes callout headers and embed sizes out
 * of written text, and prints blocks in readable form. A callout name travels from quoteRun
 * through CalloutKind::named to the palette and back to a row of kindTable, whose position is the
 * kind's value. splitEmbed relies on splitSize to try a size before it treats the last part as a
 * label. Printing recurses between PrintTo and printBlocks for nested blocks.
 */
#include "MarkdownReading/MarkdownRenderer.h"

#include "VarneCore/Markdown/CalloutPalette.h"

#include "Platform/Regex.h"
#include "Platform/TextTrim.h"

#include <ostream>

namespace MarkdownRenderer {

namespace {

// One row of kindTable. rawValue and symbol index the table by the kind's value and fromRaw turns
// an index back into a kind, so a new kind needs its row at the same position as its enumerator.
struct KindEntry {
    const char16_t *raw;
    const char16_t *symbol;
};

// In case order.
constexpr KindEntry kindTable[] = {
    {u"note", u"info.circle"},
    {u"abstract", u"list.bullet.clipboard"},
    {u"info", u"info.circle.fill"},
    {u"todo", u"checkmark.circle"},
    {u"tip", u"lightbulb"},
    {u"important", u"exclamationmark.bubble"},
    {u"success", u"checkmark.circle.fill"},
    {u"question", u"questionmark.circle.fill"},
    {u"warning", u"exclamationmark.triangle"},
    {u"caution", u"exclamationmark.octagon"},
    {u"failure", u"xmark.circle.fill"},
    {u"danger", u"bolt.fill"},
    {u"bug", u"ant.fill"},
    {u"example", u"list.bullet"},
    {u"quote", u"quote.opening"},
};

// Expects red in the highest of three bytes: 0xFF8000 gives 255, 128, 0.
QColor fromPackedRGB(int rgb)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A whole decimal number with an optional sign and nothing else.
std::optional<qint64> wholeNumber(QStringView text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
        i = 1;
    // Rejects empty text and a lone sign. Eighteen digits always fit in a qint64, so this limit
    // also rules out overflow in the loop below.
    if (i == text.size() || text.size() - i > 18)
        return std::nullopt;
    qint64 value = 0;
    for (qsizetype k = i; k < text.size(); ++k) {
        if (text[k] < u'0' || text[k] > u'9')
            return std::nullopt;
        // For 42 the value goes from 0 to 4 and then to 42.
        value = value * 10 + (text[k].unicode() - u'0');
    }
    return text[0] == u'-' ? -value : value;
}

} // namespace

// Counts from note to quote, so these must stay the first and last kinds and the values between
// them must have no gaps.
const QList<CalloutKind> &CalloutKind::allCases()
{
    static const QList<CalloutKind> cases = [] {
        QList<CalloutKind> list;
        for (int i = note; i <= quote; ++i)
            list.append(CalloutKind(Value(i)));
        return list;
    }();
    return cases;
}

// The comparison is exact, including case; names as a user writes them go through named instead.
std::optional<CalloutKind> CalloutKind::fromRaw(QStringView raw)
{
    for (int i = note; i <= quote; ++i) {
        if (raw == QStringView(kindTable[i].raw))
            return CalloutKind(Value(i));
    }
    return std::nullopt;
}

// The palette first maps the written name to a kind name, which must then have a row in the table.
// Failure at either step gives nullopt.
std::optional<CalloutKind> CalloutKind::named(QStringView name)
{
    const std::optional<QString> kind = CalloutPalette::kind(name);
    return kind ? fromRaw(*kind) : std::nullopt;
}

QString CalloutKind::rawValue() const
{
    return QString::fromUtf16(kindTable[m_value].raw);
}

// Raises the first letter only, so tip becomes Tip. This needs a raw name that is not empty, which
// holds for every row of the table.
QString CalloutKind::title() const
{
    const QString raw = rawValue();
    return raw.first(1).toUpper() + raw.sliced(1);
}

QString CalloutKind::symbol() const
{
    return QString::fromUtf16(kindTable[m_value].symbol);
}

Color CalloutKind::tint() const
{
    const CalloutPalette::Tints tints = CalloutPalette::rgb(rawValue());
    return Color(fromPackedRGB(tints.light), fromPackedRGB(tints.dark));
}

// Uses the same pair of colours as tint at 12 percent opacity, so the two stay matched when the
// palette changes.
Color CalloutKind::fill() const
{
    const CalloutPalette::Tints tints = CalloutPalette::rgb(rawValue());
    QColor light = fromPackedRGB(tints.light);
    QColor dark = fromPackedRGB(tints.dark);
    light.setAlphaF(0.12f);
    dark.setAlphaF(0.12f);
    return Color(light, dark);
}

// Gives the light variant; darkHex gives the dark one from the same palette entry.
QString CalloutKind::hex() const
{
    return CalloutPalette::hex(CalloutPalette::rgb(rawValue()).light);
}

QString CalloutKind::darkHex() const
{
    return CalloutPalette::hex(CalloutPalette::rgb(rawValue()).dark);
}

bool Details::operator==(const Details &other) const
{
    return summary == other.summary && children == other.children && openByDefault == other.openByDefault;
}

bool Block::Quote::operator==(const Quote &other) const
{
    return blocks == other.blocks;
}

bool Block::Indented::operator==(const Indented &other) const
{
    return blocks == other.blocks && points == other.points;
}

// Takes the list by value and moves it into the block, so a caller that hands over a temporary or
// a moved list avoids a copy.
Block Block::quote(QList<Block> blocks)
{
    return {Quote{std::move(blocks)}};
}

Block Block::indented(QList<Block> blocks, double points)
{
    return {Indented{std::move(blocks), points}};
}

// Strips the quote marks from each line and reads a callout header from the first line, if it has
// one. The result holds the header and the remaining lines, or no header and all the lines.
QuoteRun quoteRun(const QStringList &lines)
{
    QStringList stripped;
    stripped.reserve(lines.size());
    for (const QString &line : lines) {
        qsizetype i = 0;
        while (i < line.size() && line[i] == u'>')
            ++i;
        // Drops at most one space, so any deeper indentation in the quoted text survives. Adjacent
        // marks go together: >> a becomes a, while > > a keeps its second mark.
        if (i < line.size() && line[i] == u' ')
            ++i;
        stripped.append(line.sliced(i));
    }
    if (stripped.isEmpty())
        return {};

    static const Regex header = Regex::shared(u"^\\[!([A-Za-z]+)\\]([+-]?)");
    const QString &first = stripped.first();
    const std::optional<Regex::Match> match = header.firstMatch(first);
    if (!match)
        return {std::nullopt, stripped};

    const QString name = match->captured(first, 1).toString();
    // The match ends in the closing bracket or in the sign after it, so its last character tells
    // the three cases apart. With no sign openByDefault stays unset, which is distinct from false.
    const QChar marker = first[match->range.end() - 1];
    std::optional<bool> openByDefault;
    if (marker == u'+')
        openByDefault = true;
    else if (marker == u'-')
        openByDefault = false;
    // An unknown name is treated as a note, but the fallback title below still uses the name as
    // written: [!FOO] gives a note titled Foo, and [!tip]- Hints gives a closed tip titled Hints.
    const CalloutKind kind = CalloutKind::named(name).value_or(CalloutKind::note);
    QString title = TextTrim::trimmed(QStringView(first).sliced(match->range.end()), TrimSet::spacesAndTabs);
    if (title.isEmpty())
        title = name.left(1).toUpper() + name.sliced(1).toLower();
    return {QuoteRun::Header{kind, title, openByDefault}, stripped.sliced(1)};
}

// Reads a size after the last bar: photo.png|300x200 gives photo.png at 300 by 200, and a|b|120
// gives a|b with just a width. If the tail is not a size, the text comes back whole with its bar.
std::pair<QString, EmbedSize> splitSize(const QString &text)
{
    const qsizetype bar = text.lastIndexOf(u'|');
    if (bar < 0)
        return {text, EmbedSize::none()};
    // Lowered so that a capital X separates the two numbers as well.
    const QString tail = TextTrim::trimmed(QStringView(text).sliced(bar + 1), TrimSet::spacesAndTabs).toLower();
    const QList<QStringView> segments = QStringView(tail).split(u'x');
    if (segments.size() > 2)
        return {text, EmbedSize::none()};
    QList<qint64> numbers;
    for (QStringView segment : segments) {
        const std::optional<qint64> number = wholeNumber(TextTrim::trimmedView(segment, TrimSet::spacesAndTabs));
        // Zero, a negative number or an empty side, as in 300x, rejects the whole tail instead of
        // keeping half a size.
        if (!number || *number < 1)
            return {text, EmbedSize::none()};
        numbers.append(*number);
    }
    EmbedSize size;
    size.width = double(numbers[0]);
    if (numbers.size() == 2)
        size.height = double(numbers[1]);
    return {text.first(bar), size};
}

// A size wins over a label: a.png|300 gives a.png in both text parts plus the width. Otherwise the
// last bar divides the text from its label, and with no bar the text serves as both.
SplitEmbed splitEmbed(const QString &text)
{
    const auto [head, size] = splitSize(text);
    if (!size.isEmpty())
        return {head, head, size};
    const qsizetype bar = text.lastIndexOf(u'|');
    if (bar < 0)
        return {text, text, EmbedSize::none()};
    return {text.first(bar), text.sliced(bar + 1), EmbedSize::none()};
}

} // namespace MarkdownRenderer

using namespace MarkdownRenderer;

// Indexed by the numeric value of the block's kind, so the order must follow the order of the
// kinds in Block.
static const char *const blockKindNames[] = {
    "heading", "paragraph", "listItem", "orderedItem", "task", "codeBlock", "callout", "quote", "table", "query",
    "image", "transclusion", "pdf", "definitionTerm", "definitionDescription", "details", "indented", "divider",
};

// Calls PrintTo for each block, which calls back here for quotes, details and indented blocks, so
// nesting prints as nested brackets.
static void printBlocks(const QList<Block> &blocks, std::ostream *os)
{
    *os << "[";
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(blocks[i], os);
    }
    *os << "]";
}

// Writes the kind's name and then its fields in parentheses. Optional fields print as none when
// unset, and a kind without a branch prints with empty parentheses, as in divider().
void PrintTo(const Block &block, std::ostream *os)
{
    *os << blockKindNames[int(block.kind())] << "(";
    if (const auto *b = block.as<Block::Heading>()) {
        *os << b->level << ", ";
        PrintTo(b->text, os);
    } else if (const auto *b = block.as<Block::Paragraph>()) {
        PrintTo(b->text, os);
    } else if (const auto *b = block.as<Block::ListItem>()) {
        PrintTo(b->text, os);
        *os << ", indent " << b->indent;
    } else if (const auto *b = block.as<Block::OrderedItem>()) {
        PrintTo(b->text, os);
        *os << ", number " << b->number << ", indent " << b->indent;
    } else if (const auto *b = block.as<Block::Task>()) {
        PrintTo(b->text, os);
        *os << ", done " << b->done << ", line " << b->line << ", indent " << b->indent;
    } else if (const auto *b = block.as<Block::CodeBlock>()) {
        *os << "\"" << b->code.toStdString() << "\", \"" << b->language.toStdString() << "\"";
    } else if (const auto *b = block.as<Callout>()) {
        *os << b->kind.rawValue().toStdString() << ", \"" << b->title.toStdString() << "\", ";
        PrintTo(b->body, os);
        *os << ", open " << (b->openByDefault ? (*b->openByDefault ? "true" : "false") : "none");
    } else if (const auto *b = block.as<Block::Quote>()) {
        printBlocks(b->blocks, os);
    } else if (const auto *b = block.as<MarkdownTable>()) {
        PrintTo(*b, os);
    } else if (const auto *b = block.as<Block::Image>()) {
        *os << "\"" << b->path.toStdString() << "\", \"" << b->alt.toStdString() << "\", "
            << (b->width ? std::to_string(*b->width) : "none") << ", "
            << (b->height ? std::to_string(*b->height) : "none");
    } else if (const auto *b = block.as<Block::Transclusion>()) {
        *os << "\"" << b->target.toStdString() << "\", \"" << b->anchor.toStdString() << "\"";
    } else if (const auto *b = block.as<Block::Pdf>()) {
        *os << "\"" << b->path.toStdString() << "\", " << (b->page ? std::to_string(*b->page) : "none");
    } else if (const auto *b = block.as<Block::DefinitionTerm>()) {
        PrintTo(b->text, os);
    } else if (const auto *b = block.as<Block::DefinitionDescription>()) {
        PrintTo(b->text, os);
    } else if (const auto *b = block.as<Details>()) {
        PrintTo(b->summary, os);
        *os << ", ";
        printBlocks(b->children, os);
        *os << ", open " << b->openByDefault;
    } else if (const auto *b = block.as<Block::Indented>()) {
        printBlocks(b->blocks, os);
        *os << ", " << b->points;
    }
    *os << ")";
}

// Prints in the form anchor("top", legacy), with the last word left out for an anchor that is not
// legacy.
void PrintTo(const AnchorTarget &anchor, std::ostream *os)
{
    *os << "anchor(\"" << anchor.name.toStdString() << "\"" << (anchor.legacy ? ", legacy" : "") << ")";
}

// Puts the id and location before the block and the anchors after it, as in #3 @120 followed by
// the printed block.
void PrintTo(const PlacedBlock &block, std::ostream *os)
{
    *os << "#" << block.id << " @" << block.location << " ";
    PrintTo(block.block, os);
    for (const AnchorTarget &anchor : block.anchors) {
        *os << " ";
        PrintTo(anchor, os);
    }
}

void PrintTo(CalloutKind kind, std::ostream *os)
{
    *os << kind.rawValue().toStdString();
}
