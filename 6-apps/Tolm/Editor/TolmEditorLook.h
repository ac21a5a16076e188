#pragma once

#include "Tolm/Preferences/TolmFace.h"
#include "Tolm/Preferences/TolmMeasure.h"
#include "Tolm/Preferences/TolmTheme.h"

#include "VarneEditorKit/TextView/EditorViewMode.h"

// The settings an editor's look follows.
struct TolmEditorLook
{
    // Write, or Source; the window passes Write while it shows Read.
    EditorViewMode mode;
    TolmTheme theme;
    bool lineNumbers = true;
    TolmFace face = TolmFace::sans;
    double fontSize = 15;
    TolmMeasure measureWidth;
    bool focusMode = false;
    bool typewriterMode = false;
    bool bookParagraphs = false;
    bool showsSyntax = false;
    friend bool operator==(const TolmEditorLook &, const TolmEditorLook &) = default;
};
