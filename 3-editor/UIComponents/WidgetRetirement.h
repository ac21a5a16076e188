#pragma once

class QWidget;

namespace WidgetRetirement {

// Closes the popups and dialogs of the widget (or of one inside it) that are open, newest first.
// False when the widget went with them.
bool closeOwned(QWidget *widget);

// Takes a widget out of use without deleting it under a menu or dialog of its own that still
// runs (a key the menu passes on may be what retires it): its open popups and dialogs close,
// it hides, and it is deleted once the event loop is back. Null: nothing.
void retire(QWidget *widget);

} // namespace WidgetRetirement
