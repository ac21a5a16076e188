#pragma once
#include "InterfaceKit/Settings/ItemListLayout.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;

// The settings-window controls: drawn as a whole at a host-given scale.
namespace OrvelKit {

// The two factors of the settings-window controls: lengths and font sizes.
struct OrvelSettingsScale {
    double metric;
    double type;
    static const OrvelSettingsScale unscaled;
    friend bool operator==(const OrvelSettingsScale &, const OrvelSettingsScale &) = default;
};
inline constexpr OrvelSettingsScale OrvelSettingsScale::unscaled{1, 1};

// Sets the scale on a widget; every control inside it reads the nearest one.
void setOrvelSettingsScale(QWidget *widget, OrvelSettingsScale scale);
// The scale set on the widget or its nearest ancestor; unscaled where none is set.
OrvelSettingsScale orvelSettingsScale(const QWidget *widget);

// A settings pane of fixed width, as tall as its first item wants at that width, capped.
class OrvelSettingsPaneSizer : public ItemListLayout {
public:
    OrvelSettingsPaneSizer(double width, double maxHeight, QWidget *parent = nullptr);

    double width;
    double maxHeight;

    static double height(double wanted, double maxHeight);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    void setGeometry(const QRect &rect) override;
};

// Tiles side by side, wrapped onto further rows when the width runs out; rows leading-aligned.
class OrvelSettingsTileRow : public ItemListLayout {
public:
    OrvelSettingsTileRow(double spacing, double lineSpacing, QWidget *parent = nullptr);

    double spacing;
    double lineSpacing;

    struct Placed {
        int index;
        QSize size;
    };
    using Plan = QList<QList<Placed>>;
    // The rows of the visible items at width `width` (infinity: one row).
    Plan rows(double width) const;
    // The size the row takes when offered `width` (none: unbounded).
    QSizeF sizeThatFits(std::optional<double> width) const;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
};

// A captioned picture tile; the chosen one is ringed in the accent colour.
class OrvelSettingsTile : public QAbstractButton {
public:
    OrvelSettingsTile(const QString &label, bool selected, std::optional<QString> help,
                      std::function<void()> action, const std::function<QWidget *()> &picture,
                      QWidget *parent = nullptr);
    ~OrvelSettingsTile() override;

    QString label() const { return m_label; }
    bool selected() const { return m_selected; }
    QWidget *picture() const { return m_picture; }
    QLabel *caption() const { return m_caption; }
    // The ring's rectangle in the tile's coordinates (it may reach outside the tile).
    QRectF ringRect() const;
    double ringOpacity() const { return m_selected ? 1 : 0; }
    // The widget the ring is drawn on: the nearest ancestor that holds it whole.
    QWidget *ringHost() const { return m_ring ? m_ring->parentWidget() : nullptr; }

protected:
    void paintEvent(QPaintEvent *) override {}
    void nextCheckState() override {}
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyScale();
    void placeRing();

    QString m_label;
    bool m_selected;
    QWidget *m_picture = nullptr;
    QWidget *m_pictureFrame = nullptr;
    QLabel *m_caption = nullptr;
    QPointer<QWidget> m_ring;
    QList<QPointer<QWidget>> m_watched;
    OrvelSettingsScale m_scale{1, 1};
};

// The miniature of an appearance choice: a desktop with a window's corner on it.
class OrvelSettingsThemePicture : public QWidget {
public:
    enum class Kind { automatic, light, dark };
    explicit OrvelSettingsThemePicture(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *event) override;

private:
    Kind m_kind;
};

// Draws text with every digit in a cell as wide as the widest digit, so that values of equal
// length keep their width; answers the width taken.
double monospacedDigitsWidth(const QFont &font, const QString &text);
void drawMonospacedDigits(QPainter &painter, const QRectF &rect, const QString &text);

// A pill that shows a host-formatted value between a step-down and a step-up chevron.
class OrvelSettingsStepperPill : public QWidget {
public:
    OrvelSettingsStepperPill(const QString &value, bool canDecrease, bool canIncrease, const QString &decreaseLabel,
                             const QString &increaseLabel, std::function<void()> decrease,
                             std::function<void()> increase, QWidget *parent = nullptr);

    // Shows a new value in place, so the chevron the writer pressed keeps the focus.
    void setValue(const QString &value, bool canDecrease, bool canIncrease);
    QString value() const;

    QAbstractButton *decreaseButton() const { return m_decrease; }
    QAbstractButton *increaseButton() const { return m_increase; }
    QWidget *valueView() const { return m_value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *event) override;

private:
    void applyScale();

    QAbstractButton *m_decrease;
    QAbstractButton *m_increase;
    QWidget *m_value;
};

}
