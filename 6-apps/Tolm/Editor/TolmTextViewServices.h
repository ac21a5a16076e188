#pragma once

struct TolmEditorHooks;

// The text view's own services joined to every new editor: the line-number gutter, the caret
// styles and the slash menu's styled samples.
namespace TolmTextViewServices {

void install(TolmEditorHooks &hooks);

}
