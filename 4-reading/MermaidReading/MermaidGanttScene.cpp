// The gantt chart's scene and time axis; the chart itself is read in MermaidGantt.cpp.

#include "MermaidReading/MermaidGantt.h"

#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidLayout.h"
#include "MermaidReading/MermaidText.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace MermaidGantt {

namespace {

using Alignment = MermaidScene::Label::Alignment;

// The time axis has this width whatever span the tasks cover: dates are scaled to it, and the tick
// interval adapts.
constexpr double axisWidth = 560;
// Bounds the calendar steps spent on one interval, so that minute ticks over a span of years end
// early. The scene asks for 31 ticks at most (560 / 18), so an automatic interval cut off here is
// already too dense to be chosen.
constexpr int maxTickSteps = 400;
constexpr qsizetype maxTicks = 200;

// Ordered from fine to coarse, because tickDates takes the first interval that fits. A new entry
// has to go in at its place by length.
constexpr std::array<std::pair<Unit, qint64>, 19> automaticTicks{{
    {Unit::minute, 1}, {Unit::minute, 5}, {Unit::minute, 15}, {Unit::minute, 30}, {Unit::hour, 1},
    {Unit::hour, 3},   {Unit::hour, 6},   {Unit::hour, 12},   {Unit::day, 1},     {Unit::day, 2},
    {Unit::day, 7},    {Unit::day, 14},   {Unit::month, 1},   {Unit::month, 3},   {Unit::month, 6},
    {Unit::year, 1},   {Unit::year, 5},   {Unit::year, 10},   {Unit::year, 50},
}};

constexpr std::array<const char16_t *, 12> monthNames{u"January", u"February", u"March",     u"April",
                                                      u"May",     u"June",     u"July",      u"August",
                                                      u"September", u"October", u"November", u"December"};
// Sunday comes first: the calendar's weekday 1 is read as index 0.
constexpr std::array<const char16_t *, 7> weekdayNames{u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                                       u"Thursday", u"Friday", u"Saturday"};

QString twoDigits(int value)
{
    return QString::asprintf("%02d", value);
}

} // namespace

// Tries the intervals in turn, walking the calendar from `from` to `to`, and returns the dates of
// the first one that gives no more than `maximum`. A fixed interval is the only candidate and is
// taken however many dates it gives, up to maxTicks.
QList<Date> tickDates(Date from, Date to, std::optional<std::pair<Unit, qint64>> fixed, int maximum)
{
    const Calendar calendar;
    QList<std::pair<Unit, qint64>> candidates;
    if (fixed)
        candidates.append(*fixed);
    else
        candidates = QList<std::pair<Unit, qint64>>(automaticTicks.begin(), automaticTicks.end());
    for (const auto &[unit, count] : candidates) {
        QList<Date> dates;
        // The floor is by the unit alone, without the count, so the walk can begin before `from`.
        // Such a date is stepped over without becoming a tick.
        Date t = calendar.floored(from, unit);
        for (int steps = 0; t <= to && steps < maxTickSteps;) {
            ++steps;
            if (t >= from)
                dates.append(t);
            // Ends the walk when the calendar has no next date or the step does not move forward.
            // A fixed count of zero would otherwise repeat the same date until the step limit.
            const auto next = calendar.adding(unit, count, t);
            if (!next || *next <= t)
                break;
            t = *next;
        }
        // A candidate with no date in the range passes this test too, so the result can be empty.
        if (dates.size() <= maximum || fixed)
            return dates.mid(0, maxTicks);
    }
    // Reached only when even the coarsest automatic interval is too dense; the two ends are marked
    // instead.
    return {from, to};
}

