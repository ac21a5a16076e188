#pragma once

#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStyle.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// User journeys: task cards left to right with their actors as coloured dots, sections as bands
// above them, a legend of the actors, and under each card a face whose height and expression
// show the task's score from 1 to 5.
namespace MermaidJourney {

struct Task {
    QString name;
    int score = 1; // 1 to 5
    QStringList actors;
    std::optional<qsizetype> section;

    friend bool operator==(const Task &, const Task &) = default;
};

struct Chart {
    std::optional<QString> title;
    QStringList sections;
    QList<Task> tasks;
};

inline constexpr qsizetype maxTasks = 300;

// The chart of the normalised lines (keyword line first); none without a task.
std::optional<Chart> parse(const QStringList &lines);

// The scene, or none without a task. Only style.fontSize is read.
std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style);

} // namespace MermaidJourney
