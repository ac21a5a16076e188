#pragma once

#include <QColor>
#include <QWidget>

// A rounded rectangle of one colour filling the widget, behind its content: the welcome window's
// cards, the panels' hairlines and stepper capsules.
class TolmRoundedFill : public QWidget
{
public:
    TolmRoundedFill(QColor fill, double radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_fill;
    double m_radius;
};
