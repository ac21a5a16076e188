/*
 * Sets a math list into one box of placed glyphs and rules, following TeX's rules with the
 * distances of the font's MATH table. formula() calls hlist(), which sizes and spaces the atoms of
 * a list; atom() hands each one to the method for its kind, and those call hlist() again for their
 * sub-formulas. Boxes are built at their own origin and moved into place when appended to a
 * parent, so a child has to be finished before its parent can be measured. A running piece count
 * and a limit on extent stop oversized input by throwing a Failure, which layout() turns into an
 * error value.
 */
#include "MathReading/MathLayout.h"

#include <algorithm>
#include <cmath>

namespace MathLayout {
namespace {

// TeX's eight styles: display, text, script, scriptscript, each plain or cramped.
struct Style {
    // The order of the numbers matters: tests such as `level < 2` and `level >= 2` separate the
    // full-size styles from the script ones, and styleSwitch atoms carry the same numbers.
    int level = 1; // 0 display, 1 text, 2 script, 3 scriptscript
    // Cramped styles raise superscripts less. The flag is inherited by nested styles, and nothing
    // below a cramped style clears it except where a new Style is written out.
    bool cramped = false;

    // Display and text both go to script, script goes to scriptscript, and scriptscript stays
    // there, so nesting deeper does not shrink the type further.
    Style superscript() const { return {level < 2 ? 2 : 3, cramped}; }
    Style subscript() const { return {level < 2 ? 2 : 3, true}; }
    // A fraction steps down one style at a time, unlike a script: display gives text, text gives
    // script, and both script levels give scriptscript.
    Style numerator() const { return {level == 0 ? 1 : level == 1 ? 2 : 3, cramped}; }
    Style denominator() const { return {numerator().level, true}; }
    Style withCramped() const { return {level, true}; }
    bool isScript() const { return level >= 2; }
};

// Thrown from any depth of the recursion and caught in layout(), so that the methods between need
// not pass errors along.
struct Failure {
    MathError error;
};

[[noreturn]] void fail(const QString &message)
{
    throw Failure{{message, 0}};
}

// The bound for one whole formula, over glyphs and assembly parts; rules are not counted towards
// it.
constexpr int pieceLimit = 200000;

// Inter-atom spacing in mu, TeX's table: negative entries apply only outside script styles.
constexpr int spacing[8][8] = {
    // Ord Op  Bin Rel Open Close Punct Inner
    {0, 3, -4, -5, 0, 0, 0, -3},      // Ord
    {3, 3, 0, -5, 0, 0, 0, -3},       // Op
    {-4, -4, 0, 0, -4, 0, 0, -4},     // Bin
    {-5, -5, 0, 0, -5, 0, 0, -5},     // Rel
    {0, 0, 0, 0, 0, 0, 0, 0},         // Open
    {0, 3, -4, -5, 0, 0, 0, -3},      // Close
    {-3, -3, 0, -3, -3, -3, -3, -3},  // Punct
    {-3, 3, -4, -5, -3, 0, -3, -3},   // Inner
};

class Layout
{
public:
    // Both arguments are kept as references and must outlive the object.
    Layout(const MathFont &font, const Options &options) : m_font(font), m_options(options) {}

    MathBox formula(const MathList &list)
    {
        return hlist(list, Style{m_options.display ? 0 : 1, false}, m_options.colour);
    }

private:
    const MathFont &m_font;
    const Options &m_options;
    // Raised by glyphBox() and assembly() and not lowered again, so pieces that are measured and
    // then dropped, as for a phantom, count too.
    qsizetype m_pieces = 0;

    double scaleFor(Style s) const
    {
        if (s.level <= 1)
            return 1;
        const int percent = m_font.constant(s.level == 2 ? HB_OT_MATH_CONSTANT_SCRIPT_PERCENT_SCALE_DOWN
                                                         : HB_OT_MATH_CONSTANT_SCRIPT_SCRIPT_PERCENT_SCALE_DOWN);
        // A font that gives no percentage falls back to 70 for script and 50 for scriptscript.
        // Without that the script sizes would be zero.
        return (percent > 0 ? percent : (s.level == 2 ? 70 : 50)) / 100.0;
    }
    double em(Style s) const { return m_options.fontSize * scaleFor(s); }
    double perUnit(Style s) const { return em(s) / m_font.unitsPerEm(); }
    // Turns a MATH length into points at the size of the style: 250 units in a 1000-unit font at
    // 12 points give 3 in text style. It suits lengths only; the percentages are read directly
    // from the font.
    double c(hb_ot_math_constant_t which, Style s) const { return m_font.constant(which) * perUnit(s); }
    // Style levels 2 and 3 become the font's script alternates 1 and 2; the full-size styles ask
    // for the plain glyph.
    static int sstyLevel(Style s) { return s.level >= 2 ? s.level - 1 : 0; }

    // The picture of a formula this large would be refused: no need to lay out the rest of it.
    void checkExtent(double extent)
    {
        if (extent > m_options.maximumExtent)
            fail(QStringLiteral("Formula picture too large"));
    }

    void count(qsizetype pieces)
    {
        m_pieces += pieces;
        if (m_pieces > pieceLimit)
            fail(QStringLiteral("Formula too large"));
    }

    // Works as the bridge from font units to points: everything is multiplied by the style's units
    // factor, and the glyph's own italic correction, accent point and scale are kept in the box
    // for scripts() and accent() to use.
    MathBox glyphBox(hb_codepoint_t glyph, Style s, QRgb colour)
    {
        const double u = perUnit(s);
        const MathFont::Extents e = m_font.extents(glyph);
        MathBox box;
        box.width = m_font.advance(glyph) * u;
        // The box is clamped at the baseline while the ink below keeps its sign. A minus sign,
        // whose ink ends above the baseline, has depth 0 here but a negative inkBottom.
        box.height = std::max(0.0, e.height * u);
        box.depth = std::max(0.0, e.depth * u);
        MathPiece piece;
        piece.glyph = glyph;
        piece.pixelSize = em(s);
        piece.inkLeft = e.left * u;
        piece.inkRight = e.right * u;
        piece.inkTop = e.height * u;
        // Holds the depth, so ink below the baseline gives a positive number.
        piece.inkBottom = e.depth * u;
        piece.colour = colour;
        box.pieces.push_back(piece);
        count(1);
        box.glyph = glyph;
        box.italic = m_font.italicCorrection(glyph) * u;
        box.accentAttachment = m_font.topAccentAttachment(glyph) * u;
        box.scale = u;
        return box;
    }

    hb_codepoint_t glyphFor(char32_t code, Style s) const
    {
        // A script style first asks for the font's alternate and then for the plain glyph, which
        // is still drawn at the smaller size. A character the font lacks in both forms ends the
        // whole layout.
        hb_codepoint_t g = m_font.glyph(code, sstyLevel(s));
        if (!g && sstyLevel(s))
            g = m_font.glyph(code);
        if (!g)
            fail(QStringLiteral("No glyph for U+%1").arg(uint(code), 4, 16, QLatin1Char('0')).toUpper());
        return g;
    }

    MathBox character(char32_t code, Style s, QRgb colour) { return glyphBox(glyphFor(code, s), s, colour); }

