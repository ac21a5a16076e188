#pragma once

#include "VarneEditorKit/EditorCaretStyle.h"

#include <QColor>

#include <functional>
#include <optional>

class Clock;
class EditorTextEdit;
class QPainter;

// A text edit's caret drawn in an EditorCaretStyle. The layout draws it while the platform's blink
// shows the caret; in the platform's hidden phase the view's paint calls paintOutsidePlatformPhase,
// which draws it when the style keeps it visible (blink off, the smooth pulse). Without a style
// the platform's caret is drawn unchanged.
class EditorStyledCaret
{
public:
    // The blink's phase reads `clock` (the system's when none).
    explicit EditorStyledCaret(EditorTextEdit &view, const Clock *clock = nullptr);
    EditorStyledCaret(const EditorStyledCaret &) = delete;
    EditorStyledCaret &operator=(const EditorStyledCaret &) = delete;

    // The caret's colour (none: the palette's text colour) and the page's, in which a block caret
    // redraws the character it covers.
    std::function<QColor()> colour;
    std::function<QColor()> pageColour;

    const std::optional<EditorCaretStyle::Style> &style() const { return m_style; }
    // A new style (none: the platform's caret); the caret is redrawn.
    void setStyle(const std::optional<EditorCaretStyle::Style> &style);

    // Around the view's paint: beginPaint before the platform paints, then the rest; `shows` says
    // whether the view shows a caret at all (focused, editable, not composing).
    void beginPaint() { m_drawnByLayout = false; }
    void paintOutsidePlatformPhase(QPainter &painter, bool shows);

    EditorCaretBlinker &blinker() { return m_blinker; }

private:
    QColor caretColour() const;

    EditorTextEdit &m_view;
    std::optional<EditorCaretStyle::Style> m_style;
    EditorCaretBlinker m_blinker;
    bool m_drawnByLayout = false;
};
