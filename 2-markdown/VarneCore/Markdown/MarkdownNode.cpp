/*
 * Stores the data of the node types in one generic payload, reads it back by type, and walks,
 * moves, compares and prints trees of such nodes. A make function fills the payload's slots and
 * hands it over as const, so copies of a Kind share it and nothing changes it afterwards. An
 * accessor checks the type before it reads a slot, since the same slot means different things for
 * different types, and falls back to a default. Descriptions build on the accessors, and outlines
 * and test output build on descriptions. The tree functions recurse, so their stack use grows with
 * the nesting depth.
 */
#include "VarneCore/Markdown/MarkdownNode.h"

#include <ostream>

// One layout serves every type that carries data, so a slot means nothing without the type beside
// it; the table below the helpers gives the meanings. A new data type needs a row there, a make
// function, type-checked accessors and a case in description().
struct MarkdownNode::Kind::Payload {
    QString s0, s1, s2;
    QList<TableAlignment> alignments;
    int number = 0;
    bool flag0 = false;
    bool flag1 = false;
    std::optional<bool> folded;

    // Compares every slot, also those the type does not use. That works because the make functions
    // leave unused slots at their defaults.
    bool operator==(const Payload &) const = default;
};

namespace {

const QString &emptyString()
{
    // The accessors return references, so the fallback must be an object that outlives the call; a
    // reference to a temporary would dangle.
    static const QString empty;
    return empty;
}

const QList<MarkdownNode::TableAlignment> &emptyAlignments()
{
    static const QList<MarkdownNode::TableAlignment> empty;
    return empty;
}

} // namespace

// Slot use by type:
//   list: number = start, flag0 = ordered, flag1 = tight
//   taskItem: flag0 = checked          codeBlock: s0 = info
//   heading: number = level            link/image: s0 = url, s1 = title
//   table: number = columns, alignments    tableRow: flag0 = isHeader
//   wikilink: s0 target, s1 display, s2 heading, flag0 isEmbed
//   tag: s0 name    callout: s0 kind, s1 title, folded    query: s0 source
//   unknown: s0 type name

MarkdownNode::Kind MarkdownNode::Kind::makeList(bool ordered, int start, bool tight)
{
    // The payload can be written only here: moving it into the Kind makes it const. makeList(true,
    // 3, false) leaves number = 3, flag0 = true, flag1 = false.
    auto p = std::make_shared<Payload>();
    p->number = start;
    p->flag0 = ordered;
    p->flag1 = tight;
    return Kind(Type::list, std::move(p));
}

MarkdownNode::Kind MarkdownNode::Kind::makeTaskItem(bool checked)
{
    auto p = std::make_shared<Payload>();
    p->flag0 = checked;
    return Kind(Type::taskItem, std::move(p));
}

MarkdownNode::Kind MarkdownNode::Kind::makeCodeBlock(const QString &info)
{
    auto p = std::make_shared<Payload>();
    p->s0 = info;
    return Kind(Type::codeBlock, std::move(p));
}

MarkdownNode::Kind MarkdownNode::Kind::makeHeading(int level)
{
    auto p = std::make_shared<Payload>();
    p->number = level;
    return Kind(Type::heading, std::move(p));
}

MarkdownNode::Kind MarkdownNode::Kind::makeLink(const QString &url, const QString &title)
{
    auto p = std::make_shared<Payload>();
    p->s0 = url;
    p->s1 = title;
    return Kind(Type::link, std::move(p));
}

MarkdownNode::Kind MarkdownNode::Kind::makeImage(const QString &url, const QString &title)
{
    auto p = std::make_shared<Payload>();
    p->s0 = url;
    p->s1 = title;
    return Kind(Type::image, std::move(p));
}

MarkdownNode::Kind MarkdownNode::Kind::makeTable(int columns, const QList<TableAlignment> &alignments)
{
    auto p = std::make_shared<Payload>();
    // The count and the list are stored as given, with no check that they agree. The parser passes
    // an empty list when cmark-gfm gives no alignments, so check the list's size before indexing
    // it by column.
    p->number = columns;
    p->alignments = alignments;
    return Kind(Type::table, std::move(p));
}

