// What the LaTeX reader refuses, and that no input makes the typesetter crash.
#include "MathTestSupport.h"

#include "MathReading/MathReader.h"

#include "TestSupport.h"

#include <QFile>
#include <QPainter>

#include <random>

using namespace MathTest;

namespace {

// Formulas as writers write them; the mutation test and the golden pictures use them too.
const char *const gallery[] = {
    "x^2 + y_i",
    "E = mc^2",
    "\\frac{a+b}{c} = \\sqrt{x^2+1} + \\sum_{i=1}^{n} i",
    "\\int_0^\\infty e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}",
    "\\left( \\frac{1}{2} \\right) \\left[ \\frac{\\frac{a}{b}}{\\frac{c}{d}} \\right] \\left\\{ x \\middle| x > 0 \\right\\}",
    "\\begin{pmatrix} 1 & 2 \\\\ 3 & 4 \\end{pmatrix} \\begin{bmatrix} a \\end{bmatrix} \\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix}",
    "\\begin{Bmatrix} x \\end{Bmatrix} \\begin{Vmatrix} x \\end{Vmatrix} \\begin{matrix} 1 & 0 \\\\ 0 & 1 \\end{matrix} \\left(\\begin{smallmatrix} a & b \\\\ c & d \\end{smallmatrix}\\right)",
    "f(x) = \\begin{cases} x & x \\ge 0 \\\\ -x & \\text{otherwise} \\end{cases}",
    "\\begin{aligned} f(x) &= x^2 + 2x + 1 \\\\ &= (x+1)^2 \\end{aligned} \\begin{aligned}[t] a \\end{aligned}",
    "\\begin{align*} a &= b \\\\ c &= d \\end{align*} \\begin{gathered} a \\\\ bb \\end{gathered} \\begin{split} x &= y \\end{split}",
    "\\begin{array}{l|cr} 1 & 2 & 3 \\\\ 44 & 5 & 6 \\end{array}",
    "\\hat{a} \\bar{x} \\vec{v} \\tilde{n} \\dot{x} \\ddot{y} \\acute{e} \\grave{a} \\breve{u} \\check{c}",
    "\\widehat{xyz} \\widetilde{abc} \\overline{x+y} \\underline{ab} \\overrightarrow{AB}",
    "\\overbrace{a+b+c}^{3} \\underbrace{x+y+z}_{n}",
    "\\mathrm{d}x \\mathit{it} \\mathbf{B} \\mathsf{S} \\mathtt{T} \\mathbb{R} \\mathcal{L} \\mathfrak{g} \\mathscr{H} \\boldsymbol{\\alpha}",
    "\\text{if } x > 0 \\textbf{ then } y",
    "a\\,b\\:c\\;d\\!e\\quad f\\qquad g\\ h~i",
    "\\not= \\not\\in \\not\\equiv \\stackrel{def}{=} \\overset{!}{=} \\underset{x}{\\max}",
    "\\cdots \\ldots \\vdots \\ddots a \\bmod b \\quad x \\equiv y \\pmod{n}",
    "{\\color{red} r} + \\color{blue} b",
    "\\big( \\Big( \\bigg( \\Bigg( \\Bigg) \\bigg) \\Big) \\big)",
    "\\sqrt[3]{x} \\sqrt{\\frac{a}{b}} \\sqrt{\\sqrt{\\sqrt{x}}} \\binom{n}{k} \\dfrac{1}{2} \\tfrac{1}{2}",
    "\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1 \\quad \\max_i \\operatorname{rank} A \\det(M)",
    "\\prod_{i} \\iint_D \\oint_C \\bigcup_{n} \\sum\\nolimits_{i} \\int\\limits_a^b",
    "f'(x) f''(x) x'^2 a_{ij}^{2} e^{i\\pi} 10^{-3} x_1^2 P_{n}^{(\\alpha,\\beta)}",
    "\\alpha\\beta\\gamma\\Gamma\\Delta\\Omega\\infty\\partial\\nabla\\forall\\exists",
    "\\leftarrow \\Rightarrow \\iff \\mapsto \\hookrightarrow \\leq \\geq \\neq \\approx \\subseteq \\cup \\cap",
    "\\sum_{k=0}^{\\infty} \\frac{x^k}{k!} = e^x",
    "\\nabla \\times \\vec{E} = -\\frac{\\partial \\vec{B}}{\\partial t}",
    "\\left\\lVert x \\right\\rVert \\left\\lfloor \\frac{n}{2} \\right\\rfloor \\left\\lceil x \\right\\rceil \\langle u, v \\rangle",
    "\\displaystyle \\sum_i x_i \\textstyle \\sum_i x_i \\scriptstyle a \\scriptscriptstyle b",
    "A \\xrightarrow{f} B \\xrightarrow[\\text{below}]{\\text{above}} C \\boxed{E = mc^2} \\operatorname*{arg\\,max}_x",
    "α ≤ β → γ \\quad a\\vphantom{\\frac12}b \\smash{\\frac{1}{2}} \\hphantom{x}",
    "\\phantom{x} \\mathop{lim} \\mathbin{\\star} \\mathrel{\\sim} \\sum_{\\substack{i<n \\\\ j<m}} a_{ij}",
};

// Each call gives a fresh request at size 20, in display style unless told otherwise. Its colour
// stays at the default, and the picture test at the end sets its own on the copy it gets.
MathTypesetter::Request request(bool display = true)
{
    MathTypesetter::Request r;
    r.fontSize = 20;
    r.display = display;
    return r;
}

// Each formula must typeset in both styles, since text and display style lay out limits and
// fractions differently. EXPECT rather than ASSERT lets one bad formula be reported without hiding
// the ones after it.
TEST(MathReader, TheGalleryTypesets)
{
    for (const char *formula : gallery) {
        for (const bool display : {false, true}) {
            const auto picture = MathTypesetter::typeset(QString::fromUtf8(formula), request(display));
            // The message is read only when there is no picture, because error() has a meaning
            // only then.
            EXPECT_TRUE(picture.has_value())
                << formula << ": " << (picture ? "" : picture.error().message.toStdString());
        }
    }
}

TEST(MathReader, UnbalancedOrUnknownInputIsAnError)
{
    struct Case {
        const char *latex;
        qsizetype position; // where the error is reported, or -1 for anywhere
    };
    // Where a position is given it points at the token at fault and not at the place where reading
    // stopped. An unclosed "{x" is reported at its brace, 0, and "a^b^c" at the second "^", 3.
    // Rows with -1 ask only for an error with a message.
    const Case cases[] = {
        {"\\foo", 0},
        {"x + \\unknown{y}", 4},
        {"{x", 0},
        {"x}", 1},
        {"\\frac{a}", -1},
        {"\\frac{a}{b", -1},
        {"\\sqrt", -1},
        {"\\sqrt[3{x}", -1},
        {"\\left( x", -1},
        {"x \\right)", 2},
        {"\\left( x \\right", -1},
        {"\\left\\foo x \\right)", -1},
        {"\\begin{matrix} a", -1},
        {"\\begin{matrix} a \\end{pmatrix}", -1},
        {"\\begin{foo} a \\end{foo}", -1},
        {"\\begin{array}{lx} a \\end{array}", -1},
        {"\\begin{array}{l} a & b \\end{array}", -1},
        {"a & b", 2},
        {"a \\\\ b", 2},
        {"\\end{matrix}", 0},
        {"a^b^c", 3},
        {"a_b_c", 3},
        {"x'^2^3", -1},
        {"x^", -1},
        {"x^}", -1},
        {"\\", -1},
        {"\\limits", 0},
        {"\\color{nosuchcolour} x", -1},
        {"\\text{a $x$}", -1},
        {"\\hspace{9999em}", -1},
        {"\\hspace{3furlongs}", -1},
        {"$x$", 0},
        {"\x01", 0},
        {"\\text{\\foo}", -1},
        {"中", -1}, // no glyph in the math font
    };
    for (const Case &c : cases) {
        const QString latex = QString::fromUtf8(c.latex);
        const auto picture = MathTypesetter::typeset(latex, request());
        // ASSERT, because the lines below read error(), which a formula that was accepted would
        // not have.
        ASSERT_FALSE(picture.has_value()) << c.latex;
        EXPECT_FALSE(picture.error().message.isEmpty());
        if (c.position >= 0) {
            EXPECT_EQ(picture.error().position, c.position) << c.latex << ": " << picture.error().message.toStdString();
        }
    }
}

TEST(MathReader, BoundsOnLengthDepthAndPictureSize)
{
    // The two halves add up to the bound only while maximumLength is even. With an odd bound the
    // string would be one character short, and the extra "x" below would still be allowed.
    const QString longest = QString(MathReader::maximumLength / 2, u'x') + QString(MathReader::maximumLength / 2, u'+');
    EXPECT_TRUE(MathReader::read(longest).has_value());
    EXPECT_FALSE(MathReader::read(longest + u'x').has_value());

    // nested(2) is "{{x}}". Forty levels must pass the whole layout, while one level past
    // maximumDepth must already be refused by the reader.
    const auto nested = [](int depth) { return QString(depth, u'{') + u'x' + QString(depth, u'}'); };
    EXPECT_TRUE(MathTypesetter::layout(nested(40), request()).has_value());
    EXPECT_FALSE(MathReader::read(nested(MathReader::maximumDepth + 1)).has_value());
    // These braces are never closed either, so the line shows only that the reader comes back with
    // an error instead of running out of stack.
    EXPECT_FALSE(MathReader::read(QString(5000, u'{')).has_value());
    // Each turn makes the formula so far the numerator of a new fraction: "\frac{}{x}", then
    // "\frac{\frac{}{x}}{x}". After 200 turns the string has 2000 characters, so the nesting goes
    // through command arguments and not through bare groups.
    QString fractions;
    for (int i = 0; i < 200; ++i)
        fractions = u"\\frac{"_qs + fractions + u"}{x}"_qs;
    EXPECT_FALSE(MathReader::read(fractions).has_value());

    // Nested fences with \middle, to the depth bound: each level laid out once, not twice per level.
    QString fences = u"x"_qs;
    // Laying a level out twice would double the work at each of the 45 levels, about 35 million
    // million layouts for the innermost one. That the test ends at all is the real check here.
    for (int i = 0; i < 45; ++i)
        fences = u"\\left( a \\middle| "_qs + fences + u" \\right)"_qs;
    EXPECT_TRUE(MathTypesetter::layout(fences, request()).has_value());

    // Wide or tall pictures past 40 megapixels are refused before they are painted.
    MathTypesetter::Request big = request();
    // At size 400 a space of 900em is 360,000 wide, or 720,000 pixels at two pixels to the unit.
    // Any height above 55 pixels then passes 40 megapixels.
    big.fontSize = 400;
    EXPECT_FALSE(MathTypesetter::typeset(QString(40, u'x') + QStringLiteral("\\hspace{900em}"), big).has_value());
    QString rows = u"\\begin{matrix}"_qs;
    // The rows come to 4500 characters, and with the matrix and the fences the formula has 4539.
    // It has to stay within maximumLength, or the reader would refuse it first with another
    // message than the one compared below.
    for (int i = 0; i < 1500; ++i)
        rows += u"x\\\\"_qs;
    rows += u"\\end{matrix}"_qs;
    const auto tall = MathTypesetter::typeset(u"\\left("_qs + rows + u"\\right)"_qs, big);
    ASSERT_FALSE(tall.has_value());
    EXPECT_EQ(tall.error().message, u"Formula picture too large"_qs);

    // The layout itself refuses a formula whose picture would be refused, once a part of it is
    // that large: a matrix row of thousands of cells at a large size is never laid out whole.
    const QString row = u"\\begin{matrix}"_qs + u"xx&"_qs.repeated(3000) + u"x\\end{matrix}"_qs;
    // layout() is called instead of typeset(), so the refusal has to come before there is a
    // finished box whose size could be tested.
    const auto wide = MathTypesetter::layout(row, big);
    ASSERT_FALSE(wide.has_value());
    EXPECT_EQ(wide.error().message, u"Formula picture too large"_qs);
}

TEST(MathBox, AppendingGrowsTheStorageGeometrically)
{
    // One append per cell of a long row: a reallocation for each would copy the row each time.
    MathBox piece;
    // One default piece is enough, as the test is about how the row's storage grows and not about
    // what is drawn.
    piece.pieces.resize(1);
    MathBox row;
    int growths = 0;
    for (int i = 0; i < 4000; ++i) {
        // A changed capacity after the append means that the storage was reallocated. Doubling
        // reaches 4000 pieces in 13 growths and growing by half in about 22, so 30 leaves room for
        // either, while one growth per append would count 4000.
        const size_t capacity = row.pieces.capacity();
        row.append(piece, i, 0);
        growths += row.pieces.capacity() != capacity;
    }
    EXPECT_EQ(row.pieces.size(), 4000u);
    EXPECT_LT(growths, 30);
    // The last append was given x = 3999, so this shows that append moves the pieces it adds by
    // the offset passed in.
    EXPECT_EQ(row.pieces.back().x, 3999);
}

// Every formula of the gallery, cut, with a brace or a command taken out or put in: an error or
// a picture, never a crash. Taking out one brace of a balanced formula is always an error.
TEST(MathReader, MutationsNeverCrash)
{
    // The insertions are chosen to upset the structure: group braces, a lone backslash, scripts,
    // cell and row separators, fences without a partner, a command lacking its arguments, an
    // unknown command and an unclosed root index.
    const QStringList insertions = {u"{"_qs, u"}"_qs, u"\\"_qs, u"^"_qs, u"_"_qs, u"&"_qs, u"\\\\"_qs,
                                    u"\\left("_qs, u"\\right)"_qs, u"\\frac"_qs, u"\\nosuch"_qs, u"\\end{matrix}"_qs,
                                    u"'"_qs, u"["_qs, u"]"_qs, u"\\sqrt["_qs};
    int errors = 0, pictures = 0;
    for (const char *formula : gallery) {
        const QString latex = QString::fromUtf8(formula);
        // The loop includes the position after the last character, where the prefix is the whole
        // formula and the insertions are added at its end. There is no character to take out
        // there, hence the test on the size below.
        for (qsizetype at = 0; at <= latex.size(); ++at) {
            // For "x^2" at position 1 the variants are "x", "x2" and then "x{^2", "x}^2" and so on
            // for each insertion.
            QStringList variants = {latex.first(at)};
            if (at < latex.size())
                variants.append(latex.first(at) + latex.sliced(at + 1));
            for (const QString &insertion : insertions)
                variants.append(latex.first(at) + insertion + latex.sliced(at));
            for (const QString &variant : variants) {
                // Layout alone is enough to reach the reader and the box building. Leaving out the
                // painting keeps this many variants affordable.
                const auto box = MathTypesetter::layout(variant, request());
                (box ? pictures : errors)++;
            }
            // At the end a null QChar stands in, which matches neither brace.
            const QChar removed = at < latex.size() ? latex[at] : QChar();
            // A brace after a backslash is a delimiter that is drawn, as in "\left\{", so removing
            // it leaves the groups balanced. The test for position 0 comes first, so that the
            // character before the start is never read.
            if ((removed == u'{' || removed == u'}') && (at == 0 || latex[at - 1] != u'\\')) {
                const QString unbalanced = latex.first(at) + latex.sliced(at + 1);
                EXPECT_FALSE(MathTypesetter::layout(unbalanced, request()).has_value()) << unbalanced.toStdString();
            }
        }
    }
    // Both counters must move. If all the variants failed, or all passed, the mutations would
    // exercise just one of the two outcomes.
    EXPECT_GT(errors, 0);
    EXPECT_GT(pictures, 0);
}

// Random token soup, the way a fuzzer would feed the reader: never a crash, and the reader's
// work stays in proportion to the input.
TEST(MathReader, RandomInputNeverCrashes)
{
    // Some constructs are cut into separate tokens, such as "\hspace{" and "1em}" or "\\[" and
    // "2pt]". They meet only by chance, so unfinished arguments turn up as well as complete ones.
    const QStringList tokens = {u"x"_qs, u"1"_qs, u"+"_qs, u"="_qs, u"{"_qs, u"}"_qs, u"^"_qs, u"_"_qs, u"&"_qs,
                                u"\\\\"_qs, u"\\frac"_qs, u"\\sqrt"_qs, u"["_qs, u"]"_qs, u"\\left("_qs,
                                u"\\right)"_qs, u"\\middle|"_qs, u"\\begin{pmatrix}"_qs, u"\\end{pmatrix}"_qs,
                                u"\\begin{array}{c|l}"_qs, u"\\end{array}"_qs, u"\\hat"_qs, u"\\widehat"_qs,
                                u"\\overbrace"_qs, u"\\text{"_qs, u"\\mathbf"_qs, u"\\color{red}"_qs, u"\\sum"_qs,
                                u"\\limits"_qs, u"\\int"_qs, u"'"_qs, u" "_qs, u"\\not"_qs, u"\\big"_qs,
                                u"\\operatorname{"_qs, u"\\binom"_qs, u"\\overset"_qs, u"\\\\["_qs, u"2pt]"_qs,
                                u"\\hspace{"_qs, u"1em}"_qs, u"\\kern"_qs, u"\\displaystyle"_qs, u"\\,"_qs};
    // An unset variable, or one that is not a number, reads as 0 and so gives the 3000 rounds, as
    // does a negative value.
    const int rounds = qEnvironmentVariableIntValue("TOLM_MATH_FUZZ_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("TOLM_MATH_FUZZ_ROUNDS")
                           : 3000;
    // The fixed seed repeats the same inputs on each run with a given standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(29);
    std::uniform_int_distribution<qsizetype> pick(0, tokens.size() - 1);
    std::uniform_int_distribution<int> length(1, 60);
    for (int round = 0; round < rounds; ++round) {
        QString latex;
        // Two rounds in three join tokens and the third joins single characters. The style
        // alternates with the parity of the round, so both kinds of input meet both styles.
        if (round % 3 == 2) {
            // Single characters, lone surrogates and controls among them.
            static const QString pool = u"\\{}[]^_&'$%#~ .|<>aZ0\u00e9\u2264\u4e2d\U0001D465\n\t\u0001"_qs
                                        + QChar(0xD800) + QChar(0xDC00);
            // The pool is picked by UTF-16 unit, so even the character outside the basic plane can
            // come up as half of its pair.
            std::uniform_int_distribution<qsizetype> one(0, pool.size() - 1);
            for (int i = length(random); i > 0; --i)
                latex += pool[one(random)];
        } else {
            for (int i = length(random); i > 0; --i)
                latex += tokens[pick(random)];
        }
        const auto picture = MathTypesetter::typeset(latex, request(round % 2 == 0));
        // An error is a good outcome too. Only a success that carries no image fails.
        if (picture) {
            EXPECT_FALSE(picture->image.isNull()) << latex.toStdString();
        }
    }
}

// Golden pictures a person can look at: build/test-artifacts/math-NN.png with TOLM_TEST_ARTIFACTS=1,
// each formula in text and display style on a white ground. Always: the picture is the formula's
// size at twice the pixels, drawn in the colour asked for on a transparent ground.
TEST(MathReader, PicturesAreTheFormulasSizeInTheirColour)
{
    int index = 0;
    for (const char *formula : gallery) {
        ++index;
        const QString latex = QString::fromUtf8(formula);
        MathTypesetter::Request r = request();
        r.colour = QColor(200, 30, 40);
        const auto picture = MathTypesetter::typeset(latex, r);
        ASSERT_TRUE(picture.has_value()) << formula;
        const QImage &image = picture->image;
        // A width of 33.3 must give ceil(66.6) = 67 pixels: the image is rounded up so that no ink
        // is cut off, while the width itself stays exact. The height is already whole, so 20.4 of
        // ascent and descent is stored as 21.
        EXPECT_EQ(image.devicePixelRatio(), 2);
        EXPECT_EQ(image.width(), int(std::ceil(picture->width * 2)));
        EXPECT_EQ(picture->height, std::ceil(picture->ascent + picture->descent));
        // Ink only in the colour asked for (the gallery's own colours aside), edges blended over it.
        const bool ownColours = latex.contains(u"\\color");
        int solid = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Pixels that the ink covers only in part have a lower alpha, and their colour may
                // be off by rounding. Only fully covered ones are held to the exact colour.
                if (c.alpha() != 255)
                    continue;
                ++solid;
                if (!ownColours) {
                    EXPECT_EQ(c.rgb(), qRgb(200, 30, 40)) << formula;
                }
            }
        }
        // Without this an empty picture would pass, as the colour check above would have had no
        // pixel to look at.
        EXPECT_GT(solid, 0) << formula;

        if (TestSupport::artifactsEnabled()) {
            const auto text = MathTypesetter::typeset(latex, request(false));
            const auto display = MathTypesetter::typeset(latex, request(true));
            ASSERT_TRUE(text && display);
            // The 40 added to the width is a margin of 20 on each side. The 60 added to the height
            // is 20 above, 20 between the pictures and 20 below.
            QImage sheet(std::max(text->image.width(), display->image.width()) + 40,
                         text->image.height() + display->image.height() + 60, QImage::Format_RGB32);
            sheet.fill(Qt::white);
            QPainter painter(&sheet);
            QImage first = text->image, second = display->image;
            // At ratio 1 the images are drawn pixel for pixel. At ratio 2 they would come out at
            // half size, and the second one's offset, which is counted in pixels, would leave too
            // wide a gap.
            first.setDevicePixelRatio(1);
            second.setDevicePixelRatio(1);
            painter.drawImage(20, 20, first);
            painter.drawImage(20, 40 + first.height(), second);
            // Painting has to be finished before the sheet is written to disk.
            painter.end();
            sheet.save(TestSupport::artifactPath(u"math-%1.png"_qs.arg(index, 2, 10, QLatin1Char('0'))));
        }
    }
}

} // namespace
