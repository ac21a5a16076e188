/*
 * Reads git graph statements into commits and branches, then places them as a scene. parse passes
 * each statement to one Reader, whose methods share the current branch, the lane of each branch,
 * its latest commit and the known ids, so the order of the statements decides every parent.
 * Commits are only appended, and refer to others by index, so a parent always has a smaller index
 * than its child. scene runs parse itself, gives each branch a row and each commit a column, and
 * builds lines and boxes from those positions.
 */
#include "MermaidReading/MermaidGit.h"

#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidLayout.h"
#include "MermaidReading/MermaidNumber.h"
#include "MermaidReading/MermaidStatements.h"
#include "MermaidReading/MermaidText.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace MermaidGit {

namespace {

using Kind = Commit::Kind;

// A branch name: the text between a leading pair of double quotes, else the first word.
QString argument(QStringView text)
{
    const QStringView name = trimmedView(text);
    if (name.startsWith(u'"')) {
        // Without a closing quote the text falls through to the word split and keeps its quote: "a
        // b with only the first quote gives "a. An empty pair of quotes gives an empty name.
        if (const qsizetype close = name.indexOf(u'"', 1); close > 0)
            return name.mid(1, close - 1).toString();
    }
    // Returns in its first round; the loop is only a way to take the first word, if there is one.
    for (const QStringView word : name.tokenize(u' ', Qt::SkipEmptyParts))
        return word.toString();
    return QString();
}

// The "key:value" attributes of a command; a later key replaces an earlier one.
QHash<QString, QString> attributes(QStringView text)
{
    // The quoted form is tried first, so a value in quotes may hold spaces; any other value ends
    // at the first space.
    static const Regex pattern = Regex::shared(uR"re((id|tag|type|msg|order|parent):\s*("[^"]*"|\S+))re");
    QHash<QString, QString> found;
    for (const Regex::Match &match : pattern.matches(text)) {
        QString value = match.captured(text, 2).toString();
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() > 1 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        found.insert(TextCompare::lowercased(match.captured(text, 1)), value);
    }
    return found;
}

// Keeps a missing key apart from a key with an empty value, which QHash::value would blur.
std::optional<QString> attribute(const QHash<QString, QString> &attributes, const QString &key)
{
    const auto it = attributes.constFind(key);
    if (it == attributes.constEnd())
        return std::nullopt;
    return *it;
}

struct Reader {
    Graph graph;
    QString current = u"main"_qs;
    // Branch name to its index in graph.branches. The two grow together in lane(), so every name
    // here has a branch.
    QHash<QString, int> lanes;
    // Branch name to the index of its latest commit. A branch without any commit to stand on has
    // no entry.
    QHash<QString, int> heads;
    // Written id to commit index, for cherry-picks. A repeated id leads to the later commit.
    QHash<QString, int> ids;

    Reader()
    {
        // "main" exists before the first statement, so `current` always names a known lane.
        graph.branches.append({u"main"_qs, 0});
        lanes.insert(u"main"_qs, 0);
    }

    // Gives the lane of a known branch, ignoring `order`, or creates the branch. Without an order
    // the index serves: the third branch created gets 2.
    int lane(const QString &name, std::optional<double> order)
    {
        const auto it = lanes.constFind(name);
        if (it != lanes.constEnd())
            return *it;
        const int index = int(graph.branches.size());
        graph.branches.append({name, order.value_or(double(index))});
        lanes.insert(name, index);
        return index;
    }

    std::optional<int> head(const QString &branch) const
    {
        const auto it = heads.constFind(branch);
        if (it == heads.constEnd())
            return std::nullopt;
        return *it;
    }

    // Places the commit on the current branch and makes it that branch's head. Callers must read
    // the old head for the parents first, since it is replaced here.
    void record(Commit commit, const std::optional<QString> &id)
    {
        commit.lane = lanes.value(current);
        const int index = int(graph.commits.size());
        graph.commits.append(commit);
        heads.insert(current, index);
        if (id)
            ids.insert(*id, index);
    }

