#pragma once

#include "VarneEditorKit/WritingView/MarkdownWritingStyle.h"

#include "Platform/FontPoints.h"

// The plain writing style the writing view's tests start from: DejaVu Sans, a 700-point column.
inline MarkdownWritingStyle testWritingStyle(double bodySize = 15)
{
    MarkdownWritingStyle style;
    style.pageColor = Qt::white;
    style.textColor = Qt::black;
    style.secondaryColor = Qt::gray;
    style.tertiaryColor = Qt::lightGray;
    style.quaternaryColor = Qt::lightGray;
    style.accentColor = Qt::blue;
    style.bodyFont = FontPoints::make(QStringLiteral("DejaVu Sans"), bodySize);
    style.lineSpacing = 4;
    style.measure = 700;
    style.horizontalMargin = 40;
    style.topInset = 20;
    style.bottomInset = 30;
    return style;
}
