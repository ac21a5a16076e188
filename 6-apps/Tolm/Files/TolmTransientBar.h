#pragma once
#include "Tolm/Files/TolmBarRow.h"

// A short-lived notice above the page ("Changed on disk by another app. Reloaded."); the window
// decides how long it stays.
class TolmTransientBar : public TolmBarRow
{
    Q_OBJECT
public:
    explicit TolmTransientBar(QWidget *parent = nullptr);
};
