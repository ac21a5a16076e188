#pragma once
#include "Tolm/Controls/TolmBinding.h"
#include "Tolm/Preferences/TolmMeasure.h"
#include "Tolm/Preferences/TolmTheme.h"

#include <QWidget>
#include <optional>

// The page panel: theme swatches, type size and line width steppers, and the dimming and
// typewriter switches. Every change takes effect at once through the bindings; the popover
// rebuilds itself from them whenever a setting changes. Without `dimOthers` and `typewriter`
// the two rows are bound to "tolm.focusMode" and "tolm.typewriterMode".
class TolmPagePopover : public QWidget
{
    Q_OBJECT
public:
    struct Bindings
    {
        TolmBinding<TolmTheme> theme;
        TolmBinding<double> fontSize;
        TolmBinding<TolmMeasure> measureWidth;
        std::optional<TolmBinding<bool>> dimOthers;
        std::optional<TolmBinding<bool>> typewriter;
    };

    explicit TolmPagePopover(Bindings bindings, QWidget *parent = nullptr);

    // The popover in its drawn card, as the drop-down panel shows it.
    static QWidget *inCard(Bindings bindings);

    // How tall a swatch draws the chosen caret, and where its top left stands in the swatch.
    static constexpr double caretHeight = 8;
    static QPointF caretOrigin(const QRectF &swatch) { return {swatch.center().x() - 18 + 6, 21}; }

    // The size text: the size rounded half away from zero ("15").
    static QString sizeLabel(double size);
    static QString measureLabel(TolmMeasure measure);
    // Stepping the line width by -1 or +1 within narrow...full.
    static TolmMeasure steppedMeasure(TolmMeasure measure, int by);

    void rebuild();
    // A change of the settings is still to be shown (the rebuild waits for the next turn).
    bool isRebuildPending() const { return m_rebuildPending; }

private:
    void scheduleRebuild();
    Bindings m_bindings;
    bool m_rebuildPending = false;
};
