#pragma once

#include <QPointer>
#include <QRectF>

#include <optional>

class EditorTextEdit;
class QVariantAnimation;

// Typewriter mode's scrolling: the caret's line stays at the middle of the view, the top inset
// raised to about half the visible height so that even the first line can get there. Each call
// lays out and measures the caret's line only.
class EditorTypewriter
{
public:
    EditorTypewriter() = default;
    ~EditorTypewriter();
    EditorTypewriter(const EditorTypewriter &) = delete;
    EditorTypewriter &operator=(const EditorTypewriter &) = delete;

    // Seconds of the glide; 0 or less scrolls at once.
    static double glideDuration;
    // Replaces the reduced-motion setting when set.
    static std::optional<bool> reduceMotionOverride;

    // Raises the top inset (when asked) and scrolls the caret line's middle to the view's middle.
    void centre(EditorTextEdit &view, double minimumInset, bool animated, bool raisesTopInset = true);
    // The caret's line fragment in container coordinates; the extra line after a final line
    // break for a caret there.
    static QRectF caretLineRect(const EditorTextEdit &view);
    // Gives a raised top inset back.
    static void reset(EditorTextEdit &view, double minimumInset);

    std::optional<double> glideTarget() const { return m_glideTarget; }

private:
    void scrollNow(EditorTextEdit &view, int target);

    std::optional<double> m_glideTarget;
    QPointer<QVariantAnimation> m_glide;
};
