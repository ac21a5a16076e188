// The link group of varne: local and web graphs, their laid-out drawing, backlink quotes,
// dismissed link suggestions, board cards, block references and link navigation.

#include "VarneCommand.h"

#include "VarneNotes/Links/BacklinkQuote.h"
#include "VarneNotes/Links/BlockReferenceCommand.h"
#include "VarneNotes/Links/CanvasCardMarkdown.h"
#include "VarneNotes/Links/CanvasFileKind.h"
#include "VarneNotes/Links/ForceLayout.h"
#include "VarneNotes/Links/LinkNavigation.h"
#include "VarneNotes/Links/LinkSuggestionDismissals.h"
#include "VarneNotes/Links/LocalGraph.h"
#include "VarneNotes/Links/NoteWebGraph.h"
#include "VarneNotes/Search/NoteIndex.h"
#include "VarneNotes/Vault/Vault.h"
#include "VarneNotes/Vault/VaultNames.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

using namespace VarneOutput;

namespace {

// The most nodes a drawn graph may have: the layout's cost grows with the square of it.
constexpr int maximumLayoutNodes = 500;

// What the commands here work on after loading a vault: its folder, its notes and the index built
// from those same notes. findNote answers pointers into notes, so a LoadedVault must outlive them
// and its list must stay unchanged while they are in use.
struct LoadedVault {
    QString root;
    QList<VarneNote> notes;
    NoteIndex index;
};

std::expected<LoadedVault, QString> loadVault(const QString &folder)
{
    // A path that is missing or is a plain file is refused here, before anything is opened, so
    // callers only have to pass the message on to fail.
    const QFileInfo info(folder);
    if (!info.isDir())
        return std::unexpected(folder + u" is not a folder"_qs);
    LoadedVault vault;
    // The canonical path resolves symbolic links and ".." parts, so the vault is opened under one
    // absolute name however the user spelled the folder.
    vault.root = info.canonicalFilePath();
    vault.notes = Vault::open(vault.root).loadAllNotes();
    // The index is built from the notes just loaded, so this has to follow loadAllNotes; the ids
    // it answers are compared with their relativePath.
    vault.index = NoteIndex(vault.notes);
    return vault;
}

// A note named by its path in the vault, or by a link target resolved through the index.
const VarneNote *findNote(const LoadedVault &vault, const QString &name)
{
    // An exact path wins over link resolution: "Projects/plan.md" is taken as it stands when a
    // note has that path, and only otherwise does the index get to resolve the name. When the
    // index knows no such target, id becomes empty, no note matches in the loop and the answer is
    // null.
    std::optional<QString> id = name;
    if (std::none_of(vault.notes.cbegin(), vault.notes.cend(), [&](const VarneNote &n) { return n.relativePath == name; }))
        id = vault.index.noteID(name);
    for (const VarneNote &note : vault.notes) {
        if (id && note.relativePath == *id)
            return &note;
    }
    return nullptr;
}

// One group of a local graph as JSON. The reason is printed as the words of its caption, not as an
// enum value.
QJsonArray localNodes(const QList<LocalGraph::Node> &nodes)
{
    QJsonArray array;
    for (const LocalGraph::Node &node : nodes)
        array.append(QJsonObject{{u"id"_qs, node.id}, {u"title"_qs, node.title}, {u"isHub"_qs, node.isHub},
                                 {u"weight"_qs, node.weight}, {u"reason"_qs, LocalGraph::caption(node.reason)}});
    return array;
}

// Reads the options of the web and layout modes. None means a value was refused, and graphCommand
// then answers with the usage text, so a depth out of range shows its own message first and the
// usage after it.
std::optional<NoteWebGraph::Options> webOptions(const Arguments &args)
{
    NoteWebGraph::Options options;
    const auto depth = args.integer(u"--depth"_qs, 1);
    const auto limit = args.integer(u"--limit"_qs, 30);
    const auto minimum = args.integer(u"--minimum-shared"_qs, 2);
    // An option left out gives its fallback (1, 30 and 2), so none here means a value was given
    // that is not a whole number.
    if (!depth || !limit || !minimum)
        return std::nullopt;
    // The web reaches one link out, or two; a deeper one is not drawn, so it is refused.
    if (*depth < 1 || *depth > 2) {
        // Only the message is wanted from fail; its status is dropped, because the caller answers
        // with the one from misuse.
        fail(u"--depth is 1 or 2: the web of notes reaches at most two links out"_qs);
        return std::nullopt;
    }
    options.depth = *depth;
    options.limit = *limit;
    options.minimumShared = *minimum;
    options.includeShared = args.has(u"--shared"_qs);
    const QStringList groups = optionValues(args, u"--group"_qs);
    // The groups are assigned only when asked for, so that without either option the default of
    // NoteWebGraph::Options stands. "--no-groups" alone assigns an empty set; together with
    // "--group A" the set holds A, as the switch adds no name of its own.
    if (!groups.isEmpty() || args.has(u"--no-groups"_qs))
        options.groups = QSet<QString>(groups.cbegin(), groups.cend());
    return options;
}

QJsonObject webJson(const NoteWebGraph &graph)
{
    QJsonArray nodes, edges, groups;
    for (const auto &node : graph.nodes)
        nodes.append(QJsonObject{{u"id"_qs, node.id}, {u"title"_qs, node.title}, {u"group"_qs, node.group},
                                 {u"ring"_qs, node.ring}, {u"degree"_qs, node.degree}});
    // An edge's caption names its ends by title; an id the graph has no node for stands in for its
    // own title.
    const auto titleOf = [&](const QString &id) { return graph.node(id) ? graph.node(id)->title : id; };
    for (const auto &edge : graph.edges)
        edges.append(QJsonObject{{u"a"_qs, edge.a}, {u"b"_qs, edge.b},
                                 {u"kind"_qs, edge.kind == NoteWebGraph::EdgeKind::link ? u"link"_qs : u"shared"_qs},
                                 {u"aLinksB"_qs, edge.aLinksB}, {u"bLinksA"_qs, edge.bLinksA},
                                 {u"shared"_qs, edge.shared}, {u"caption"_qs, edge.caption(titleOf)}});
    for (const auto &group : graph.groups)
        groups.append(QJsonObject{{u"name"_qs, group.name}, {u"count"_qs, group.count}});
    return {{u"centre"_qs, graph.centre}, {u"nodes"_qs, nodes}, {u"edges"_qs, edges},
            {u"hiddenCount"_qs, graph.hiddenCount}, {u"groups"_qs, groups}};
}

// A graph as it is drawn: rings around the centre (0 the centre), edges plain or dashed.
struct Drawing {
    // The ring sets only the fill colour in svgOf; where a node ends up is decided by laidOut,
    // which does not read it.
    struct Node {
        QString id;
        QString title;
        int ring = 1;
    };
    struct Edge {
        QString a;
        QString b;
        // Set for shared and related connections, clear for real links. It picks both the pen in
        // svgOf and the value laidOut hands to the layout for the edge.
        bool dashed = false;
        int width = 1;
    };
    QString centre;
    QList<Node> nodes;
    QList<Edge> edges;
};

// The web graph brings its own rings and edges, so they are copied one for one; the overload for a
// local graph has to make its edges itself.
Drawing drawingOf(const NoteWebGraph &graph)
{
    Drawing drawing{graph.centre, {}, {}};
    for (const auto &node : graph.nodes)
        drawing.nodes.append({node.id, node.title, node.ring});
    // The line grows with the edge's weight but stops at 5: weight 1 is drawn 2 wide, weight 4 is
    // drawn 5 wide, and weight 20 is still 5.
    for (const auto &edge : graph.edges)
        drawing.edges.append({edge.a, edge.b, edge.kind == NoteWebGraph::EdgeKind::shared, std::min(1 + edge.weight(), 5)});
    return drawing;
}

// The note in the middle, each of its neighbours joined to it; related notes dashed.
Drawing drawingOf(const LocalGraph &graph)
{
    // The active note goes in first with ring 0, which svgOf paints as the centre, and its id is
    // also the centre that laidOut passes on.
    Drawing drawing{graph.activeID, {{graph.activeID, graph.activeTitle, 0}}, {}};
    // Starts with the active note, so that it is never joined to itself. A note listed in several
    // groups is drawn once, for the group added first.
    QSet<QString> seen{graph.activeID};
    const auto add = [&](const QList<LocalGraph::Node> &nodes, bool dashed) {
        for (const LocalGraph::Node &node : nodes) {
            if (seen.contains(node.id))
                continue;
            seen.insert(node.id);
            // Hubs take ring 1 and other notes ring 2, which here means a different colour and not
            // a different distance in links: each node is joined straight to the centre.
            drawing.nodes.append({node.id, node.title, node.isHub ? 1 : 2});
            drawing.edges.append({graph.activeID, node.id, dashed, 1});
        }
    };
    // The order matters because the first mention wins. A note that is both a child and a related
    // note keeps the plain line of a child; with related added first it would be dashed.
    add(graph.parents, false);
    add(graph.children, false);
    add(graph.siblings, true);
    add(graph.related, true);
    return drawing;
}

// Shared by the layout and the drawing: laidOut gives each node 2.5 times this, 35, while svgOf
// draws a circle of 14, which leaves space between circles for the labels.
constexpr double nodeRadius = 14;

// Positions by note id, in the layout's own coordinates, which may be negative; svgOf shifts them
// into the picture. settle has to run before positions is read.
QHash<QString, ForceLayoutMath::Point> laidOut(const Drawing &drawing)
{
    QList<QString> ids;
    QList<ForceLayout<QString>::Link> links;
    for (const auto &node : drawing.nodes)
        ids.append(node.id);
    for (const auto &edge : drawing.edges)
        links.append({edge.a, edge.b, edge.dashed ? 160.0 : 110.0});
    ForceLayout<QString> layout(ids, [](const QString &) { return nodeRadius * 2.5; }, links, drawing.centre);
    layout.settle();
    return layout.positions();
}

// Draws the whole picture as SVG text. Every id used by an edge or a node is looked up in the
// positions, so these must come from laidOut for the same drawing.
QString svgOf(const Drawing &drawing, const QHash<QString, ForceLayoutMath::Point> &at, double radius)
{
    // The box starts at the origin, not at the first point, so it always holds 0,0 and is defined
    // even when there are no positions.
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const auto &p : at) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // With a radius of 14 the margin is 94 on each side, which leaves room for the circle and for
    // a label around and below an outermost node.
    const double margin = radius + 80;
    const double width = maxX - minX + 2 * margin, height = maxY - minY + 2 * margin;
    // Shifts a point so that the leftmost one lands on the margin. With x running from -50 to 100
    // the width is 150 + 188 = 338, and the node at -50 is drawn at 94.0.
    const auto x = [&](const QString &id) { return QString::number(at.value(id).x - minX + margin, 'f', 1); };
    const auto y = [&](const QString &id) { return QString::number(at.value(id).y - minY + margin, 'f', 1); };
    QString svg = u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" font-family=\"sans-serif\" font-size=\"11\">\n"_qs
                      .arg(std::ceil(width))
                      .arg(std::ceil(height));
    svg += u"<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"_qs;
    // Edges come before nodes because SVG paints in document order: the circles then cover the
    // line ends that run to their centres.
    for (const auto &edge : drawing.edges) {
        svg += u"<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"%6\"%7/>\n"_qs.arg(
            x(edge.a), y(edge.a), x(edge.b), y(edge.b), edge.dashed ? u"#9aa"_qs : u"#668"_qs,
            QString::number(edge.width), edge.dashed ? u" stroke-dasharray=\"4 3\""_qs : QString());
    }
    for (const auto &node : drawing.nodes) {
        const QString fill = node.ring == 0 ? u"#d94"_qs : node.ring == 1 ? u"#48c"_qs : u"#8bd"_qs;
        svg += u"<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n"_qs.arg(x(node.id), y(node.id), QString::number(radius), fill);
        // Titles are free text, so markup characters are escaped to keep the SVG well formed. All
        // three values go into one arg call, which fills the places in a single pass; with chained
        // calls a title holding "%1" would itself be filled in. The label sits 26 below the
        // centre, the radius of 14 plus 12.
        svg += u"<text x=\"%1\" y=\"%2\" text-anchor=\"middle\">%3</text>\n"_qs.arg(
            x(node.id), QString::number(at.value(node.id).y - minY + margin + radius + 12, 'f', 1), node.title.toHtmlEscaped());
    }
    return svg + u"</svg>\n"_qs;
}

