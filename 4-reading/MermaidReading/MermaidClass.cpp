/*
 * Reads a class diagram into a graph with one node per class, each carrying a table of its
 * attributes and methods. A line reader tries the statement forms in a fixed order and collects
 * nodes, edges and namespaces in the graph, and labels, annotations and members in a map with the
 * same ids. Relation lines go through a matcher that works from precomputed positions. Only when
 * all lines have been read are the collected members turned into the tables of the nodes, since a
 * member may be given long after its class is first named.
 */
#include "MermaidReading/MermaidClass.h"

#include "MermaidReading/MermaidFlowchart.h"
#include "Platform/CharacterClass.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <algorithm>

namespace MermaidClass {

namespace {

using EndMark = MermaidScene::Line::EndMark;

// A character of a class name: a letter or number, "_", ".", "~", "`" or "$".
bool isNameCharacter(char32_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'.' || c == u'~' || c == u'`' || c == u'$';
    // A combining mark ends a name, even where it counts as alphanumeric.
    return CharacterClass::isAlphanumeric(c) && !CharacterClass::isMark(c);
}

bool isSpace(char32_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0D);
    return CharacterClass::isWhitespace(c);
}

// The tables that let each way of splitting a relation line be tried in constant time.
class RelationReader
{
public:
    // The tables are filled from the end, so each entry follows from the one a character further
    // on and one pass is enough. For "A -- B" the name at 0 ends at 1, the next non-space from 1
    // is at 2, and the name at 5 ends at 6.
    explicit RelationReader(QStringView s) : m_s(s), m_n(s.size())
    {
        m_nameEnd.resize(m_n + 1);
        m_nextNonSpace.resize(m_n + 1);
        m_nextQuote.resize(m_n + 1);
        // The extra entry at m_n lets a position just past the last character be looked up without
        // a test.
        m_nameEnd[m_n] = m_nextNonSpace[m_n] = m_nextQuote[m_n] = m_n;
        for (qsizetype i = m_n - 1; i >= 0; --i) {
            const char32_t c = CharacterClass::codePointAt(s, i);
            const qsizetype next = std::min(i + CharacterClass::utf16Length(c), m_n);
            // Names and spaces move on by whole code points, while a quote is a single unit and
            // moves on by one.
            m_nameEnd[i] = isNameCharacter(c) ? m_nameEnd[next] : i;
            m_nextNonSpace[i] = isSpace(c) ? m_nextNonSpace[next] : i;
            m_nextQuote[i] = s[i] == u'"' ? i : m_nextQuote[i + 1];
        }
    }

    std::optional<Relation> read() const
    {
        // A line that does not start with a name character cannot be a relation.
        if (m_n == 0 || m_nameEnd[0] == 0)
            return std::nullopt;
        // The left name gives back characters from its end until the rest fits.
        for (qsizetype k = m_nameEnd[0]; k > 0; k = previousBoundary(k)) {
            if (auto relation = fromLeftName(k))
                return relation;
        }
        return std::nullopt;
    }

private:
    // This is a view, so the line has to outlive the reader.
    QStringView m_s;
    qsizetype m_n;
    // Where the run of name characters starting here ends; the position itself when there is none.
    QList<qsizetype> m_nameEnd;
    QList<qsizetype> m_nextNonSpace;
    // The position of the next quote from here on, or m_n when none is left.
    QList<qsizetype> m_nextQuote;

    // Steps back by a whole code point, so that a surrogate pair is never split between the name
    // and the rest.
    qsizetype previousBoundary(qsizetype k) const
    {
        return k - CharacterClass::utf16Length(CharacterClass::codePointBefore(m_s, k));
    }
    bool at(qsizetype i, QStringView text) const
    {
        if (i + text.size() > m_n)
            return false;
        for (qsizetype k = 0; k < text.size(); ++k) {
            if (m_s[i + k] != text[k])
                return false;
        }
        return true;
    }
    bool lineAt(qsizetype i) const { return at(i, u"--") || at(i, u".."); }
    QString text(qsizetype from, qsizetype to) const { return m_s.mid(from, to - from).toString(); }

