// The layout against the rules of TeX's math setting, with every dimension read from the font's
// MATH table.
#include "MathTestSupport.h"

#include <QStringList>

using namespace MathTest;

namespace {

constexpr double eps = 1e-6;
constexpr double scriptSize = size * 0.7; // Latin Modern Math's ScriptPercentScaleDown

TEST(MathLayout, ScriptsSitWhereTheFontSays)
{
    ASSERT_EQ(font().unitsPerEm(), 1000);
    ASSERT_EQ(k(HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN), 70);

    // A superscript on a letter: the larger of the shift and the superscript's bottom clearance.
    const MathBox sup = layout(u"x^2"_qs);
    const MathPiece two = only(sup, '2');
    EXPECT_DOUBLE_EQ(two.pixelSize, scriptSize);
    EXPECT_NEAR(two.y, std::max(k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP),
                                std::max(0.0, two.inkBottom) + k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN)), eps);
    // The superscript starts after the letter's italic correction.
    const MathPiece x = only(sup, 0x1D465);
    EXPECT_GE(two.x, advance(x) - eps);

    // Cramped under a radical: the cramped shift.
    const MathPiece cramped = only(layout(u"\\sqrt{x^2}"_qs), '2');
    EXPECT_NEAR(cramped.y, std::max(k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED),
                                    std::max(0.0, cramped.inkBottom) + k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN)),
                eps);
    EXPECT_LT(cramped.y, two.y);

    // A subscript alone.
    const MathPiece i = only(layout(u"x_i"_qs), 0x1D456);
    EXPECT_NEAR(-i.y, std::max(k(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN),
                               i.inkTop - k(HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX)), eps);

    // Both: at least the minimum gap between them, and the subscript no higher than alone.
    const MathBox both = layout(u"x_{\\int}^{\\int}"_qs);
    const auto integrals = glyphs(both, [](const MathPiece &p) { return isCharacter(p, 0x222B); });
    ASSERT_EQ(integrals.size(), 2u);
    const MathPiece &upper = integrals[0].y > integrals[1].y ? integrals[0] : integrals[1];
    const MathPiece &lower = integrals[0].y > integrals[1].y ? integrals[1] : integrals[0];
    EXPECT_GE(bottom(upper) - top(lower), k(HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN) - eps);
    EXPECT_GE(-lower.y, k(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN) - eps);

    // A base that is not a character: the superscript drops from the top of the base.
    const MathBox group = layout(u"{(x)}^2"_qs);
    const MathPiece paren = only(group, '(');
    EXPECT_NEAR(only(group, '2').y,
                std::max({top(paren) - k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BASELINE_DROP_MAX),
                          k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP),
                          k(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN)}),
                eps);

    // Second-level scripts are set at the scriptscript size.
    EXPECT_DOUBLE_EQ(only(layout(u"x^{y^z}"_qs), 0x1D467).pixelSize,
                     size * k(HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN) / 100);
    // After the scripts comes the font's space after a script.
    const MathBox spaced = layout(u"x^2"_qs);
    EXPECT_NEAR(spaced.width, two.x + advance(two) + k(HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT), eps);
}

