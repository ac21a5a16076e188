#pragma once

#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStyle.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Git graphs: one row per branch, one column per commit in the order written, lines from every
// commit to its parents, and dots, labels and tags on the commits. Always left to right.
namespace MermaidGit {

struct Commit {
    enum class Kind { normal, reverse, highlight, merge, cherryPick };

    std::optional<QString> label; // shown under the dot
    int lane = 0;                 // index of the commit's branch in Graph::branches
    QList<int> parents;           // commit indexes, at most two
    Kind kind = Kind::normal;
    std::optional<QString> tag;
    std::optional<int> cherryFrom; // the commit a cherry-pick copies

    friend bool operator==(const Commit &, const Commit &) = default;
};

struct Branch {
    QString name;
    double order = 0;

    friend bool operator==(const Branch &, const Branch &) = default;
};

struct Graph {
    QList<Commit> commits;
    QList<Branch> branches; // in order of creation; "main" first
};

// Commit lines after this many are not read.
inline constexpr qsizetype maxCommits = 1000;

// The commits and branches of the normalised lines (keyword line first), or none without a commit.
std::optional<Graph> parse(const QStringList &lines);

// The scene, or none without a commit. Only style.fontSize is read.
std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style);

} // namespace MermaidGit
