#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

// A vertical stack of block views with padding (the bottom may be negative, to take back a last
// child's gap), an optional rounded fill or edge behind it and an optional bar at its leading
// edge. Heights follow the width; a child that changes its size re-places the stack.
class TolmBlockStack : public QWidget
{
    Q_OBJECT

public:
    explicit TolmBlockStack(QWidget *parent = nullptr);

    double top = 0, leading = 0, trailing = 0, bottom = 0;
    double spacing = 0;
    std::optional<QColor> fill;
    std::optional<QColor> edge; // 1 point, inside
    double radius = 6;
    std::optional<QColor> bar;  // 3 points wide at the leading edge, 10 points before the children
    static constexpr double barWidth = 3;
    static constexpr double barGap = 10;

    void add(QWidget *child);
    // Source text in the monospaced font on a faint rounded fill, padded 12.
    static TolmBlockStack *codeBox(const QString &code, double fontSize, const QColor &ink, QWidget *parent);
    // Preferred both ways, the height following the width: every view of the page.
    static QSizePolicy heightForWidthPolicy();
    const QList<QWidget *> &children() const { return m_children; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    double contentLeft() const;
    void place();

    QList<QWidget *> m_children;
};
