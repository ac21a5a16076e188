#pragma once

#include <functional>
#include <memory>

class TolmVimKeys;

// What an editor is made with beside its text view. A document window's editor has every one
// (documentWindow); an editor a test makes has the ones it names.
struct TolmEditorServices
{
    // The table chrome over the text view: row and column handles and their commands.
    bool tableChrome = false;
    // The line-number gutter, shown in Source mode with line numbers on.
    bool lineNumbers = false;
    // Focus dimming and typewriter scrolling, as the look turns them on.
    bool writingModes = false;
    // The writing aids, reading the "tolm.writingAids" settings.
    bool writingAids = false;
    // Continuous spell checking in Write mode, from the system's dictionary.
    bool spelling = false;
    // The link sheet and table size picker (TolmFormatActions), which the slash menu's link,
    // picture and table entries open too; without them the plain insertions run.
    bool sheets = false;
    // Makes the text view's vim keys (TolmTextView::VimKeysMaker); none: no vim keys.
    std::function<std::unique_ptr<TolmVimKeys>()> makeVim = {};

    // All of them, vim keys from the vim engine.
    static TolmEditorServices documentWindow();
};
