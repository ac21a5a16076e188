#pragma once
#include "InterfaceKit/Pickers/ColorWell.h"
#include "InterfaceKit/Shared/Binding.h"
#include "InterfaceKit/Shared/ToolbarControls.h"

#include <QLabel>
#include <QObject>

namespace OrvelKit {

// A 34 × 30 toolbar button with a short label above a colour bar. A click above the bottom strip
// applies the current colour again; a click anywhere on the bottom strip opens a colour chooser,
// the host's own (onOpenPicker) or the desktop's through a nearly invisible colour well. Colours
// picked in the well are written into the binding and reported at once.
class ToolbarColorButton : public QWidget {
public:
    static constexpr QSize buttonSize{34, 30};
    static constexpr double stripHeight = 10;

    // The well's action target; keeps the binding and callbacks the button was made with.
    class Coordinator : public QObject {
    public:
        Coordinator(Binding<QColor> color, ToolbarColorButtonOptions options);
        Binding<QColor> color;
        ToolbarColorButtonOptions options;
        void colorDidChange(ColorWell *sender);
    };

    // A label that lets every click through to the button beneath.
    class ClickThroughTextField : public QLabel {
    public:
        explicit ClickThroughTextField(const QString &text, QWidget *parent = nullptr);
        // The text colour; absent until one is set.
        std::optional<QColor> textColor() const { return m_textColor; }
        void setTextColor(const QColor &colour);

    private:
        std::optional<QColor> m_textColor;
    };

    class ColorButtonView : public QWidget {
    public:
        ColorButtonView(const QString &label, const QFont &labelFont, const QColor &color, bool isHighlightStyle,
                        Coordinator *coordinator, QWidget *parent = nullptr);

        ColorWell *colorWell() const { return m_colorWell; }
        ClickThroughTextField *textLabel() const { return m_textLabel; }
        QWidget *colorBar() const { return m_colorBar; }
        bool isHighlightStyle() const { return m_isHighlightStyle; }
        // The bar's fill; absent before one is set.
        std::optional<QColor> barColor() const;
        // The strip along the bottom edge that opens the chooser.
        QRectF bottomStrip() const;

        void updateColor(const QColor &color, const std::optional<QColor> &displayColor, bool isHighlightStyle);

    protected:
        void mousePressEvent(QMouseEvent *event) override;

    private:
        ColorWell *m_colorWell;
        ClickThroughTextField *m_textLabel;
        QWidget *m_colorBar;
        bool m_isHighlightStyle;
        QPointer<Coordinator> m_coordinator;
    };

    ToolbarColorButton(const QString &label, const QFont &labelFont, Binding<QColor> color, bool isHighlightStyle,
                       ToolbarColorButtonOptions options = {}, QWidget *parent = nullptr);

    // The host's state changed: shows the binding's colour, or `displayColor` when given, in the
    // given style. The callbacks stay those the button was made with.
    void refresh(const std::optional<QColor> &displayColor, bool isHighlightStyle);

    ColorButtonView *view() const { return m_view; }
    Coordinator *coordinator() const { return m_coordinator; }

private:
    QPointer<Coordinator> m_coordinator;
    ColorButtonView *m_view;
};

}
