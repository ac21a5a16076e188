#pragma once

#include <QColor>
#include <QWidget>

// The disclosure of a details block: the summary with a triangle, and the content while
// expanded. The state is the view's own and starts from the block's.
class TolmDetailsDisclosure : public QWidget
{
    Q_OBJECT

public:
    TolmDetailsDisclosure(bool isExpanded, QWidget *label, QWidget *content, QWidget *parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setTriangleColour(const QColor &colour)
    {
        m_triangle = colour;
        update();
    }
    QWidget *label() const { return m_label; }
    QWidget *content() const { return m_content; }

    static constexpr double triangleWidth = 18;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void place();

    bool m_expanded;
    QWidget *m_label;
    QWidget *m_content;
    QColor m_triangle;
};