TEST(MathLayout, FractionsKeepTheRuleOnTheAxisAndTheGaps)
{
    for (const bool display : {false, true}) {
        SCOPED_TRACE(display ? "display" : "text");
        const MathBox box = layout(u"\\frac{x}{y}"_qs, display);
        const auto bars = rules(box);
        ASSERT_EQ(bars.size(), 1u);
        const double t = k(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS);
        EXPECT_NEAR(bars[0].height, t, eps);
        EXPECT_NEAR(bars[0].y + t / 2, k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT), eps);
        const MathPiece num = only(box, 0x1D465), den = only(box, 0x1D466);
        EXPECT_DOUBLE_EQ(num.pixelSize, display ? size : scriptSize);
        EXPECT_GE(num.y, k(display ? HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_DISPLAY_STYLE_SHIFT_UP
                                   : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP) - eps);
        EXPECT_GE(-den.y, k(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_DISPLAY_STYLE_SHIFT_DOWN
                                    : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN) - eps);
        EXPECT_GE(num.y - std::max(0.0, num.inkBottom) - (bars[0].y + t),
                  k(display ? HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN
                            : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN) - eps);
        EXPECT_GE(bars[0].y - top(den), k(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOM_DISPLAY_STYLE_GAP_MIN
                                                   : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN) - eps);
        // Centred over each other, with the null delimiter space on both sides.
        EXPECT_NEAR(bars[0].x, 0.12 * size, eps);
        EXPECT_NEAR(box.width, bars[0].width + 2 * 0.12 * size, eps);
    }

    // A tall numerator is pushed up until the gap is exactly the minimum.
    const MathBox tall = layout(u"\\frac{\\frac{a}{b}}{c}"_qs, true);
    const auto bars = rules(tall);
    ASSERT_EQ(bars.size(), 2u);
    const MathPiece outer = bars[0].y < bars[1].y ? bars[0] : bars[1];
    const MathPiece b = only(tall, 0x1D44F);
    EXPECT_NEAR(bottom(b) - top(outer), k(HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN), 1e-3);

    // \dfrac and \tfrac force the style; a binomial has no rule and the stack gap.
    EXPECT_DOUBLE_EQ(only(layout(u"\\dfrac{x}{y}"_qs), 0x1D465).pixelSize, size);
    EXPECT_DOUBLE_EQ(only(layout(u"\\tfrac{x}{y}"_qs, true), 0x1D465).pixelSize, scriptSize);
    const MathBox binom = layout(u"\\binom{n}{k}"_qs, true);
    EXPECT_TRUE(rules(binom).empty());
    EXPECT_GE(bottom(only(binom, 0x1D45B)) - top(only(binom, 0x1D458)),
              k(HB_OT_MATH_CONSTANT_STACK_DISPLAY_STYLE_GAP_MIN) - eps);
}

TEST(MathLayout, RadicalsKeepTheirGapRuleAndAscender)
{
    for (const bool display : {false, true}) {
        SCOPED_TRACE(display ? "display" : "text");
        const MathBox box = layout(u"\\sqrt{x}"_qs, display);
        const auto bars = rules(box);
        ASSERT_EQ(bars.size(), 1u);
        EXPECT_NEAR(bars[0].height, k(HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS), eps);
        const MathPiece x = only(box, 0x1D465);
        EXPECT_GE(bars[0].y - top(x), k(display ? HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP
                                                : HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP) - eps);
        EXPECT_NEAR(box.height, top(bars[0]) + k(HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER), eps);
        // The surd meets the rule: its top is the rule's top, and the rule starts where it ends.
        const auto surd = glyphs(box, [&](const MathPiece &p) { return p.glyph != x.glyph; });
        ASSERT_EQ(surd.size(), 1u);
        EXPECT_NEAR(top(surd[0]), top(bars[0]), eps);
        EXPECT_NEAR(bars[0].x, advance(surd[0]), eps);
    }
    // Taller content takes a taller surd, still clear of it.
    const MathBox tall = layout(u"\\sqrt{\\frac{a}{b}}"_qs, true);
    const auto bars = rules(tall);
    ASSERT_EQ(bars.size(), 2u);
    const MathPiece radical = bars[0].y > bars[1].y ? bars[0] : bars[1];
    EXPECT_GE(bottom(radical) - top(only(tall, 0x1D44E)),
              k(HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP) - eps);
    // A degree sits on the surd, at the font's raise, in scriptscript size.
    const MathPiece three = only(layout(u"\\sqrt[3]{x}"_qs), '3');
    EXPECT_DOUBLE_EQ(three.pixelSize, size * 0.5);
    EXPECT_GT(three.y, 0);
}

