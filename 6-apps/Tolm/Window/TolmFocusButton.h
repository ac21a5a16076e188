#pragma once
#include "Tolm/Controls/TolmDrawnButton.h"
#include "Tolm/Preferences/TolmTheme.h"

// The square "rays" button that enters and leaves focus mode: accent while on, ink otherwise
// (35 % when disabled), on an ink wash of 12 % while on or 7 % while hovered.
class TolmFocusButton : public TolmDrawnButton
{
    Q_OBJECT
public:
    explicit TolmFocusButton(QWidget *parent = nullptr);
    void setState(bool isOn, TolmTheme theme, bool enabled);
    bool isOn() const { return m_on; }

private:
    bool m_on = false;
    TolmTheme m_theme;
};
