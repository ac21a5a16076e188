#pragma once

#include "VarneCore/Editing/WritingGoalProgress.h"

#include <QColor>
#include <QRectF>
#include <QWidget>

// A small progress ring for a word goal: the full circle in `track`, the arc from the top,
// clockwise, in `fill` until the goal is reached and in `reached` after.
class QPainter;

class WritingGoalRing : public QWidget
{
public:
    WritingGoalRing(const WritingGoalProgress &progress, double size, const QColor &track, const QColor &fill,
                    const QColor &reached, QWidget *parent = nullptr);

    void setProgress(const WritingGoalProgress &progress);
    const WritingGoalProgress &progress() const { return m_progress; }

    // The larger of size ÷ 7 and 1.5 points.
    static double lineWidth(double size);
    QColor arcColour() const { return m_progress.isReached() ? m_reached : m_fill; }
    // Draws a ring filling the square `frame` (others who draw it inline use this too).
    static void draw(QPainter &painter, const QRectF &frame, const WritingGoalProgress &progress, const QColor &track,
                     const QColor &fill, const QColor &reached);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    WritingGoalProgress m_progress;
    double m_size;
    QColor m_track, m_fill, m_reached;
};