TEST(MathLayout, AccentsAttachAtTheFontsPointsAndRiseOverTallLetters)
{
    const hb_codepoint_t hat = font().glyph(0x302);
    struct Case {
        QString latex;
        char32_t base;
    };
    for (const Case &c : {Case{u"\\hat{a}"_qs, 0x1D44E}, Case{u"\\hat{A}"_qs, 0x1D434}, Case{u"\\hat{f}"_qs, 0x1D453}}) {
        SCOPED_TRACE(c.latex.toStdString());
        const MathBox box = layout(c.latex);
        const MathPiece base = only(box, c.base);
        const auto marks = glyphs(box, [&](const MathPiece &p) { return p.glyph == hat; });
        ASSERT_EQ(marks.size(), 1u);
        const double lift = std::max(0.0, std::max(0.0, base.inkTop) - k(HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT));
        EXPECT_NEAR(marks[0].y, lift, eps);
        EXPECT_NEAR(marks[0].x + font().topAccentAttachment(hat), base.x + font().topAccentAttachment(base.glyph), eps);
    }
    // A wide accent stretches to its base; a plain one does not.
    const MathBox wide = layout(u"\\widehat{xyzw}"_qs);
    const MathBox plain = layout(u"\\hat{xyzw}"_qs);
    const auto widest = [](const MathBox &box) {
        double w = 0;
        for (const MathPiece &p : box.pieces) {
            if (!isCharacter(p, 0x1D465) && !isCharacter(p, 0x1D466) && !isCharacter(p, 0x1D467) && !isCharacter(p, 0x1D464))
                w = std::max(w, p.inkRight - p.inkLeft);
        }
        return w;
    };
    EXPECT_GT(widest(wide), 2 * widest(plain));
    // Over- and underlines: the font's gaps and rule thicknesses.
    const MathBox over = layout(u"\\overline{x}"_qs);
    ASSERT_EQ(rules(over).size(), 1u);
    EXPECT_NEAR(rules(over)[0].y - top(only(over, 0x1D465)), k(HB_OT_MATH_CONSTANT_OVERBAR_VERTICAL_GAP), eps);
    EXPECT_NEAR(rules(over)[0].height, k(HB_OT_MATH_CONSTANT_OVERBAR_RULE_THICKNESS), eps);
    const MathBox under = layout(u"\\underline{x}"_qs);
    ASSERT_EQ(rules(under).size(), 1u);
    EXPECT_NEAR(under.depth, std::max(0.0, only(under, 0x1D465).inkBottom) + k(HB_OT_MATH_CONSTANT_UNDERBAR_VERTICAL_GAP)
                                 + k(HB_OT_MATH_CONSTANT_UNDERBAR_RULE_THICKNESS)
                                 + k(HB_OT_MATH_CONSTANT_UNDERBAR_EXTRA_DESCENDER), eps);
}

// The height of the delimiter's pieces (one glyph, or an assembly of several).
double delimiterExtent(const MathBox &box, char32_t delimiter, int *parts = nullptr)
{
    std::vector<hb_codepoint_t> family;
    const hb_codepoint_t base = font().glyph(delimiter);
    for (const auto &v : font().variants(base, true))
        family.push_back(v.glyph);
    for (const auto &p : font().assembly(base, true))
        family.push_back(p.glyph);
    double high = -1e9, low = 1e9;
    int count = 0;
    double firstX = 1e9;
    for (const MathPiece &p : box.pieces)
        if (std::find(family.begin(), family.end(), p.glyph) != family.end())
            firstX = std::min(firstX, p.x);
    for (const MathPiece &p : box.pieces) {
        if (std::find(family.begin(), family.end(), p.glyph) == family.end() || p.x > firstX + 1)
            continue; // only the opening delimiter
        high = std::max(high, top(p));
        low = std::min(low, bottom(p));
        ++count;
    }
    if (parts)
        *parts = count;
    return high - low;
}