// Writes the drawing where --svg asks, laid out unless positions are given; a failed write is
// the command's failure.
std::optional<QString> writeSvg(const Arguments &args, const Drawing &drawing,
                                const std::optional<QHash<QString, ForceLayoutMath::Point>> &positions = std::nullopt)
{
    // The answer is the error, so none means either that the file was written or that no --svg was
    // given. Without the option it returns before laying anything out, which spares the costliest
    // step.
    const auto path = args.option(u"--svg"_qs);
    if (!path)
        return std::nullopt;
    const QString svg = svgOf(drawing, positions ? *positions : laidOut(drawing), nodeRadius);
    if (const auto written = Files::writeAtomically(*path, svg.toUtf8()); !written)
        return written.error();
    return std::nullopt;
}

// Runs the three modes over one vault and note. Each writes its SVG before printing its JSON, so a
// failed write ends with status 1 and nothing on stdout.
int graphCommand(const QStringList &arguments)
{
    const QString usage = u"graph local|web|layout VAULT NOTE [--depth N] [--limit N] [--shared] [--minimum-shared N] "
                          "[--group NAME]… [--no-groups] [--svg FILE]"_qs;
    const auto args = parse(arguments, {u"--shared"_qs, u"--no-groups"_qs},
                            {u"--depth"_qs, u"--limit"_qs, u"--minimum-shared"_qs, u"--group"_qs, u"--svg"_qs});
    // The three positional arguments are the mode, the vault and the note, in that order; the mode
    // is checked before the vault is loaded, so a mistyped one costs nothing.
    if (!args || args->positional.size() != 3)
        return misuse(usage);
    const QString mode = args->positional[0];
    if (mode != u"local" && mode != u"web" && mode != u"layout")
        return misuse(usage);
    const auto vault = loadVault(args->positional[1]);
    if (!vault)
        return fail(vault.error());
    const VarneNote *note = findNote(*vault, args->positional[2]);
    if (!note)
        return fail(u"no note "_qs + args->positional[2]);
    // The local graph takes none of the web options. They are read only after this branch, so
    // their values have no effect here.
    if (mode == u"local") {
        const LocalGraph g = LocalGraph::build(*note, vault->notes, vault->index);
        if (const auto failed = writeSvg(*args, drawingOf(g)))
            return fail(*failed);
        printJson(QJsonObject{{u"activeID"_qs, g.activeID}, {u"activeTitle"_qs, g.activeTitle},
                              {u"parents"_qs, localNodes(g.parents)}, {u"parentsMore"_qs, g.parentsMore},
                              {u"children"_qs, localNodes(g.children)}, {u"childrenMore"_qs, g.childrenMore},
                              {u"related"_qs, localNodes(g.related)}, {u"relatedMore"_qs, g.relatedMore},
                              {u"siblings"_qs, localNodes(g.siblings)}, {u"siblingsMore"_qs, g.siblingsMore}});
        return 0;
    }
    auto options = webOptions(*args);
    if (!options)
        return misuse(usage);
    // A drawn graph is laid out, whose cost grows with the square of its nodes.
    if (mode == u"layout" || args->option(u"--svg"_qs))
        options->limit = std::min(options->limit, maximumLayoutNodes);
    // By now the limit is cut for anything drawn: "--limit 2000" stays 2000 for a plain web but
    // becomes 500 with --svg or in layout mode.
    const auto graph = NoteWebGraph::build(note->relativePath, vault->notes, vault->index, *options);
    if (!graph)
        return fail(u"no note "_qs + args->positional[2]);
    const Drawing drawing = drawingOf(*graph);
    if (mode == u"web") {
        if (const auto failed = writeSvg(*args, drawing))
            return fail(*failed);
        printJson(webJson(*graph));
        return 0;
    }
    // Laid out once, for both the printed coordinates and the SVG, so the two agree and the cost
    // is paid a single time.
    const auto positions = laidOut(drawing);
    QJsonArray placed;
    // Goes through the graph's list and not the hash of positions, whose order is not defined, so
    // the output keeps the order of the nodes.
    for (const auto &node : graph->nodes)
        placed.append(QJsonObject{{u"id"_qs, node.id}, {u"x"_qs, positions.value(node.id).x}, {u"y"_qs, positions.value(node.id).y}});
    if (const auto failed = writeSvg(*args, drawing, positions))
        return fail(*failed);
    printJson(placed);
    return 0;
}