    // `y` is the lower edge of the rule, not its middle. A rule at y = -2 with height 1 gives a
    // box of height 0 and depth 2, since its top at -1 is still below the baseline.
    static MathBox rule(double width, double height, double y, QRgb colour)
    {
        MathBox box;
        box.width = width;
        box.height = std::max(0.0, y + height);
        box.depth = std::max(0.0, -y);
        MathPiece piece;
        piece.kind = MathPiece::Kind::rule;
        piece.y = y;
        piece.width = width;
        piece.height = height;
        piece.inkRight = width;
        piece.inkTop = height;
        piece.colour = colour;
        box.pieces.push_back(piece);
        return box;
    }

    // A width with no pieces, used as a spacer in row() and as the null delimiter.
    static MathBox kern(double width)
    {
        MathBox box;
        box.width = width;
        return box;
    }

    // Boxes side by side on one baseline.
    static MathBox row(std::initializer_list<const MathBox *> boxes)
    {
        MathBox result;
        for (const MathBox *b : boxes) {
            // append() copies pieces and leaves the size alone, so width, height and depth are
            // kept up by hand. The old width is the next box's x, which is why the append comes
            // before the addition.
            result.append(*b, result.width, 0);
            result.width += b->width;
            result.height = std::max(result.height, b->height);
            result.depth = std::max(result.depth, b->depth);
        }
        return result;
    }

    static void shiftDown(MathBox &box, double amount)
    {
        // The pieces and the box edges move together, so height plus depth stays the same. A
        // negative amount moves the box up.
        for (MathPiece &p : box.pieces)
            p.y -= amount;
        box.height -= amount;
        box.depth += amount;
    }

    // A glyph at least `target` long (height plus depth, or width): a larger variant or an assembly.
    MathBox stretchy(char32_t code, double target, bool vertical, Style s, QRgb colour)
    {
        // The variants belong to the plain glyph, so it is looked up in text style even for a
        // script; the style's size comes in through `u`.
        const hb_codepoint_t base = glyphFor(code, Style{1, false});
        const double u = perUnit(s);
        const std::vector<MathFont::Variant> variants = m_font.variants(base, vertical);
        // The first variant that is long enough wins. At 12 points in a 1000-unit font, variants
        // of 1000, 1200 and 1450 units measure 12, 14.4 and 17.4 points, and a target of 15 takes
        // the third.
        for (const MathFont::Variant &v : variants) {
            if (v.advance * u >= target)
                return glyphBox(v.glyph, s, colour);
        }
        const std::vector<MathFont::Part> parts = m_font.assembly(base, vertical);
        if (parts.empty()) {
            // With no parts to build from, the last variant is used even though it falls short of
            // the target; with no variants either, the plain glyph is.
            const hb_codepoint_t largest = variants.empty() ? base : variants.back().glyph;
            return glyphBox(largest, s, colour);
        }
        return assembly(parts, target, vertical, s, colour);
    }

    // Builds a long glyph from parts in three steps: find how often the extenders must repeat,
    // spread the surplus length evenly over the joins as overlap, then place the parts one after
    // the other. The box is left without a glyph, since no single one stands for it.
    MathBox assembly(const std::vector<MathFont::Part> &parts, double target, bool vertical, Style s, QRgb colour)
    {
        const double u = perUnit(s);
        const double minOverlap = m_font.minConnectorOverlap(vertical) * u;
        // The fewest repeats of the extenders that reach the target at the least overlap.
        double fixed = 0, extending = 0;
        int fixedCount = 0, extenderCount = 0;
        for (const MathFont::Part &p : parts) {
            (p.extender ? extending : fixed) += p.fullAdvance * u;
            ++(p.extender ? extenderCount : fixedCount);
        }
        int repeats = 1;
        // What one more round of the extenders adds: their length less one least overlap for each
        // new join. If that is not positive, repeating could not reach the target, and the parts
        // are used once.
        const double perRepeat = extending - minOverlap * extenderCount;
        if (extenderCount > 0 && perRepeat > 0) {
            // The length with each part used once and the joins at their least overlap. With two
            // fixed parts of 5, an extender of 4 and an overlap of 0.5 it is 13; a target of 25
            // then needs ceil(12 / 3.5) = 4 more rounds, 5 in total.
            const double once = fixed + extending - minOverlap * (fixedCount + extenderCount - 1);
            if (once < target) {
                const double more = std::ceil((target - once) / perRepeat);
                // Tested while still a double, before the conversion to int and before the
                // sequence is built, so a huge target costs no memory.
                if (more > 4000)
                    fail(QStringLiteral("Delimiter too large"));
                repeats += int(more);
            }
        }
        std::vector<MathFont::Part> sequence;
        for (const MathFont::Part &p : parts) {
            // Repeats of an extender stay next to each other in the place the part had, which
            // keeps the ends and a middle piece, as in a brace, in order.
            for (int i = 0; i < (p.extender ? repeats : 1); ++i)
                sequence.push_back(p);
        }
        count(qsizetype(sequence.size()));
        double full = 0;
        // The largest overlap that every join can take: at each one the shorter of the two facing
        // connectors sets the limit.
        double maxOverlap = std::numeric_limits<double>::max();
        for (size_t i = 0; i < sequence.size(); ++i) {
            full += sequence[i].fullAdvance * u;
            if (i > 0)
                maxOverlap = std::min(maxOverlap, std::min(sequence[i - 1].endConnector, sequence[i].startConnector) * u);
        }
        const size_t joins = sequence.size() - 1;
        double overlap = 0;
        // Takes up the surplus over the target. In the example above the seven parts measure 30,
        // so each of the six joins overlaps by 5 / 6 if the connectors allow it. The inner max
        // keeps the upper bound from falling under the lower one, which std::clamp requires.
        if (joins > 0)
            overlap = std::clamp((full - target) / double(joins), minOverlap, std::max(minOverlap, maxOverlap));
        MathBox box;
        double position = 0;
        for (const MathFont::Part &p : sequence) {
            const MathFont::Extents e = m_font.extents(p.glyph);
            MathPiece piece;
            piece.glyph = p.glyph;
            piece.pixelSize = em(s);
            piece.colour = colour;
            piece.inkLeft = e.left * u;
            piece.inkRight = e.right * u;
            piece.inkTop = e.height * u;
            piece.inkBottom = e.depth * u;
            if (vertical) {
                // A part with depth 2 placed at position 10 gets y = 12, which puts its lowest ink
                // at 10 whatever baseline the glyph was drawn to.
                piece.y = position + e.depth * u; // the part's bottom at `position`
                box.width = std::max(box.width, m_font.advance(p.glyph) * u);
            } else {
                piece.x = position;
                box.height = std::max(box.height, e.height * u);
                box.depth = std::max(box.depth, e.depth * u);
            }
            box.pieces.push_back(piece);
            position += p.fullAdvance * u - overlap;
        }
        // The loop takes off an overlap after the last part as well, where there is no join, so it
        // is added back.
        const double total = position + overlap;
        // A vertical assembly stands on the baseline with no depth; delimiter() and radical()
        // shift it to where it belongs.
        if (vertical)
            box.height = total;
        else
            box.width = total;
        return box;
    }

