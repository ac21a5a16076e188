/*
 * Places a sequence reading on a plane and returns it as boxes, lines and labels. Column positions
 * are fixed first, because all later steps read them. The events are then walked in order while a
 * running y position moves down the page. A block is remembered when it opens and framed when it
 * closes, since its extent depends on what was added in between. A final pass adds lifelines and
 * headers, measures the whole and shifts it right if something sticks out on the left.
 */
#include "MermaidReading/MermaidSequenceLayout.h"

#include "MermaidReading/MermaidFont.h"
#include "MermaidReading/MermaidText.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace MermaidSequenceLayout {

namespace {

using MermaidSequence::Event;
using MermaidSequence::Side;
using Alignment = MermaidScene::Label::Alignment;

// A block that is still open. The three counts are the sizes of the scene's lists at the moment of
// opening, so whatever lies at or after those indexes when the block closes is its content.
struct Block {
    QString kind;
    QString label;
    double top = 0;
    // The y position and label of each divider, kept until the frame's left and right edges are
    // known.
    QList<std::pair<double, QString>> dividers;
    qsizetype labels = 0;
    qsizetype lines = 0;
    qsizetype boxes = 0;
};

// Good for one build(), which moves the scene out at the end.
class Builder
{
public:
    Builder(const MermaidSequence::Reading &reading, double fontSize)
        : m_reading(reading), m_font(MermaidFont::regular(fontSize)),
          m_small(MermaidFont::regular(std::max(fontSize - 2, 9.0))), m_lineH(MermaidText::lineHeight(m_font)),
          m_headerH(m_lineH + 20)
    {
        for (qsizetype i = 0; i < reading.participants.size(); ++i)
            m_column.insert(reading.participants[i], i);
    }

    MermaidScene build()
    {
        columns();
        // A top margin of 16, the header row, then a gap of 22 before the first event.
        m_y = 16 + m_headerH + 22;
        for (const Event &event : m_reading.events) {
            switch (event.kind) {
            case Event::Kind::note:
                note(event);
                break;
            case Event::Kind::open:
                // The top is taken before y moves on, so the frame starts above the row reserved
                // for its title.
                m_blocks.append({event.blockKind, event.label, m_y, {}, m_scene.labels.size(), m_scene.lines.size(),
                                 m_scene.boxes.size()});
                m_y += m_lineH + 14;
                break;
            case Event::Kind::divider:
                // A divider or a close with no open block is ignored and takes up no height.
                if (!m_blocks.isEmpty()) {
                    m_blocks.last().dividers.append({m_y, event.label});
                    m_y += m_lineH + 14;
                }
                break;
            case Event::Kind::close:
                if (!m_blocks.isEmpty()) {
                    // The block leaves the stack before frame() runs, because frame() reads the
                    // stack size as the number of blocks around this one.
                    const Block block = m_blocks.takeLast();
                    frame(block);
                    m_y += 10;
                }
                break;
            case Event::Kind::message:
                message(event);
                break;
            }
        }
        return finish();
    }

private:
    // Gives -1 with no participants, so callers rely on there being at least one.
    qsizetype last() const { return m_w.size() - 1; }