// "backlinks" with --quotes; without it, the search group's backlinks command.
int backlinksCommand(const QStringList &arguments)
{
    // Looks at the raw arguments before any parsing, so that linksCommand receives them untouched
    // and applies its own rules to them.
    if (!arguments.contains(u"--quotes"_qs))
        return linksCommand(arguments, false);
    const QString usage = u"backlinks VAULT NOTE --quotes"_qs;
    const auto args = parse(arguments, {u"--quotes"_qs}, {});
    if (!args || args->positional.size() != 2)
        return misuse(usage);
    const auto vault = loadVault(args->positional[0]);
    if (!vault)
        return fail(vault.error());
    const VarneNote *note = findNote(*vault, args->positional[1]);
    if (!note)
        return fail(u"no note "_qs + args->positional[1]);
    // Backlinks are looked up by the title the note is shown under, not by its path, so the
    // argument may be either one that findNote accepts.
    const QString title = NoteIndex::displayTitle(*note);
    for (const QString &id : vault->index.backlinkIDs(title)) {
        const auto found = std::find_if(vault->notes.cbegin(), vault->notes.cend(),
                                        [&](const VarneNote &n) { return n.relativePath == id; });
        if (found == vault->notes.cend())
            continue;
        QStringList record{id};
        if (args->has(u"--quotes"_qs)) {
            // Boards and notes go through different quote functions, as the line that refers to
            // the title is found differently in each.
            const auto quote = found->isCanvas() ? BacklinkQuote::boardLine(title, found->indexedText())
                                                 : BacklinkQuote::line(title, found->indexedText());
            // A note with no line to quote still gets its second field, left empty, so each record
            // has the same two columns.
            record.append(quote.value_or(QString()));
        }
        printRecord(record);
    }
    return 0;
}

