#pragma once

#include "MathReading/MathAtom.h"

#include <QStringView>

#include <optional>

// The named symbols of LaTeX math (plain, amsmath and amssymb) as characters of the math font.
namespace MathSymbols {

struct Symbol {
    char32_t code = 0;
    MathClass cls = MathClass::ord;
};

std::optional<Symbol> named(QStringView name);
// A big operator: its character and whether limits go above and below in display style.
struct Operator {
    char32_t code = 0;
    bool limits = true;
};
std::optional<Operator> bigOperator(QStringView name);
// An operator name set in upright letters (\sin, \lim): whether it takes limits in display style.
std::optional<bool> operatorName(QStringView name);
// A delimiter for \left, \right, \middle and \big: its character (0 for the empty "."), or nothing.
std::optional<char32_t> delimiter(QStringView token);
// An accent command: its combining or spacing character, whether it stretches.
struct Accent {
    char32_t code = 0;
    bool wide = false;
};
std::optional<Accent> accent(QStringView name);
// The class of a single character typed as it is ('+', '=', '(').
MathClass characterClass(char32_t c);
// The precomposed negation of a relation (\not= is U+2260), or 0.
char32_t negated(char32_t relation);

} // namespace MathSymbols
