#pragma once

#include "VarneCore/Markdown/InlineMark.h"

#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Inline formats turned on at a caret with nothing selected and no word to apply them to: pending
// until the next text typed there, which is then wrapped in their marks.
class TypingMarks
{
public:
    TypingMarks() = default;

    // Pending marks in the order they were turned on, each at most once.
    const QList<InlineMark> &marks() const { return m_marks; }
    // The caret location the marks belong to; TextRange::notFound when none is pending.
    qsizetype location() const { return m_location; }
    bool isEmpty() const { return m_marks.isEmpty(); }
    bool contains(const InlineMark &mark) const { return m_marks.contains(mark); }

    // Turns a mark on or off at `location`; marks pending elsewhere are forgotten first.
    void toggle(const InlineMark &mark, qsizetype location);
    void clear();

    // Whether typed text is to be wrapped: an empty selection at the marks' location, and text
    // that does not start with white space or a line break.
    bool applies(TextRange selection, QStringView typed) const;

    struct Wrapped {
        QString text;
        qsizetype caretOffset = 0; // after the typed text, before the closings
        bool operator==(const Wrapped &) const = default;
    };
    // The openings in order, the text, the closings in reverse order.
    Wrapped wrapping(QStringView text) const;

    // The word the caret lies inside (not at its start or end); letters outside the BMP stop a word.
    static std::optional<TextRange> wordRange(qsizetype location, QStringView text);
    // The mark whose empty pair `text` is, with the caret between its marks.
    static std::optional<InlineMark> emptyPair(QStringView text, qsizetype caretOffset);

    bool operator==(const TypingMarks &) const = default;

private:
    QList<InlineMark> m_marks;
    qsizetype m_location = TextRange::notFound;
};