// Works on the folder's dismissals without loading its notes, so "add" checks the form of the ids
// but not whether such notes exist.
int dismissalsCommand(const QStringList &arguments)
{
    const QString usage = u"dismissals VAULT list | add MENTIONER MENTIONED | reset"_qs;
    const auto args = parse(arguments, {}, {});
    // Only the least number of arguments is checked here. Each action below asks for its exact
    // count, so "list" with a word too many falls through to the usage at the end.
    if (!args || args->positional.size() < 2)
        return misuse(usage);
    const QFileInfo info(args->positional[0]);
    if (!info.isDir())
        return fail(args->positional[0] + u" is not a folder"_qs);
    LinkSuggestionDismissals dismissals(info.canonicalFilePath());
    const QString action = args->positional[1];
    if (action == u"list" && args->positional.size() == 2) {
        for (const auto &[mentioner, mentioned] : dismissals.pairs())
            printRecord({mentioner, mentioned});
        return 0;
    }
    if (action == u"add" && args->positional.size() == 4) {
        // Both ids are checked before either is recorded, so a bad second one leaves the
        // dismissals as they were.
        for (const QString &id : {args->positional[2], args->positional[3]}) {
            if (const auto problem = VaultNames::noteIDProblem(id))
                return fail(*problem);
        }
        if (!dismissals.dismiss(args->positional[2], args->positional[3]))
            return fail(u"a note id holding U+001F cannot be recorded"_qs);
        return 0;
    }
    if (action == u"reset" && args->positional.size() == 2) {
        dismissals.reset();
        return 0;
    }
    return misuse(usage);
}