MarkdownNode::Kind MarkdownNode::Kind::makeTableRow(bool isHeader)
{
    auto p = std::make_shared<Payload>();
    p->flag0 = isHeader;
    return Kind(Type::tableRow, std::move(p));
}

MarkdownNode::Kind MarkdownNode::Kind::makeWikilink(const QString &target, const QString &display,
                                                    const QString &heading, bool isEmbed)
{
    auto p = std::make_shared<Payload>();
    p->s0 = target;
    p->s1 = display;
    p->s2 = heading;
    p->flag0 = isEmbed;
    return Kind(Type::wikilink, std::move(p));
}

MarkdownNode::Kind MarkdownNode::Kind::makeTag(const QString &name)
{
    auto p = std::make_shared<Payload>();
    p->s0 = name;
    return Kind(Type::tag, std::move(p));
}

MarkdownNode::Kind MarkdownNode::Kind::makeCallout(const QString &kind, const QString &title,
                                                   std::optional<bool> folded)
{
    auto p = std::make_shared<Payload>();
    p->s0 = kind;
    // The title goes into s1, as for links and images, so that title() can read one slot for all
    // three types.
    p->s1 = title;
    p->folded = folded;
    return Kind(Type::callout, std::move(p));
}

MarkdownNode::Kind MarkdownNode::Kind::makeQuery(const QString &source)
{
    auto p = std::make_shared<Payload>();
    p->s0 = source;
    return Kind(Type::query, std::move(p));
}

MarkdownNode::Kind MarkdownNode::Kind::makeUnknown(const QString &typeName)
{
    auto p = std::make_shared<Payload>();
    p->s0 = typeName;
    return Kind(Type::unknown, std::move(p));
}

bool MarkdownNode::Kind::ordered() const
{
    // The type check must come first: a checked task item also has flag0 set, yet is not an
    // ordered list. The payload check covers a Kind made straight from Type::list, which has no
    // payload and answers false.
    return m_type == Type::list && payload() ? payload()->flag0 : false;
}

int MarkdownNode::Kind::start() const
{
    return m_type == Type::list && payload() ? payload()->number : 0;
}

bool MarkdownNode::Kind::tight() const
{
    return m_type == Type::list && payload() ? payload()->flag1 : false;
}

bool MarkdownNode::Kind::checked() const
{
    return m_type == Type::taskItem && payload() ? payload()->flag0 : false;
}

// The reference points into the shared payload, or to the static empty string for other types. It
// stays valid only while some Kind still holds that payload, so copy the string to keep it longer.
// The other accessors that return references work the same way.
const QString &MarkdownNode::Kind::info() const
{
    return m_type == Type::codeBlock && payload() ? payload()->s0 : emptyString();
}

int MarkdownNode::Kind::level() const
{
    // 0 means either that this is not a heading or that the Kind was made from the bare type.
    return m_type == Type::heading && payload() ? payload()->number : 0;
}

const QString &MarkdownNode::Kind::url() const
{
    return (m_type == Type::link || m_type == Type::image) && payload() ? payload()->s0 : emptyString();
}

const QString &MarkdownNode::Kind::title() const
{
    return (m_type == Type::link || m_type == Type::image || m_type == Type::callout) && payload()
        ? payload()->s1
        : emptyString();
}

int MarkdownNode::Kind::columns() const
{
    return m_type == Type::table && payload() ? payload()->number : 0;
}

const QList<MarkdownNode::TableAlignment> &MarkdownNode::Kind::alignments() const
{
    return m_type == Type::table && payload() ? payload()->alignments : emptyAlignments();
}

bool MarkdownNode::Kind::isHeader() const
{
    return m_type == Type::tableRow && payload() ? payload()->flag0 : false;
}

const QString &MarkdownNode::Kind::target() const
{
    return m_type == Type::wikilink && payload() ? payload()->s0 : emptyString();
}