    void columns()
    {
        const qsizetype count = m_reading.participants.size();
        for (const QString &name : m_reading.participants)
            m_w.append(std::max(80.0, MermaidText::size(m_reading.displayText(name), m_font).width() + 28));
        // The distance between neighbouring centres. Half of both widths plus 30 keeps 30 free
        // between headers: widths of 80 and 200 give 140 + 30 = 170.
        for (qsizetype i = 0; i + 1 < count; ++i)
            m_g.append(std::max(130.0, (m_w[i] + m_w[i + 1]) / 2 + 30));
        for (const Event &event : m_reading.events) {
            if (event.kind != Event::Kind::message)
                continue;
            const double need = MermaidText::size(event.text, m_font).width() + 36;
            const qsizetype i = m_column.value(event.from);
            const qsizetype j = m_column.value(event.to);
            // A message to oneself is drawn to the right of its lifeline, so its text needs room
            // in the gap there. The last column has no such gap, and the need goes into extra
            // scene width instead.
            if (i == j) {
                if (i != last())
                    m_g[i] = std::max(m_g[i], need + 20);
                else
                    m_extra = std::max(m_extra, need);
                continue;
            }
            const qsizetype low = std::min(i, j);
            const qsizetype high = std::max(i, j);
            double span = 0;
            for (qsizetype k = low; k < high; ++k)
                span += m_g[k];
            // The shortfall is shared evenly by the gaps crossed. With two gaps of 130 and a need
            // of 320, both grow by 30 to 160. Gaps do not shrink, so messages handled earlier
            // still fit.
            if (need > span) {
                const double grow = (need - span) / double(high - low);
                for (qsizetype k = low; k < high; ++k)
                    m_g[k] += grow;
            }
        }
        // Puts the left edge of the first header at 16.
        m_x.append(m_w[0] / 2 + 16);
        for (qsizetype i = 0; i + 1 < count; ++i)
            m_x.append(m_x[i] + m_g[i]);
    }

    void note(const Event &event)
    {
        // A note's name list can be empty, as after "over ,", and then there is no column to place
        // it by.
        if (event.over.isEmpty())
            return;
        qsizetype a = m_column.value(event.over.first());
        qsizetype b = a;
        for (const QString &name : event.over) {
            // The names may come in any order, so the outermost columns are searched for.
            a = std::min(a, m_column.value(name));
            b = std::max(b, m_column.value(name));
        }
        const QSizeF text = MermaidText::size(event.text, m_font);
        double width = text.width() + 20;
        double left = 0;
        switch (event.side) {
        case Side::over:
            // The box reaches at least 30 beyond the outer lifelines. With short text and columns
            // at 100 and 300 it is 260 wide and starts at 70.
            width = std::max(text.width() + 20, m_x[b] - m_x[a] + 60);
            left = (m_x[a] + m_x[b]) / 2 - width / 2;
            break;
        case Side::left:
            // This can fall left of the margin, or even below zero; finish() moves the whole scene
            // to make up for it.
            left = m_x[a] - 12 - width;
            break;
        case Side::right:
            left = m_x[b] + 12;
            break;
        }
        const double height = text.height() + 12;
        MermaidScene::Box box;
        box.frame = QRectF(left, m_y, width, height);
        box.shape = MermaidScene::Shape::rectangle;
        box.label = event.text;
        m_scene.boxes.append(box);
        m_y += height + 16;
    }

    void message(const Event &event)
    {
        const qsizetype i = m_column.value(event.from);
        const qsizetype j = m_column.value(event.to);
        const double th = MermaidText::size(event.text, m_font).height();
        MermaidScene::Label label;
        label.text = event.text;
        MermaidScene::Line line;
        line.dashed = event.dashed;
        line.arrowAtEnd = event.mark.has_value();
        line.endMark = event.mark.value_or(MermaidScene::Line::EndMark());
        QPointF badgeAt;
        // The text's top is at the current y and the arrow runs 4 below its bottom.
        const double ly = m_y + th + 4;
        if (i != j) {
            label.origin = {(m_x[i] + m_x[j]) / 2, m_y};
            // The tip stops 2 short of the target lifeline, on the side the message comes from.
            line.points = {{m_x[i], ly}, {i < j ? m_x[j] - 2 : m_x[j] + 2, ly}};
            badgeAt = {m_x[i], ly};
            m_y = ly + 22;
        } else {
            const double x = m_x[i];
            label.origin = {x + 10, m_y};
            label.alignment = Alignment::left;
            // The loop goes 34 out, 18 down and back to 4 from the lifeline. The next row starts
            // 38 below the first stroke, which leaves 20 under the loop.
            line.points = {{x, ly}, {x + 34, ly}, {x + 34, ly + 18}, {x + 4, ly + 18}};
            badgeAt = {x, ly};
            m_y = ly + 38;
        }
        addLabel(label);
        m_scene.lines.append(line);
        badge(event.number, badgeAt);
    }