// Prints one record for each text or file card of a board, in the board's order. Nodes of other
// types are passed over without a record.
int cardCommand(const QStringList &arguments)
{
    const QString usage = u"card FILE.canvas [--preview N] [--vault FOLDER]"_qs;
    const auto args = parse(arguments, {}, {u"--preview"_qs, u"--vault"_qs});
    if (!args || args->positional.size() != 1)
        return misuse(usage);
    // None stands for two cases, no --preview and a value that is not a number; the next check
    // tells them apart. The fallback 0 is never used, as integer is asked only when the option is
    // there.
    const auto preview = args->option(u"--preview"_qs) ? args->integer(u"--preview"_qs, 0) : std::nullopt;
    if (args->option(u"--preview"_qs) && !preview)
        return misuse(usage);
    const QString path = args->positional[0];
    const auto text = readText(path);
    if (!text)
        return fail(text.error());
    // The vault the board belongs to: the one given, else the enclosing indexed one (a board in
    // a subfolder names notes by their vault paths), else the board's own folder.
    const auto vaultRoot = vaultRootOf(QFileInfo(path).absoluteFilePath(), args->option(u"--vault"_qs));
    if (!vaultRoot)
        return fail(vaultRoot.error());
    const QString root = *vaultRoot;
    // The JSON parser takes UTF-8, while the board may have been stored in another encoding, so
    // the decoded text is encoded again. Text that is not valid JSON gives a null document, which
    // the next check refuses.
    const QJsonDocument document = QJsonDocument::fromJson(text->text.toUtf8());
    if (!document.isObject())
        return fail(path + u" is not a board"_qs);
    std::optional<std::expected<LoadedVault, QString>> vault; // loaded at the first note card
    // A missing "nodes" reads as an empty array: the command prints nothing and still succeeds. An
    // entry that is not an object has an empty type and is skipped.
    for (const QJsonValue &value : document.object().value(u"nodes"_qs).toArray()) {
        const QJsonObject node = value.toObject();
        const QString id = node.value(u"id"_qs).toString();
        const QString type = node.value(u"type"_qs).toString();
        if (type == u"text") {
            const QString card = node.value(u"text"_qs).toString();
            // With --preview the title and the body are separate fields, four in all; without it
            // the record has three, the last one the card's plain text.
            if (preview) {
                const auto [title, rest] = CanvasCardMarkdown::split(card);
                printRecord({id, u"text"_qs, title, CanvasCardMarkdown::preview(title, rest, *preview)});
            } else {
                printRecord({id, u"text"_qs, CanvasCardMarkdown::plain(card)});
            }
        } else if (type == u"file") {
            const QString file = node.value(u"file"_qs).toString();
            if (!CanvasFileKind::isFilePath(file)) {
                // A board names its notes by vault path; they resolve through the index only.
                if (!vault)
                    vault = loadVault(root);
                // A path with a folder is looked up as it stands, "Projects/Plan.md", while a bare
                // file name loses its extension first, so "Plan.md" is looked up as "Plan".
                const QString target = file.contains(u'/') ? file : Paths::deletingPathExtension(file);
                // A vault that could not be loaded does not end the command: its note cards are
                // printed with an empty id, like notes the index does not find. The failure is
                // kept in the optional, so loading is not tried again for the next card.
                const auto noteID = *vault ? (*vault)->index.noteID(target) : std::nullopt;
                printRecord({id, u"note"_qs, file, noteID.value_or(QString())});
                continue;
            }
            const CanvasFileKind kind = CanvasFileKind::of(file);
            const bool found = CanvasFileKind::openableFile(file, root, QDir::homePath()).has_value();
            printRecord({id, u"file"_qs, kind.label(), kind.symbol(), CanvasFileKind::displayPath(file, QDir::homePath()),
                         CanvasFileKind::cardBody(file, found, true)});
        }
    }
    return 0;
}

