#pragma once
#include "InterfaceKit/Shared/LiquidGlassBackground.h"

namespace OrvelKit {

// The visual-effect view on this desktop, which has no blur behind or within windows: the
// material's window colour, filled opaque. Made with a parent, it fills the parent and stays
// behind the parent's other children.
class VisualEffectView : public LiquidGlassView {
    Q_OBJECT
public:
    explicit VisualEffectView(QWidget *parent = nullptr);
    QColor opaqueFill() const;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// A background of the platform's material behind a host's content; made once, then updated in
// place with the values of the moment.
struct VisualEffectBackground {
    LiquidGlassView::Material material;
    LiquidGlassView::BlendingMode blendingMode;
    LiquidGlassView::State state;

    // A new view with the three values applied, emphasized.
    VisualEffectView *makeView(QWidget *parent) const;
    // The three values again; emphasis stays as it was made.
    void updateView(VisualEffectView *view) const;

    friend bool operator==(const VisualEffectBackground &, const VisualEffectBackground &) = default;
};

}
