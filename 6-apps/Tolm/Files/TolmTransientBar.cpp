/*
 * Fixes the symbol and leaves the rest to TolmBarRow.
 */
#include "Tolm/Files/TolmTransientBar.h"

TolmTransientBar::TolmTransientBar(QWidget *parent)
    : TolmBarRow(QStringLiteral("arrow.triangle.2.circlepath"), parent)
{
}
