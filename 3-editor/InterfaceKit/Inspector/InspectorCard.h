#pragma once
#include "Themes/Animation.h"
#include "Themes/Color.h"

#include <QWidget>

#include <functional>

namespace OrvelKit {

// The inspector card's lengths, in points at scale 1.
namespace InspectorCardMetrics {
inline constexpr double columnWidth = 288;
inline constexpr double cardWidth = 280;
inline constexpr double trailingInset = 8;
inline constexpr double bottomInset = 8;
inline constexpr double topInset = 1;
inline constexpr double cornerRadius = 12;
inline constexpr double contentPadding = 12;
inline constexpr double blockSpacing = 14;
inline constexpr double hairlineWidth = 0.5;
inline constexpr double sectionHeaderHeight = 19;
inline constexpr double chevronPointSize = 8.5;
inline constexpr double chevronBox = 16;
inline constexpr double headerToBox = 6;
inline constexpr double rowHeight = 34;
inline constexpr double shadowY = 4;
inline constexpr double shadowRadius = 8;
inline constexpr double shadowOpacity = 0.06;
Color fill();
Color ring();
// How a host brings a card in and out: from the trailing edge, fading.
Transition transition();
}

// A host's inspector content on a floating card of fixed width that fills the height it is given.
class InspectorCard : public QWidget {
public:
    InspectorCard(double scale, const std::function<QWidget *()> &content, QWidget *parent = nullptr);

    double scale() const { return m_scale; }
    QWidget *content() const { return m_content; }
    // The card's rectangle, without its outer insets.
    QRect cardRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    double m_scale;
    QWidget *m_surface;
    QWidget *m_content;
    QWidget *m_ring;
};

// Inspector rows in a faintly tinted rounded box, hairlines between them.
class InspectorGroupBox : public QWidget {
public:
    static constexpr double cornerRadius = 10;
    static constexpr double sidePadding = 10;

    explicit InspectorGroupBox(QWidget *parent = nullptr);
    void addRow(QWidget *row);
    // The dividers' rectangles, one under each row but the last.
    QList<QRect> dividerRects() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<QWidget *> rows() const;
};

// A label on the leading side and a control on the trailing side, at least a row tall.
class InspectorRow : public QWidget {
public:
    InspectorRow(const QString &label, const std::function<QWidget *()> &control, QWidget *parent = nullptr);
    QWidget *labelView() const { return m_label; }
    QWidget *control() const { return m_control; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void fitLabel();

    QString m_text;
    QWidget *m_label;
    QWidget *m_control;
};

}
