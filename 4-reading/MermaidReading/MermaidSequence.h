#pragma once

#include "MermaidReading/MermaidScene.h"
#include "MermaidReading/MermaidStyle.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Sequence diagrams: participants side by side with lifelines, messages as arrows between them,
// notes, framed blocks (loop, alt, opt and their kin) and optional number badges. This file reads
// the statements; MermaidSequenceLayout turns the reading into a scene.
namespace MermaidSequence {

enum class Side { left, right, over };

// One accepted statement, in line order. Only the fields of its kind are meaningful.
struct Event {
    enum class Kind { message, note, open, divider, close };

    Kind kind = Kind::close;
    // message
    QString from;
    QString to;
    bool dashed = false;
    std::optional<MermaidScene::Line::EndMark> mark; // none: a bare line end
    std::optional<QString> number;
    // message and note text, cleaned
    QString text;
    // note
    QStringList over;
    Side side = Side::over;
    // open: the block keyword in lower case; open and divider: the label
    QString blockKind;
    QString label;

    friend bool operator==(const Event &, const Event &) = default;
};

struct Reading {
    QStringList participants;           // each once, in order of first mention
    QHash<QString, QString> displayNames; // from "as" declarations
    QList<Event> events;

    // The display name, else the name.
    QString displayText(const QString &name) const { return displayNames.value(name, name); }
};

// Diagram text is untrusted: a statement that would bring in a participant beyond this many is
// passed over.
inline constexpr qsizetype maxParticipants = 1000;

// Reads the lines from the second on (the first is the keyword line).
Reading read(const QStringList &lines);

// The scene, or none when no participant is named. Only style.fontSize is read.
std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style);

// The five groups of the message pattern
//   ^([^\s:<>+-][^:<>]*?)\s*(--?)(>>|>|x|\))\s*[+-]?\s*([^:]+?)\s*:\s?(.*)$
// as matched against one trimmed line, found in linear time (a backtracking engine is quadratic
// on long runs of spaces). Groups are as matched, not trimmed or cleaned.
struct MessageMatch {
    QString from;  // group 1
    QString shaft; // group 2: "-" or "--"
    QString head;  // group 3: ">>", ">", "x" or ")"
    QString to;    // group 4
    QString text;  // group 5

    friend bool operator==(const MessageMatch &, const MessageMatch &) = default;
};
std::optional<MessageMatch> matchMessage(QStringView line);

// A message number: the integer when the value is whole and below 10^9 in magnitude, else as
// "%g" would write it (locale-free).
QString numberText(double value);

} // namespace MermaidSequence