// Copies the pattern, replacing each "%" and the character after it by a part of the date. An
// unknown directive is kept as written, with its "%".
QString format(Date date, QStringView pattern)
{
    const Calendar calendar;
    const auto found = calendar.components(date);
    const bool hasHour = found.has_value();
    // A date the calendar cannot split into components is still formatted, from these fixed
    // fields, so the caller needs no error path.
    const Calendar::Components c = found.value_or(Calendar::Components{0, 1, 0, 0, 0, 0, 1, 0});
    // Clamping keeps the lookups below inside the name tables: month - 1 in 0 to 11, weekday - 1
    // in 0 to 6.
    const int month = std::clamp(c.month, 1, 12);
    const int weekday = std::clamp(c.weekday, 1, 7);
    QString out;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != u'%') {
            out += pattern[i];
            continue;
        }
        // A single "%" at the very end has no directive and is dropped.
        if (i + 1 >= pattern.size())
            break;
        const QChar directive = pattern[++i];
        switch (directive.unicode()) {
        case u'Y':
            out += QString::number(c.year);
            break;
        case u'y':
            out += twoDigits(c.year % 100);
            break;
        case u'm':
            out += twoDigits(month);
            break;
        case u'd':
            out += twoDigits(c.day);
            break;
        case u'e':
            out += QString::number(c.day);
            break;
        case u'b':
            out += QStringView(monthNames[month - 1]).left(3);
            break;
        case u'B':
            out += QStringView(monthNames[month - 1]);
            break;
        case u'a':
            out += QStringView(weekdayNames[weekday - 1]).left(3);
            break;
        case u'A':
            out += QStringView(weekdayNames[weekday - 1]);
            break;
        case u'H':
            out += twoDigits(c.hour);
            break;
        case u'I':
            // Maps 0 to 23 onto a 12-hour clock without a zero: 0 gives 11 % 12 + 1 = 12, and 13
            // gives 24 % 12 + 1 = 1.
            out += twoDigits((c.hour + 11) % 12 + 1);
            break;
        case u'p':
            out += !hasHour || c.hour < 12 ? u"AM" : u"PM";
            break;
        case u'M':
            out += twoDigits(c.minute);
            break;
        case u'S':
            out += twoDigits(c.second);
            break;
        case u'j':
            out += QString::asprintf("%03d", c.dayOfYear);
            break;
        case u'%':
            out += u'%';
            break;
        default:
            out += u'%';
            out += directive;
            break;
        }
    }
    return out;
}

