/*
 * Connects an editor that knows its gutter only as a QWidget to the line-number widget behind it:
 * each hook called on an existing gutter casts the widget back first, and for a widget of another
 * class does nothing or answers a width of 0.
 */
#include "Tolm/Editor/TolmTextViewServices.h"

#include "Tolm/Editor/TolmEditorHooks.h"
#include "Tolm/Editor/TolmSlashList.h"
#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/TextView/LineNumberGutter.h"
#include "VarneEditorKit/Formatting/SlashResultPreview.h"

namespace TolmTextViewServices {

void install(TolmEditorHooks &hooks)
{
    // The gutter lies on the viewport, so it stays beside the lines it numbers.
    hooks.makeGutter = [](TolmTextView &view) -> QWidget * {
        auto *gutter = new LineNumberGutter(view.viewport());
        gutter->textView = &view;
        // Qt shows a child along with its parent unless the child was hidden explicitly, so the
        // gutter stays out of sight until it is shown on purpose.
        gutter->hide();
        return gutter;
    };
    hooks.gutterTextDidChange = [](QWidget &gutter, const QString &text) {
        if (auto *numbers = qobject_cast<LineNumberGutter *>(&gutter))
            numbers->textDidChange(text);
    };
    hooks.gutterRequiredWidth = [](QWidget &gutter) {
        auto *numbers = qobject_cast<LineNumberGutter *>(&gutter);
        return numbers ? numbers->requiredWidth() : 0.0;
    };
    hooks.gutterNumberColour = [](QWidget &gutter, const QColor &colour) {
        auto *numbers = qobject_cast<LineNumberGutter *>(&gutter);
        // The comparison saves a repaint when the colour handed in is the one already set.
        if (numbers && numbers->numberColor != colour) {
            numbers->numberColor = colour;
            numbers->update();
        }
    };
    hooks.applyCaretStyle = [](TolmTextView &view, const TolmCaret &) { view.applyCaretStyle(); };
    // The slash menu shows what an entry makes, styled.
    TolmSlashList::setSampleMaker([](const QString &insertion) {
        SlashResultPreview::Sample sample = SlashResultPreview::make(insertion);
        return TolmSlashList::Sample{sample.text, sample.formats};
    });
}

}
