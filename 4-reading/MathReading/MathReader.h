#pragma once

#include "MathReading/MathAtom.h"

#include <QString>
#include <QStringView>

#include <expected>

// Reads a LaTeX math string into a math list. Linear in the input; bounded in length and depth.
struct MathError {
    QString message;
    qsizetype position = 0; // UTF-16 offset into the LaTeX text
};

namespace MathReader {

inline constexpr qsizetype maximumLength = 10000;
inline constexpr int maximumDepth = 100;

std::expected<MathList, MathError> read(QStringView latex);

} // namespace MathReader