    // A delimiter centred on the axis, at least `target` high; an empty one is the null delimiter space.
    MathBox delimiter(char32_t code, double target, Style s, QRgb colour)
    {
        // An invisible delimiter still takes up 0.12 em, 1.2 points at size 10, and draws nothing.
        if (code == 0)
            return kern(0.12 * em(s));
        MathBox box = stretchy(code, target, true, s, colour);
        const double axis = c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, s);
        // The shift is the distance from the box's middle to the axis. With height 12, depth 0 and
        // an axis at 2.5 it is 3.5, which leaves height 8.5 and depth 3.5, again with the middle
        // at 2.5.
        shiftDown(box, (box.height - box.depth) / 2 - axis);
        box.forgetGlyph();
        return box;
    }

    // TeX's size for delimiters around content: 90.1% of the content, or 0.5em short of it.
    double delimiterTarget(double height, double depth, Style s) const
    {
        const double axis = c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, s);
        // A delimiter is symmetric about the axis, so the side that reaches further from it
        // decides for both.
        const double half = std::max(height - axis, depth + axis);
        // The larger of the two applies. At size 10 with half = 10 the targets are 18.02 and 15,
        // so the percentage wins; with half = 100 they are 180.2 and 195, so the delimiter is at
        // most half an em short of tall content.
        return std::max(2 * half * 901 / 1000, 2 * half - 0.5 * em(s));
    }

    MathBox fence(const MathBox &inner, char32_t open, char32_t close, Style s, QRgb colour)
    {
        // Both sides get one target from the finished content, so they match in size even when
        // their characters differ.
        const double target = delimiterTarget(inner.height, inner.depth, s);
        const MathBox left = delimiter(open, target, s, colour);
        const MathBox right = delimiter(close, target, s, colour);
        MathBox box = row({&left, &inner, &right});
        box.forgetGlyph();
        return box;
    }