    void badge(const std::optional<QString> &text, QPointF at)
    {
        if (!text)
            return;
        const QSizeF size = MermaidText::size(*text, m_small);
        const double bh = std::max(size.height(), 16.0);
        // The width is never less than the height, so a short number gets a round disc and a long
        // one a wider shape. Text of 20 by 14 gives 28 by 16.
        const double bw = std::max(bh, size.width() + 8);
        MermaidScene::Box disc;
        disc.frame = QRectF(at.x() - bw / 2, at.y() - bh / 2, bw, bh);
        disc.shape = MermaidScene::Shape::circle;
        disc.isDot = true;
        m_scene.boxes.append(disc);
        MermaidScene::Label number;
        number.text = *text;
        number.origin = {at.x(), at.y() - size.height() / 2};
        number.small = true;
        number.inverse = true;
        addLabel(number);
    }

    // Frames measure every label made inside them (in the regular font, even a small one);
    // measuring once keeps deep nesting cheap.
    void addLabel(const MermaidScene::Label &label)
    {
        // Both lists must grow together, as frame() uses one index for the two. Labels therefore
        // have to be added through here.
        m_scene.labels.append(label);
        m_labelWidths.append(MermaidText::size(label.text, m_font).width());
    }

    void frame(const Block &block)
    {
        // The outermost block has depth 0 and starts 4 outside the headers; a level further in
        // starts 8 narrower on both sides. This is the smallest extent, which the content below
        // may widen.
        const double depth = double(m_blocks.size());
        double left = m_x[0] - m_w[0] / 2 + 8 * depth - 4;
        double right = m_x[last()] + m_w[last()] / 2 - 8 * depth + 4;
        for (qsizetype k = block.labels; k < m_scene.labels.size(); ++k) {
            const MermaidScene::Label &label = m_scene.labels[k];
            const double width = m_labelWidths[k];
            double start = label.origin.x() - width / 2;
            if (label.alignment == Alignment::left)
                start = label.origin.x();
            right = std::max(right, start + width + 10);
            left = std::min(left, start - 10);
        }
        for (qsizetype k = block.lines; k < m_scene.lines.size(); ++k) {
            for (const QPointF &p : m_scene.lines[k].points) {
                right = std::max(right, p.x() + 10);
                left = std::min(left, p.x() - 10);
            }
        }
        // Inner blocks close first, so their frames are already in this list and the outer frame
        // clears them by 10.
        for (qsizetype k = block.boxes; k < m_scene.boxes.size(); ++k) {
            left = std::min(left, m_scene.boxes[k].frame.left() - 10);
            right = std::max(right, m_scene.boxes[k].frame.right() + 10);
        }

        QString title;
        if (block.kind != u"rect")
            title = block.label.isEmpty() ? block.kind : block.kind + u"  "_qs + block.label;
        MermaidScene::Box box;
        box.frame = QRectF(left, block.top, right - left, m_y - block.top);
        box.shape = MermaidScene::Shape::rectangle;
        box.label = title;
        box.isGroup = true;
        m_scene.boxes.append(box);

        // Drawn after the edges are final. These rules and labels do not widen their own frame,
        // but blocks further out do count them.
        for (const auto &[dy, text] : block.dividers) {
            MermaidScene::Line rule;
            rule.points = {{left, dy}, {right, dy}};
            rule.dashed = true;
            rule.arrowAtEnd = false;
            m_scene.lines.append(rule);
            if (!text.isEmpty()) {
                MermaidScene::Label label;
                label.text = u'[' + text + u']';
                label.origin = {(left + right) / 2, dy + 4};
                label.secondary = true;
                addLabel(label);
            }
        }
    }

