#pragma once

#include <memory>

class FindReplaceSession;
class TolmTextView;
class TolmVimKeys;

// The find session and vim keys of a document window's text view.
namespace TolmWritingModes {
// Find searches `view`: matches painted in its theme's accent, the view focused when the bar
// hands the keys back.
void bindFind(FindReplaceSession &session, TolmTextView &view);
// The vim engine's keys for one text view, "/" asking the view's window for its find bar.
std::unique_ptr<TolmVimKeys> makeVimKeys();
}
