/*
 * Builds each colour anew on every call as a pair, light first, with alpha out of 255, so 217 is
 * about 85% opaque.
 */
#include "InterfaceKit/Shared/SystemColors.h"

namespace OrvelKit::SystemColors {

Color label()
{
    return Color(QColor(0, 0, 0, 217), QColor(255, 255, 255, 217));
}

Color secondaryLabel()
{
    return Color(QColor(0, 0, 0, 128), QColor(255, 255, 255, 140));
}

Color separator()
{
    return Color(QColor(0, 0, 0, 26), QColor(255, 255, 255, 26));
}

Color text()
{
    return Color(QColor(0, 0, 0), QColor(255, 255, 255));
}

Color gray()
{
    return Color(QColor(142, 142, 147), QColor(152, 152, 157));
}

}