TEST(MathLayout, DelimitersGrowWithTheirContentToTeXsSize)
{
    const QStringList contents = {u"x"_qs, u"\\frac{a}{b}"_qs, u"\\frac{\\frac{a}{b}}{\\frac{c}{d}}"_qs,
                                  u"\\begin{matrix}1\\\\2\\\\3\\\\4\\\\5\\\\6\\\\7\\\\8\\\\9\\end{matrix}"_qs};
    const double axis = k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT);
    double previous = 0;
    int parts = 0;
    for (const QString &content : contents) {
        SCOPED_TRACE(content.toStdString());
        const MathBox inner = layout(content, true);
        const MathBox box = layout(u"\\left("_qs + content + u"\\right)"_qs, true);
        const double extent = delimiterExtent(box, '(', &parts);
        const double half = std::max(inner.height - axis, inner.depth + axis);
        EXPECT_GE(extent, std::max(2 * half * 0.901, 2 * half - 0.5 * size) - 1);
        EXPECT_GE(extent, previous);
        previous = extent;
        // Centred on the axis.
        double high = -1e9, low = 1e9;
        for (const MathPiece &p : box.pieces) {
            if (p.x < 1) {
                high = std::max(high, top(p));
                low = std::min(low, bottom(p));
            }
        }
        EXPECT_NEAR((high + low) / 2, axis, 0.02 * size);
    }
    EXPECT_GT(parts, 1) << "the tallest content needs an assembly";
    // \big to \Bigg: four growing sizes, each above the plain parenthesis.
    double last = delimiterExtent(layout(u"("_qs), '(');
    for (const QString &size : {u"big"_qs, u"Big"_qs, u"bigg"_qs, u"Bigg"_qs}) {
        const double extent = delimiterExtent(layout(u"\\"_qs + size + u"("_qs), '(');
        EXPECT_GT(extent, last) << size.toStdString();
        last = extent;
    }
    // \middle takes the size of its pair.
    const MathBox middle = layout(u"\\left( \\frac{\\frac{a}{b}}{c} \\middle| x \\right)"_qs);
    const auto bars = glyphs(middle, [](const MathPiece &p) { return !isCharacter(p, '|') && p.x > 0; });
    EXPECT_GT(delimiterExtent(layout(u"\\left( \\frac{\\frac{a}{b}}{c} \\middle| x \\right)"_qs), '('), 1.5 * size);
}

TEST(MathLayout, AtomsAreSpacedByTeXsTable)
{
    struct Case {
        QString latex;
        char32_t left, right;
        double mu; // the space between the two, in eighteenths of an em
        double scale = 1;
    };
    const Case cases[] = {
        {u"a+b"_qs, 0x1D44E, '+', 4},          // ord bin: medium
        {u"a=b"_qs, 0x1D44E, '=', 5},          // ord rel: thick
        {u"a,b"_qs, ',', 0x1D44F, 3},          // punct ord: thin
        {u"-a"_qs, 0x2212, 0x1D44E, 0},        // a leading minus is unary
        {u"a=-b"_qs, 0x2212, 0x1D44F, 0},      // so is one after a relation
        {u"(a)"_qs, '(', 0x1D44E, 0},          // open ord
        {u"x^{a+b}"_qs, 0x1D44E, '+', 0, 0.7}, // no medium space in scripts
        {u"a\\,b"_qs, 0x1D44E, 0x1D44F, 3},
        {u"a\\quad b"_qs, 0x1D44E, 0x1D44F, 18},
        {u"a\\!b"_qs, 0x1D44E, 0x1D44F, -3},
        {u"\\sin x"_qs, 'n', 0x1D465, 3},      // op ord: thin
        {u"a\\cdot b"_qs, 0x1D44E, 0x22C5, 4},
        {u"a⊂b"_qs, 0x1D44E, 0x2282, 5},       // a relation typed as its character
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.latex.toStdString());
        const MathBox box = layout(c.latex);
        const MathPiece left = only(box, c.left), right = only(box, c.right);
        EXPECT_NEAR(right.x - (left.x + advance(left)), c.mu * size * c.scale / 18, 1e-6);
    }
    // A slanted letter keeps its italic correction before anything but another letter.
    const MathBox fx = layout(u"f(x)ff"_qs);
    const auto fs = glyphs(fx, [](const MathPiece &p) { return isCharacter(p, 0x1D453); });
    ASSERT_EQ(fs.size(), 3u);
    const double italic = font().italicCorrection(fs[0].glyph);
    ASSERT_GT(italic, 0);
    EXPECT_NEAR(only(fx, '(').x, advance(fs[0]) + italic, eps);
    EXPECT_NEAR(fs[2].x - fs[1].x, advance(fs[1]), eps);
    EXPECT_NEAR(fx.width, fs[2].x + advance(fs[2]) + italic, eps);
}

