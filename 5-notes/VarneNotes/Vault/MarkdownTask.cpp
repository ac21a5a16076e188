/*
 * Recognises task lines by character position alone and reports or flips their state. marker is
 * the single definition of a task: toggled uses the state position it returns to change one
 * character, and progress runs it over every line to count.
 */
#include "VarneNotes/Vault/MarkdownTask.h"

#include <QStringList>

namespace MarkdownTask {

std::optional<Marker> marker(QStringView line)
{
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n && (line[i] == u' ' || line[i] == u'\t'))
        ++i;
    if (i >= n)
        return std::nullopt;
    if (line[i] != u'-' && line[i] != u'*' && line[i] != u'+')
        return std::nullopt;
    ++i;
    // Ensures that a space, the bracket, the state and the closing bracket all fit, so the reads
    // below stay in range. In "  - [x] milk" i is 3 here, the state sits at 5 and the text starts
    // at 8.
    if (i + 4 > n || line[i] != u' ' || line[i + 1] != u'[')
        return std::nullopt;
    const QChar state = line[i + 2];
    if (state != u' ' && state != u'x' && state != u'X')
        return std::nullopt;
    if (line[i + 3] != u']')
        return std::nullopt;
    Marker found{state != u' ', i + 2, {}};
    const qsizetype after = i + 4;
    // A bare "- [ ]" is a task with empty text, but "- [ ]milk" is none.
    if (after == n)
        return found;
    if (line[after] != u' ')
        return std::nullopt;
    found.text = line.mid(after + 1).toString();
    return found;
}

std::optional<QString> toggled(const QString &text, qsizetype lineIndex)
{
    QStringList lines = text.split(u'\n');
    if (lineIndex < 0 || lineIndex >= lines.size())
        return std::nullopt;
    const auto found = marker(lines[lineIndex]);
    if (!found)
        return std::nullopt;
    // One character replaces another, so the rest of the text is unchanged. An "X" cleared and set
    // again comes back as "x".
    lines[lineIndex][found->stateIndex] = found->done ? u' ' : u'x';
    return lines.join(u'\n');
}

Progress progress(const QString &text)
{
    Progress counted;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (const auto found = marker(line)) {
            ++counted.total;
            if (found->done)
                ++counted.done;
        }
    }
    return counted;
}

} // namespace MarkdownTask
