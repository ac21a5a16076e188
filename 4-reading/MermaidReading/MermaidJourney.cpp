#include "MermaidReading/MermaidJourney.h"

#include "MermaidReading/MermaidFlowchart.h"
#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidLayout.h"
#include "MermaidReading/MermaidStatements.h"
#include "MermaidReading/MermaidText.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"

#include <QHash>

#include <algorithm>
#include <charconv>

namespace MermaidJourney {

namespace {

using Alignment = MermaidScene::Label::Alignment;

constexpr double wrapWidth = 150;

// A decimal integer with an optional sign, nothing else, within 64 bits.
std::optional<qint64> integer(QStringView text)
{
    QStringView digits = text;
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty() || digits.startsWith(u'+') || (digits.startsWith(u'-') && text.startsWith(u'+')))
        return std::nullopt;
    const QByteArray latin = digits.toUtf8();
    qint64 value = 0;
    const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (result.ec != std::errc() || result.ptr != latin.constData() + latin.size())
        return std::nullopt;
    return value;
}

} // namespace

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
            continue;
        }
        if (lower.startsWith(u"section ")) {
            chart.sections.append(MermaidStatements::after(line, 8));
            continue;
        }
        if (chart.tasks.size() >= maxTasks)
            continue;
        const QList<QStringView> pieces = QStringView(line).split(u':');
        if (pieces.size() < 2)
            continue;
        const QStringView name = trimmedView(pieces[0]);
        const auto score = integer(trimmedView(pieces[1]));
        if (name.isEmpty() || !score)
            continue;
        Task task;
        task.name = MermaidFlowchart::clean(name);
        task.score = int(std::clamp<qint64>(*score, 1, 5));
        if (pieces.size() > 2) {
            for (const QStringView actor : trimmedView(pieces[2]).split(u',', Qt::SkipEmptyParts)) {
                const QString shown = trimmed(actor);
                if (!shown.isEmpty())
                    task.actors.append(shown);
            }
        }
        if (!chart.sections.isEmpty())
            task.section = chart.sections.size() - 1;
        chart.tasks.append(task);
    }
    if (chart.tasks.isEmpty())
        return std::nullopt;
    return chart;
}

std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style)
{
    const auto chart = parse(lines);
    if (!chart)
        return std::nullopt;
    const QList<Task> &tasks = chart->tasks;
    const MermaidFont regular = MermaidFont::regular(style.fontSize);
    const MermaidFont semibold = MermaidFont::bold(style.fontSize);
    const double lineH = MermaidText::lineHeight(regular);

    QStringList actors;
    QHash<QString, int> colour;
    for (const Task &task : tasks) {
        for (const QString &actor : task.actors) {
            if (colour.contains(actor))
                continue;
            actors.append(actor);
            colour.insert(actor, int(actors.size()));
        }
    }

    QStringList names;
    QList<double> nameHeights;
    double widest = 0;
    double tallest = 0;
    for (const Task &task : tasks) {
        names.append(MermaidText::wrap(task.name, regular, wrapWidth));
        const QSizeF size = MermaidText::size(names.last(), regular);
        nameHeights.append(size.height());
        widest = std::max(widest, size.width());
        tallest = std::max(tallest, size.height());
    }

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

    double left = 16;
    if (!actors.isEmpty()) {
        double widestActor = 0;
        for (const QString &actor : actors)
            widestActor = std::max(widestActor, MermaidText::size(actor, regular).width());
        left = widestActor + 34 + 16;
    }
    const double colW = widest < wrapWidth ? std::max(widest + 24, 100.0) : 174;
    const auto x = [&](qsizetype i) { return double(i) * (colW + 12) + left; };
    const auto cx = [&](qsizetype i) { return x(i) + colW / 2; };
    const qsizetype last = tasks.size() - 1;

    if (!chart->sections.isEmpty()) {
        const double bandH = lineH + 12;
        for (qsizetype first = 0; first <= last;) {
            const auto section = tasks[first].section;
            qsizetype end = first;
            while (end + 1 <= last && tasks[end + 1].section == section)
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
        y += bandH + 10;
    }

    const double actorsH = actors.isEmpty() ? 0 : 14;
    const double cardH = tallest + 14 + actorsH;
    for (qsizetype i = 0; i <= last; ++i) {
        MermaidScene::Box card;
        card.frame = QRectF(x(i), y, colW, cardH);
        card.shape = MermaidScene::Shape::rounded;
        card.tint = int(tasks[i].section.value_or(0));
        result.boxes.append(card);
        for (qsizetype j = 0; j < tasks[i].actors.size(); ++j) {
            MermaidScene::Box dot;
            dot.frame = QRectF(x(i) + 8 + 12 * double(j), y + 6, 8, 8);
            dot.shape = MermaidScene::Shape::circle;
            dot.fillIndex = colour.value(tasks[i].actors[j]);
            result.boxes.append(dot);
        }
        MermaidScene::Label name;
        name.text = names[i];
        name.origin = {cx(i), y + actorsH + (cardH - actorsH - nameHeights[i]) / 2};
        result.labels.append(name);
    }

    for (qsizetype k = 0; k < actors.size(); ++k) {
        const double rowTop = y + 4 + double(k) * (lineH + 4);
        MermaidScene::Box dot;
        dot.frame = QRectF(16, rowTop + (lineH - 10) / 2, 10, 10);
        dot.shape = MermaidScene::Shape::circle;
        dot.fillIndex = int(k + 1);
        result.boxes.append(dot);
        MermaidScene::Label name;
        name.text = actors[k];
        name.origin = {32, rowTop};
        name.alignment = Alignment::left;
        result.labels.append(name);
    }

    y += cardH;
    const double base = y + 22;
    const double bottom = base + 88 + 24;
    for (qsizetype i = 0; i <= last; ++i) {
        const int score = tasks[i].score;
        const double centreX = cx(i);
        const double cy = base + double(5 - score) * 22;
        MermaidScene::Line guide;
        guide.points = {{centreX, y}, {centreX, bottom}};
        guide.dashed = true;
        guide.faint = true;
        guide.arrowAtEnd = false;
        result.lines.append(guide);

        MermaidScene::Box face;
        face.frame = QRectF(centreX - 10, cy - 10, 20, 20);
        face.shape = MermaidScene::Shape::circle;
        face.tint = score >= 4 ? 2 : score == 3 ? 5 : 3;
        result.boxes.append(face);
        for (const double eyeX : {centreX - 5.1, centreX + 2.5}) {
            MermaidScene::Box eye;
            eye.frame = QRectF(eyeX, cy - 4.2, 2.6, 2.6);
            eye.shape = MermaidScene::Shape::circle;
            eye.isDot = true;
            result.boxes.append(eye);
        }

        MermaidScene::Line mouth;
        if (score >= 4)
            mouth.points = {{centreX - 5, cy + 2}, {centreX, cy + 5.5}, {centreX + 5, cy + 2}};
        else if (score == 3)
            mouth.points = {{centreX - 5, cy + 3.5}, {centreX + 5, cy + 3.5}};
        else
            mouth.points = {{centreX - 5, cy + 5.5}, {centreX, cy + 2}, {centreX + 5, cy + 5.5}};
        mouth.arrowAtEnd = false;
        mouth.smooth = false;
        mouth.onTop = true;
        result.lines.append(mouth);
    }

    MermaidScene::Line axis;
    axis.points = {{left - 4, bottom}, {x(last) + colW + 12, bottom}};
    result.lines.append(axis);
    return MermaidLayout::fitted(std::move(result), regular);
}

} // namespace MermaidJourney
