#pragma once

// Joins the find session, focus dimming, typewriter scrolling and vim keys to every editor made
// from now on (TolmEditorHooks and the text view's vim factory). Called once at start-up.
namespace TolmWritingModes {
void install();
}