    // The new commit's only parent is the current branch's head; with no head yet it is a root. An
    // unknown type counts as normal.
    void commit(const QString &line)
    {
        const auto attrs = attributes(QStringView(line).mid(6));
        Commit commit;
        const QString type = TextCompare::uppercased(attrs.value(u"type"_qs));
        commit.kind = type == u"REVERSE" ? Kind::reverse : type == u"HIGHLIGHT" ? Kind::highlight : Kind::normal;
        if (const auto parent = head(current))
            commit.parents.append(*parent);
        const auto id = attribute(attrs, u"id"_qs);
        // The id is preferred as the label; the message shows only when no id is written.
        commit.label = id ? id : attribute(attrs, u"msg"_qs);
        commit.tag = attribute(attrs, u"tag"_qs);
        record(commit, id);
    }

    void branch(const QString &line)
    {
        const QStringView rest = QStringView(line).mid(7);
        const QString name = argument(rest);
        // A name that is already taken changes nothing, not even the current branch.
        if (name.isEmpty() || lanes.contains(name))
            return;
        std::optional<double> order;
        if (const auto written = attribute(attributes(rest), u"order"_qs)) {
            // NaN has no place in an ordering: it counts as absent.
            if (const auto value = MermaidNumber::read(*written); value && !std::isnan(*value))
                order = value;
        }
        lane(name, order);
        // The new branch starts at the head of the one it leaves, so its first commit gets that as
        // parent. This has to happen before `current` changes.
        if (const auto parent = head(current))
            heads.insert(name, *parent);
        current = name;
    }

    void checkout(const QString &line)
    {
        // Cuts after the first space rather than at a fixed length, because both "checkout" and
        // "switch" arrive here.
        const QString name = argument(QStringView(line).mid(line.indexOf(u' ') + 1));
        if (lanes.contains(name))
            current = name;
    }

    // Joins another branch's head into the current one. An unknown branch, or the current one
    // itself, makes no commit.
    void merge(const QString &line)
    {
        const QStringView rest = QStringView(line).mid(6);
        const QString name = argument(rest);
        if (!lanes.contains(name) || name == current)
            return;
        const auto attrs = attributes(rest);
        Commit commit;
        const auto ours = head(current);
        const auto theirs = head(name);
        if (ours)
            commit.parents.append(*ours);
        // A branch that has no commit of its own since it was made shares its head with this one;
        // the merge then has one parent, not the same one twice.
        if (theirs && theirs != ours)
            commit.parents.append(*theirs);
        const QString type = TextCompare::uppercased(attrs.value(u"type"_qs));
        commit.kind = type == u"HIGHLIGHT" ? Kind::highlight : type == u"REVERSE" ? Kind::reverse : Kind::merge;
        const auto id = attribute(attrs, u"id"_qs);
        commit.label = id;
        commit.tag = attribute(attrs, u"tag"_qs);
        record(commit, id);
    }

    void cherryPick(const QString &line)
    {
        const auto attrs = attributes(QStringView(line).mid(12));
        const auto id = attribute(attrs, u"id"_qs);
        // The id must belong to a commit read earlier; otherwise the statement is passed over.
        if (!id || !ids.contains(*id))
            return;
        Commit commit;
        if (const auto parent = head(current))
            commit.parents.append(*parent);
        commit.label = u"cherry-pick: "_qs + *id;
        commit.kind = Kind::cherryPick;
        commit.tag = attribute(attrs, u"tag"_qs);
        commit.cherryFrom = ids.value(*id);
        // No id is recorded for the copy, so the written id still leads to the original commit.
        record(commit, std::nullopt);
    }
};

} // namespace