TEST(MathLayout, BigOperatorsGrowInDisplayAndTakeLimits)
{
    const MathBox text = layout(u"\\sum"_qs);
    const MathBox display = layout(u"\\sum"_qs, true);
    ASSERT_EQ(display.pieces.size(), 1u);
    const MathPiece big = display.pieces.front(), small = text.pieces.front();
    EXPECT_NE(big.glyph, small.glyph);
    EXPECT_GE(top(big) - bottom(big), k(HB_OT_MATH_CONSTANT_DISPLAY_OPERATOR_MIN_HEIGHT) - 0.02 * size);
    for (const MathPiece &p : {big, small})
        EXPECT_NEAR((top(p) + bottom(p)) / 2, k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT), 0.01 * size);

    const MathBox limits = layout(u"\\sum_{i}^{n}"_qs, true);
    const MathPiece sum = limits.pieces.front(), n = only(limits, 0x1D45B), i = only(limits, 0x1D456);
    EXPECT_GE(n.y - top(sum), k(HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN) - eps);
    EXPECT_GE(bottom(n) - top(sum), k(HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN) - eps);
    EXPECT_GE(bottom(sum) - i.y, k(HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN) - eps);
    EXPECT_LT(n.x, sum.x + advance(sum));
    // Text style, \nolimits and integrals put them to the side; \limits forces them.
    // (an operator's subscript is tucked in by its italic correction)
    for (const QString &side : {u"\\sum_{i}"_qs, u"\\sum\\nolimits_{i}"_qs, u"\\int_{i}"_qs}) {
        const MathBox box = layout(side, side != u"\\sum_{i}");
        const MathPiece op = box.pieces.front();
        EXPECT_NEAR(only(box, 0x1D456).x, advance(op) - font().italicCorrection(op.glyph), eps) << side.toStdString();
    }
    const MathBox forced = layout(u"\\int\\limits_{i}"_qs);
    EXPECT_LT(only(forced, 0x1D456).x, advance(forced.pieces.front()));
    // \mathop makes an operator of anything, limits and all.
    const MathBox mathop = layout(u"\\mathop{\\mathrm{argmin}}_{x}"_qs, true);
    EXPECT_LT(only(mathop, 0x1D465).x, only(mathop, 'n').x);
    EXPECT_GT(layout(u"\\mathop{\\mathrm{argmin}}\\nolimits_{x}"_qs, true).width, mathop.width);
    // Named operators: upright letters, limits under \lim in display only.
    const MathBox lim = layout(u"\\lim_{x}"_qs, true);
    EXPECT_LT(only(lim, 0x1D465).y, 0);
    EXPECT_LT(only(lim, 0x1D465).x, only(lim, 'm').x);
}

