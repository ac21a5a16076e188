#pragma once
#include "Tolm/Controls/TolmDrawnButton.h"
#include "Tolm/Preferences/TolmTheme.h"

// The small rounded label naming the page theme with a swatch of its page colour; as a button it
// opens the page panel. Its width follows its label.
class TolmAppearanceChip : public TolmDrawnButton
{
    Q_OBJECT
public:
    explicit TolmAppearanceChip(QWidget *parent = nullptr);
    void setChip(const QString &label, TolmTheme theme);
    QString label() const { return m_label; }

private:
    QString m_label;
    TolmTheme m_theme;
};