std::optional<Graph> parse(const QStringList &lines)
{
    Reader reader;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Stops reading altogether at the limit and keeps what was read, so later branches are
        // left out too.
        if (reader.graph.commits.size() >= maxCommits)
            break;
        const std::optional<MermaidStatements::Statement> statement = MermaidStatements::read(lines[i]);
        if (!statement)
            continue;
        const QString &line = statement->line;
        const QString &lower = statement->lower;
        // The lowercase text only picks the command; the methods get the line as written, so names
        // and ids keep their case.
        if (lower == u"commit" || lower.startsWith(u"commit "))
            reader.commit(line);
        else if (lower.startsWith(u"branch "))
            reader.branch(line);
        else if (lower.startsWith(u"checkout ") || lower.startsWith(u"switch "))
            reader.checkout(line);
        else if (lower.startsWith(u"merge "))
            reader.merge(line);
        else if (lower.startsWith(u"cherry-pick "))
            reader.cherryPick(line);
    }
    if (reader.graph.commits.isEmpty())
        return std::nullopt;
    // The graph is a member of a local, which a plain return would copy.
    return std::move(reader.graph);
}

std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style)
{
    const auto graph = parse(lines);
    if (!graph)
        return std::nullopt;
    const MermaidFont font = MermaidFont::regular(style.fontSize);
    const MermaidFont small = MermaidFont::regular(std::max(style.fontSize - 2, 9.0));
    const QList<Commit> &commits = graph->commits;
    const QList<Branch> &branches = graph->branches;

    // Rows: lanes by ascending order, equal orders by lane.
    QList<int> sorted(branches.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    // The sort must be stable for equal orders to keep lane order. The comparison also needs
    // orders without NaN, which branch() leaves out.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](int a, int b) { return branches[a].order < branches[b].order; });
    const bool tagged = std::any_of(commits.begin(), commits.end(), [](const Commit &c) { return c.tag.has_value(); });
    // One tag anywhere widens every row, to leave room for the tag boxes above the dots.
    const double rowStep = tagged ? 78 : 56;
    const double firstRow = tagged ? 52 : 30;
    // Indexed by lane, not by row. Without tags, orders 0, 3, 2 sort to lanes 0, 2, 1, so lanes 0,
    // 1, 2 lie at 30, 142 and 86.
    QList<double> rowY(branches.size());
    for (qsizetype row = 0; row < sorted.size(); ++row)
        rowY[sorted[row]] = firstRow + double(row) * rowStep;

    double nameColumn = 0;
    for (const Branch &branch : branches)
        nameColumn = std::max(nameColumn, MermaidText::size(branch.name, font).width());
    nameColumn += 20;

    QList<double> half;
    QList<QPointF> at;
    for (qsizetype i = 0; i < commits.size(); ++i) {
        const Commit &commit = commits[i];
        const double label = commit.label ? MermaidText::size(*commit.label, small).width() : 0;
        const double width = commit.tag ? std::max(label, MermaidText::size(*commit.tag, font).width() + 16) : label;
        half.append(width / 2);
        // Neighbours are kept apart by half of each one's text width plus 14, but by at least 44:
        // halves 10 and 12 give 44, halves 30 and 25 give 69. Lanes play no part, so each commit
        // has a column of its own.
        const double x = i == 0 ? 16 + nameColumn + 30 : at[i - 1].x() + std::max(half[i - 1] + half[i] + 14, 44.0);
        at.append({x, rowY[commit.lane]});
    }

    MermaidScene result;
    const double boxHeight = MermaidText::lineHeight(font) + 8;
    // last() needs at least one commit, which parse guarantees.
    const double lineEnd = at.last().x() + std::max(20.0, half.last()) + 10;
    for (qsizetype lane = 0; lane < branches.size(); ++lane) {
        MermaidScene::Line line;
        line.points = {{16 + nameColumn + 6, rowY[lane]}, {lineEnd, rowY[lane]}};
        line.dashed = true;
        line.faint = true;
        line.arrowAtEnd = false;
        result.lines.append(line);
        MermaidScene::Box box;
        box.frame = QRectF(16, rowY[lane] - boxHeight / 2, nameColumn, boxHeight);
        box.shape = MermaidScene::Shape::rounded;
        box.label = branches[lane].name;
        box.tint = int(lane);
        result.boxes.append(box);
    }

    for (qsizetype i = 0; i < commits.size(); ++i) {
        const Commit &commit = commits[i];
        const QPointF c = at[i];
        for (qsizetype k = 0; k < commit.parents.size(); ++k) {
            const int parent = commit.parents[k];
            const QPointF p = at[parent];
            MermaidScene::Line line;
            line.arrowAtEnd = false;
            line.colourIndex = commit.lane;
            if (commits[parent].lane == commit.lane) {
                line.points = {p, c};
            } else if (k == 0) {
                // The first parent on another lane: drop at the parent's column, then run along
                // the commit's own lane. From (100, 30) to (200, 86) the bend is at (100, 86).
                line.points = {p, {p.x(), c.y()}, c};
            } else {
                // A merged-in parent: run along its lane, then turn at the commit's column. From
                // (100, 30) to (200, 86) the bend is at (200, 30), and the line takes the merged
                // branch's colour.
                line.points = {p, {c.x(), p.y()}, c};
                line.colourIndex = commits[parent].lane;
            }
            result.lines.append(line);
        }
        if (commit.cherryFrom) {
            const QPointF s = at[*commit.cherryFrom];
            MermaidScene::Line line;
            line.points = {s, {s.x(), c.y()}, c};
            line.dashed = true;
            line.faint = true;
            result.lines.append(line);
        }
    }

    QList<MermaidScene::Line> tagLines;
    for (qsizetype i = 0; i < commits.size(); ++i) {
        const Commit &commit = commits[i];
        const QPointF c = at[i];
        const double r = commit.kind == Kind::merge ? 8 : 7;
        const QRectF dot(c.x() - r, c.y() - r, 2 * r, 2 * r);
        MermaidScene::Box box;
        box.frame = dot;
        box.shape = MermaidScene::Shape::circle;
        switch (commit.kind) {
        case Kind::normal:
            box.fillIndex = commit.lane;
            result.boxes.append(box);
            break;
        case Kind::reverse: {
            box.fillIndex = commit.lane;
            result.boxes.append(box);
            MermaidScene::Box inner;
            // The inset of 4 on each side leaves a circle 6 wide inside the dot of 14, so a
            // reverse commit shows as a ring.
            inner.frame = dot.adjusted(4, 4, -4, -4);
            inner.shape = MermaidScene::Shape::circle;
            inner.tint = commit.lane;
            result.boxes.append(inner);
            break;
        }
        case Kind::highlight:
            box.shape = MermaidScene::Shape::rectangle;
            box.fillIndex = commit.lane;
            result.boxes.append(box);
            break;
        case Kind::merge:
        case Kind::cherryPick:
            box.tint = commit.lane;
            box.strong = true;
            result.boxes.append(box);
            break;
        }
        if (commit.label && !commit.label->isEmpty()) {
            MermaidScene::Label label;
            label.text = *commit.label;
            label.origin = {c.x(), c.y() + r + 4};
            label.secondary = true;
            label.small = true;
            result.labels.append(label);
        }
        if (commit.tag && !commit.tag->isEmpty()) {
            const QSizeF size = MermaidText::size(*commit.tag, font);
            MermaidScene::Box tag;
            // The box ends 8 above the dot, and the short dashed line below bridges that gap. A
            // text 40 wide gives a box of 56 centred on the commit.
            tag.frame = QRectF(c.x() - size.width() / 2 - 8, c.y() - r - 8 - size.height() - 6, size.width() + 16,
                               size.height() + 6);
            tag.shape = MermaidScene::Shape::rounded;
            tag.label = *commit.tag;
            result.boxes.append(tag);
            MermaidScene::Line line;
            line.points = {{c.x(), c.y() - r - 8}, {c.x(), c.y() - r}};
            line.dashed = true;
            line.faint = true;
            tagLines.append(line);
        }
    }
    result.lines += tagLines;
    return MermaidLayout::fitted(std::move(result), font);
}

} // namespace MermaidGit