int blockRefCommand(const QStringList &arguments)
{
    const QString usage = u"block-ref NOTE --offset N [--name NAME] [--title TITLE] [--write]"_qs;
    const auto args = parse(arguments, {u"--write"_qs}, {u"--offset"_qs, u"--name"_qs, u"--title"_qs});
    // A missing --offset becomes -1, which the check below refuses together with negative values,
    // so one test covers missing, malformed and negative.
    const auto offset = args ? args->integer(u"--offset"_qs, -1) : std::nullopt;
    if (!args || args->positional.size() != 1 || !offset || *offset < 0)
        return misuse(usage);
    const QString path = args->positional[0];
    const auto text = readText(path);
    if (!text)
        return fail(text.error());
    // The range is empty, a caret at the offset. The result only describes an edit; the file
    // changes further down, and only with --write.
    const auto result = BlockReferenceCommand::anchor(text->text, {*offset, 0}, args->option(u"--name"_qs));
    if (!result)
        return fail(u"no block anchor can be made there"_qs);
    // Only the last extension is dropped, so "plan.v2.md" links as "plan.v2" unless --title says
    // otherwise.
    const QString title = args->option(u"--title"_qs).value_or(QFileInfo(path).completeBaseName());
    const auto link = BlockReferenceCommand::link(title, result->name);
    // Written first: the result is printed only for an anchor that is there.
    if (args->has(u"--write"_qs) && result->changesTheDocument()) {
        QString changed = text->text;
        // The range was computed for the text as read, so it must be applied to an unchanged copy
        // of exactly that text.
        changed.replace(result->editedRange.location, result->editedRange.length, result->replacement);
        // Written through the encoding the file was read with, so adding an anchor does not
        // convert the rest of the note.
        if (const auto written = text->encoding.write(changed, path); !written)
            return fail(written.error().message);
    }
    printRecord({result->name, QString::number(result->editedRange.location), QString::number(result->editedRange.length),
                 result->replacement, result->reusedExistingAnchor ? u"reused"_qs : u"new"_qs, link.value_or(QString())});
    return 0;
}

