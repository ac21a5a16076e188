/*
 * Holds text and a list of runs that cover it from end to end, without gaps, empty runs or equal
 * neighbours. The text form of append() keeps those rules, and the constructor, setLink() and
 * slice() build their results through it. The lookups depend on the rules, because runAt() finds a
 * run by binary search.
 */
#include "MarkdownReading/AttributedString.h"

#include <algorithm>
#include <ostream>

AttributedString::AttributedString(const QString &text, const ReadingAttributes &attributes)
{
    append(text, attributes);
}

void AttributedString::append(QStringView text, const ReadingAttributes &attributes)
{
    // An empty run would make two texts that read the same compare unequal. Attributes given with
    // empty text are therefore dropped.
    if (text.isEmpty())
        return;
    // m_text still has its old size here, which is where the new run starts, so the text is
    // appended last. Plain "ab" and then bold "cd" give 0+2 and 2+2; a further bold "ef" makes the
    // second run 2+4.
    if (!m_runs.isEmpty() && m_runs.last().attributes == attributes)
        m_runs.last().length += text.size();
    else
        m_runs.append({m_text.size(), text.size(), attributes});
    m_text.append(text);
}

void AttributedString::append(const AttributedString &other)
{
    // Going run by run moves the locations to this text's end and lets the first run join an equal
    // last one.
    for (const Run &run : other.m_runs)
        append(QStringView(other.m_text).sliced(run.location, run.length), run.attributes);
}

void AttributedString::setLink(const std::optional<QUrl> &link)
{
    // Rebuilt rather than changed in place: runs that differed only in their links become equal
    // and have to be joined.
    AttributedString relinked;
    for (Run run : m_runs) {
        run.attributes.link = link;
        relinked.append(QStringView(m_text).sliced(run.location, run.length), run.attributes);
    }
    *this = std::move(relinked);
}

bool AttributedString::containsLink() const
{
    for (const Run &run : m_runs) {
        if (run.attributes.link)
            return true;
    }
    return false;
}

// GoogleTest finds this by its name and signature and uses it in failure messages. The intent is
// printed as the sum of its bits, so emphasized code shows intent(5). Colours show only that they
// are set.
void PrintTo(const AttributedString &text, std::ostream *os)
{
    *os << "\"" << text.text().toStdString() << "\" [";
    for (const AttributedString::Run &run : text.runs()) {
        *os << "{" << run.location << "+" << run.length;
        const ReadingAttributes &a = run.attributes;
        if (a.font)
            *os << " font(" << a.font->weight() << (a.font->italic() ? ",italic" : "") << ")";
        if (a.intent)
            *os << " intent(" << int(a.intent) << ")";
        if (a.foreground)
            *os << " fg";
        if (a.background)
            *os << " bg";
        if (a.strikethrough)
            *os << " struck";
        if (a.underline)
            *os << " underline";
        if (a.link)
            *os << " link(" << a.link->toString().toStdString() << ")";
        if (a.math)
            *os << " math" << int(a.math);
        if (a.superscript)
            *os << " raised";
        *os << "}";
    }
    *os << "]";
}

bool AttributedString::containsMath() const
{
    return std::any_of(m_runs.begin(), m_runs.end(), [](const Run &run) { return run.attributes.math != 0; });
}

// With runs 0+2 and 2+3, location 2 gives the second run, since the first ends before it. A
// negative location gives the first run, so callers must deal with that themselves.
QList<AttributedString::Run>::const_iterator AttributedString::runAt(qsizetype location) const
{
    // Runs follow each other without gaps, in text order.
    return std::partition_point(m_runs.cbegin(), m_runs.cend(),
                                [&](const Run &run) { return run.location + run.length <= location; });
}

ReadingAttributes AttributedString::attributesAt(qsizetype location) const
{
    const auto run = runAt(location);
    if (location < 0 || run == m_runs.cend())
        return {};
    return run->attributes;
}

// Bounds outside the text are clipped to it. With runs 0+2 and 2+3, slice(1, 4) takes one
// character of the first and two of the second, giving 0+1 and 1+2. An empty or reversed range
// gives an empty text.
AttributedString AttributedString::slice(qsizetype from, qsizetype to) const
{
    AttributedString result;
    for (auto run = runAt(from); run != m_runs.cend() && run->location < to; ++run) {
        const qsizetype start = std::max(from, run->location);
        const qsizetype end = std::min(to, run->location + run->length);
        if (start < end)
            result.append(QStringView(m_text).sliced(start, end - start), run->attributes);
    }
    return result;
}

