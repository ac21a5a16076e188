#pragma once
#include "Themes/Color.h"

// The desktop's semantic colours the kit's controls draw with, as light and dark pairs with the
// platform's usual values.
namespace OrvelKit::SystemColors {

Color label();          // primary text and glyphs
Color secondaryLabel(); // captions, empty outlines
Color separator();      // hairlines around swatches
Color text();           // text fields' text
Color gray();           // the neutral grey of hover fills

}