    // Where the pieces of one reading lie; texts are made only for the reading that fits.
    struct Span {
        qsizetype from = -1;
        qsizetype to = -1;
    };

    // A start of -1 means that the part was not written, while an equal start and end means that
    // it was written empty. An empty pair of quotes thus gives an empty text and not nothing.
    std::optional<QString> textOf(Span span) const
    {
        return span.from < 0 ? std::nullopt : std::optional(text(span.from, span.to));
    }

    // An optional quoted multiplicity and the spaces after it; false when a quote is not closed.
    bool multiplicity(qsizetype &p, Span &value) const
    {
        // No quote is no failure: p stays where it is and the value stays absent.
        if (p >= m_n || m_s[p] != u'"')
            return true;
        const qsizetype close = m_nextQuote[p + 1];
        if (close >= m_n)
            return false;
        value = {p + 1, close};
        // The closing quote lies before m_n, so the position after it is at most m_n and still has
        // an entry.
        p = m_nextNonSpace[close + 1];
        return true;
    }

    // In A "1" <|-- "*" B, read with k = 1, the quotes give the left multiplicity 1, "<|" is the
    // left symbol because "--" follows it at once, and the rest after the line goes to tail(),
    // which finds "*" and B.
    std::optional<Relation> fromLeftName(qsizetype k) const
    {
        Span leftMultiplicity;
        Span leftSymbol;
        qsizetype p = m_nextNonSpace[k];
        if (!multiplicity(p, leftMultiplicity))
            return std::nullopt;
        // At most one start symbol leaves a line right after it.
        for (const QStringView symbol : {QStringView(u"<|"), QStringView(u"*"), QStringView(u"o"), QStringView(u"<")}) {
            if (at(p, symbol) && lineAt(p + symbol.size())) {
                leftSymbol = {p, p + symbol.size()};
                p += symbol.size();
                break;
            }
        }
        if (!lineAt(p))
            return std::nullopt;
        const qsizetype line = p;
        // Both kinds of line, "--" and "..", are two characters long.
        p += 2;
        Span rightSymbol;
        std::optional<Relation> relation;
        // A symbol counts only if a complete right side follows it. In "A --o" nothing is left
        // after the "o", so it is read again as the name of the right class.
        for (const QStringView symbol : {QStringView(u"|>"), QStringView(u"*"), QStringView(u"o"), QStringView(u">")}) {
            if (at(p, symbol)) {
                relation = tail(p + symbol.size());
                if (relation)
                    rightSymbol = {p, p + symbol.size()};
                break;
            }
        }
        if (!relation)
            relation = tail(p);
        if (!relation)
            return std::nullopt;
        // The tail has already filled in the right side and the label, so only the left side, the
        // line and the right symbol are added here.
        relation->left = text(0, k);
        relation->leftMultiplicity = textOf(leftMultiplicity);
        relation->leftSymbol = textOf(leftSymbol);
        relation->line = text(line, line + 2);
        relation->rightSymbol = textOf(rightSymbol);
        return relation;
    }

    // The right multiplicity, name and label, from p to the end of the line.
    std::optional<Relation> tail(qsizetype p) const
    {
        Span rightMultiplicity;
        p = m_nextNonSpace[p];
        if (!multiplicity(p, rightMultiplicity))
            return std::nullopt;
        // The name has to be followed by the end of the line or, after spaces, by a colon;
        // anything else rejects this reading. A colon with nothing behind it gives an empty label,
        // which addRelation() leaves out.
        const qsizetype nameEnd = m_nameEnd[p];
        if (nameEnd == p)
            return std::nullopt;
        const qsizetype after = m_nextNonSpace[nameEnd];
        Relation relation;
        if (after < m_n) {
            if (m_s[after] != u':')
                return std::nullopt;
            relation.label = text(m_nextNonSpace[after + 1], m_n);
        }
        relation.rightMultiplicity = textOf(rightMultiplicity);
        relation.right = text(p, nameEnd);
        return relation;
    }
};

// The marks are removed wherever they stand, so "<<interface>>" becomes «interface».
QString stereotype(QStringView text)
{
    QString inner = text.toString();
    inner.remove(u"<<"_qs);
    inner.remove(u">>"_qs);
    return u"«"_qs + trimmed(inner) + u"»"_qs;
}

struct ClassInfo {
    QString label;
    std::optional<QString> annotation;
    QStringList attributes;
    QStringList methods;
};

// Takes one line at a time through line(). Each id in the classes map also has a node in the
// graph, because declare() is the only place that adds either.
class Reader
{
public:
    MermaidGraph graph;
    QHash<QString, ClassInfo> classes;

