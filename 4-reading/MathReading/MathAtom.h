#pragma once

#include <QRgb>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The math list the LaTeX reader builds and the layout sets: TeX's atoms with their classes.
enum class MathClass { ord, op, bin, rel, open, close, punct, inner, none };

struct MathAtom;
using MathList = std::vector<MathAtom>;

struct MathArray {
    enum class Kind { matrix, cases, aligned, gathered, array, small };
    Kind kind = Kind::matrix;
    std::vector<std::vector<MathList>> rows;
    std::vector<double> rowGaps; // extra space below each row, em (from "\\[len]")
    QString columns;             // per column 'l', 'c' or 'r'; '|' between columns draws a rule
    bool display = false;        // cells in display style
};

struct MathAtom {
    enum class Kind {
        character,   // `code` set in the math font
        group,       // `nucleus` as one sub-formula (braces)
        fraction,    // `nucleus` over `denominator`; `rule` false for binomials
        radical,     // `nucleus` under the surd, `index` its degree
        bigOperator, // `code` a large operator, or `text` an operator name
        fenced,      // \left `code` ... \right `closing`, with \middle atoms inside
        middle,      // \middle `code`
        sizedDelimiter, // \big … \Bigg: `code` at size step `size` (1 to 4)
        accent,      // `code` over (or under, when `under`) `nucleus`; `wide` stretches
        overline,
        underline,
        horizontalBrace, // `code` a stretchy brace or arrow over or under `nucleus`
        stack,       // `index` over (`under` false) or under `nucleus`
        negation,    // a slash over `nucleus`
        space,       // `size` em
        text,        // `text` in upright letters
        array,
        styleSwitch, // `size`: 0 display, 1 text, 2 script, 3 scriptscript
        phantom,     // `size`: 0 the whole box, 1 its height only, 2 its width only
        smash,       // `nucleus` drawn with no height or depth
        boxed,       // `nucleus` in a frame
        arrow,       // a stretchy arrow `code` with `index` above it and `denominator` below
    };

    Kind kind = Kind::character;
    MathClass cls = MathClass::ord;
    char32_t code = 0;
    char32_t closing = 0;
    QString text;
    double size = 0;
    bool rule = true;
    bool under = false;
    bool wide = false;
    bool bold = false;
    bool primed = false; // a superscript of primes that one "^" may still extend
    int fractionStyle = -1; // -1 current, 0 display (\dfrac), 1 text (\tfrac)
    enum class Limits { automatic, limits, nolimits } limits = Limits::automatic;
    std::optional<QRgb> colour;
    MathList nucleus, denominator, index;
    std::optional<MathList> superscript, subscript;
    std::shared_ptr<MathArray> array;
};
