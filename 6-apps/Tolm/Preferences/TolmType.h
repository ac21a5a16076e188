#pragma once
#include <QList>

// The ladder of font sizes (points) the writer steps through; the size is stored under
// "tolm.fontSize" (default 15).
namespace TolmType {

inline const QList<double> sizes = {13, 14, 15, 16, 17, 18, 20, 22, 24, 28, 32};

// The ladder size `steps` away from `size`: the size is clamped to the ladder's ends, a size not
// on the ladder counts as 15, and the result stays on the ladder.
double step(double size, int steps);

}
