#pragma once
#include "Tolm/Controls/TolmBinding.h"
#include "Tolm/Preferences/TolmTheme.h"

#include <QString>
#include <functional>

class QLabel;
class QWidget;
class TolmDrawnButton;

// The rows the drop-down panels are built from, coloured from one theme's palette: an upper-case
// title, a hairline, a toggle row with the drawn switch, a stepper row with chevron buttons.
struct TolmPanelRows
{
    TolmTheme theme;

    QWidget *title(const QString &text) const;
    QWidget *hairline() const;
    QWidget *toggleRow(const QString &title, TolmBinding<bool> isOn, bool enabled = true) const;
    QWidget *drawnStepperRow(const QString &title, const QString &value, bool canDecrease, bool canIncrease,
                             std::function<void()> decrease, std::function<void()> increase) const;
    TolmDrawnButton *chevron(const QString &symbol, const QString &label, bool enabled,
                             std::function<void()> action) const;
};
