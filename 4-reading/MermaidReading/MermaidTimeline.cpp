#include "MermaidReading/MermaidStatements.h"
#include "MermaidReading/MermaidTimeline.h"

#include "MermaidReading/MermaidFlowchart.h"
#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidLayout.h"
#include "MermaidReading/MermaidText.h"
#include "Platform/CharacterClass.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <algorithm>

namespace MermaidTimeline {

namespace {

using Alignment = MermaidScene::Label::Alignment;

constexpr double wrapWidth = 170;

// "\s" of the separator pattern: tab, line feed, form feed, carriage return and the Z categories.
bool isPatternSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r' || u == 0x2028 || u == 0x2029
        || CharacterClass::isSpaceSeparator(u);
}

} // namespace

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
            i = end - 1;
            continue;
        }
        runStart = i + 1;
    }
    pieces.append(MermaidFlowchart::clean(line.mid(pieceStart)));
    return pieces;
}

std::optional<Chart> parse(const QStringList &lines)
{
    Chart chart;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const std::optional<MermaidStatements::Statement> statement = MermaidStatements::read(lines[i]);
        if (!statement)
            continue;
        const QString &line = statement->line;
        const QString &lower = statement->lower;
        if (lower.startsWith(u"title ")) {
            chart.title = MermaidStatements::after(line, 6);
        } else if (lower.startsWith(u"section ")) {
            chart.sections.append(MermaidStatements::after(line, 8));
        } else if (lower.startsWith(u"acctitle") || lower.startsWith(u"accdescr")) {
            continue;
        } else if (line.startsWith(u':')) {
            if (chart.periods.isEmpty())
                continue;
            for (const QString &piece : split(QStringView(line).mid(1))) {
                if (!piece.isEmpty())
                    chart.periods.last().events.append(piece);
            }
        } else {
            if (chart.periods.size() >= maxPeriods)
                continue;
            const QStringList pieces = split(line);
            if (pieces.first().isEmpty())
                continue;
            Period period;
            period.title = pieces.first();
            for (qsizetype k = 1; k < pieces.size() && period.events.size() < maxEventsPerLine; ++k) {
                if (!pieces[k].isEmpty())
                    period.events.append(pieces[k]);
            }
            if (!chart.sections.isEmpty())
                period.section = chart.sections.size() - 1;
            chart.periods.append(period);
        }
    }
    if (chart.periods.isEmpty())
        return std::nullopt;
    return chart;
}

std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style)
{
    const auto chart = parse(lines);
    if (!chart)
        return std::nullopt;
    const QList<Period> &periods = chart->periods;
    const MermaidFont regular = MermaidFont::regular(style.fontSize);
    const MermaidFont semibold = MermaidFont::bold(style.fontSize);
    const double lineH = MermaidText::lineHeight(regular);

    QStringList titles;
    QList<QStringList> events;
    double widest = 0;
    double tallestTitle = 0;
    for (const Period &period : periods) {
        titles.append(MermaidText::wrap(period.title, semibold, wrapWidth));
        const QSizeF size = MermaidText::size(titles.last(), semibold);
        widest = std::max(widest, size.width());
        tallestTitle = std::max(tallestTitle, size.height());
        QStringList wrapped;
        for (const QString &event : period.events) {
            wrapped.append(MermaidText::wrap(event, regular, wrapWidth));
            widest = std::max(widest, MermaidText::size(wrapped.last(), regular).width());
        }
        events.append(wrapped);
    }
    const double colW = widest < wrapWidth ? std::max(widest + 24, 110.0) : 194;
    const auto x = [&](qsizetype m) { return double(m) * (colW + 16) + 16; };
    const qsizetype last = periods.size() - 1;

    MermaidScene result;
    double y = 16;
    if (chart->title && !chart->title->isEmpty()) {
        MermaidScene::Label title;
        title.text = *chart->title;
        title.origin = {16, 16};
        title.bold = true;
        title.alignment = Alignment::left;
        result.labels.append(title);
        y = lineH + 30;
    }

    if (!chart->sections.isEmpty()) {
        const double bandH = lineH + 12;
        for (qsizetype first = 0; first <= last;) {
            const auto section = periods[first].section;
            qsizetype end = first;
            while (end + 1 <= last && periods[end + 1].section == section)
                ++end;
            if (section) {
                const double width = x(end) + colW - x(first);
                MermaidScene::Box band;
                band.frame = QRectF(x(first), y, width, bandH);
                band.shape = MermaidScene::Shape::rounded;
                band.label = MermaidText::wrap(chart->sections[*section], semibold, width - 16);
                band.tint = int(*section);
                band.labelBold = true;
                result.boxes.append(band);
            }
            first = end + 1;
        }
        y += bandH + 12;
    }

    const double headerH = tallestTitle + 16;
    for (qsizetype m = 0; m <= last; ++m) {
        MermaidScene::Box header;
        header.frame = QRectF(x(m), y, colW, headerH);
        header.shape = MermaidScene::Shape::rounded;
        header.label = titles[m];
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
            ey += h + 10;
        }
        MermaidScene::Line stem;
        stem.points = {{x(m) + colW / 2, y + headerH}, {x(m) + colW / 2, stemEnd}};
        stem.dashed = true;
        stem.faint = true;
        stem.arrowAtEnd = false;
        result.lines.append(stem);
    }
    return MermaidLayout::fitted(std::move(result), regular);
}

} // namespace MermaidTimeline
