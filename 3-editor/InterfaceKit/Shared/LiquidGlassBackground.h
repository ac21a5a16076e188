#pragma once
#include <QWidget>

// The platform's visual-effect background, drawn here as a plain translucent fill of the
// window colour (the desktop offers no blur behind windows).
class LiquidGlassView : public QWidget
{
    Q_OBJECT
public:
    enum class Material {
        titlebar, selection, menu, popover, sidebar, headerView, sheet, windowBackground, hudWindow,
        fullScreenUI, toolTip, contentBackground, underWindowBackground, underPageBackground
    };
    enum class BlendingMode { behindWindow, withinWindow };
    enum class State { followsWindowActiveState, active, inactive };

    explicit LiquidGlassView(QWidget *parent = nullptr);

    Material material() const { return m_material; }
    void setMaterial(Material material);
    BlendingMode blendingMode() const { return m_blendingMode; }
    void setBlendingMode(BlendingMode mode);
    State state() const { return m_state; }
    void setState(State state) { m_state = state; }
    bool isEmphasized() const { return m_emphasized; }
    void setEmphasized(bool emphasized) { m_emphasized = emphasized; }

    // The fill drawn for the current appearance.
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Material m_material = Material::windowBackground;
    BlendingMode m_blendingMode = BlendingMode::behindWindow;
    State m_state = State::followsWindowActiveState;
    bool m_emphasized = false;
};

// The background as a value: makes its view once and updates it in place afterwards.
struct LiquidGlassBackground
{
    LiquidGlassView::Material material;
    LiquidGlassView::BlendingMode blendingMode;

    // A new view: material and blending from the fields, following the window's active state,
    // emphasized.
    LiquidGlassView *makeView(QWidget *parent) const;
    // Material and blending again; state and emphasis stay as made.
    void updateView(LiquidGlassView *view) const;
};
