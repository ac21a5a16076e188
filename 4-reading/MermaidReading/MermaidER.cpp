/*
 * Reads an entity-relationship diagram line by line into a graph whose nodes carry attribute
 * tables. Outside a block, a line is tried as a relationship before it is tried as a plain entity,
 * and both routes go through declare, so an entity exists from its first mention. While a block is
 * open, lines add attribute rows to its entity instead. The rows are kept beside the graph by
 * entity id, and parse turns them into tables after the last line, when the labels are settled.
 */
#include "MermaidReading/MermaidER.h"

#include "MermaidReading/MermaidClass.h"
#include "MermaidReading/MermaidFlowchart.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <array>

namespace MermaidER {

namespace {

using EndMark = MermaidScene::Line::EndMark;

// An entity is a quoted name, or a bare name with an optional bracketed alias, as in p[Person].
// The group doesn't capture, so each pattern using it numbers its own groups.
#define MERMAID_ER_ENTITY uR"re((?:"[^"]*"|[\p{L}\p{N}_\-]+(?:\[[^\]]*\])?))re"
#define MERMAID_ER_WORDS                                                                                               \
    uR"re((one or zero|zero or one|one or more|one or many|many\(1\)|1\+|zero or more|zero or many|many\(0\)|0\+|only one|1))re"

// Captures 1 and 5 are the entities, 2 and 4 the cardinalities, 3 the line and 6 the label.
// wordedPattern must keep the same numbering, because relationship reads the matches of both.
const Regex &symbolicPattern()
{
    static const Regex pattern = Regex::shared(
        u"^(" MERMAID_ER_ENTITY uR"re()\s*(\|o|\|\||\}o|\}\||o\||o\{|\|\{)(--|\.\.|-\.|\.-)(o\||\|\||o\{|\|\{|\|o|\}o|\}\|)\s*()re" MERMAID_ER_ENTITY
            uR"re()\s*(?::\s*(.*))?$)re");
    return pattern;
}

const Regex &wordedPattern()
{
    static const Regex pattern = Regex::shared(u"^(" MERMAID_ER_ENTITY uR"re()\s+)re" MERMAID_ER_WORDS
                                                   uR"re(\s+(to|optionally to)\s+)re" MERMAID_ER_WORDS
                                                       uR"re(\s+()re" MERMAID_ER_ENTITY uR"re()\s*(?::\s*(.*))?$)re",
                                               Regex::CaseInsensitive);
    return pattern;
}

// Anchored at both ends, so a line with anything left over declares nothing.
const Regex &entityPattern()
{
    static const Regex pattern = Regex::shared(u"^" MERMAID_ER_ENTITY u"$");
    return pattern;
}

// Captures type, name, keys and comment. A third word that is neither a key nor quoted fails the
// match.
const Regex &attributePattern()
{
    static const Regex pattern = Regex::shared(
        uR"re(^(\S+)\s+(\S+)((?:\s+(?:PK|FK|UK)\s*(?:,\s*(?:PK|FK|UK)\s*)*)?)(?:\s+"([^"]*)")?\s*$)re");
    return pattern;
}

#undef MERMAID_ER_ENTITY
#undef MERMAID_ER_WORDS

using Row = std::array<QString, 4>; // type, name, keys, comment

class Reader
{
public:
    MermaidGraph graph;
    // Keyed by entity id; a second block for the same entity adds to its rows.
    QHash<QString, QList<Row>> rows;

    void line(QStringView raw)
    {
        QString text = trimmed(raw);
        if (text.isEmpty() || text.startsWith(u"%%") || text.size() > MermaidGraph::maxStatementLength)
            return;
        // This test comes before the keywords, or an attribute such as "title name" would be
        // skipped as a title line. Lines in a block that don't match the attribute pattern are
        // ignored.
        if (m_openBlock) {
            if (text == u"}")
                m_openBlock.reset();
            else if (const auto match = attributePattern().firstMatch(text))
                attribute(text, *match);
            return;
        }
        const QString lower = TextCompare::lowercased(text);
        if (lower.startsWith(u"direction ")) {
            // The cut is made in the original text, past the ten characters of "direction ", so
            // "direction LR" passes on "LR".
            graph.direction = MermaidFlowchart::direction(QStringView(text).mid(10));
            return;
        }
        // The trailing spaces keep an entity named CLASSROOM from being skipped as a class line;
        // the two acc words go without, so that "accTitle: Orders" is caught.
        for (const QStringView skipped : {u"style ", u"classdef ", u"class ", u"acctitle", u"accdescr", u"title "}) {
            if (lower.startsWith(skipped))
                return;
        }
        // Relationships are tried before the trailing brace is examined, since a label may itself
        // end in one.
        if (const auto match = symbolicPattern().firstMatch(text)) {
            relationship(text, *match, false);
            return;
        }
        if (const auto match = wordedPattern().firstMatch(text)) {
            relationship(text, *match, true);
            return;
        }
        bool opens = false;
        if (text.endsWith(u'{')) {
            text = trimmed(QStringView(text).chopped(1));
            opens = true;
        }
        if (!entityPattern().firstMatch(text))
            return;
        const auto id = declare(text);
        // If declare refuses the entity, no block opens and the lines that follow are read as
        // ordinary statements.
        if (id && opens)
            m_openBlock = *id;
    }

private:
    // Lets a later bare mention of p keep the label given once by p[Person].
    QHash<QString, QString> m_aliases;
    std::optional<QString> m_openBlock;

    // Returns the entity's id, adding a node on first mention and refreshing the label on later
    // ones. Gives none for an empty name, or for a new one once the graph is full.
    std::optional<QString> declare(QStringView reference)
    {
        QString text = trimmed(reference);
        std::optional<QString> alias;
        if (const qsizetype open = text.indexOf(u'['); open >= 0 && text.endsWith(u']')) {
            alias = MermaidFlowchart::clean(QStringView(text).mid(open + 1, text.size() - 1 - (open + 1)));
            text.truncate(open);
        }
        if (text.size() > 1 && text.startsWith(u'"') && text.endsWith(u'"'))
            text = text.mid(1, text.size() - 2);
        if (text.isEmpty())
            return std::nullopt;
        // Known entities still pass at the limit. The check precedes the alias insert, so a
        // refused name leaves nothing behind.
        if (!graph.index.contains(text) && graph.nodes.size() >= maxEntities)
            return std::nullopt;
        if (alias)
            m_aliases.insert(text, *alias);
        const QString label = m_aliases.value(text, text);
        if (MermaidGraph::Node *existing = graph.nodeNamed(text)) {
            existing->label = label;
            existing->shape = MermaidScene::Shape::rectangle;
        } else {
            graph.append({text, label, MermaidScene::Shape::rectangle, false, std::nullopt});
        }
        return text;
    }

    void relationship(const QString &text, const Regex::Match &match, bool worded)
    {
        // Checked before declare, so a relationship past the limit adds no entities either.
        if (graph.edges.size() >= maxRelationships)
            return;
        const auto from = declare(match.captured(text, 1));
        const auto to = declare(match.captured(text, 5));
        if (!from || !to)
            return;
        MermaidGraph::Edge edge;
        edge.from = *from;
        edge.to = *to;
        const QStringView line = match.captured(text, 3);
        // "--" and "to" are solid; the dotted forms and "optionally to" are dashed.
        edge.dashed = worded ? TextCompare::lowercased(line) != u"to" : line != u"--";
        edge.arrowAtStart = true;
        edge.arrowAtEnd = true;
        edge.startMark = worded ? crowsFootOfWords(match.captured(text, 2)) : crowsFoot(match.captured(text, 2));
        edge.endMark = worded ? crowsFootOfWords(match.captured(text, 4)) : crowsFoot(match.captured(text, 4));
        if (const QStringView label = match.captured(text, 6); !label.isEmpty())
            edge.label = MermaidFlowchart::clean(label);
        graph.edges.append(std::move(edge));
    }

    void attribute(const QString &text, const Regex::Match &match)
    {
        QStringList keys;
        // Without keys the capture is empty and splits into one empty piece, which is dropped; "
        // PK, FK" becomes "PK, FK".
        for (const QStringView key : match.captured(text, 3).split(u',')) {
            const QStringView piece = trimmedView(key);
            if (!piece.isEmpty())
                keys.append(piece.toString());
        }
        rows[*m_openBlock].append({MermaidClass::generics(match.captured(text, 1)), match.captured(text, 2).toString(),
                                   keys.join(u", "), match.captured(text, 4).toString()});
    }
};

// Columns that are empty in all rows are left out; an entity without attributes gets a title and
// one empty section.
MermaidTable tableOf(const QString &title, const QList<Row> &rows)
{
    QList<int> kept;
    for (int column = 0; column < 4; ++column) {
        for (const Row &row : rows) {
            if (!row[column].isEmpty()) {
                kept.append(column);
                break;
            }
        }
    }
    MermaidTable table;
    table.title = title;
    MermaidTable::Section section;
    for (const Row &row : rows) {
        QStringList cells;
        for (const int column : kept)
            cells.append(row[column]);
        section.append(cells);
    }
    table.sections = {section};
    // Secondary columns are positions among the kept ones. With types, names and comments but no
    // keys, kept is 0, 1, 3, so positions 0 and 2 are marked.
    for (qsizetype k = 0; k < kept.size(); ++k) {
        if (kept[k] == 0 || kept[k] == 3)
            table.secondaryColumns.insert(int(k));
    }
    table.keepsEmptySections = false;
    return table;
}

} // namespace

EndMark crowsFoot(QStringView symbol)
{
    // The arguments are many, then zero: "}o" gives true, true and "||" gives false, false.
    return EndMark::crowsFoot(symbol.contains(u'{') || symbol.contains(u'}'), symbol.contains(u'o'));
}

EndMark crowsFootOfWords(QStringView words)
{
    const QString phrase = TextCompare::lowercased(words);
    if (phrase == u"one or zero" || phrase == u"zero or one")
        return EndMark::crowsFoot(false, true);
    if (phrase == u"one or more" || phrase == u"one or many" || phrase == u"many(1)" || phrase == u"1+")
        return EndMark::crowsFoot(true, false);
    if (phrase == u"zero or more" || phrase == u"zero or many" || phrase == u"many(0)" || phrase == u"0+")
        return EndMark::crowsFoot(true, true);
    // "only one" and "1" end up here.
    return EndMark::crowsFoot(false, false);
}

std::optional<MermaidGraph> parse(const QStringList &lines)
{
    std::optional<Reader> reader = MermaidGraph::readLines<Reader>(lines);
    if (!reader)
        return std::nullopt;
    for (MermaidGraph::Node &node : reader->graph.nodes)
        node.table = tableOf(node.label, reader->rows.value(node.id));
    // The graph is a member of the reader, so returning it without the move would copy it.
    return std::move(reader->graph);
}

} // namespace MermaidER
