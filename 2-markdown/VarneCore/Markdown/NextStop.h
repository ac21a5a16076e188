#pragma once

#include <QStringView>

// The first offset at or after a start that holds one of a few stop characters (the text's
// size when none does). The last answer is kept: it still holds for any later start up to it,
// so a left-to-right reader asking from non-decreasing starts reads the text once in all.
class NextStop
{
public:
    NextStop(QStringView text, QStringView stops) : m_text(text), m_stops(stops) {}

    qsizetype from(qsizetype start)
    {
        if (m_start >= 0 && start >= m_start && start <= m_at)
            return m_at;
        qsizetype at = start;
        while (at < m_text.size() && !m_stops.contains(m_text[at]))
            ++at;
        m_start = start;
        m_at = at;
        return at;
    }

private:
    QStringView m_text;
    QStringView m_stops;
    qsizetype m_start = -1;
    qsizetype m_at = -1;
};