int linkAtCommand(const QStringList &arguments)
{
    const QString usage = u"link-at NOTE OFFSET"_qs;
    const auto args = parse(arguments, {}, {});
    if (!args || args->positional.size() != 2)
        return misuse(usage);
    bool ok = false;
    const qsizetype offset = args->positional[1].toLongLong(&ok);
    if (!ok)
        return misuse(usage);
    const auto text = readText(args->positional[0]);
    if (!text)
        return fail(text.error());
    const auto link = LinkNavigation::link(offset, text->text);
    if (!link)
        return fail(u"no link there"_qs);
    // The range is converted to UTF-16 units because that is how QString counts; mid then cuts
    // exactly the link's own text for the last field.
    const TextRange range = LinkNavigation::utf16Range(*link, text->text);
    printRecord({link->target, QString::number(range.location), QString::number(range.length),
                 text->text.mid(range.location, range.length)});
    return 0;
}

int stepCommand(const QStringList &arguments)
{
    const QString usage = u"step VAULT NOTE --forward|--backward [--from ID]"_qs;
    const auto args = parse(arguments, {u"--forward"_qs, u"--backward"_qs}, {u"--from"_qs});
    // Comparing the two switches for equality refuses both at once and neither, leaving exactly
    // one direction.
    if (!args || args->positional.size() != 2 || args->has(u"--forward"_qs) == args->has(u"--backward"_qs))
        return misuse(usage);
    const auto vault = loadVault(args->positional[0]);
    if (!vault)
        return fail(vault.error());
    const VarneNote *note = findNote(*vault, args->positional[1]);
    if (!note)
        return fail(u"no note "_qs + args->positional[1]);
    QStringList outgoing;
    for (const auto &link : vault->index.outgoingLinks().value(note->relativePath)) {
        // Each target is resolved with the note's own path as the place it is linked from. Targets
        // that lead to no note are left out, so a step cannot land on one.
        if (const auto id = vault->index.noteID(link.target, note->relativePath))
            outgoing.append(*id);
    }
    // Outgoing links are gathered by path and backlinks by display title; together they form the
    // one list that step moves through, starting from --from when it is given.
    const QStringList list = LinkNavigation::destinations(
        note->relativePath, outgoing, vault->index.backlinkIDs(NoteIndex::displayTitle(*note)));
    const auto next = LinkNavigation::step(args->has(u"--forward"_qs) ? LinkNavigation::Direction::forward
                                                                       : LinkNavigation::Direction::backward,
                                           args->option(u"--from"_qs), list);
    if (!next)
        return fail(u"the note leads nowhere"_qs);
    printLine(*next);
    return 0;
}

} // namespace

// The usage texts here are separate from the ones each command prints on wrong use, so a changed
// option has to be edited in both places.
QList<VarneCommand> graphCommands()
{
    return {
        {u"graph"_qs, u"local|web|layout VAULT NOTE [options] [--svg FILE]"_qs, graphCommand},
        {u"backlinks"_qs, u"VAULT TITLE | VAULT NOTE --quotes (with the line of each note that refers to it)"_qs, backlinksCommand},
        {u"dismissals"_qs, u"VAULT list | add MENTIONER MENTIONED | reset"_qs, dismissalsCommand},
        {u"card"_qs, u"FILE.canvas [--preview N] [--vault FOLDER]"_qs, cardCommand},
        {u"block-ref"_qs, u"NOTE --offset N [--name NAME] [--title TITLE] [--write]"_qs, blockRefCommand},
        {u"link-at"_qs, u"NOTE OFFSET"_qs, linkAtCommand},
        {u"step"_qs, u"VAULT NOTE --forward|--backward [--from ID]"_qs, stepCommand},
    };
}