const QString &MarkdownNode::Kind::display() const
{
    return m_type == Type::wikilink && payload() ? payload()->s1 : emptyString();
}

const QString &MarkdownNode::Kind::heading() const
{
    return m_type == Type::wikilink && payload() ? payload()->s2 : emptyString();
}

bool MarkdownNode::Kind::isEmbed() const
{
    return m_type == Type::wikilink && payload() ? payload()->flag0 : false;
}

const QString &MarkdownNode::Kind::name() const
{
    return m_type == Type::tag && payload() ? payload()->s0 : emptyString();
}

const QString &MarkdownNode::Kind::calloutKind() const
{
    return m_type == Type::callout && payload() ? payload()->s0 : emptyString();
}

std::optional<bool> MarkdownNode::Kind::folded() const
{
    // nullopt has two sources: a type other than callout, or a callout made without a fold state.
    // Check the type to tell them apart.
    return m_type == Type::callout && payload() ? payload()->folded : std::nullopt;
}

const QString &MarkdownNode::Kind::source() const
{
    return m_type == Type::query && payload() ? payload()->s0 : emptyString();
}

const QString &MarkdownNode::Kind::typeName() const
{
    return m_type == Type::unknown && payload() ? payload()->s0 : emptyString();
}

bool MarkdownNode::Kind::operator==(const Kind &other) const
{
    if (m_type != other.m_type)
        return false;
    // Copies of one Kind share their payload, and types without data have none on both sides, so
    // these common cases end here without comparing strings.
    if (m_payload == other.m_payload)
        return true;
    // A missing payload counts as one with every slot at its default, in line with what the
    // accessors answer. So Kind(Type::heading) equals makeHeading(0), but not makeHeading(1),
    // whose number differs.
    static const Payload defaults;
    const Payload &a = m_payload ? *m_payload : defaults;
    const Payload &b = other.m_payload ? *other.m_payload : defaults;
    return a == b;
}

namespace {

// Escapes line ends so that a literal cannot break the outline's one line per node, and the
// backslash itself so that a real line end and a written backslash with an n stay distinct. Other
// characters pass through unchanged, surrogate pairs included, as both halves are appended in
// order.
QString quoted(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    out += u'"';
    return out;
}

QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

QString alignmentName(MarkdownNode::TableAlignment a)
{
    switch (a) {
    case MarkdownNode::TableAlignment::none: return QStringLiteral("none");
    case MarkdownNode::TableAlignment::left: return QStringLiteral("left");
    case MarkdownNode::TableAlignment::center: return QStringLiteral("center");
    case MarkdownNode::TableAlignment::right: return QStringLiteral("right");
    }
    // Reached only by a value outside the enum. With no default case in the switch, compilers can
    // warn when a new alignment is not handled.
    return {};
}

} // namespace

QString MarkdownNode::Kind::description() const
{
    // Qualified because the Kind's own typeName(), which takes no argument, hides the node's
    // static function of that name.
    const QString name = MarkdownNode::typeName(m_type);
    switch (m_type) {
    case Type::list:
        return QStringLiteral("%1(ordered: %2, start: %3, tight: %4)")
            .arg(name, boolText(ordered()), QString::number(start()), boolText(tight()));
    case Type::taskItem:
        return QStringLiteral("%1(checked: %2)").arg(name, boolText(checked()));
    case Type::codeBlock:
        return QStringLiteral("%1(info: %2)").arg(name, quoted(info()));
    case Type::heading:
        return QStringLiteral("%1(level: %2)").arg(name, QString::number(level()));
    case Type::link:
    case Type::image:
        // All values go into a single arg call, which replaces the markers in one pass. With
        // chained calls, a URL containing "%1" would have that part taken for the next marker and
        // the title put inside it.
        return QStringLiteral("%1(url: %2, title: %3)").arg(name, quoted(url()), quoted(title()));
    case Type::table: {
        QStringList names;
        for (TableAlignment a : alignments())
            names << alignmentName(a);
        return QStringLiteral("%1(columns: %2, alignments: [%3])")
            .arg(name, QString::number(columns()), names.join(QStringLiteral(", ")));
    }
    case Type::tableRow:
        return QStringLiteral("%1(isHeader: %2)").arg(name, boolText(isHeader()));
    case Type::wikilink:
        return QStringLiteral("%1(target: %2, display: %3, heading: %4, isEmbed: %5)")
            .arg(name, quoted(target()), quoted(display()), quoted(heading()), boolText(isEmbed()));
    case Type::tag:
        // The local variable holds the type's name and hides the accessor, so the tag's name needs
        // this->.
        return QStringLiteral("%1(name: %2)").arg(name, quoted(this->name()));
    case Type::callout:
        return QStringLiteral("%1(kind: %2, title: %3, folded: %4)")
            .arg(name, quoted(calloutKind()), quoted(title()),
                 folded() ? boolText(*folded()) : QStringLiteral("nil"));
    case Type::query:
        return QStringLiteral("%1(source: %2)").arg(name, quoted(source()));
    case Type::unknown:
        return QStringLiteral("%1(%2)").arg(name, quoted(typeName()));
    // Types without data print as their bare name. A new type with data would land here too,
    // without a compiler warning, and its data would be missing from outlines.
    default:
        return name;
    }
}