    // The first form that fits takes the line, so the order of the tests is part of the grammar.
    // Lines that are too long or fit no form are left out without failing the diagram.
    void line(QStringView raw)
    {
        const QString text = trimmed(raw);
        if (text.isEmpty() || text.startsWith(u"%%") || text.size() > MermaidGraph::maxStatementLength)
            return;
        // Inside a class body each line is a member until a "}" stands alone. This has to come
        // before the keyword tests, or a member named like a keyword would be taken for a
        // statement, and the "}" would close a namespace.
        if (m_openBody) {
            if (text == u"}")
                m_openBody.reset();
            else
                addMember(text, *m_openBody);
            return;
        }
        // The lowered copy serves only to find keywords. Names and titles are cut from the text as
        // written.
        const QString lower = TextCompare::lowercased(text);
        // Closes the innermost namespace; one "}" too many does nothing.
        if (text == u"}") {
            if (!m_namespaces.isEmpty())
                m_namespaces.removeLast();
            return;
        }
        if (lower.startsWith(u"direction ")) {
            graph.direction = MermaidFlowchart::direction(QStringView(text).mid(10));
            return;
        }
        // These statements add nothing to the graph. Entries without a trailing space also match
        // when a colon follows directly, as in "accTitle: Shop".
        for (const QStringView skipped : {u"note", u"click ", u"callback ", u"link ", u"style ", u"classdef ",
                                          u"cssclass ", u"acctitle", u"accdescr"}) {
            if (lower.startsWith(skipped))
                return;
        }
        if (lower.startsWith(u"namespace ")) {
            QString title = trimmed(QStringView(text).mid(10));
            if (title.endsWith(u'{'))
                title = trimmed(QStringView(title).chopped(1));
            std::optional<qsizetype> outer;
            if (!m_namespaces.isEmpty())
                outer = m_namespaces.last();
            // The enclosing namespace is read before the new one is pushed, and the index is taken
            // after the append, when the new group is the last.
            graph.groups.append({title, {}, outer});
            m_namespaces.append(graph.groups.size() - 1);
            return;
        }
        if (lower.startsWith(u"class ")) {
            classLine(QStringView(text).mid(6));
            return;
        }
        // In "<<interface>> Shape" the annotation goes to Shape, which is declared if it is new.
        if (text.startsWith(u"<<") && text.contains(u">>")) {
            const qsizetype close = text.indexOf(u">>");
            const QString reference = trimmed(QStringView(text).mid(close + 2));
            if (reference.isEmpty() || !mayDeclare(reference))
                return;
            const QString id = declare(reference);
            classes[id].annotation = stereotype(QStringView(text).left(close + 2));
            return;
        }
        // Relations are tried before members, because the label in "A -- B : uses" also has a
        // colon and the line would otherwise be searched for a class name to its left.
        if (const auto match = relation(text)) {
            // Once maxClasses is reached, even a relation between two known classes is left out.
            if (graph.edges.size() >= maxRelations || classes.size() >= maxClasses)
                return;
            addRelation(*match);
            return;
        }
        // A member given outside a body, as in "Animal : +int age". Only the first colon splits,
        // so the member may have colons of its own.
        if (const qsizetype colon = text.indexOf(u':'); colon >= 0) {
            const QString reference = trimmed(QStringView(text).left(colon));
            if (reference.isEmpty() || reference.contains(u' ') || !mayDeclare(reference))
                return;
            addMember(QStringView(text).mid(colon + 1), declare(reference));
            return;
        }
        if (!text.contains(u' ') && classes.size() < maxClasses)
            declare(text);
    }

private:
    // Indexes into graph.groups, innermost last. An index stays valid when the groups are appended
    // to, which a pointer would not.
    QList<qsizetype> m_namespaces;
    // The id of the class whose body is being read; empty outside a body.
    std::optional<QString> m_openBody;