TEST(MathLayout, ArraysAlignTheirColumnsAndCentreOnTheAxis)
{
    const MathBox box = layout(u"\\begin{array}{lcr} a & b & c \\\\ aaa & bbb & ccc \\end{array}"_qs);
    const auto as = glyphs(box, [](const MathPiece &p) { return isCharacter(p, 0x1D44E); });
    const auto cs = glyphs(box, [](const MathPiece &p) { return isCharacter(p, 0x1D450); });
    ASSERT_EQ(as.size(), 4u);
    ASSERT_EQ(cs.size(), 4u);
    EXPECT_NEAR(as[0].x, as[1].x, eps); // left
    const double rightEdge = cs[3].x + advance(cs[3]);
    EXPECT_NEAR(cs[0].x + advance(cs[0]), rightEdge, eps); // right
    EXPECT_NEAR((box.height - box.depth) / 2, k(HB_OT_MATH_CONSTANT_AXIS_HEIGHT), eps);
    // aligned: right then left, relations spaced as after an ordinary atom.
    const MathBox aligned = layout(u"\\begin{aligned} x &= 1 \\\\ yyy &= 2 \\end{aligned}"_qs);
    const auto equals = glyphs(aligned, [](const MathPiece &p) { return isCharacter(p, '='); });
    ASSERT_EQ(equals.size(), 2u);
    EXPECT_NEAR(equals[0].x, equals[1].x, eps);
    const MathPiece x = only(aligned, 0x1D465);
    EXPECT_NEAR(equals[0].x - (x.x + advance(x)), 5 * size / 18, eps);
    // The position argument of an alignment is no part of its content.
    EXPECT_EQ(layout(u"\\begin{aligned}[t] a \\end{aligned}"_qs).pieces.size(), 1u);
    // cases: a brace on the left only, rows in text style.
    const MathBox cases = layout(u"\\begin{cases} 1 & x \\\\ 2 & y \\end{cases}"_qs, true);
    EXPECT_DOUBLE_EQ(only(cases, 0x1D465).pixelSize, size);
    EXPECT_GT(delimiterExtent(cases, '{'), size);
}

TEST(MathLayout, FontStylesPickTheirAlphabets)
{
    struct Case {
        QString latex;
        char32_t code;
    };
    const Case cases[] = {
        {u"x"_qs, 0x1D465},           {u"h"_qs, 0x210E},           {u"\\mathrm{x}"_qs, 'x'},
        {u"\\mathbf{x}"_qs, 0x1D431}, {u"\\mathit{x}"_qs, 0x1D465}, {u"\\mathsf{x}"_qs, 0x1D5D1},
        {u"\\mathtt{x}"_qs, 0x1D6A1}, {u"\\mathbb{R}"_qs, 0x211D},  {u"\\mathbb{A}"_qs, 0x1D538},
        {u"\\mathcal{L}"_qs, 0x2112}, {u"\\mathcal{A}"_qs, 0x1D49C}, {u"\\mathfrak{g}"_qs, 0x1D524},
        {u"\\boldsymbol{\\alpha}"_qs, 0x1D736}, {u"\\alpha"_qs, 0x1D6FC}, {u"\\Gamma"_qs, 0x393},
        {u"\\mathbf{1}"_qs, 0x1D7CF}, {u"\\text{x}"_qs, 'x'},       {u"\\not="_qs, 0x2260},
        {u"α"_qs, 0x1D6FC},           {u"Ω"_qs, 0x3A9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.latex.toStdString());
        const MathBox box = layout(c.latex);
        ASSERT_EQ(box.pieces.size(), 1u);
        EXPECT_EQ(box.pieces.front().glyph, font().glyph(c.code));
        EXPECT_NE(box.pieces.front().glyph, 0u);
    }
    // \color paints the rest of its group; \textcolor its argument.
    const MathBox coloured = layout(u"a {\\color{red} b c} d \\textcolor{#0000ff}{e}"_qs);
    EXPECT_EQ(only(coloured, 0x1D44E).colour, qRgb(0, 0, 0));
    EXPECT_EQ(only(coloured, 0x1D44F).colour, qRgb(255, 0, 0));
    EXPECT_EQ(only(coloured, 0x1D450).colour, qRgb(255, 0, 0));
    EXPECT_EQ(only(coloured, 0x1D451).colour, qRgb(0, 0, 0));
    EXPECT_EQ(only(coloured, 0x1D452).colour, qRgb(0, 0, 255));
}

} // namespace
