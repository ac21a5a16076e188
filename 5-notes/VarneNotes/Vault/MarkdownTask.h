#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Task lines ("- [ ] text", "* [x] text") read and flipped line by line, without parsing.
namespace MarkdownTask {

struct Marker {
    bool done = false;
    qsizetype stateIndex = 0; // the state character's position in the line
    QString text;             // after the box and one space
    bool operator==(const Marker &) const = default;
};

struct Progress {
    qsizetype done = 0;
    qsizetype total = 0;
    bool operator==(const Progress &) const = default;
};

// The line (without its line feed) as a task, or none.
std::optional<Marker> marker(QStringView line);
inline bool isTask(QStringView line) { return marker(line).has_value(); }
// The text with the task on the zero-based line flipped; none when that line is no task.
std::optional<QString> toggled(const QString &text, qsizetype lineIndex);
// Done and all tasks, every line counted (code blocks and front matter too).
Progress progress(const QString &text);

} // namespace MarkdownTask
