#pragma once

#include "Tolm/Preferences/TolmTheme.h"

class QObject;
class TolmTextView;
class WritingAidsController;

// The writing aids in the document windows' editors: a controller per text view, reading the
// "tolm.writingAids" settings, leaving math out, its items first in the view's menu.
namespace TolmWritingAids {

// The controller for `view`, owned by `owner`: not the view, which would take it while half
// destroyed and could not let go of it.
WritingAidsController *attach(TolmTextView &view, QObject *owner);
// The marks' colours for a theme.
void setPalette(WritingAidsController &controller, TolmTheme theme);

} // namespace TolmWritingAids
