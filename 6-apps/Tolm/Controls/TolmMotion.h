#pragma once
#include "Themes/Animation.h"

// The application's own animation curves.
namespace TolmMotion {
Animation pill();     // spring: response 0.28 s, damping 0.82 (the Write/Read/Source switch)
Animation quick();    // ease-out 0.2 s
Animation hover();    // ease-out 0.15 s (on-off switches)
Animation viewSwap(); // ease-in-out 0.18 s (changing between Write, Read and Source)
}
