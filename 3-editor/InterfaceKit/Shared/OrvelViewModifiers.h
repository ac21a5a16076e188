#pragma once
#include "InterfaceKit/Shared/LiquidGlassBackground.h"

#include <QWidget>

// The shared design's view looks, applied to widgets.
namespace OrvelTheme {

// Small upper-case label: labelFont, kerning labelTracking, textSecondary.
void orvelLabelStyle(QWidget *view);
// A 1-point hairline of dividerColor along one edge, kept along it as the view resizes.
QWidget *orvelDivider(QWidget *view, Qt::Edge edge);
// Shrinks the view about its centre to 0.97 while pressed, animating each change over
// pressAnimDuration with an ease-in-out curve.
void pressRecess(QWidget *view, bool pressed);
// The view's scale from pressRecess right now (1 when never pressed).
double pressRecessScale(const QWidget *view);
// Places (or updates in place) the translucent background behind the view's contents.
LiquidGlassView *liquidGlass(QWidget *view, LiquidGlassView::Material material,
                             LiquidGlassView::BlendingMode blendingMode);

}

// A document's title: the system font at 30 points, semibold, tracking −0.66, textPrimary.
void varneDocumentTitleStyle(QWidget *view);
// A document's path: the monospaced system font at 11 points, textSecondary.
void varneDocumentPathStyle(QWidget *view);
