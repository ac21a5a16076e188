/*
 * Paints word-goal progress as a ring and repeats it as text for assistive tools. The widget holds
 * the state and sizes itself once, while the static draw() does the painting from its arguments
 * alone, so other painters can share it.
 */
#include "VarneEditorKit/WritingAids/WritingGoalRing.h"

#include <QPainter>
#include <QPainterPath>

WritingGoalRing::WritingGoalRing(const WritingGoalProgress &progress, double size, const QColor &track,
                                 const QColor &fill, const QColor &reached, QWidget *parent)
    : QWidget(parent), m_progress(progress), m_size(size), m_track(track), m_fill(fill), m_reached(reached)
{
    setFixedSize(sizeHint());
    setAccessibleName(QStringLiteral("Writing goal"));
    setAccessibleDescription(progress.label());
}

void WritingGoalRing::setProgress(const WritingGoalProgress &progress)
{
    // Equal progress returns early and saves a repaint.
    if (progress == m_progress)
        return;
    m_progress = progress;
    setAccessibleDescription(progress.label());
    update();
}

// A size of 14 gives a stroke of 2; below 10.5 the minimum of 1.5 takes over.
double WritingGoalRing::lineWidth(double size) { return std::max(size / 7, 1.5); }

QSize WritingGoalRing::sizeHint() const { return QSize(int(std::ceil(m_size)), int(std::ceil(m_size))); }

void WritingGoalRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The widget is rounded up to whole pixels, so a size of 14.5 sits in 15 with a margin of 0.25
    // on each side.
    draw(painter, QRectF((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size), m_progress, m_track, m_fill,
         m_reached);
}

void WritingGoalRing::draw(QPainter &painter, const QRectF &frame, const WritingGoalProgress &progress,
                           const QColor &track, const QColor &fill, const QColor &reached)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // For a frame of 14 the stroke is 2 and the circle's diameter 12, which keeps the outer edge
    // inside the frame.
    const double width = lineWidth(frame.width());
    // The stroke is centred on the circle that fills the frame.
    const QRectF circle = frame.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPen pen(track, width, Qt::SolidLine, Qt::FlatCap);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.drawEllipse(circle);
    const double fraction = progress.fraction();
    // The arc starts at the top, 90 degrees, and its negative span runs clockwise: a fraction of
    // 0.25 spans -1440, a quarter turn. At zero just the track is drawn.
    if (fraction > 0) {
        pen.setColor(progress.isReached() ? reached : fill);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt's angles run anticlockwise from three o'clock in sixteenths of a degree.
        painter.drawArc(circle, 90 * 16, -int(std::round(fraction * 360 * 16)));
    }
    painter.restore();
}
