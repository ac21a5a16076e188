#pragma once

#include <QColor>

#include <array>

// A colour's red, green and blue, compared as one value.
using RGB = std::array<int, 3>;

inline RGB rgb(const QColor &c)
{
    return {c.red(), c.green(), c.blue()};
}
