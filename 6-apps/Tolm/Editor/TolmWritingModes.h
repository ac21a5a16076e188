#pragma once

#include <memory>

class TolmVimKeys;

// Joins the find session, focus dimming and typewriter scrolling to every editor made from now
// on (TolmEditorHooks). Called once at start-up.
namespace TolmWritingModes {
void install();
// The vim engine's keys for one text view, "/" asking the view's window for its find bar.
std::unique_ptr<TolmVimKeys> makeVimKeys();
}