    MermaidScene finish()
    {
        const double yEnd = m_y + 6;
        QList<MermaidScene::Line> lifelines;
        for (qsizetype i = m_x.size() - 1; i >= 0; --i) {
            MermaidScene::Line lifeline;
            lifeline.points = {{m_x[i], 16 + m_headerH}, {m_x[i], yEnd}};
            lifeline.dashed = true;
            lifeline.arrowAtEnd = false;
            lifelines.append(lifeline);
        }
        // Lifelines go ahead of the other lines. This shifts the line indexes that open blocks
        // remember, so it must wait until no more frames are made.
        m_scene.lines = lifelines + m_scene.lines;
        for (qsizetype i = 0; i < m_x.size(); ++i) {
            MermaidScene::Box header;
            header.frame = QRectF(m_x[i] - m_w[i] / 2, 16, m_w[i], m_headerH);
            header.shape = MermaidScene::Shape::rounded;
            header.label = m_reading.displayText(m_reading.participants[i]);
            m_scene.boxes.append(header);
            // The first append stored a copy, so moving the header now affects just the second
            // one, at the foot of the lifelines.
            header.frame.moveTop(yEnd);
            m_scene.boxes.append(header);
        }

        double width = m_x[last()] + m_w[last()] / 2 + 16 + m_extra;
        double leftmost = 16;
        for (const MermaidScene::Box &box : m_scene.boxes) {
            width = std::max(width, box.frame.right() + 16);
            leftmost = std::min(leftmost, box.frame.left());
        }
        // A block's title and a divider's label may be wider than their frame: they count too.
        const MermaidFont titleFont = MermaidFont::bold(m_font.pointSize);
        for (const MermaidScene::Box &box : m_scene.boxes) {
            if (box.isGroup && !box.label.isEmpty())
                width = std::max(width, box.frame.left() + 8 + MermaidText::size(box.label, titleFont).width() + 16);
        }
        // Measured anew in the font the label is drawn in; the stored widths are for the regular
        // font and would be off for small or bold text.
        for (const MermaidScene::Label &label : m_scene.labels) {
            const double labelWidth =
                MermaidText::size(label.text, label.small ? m_small : MermaidFont{m_font.pointSize, label.bold}).width();
            const double start = label.alignment == Alignment::left ? label.origin.x()
                                 : label.alignment == Alignment::right ? label.origin.x() - labelWidth
                                                                        : label.origin.x() - labelWidth / 2;
            width = std::max(width, start + labelWidth + 16);
            leftmost = std::min(leftmost, start);
        }
        // If the leftmost edge is at -24, everything moves right by 40 and the width grows by the
        // same amount.
        if (leftmost < 16) {
            const double shift = 16 - leftmost;
            for (MermaidScene::Box &box : m_scene.boxes)
                box.frame.translate(shift, 0);
            for (MermaidScene::Line &line : m_scene.lines) {
                for (QPointF &p : line.points)
                    p.rx() += shift;
            }
            for (MermaidScene::Label &label : m_scene.labels)
                label.origin.rx() += shift;
            width += shift;
        }
        // The lower headers start at yEnd, so the height is their own height below it plus a
        // margin of 16.
        m_scene.size = {std::ceil(width), std::ceil(m_headerH + yEnd + 16)};
        return std::move(m_scene);
    }

    // Held by reference, so the reading must outlive the builder.
    const MermaidSequence::Reading &m_reading;
    const MermaidFont m_font;
    const MermaidFont m_small;
    // Members are initialised in the order of declaration: this needs m_font, and m_headerH needs
    // this.
    const double m_lineH;
    const double m_headerH;
    QHash<QString, qsizetype> m_column;
    QList<double> m_w;
    // Entry i is the distance from centre i to centre i + 1, so there is one fewer than there are
    // columns.
    QList<double> m_g;
    QList<double> m_x;
    double m_extra = 0;
    double m_y = 0;
    QList<Block> m_blocks;
    MermaidScene m_scene;
    QList<double> m_labelWidths;
};

} // namespace

MermaidScene scene(const MermaidSequence::Reading &reading, double fontSize)
{
    return Builder(reading, fontSize).build();
}

} // namespace MermaidSequenceLayout
