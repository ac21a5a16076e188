#pragma once

#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStyle.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Timelines: periods as equal-width columns left to right, each with a bold header card, a
// dashed stem and a stack of event cards under an axis arrow; sections group neighbouring
// periods under a coloured band.
namespace MermaidTimeline {

struct Period {
    QString title;
    QStringList events;
    std::optional<qsizetype> section;

    friend bool operator==(const Period &, const Period &) = default;
};

struct Chart {
    std::optional<QString> title;
    QStringList sections;
    QList<Period> periods;
};

inline constexpr qsizetype maxPeriods = 300;
inline constexpr qsizetype maxEventsPerLine = 200;

// The pieces of a line between the separators (a colon followed by white space or the end, with
// any white space before it), each cleaned; empty pieces stay. "10:30" does not split.
QStringList split(QStringView line);

// The chart of the normalised lines (keyword line first); none without a period.
std::optional<Chart> parse(const QStringList &lines);

// The scene, or none without a period. Only style.fontSize is read.
std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style);

} // namespace MermaidTimeline
