#pragma once

#include "Tolm/Preferences/TolmCaret.h"
#include "Tolm/Preferences/TolmTheme.h"

#include "Themes/Appearance.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class TolmTextView;
struct TolmEditorInputs;

// The editor's services (find, writing aids, table chrome, gutter, caret styles, focus dimming,
// typewriter scrolling), installed at launch (TolmApp) and by the first document window (table
// chrome), and copied by every new editor. Kept as hooks so the editor's tests run it bare or with
// the services they name; an empty hook does nothing.
struct TolmEditorHooks
{
    // Find bar: connects the window's find session to the text view; matches are painted in
    // `accent`.
    std::function<void(TolmTextView &view, const QColor &accent)> bindFind;

    // Writing aids: attached once to the text view, then kept in step.
    std::function<void(TolmTextView &view)> attachWritingAids;
    // Document key, readability callback and editing state from the inputs, on every update.
    std::function<void(const TolmEditorInputs &inputs)> updateWritingAids;
    std::function<void()> writingAidsTextDidChange;
    std::function<void()> writingAidsSelectionDidChange;
    // New colours for a theme and appearance; the marks repaint.
    std::function<void(TolmTheme theme, Appearance appearance)> writingAidsPalette;
    std::function<void()> writingAidsRepaint;

    // Table chrome: the overlay installed on the text view once.
    std::function<void(TolmTextView &view)> installTableChrome;

    // Line-number gutter: a child of the text view, told the whole text, measured for its widest
    // number, coloured by the palette.
    std::function<QWidget *(TolmTextView &view)> makeGutter;
    std::function<void(QWidget &gutter, const QString &text)> gutterTextDidChange;
    std::function<double(QWidget &gutter)> gutterRequiredWidth;
    std::function<void(QWidget &gutter, const QColor &numbers)> gutterNumberColour;

    // Caret styles: shape, weight and blink of the caret.
    std::function<void(TolmTextView &view, const TolmCaret &caret)> applyCaretStyle;

    // Focus dimming of the sentences around the caret.
    std::function<void(TolmTextView &view, bool enabled, bool animated, const QColor &dim, const QColor &strongDim,
                       const QColor &ink)>
        applyFocus;

    // Typewriter scrolling: keeps the caret line centred, or gives back the top inset it raised.
    std::function<void(TolmTextView &view, double minimumInset, bool animated)> typewriterCentre;
    std::function<void(TolmTextView &view, double minimumInset)> typewriterReset;

    // The hooks every new editor starts with.
    static TolmEditorHooks &installed()
    {
        static TolmEditorHooks hooks;
        return hooks;
    }
};