    // A known class may always be named again; a new one only below the limit.
    bool mayDeclare(QStringView reference) const
    {
        return classes.size() < maxClasses || classes.contains(name(reference).first);
    }

    void classLine(QStringView afterKeyword)
    {
        const QString rest = trimmed(afterKeyword);
        const qsizetype brace = rest.indexOf(u'{');
        const QString reference = brace >= 0 ? trimmed(QStringView(rest).left(brace)) : rest;
        if (classes.size() >= maxClasses || reference.isEmpty())
            return;
        const QString id = declare(reference);
        if (brace < 0)
            return;
        const QStringView body = QStringView(rest).mid(brace + 1);
        // With the closing brace on the same line the members are separated by ";", so "class A {
        // +x; +run() }" adds two. What follows the last "}" is dropped.
        if (const qsizetype close = body.lastIndexOf(u'}'); close >= 0) {
            for (const QStringView member : body.left(close).split(u';', Qt::SkipEmptyParts))
                addMember(member, id);
            return;
        }
        const QString opened = trimmed(body);
        if (!opened.isEmpty())
            addMember(opened, id);
        // The brace was not closed here, so the following lines belong to this class until line()
        // meets its "}".
        m_openBody = id;
    }

    void addRelation(const Relation &match)
    {
        MermaidGraph::Edge edge;
        edge.from = declare(match.left);
        edge.to = declare(match.right);
        edge.dashed = match.line == u"..";
        if (match.leftSymbol) {
            edge.arrowAtStart = true;
            edge.startMark = mark(*match.leftSymbol);
        }
        if (match.rightSymbol) {
            edge.arrowAtEnd = true;
            edge.endMark = mark(*match.rightSymbol);
        } else {
            edge.endMark = EndMark::Kind::arrow;
        }
        edge.startLabel = match.leftMultiplicity;
        edge.endLabel = match.rightMultiplicity;
        if (match.label && !match.label->isEmpty())
            edge.label = MermaidFlowchart::clean(*match.label);
        graph.edges.append(std::move(edge));
    }

    // Returns the id under which the class is kept. The label comes from the first mention, and
    // later ones do not change it. A new class joins the namespace open at that moment and stays
    // there when it is named again elsewhere.
    QString declare(QStringView reference)
    {
        const auto [id, label] = name(reference);
        auto entry = classes.find(id);
        if (entry == classes.end())
            entry = classes.insert(id, ClassInfo{label, std::nullopt, {}, {}});
        const QString shown = entry->label;
        if (MermaidGraph::Node *existing = graph.nodeNamed(id)) {
            existing->label = shown;
            existing->shape = MermaidScene::Shape::rectangle;
        } else {
            graph.append({id, shown, MermaidScene::Shape::rectangle, false, std::nullopt});
            if (!m_namespaces.isEmpty())
                graph.groups[m_namespaces.last()].members.append(id);
        }
        return id;
    }

    // A parenthesis makes a member a method and its absence an attribute, while a member wholly
    // within "<<" and ">>" sets the annotation.
    void addMember(QStringView raw, const QString &id)
    {
        const QString text = trimmed(raw);
        const auto entry = classes.find(id);
        if (text.isEmpty() || entry == classes.end())
            return;
        if (text.startsWith(u"<<") && text.endsWith(u">>"))
            entry->annotation = stereotype(text);
        else if (text.contains(u'('))
            entry->methods.append(method(text));
        else
            entry->attributes.append(attribute(text));
    }
};

MermaidTable::Section rowsOf(const QStringList &members)
{
    MermaidTable::Section rows;
    for (const QString &member : members)
        rows.append(QStringList{member});
    return rows;
}

} // namespace

