/*
 * Describes the highlight colours from one constant table and turns them into names, emoji, colour
 * values and CSS. The enum value is the row number, so lookups index the table directly and
 * fromRaw turns a row number back into a colour. marked() uses the emoji table to recognise a
 * colour at the start of a highlight and returns a copy of the node without it. css() builds its
 * rules from wash(), and current() resolves the user's default through stored() and fromRaw().
 */
#include "VarneCore/Markdown/HighlightColour.h"

#include "Platform/UserDefaults.h"

#include <charconv>
#include <cmath>
#include <ostream>

namespace {

// Colour channels run from 0 to 255; the fourth number of light and dark is the alpha, from 0 to
// 1.
struct ColourEntry {
    const char16_t *raw;
    const char16_t *label;
    char32_t emoji; // 0 for none
    int swatch[3];
    double light[4];
    double dark[4];
};

// Rows must stand in the order of the Value enum. A new colour needs its row at the matching
// position and a place in the lists in allCases() and emojiTable(). The zeros of the theme row are
// placeholders: swatch() and wash() return none before reading them.
constexpr ColourEntry colourEntries[] = {
    {u"yellow", u"Yellow", 0x1F7E1, {255, 208, 0}, {255, 208, 0, 0.4}, {255, 208, 0, 0.3}},
    {u"orange", u"Orange", 0x1F7E0, {236, 117, 0}, {236, 117, 0, 0.25}, {233, 151, 63, 0.3}},
    {u"red", u"Red", 0x1F534, {233, 49, 71}, {233, 49, 71, 0.22}, {251, 70, 76, 0.3}},
    {u"green", u"Green", 0x1F7E2, {8, 185, 78}, {8, 185, 78, 0.22}, {68, 207, 110, 0.28}},
    {u"blue", u"Blue", 0x1F535, {8, 109, 221}, {8, 109, 221, 0.2}, {2, 122, 255, 0.32}},
    {u"purple", u"Purple", 0x1F7E3, {120, 82, 238}, {120, 82, 238, 0.2}, {168, 130, 255, 0.3}},
    {u"theme", u"Theme", 0, {0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

const ColourEntry &colourEntry(HighlightColour colour) { return colourEntries[int(colour.value())]; }

// Alpha is a fraction already and is not divided: {255, 208, 0, 0.4} gives about 1, 0.816, 0 and
// 0.4.
HighlightColour::RGB fromChannels(const double channels[4])
{
    return {channels[0] / 255.0, channels[1] / 255.0, channels[2] / 255.0, channels[3]};
}

void appendInteger(QString &out, long value) { out += QString::number(qint64(value)); }

void appendShortestDouble(QString &out, double value)
{
    // to_chars ignores the locale and writes the shortest text that reads back as the same value,
    // at most 24 characters for a double, so the buffer suffices.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, result.ptr - buffer);
    out += QLatin1StringView(text.data(), qsizetype(text.size()));
    if (text.find_first_of(".eEn") == std::string_view::npos) // keep a fractional part: "1.0"
        out += u".0";
}

// Both arguments go in unescaped, so an accent passed to css() must already be a valid CSS colour.
QString markRule(QStringView selector, QStringView background)
{
    QString rule = selector.toString();
    rule += u" { background: ";
    rule += background;
    rule += u"; color: inherit; padding: 0 .12em; border-radius: 2px; }";
    return rule;
}

} // namespace

QList<HighlightColour> HighlightColour::allCases()
{
    return {yellow, orange, red, green, blue, purple, theme};
}

std::optional<HighlightColour> HighlightColour::fromRaw(QStringView raw)
{
    for (int i = 0; i < int(std::size(colourEntries)); ++i) {
        if (raw == QStringView(colourEntries[i].raw))
            return HighlightColour(Value(i));
    }
    return std::nullopt;
}

QString HighlightColour::rawValue() const { return QString::fromUtf16(colourEntry(*this).raw); }

QString HighlightColour::label() const { return QString::fromUtf16(colourEntry(*this).label); }

std::optional<QString> HighlightColour::emoji() const
{
    // Theme has no entry in the emoji table, so the search runs out and returns none.
    for (const EmojiMark &mark : emojiTable()) {
        if (mark.colour == *this)
            return mark.mark;
    }
    return std::nullopt;
}

std::optional<HighlightColour::RGB> HighlightColour::swatch() const
{
    if (m_value == theme)
        return std::nullopt;
    const int *c = colourEntry(*this).swatch;
    return RGB{c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, 1.0};
}

QString HighlightColour::cssClass() const { return QStringLiteral("hl-") + rawValue(); }

std::optional<HighlightColour::RGB> HighlightColour::wash(bool dark) const
{
    if (m_value == theme)
        return std::nullopt;
    return fromChannels(dark ? colourEntry(*this).dark : colourEntry(*this).light);
}

// Built once, on first use, and shared from then on. Each emoji lies above U+FFFF and so takes two
// UTF-16 units, the length marked() cuts off.
const QList<HighlightColour::EmojiMark> &HighlightColour::emojiTable()
{
    static const QList<EmojiMark> table = [] {
        QList<EmojiMark> list;
        for (HighlightColour colour : {red, orange, yellow, green, blue, purple}) {
            const char32_t scalar = colourEntry(colour).emoji;
            list.append(EmojiMark{QString::fromUcs4(&scalar, 1), colour});
        }
        return list;
    }();
    return table;
}

HighlightColour HighlightColour::current()
{
    if (!UserDefaults::standard().contains(defaultsKey))
        return yellow;
    return stored(UserDefaults::standard().stringValue(defaultsKey));
}

HighlightColour HighlightColour::stored(const std::optional<QString> &raw)
{
    if (!raw)
        return yellow;
    return fromRaw(*raw).value_or(HighlightColour(yellow));
}

std::optional<HighlightColour::Marked> HighlightColour::marked(const MarkdownNode &node)
{
    if (!node.is(MarkdownNode::Type::highlight) || node.children.isEmpty())
        return std::nullopt;

    // Follow first children down to the first text node.
    qsizetype depth = 0;
    const MarkdownNode *current = &node;
    while (true) {
        if (current->children.isEmpty())
            return std::nullopt;
        current = &current->children.first();
        ++depth;
        if (current->is(MarkdownNode::Type::text))
            break;
    }

    for (const EmojiMark &mark : emojiTable()) {
        if (!current->literal.startsWith(mark.mark))
            continue;
        const qsizetype units = mark.mark.size();
        // The emoji's range is taken from the original node, before the copy's text range is moved
        // below.
        Marked result{mark.colour, TextRange{current->range.location, units}, node};

        // Rebuild the chain of first children with the mark's units removed from the text node.
        MarkdownNode *target = &result.stripped;
        for (qsizetype i = 0; i < depth; ++i)
            target = &target->children.first(); // detaches only along this chain
        // Literal and range must change together. A red circle and "abc" at location 12, length 5,
        // become "abc" at location 14, length 3. The ranges of the enclosing nodes stay as they
        // were and still cover the emoji.
        target->literal.remove(0, units);
        target->range.location += units;
        target->range.length = std::max<qsizetype>(0, target->range.length - units);
        return result;
    }
    return std::nullopt;
}

QString HighlightColour::RGB::css() const
{
    QString out = QStringLiteral("rgba(");
    // Rounding undoes the division by 255: 208 / 255 may not multiply back to exactly 208.
    appendInteger(out, std::lround(red * 255));
    out += u", ";
    appendInteger(out, std::lround(green * 255));
    out += u", ";
    appendInteger(out, std::lround(blue * 255));
    out += u", ";
    appendShortestDouble(out, alpha);
    out += u')';
    return out;
}

QString HighlightColour::css(HighlightColour chosen, bool dark, QStringView accent)
{
    QStringList rules;
    // Theme has to be tested first, because its wash() is none and must not be dereferenced. This
    // rule covers marks without a colour class; the class rules below are more specific and
    // override it.
    rules.append(markRule(u"mark", chosen == theme ? accent.toString() : chosen.wash(dark)->css()));
    for (HighlightColour colour : allCases()) {
        if (colour == theme)
            continue;
        rules.append(markRule(QString(QStringLiteral("mark.") + colour.cssClass()), colour.wash(dark)->css()));
    }
    return rules.join(u'\n');
}

// GoogleTest finds this function by argument-dependent lookup and prints the colour's name in its
// messages.
void PrintTo(HighlightColour colour, std::ostream *os) { *os << colour.rawValue().toStdString(); }
