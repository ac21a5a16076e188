/*
 * Builds a graph from the lines of a state diagram: states become nodes, transitions become edges
 * and composite states become groups. Each line is tested against keywords first, then the
 * transition pattern, then a description after a colon, and last a bare name. A stack of open
 * composites carries over between lines, so the order of lines decides which group a new state
 * joins. States may be used before they are declared; a later declaration updates the node already
 * made.
 */
#include "MermaidReading/MermaidState.h"

#include "MermaidReading/MermaidFlowchart.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

namespace MermaidState {

namespace {

using Shape = MermaidScene::Shape;

// The source is read lazily, so that "A-->B" is a transition from A (a greedy source would take
// "A-" as the name, since names may hold dashes).
const Regex &transitionPattern()
{
    // "A --> B : go" gives "A", "-->", "B" and "go". The last group stays unset when there is no
    // colon.
    static const Regex pattern = Regex::shared(
        uR"re(^(\[\*\]|[\p{L}\p{N}_.-]+?)\s*(-->|->)\s*(\[\*\]|[\p{L}\p{N}_.-]+)\s*(?::\s*(.*))?$)re");
    return pattern;
}

class Reader
{
public:
    MermaidGraph graph;

    void line(QStringView raw)
    {
        const QString text = trimmed(raw);
        if (text.isEmpty() || text.startsWith(u"%%") || text.size() > MermaidGraph::maxStatementLength)
            return;
        const QString lower = TextCompare::lowercased(text);
        if (lower.startsWith(u"direction ")) {
            graph.direction = MermaidFlowchart::direction(QStringView(text).mid(10));
            return;
        }
        // Matched by prefix, before anything else could take such a line for a state or a
        // description.
        for (const QStringView skipped :
             {u"classdef ", u"class ", u"note ", u"end note", u"--", u"acctitle", u"accdescr", u"style "}) {
            if (lower.startsWith(skipped))
                return;
        }
        if (text == u"}") {
            if (!m_composites.isEmpty())
                m_composites.removeLast();
            return;
        }
        if (lower.startsWith(u"state ")) {
            declaration(QStringView(text).mid(6));
            return;
        }
        // This must come before the colon test, since a transition's label has a colon too:
        // "A-->B: go" would otherwise describe a state named "A-->B".
        if (const auto match = transitionPattern().firstMatch(text)) {
            transition(text, *match);
            return;
        }
        if (const qsizetype colon = text.indexOf(u':'); colon >= 0) {
            description(QStringView(text).left(colon), QStringView(text).mid(colon + 1));
            return;
        }
        if (!text.contains(u' ')) {
            if (MermaidGraph::Node *existing = graph.nodeNamed(text)) {
                existing->shape = Shape::rounded;
            } else {
                graph.append({text, text, Shape::rounded, false, std::nullopt});
                joinInnermost(text);
            }
        }
    }

private:
    // The open composites as indexes into graph.groups, outermost first. Indexes stay valid when
    // that list grows, which pointers would not.
    QList<qsizetype> m_composites;

    QString scopeKey() const
    {
        QStringList parts;
        for (const qsizetype group : m_composites)
            parts.append(QString::number(group));
        // Group 2 inside group 0 gives "0.2", and the top level gives an empty key. The dots keep
        // 1 then 2 apart from 12.
        return parts.join(u'.');
    }

    void joinInnermost(const QString &id)
    {
        if (!m_composites.isEmpty())
            graph.groups[m_composites.last()].members.append(id);
    }

    QString resolve(const QString &name, bool asSource)
    {
        if (name != u"[*]") {
            if (MermaidGraph::Node *existing = graph.nodeNamed(name))
                existing->shape = Shape::rounded;
            else
                graph.append({name, name, Shape::rounded, false, std::nullopt});
            return name;
        }
        // "[*]" is a start as a source and an end as a target. One of each exists per scope, so
        // repeated uses inside the same composite share a node.
        const QString id = (asSource ? u"__start"_qs : u"__end"_qs) + scopeKey();
        if (!graph.nodeNamed(id))
            graph.append({id, QString(), Shape::circle, true, std::nullopt});
        return id;
    }

    void declaration(QStringView afterKeyword)
    {
        QString rest = trimmed(afterKeyword);
        bool opens = false;
        // The brace is taken off first, so that it cannot end up in the label or the id.
        if (rest.endsWith(u'{')) {
            rest.chop(1);
            rest = trimmed(rest);
            opens = true;
        }
        QString label = rest;
        QString idPart = rest;
        // The description's closing quote comes after its opening one.
        if (const qsizetype as = rest.indexOf(u"\" as ", 1); rest.startsWith(u'"') && as >= 0) {
            // For the text "Idle now" in quotes followed by as S, the closing quote is at 9: the
            // label is the 8 characters from 1, and the id starts at 9 + 5.
            label = rest.mid(1, as - 1);
            idPart = trimmed(QStringView(rest).mid(as + 5));
        }
        const QString id = idPart.section(u' ', 0, 0);
        if (id.contains(u"<<"))
            return;
        if (opens) {
            // The parent is read before the new group is pushed, or the group would become its own
            // parent. A composite adds a group and no node.
            std::optional<qsizetype> outer;
            if (!m_composites.isEmpty())
                outer = m_composites.last();
            graph.groups.append({label, {}, outer});
            m_composites.append(graph.groups.size() - 1);
            return;
        }
        if (id.isEmpty())
            return;
        if (MermaidGraph::Node *existing = graph.nodeNamed(id)) {
            existing->label = label;
            existing->shape = Shape::rounded;
        } else {
            graph.append({id, label, Shape::rounded, false, std::nullopt});
            joinInnermost(id);
        }
    }

    void transition(const QString &text, const Regex::Match &match)
    {
        // Nodes are added at the end, so those from this index on are the ones this transition
        // created. States known before keep the group they have.
        const qsizetype before = graph.nodes.size();
        MermaidGraph::Edge edge;
        edge.from = resolve(match.captured(text, 1).toString(), true);
        edge.to = resolve(match.captured(text, 3).toString(), false);
        // A colon with nothing after it matches with an empty text, which is treated like no
        // label.
        if (!match.group(4).isNotFound()) {
            const QString label = trimmed(match.captured(text, 4));
            if (!label.isEmpty())
                edge.label = label;
        }
        edge.arrowAtEnd = true;
        edge.endMark = MermaidGraph::Edge::EndMark::Kind::arrow;
        graph.edges.append(std::move(edge));
        for (qsizetype i = before; i < graph.nodes.size(); ++i)
            joinInnermost(graph.nodes[i].id);
    }

    void description(QStringView namePart, QStringView descriptionPart)
    {
        const QString name = trimmed(namePart);
        const QString text = trimmed(descriptionPart);
        if (name.isEmpty() || name.contains(u' '))
            return;
        if (MermaidGraph::Node *existing = graph.nodeNamed(name)) {
            // A label equal to the id counts as not yet described and is replaced. Further
            // descriptions add lines: "s: one" and then "s: two" give "one" above "two".
            existing->label = existing->label != existing->id ? existing->label + u'\n' + text : text;
            existing->shape = Shape::rounded;
        } else {
            graph.append({name, text, Shape::rounded, false, std::nullopt});
        }
    }
};

} // namespace

std::optional<MermaidGraph> parse(const QStringList &lines)
{
    std::optional<Reader> reader = MermaidGraph::readLines<Reader>(lines);
    if (!reader)
        return std::nullopt;
    return std::move(reader->graph);
}

} // namespace MermaidState