// The suffixes are cut from the right: Box~int~["Big"]:::hot loses ":::hot", then its bracketed
// label, and leaves "Box~int~". The id is "Box", so a mention with or without the type parameter
// means the same class. Without a label the shown text would be "Box<int>".
std::pair<QString, QString> name(QStringView reference)
{
    QString text = trimmed(reference);
    if (const qsizetype style = text.indexOf(u":::"); style >= 0)
        text.truncate(style);
    std::optional<QString> label;
    if (const qsizetype open = text.indexOf(u'['); open >= 0 && text.endsWith(u']')) {
        label = MermaidFlowchart::clean(QStringView(text).mid(open + 1, text.size() - 1 - (open + 1)));
        text.truncate(open);
    }
    text.remove(u'`');
    const qsizetype tilde = text.indexOf(u'~');
    const QString id = tilde >= 0 ? text.left(tilde) : text;
    return {id, label ? *label : generics(text)};
}

// The tildes open and close in turn, so "List~int~" becomes "List<int>".
QString generics(QStringView text)
{
    QString result;
    result.reserve(text.size());
    bool opening = true;
    for (const QChar c : text) {
        if (c == u'~') {
            result += opening ? u'<' : u'>';
            opening = !opening;
        } else {
            result += c;
        }
    }
    return result;
}

// One trailing "$" or "*" is a marker and not part of the text, so "+int count$" is shown as "+int
// count".
QString attribute(QStringView text)
{
    QStringView shown = trimmedView(text);
    if (shown.endsWith(u'$') || shown.endsWith(u'*'))
        shown.chop(1);
    return generics(shown);
}

// Splits at the last ")" into the signature and the return type. "+size(List~int~ a)$ int" becomes
// "+size(List<int> a) : int". The marker may stand before or after the type, and a colon already
// written is taken off, so that it is not shown twice.
QString method(QStringView text)
{
    const QString shown = trimmed(text);
    const qsizetype close = shown.lastIndexOf(u')');
    if (close < 0)
        return generics(shown);
    const QString head = shown.left(close + 1);
    QString tail = trimmed(QStringView(shown).mid(close + 1));
    if (tail.startsWith(u'$') || tail.startsWith(u'*'))
        tail = trimmed(QStringView(tail).mid(1));
    if (tail.endsWith(u'$') || tail.endsWith(u'*'))
        tail = trimmed(QStringView(tail).chopped(1));
    if (tail.startsWith(u':'))
        tail = trimmed(QStringView(tail).mid(1));
    return generics(tail.isEmpty() ? head : head + u" : "_qs + tail);
}

std::optional<Relation> relation(QStringView line)
{
    return RelationReader(line).read();
}

EndMark mark(QStringView symbol)
{
    if (symbol == u"<|" || symbol == u"|>")
        return EndMark::Kind::triangle;
    if (symbol == u"*")
        return EndMark::Kind::diamondFilled;
    if (symbol == u"o")
        return EndMark::Kind::diamond;
    // This takes in "<" and ">" as well as any symbol not listed above.
    return EndMark::Kind::arrow;
}

std::optional<MermaidGraph> parse(const QStringList &lines)
{
    std::optional<Reader> reader = MermaidGraph::readLines<Reader>(lines);
    if (!reader)
        return std::nullopt;
    // The tables are built from the finished map in the order of the nodes. Attributes come first
    // and methods second, and both sections are kept even when empty.
    for (MermaidGraph::Node &node : reader->graph.nodes) {
        const ClassInfo info = reader->classes.value(node.id);
        MermaidTable table;
        table.title = info.label;
        table.annotation = info.annotation;
        table.sections = {rowsOf(info.attributes), rowsOf(info.methods)};
        table.keepsEmptySections = true;
        node.table = std::move(table);
    }
    return std::move(reader->graph);
}

} // namespace MermaidClass