    // Sets a list in three passes: settle the classes, build the boxes, then place them with the
    // spacing between classes. `before` is the class taken to stand in front of the first atom; it
    // affects spacing and whether a leading operator counts as binary.
    MathBox hlist(const MathList &list, Style style, QRgb colour, MathClass before = MathClass::none)
    {
        // Classes first: a binary operator where none can stand becomes an ordinary atom.
        std::vector<MathClass> classes(list.size(), MathClass::none);
        MathClass previous = before;
        qsizetype previousIndex = -1;
        for (size_t i = 0; i < list.size(); ++i) {
            MathClass cls = list[i].cls;
            // An atom without a class is transparent here: it neither takes spacing nor separates
            // its neighbours, so `previous` is left as it was.
            if (cls == MathClass::none)
                continue;
            // In "-x" the minus has nothing in front of it, so it becomes an ordinary atom and
            // sits close to the x.
            if (cls == MathClass::bin
                && (previous == MathClass::none || previous == MathClass::bin || previous == MathClass::op
                    || previous == MathClass::rel || previous == MathClass::open || previous == MathClass::punct))
                cls = MathClass::ord;
            // The same rule seen from the other side: in "(a+)" the plus is found to lack a right
            // operand only when the bracket arrives, so its stored class is changed afterwards.
            // The index test covers a `previous` that came from `before` and has no entry.
            if ((cls == MathClass::rel || cls == MathClass::close || cls == MathClass::punct) && previous == MathClass::bin
                && previousIndex >= 0)
                classes[previousIndex] = MathClass::ord;
            classes[i] = cls;
            previous = cls;
            previousIndex = qsizetype(i);
        }
        // A binary operator that ends the list has no right operand either.
        if (previous == MathClass::bin && previousIndex >= 0)
            classes[previousIndex] = MathClass::ord;

        // Every atom once; \middle delimiters wait for the size of the rest of the list.
        std::vector<MathBox> boxes(list.size());
        // The style is stored per atom because a switch within the list changes it for the atoms
        // that follow; the later passes need the style that held at each place.
        std::vector<Style> styles(list.size(), style);
        double height = 0, depth = 0;
        bool hasMiddle = false;
        for (size_t i = 0; i < list.size(); ++i) {
            const MathAtom &atom = list[i];
            // `style` is this call's own copy, so the change lasts to the end of the list and does
            // not reach the enclosing one. Cramping is carried over.
            if (atom.kind == MathAtom::Kind::styleSwitch)
                style = Style{int(atom.size), style.cramped};
            styles[i] = style;
            if (atom.kind == MathAtom::Kind::middle && !atom.superscript && !atom.subscript) {
                hasMiddle = true;
                continue;
            }
            // Neither kind has a box of its own; the placing pass turns a space into width and
            // skips a switch.
            if (atom.kind == MathAtom::Kind::space || atom.kind == MathAtom::Kind::styleSwitch)
                continue;
            // A colour set on the atom replaces the inherited one and is passed on to whatever is
            // nested in it.
            boxes[i] = this->atom(atom, style, atom.colour.value_or(colour));
            height = std::max(height, boxes[i].height);
            depth = std::max(depth, boxes[i].depth);
        }
        if (hasMiddle) {
            for (size_t i = 0; i < list.size(); ++i) {
                // These boxes were left out of `height` and `depth`, so the delimiters are
                // measured against the rest of the list and not against themselves.
                if (list[i].kind == MathAtom::Kind::middle && !list[i].superscript && !list[i].subscript)
                    boxes[i] = delimiter(list[i].code, delimiterTarget(height, depth, styles[i]), styles[i],
                                         list[i].colour.value_or(colour));
            }
        }

        MathBox result;
        previous = before;
        int placed = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            const MathAtom &atom = list[i];
            const Style s = styles[i];
            if (atom.kind == MathAtom::Kind::styleSwitch)
                continue;
            if (atom.kind == MathAtom::Kind::space) {
                // Spaces use the em of the style in force, so the same space is narrower within a
                // script.
                result.width += atom.size * em(s);
                ++placed;
                continue;
            }
            const MathClass cls = classes[i];
            if (previous != MathClass::none && cls != MathClass::none) {
                // The table is indexed by the enum's values, so the first eight members of
                // MathClass must keep the order of its rows and columns; `none` has been ruled out
                // above.
                const int mu = spacing[int(previous)][int(cls)];
                // A mu is 1/18 em. Around the plus in "a+b" the entry is -4, which at size 10 adds
                // about 2.2 points on each side in text style and nothing in a script.
                if (mu > 0 || (mu < 0 && !s.isScript()))
                    result.width += std::abs(mu) * em(s) / 18;
            }
            const MathBox &box = boxes[i];
            // A list of one bare atom passes on that atom's glyph data, so accent() can place a
            // mark over a braced single letter as precisely as over the letter itself.
            if (list.size() == 1 && !atom.superscript && !atom.subscript) {
                result.glyph = box.glyph;
                result.italic = box.italic;
                result.accentAttachment = box.accentAttachment;
                result.scale = box.scale;
            }
            result.append(box, result.width, 0);
            result.width += box.width;
            result.height = std::max(result.height, box.height);
            result.depth = std::max(result.depth, box.depth);
            // Checked after each atom, so a list that grows too large stops here without placing
            // the rest.
            checkExtent(result.width);
            checkExtent(result.height + result.depth);
            ++placed;
            // TeX's italic correction after a slanted letter, unless another letter follows at once.
            if (atom.kind == MathAtom::Kind::character && !atom.superscript && !atom.subscript && box.italic > 0) {
                size_t next = i + 1;
                // A style switch draws nothing, so the search looks past it for the real
                // neighbour.
                while (next < list.size() && classes[next] == MathClass::none
                       && list[next].kind == MathAtom::Kind::styleSwitch)
                    ++next;
                // In "fg" the letters follow without a correction, while in "f(" the bracket is
                // not an ordinary atom, so the slant of the f gets its room.
                const bool letterFollows = next < list.size() && list[next].kind == MathAtom::Kind::character
                                           && classes[next] == MathClass::ord;
                if (!letterFollows)
                    result.width += box.italic;
            }
            if (cls != MathClass::none)
                previous = cls;
        }
        // The glyph data describes a single atom; with none or several placed, there is no one
        // glyph to attach to.
        if (placed != 1)
            result.forgetGlyph();
        return result;
    }

    // Builds the atom's own box by kind and then adds its scripts, above and below when `limits`
    // is set, else at the side. The two other flags tell scripts() how to treat the base:
    // isCharacter turns on kerning and lets scripts start from the baseline, isOperator changes
    // how the italic correction is used.
    MathBox atom(const MathAtom &atom, Style s, QRgb colour)
    {
        using K = MathAtom::Kind;
        MathBox box;
        bool isCharacter = false;
        bool isOperator = false;
        bool limits = false;
        switch (atom.kind) {
        case K::character:
            box = character(atom.code, s, colour);
            isCharacter = true;
            break;
        case K::group:
            box = hlist(atom.nucleus, s, colour);
            // \mathop{…} takes limits in display style as a named operator does.
            if (atom.cls == MathClass::op)
                limits = atom.limits == MathAtom::Limits::limits
                         || (atom.limits == MathAtom::Limits::automatic && s.level == 0);
            break;
        case K::fraction:
            box = fraction(atom, s, colour);
            break;
        case K::radical:
            box = radical(atom, s, colour);
            break;
        case K::bigOperator:
            box = bigOperator(atom, s, colour);
            // Only a symbol counts as an operator for side scripts; a name such as one set from
            // `text` has no slant to allow for.
            isOperator = atom.text.isEmpty();
            // For an operator, `rule` tells whether scripts become limits by themselves in display
            // style. An explicit choice on the atom goes before that.
            limits = atom.limits == MathAtom::Limits::limits
                     || (atom.limits == MathAtom::Limits::automatic && s.level == 0 && atom.rule);
            break;
        case K::fenced:
            box = fenced(atom, s, colour);
            break;
        case K::middle: // with scripts of its own: its natural size
            // A target of 0 accepts the first variant, which gives the smallest size.
            box = delimiter(atom.code, 0, s, colour);
            break;
        case K::sizedDelimiter: {
            // Content heights in em for the size steps 1 to 4; entry 0 fills the unused place.
            // `size` indexes the table directly and has to stay within it.
            static constexpr double heights[] = {0, 0.85, 1.15, 1.45, 1.75};
            // Step 1 at size 10 stands for content 8.5 high. With an axis at 2.5, half is 6 and
            // the target 10.81 points.
            box = delimiter(atom.code, delimiterTarget(heights[int(atom.size)] * em(s), 0, s), s, colour);
            break;
        }
        case K::accent:
            box = accent(atom, s, colour);
            break;
        case K::overline:
            box = overline(atom, s, colour);
            break;
        case K::underline:
            box = underline(atom, s, colour);
            break;
        case K::horizontalBrace:
            box = horizontalBrace(atom, s, colour);
            // A script on a brace is its label, so it goes above or below in every style.
            limits = true;
            break;
        case K::stack: {
            const MathBox base = hlist(atom.nucleus, s, colour);
            const MathBox other = hlist(atom.index, s.superscript(), colour);
            // The added part is treated as a single limit in the superscript style, with no italic
            // shift.
            box = atom.under ? limitsAround(base, nullptr, &other, 0, s) : limitsAround(base, &other, nullptr, 0, s);
            break;
        }
        case K::negation:
            box = negation(atom, s, colour);
            break;
        case K::text:
            box = text(atom.text, atom.bold, s, colour);
            break;
        case K::array:
            box = array(*atom.array, s, colour);
            break;
        case K::phantom: {
            // The content is laid out in full to learn its size, and then only the measurements
            // are taken over, not the pieces.
            const MathBox hidden = hlist(atom.nucleus, s, colour);
            box.width = atom.size == 1 ? 0 : hidden.width;
            box.height = atom.size == 2 ? 0 : hidden.height;
            box.depth = atom.size == 2 ? 0 : hidden.depth;
            break;
        }
        case K::smash:
            box = hlist(atom.nucleus, s, colour);
            // The pieces and the width stay; with no height or depth the content does not push
            // away what lies above or below it.
            box.height = box.depth = 0;
            box.forgetGlyph();
            break;
        case K::boxed:
            box = boxed(atom, s, colour);
            break;
        case K::arrow:
            box = arrow(atom, s, colour);
            break;
        case K::space:
        case K::styleSwitch:
            break;
        }
        if (!atom.superscript && !atom.subscript)
            return box;
        // A superscript inherits cramping while a subscript is cramped in any case. Both are laid
        // out before being placed because their heights and depths decide the shifts.
        const std::optional<MathBox> sup =
            atom.superscript ? std::optional(hlist(*atom.superscript, s.superscript(), colour)) : std::nullopt;
        const std::optional<MathBox> sub =
            atom.subscript ? std::optional(hlist(*atom.subscript, s.subscript(), colour)) : std::nullopt;
        if (limits) {
            if (atom.kind == K::horizontalBrace)
                return limitsAround(box, sup ? &*sup : nullptr, sub ? &*sub : nullptr, 0, s);
            // The base's italic correction is passed on so that limits follow the slant of a
            // symbol such as an integral.
            return limitsAround(box, sup ? &*sup : nullptr, sub ? &*sub : nullptr, box.italic, s);
        }
        return scripts(box, sup ? &*sup : nullptr, sub ? &*sub : nullptr, s, isCharacter, isOperator);
    }

    // The font's kerning table is looked up by height in font units, so the height is divided by
    // the glyph's scale and the answer multiplied by it: 3 points at 0.012 per unit asks for
    // height 250. A box without a single glyph has no such table and gets 0.
    double kernAt(hb_codepoint_t glyph, hb_ot_math_kern_t corner, double height, double scale) const
    {
        if (!glyph || scale <= 0)
            return 0;
        return m_font.kerning(glyph, corner, int(std::lround(height / scale))) * scale;
    }

    // Finds how far to raise the superscript (u) and lower the subscript (v), then the horizontal
    // offsets, and joins the pieces. The vertical shifts come first because the kerning depends on
    // the heights they give.
    MathBox scripts(const MathBox &base, const MathBox *sup, const MathBox *sub, Style s, bool isCharacter,
                    bool isOperator)
    {
        using namespace std;
        double u = 0, v = 0;
        // For anything but a character the scripts start from the edges of the box, so they stay
        // near the corners of a tall base: with height 20 and a drop of 2.5 the superscript rises
        // at least 17.5.
        if (!isCharacter) {
            u = base.height - c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BASELINE_DROP_MAX, s);
            v = base.depth + c(HB_OT_MATH_CONSTANT_SUBSCRIPT_BASELINE_DROP_MIN, s);
        }
        // A subscript alone is also lowered until its top is no higher than the font allows. With
        // a superscript present, the gap rule below takes over that task.
        if (sub && !sup)
            v = max({v, c(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN, s),
                     sub->height - c(HB_OT_MATH_CONSTANT_SUBSCRIPT_TOP_MAX, s)});
        if (sup) {
            const double shift = c(s.cramped ? HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED
                                             : HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP, s);
            // The last term keeps the bottom of a deep superscript from coming down too near the
            // baseline.
            u = max({u, shift, sup->depth + c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MIN, s)});
        }
        if (sup && sub) {
            v = max(v, c(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN, s));
            // The clear space between the superscript's bottom and the subscript's top. With u =
            // 4, a depth of 0.5, v = 2.5 and a subscript 4.5 high it is 1.5; if 1.6 is required, v
            // becomes 2.6.
            const double gap = (u - sup->depth) - (sub->height - v);
            const double minGap = c(HB_OT_MATH_CONSTANT_SUB_SUPERSCRIPT_GAP_MIN, s);
            if (gap < minGap)
                v += minGap - gap;
            // If the superscript's bottom is still lower than the font wants, both scripts move up
            // together, which keeps the gap. Continuing with a wanted bottom of 4, psi is 0.5, so
            // u becomes 4.5 and v 2.1.
            const double psi = c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_BOTTOM_MAX_WITH_SUBSCRIPT, s) - (u - sup->depth);
            if (psi > 0) {
                u += psi;
                v -= psi;
            }
        }
        // After a slanted letter the superscript moves right by the italic correction. An
        // operator's width is taken to include the slant, so there the subscript moves left
        // instead.
        const double italic = base.glyph ? base.italic : 0;
        double supX = base.width + (isOperator ? 0 : italic);
        double subX = base.width - (isOperator ? italic : 0);
        if (isCharacter && base.glyph) {
            if (sup) {
                // The cut-in is measured at two heights, the superscript's bottom and the base's
                // top. The kerns of the two facing corners are added at each, and the larger sum
                // is used, so the glyphs do not collide at either height.
                const double low = u - sup->depth, high = base.height;
                supX += max(kernAt(base.glyph, HB_OT_MATH_KERN_TOP_RIGHT, low, base.scale)
                                + kernAt(sup->glyph, HB_OT_MATH_KERN_BOTTOM_LEFT, low - u, sup->scale),
                            kernAt(base.glyph, HB_OT_MATH_KERN_TOP_RIGHT, high, base.scale)
                                + kernAt(sup->glyph, HB_OT_MATH_KERN_BOTTOM_LEFT, high - u, sup->scale));
            }
            if (sub) {
                // The mirror case: the subscript's top and the base's bottom are the two heights.
                // Adding v turns a height from the base's baseline into one from the subscript's.
                const double high = sub->height - v, low = -base.depth;
                subX += max(kernAt(base.glyph, HB_OT_MATH_KERN_BOTTOM_RIGHT, high, base.scale)
                                + kernAt(sub->glyph, HB_OT_MATH_KERN_TOP_LEFT, high + v, sub->scale),
                            kernAt(base.glyph, HB_OT_MATH_KERN_BOTTOM_RIGHT, low, base.scale)
                                + kernAt(sub->glyph, HB_OT_MATH_KERN_TOP_LEFT, low + v, sub->scale));
            }
        }
        MathBox box;
        box.append(base, 0, 0);
        // Sizes start from the base and are only ever enlarged by the scripts, so a script that
        // lies within the base's outline does not shrink the box.
        box.width = base.width;
        box.height = base.height;
        box.depth = base.depth;
        if (sup) {
            box.append(*sup, supX, u);
            box.width = max(box.width, supX + sup->width);
            box.height = max(box.height, u + sup->height);
        }
        if (sub) {
            box.append(*sub, subX, -v);
            box.width = max(box.width, subX + sub->width);
            box.depth = max(box.depth, v + sub->depth);
        }
        // A little room after the scripts, so the next atom does not touch them; a base without
        // scripts does not come through here.
        box.width += c(HB_OT_MATH_CONSTANT_SPACE_AFTER_SCRIPT, s);
        return box;
    }

    // Centres the base and its limits on the widest of them. A null pointer means no limit on that
    // side, and the box keeps the base's edge there. The italic correction is split, half to the
    // right above and half to the left below.
    MathBox limitsAround(const MathBox &base, const MathBox *sup, const MathBox *sub, double italic, Style s)
    {
        const double width = std::max({base.width, sup ? sup->width : 0.0, sub ? sub->width : 0.0});
        MathBox box;
        box.width = width;
        box.append(base, (width - base.width) / 2, 0);
        box.height = base.height;
        box.depth = base.depth;
        if (sup) {
            // The larger of two demands: a least distance between the baselines, and a least gap
            // under the limit's lowest ink. The second takes over when the limit has a deep
            // descender.
            const double rise = std::max(c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_BASELINE_RISE_MIN, s),
                                         c(HB_OT_MATH_CONSTANT_UPPER_LIMIT_GAP_MIN, s) + sup->depth);
            const double y = base.height + rise;
            box.append(*sup, (width - sup->width) / 2 + italic / 2, y);
            box.height = y + sup->height;
        }
        if (sub) {
            // Here the limit's height decides the gap, since its top faces the base.
            const double drop = std::max(c(HB_OT_MATH_CONSTANT_LOWER_LIMIT_BASELINE_DROP_MIN, s),
                                         c(HB_OT_MATH_CONSTANT_LOWER_LIMIT_GAP_MIN, s) + sub->height);
            const double y = base.depth + drop;
            box.append(*sub, (width - sub->width) / 2 - italic / 2, -y);
            box.depth = y + sub->depth;
        }
        return box;
    }

    MathBox fraction(const MathAtom &atom, Style s, QRgb colour)
    {
        // Replaces the level before the parts are laid out, so it decides both their size and the
        // constants used below. Cramping is kept.
        if (atom.fractionStyle >= 0)
            s = Style{atom.fractionStyle, s.cramped};
        const MathBox num = hlist(atom.nucleus, s.numerator(), colour);
        const MathBox den = hlist(atom.denominator, s.denominator(), colour);
        const bool display = s.level == 0;
        const double axis = c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, s);
        double u, v, thickness = 0;
        if (atom.rule) {
            thickness = c(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS, s);
            u = c(display ? HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_DISPLAY_STYLE_SHIFT_UP
                          : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP, s);
            v = c(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_DISPLAY_STYLE_SHIFT_DOWN
                          : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN, s);
            const double numGap = c(display ? HB_OT_MATH_CONSTANT_FRACTION_NUM_DISPLAY_STYLE_GAP_MIN
                                            : HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_GAP_MIN, s);
            const double denGap = c(display ? HB_OT_MATH_CONSTANT_FRACTION_DENOM_DISPLAY_STYLE_GAP_MIN
                                            : HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_GAP_MIN, s);
            // The space between the numerator's bottom and the rule's upper edge. With u = 4, a
            // depth of 1.5, an axis at 2.5 and a rule of 0.4 it is -0.2, so a least gap of 0.4
            // raises u to 4.6.
            const double aboveRule = (u - num.depth) - (axis + thickness / 2);
            if (aboveRule < numGap)
                u += numGap - aboveRule;
            // The same test below the rule, where the denominator's top is at its height less v.
            const double belowRule = (axis - thickness / 2) - (den.height - v);
            if (belowRule < denGap)
                v += denGap - belowRule;
        } else {
            u = c(display ? HB_OT_MATH_CONSTANT_STACK_TOP_DISPLAY_STYLE_SHIFT_UP : HB_OT_MATH_CONSTANT_STACK_TOP_SHIFT_UP, s);
            v = c(display ? HB_OT_MATH_CONSTANT_STACK_BOTTOM_DISPLAY_STYLE_SHIFT_DOWN
                          : HB_OT_MATH_CONSTANT_STACK_BOTTOM_SHIFT_DOWN, s);
            const double minGap = c(display ? HB_OT_MATH_CONSTANT_STACK_DISPLAY_STYLE_GAP_MIN : HB_OT_MATH_CONSTANT_STACK_GAP_MIN, s);
            // Without a rule there is one gap between the two parts. What it lacks is shared, half
            // up and half down, so the pair does not drift to one side.
            const double gap = (u - num.depth) - (den.height - v);
            if (gap < minGap) {
                u += (minGap - gap) / 2;
                v += (minGap - gap) / 2;
            }
        }
        const double width = std::max(num.width, den.width);
        MathBox stack;
        stack.width = width;
        stack.append(num, (width - num.width) / 2, u);
        stack.append(den, (width - den.width) / 2, -v);
        stack.height = u + num.height;
        stack.depth = v + den.depth;
        if (atom.rule) {
            // `y` is the lower edge, so half the thickness is taken off to centre the rule on the
            // axis.
            const MathBox bar = rule(width, thickness, axis - thickness / 2, colour);
            stack.append(bar, 0, 0);
        }
        // Without a rule the delimiters come from the atom, as for a binomial. A missing one is
        // code 0, which delimiter() turns into plain space.
        if (!atom.rule)
            return fence(stack, atom.code, atom.closing, s, colour);
        // The same width as the null delimiter, so neighbouring fractions do not run their rules
        // together.
        const MathBox space = kern(0.12 * em(s));
        return row({&space, &stack, &space});
    }

    MathBox radical(const MathAtom &atom, Style s, QRgb colour)
    {
        const MathBox body = hlist(atom.nucleus, s.withCramped(), colour);
        const double thickness = c(HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS, s);
        double gap = c(s.level == 0 ? HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP
                                    : HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP, s);
        // The surd has to span the content, the gap above it and the rule.
        const double target = body.height + body.depth + gap + thickness;
        MathBox surd = stretchy(0x221A, target, true, s, colour);
        const double surdSize = surd.height + surd.depth;
        // A surd often comes out longer than asked. Half of the surplus widens the gap above the
        // content and the rest hangs below. With a body of 8 + 2, a gap of 1 and a rule of 0.5 the
        // target is 11.5; a surd of 13.5 makes the gap 2.
        if (surdSize > target)
            gap += (surdSize - target) / 2;
        const double ruleTop = body.height + gap + thickness;
        // The surd's top meets the top of the rule.
        shiftDown(surd, surd.height - ruleTop);
        MathBox box;
        double x = 0;
        if (!atom.index.empty()) {
            // The degree is set in scriptscript style whatever the style of the root.
            const MathBox degree = hlist(atom.index, Style{3, false}, colour);
            const double before = c(HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE, s);
            const double after = c(HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE, s);
            // A percentage of the surd's full size, so it is read unscaled. For a surd of 13.5 and
            // 60 percent, the degree's bottom sits 8.1 above the surd's bottom.
            const double raise =
                m_font.constant(HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT) / 100.0 * surdSize;
            const double y = -surd.depth + raise + degree.depth;
            box.append(degree, before, y);
            box.height = std::max(box.height, y + degree.height);
            box.depth = std::max(box.depth, degree.depth - y);
            // A negative kern after the degree lets the surd slide under it; the clamp keeps a
            // narrow degree from pushing the surd left of the box's origin.
            x = std::max(0.0, before + degree.width + after);
        }
        box.append(surd, x, 0);
        x += surd.width;
        box.append(body, x, 0);
        // The rule starts where the surd's width ends, and shiftDown() has put both tops at one
        // height, so they join without a step.
        box.append(rule(body.width, thickness, ruleTop - thickness, colour), x, 0);
        box.width = x + body.width;
        // The extra ascender is empty room above the rule, which keeps stacked roots apart.
        box.height = std::max(box.height, ruleTop + c(HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER, s));
        box.depth = std::max({box.depth, body.depth, surd.depth});
        return box;
    }

    MathBox bigOperator(const MathAtom &atom, Style s, QRgb colour)
    {
        // A named operator is set as upright text, and its glyph data is dropped even for a name
        // of one letter, so scripts do not attach to it as to a symbol.
        if (!atom.text.isEmpty()) {
            MathBox box = text(atom.text, false, s, colour);
            box.forgetGlyph();
            return box;
        }
        hb_codepoint_t glyph = glyphFor(atom.code, s);
        if (s.level == 0) {
            const double minimum = c(HB_OT_MATH_CONSTANT_DISPLAY_OPERATOR_MIN_HEIGHT, s);
            // In display style the first variant that reaches the font's minimum height is taken.
            // `glyph` is set before the test, so when none is tall enough the last one stays.
            const std::vector<MathFont::Variant> variants = m_font.variants(m_font.glyph(atom.code), true);
            for (const MathFont::Variant &v : variants) {
                glyph = v.glyph;
                if (v.advance * perUnit(s) >= minimum)
                    break;
            }
        }
        MathBox box = glyphBox(glyph, s, colour);
        const double axis = c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, s);
        // Centred on the axis like a delimiter, but the glyph data is kept, since atom() and
        // scripts() still need the italic correction.
        shiftDown(box, (box.height - box.depth) / 2 - axis);
        return box;
    }

    MathBox fenced(const MathAtom &atom, Style s, QRgb colour)
    {
        // The content is set as if it followed an opening bracket, though the bracket is added
        // later. A leading minus thus becomes an ordinary atom and takes no spacing.
        MathBox inner = hlist(atom.nucleus, s, colour, MathClass::open);
        inner.forgetGlyph();
        return fence(inner, atom.code, atom.closing, s, colour);
    }

    MathBox accent(const MathAtom &atom, Style s, QRgb colour)
    {
        const MathBox base = hlist(atom.nucleus, s.withCramped(), colour);
        // A wide accent grows to the width of its base, or to the largest size the font can give;
        // the others keep their natural size.
        MathBox mark = atom.wide ? stretchy(atom.code, base.width, false, s, colour) : character(atom.code, s, colour);
        // The mark is lined up by the attachment points of both glyphs, which follow the slant of
        // a letter. For a base of several atoms, or where no point is known, the middle of the
        // width is used.
        const double baseAttachment = base.glyph && !std::isnan(base.accentAttachment) ? base.accentAttachment : base.width / 2;
        const double markAttachment =
            mark.glyph && !std::isnan(mark.accentAttachment) ? mark.accentAttachment : mark.width / 2;
        // Accents are drawn to sit over a base of the font's accent base height, so the mark rises
        // only by what the base exceeds it: height 7 over 4.5 gives 2.5.
        const double lift = std::max(0.0, base.height - c(HB_OT_MATH_CONSTANT_ACCENT_BASE_HEIGHT, s));
        double x = baseAttachment - markAttachment;
        // A mark that would start left of the origin moves everything right instead, so at x = -1
        // the base goes to 1 and the mark to 0.
        const double shift = x < 0 ? -x : 0;
        MathBox box;
        box.append(base, shift, 0);
        box.append(mark, x + shift, lift);
        box.width = std::max(base.width + shift, x + shift + mark.width);
        box.height = std::max(base.height, lift + mark.height);
        box.depth = base.depth;
        return box;
    }

    MathBox overline(const MathAtom &atom, Style s, QRgb colour)
    {
        const MathBox base = hlist(atom.nucleus, s.withCramped(), colour);
        const double gap = c(HB_OT_MATH_CONSTANT_OVERBAR_VERTICAL_GAP, s);
        const double thickness = c(HB_OT_MATH_CONSTANT_OVERBAR_RULE_THICKNESS, s);
        MathBox box = base;
        box.forgetGlyph();
        // append() does not change the size, so the height is set below from the gap, the rule and
        // the extra room above it.
        box.append(rule(base.width, thickness, base.height + gap, colour), 0, 0);
        box.height = base.height + gap + thickness + c(HB_OT_MATH_CONSTANT_OVERBAR_EXTRA_ASCENDER, s);
        return box;
    }

    MathBox underline(const MathAtom &atom, Style s, QRgb colour)
    {
        // The content is not cramped here, unlike under an overline, because the line does not
        // press on its superscripts.
        const MathBox base = hlist(atom.nucleus, s, colour);
        const double gap = c(HB_OT_MATH_CONSTANT_UNDERBAR_VERTICAL_GAP, s);
        const double thickness = c(HB_OT_MATH_CONSTANT_UNDERBAR_RULE_THICKNESS, s);
        MathBox box = base;
        box.forgetGlyph();
        // The thickness is included because `y` is the lower edge. With depth 2, a gap of 1.5 and
        // a rule of 0.4 it is -3.9, so the upper edge is at -3.5.
        box.append(rule(base.width, thickness, -(base.depth + gap + thickness), colour), 0, 0);
        box.depth = base.depth + gap + thickness + c(HB_OT_MATH_CONSTANT_UNDERBAR_EXTRA_DESCENDER, s);
        return box;
    }

    MathBox horizontalBrace(const MathAtom &atom, Style s, QRgb colour)
    {
        const MathBox base = hlist(atom.nucleus, s, colour);
        MathBox brace = stretchy(atom.code, base.width, false, s, colour);
        // The brace may come out wider or narrower than the content, so both are centred on the
        // wider one. Its label is added later by atom().
        const double width = std::max(base.width, brace.width);
        MathBox box;
        box.width = width;
        box.append(base, (width - base.width) / 2, 0);
        if (atom.under) {
            // The brace's baseline goes down by its own height as well, which puts its top, and
            // not its baseline, at the gap below the content.
            const double y = base.depth + c(HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_ABOVE_MIN, s) + brace.height;
            box.append(brace, (width - brace.width) / 2, -y);
            box.height = base.height;
            box.depth = y + brace.depth;
        } else {
            const double y = base.height + c(HB_OT_MATH_CONSTANT_STRETCH_STACK_GAP_BELOW_MIN, s) + brace.depth;
            box.append(brace, (width - brace.width) / 2, y);
            box.height = y + brace.height;
            box.depth = base.depth;
        }
        return box;
    }

    // amsmath's \boxed: the formula in display style inside a frame, 3pt from it.
    MathBox boxed(const MathAtom &atom, Style s, QRgb colour)
    {
        const MathBox inner = hlist(atom.nucleus, Style{0, s.cramped}, colour);
        const double pad = 0.3 * em(s), line = 0.04 * em(s);
        const double width = inner.width + 2 * (pad + line);
        const double high = inner.height + pad + line, low = inner.depth + pad + line;
        MathBox box;
        box.width = width;
        box.height = high;
        box.depth = low;
        box.append(inner, pad + line, 0);
        box.append(rule(width, line, high - line, colour), 0, 0);
        box.append(rule(width, line, -low, colour), 0, 0);
        // The sides run from the very bottom to the very top, so they overlap the horizontal lines
        // and the corners are closed.
        box.append(rule(line, high + low, -low, colour), 0, 0);
        box.append(rule(line, high + low, -low, colour), width - line, 0);
        return box;
    }

    // amsmath's extensible arrows: long enough for their labels, which sit above and below.
    MathBox arrow(const MathAtom &atom, Style s, QRgb colour)
    {
        const MathBox above = hlist(atom.index, s.superscript(), colour);
        const MathBox below = hlist(atom.denominator, s.subscript(), colour);
        // The labels get 0.8 em more than the wider one needs. With no labels that would leave a
        // stub, so the shaft is asked for at least 1.2 em.
        const double length = std::max({above.width, below.width, 0.0}) + 0.8 * em(s);
        MathBox shaft = stretchy(atom.code, std::max(length, 1.2 * em(s)), false, s, colour);
        shaft.forgetGlyph();
        const MathBox space = kern(0.15 * em(s));
        const MathBox padded = row({&space, &shaft, &space});
        // An empty label is passed as null; its empty box would otherwise add the limit's rise or
        // drop to the arrow.
        return limitsAround(padded, atom.index.empty() ? nullptr : &above, atom.denominator.empty() ? nullptr : &below,
                            0, s);
    }

    MathBox negation(const MathAtom &atom, Style s, QRgb colour)
    {
        MathBox box = hlist(atom.nucleus, s, colour);
        box.forgetGlyph();
        // If the font has no slash made for overlaying, an ordinary "/" is used; if that is
        // missing too, glyphFor() fails.
        const hb_codepoint_t slashGlyph = m_font.glyph(0x338) ? m_font.glyph(0x338) : glyphFor('/', s);
        const MathBox slash = glyphBox(slashGlyph, s, colour);
        const MathPiece &ink = slash.pieces.front();
        // The ink is centred, not the advance, because an overlay glyph may have no advance and be
        // drawn beside its origin. The box keeps the width of the content.
        const double x = box.width / 2 - (ink.inkLeft + ink.inkRight) / 2;
        box.append(slash, x, 0);
        box.height = std::max(box.height, slash.height);
        box.depth = std::max(box.depth, slash.depth);
        return box;
    }

    MathBox text(const QString &text, bool bold, Style s, QRgb colour)
    {
        MathBox box;
        // Converted to whole code points, so a character outside the basic plane is looked up as
        // one and not as two surrogates.
        const QList<uint> characters = text.toUcs4();
        for (const uint ch : characters) {
            char32_t code = ch;
            if (ch == ' ' || ch == 0xA0) {
                const hb_codepoint_t space = m_font.glyph(' ');
                // A space adds width and no piece, so the piece list holds only what is drawn. If
                // the font has no space glyph, a third of an em stands in.
                box.width += space ? m_font.advance(space) * perUnit(s) : em(s) / 3;
                continue;
            }
            if (ch == 0x2009) {
                // A thin space of 3 mu: 2 points at an em of 12.
                box.width += em(s) * 3 / 18;
                continue;
            }
            if (bold) {
                // The font keeps its bold letters and digits as separate characters in the
                // mathematical alphabets, laid out in order, so 'C' becomes 0x1D400 + 2. Other
                // characters stay as they are.
                if (ch >= 'A' && ch <= 'Z')
                    code = 0x1D400 + (ch - 'A');
                else if (ch >= 'a' && ch <= 'z')
                    code = 0x1D41A + (ch - 'a');
                else if (ch >= '0' && ch <= '9')
                    code = 0x1D7CE + (ch - '0');
            }
            const MathBox glyph = character(code, s, colour);
            box.append(glyph, box.width, 0);
            box.width += glyph.width;
            box.height = std::max(box.height, glyph.height);
            box.depth = std::max(box.depth, glyph.depth);
        }
        // Names the glyph but leaves its attachment point unset and its scale 0, so accents centre
        // on the box and kernAt() gives no kerning.
        if (characters.size() == 1 && box.pieces.size() == 1)
            box.glyph = box.pieces.front().glyph;
        return box;
    }

    // Lays out the cells first, since the columns' widths and the rows' heights depend on them,
    // then sets the columns from left to right and the rows from the top down, and last centres
    // the whole on the axis and draws the vertical rules. Rows may differ in length; `rowGaps`
    // needs one entry for each row.
    MathBox array(const MathArray &array, Style s, QRgb colour)
    {
        using AK = MathArray::Kind;
        // The display flag goes before the kind. Cells start from an uncramped style of their own
        // and do not inherit the level around them.
        const Style cellStyle = array.display ? Style{0, false} : array.kind == AK::small ? Style{2, false} : Style{1, false};
        const double unit = em(cellStyle);
        size_t columns = 0;
        for (const auto &r : array.rows)
            columns = std::max(columns, r.size());
        QString aligns;
        // One place more than there are columns, for a rule after the last.
        std::vector<bool> ruleBefore(columns + 1, false);
        if (array.kind == AK::array) {
            for (const QChar ch : array.columns) {
                // The letters read so far give the column that the rule precedes: in "l|c" the bar
                // comes after one letter and marks column 1. The min keeps a bar within the table
                // when more columns are declared than the rows fill.
                if (ch == u'|')
                    ruleBefore[std::min<size_t>(aligns.size(), columns)] = true;
                else
                    aligns += ch;
            }
            // Declaring more columns than are used is allowed, but fewer is not, since alignOf()
            // below reads a letter for each column.
            if (size_t(aligns.size()) < columns)
                fail(QStringLiteral("More cells than columns"));
        }
        auto alignOf = [&](size_t column) -> QChar {
            switch (array.kind) {
            case AK::array: return aligns[qsizetype(column)];
            case AK::cases: return u'l';
            // Columns come in pairs that meet at the relation sign, the left one pushed right and
            // the right one pushed left.
            case AK::aligned: return column % 2 == 0 ? u'r' : u'l';
            default: return u'c';
            }
        };
        std::vector<std::vector<MathBox>> cells(array.rows.size());
        std::vector<double> widths(columns, 0);
        double tallest = 0;
        for (size_t r = 0; r < array.rows.size(); ++r) {
            double rowWidth = 0, rowHeight = 0;
            for (size_t col = 0; col < array.rows[r].size(); ++col) {
                // amsmath starts the right-hand cells of an alignment with an empty atom, for "&=".
                const MathClass before = array.kind == AK::aligned && col % 2 == 1 ? MathClass::ord : MathClass::none;
                cells[r].push_back(hlist(array.rows[r][col], cellStyle, colour, before));
                widths[col] = std::max(widths[col], cells[r].back().width);
                rowWidth += cells[r].back().width;
                rowHeight = std::max(rowHeight, cells[r].back().height + cells[r].back().depth);
                // These sums leave out gaps and struts, so they are no larger than the finished
                // width and height with ordinary spacing, and they stop a huge table while its
                // cells are still being laid out.
                checkExtent(rowWidth);
            }
            tallest += rowHeight;
            checkExtent(tallest);
        }
        double stretch = array.kind == AK::cases ? 1.2 : 1.0;
        // The least height and depth of a row, so that short rows are evenly spaced: with a unit
        // of 10 they are 8.4 and 3.6, a baseline distance of 12, or 14.4 for cases.
        const double strutHeight = 0.7 * 1.2 * unit * stretch, strutDepth = 0.3 * 1.2 * unit * stretch;
        const double jot = array.kind == AK::aligned || array.kind == AK::gathered ? 0.3 * unit : 0;
        double columnGap = 1.0 * unit, padding = 0;
        if (array.kind == AK::small)
            columnGap = 0.4 * unit;
        if (array.kind == AK::array)
            padding = 0.5 * unit;
        std::vector<double> xs(columns, 0);
        double x = 0;
        for (size_t col = 0; col < columns; ++col) {
            // Within an aligned pair there is no gap, and the usual gap separates one pair from
            // the next. An array has half an em at both outer edges and twice that between
            // columns: with a unit of 10, widths of 10 and 20 start at 5 and 25, and the total is
            // 50.
            if (col > 0)
                x += array.kind == AK::array ? 2 * padding
                     : array.kind == AK::aligned && col % 2 == 1 ? 0
                                                                   : columnGap;
            else
                x += padding;
            xs[col] = x;
            x += widths[col];
        }
        const double width = x + padding;
        // Rows from the top down; y is the baseline measured down from the top.
        std::vector<double> baselines(cells.size());
        double y = 0;
        for (size_t r = 0; r < cells.size(); ++r) {
            // A row starts from the strut and grows with its tallest and deepest cell, which need
            // not be the same one.
            double h = strutHeight, d = strutDepth;
            for (const MathBox &cell : cells[r]) {
                h = std::max(h, cell.height);
                d = std::max(d, cell.depth);
            }
            if (r > 0)
                y += jot;
            y += h;
            baselines[r] = y;
            y += d + array.rowGaps[r] * unit;
        }
        // The gap after the last row separates it from nothing, so it is taken off again before
        // centring.
        const double total = y - (cells.empty() ? 0 : array.rowGaps.back() * unit);
        const double axis = c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT, s);
        MathBox box;
        box.width = width;
        // Half of the total on each side of the axis: 24 with an axis at 2.5 gives height 14.5 and
        // depth 9.5.
        box.height = total / 2 + axis;
        box.depth = total / 2 - axis;
        for (size_t r = 0; r < cells.size(); ++r) {
            for (size_t col = 0; col < cells[r].size(); ++col) {
                const MathBox &cell = cells[r][col];
                const QChar align = alignOf(col);
                const double slack = widths[col] - cell.width;
                const double cx = xs[col] + (align == u'l' ? 0 : align == u'r' ? slack : slack / 2);
                // Baselines were measured downwards from the top, while pieces are placed upwards
                // from the origin, so the distance is taken from the box's height.
                box.append(cell, cx, box.height - baselines[r]);
            }
        }
        const double ruleWidth = 0.04 * unit;
        for (size_t col = 0; col <= columns; ++col) {
            if (!ruleBefore[col])
                continue;
            // The outer rules lie inside the edges of the box; an inner one is centred in the
            // space between two columns. With a column at 25, padding of 5 and a width of 0.4 it
            // starts at 19.8.
            const double rx = col == 0 ? 0 : col == columns ? width - ruleWidth : xs[col] - padding - ruleWidth / 2;
            // The rule runs the full height of the table from its bottom edge, so it is unbroken
            // across the rows.
            box.append(rule(ruleWidth, total, -box.depth, colour), rx, 0);
        }
        return box;
    }
};

} // namespace

// A new Layout serves each call, so the piece count starts at zero and no state carries over. A
// Failure becomes the error value here; other exceptions pass through.
std::expected<MathBox, MathError> layout(const MathList &list, const MathFont &font, const Options &options)
{
    try {
        Layout layout(font, options);
        return layout.formula(list);
    } catch (const Failure &failure) {
        return std::unexpected(failure.error);
    }
}

} // namespace MathLayout
