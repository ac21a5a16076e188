#pragma once
#include "Themes/Color.h"
#include "UIComponents/KeyboardAccess.h"
#include "InterfaceKit/Pickers/ToolbarPopUpChrome.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace OrvelKit {

// Text segments on a tinted track with a raised pill under the selected one; works by position.
// To assistive technology it is a picker of radio buttons. From the keyboard the arrows move
// the focus ring from segment to segment and Space or Return selects the ringed one.
class MockSegmentedControlBase : public QWidget, public SegmentedAccess {
public:
    static constexpr double trackPadding = 2;
    static constexpr double trackRadius = 8;
    static constexpr double pillRadius = 6;
    static constexpr double verticalPadding = 3;
    static constexpr double fontSize = 12;
    static Color trackFill();
    static Color pillFill();

    MockSegmentedControlBase(const QString &label, bool fitted, double scale, QWidget *parent);

    bool fitted() const { return m_fitted; }
    double scale() const { return m_scale; }
    // A segment's rectangle, its title's font and whether it shows the pill.
    QRectF segmentRect(int index) const override;
    QFont titleFont(int index) const;
    bool isSelected(int index) const override;
    QSize sizeHint() const override;
    int segmentCount() const override { return count(); }
    QString segmentTitle(int index) const override { return titleAt(index); }

protected:
    virtual int count() const = 0;
    virtual QString titleAt(int index) const = 0;
    virtual bool selectedAt(int index) const = 0;
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    double titleWidth(int index) const;
    double sidePadding() const { return m_fitted ? 10 * m_scale : 0; }
    // The least room beside each title of a stretched segment, × scale.
    static constexpr double stretchedAir = 6;

    bool m_fitted;
    double m_scale;
};

template <typename Value>
class MockSegmentedControl : public MockSegmentedControlBase {
public:
    MockSegmentedControl(const QString &label, std::function<Value()> get, std::function<void(const Value &)> set,
                         QList<std::pair<Value, QString>> items, bool fitted, double scale, QWidget *parent = nullptr)
        : MockSegmentedControlBase(label, fitted, scale, parent), items(std::move(items)), m_get(std::move(get)),
          m_set(std::move(set))
    {
    }
    const QList<std::pair<Value, QString>> items;

protected:
    int count() const override { return int(items.size()); }
    QString titleAt(int index) const override { return items[index].second; }
    bool selectedAt(int index) const override { return items[index].first == m_get(); }
    void select(int index) override
    {
        m_set(items[index].first);
        update();
    }

private:
    std::function<Value()> m_get;
    std::function<void(const Value &)> m_set;
};

// A narrow up-and-down chevron glyph: its upper half increments, its lower half decrements. To
// assistive technology it is one adjustable element; the Up and Down keys step it.
class MockStepperGlyph : public QWidget {
public:
    MockStepperGlyph(const QString &label, double scale, std::function<void()> increment,
                     std::function<void()> decrement, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The two chevrons: three points each, the apex in the middle.
    std::pair<std::array<QPointF, 3>, std::array<QPointF, 3>> chevrons() const;
    void increment() const;
    void decrement() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double m_scale;
    std::function<void()> m_increment;
    std::function<void()> m_decrement;
};

}
