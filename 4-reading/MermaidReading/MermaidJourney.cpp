/*
 * Turns the text of a user journey into a drawable scene. parse() reads the statements into a
 * Chart of titles, sections and tasks, and scene() calls it and lays out the result in one pass
 * from top to bottom. Vertical progress is kept in page.y, so the order of the steps matters:
 * section bands, then cards and legend, then the score area with its axis. Columns depend only on
 * the task index, which lines up bands, cards and faces.
 */
#include "MermaidReading/MermaidJourney.h"

#include "MermaidReading/MermaidFlowchart.h"
#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidSectionColumns.h"
#include "MermaidReading/MermaidText.h"
#include "Platform/TextTrim.h"

#include <QHash>

#include <algorithm>
#include <charconv>

namespace MermaidJourney {

namespace {

using Alignment = MermaidScene::Label::Alignment;

// Names wrap at this width. The column width of 174 in scene() is this plus 24 of padding, so the
// two must change together.
constexpr double wrapWidth = 150;

// A decimal integer with an optional sign, nothing else, within 64 bits.
std::optional<qint64> integer(QStringView text)
{
    // std::from_chars takes a minus but no plus, so one leading plus is removed here. "+5" gives
    // 5, while "++5" and "+-5" are refused below.
    QStringView digits = text;
    if (digits.startsWith(u'+'))
        digits = digits.mid(1);
    if (digits.isEmpty() || digits.startsWith(u'+') || (digits.startsWith(u'-') && text.startsWith(u'+')))
        return std::nullopt;
    const QByteArray latin = digits.toUtf8();
    qint64 value = 0;
    const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    // An overflow sets ec, and trailing characters as in "5a" leave ptr short of the end; both
    // give none.
    if (result.ec != std::errc() || result.ptr != latin.constData() + latin.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<Chart> parse(const QStringList &lines)
{
    Chart chart;
    MermaidSectionColumns::read(lines, chart.title, chart.sections, [&](const MermaidStatements::Statement &statement) {
        // Tasks past the limit are dropped silently; the chart keeps the first 300.
        if (chart.tasks.size() >= maxTasks)
            return;
        // "Make tea: 5: Me, Cat" gives name, score and actors. The actors may be absent, and
        // pieces after the third are ignored.
        const QList<QStringView> pieces = QStringView(statement.line).split(u':');
        if (pieces.size() < 2)
            return;
        const QStringView name = trimmedView(pieces[0]);
        const auto score = integer(trimmedView(pieces[1]));
        if (name.isEmpty() || !score)
            return;
        Task task;
        task.name = MermaidFlowchart::clean(name);
        // Clamped while still 64 bits wide, so the narrowing to int cannot overflow: 9 becomes 5
        // and -2 becomes 1.
        task.score = int(std::clamp<qint64>(*score, 1, 5));
        if (pieces.size() > 2) {
            for (const QStringView actor : trimmedView(pieces[2]).split(u',', Qt::SkipEmptyParts)) {
                const QString shown = trimmed(actor);
                // SkipEmptyParts leaves parts made only of spaces, which are dropped here. A
                // repeated actor stays and gets a dot for each mention.
                if (!shown.isEmpty())
                    task.actors.append(shown);
            }
        }
        task.section = MermaidSectionColumns::current(chart.sections);
        chart.tasks.append(task);
    });
    if (chart.tasks.isEmpty())
        return std::nullopt;
    return chart;
}

std::optional<MermaidScene> scene(const QStringList &lines, const MermaidStyle &style)
{
    const auto chart = parse(lines);
    if (!chart)
        return std::nullopt;
    MermaidSectionColumns::Page page(style, chart->title);
    const QList<Task> &tasks = chart->tasks;
    const MermaidFont &regular = page.regular;
    const double lineH = page.lineH;
    // A reference into page, like regular, so neither may be used once page is moved from at the
    // end.
    MermaidScene &result = page.scene;

    QStringList actors;
    QHash<QString, int> colour;
    for (const Task &task : tasks) {
        for (const QString &actor : task.actors) {
            if (colour.contains(actor))
                continue;
            actors.append(actor);
            // The size is taken after the append, so indices start at 1 in order of first
            // appearance; the legend relies on this with k + 1.
            colour.insert(actor, int(actors.size()));
        }
    }

    QStringList taskNames;
    for (const Task &task : tasks)
        taskNames.append(task.name);
    const MermaidSectionColumns::Wrapped names = MermaidSectionColumns::wrapped(taskNames, regular, wrapWidth);
    const double widest = names.widest;

    double left = 16;
    if (!actors.isEmpty()) {
        double widestActor = 0;
        for (const QString &actor : actors)
            widestActor = std::max(widestActor, MermaidText::size(actor, regular).width());
        // Legend names start at x 32, so the widest one ends 18 before the first card: a width of
        // 60 gives left 110.
        left = widestActor + 34 + 16;
    }
    // A widest name of 60 gives the minimum of 100, one of 120 gives 144, and from 150 on the
    // width stays 174.
    const double colW = widest < wrapWidth ? std::max(widest + 24, 100.0) : 174;
    const auto x = [&](qsizetype i) { return double(i) * (colW + 12) + left; };
    const auto cx = [&](qsizetype i) { return x(i) + colW / 2; };
    const qsizetype last = tasks.size() - 1;

    QList<std::optional<qsizetype>> sections;
    for (const Task &task : tasks)
        sections.append(task.section);
    page.addSectionBands(chart->sections, sections, x, colW, 10);
    double &y = page.y;

    // One actor anywhere reserves the dot strip on every card, keeping all names in the same area.
    // The dots span y + 6 to y + 14, which fills the strip exactly.
    const double actorsH = actors.isEmpty() ? 0 : 14;
    const double cardH = names.tallest + 14 + actorsH;
    for (qsizetype i = 0; i <= last; ++i) {
        MermaidScene::Box card;
        card.frame = QRectF(x(i), y, colW, cardH);
        card.shape = MermaidScene::Shape::rounded;
        // Tasks outside a section share tint 0 with the section at index 0.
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
        name.text = names.texts[i];
        name.origin = {cx(i), y + actorsH + (cardH - actorsH - names.sizes[i].height()) / 2};
        result.labels.append(name);
    }

    for (qsizetype k = 0; k < actors.size(); ++k) {
        // The legend starts beside the cards, so it must be placed before y moves past them.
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
        // Each point of score is worth 22: a 5 sits at base, a 3 at base + 44 and a 1 at base +
        // 88, 24 above the axis.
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
        // These are left edges; with a width of 2.6 the eyes lie evenly about the centre.
        for (const double eyeX : {centreX - 5.1, centreX + 2.5}) {
            MermaidScene::Box eye;
            eye.frame = QRectF(eyeX, cy - 4.2, 2.6, 2.6);
            eye.shape = MermaidScene::Shape::circle;
            eye.isDot = true;
            result.boxes.append(eye);
        }

        MermaidScene::Line mouth;
        // y grows downwards, so a lower middle point makes a smile and a higher one a frown.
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
    // parse() gives none without a task, so last is at least 0 here.
    axis.points = {{left - 4, bottom}, {x(last) + colW + 12, bottom}};
    result.lines.append(axis);
    return std::move(page).fitted();
}

} // namespace MermaidJourney