// Works from the top down: title, one row per task, then the axis below the rows. The row heights
// and the date scale are settled first, since bands, ticks and bars all take their positions from
// them.
std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style)
{
    const auto chart = parse(lines);
    if (!chart)
        return std::nullopt;

    const MermaidFont font = MermaidFont::regular(style.fontSize);
    const MermaidFont semibold = MermaidFont::bold(style.fontSize);
    const MermaidFont small = MermaidFont::regular(std::max(style.fontSize - 2, 9.0));

    QList<MermaidScene::Label> titleLabels;
    const bool hasTitle = chart->title && !chart->title->isEmpty();
    if (hasTitle) {
        MermaidScene::Label title;
        title.text = *chart->title;
        title.origin = {16, 16};
        title.bold = true;
        title.alignment = Alignment::left;
        titleLabels.append(title);
    }

    const double lineHeight = MermaidText::lineHeight(font);
    const double rowHeight = lineHeight + 12;
    const double barHeight = lineHeight + 4;
    const double top = hasTitle ? 16 + rowHeight : 16;
    // Stays 0 when no section has a name, so the chart then begins at the left margin.
    double labelWidth = 0;
    if (std::any_of(chart->sections.begin(), chart->sections.end(), [](const QString &name) { return !name.isEmpty(); })) {
        double widest = 0;
        for (const QString &name : chart->sections)
            widest = std::max(widest, MermaidText::size(name, semibold).width());
        // Capped at 220; longer names are wrapped below to labelWidth - 16. A widest name of 100
        // gives 124 and a wrap width of 108, so it stays on one line.
        labelWidth = std::min(220.0, widest + 24);
    }
    const double chartLeft = labelWidth + 16;
    const double chartRight = chartLeft + axisWidth;
    // Relies on parse giving at least one task, and a start and an end for every task; neither is
    // checked here.
    Date first = chart->tasks.first().start.value();
    Date last = chart->tasks.first().end.value();
    for (const Task &task : chart->tasks) {
        first = std::min(first, *task.start);
        last = std::max(last, *task.end);
    }
    // Tasks that all sit at one instant would make the span 0 and x() divide by it, so the axis
    // then covers one day.
    if (!(last > first))
        last = first + 86400;
    const double span = last - first;
    // Scales linearly over the axis: with a span of ten days, a date 2.5 days after the first lies
    // 140 to the right of chartLeft.
    const auto x = [&](Date d) { return chartLeft + (d - first) / span * axisWidth; };
    const qsizetype count = chart->tasks.size();
    const double rowsBottom = top + double(count) * rowHeight;

    // Section bands over runs of tasks in one section.
    QList<MermaidScene::Box> bands;
    QList<MermaidScene::Label> sectionLabels;
    // A section that comes back after another gets a band of its own: sections 0, 0, 1, 0 make
    // three bands. n starts at 1, so r moves on in every round.
    for (qsizetype r = 0; r < count;) {
        const qint64 section = chart->tasks[r].section;
        qsizetype n = 1;
        while (r + n < count && chart->tasks[r + n].section == section)
            ++n;
        MermaidScene::Box band;
        band.frame = QRectF(16, top + double(r) * rowHeight, chartRight - 16, double(n) * rowHeight);
        band.shape = MermaidScene::Shape::rectangle;
        band.band = true;
        // Neighbouring sections alternate in tint. Negative indexes are tested first because -1 %
        // 2 is -1 in C++, not 0, and would take the other tint.
        band.tint = section < 0 || section % 2 == 0 ? 0 : 5;
        bands.append(band);
        if (section >= 0 && section < chart->sections.size() && !chart->sections[section].isEmpty()) {
            MermaidScene::Label name;
            name.text = MermaidText::wrap(chart->sections[section], semibold, labelWidth - 16);
            name.origin = {24, band.frame.center().y() - MermaidText::size(name.text, semibold).height() / 2};
            name.bold = true;
            name.alignment = Alignment::left;
            name.secondary = true;
            sectionLabels.append(name);
        }
        r += n;
    }

    // The time axis.
    const QString pattern = chart->axisFormat.value_or(u"%Y-%m-%d"_qs);
    const double sampleWidth = MermaidText::size(format(first, pattern), small).width();
    // The width of the first date's text plus a gap of 18 decides how many ticks fit: a sample of
    // 72 gives 560 / 90, so 6.
    int maximum = int(axisWidth / (sampleWidth + 18));
    // Very wide formats still get 2, the number of dates tickDates falls back to.
    if (maximum < 3)
        maximum = 2;
    QList<MermaidScene::Line> gridLines;
    QList<MermaidScene::Label> tickLabels;
    for (const Date t : tickDates(first, last, chart->tick, maximum)) {
        MermaidScene::Line grid;
        grid.points = {{x(t), top}, {x(t), rowsBottom + 4}};
        grid.arrowAtEnd = false;
        grid.faint = true;
        gridLines.append(grid);
        MermaidScene::Label label;
        label.text = format(t, pattern);
        label.origin = {x(t), rowsBottom + 7};
        label.secondary = true;
        label.small = true;
        tickLabels.append(label);
    }
    MermaidScene::Line baseline;
    baseline.points = {{chartLeft, rowsBottom}, {chartRight, rowsBottom}};
    baseline.arrowAtEnd = false;
    baseline.faint = true;
    gridLines.append(baseline);

    // One bar or diamond per task, its name inside when it fits.
    QList<MermaidScene::Box> taskBoxes;
    QList<MermaidScene::Label> taskLabels;
    for (qsizetype i = 0; i < count; ++i) {
        const Task &task = chart->tasks[i];
        const bool crit = task.tags.contains(u"crit"_qs);
        MermaidScene::Box box;
        // "crit" wins over "done" when a task carries both tags.
        box.tint = crit ? 3 : task.tags.contains(u"done"_qs) ? 7 : 0;
        box.strong = crit || task.tags.contains(u"active"_qs);
        const double centre = top + double(i) * rowHeight + rowHeight / 2;
        const double nameWidth = MermaidText::size(task.name, font).width();
        bool outside = true;
        if (task.tags.contains(u"milestone"_qs)) {
            // A milestone is centred on its start; its end does not affect the diamond, and its
            // name always goes outside.
            box.frame = QRectF(x(*task.start) - barHeight / 2, centre - barHeight / 2, barHeight, barHeight);
            box.shape = MermaidScene::Shape::diamond;
        } else {
            const double x0 = x(*task.start);
            // At least 3 wide, so that a short task in a long chart stays visible: one day in a
            // span of 365 would be only about 1.5.
            const double width = std::max(x(*task.end) - x0, 3.0);
            box.frame = QRectF(x0, centre - barHeight / 2, width, barHeight);
            box.shape = MermaidScene::Shape::rounded;
            if (width >= nameWidth + 12) {
                box.label = task.name;
                outside = false;
            }
        }
        taskBoxes.append(box);
        if (!outside)
            continue;
        MermaidScene::Label name;
        name.text = task.name;
        const double y = centre - lineHeight / 2;
        name.alignment = Alignment::left;
        name.origin = {box.frame.right() + 6, y};
        // The name moves to the left of the bar only when it would run past the chart on the right
        // and has room on the left. When neither side has room it stays on the right.
        if (box.frame.right() + 6 + nameWidth > chartRight && box.frame.left() - 6 - nameWidth >= chartLeft) {
            name.origin = {box.frame.left() - 6, y};
            name.alignment = Alignment::right;
        }
        taskLabels.append(name);
    }

    MermaidScene result;
    // Bands come before the task boxes, so drawing in list order puts the bars on top of them.
    result.boxes = bands + taskBoxes;
    result.lines = gridLines;
    result.labels = titleLabels + sectionLabels + tickLabels + taskLabels;
    return MermaidLayout::fitted(std::move(result), font);
}

} // namespace MermaidGantt