std::optional<TextRange> MarkdownNode::innerRange() const
{
    if (children.isEmpty())
        return std::nullopt;
    const TextRange first = children.first().range;
    const TextRange last = children.last().range;
    // The end is exclusive. With the first child at {2, 3} and the last at {8, 4}, end is 12 and
    // the result is {2, 10}. Children in between are not looked at.
    const qsizetype end = last.location + last.length;
    // A child without a position of its own, such as a break at {0, 0}, can come last: after a
    // first child at {10, 4}, end would be 0 and the length -10.
    if (end < first.location)
        return std::nullopt;
    return TextRange{first.location, end - first.location};
}

QList<MarkdownNode> MarkdownNode::flattened() const
{
    QList<MarkdownNode> out;
    // Each copied node still carries its whole subtree, but the children lists are shared, so an
    // append does not copy descendants.
    forEachNode([&out](const MarkdownNode &node) { out.append(node); });
    return out;
}

MarkdownNode MarkdownNode::shifted(qsizetype offset) const
{
    if (offset == 0)
        return *this;
    // Moves every node, breaks included, unlike MarkdownParser::shiftedKeepingBreaks, which leaves
    // breaks where they are. {5, 3} moved by 10 becomes {15, 3}. Nothing is clamped, so a negative
    // offset must not exceed the smallest location.
    MarkdownNode copy(kind, literal, TextRange{range.location + offset, range.length});
    copy.children.reserve(children.size());
    for (const MarkdownNode &child : children)
        copy.children.append(child.shifted(offset));
    return copy;
}

namespace {

// Appends to one string all the way down, so no level builds and joins its own. Cases that return
// early take the text from the node itself and ignore its children.
void appendPlainText(const MarkdownNode &node, QString &out)
{
    using Type = MarkdownNode::Type;
    switch (node.type()) {
    case Type::tag:
        out += u'#';
        out += node.kind.name();
        return;
    case Type::codeBlock:
    case Type::text:
    case Type::htmlBlock:
    case Type::code:
    case Type::htmlInline:
        out += node.literal;
        return;
    case Type::softBreak:
    case Type::lineBreak:
        // Both kinds of break become a space, so that the words on either side of a line end stay
        // apart.
        out += u' ';
        return;
    case Type::wikilink:
        // Only the display is read, not the target, so a wiki link with an empty display adds
        // nothing.
        out += node.kind.display();
        return;
    default:
        // Adds no separator between children: two paragraphs "a" and "b" give "ab". The node's own
        // literal is not used here.
        for (const MarkdownNode &child : node.children)
            appendPlainText(child, out);
    }
}

} // namespace

QString MarkdownNode::plainText() const
{
    QString out;
    appendPlainText(*this, out);
    return out;
}

