/*
 * Reads timeline lines into periods with events and lays them out as columns: a header per period,
 * a horizontal axis below the headers, and event cards stacked under the axis along a dashed stem.
 * scene() calls parse(), which cuts each statement with split(), then wraps all titles and events
 * before placing anything, because one column width and one header height are shared by all
 * periods. The wrapped texts are matched to their periods by index, so these lists must keep the
 * same order.
 */
#include "MermaidReading/MermaidTimeline.h"

#include "MermaidReading/MermaidFlowchart.h"
#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidSectionColumns.h"
#include "MermaidReading/MermaidText.h"
#include "Platform/CharacterClass.h"
#include "Platform/TextTrim.h"

#include <algorithm>

namespace MermaidTimeline {

namespace {

constexpr double wrapWidth = 170;

// "\s" of the separator pattern: tab, line feed, form feed, carriage return and the Z categories.
bool isPatternSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r' || u == 0x2028 || u == 0x2029
        || CharacterClass::isSpaceSeparator(u);
}

} // namespace

// A colon separates only when white space or the end follows: "12:30 : lunch : walk" gives
// "12:30", "lunch" and "walk".
QStringList split(QStringView line)
{
    // The separator \s*:(?:\s+|$), found left to right without backtracking: the leftmost match
    // starts at the white space run before the first colon that is followed by white space or
    // the end, and takes all the white space after that colon.
    QStringList pieces;
    const qsizetype n = line.size();
    qsizetype pieceStart = 0;
    qsizetype runStart = 0; // start of the current run of white space
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (isPatternSpace(c))
            continue;
        if (c == u':' && (i + 1 == n || isPatternSpace(line[i + 1]))) {
            const qsizetype matchStart = std::max(runStart, pieceStart);
            pieces.append(MermaidFlowchart::clean(line.mid(pieceStart, matchStart - pieceStart)));
            qsizetype end = i + 1;
            while (end < n && isPatternSpace(line[end]))
                ++end;
            pieceStart = end;
            runStart = end;
            // The loop's own increment then lands on the first character after the separator.
            i = end - 1;
            continue;
        }
        // Any other character, including a colon inside a word, ends the white space run, so a new
        // run can start at the next position at the earliest.
        runStart = i + 1;
    }
    // The remainder is added even when empty, so the result holds at least one piece and callers
    // may take first() unchecked.
    pieces.append(MermaidFlowchart::clean(line.mid(pieceStart)));
    return pieces;
}

std::optional<Chart> parse(const QStringList &lines)
{
    Chart chart;
    MermaidSectionColumns::read(lines, chart.title, chart.sections, [&](const MermaidStatements::Statement &statement) {
        const QString &line = statement.line;
        // Without this check, these lines would fall through and become periods of their own.
        if (statement.lower.startsWith(u"acctitle") || statement.lower.startsWith(u"accdescr"))
            return;
        // A line that opens with a colon continues the latest period with more events; before the
        // first period there is nothing to attach them to, and it is dropped.
        if (line.startsWith(u':')) {
            if (chart.periods.isEmpty())
                return;
            for (const QString &piece : split(QStringView(line).mid(1))) {
                if (!piece.isEmpty())
                    chart.periods.last().events.append(piece);
            }
            return;
        }
        if (chart.periods.size() >= maxPeriods)
            return;
        const QStringList pieces = split(line);
        if (pieces.first().isEmpty())
            return;
        Period period;
        period.title = pieces.first();
        // Piece 0 is the title, so events start at 1. Empty pieces are skipped without counting
        // towards the limit.
        for (qsizetype k = 1; k < pieces.size() && period.events.size() < maxEventsPerLine; ++k) {
            if (!pieces[k].isEmpty())
                period.events.append(pieces[k]);
        }
        period.section = MermaidSectionColumns::current(chart.sections);
        chart.periods.append(period);
    });
    return chart.periods.isEmpty() ? std::nullopt : std::optional(chart);
}

std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style)
{
    const auto chart = parse(lines);
    if (!chart)
        return std::nullopt;
    const QList<Period> &periods = chart->periods;
    MermaidSectionColumns::Page page(style, chart->title);
    const MermaidFont &regular = page.regular;
    const MermaidFont &semibold = page.semibold;
    // This and the two fonts above are references into the page, so they are valid only until the
    // page is moved from in the return statement.
    MermaidScene &result = page.scene;

    QStringList periodTitles;
    for (const Period &period : periods)
        periodTitles.append(period.title);
    const MermaidSectionColumns::Wrapped titles = MermaidSectionColumns::wrapped(periodTitles, semibold, wrapWidth);
    double widest = titles.widest;
    QList<QStringList> events;
    for (const Period &period : periods) {
        QStringList wrapped;
        for (const QString &event : period.events) {
            // The wrapped text is kept and used again for the cards, so the heights measured there
            // belong to the same line breaks.
            wrapped.append(MermaidText::wrap(event, regular, wrapWidth));
            widest = std::max(widest, MermaidText::size(wrapped.last(), regular).width());
        }
        events.append(wrapped);
    }
    // Narrow content gets 24 of padding and at least 110: widest 60 gives 110, widest 120 gives
    // 144. From the wrap width upwards the column is fixed at 194, which is 170 plus the same 24.
    const double colW = widest < wrapWidth ? std::max(widest + 24, 110.0) : 194;
    // Left edge of column m, with a margin and gaps of 16: at a column width of 110, columns 0 and
    // 1 start at 16 and 142.
    const auto x = [&](qsizetype m) { return double(m) * (colW + 16) + 16; };
    const qsizetype last = periods.size() - 1;

    QList<std::optional<qsizetype>> sections;
    for (const Period &period : periods)
        sections.append(period.section);
    page.addSectionBands(chart->sections, sections, x, colW, 12);
    const double y = page.y;

    const double headerH = titles.tallest + 16;
    for (qsizetype m = 0; m <= last; ++m) {
        MermaidScene::Box header;
        header.frame = QRectF(x(m), y, colW, headerH);
        header.shape = MermaidScene::Shape::rounded;
        header.label = titles.texts[m];
        // Periods of one section share its tint; a period outside any section uses its own index.
        // The cards below follow the same rule to match their header.
        header.tint = int(periods[m].section.value_or(m));
        header.labelBold = true;
        result.boxes.append(header);
    }

    const double axisY = y + headerH + 18;
    MermaidScene::Line axis;
    axis.points = {{12, axisY}, {x(last) + colW + 12, axisY}};
    result.lines.append(axis);

    for (qsizetype m = 0; m <= last; ++m) {
        const int tint = int(periods[m].section.value_or(m));
        double ey = axisY + 18;
        // Starting at the axis gives a period without events a short stem from its header down to
        // the axis.
        double stemEnd = axisY;
        for (const QString &event : events[m]) {
            const double h = MermaidText::size(event, regular).height() + 14;
            MermaidScene::Box card;
            card.frame = QRectF(x(m), ey, colW, h);
            card.shape = MermaidScene::Shape::rounded;
            card.label = event;
            card.tint = tint;
            result.boxes.append(card);
            stemEnd = ey + h;
            // With the axis at 100 and cards 30 high, the first card spans 118 to 148 and the
            // second 158 to 188. The stem ends at 188, without the trailing gap of 10.
            ey += h + 10;
        }
        MermaidScene::Line stem;
        stem.points = {{x(m) + colW / 2, y + headerH}, {x(m) + colW / 2, stemEnd}};
        stem.dashed = true;
        stem.faint = true;
        stem.arrowAtEnd = false;
        result.lines.append(stem);
    }
    return std::move(page).fitted();
}

} // namespace MermaidTimeline