bool MarkdownNode::operator==(const MarkdownNode &other) const
{
    // The cheap range comparison comes first and the recursion into the children last. Positions
    // count, so a subtree moved by a nonzero offset is not equal to the original.
    return range == other.range && kind == other.kind && literal == other.literal
        && children == other.children;
}

// Gives the enumerator's name. For unknown this is just "unknown"; the parser's name for the type
// comes from Kind::typeName().
QString MarkdownNode::typeName(Type type)
{
    switch (type) {
    case Type::list: return QStringLiteral("list");
    case Type::taskItem: return QStringLiteral("taskItem");
    case Type::codeBlock: return QStringLiteral("codeBlock");
    case Type::heading: return QStringLiteral("heading");
    case Type::link: return QStringLiteral("link");
    case Type::image: return QStringLiteral("image");
    case Type::table: return QStringLiteral("table");
    case Type::tableRow: return QStringLiteral("tableRow");
    case Type::wikilink: return QStringLiteral("wikilink");
    case Type::tag: return QStringLiteral("tag");
    case Type::callout: return QStringLiteral("callout");
    case Type::query: return QStringLiteral("query");
    case Type::unknown: return QStringLiteral("unknown");
    case Type::document: return QStringLiteral("document");
    case Type::blockQuote: return QStringLiteral("blockQuote");
    case Type::item: return QStringLiteral("item");
    case Type::htmlBlock: return QStringLiteral("htmlBlock");
    case Type::customBlock: return QStringLiteral("customBlock");
    case Type::paragraph: return QStringLiteral("paragraph");
    case Type::thematicBreak: return QStringLiteral("thematicBreak");
    case Type::footnoteDefinition: return QStringLiteral("footnoteDefinition");
    case Type::text: return QStringLiteral("text");
    case Type::softBreak: return QStringLiteral("softBreak");
    case Type::lineBreak: return QStringLiteral("lineBreak");
    case Type::code: return QStringLiteral("code");
    case Type::htmlInline: return QStringLiteral("htmlInline");
    case Type::customInline: return QStringLiteral("customInline");
    case Type::emphasis: return QStringLiteral("emphasis");
    case Type::strong: return QStringLiteral("strong");
    case Type::strikethrough: return QStringLiteral("strikethrough");
    case Type::footnoteReference: return QStringLiteral("footnoteReference");
    case Type::tableCell: return QStringLiteral("tableCell");
    case Type::highlight: return QStringLiteral("highlight");
    case Type::definitionList: return QStringLiteral("definitionList");
    case Type::definitionTerm: return QStringLiteral("definitionTerm");
    case Type::definitionDescription: return QStringLiteral("definitionDescription");
    }
    return QStringLiteral("?");
}

namespace {

void outlineLines(const MarkdownNode &node, QString &out, int depth)
{
    // The arg calls apply only to the range's literal, so a "%1" inside the description is left
    // alone. A text node at depth 2 with range {3, 5} and literal Title gives four spaces, then
    // text [3, 5] "Title".
    out += QString(depth * 2, u' ') + node.kind.description()
           + QStringLiteral(" [%1, %2]").arg(node.range.location).arg(node.range.length);
    if (!node.literal.isEmpty())
        out += u' ' + quoted(node.literal);
    out += u'\n';
    for (const MarkdownNode &child : node.children)
        outlineLines(child, out, depth + 1);
}

} // namespace

QString MarkdownNode::outline() const
{
    QString out;
    outlineLines(*this, out, 0);
    return out;
}

// Starts on a new line so that the root lines up with its children in a test message, and drops
// the line end that outline() always puts last.
void PrintTo(const MarkdownNode &node, std::ostream *os)
{
    *os << "\n" << node.outline().chopped(1).toStdString();
}

void PrintTo(const MarkdownNode::Kind &kind, std::ostream *os)
{
    *os << kind.description().toStdString();
}

// Prints the bare name, such as heading, where the overload for Kind would show heading(level: 0).
void PrintTo(MarkdownNode::Type type, std::ostream *os)
{
    *os << MarkdownNode::typeName(type).toStdString();
}
