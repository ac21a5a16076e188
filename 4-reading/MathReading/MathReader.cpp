/*
 * Turns LaTeX math into a list of atoms by recursive descent, working straight on the characters
 * with no separate token pass. The reading loop consumes atoms until it meets a stop its caller
 * accepts, and sends each backslash command through a chain of handlers, which call back into the
 * loop for their arguments. One cursor and one nesting count are shared by the whole descent,
 * while font and colour travel down as a small state copied for each group. An error at any depth
 * is thrown as a private exception and becomes the returned error value at the entry point.
 */
#include "MathReading/MathReader.h"

#include "MathReading/MathSymbols.h"

#include <QColor>
#include <QHash>

#include <cmath>

namespace MathReader {
namespace {

// Typefaces a command can select. In letterFor normal and it give the same characters, and so do
// cal and scr. A new face needs a case there for letters, and one for digits if it has its own.
enum class Font { normal, rm, it, bf, bfit, sf, tt, bb, cal, frak, scr };

// The Mathematical Alphanumeric Symbols block has holes where older characters stand in.
char32_t letterFor(char32_t c, Font font)
{
    // Only ASCII letters and digits count here, so i below is 0 to 25 and can index the alphabets
    // of the Unicode block directly.
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    // Digits have their own runs of ten in the block. For example '3' in bf gives 0x1D7CE + 3 =
    // 0x1D7D1. There are no bold italic digits, so bfit shares the bold ones, and faces without
    // digits of their own return the plain digit.
    if (digit) {
        switch (font) {
        case Font::bf: case Font::bfit: return 0x1D7CE + (c - '0');
        case Font::bb: return 0x1D7D8 + (c - '0');
        case Font::sf: return 0x1D7E2 + (c - '0');
        case Font::tt: return 0x1D7F6 + (c - '0');
        default: return c;
        }
    }
    if (!upper && !lower) {
        // Greek: bold faces for the letters named with commands.
        if (font == Font::bfit && c >= 0x1D6FC && c <= 0x1D71B)
            return c - 0x1D6FC + 0x1D736;
        // Bold capitals come out upright even for bfit. For example 0x393 is 2 past 0x391 and
        // becomes 0x1D6AA.
        if ((font == Font::bf || font == Font::bfit) && c >= 0x391 && c <= 0x3A9)
            return c - 0x391 + 0x1D6A8;
        if ((font == Font::normal || font == Font::it) && c >= 0x3B1 && c <= 0x3C9)
            return c - 0x3B1 + 0x1D6FC; // typed Greek lower case is italic, as its commands are
        // Operators, brackets and other characters pass through unchanged, which is why callers
        // may hand over any code without testing it first.
        return c;
    }
    const char32_t i = upper ? c - 'A' : c - 'a';
    auto from = [&](char32_t upperBase, char32_t lowerBase) { return (upper ? upperBase : lowerBase) + i; };
    switch (font) {
    case Font::normal:
    case Font::it:
        // Plain arithmetic would give 0x1D44E + 7 = 0x1D455, which Unicode leaves unassigned. The
        // italic h is the older Planck constant character.
        if (c == 'h')
            return 0x210E;
        return from(0x1D434, 0x1D44E);
    case Font::rm: return c;
    case Font::bf: return from(0x1D400, 0x1D41A);
    case Font::bfit: return from(0x1D468, 0x1D482);
    case Font::sf: return from(0x1D5A0, 0x1D5BA);
    case Font::tt: return from(0x1D670, 0x1D68A);
    case Font::cal:
    case Font::scr:
        // Each letter listed has its script form outside the block. For example 'e' would land on
        // 0x1D4B6 + 4 = 0x1D4BA, an unassigned code, so it is sent to 0x212F. The fraktur and
        // double-struck cases below work the same way with their own exceptions.
        switch (c) {
        case 'B': return 0x212C; case 'E': return 0x2130; case 'F': return 0x2131; case 'H': return 0x210B;
        case 'I': return 0x2110; case 'L': return 0x2112; case 'M': return 0x2133; case 'R': return 0x211B;
        case 'e': return 0x212F; case 'g': return 0x210A; case 'o': return 0x2134;
        default: return from(0x1D49C, 0x1D4B6);
        }
    case Font::frak:
        switch (c) {
        case 'C': return 0x212D; case 'H': return 0x210C; case 'I': return 0x2111; case 'R': return 0x211C;
        case 'Z': return 0x2128;
        default: return from(0x1D504, 0x1D51E);
        }
    case Font::bb:
        switch (c) {
        case 'C': return 0x2102; case 'H': return 0x210D; case 'N': return 0x2115; case 'P': return 0x2119;
        case 'Q': return 0x211A; case 'R': return 0x211D; case 'Z': return 0x2124;
        default: return from(0x1D538, 0x1D552);
        }
    }
    return c;
}

// The exception that carries an error out of the recursion. It stays inside this translation unit,
// because read catches it and returns the MathError it holds.
struct Failure {
    MathError error;
};

// What ended a list. The same values tell parseList which endings its caller accepts, so a "}" or
// "&" in the wrong place is an error at the spot where it stands.
enum class Stop { end, brace, right, cell, row, environment };

// The settings a group inherits. It is copied into each parseList call, so a switch such as \bf
// changes the copy of its own group and is forgotten when that group closes.
struct State {
    Font font = Font::normal;
    std::optional<QRgb> colour;
};

// Holds a view and not a copy of the formula, so the caller's string must outlive the reader.
// Positions, including those in errors, count UTF-16 units from the start of that view. After a
// Failure the cursor and depth are left where they were, so the reader is not to be used again.
class Reader
{
public:
    explicit Reader(QStringView text) : m_text(text) {}

    MathList document()
    {
        // Only the end of the text is accepted as a stop, so a return from parseList means the
        // whole formula was consumed. A stray "}", "&", "\\", \right or \end has already thrown by
        // then.
        State state;
        MathList list;
        const Stop stop = parseList(list, state, {Stop::end});
        Q_UNUSED(stop);
        return list;
    }

private:
    QStringView m_text;
    qsizetype m_pos = 0;
    int m_depth = 0;

    // Leaves the whole parse by throwing. Without a position, or with a negative one, the error
    // points at the cursor; callers that have already moved past the cause pass the place where it
    // began.
    [[noreturn]] void fail(const QString &message, qsizetype at = -1) const
    {
        throw Failure{{message, at < 0 ? m_pos : at}};
    }

    // Counts one level of recursion for as long as it lives, which bounds the use of the call
    // stack on deeply nested input. parseList, parseToken and argument each take one, so the limit
    // counts calls and not braces: the x in "{x}" is read at level 4, after the outer list, the
    // group token and the group's list.
    struct Deeper {
        Reader &reader;
        explicit Deeper(Reader &r) : reader(r)
        {
            // When this throws, the destructor does not run and the count stays raised. The
            // failure abandons the reader, so nothing reads the count afterwards.
            if (++reader.m_depth > maximumDepth)
                reader.fail(QStringLiteral("Formula nested too deeply"));
        }
        ~Deeper() { --reader.m_depth; }
    };

    bool atEnd() const { return m_pos >= m_text.size(); }
    // Gives a null character at the end of the text, so a comparison with a real character fails
    // there and callers need no bounds check of their own.
    QChar peek() const { return atEnd() ? QChar() : m_text[m_pos]; }

    void skipSpaces()
    {
        while (!atEnd() && (peek() == u' ' || peek() == u'\t' || peek() == u'\n' || peek() == u'\r'))
            ++m_pos;
    }

    // Takes one whole code point and must not be called at the end of the text. A surrogate pair
    // counts as one character: 0xD835 followed by 0xDC00 gives 0x1D400. Half a pair is refused, so
    // no lone surrogate reaches an atom.
    char32_t takeCharacter()
    {
        const QChar c = m_text[m_pos++];
        if (c.isHighSurrogate() && !atEnd() && peek().isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_text[m_pos++]);
        if (c.isSurrogate())
            fail(QStringLiteral("Broken character"), m_pos - 1);
        return c.unicode();
    }

    // After a backslash: the command's name, letters or one character.
    QString commandName()
    {
        const qsizetype start = m_pos;
        if (atEnd())
            fail(QStringLiteral("Lone backslash"));
        // Spaces after a name made of letters only end the name and are dropped, as in "\alpha x".
        // After a one-character command such as "\," they stay in the text.
        if (isLetter(peek())) {
            while (!atEnd() && isLetter(peek()))
                ++m_pos;
            const QString name = m_text.sliced(start, m_pos - start).toString();
            skipSpaces();
            return name;
        }
        // Going through takeCharacter keeps a surrogate pair together as one name.
        takeCharacter();
        return m_text.sliced(start, m_pos - start).toString();
    }

    static bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

    // Skips spaces and then takes exactly this character, or fails without consuming it.
    void expect(QChar c)
    {
        skipSpaces();
        if (peek() != c)
            fail(QStringLiteral("Expected \"%1\"").arg(c));
        ++m_pos;
    }

    // Raw text between braces, nested braces kept; for names, colours and \text.
    QString rawGroup()
    {
        skipSpaces();
        if (peek() != u'{')
            fail(QStringLiteral("Expected \"{\""));
        const qsizetype start = ++m_pos;
        int level = 1;
        while (!atEnd()) {
            const QChar c = m_text[m_pos];
            // The character after a backslash is skipped with it, so "\{" and "\}" do not change
            // the level. The jump may pass the end of the text when the backslash is the last
            // character; atEnd allows for that, and the failure below reports the opening brace.
            if (c == u'\\') {
                m_pos += 2;
                continue;
            }
            // The level starts at 1 for the opening brace, and only the brace that brings it back
            // to 0 ends the text. For example "{a{b}c}" gives "a{b}c", with the cursor left after
            // the last brace.
            if (c == u'{')
                ++level;
            else if (c == u'}' && --level == 0)
                return m_text.sliced(start, m_pos++ - start).toString();
            ++m_pos;
        }
        fail(QStringLiteral("Missing \"}\""), start - 1);
    }

    // Reads a bracketed option and returns its text without the brackets, or nothing when no "["
    // follows. Leading spaces are consumed in both cases. The option ends at the first "]", with
    // no account taken of nesting.
    std::optional<QString> optionalRaw()
    {
        skipSpaces();
        if (peek() != u'[')
            return std::nullopt;
        const qsizetype start = ++m_pos;
        while (!atEnd() && peek() != u']')
            ++m_pos;
        if (atEnd())
            fail(QStringLiteral("Missing \"]\""), start - 1);
        return m_text.sliced(start, m_pos++ - start).toString();
    }

    // One argument: a braced group or a single token.
    MathList argument(State state)
    {
        // A command that takes itself as an unbraced argument, over and over, recurses through
        // here, so this needs its own level.
        Deeper deeper(*this);
        skipSpaces();
        if (atEnd())
            fail(QStringLiteral("Missing argument"));
        MathList list;
        const QChar c = peek();
        if (c == u'{') {
            ++m_pos;
            parseList(list, state, {Stop::brace});
            return list;
        }
        // These characters belong to the surrounding list and cannot be an argument. Failing here
        // reports a missing argument, where parseToken would take them for ordinary characters.
        if (c == u'}' || c == u'^' || c == u'_' || c == u'&')
            fail(QStringLiteral("Missing argument"));
        // Without braces only one token is taken, so "\frac12" reads 1 as the numerator and 2 as
        // the denominator.
        parseToken(list, state);
        return list;
    }

    // Appends atoms to the list until one of the accepted stops, consumes that stop and returns
    // it. For \right and \end only the command itself is consumed; the delimiter or the
    // environment name after it is left to the caller.
    Stop parseList(MathList &list, State state, std::initializer_list<Stop> stops)
    {
        Deeper deeper(*this);
        auto allowed = [&](Stop s) { return std::find(stops.begin(), stops.end(), s) != stops.end(); };
        // Callers have already consumed the opening brace, so a missing "}" is reported one
        // position back, on the brace itself.
        const qsizetype opened = m_pos;
        while (true) {
            skipSpaces();
            if (atEnd()) {
                if (allowed(Stop::end))
                    return Stop::end;
                if (allowed(Stop::brace))
                    fail(QStringLiteral("Missing \"}\""), opened - 1);
                if (allowed(Stop::right))
                    fail(QStringLiteral("Missing \\right"), opened);
                fail(QStringLiteral("Missing \\end"), opened);
            }
            const QChar c = peek();
            if (c == u'}') {
                if (!allowed(Stop::brace))
                    fail(QStringLiteral("Unbalanced \"}\""));
                ++m_pos;
                return Stop::brace;
            }
            if (c == u'&') {
                if (!allowed(Stop::cell))
                    fail(QStringLiteral("\"&\" outside an environment"));
                ++m_pos;
                return Stop::cell;
            }
            // Commands that end a list have to be seen here, before they could be taken for atoms.
            // A backslash that is the last character skips this block and fails in commandName
            // when switchCommand reads it.
            if (c == u'\\' && m_pos + 1 < m_text.size()) {
                const qsizetype at = m_pos;
                ++m_pos;
                const QString name = commandName();
                if (name == u"\\" || name == u"cr") {
                    if (!allowed(Stop::row))
                        fail(QStringLiteral("\"\\\\\" outside an environment"), at);
                    return Stop::row;
                }
                if (name == u"right") {
                    if (!allowed(Stop::right))
                        fail(QStringLiteral("\\right without \\left"), at);
                    return Stop::right;
                }
                if (name == u"end") {
                    if (!allowed(Stop::environment))
                        fail(QStringLiteral("\\end without \\begin"), at);
                    return Stop::environment;
                }
                // The command does not end the list, so the cursor goes back to the backslash for
                // switchCommand, and then parseToken, to read it afresh.
                m_pos = at;
            }
            if (c == u'^' || c == u'_') {
                ++m_pos;
                script(list, state, c == u'^');
                continue;
            }
            if (c == u'\'') {
                primes(list);
                continue;
            }
            // Switches change the state for the rest of the group.
            if (c == u'\\' && switchCommand(list, state))
                continue;
            // The state goes by value, so nothing inside the token can change the font or colour
            // of the atoms that follow it.
            parseToken(list, state);
        }
    }

    // Finds the atom that a script or prime attaches to. At the start of a list, or after a space
    // or a style switch, there is nothing to carry it, so an empty group is added as the base:
    // "^2" alone becomes an empty group with a superscript.
    MathAtom &lastForScript(MathList &list)
    {
        if (list.empty() || list.back().kind == MathAtom::Kind::space
            || list.back().kind == MathAtom::Kind::styleSwitch) {
            MathAtom empty;
            empty.kind = MathAtom::Kind::group;
            list.push_back(std::move(empty));
        }
        return list.back();
    }

    void script(MathList &list, const State &state, bool superscript)
    {
        // The script sign has just been consumed, so this is its own position, kept for the error
        // about a doubled script.
        const qsizetype at = m_pos - 1;
        // The base is settled before the argument is read. The argument goes into a list of its
        // own, so the base is still the last atom when it is fetched below.
        lastForScript(list);
        MathList body = argument(state);
        MathAtom &target = list.back();
        std::optional<MathList> &slot = superscript ? target.superscript : target.subscript;
        if (slot) {
            // Primes leave a superscript open for one more.
            if (superscript && target.primed) {
                // In "f'^2" the superscript already holds the prime, and the 2 is appended after
                // it. Clearing the flag then closes the slot, so a further "^" fails as a double
                // superscript.
                for (MathAtom &a : body)
                    slot->push_back(std::move(a));
                target.primed = false;
                return;
            }
            fail(superscript ? QStringLiteral("Double superscript") : QStringLiteral("Double subscript"), at);
        }
        slot = std::move(body);
    }

    // Reads a run of apostrophes as one superscript. A base that already has a superscript is
    // refused, so "x^2'" fails while "x'^2" is read.
    void primes(MathList &list)
    {
        int count = 0;
        const qsizetype at = m_pos;
        while (!atEnd() && peek() == u'\'') {
            ++count;
            ++m_pos;
        }
        MathAtom &base = lastForScript(list);
        if (base.superscript)
            fail(QStringLiteral("Double superscript"), at);
        base.superscript = MathList{};
        // Up to three primes share one character. Four apostrophes give 0x2034 for the first three
        // and 0x2032 for the last.
        while (count > 0) {
            MathAtom prime;
            const int take = std::min(count, 3);
            prime.code = take == 1 ? 0x2032 : take == 2 ? 0x2033 : 0x2034;
            base.superscript->push_back(prime);
            count -= take;
        }
        base.primed = true;
    }

    // Handles commands that act on the rest of the group or on the atom before them. The state is
    // parseList's own copy, taken by reference so that the change lasts until that list ends. When
    // the command is not a switch, the cursor is put back on the backslash and nothing has
    // changed.
    bool switchCommand(MathList &list, State &state)
    {
        const qsizetype at = m_pos;
        ++m_pos;
        const QString name = commandName();
        static const QHash<QString, Font> fonts = {
            {u"rm"_qs, Font::rm}, {u"bf"_qs, Font::bf}, {u"it"_qs, Font::it}, {u"sf"_qs, Font::sf},
            {u"tt"_qs, Font::tt}, {u"cal"_qs, Font::cal}, {u"mit"_qs, Font::normal}};
        if (const auto f = fonts.constFind(name); f != fonts.cend()) {
            state.font = *f;
            return true;
        }
        static const QHash<QString, int> styles = {{u"displaystyle"_qs, 0},
                                                   {u"textstyle"_qs, 1},
                                                   {u"scriptstyle"_qs, 2},
                                                   {u"scriptscriptstyle"_qs, 3}};
        if (const auto s = styles.constFind(name); s != styles.cend()) {
            MathAtom atom;
            atom.kind = MathAtom::Kind::styleSwitch;
            atom.cls = MathClass::none;
            atom.size = *s;
            // A style change is stored as an atom in the list, unlike font and colour, which are
            // applied to each atom as it is read.
            list.push_back(atom);
            return true;
        }
        if (name == u"color") {
            state.colour = colour();
            return true;
        }
        if (name == u"limits" || name == u"nolimits") {
            // The test is on the class of the last atom, so a \mathop group is accepted as well as
            // a named operator. A space in between, such as "\,", makes it fail.
            if (list.empty() || list.back().cls != MathClass::op)
                fail(QStringLiteral("Limit controls must follow an operator"), at);
            list.back().limits = name == u"limits" ? MathAtom::Limits::limits : MathAtom::Limits::nolimits;
            return true;
        }
        m_pos = at;
        return false;
    }

    // Reads an optional model in brackets and a value in braces. Each branch sets the colour only
    // when its value is well formed; otherwise it stays invalid, and one check at the end reports
    // every bad value or unknown model.
    QRgb colour()
    {
        const std::optional<QString> model = optionalRaw();
        const QString value = rawGroup().trimmed();
        QColor c;
        if (!model || *model == u"named") {
            c = QColor::fromString(value);
        } else if (*model == u"HTML") {
            // Six digits are required because QColor also reads "#" forms of other lengths, with
            // other meanings.
            if (value.size() == 6)
                c = QColor::fromString(u'#' + value);
        } else if (*model == u"rgb" || *model == u"RGB") {
            const QStringList parts = value.split(u',');
            if (parts.size() == 3) {
                double v[3];
                bool ok = true;
                // The loop ends at the first part that is not a number, leaving later entries
                // unset, so ok must be tested before the range. In the RGB model "255,128,0"
                // becomes 1, about 0.502 and 0; the rgb model takes fractions as they are.
                for (int i = 0; i < 3 && ok; ++i)
                    v[i] = parts[i].trimmed().toDouble(&ok) / (*model == u"RGB" ? 255.0 : 1.0);
                if (ok && std::all_of(v, v + 3, [](double x) { return x >= 0 && x <= 1; }))
                    c = QColor::fromRgbF(float(v[0]), float(v[1]), float(v[2]));
            }
        } else if (*model == u"gray") {
            bool ok = false;
            const double g = value.toDouble(&ok);
            if (ok && g >= 0 && g <= 1)
                c = QColor::fromRgbF(float(g), float(g), float(g));
        }
        if (!c.isValid())
            fail(QStringLiteral("Unknown colour \"%1\"").arg(value));
        return c.rgba();
    }

    // Starts an atom with its code, class and the current colour. Handlers for other constructs
    // also begin here, often with code 0, and then set the kind and the fields it needs.
    MathAtom character(char32_t code, MathClass cls, const State &state)
    {
        MathAtom atom;
        atom.code = code;
        atom.cls = cls;
        atom.colour = state.colour;
        return atom;
    }

    // Reads one unit: a braced group, a command with its arguments, or a single character. The
    // caller must have skipped spaces and made sure that text remains.
    void parseToken(MathList &list, State state)
    {
        Deeper deeper(*this);
        const qsizetype at = m_pos;
        const QChar c = peek();
        if (c == u'{') {
            // The group is added even when it is empty, so "{}" can serve as a base for scripts.
            ++m_pos;
            MathAtom group;
            group.kind = MathAtom::Kind::group;
            parseList(group.nucleus, state, {Stop::brace});
            list.push_back(std::move(group));
            return;
        }
        if (c == u'\\') {
            ++m_pos;
            command(list, state, commandName(), at);
            return;
        }
        if (c == u'~') {
            ++m_pos;
            list.push_back(space(1.0 / 3));
            return;
        }
        if (c == u'$' || c == u'#' || c == u'%')
            fail(QStringLiteral("Unexpected \"%1\"").arg(c));
        const char32_t code = takeCharacter();
        if (code < 0x20 || code == 0x7F)
            fail(QStringLiteral("Control character"), at);
        // The hyphen and asterisk are replaced by the minus and asterisk operators for drawing,
        // but the class is looked up from the character as typed.
        char32_t mapped = letterFor(code, state.font);
        if (code == '-')
            mapped = 0x2212;
        else if (code == '*')
            mapped = 0x2217;
        list.push_back(character(mapped, MathSymbols::characterClass(code), state));
    }

    static MathAtom space(double em)
    {
        MathAtom atom;
        atom.kind = MathAtom::Kind::space;
        atom.cls = MathClass::none;
        atom.size = em;
        return atom;
    }

    // Converts a number with a unit to em, the measure that space takes. For example "18mu" is 18
    // × 1/18 = 1 and "2pt" is 0.2.
    double length(const QString &text)
    {
        static const QHash<QString, double> units = {{u"em"_qs, 1},       {u"ex"_qs, 0.43},       {u"pt"_qs, 0.1},
                                                     {u"mu"_qs, 1.0 / 18}, {u"px"_qs, 0.1},       {u"bp"_qs, 0.1004},
                                                     {u"mm"_qs, 0.2845},   {u"cm"_qs, 2.845},     {u"in"_qs, 7.227},
                                                     {u"pc"_qs, 1.2}};
        const QString t = text.trimmed();
        qsizetype i = 0;
        while (i < t.size() && (t[i].isDigit() || t[i] == u'.' || t[i] == u'-' || t[i] == u'+'))
            ++i;
        bool ok = false;
        const double number = t.first(i).toDouble(&ok);
        const auto unit = units.constFind(t.sliced(i).trimmed());
        // A missing number, an unknown unit and a size beyond 1000 em in either direction all fail
        // here, so no infinite or huge space enters the list.
        if (!ok || unit == units.cend() || !std::isfinite(number) || std::abs(number * *unit) > 1000)
            fail(QStringLiteral("Bad length \"%1\"").arg(t));
        return number * *unit;
    }

    // A length written after \kern or \mkern without braces: a number and a unit.
    QString bareLength()
    {
        skipSpaces();
        if (peek() == u'{')
            return rawGroup();
        const qsizetype start = m_pos;
        while (!atEnd() && (peek().isDigit() || peek() == u'.' || peek() == u'-' || peek() == u'+'))
            ++m_pos;
        skipSpaces();
        // At most two letters are taken as the unit, so in "\kern3ptx" the x stays in the text as
        // the next atom.
        for (int i = 0; i < 2 && !atEnd() && isLetter(peek()); ++i)
            ++m_pos;
        return m_text.sliced(start, m_pos - start).toString();
    }

    // Returns one delimiter as written, with its backslash if it has one, since that is the form
    // MathSymbols::delimiter is asked for.
    QString delimiterToken()
    {
        skipSpaces();
        if (atEnd())
            fail(QStringLiteral("Missing delimiter"));
        const qsizetype start = m_pos;
        if (peek() == u'\\') {
            ++m_pos;
            commandName();
            QString token = m_text.sliced(start, m_pos - start).toString();
            // commandName has moved past the spaces after the name, so the slice includes them.
            // They are cut off, or "\langle " would not match "\langle".
            while (token.endsWith(u' ') || token.endsWith(u'\n') || token.endsWith(u'\t') || token.endsWith(u'\r'))
                token.chop(1);
            return token;
        }
        takeCharacter();
        return m_text.sliced(start, m_pos - start).toString();
    }

    char32_t delimiter()
    {
        const qsizetype at = m_pos;
        const QString token = delimiterToken();
        const std::optional<char32_t> d = MathSymbols::delimiter(token);
        if (!d)
            fail(QStringLiteral("Not a delimiter: \"%1\"").arg(token), at);
        return *d;
    }

    // Turns the raw source of a text group into plain characters: braces vanish, escaped signs
    // stand for themselves and "\\" becomes a space. Errors point at the command, because
    // positions in the raw copy are not traced back to the formula.
    QString textContent(const QString &raw, qsizetype at)
    {
        QString out;
        out.reserve(raw.size());
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const QChar c = raw[i];
            if (c == u'{' || c == u'}')
                continue;
            if (c == u'\\') {
                if (i + 1 >= raw.size())
                    fail(QStringLiteral("Lone backslash"), at);
                const QChar n = raw[++i];
                if (QStringView(u"{}$%&_# \\").contains(n))
                    out += n == u'\\' ? u' ' : n;
                else if (n == u',' || n == u':' || n == u';')
                    out += QChar(0x2009); // a thin space
                else if (n == u'!')
                    continue;
                else
                    fail(QStringLiteral("Command in text"), at);
                continue;
            }
            // Line breaks and tabs become spaces. A dollar sign or another control character
            // leaves U+FFFD as a mark, and the test after the loop turns that mark into the
            // failure.
            if (c == u'$' || c.unicode() < 0x20)
                out += c == u'\n' || c == u'\t' || c == u'\r' ? QChar(u' ') : QChar(u'\uFFFD');
            else if (c == u'~')
                out += u' ';
            else
                out += c;
        }
        if (out.contains(QChar(u'\uFFFD')))
            fail(QStringLiteral("Math inside text is not supported"), at);
        return out;
    }

    // A named symbol, a big operator or an operator name with its limits.
    bool symbolCommand(MathList &list, const State &state, const QString &name)
    {
        using K = MathAtom::Kind;
        if (const std::optional<MathSymbols::Symbol> s = MathSymbols::named(name)) {
            // Named symbols go through the same font mapping as typed characters, so a letter
            // named by a command follows the current font too.
            list.push_back(character(letterFor(s->code, state.font), s->cls, state));
            return true;
        }
        if (const std::optional<MathSymbols::Operator> op = MathSymbols::bigOperator(name)) {
            MathAtom atom = character(op->code, MathClass::op, state);
            atom.kind = K::bigOperator;
            atom.rule = op->limits; // limits in display style
            list.push_back(std::move(atom));
            return true;
        }
        // Operator names become the same kind of atom as big operators, with the word in text and
        // code left at 0.
        if (const std::optional<bool> limits = MathSymbols::operatorName(name)) {
            MathAtom atom = character(0, MathClass::op, state);
            atom.kind = K::bigOperator;
            atom.text = name;
            atom.rule = *limits;
            list.push_back(std::move(atom));
            return true;
        }
        return false;
    }

    // \operatorname{…} and \operatorname*{…}.
    bool operatorNameCommand(MathList &list, const State &state, const QString &name, qsizetype at)
    {
        using K = MathAtom::Kind;
        if (name == u"operatorname" || name == u"operatorname*") {
            bool star = name.endsWith(u'*');
            // A command name made of letters stops before "*", so the star is still in the text
            // and has to be taken here, before rawGroup looks for its brace.
            if (!star && peek() == u'*') {
                ++m_pos;
                star = true;
            }
            MathAtom atom = character(0, MathClass::op, state);
            atom.kind = K::bigOperator;
            atom.text = textContent(rawGroup(), at);
            atom.rule = star;
            if (atom.text.trimmed().isEmpty())
                fail(QStringLiteral("Empty operator name"), at);
            list.push_back(std::move(atom));
            return true;
        }
        return false;
    }

    // An accent over its argument.
    bool accentCommand(MathList &list, const State &state, const QString &name)
    {
        using K = MathAtom::Kind;
        if (const std::optional<MathSymbols::Accent> a = MathSymbols::accent(name)) {
            MathAtom atom = character(a->code, MathClass::ord, state);
            atom.kind = K::accent;
            atom.wide = a->wide;
            atom.nucleus = argument(state);
            list.push_back(std::move(atom));
            return true;
        }
        return false;
    }

    // A font for its argument: \mathbf, \mathbb, \boldsymbol…
    bool fontCommand(MathList &list, const State &state, const QString &name)
    {
        using K = MathAtom::Kind;
        static const QHash<QString, Font> fonts = {
            {u"mathrm"_qs, Font::rm},  {u"mathit"_qs, Font::it},     {u"mathbf"_qs, Font::bf},
            {u"mathsf"_qs, Font::sf},  {u"mathtt"_qs, Font::tt},     {u"mathbb"_qs, Font::bb},
            {u"mathcal"_qs, Font::cal}, {u"mathfrak"_qs, Font::frak}, {u"mathscr"_qs, Font::scr},
            {u"boldsymbol"_qs, Font::bfit}, {u"bm"_qs, Font::bfit},  {u"mathbfit"_qs, Font::bfit},
            {u"mathnormal"_qs, Font::normal}, {u"Bbb"_qs, Font::bb}};
        if (const auto f = fonts.constFind(name); f != fonts.cend()) {
            // The new font replaces the current one and is not combined with it, so an inner font
            // command wins over an outer one.
            State inner = state;
            inner.font = *f;
            MathAtom group;
            group.kind = K::group;
            group.nucleus = argument(inner);
            // A single symbol keeps its class (\mathbf{+} is still a binary operator).
            if (group.nucleus.size() == 1 && !group.nucleus.front().superscript && !group.nucleus.front().subscript)
                list.push_back(std::move(group.nucleus.front()));
            else
                list.push_back(std::move(group));
            return true;
        }
        return false;
    }

    // Text in the body font: \text, \mbox, \textbf…
    bool textCommand(MathList &list, const State &state, const QString &name, qsizetype at)
    {
        using K = MathAtom::Kind;
        if (name == u"text" || name == u"textrm" || name == u"textnormal" || name == u"mbox" || name == u"textbf"
            || name == u"textit" || name == u"textsf" || name == u"texttt" || name == u"hbox") {
            MathAtom atom = character(0, MathClass::ord, state);
            atom.kind = K::text;
            atom.text = textContent(rawGroup(), at);
            atom.bold = name == u"textbf";
            list.push_back(std::move(atom));
            return true;
        }
        return false;
    }

    // Fixed spaces, and spaces of a given length.
    bool spaceCommand(MathList &list, const QString &name)
    {
        // Widths in em, with 18 units of mu to the em: "\," is 3/18 and "\!" takes the same amount
        // back. The entries for a space, tab and line break are for a backslash followed by that
        // character.
        static const QHash<QString, double> spaces = {
            {u","_qs, 3.0 / 18},  {u"thinspace"_qs, 3.0 / 18}, {u":"_qs, 4.0 / 18},  {u">"_qs, 4.0 / 18},
            {u"medspace"_qs, 4.0 / 18}, {u";"_qs, 5.0 / 18}, {u"thickspace"_qs, 5.0 / 18}, {u"!"_qs, -3.0 / 18},
            {u"negthinspace"_qs, -3.0 / 18}, {u"negmedspace"_qs, -4.0 / 18}, {u"negthickspace"_qs, -5.0 / 18},
            {u"quad"_qs, 1},      {u"qquad"_qs, 2},            {u" "_qs, 1.0 / 3},  {u"enspace"_qs, 0.5},
            {u"\t"_qs, 1.0 / 3},  {u"\n"_qs, 1.0 / 3}};
        if (const auto s = spaces.constFind(name); s != spaces.cend()) {
            list.push_back(space(*s));
            return true;
        }
        // The star of the starred form is still in the text after the name and is dropped; both
        // forms give the same space.
        if (name == u"hspace" || name == u"hspace*" || name == u"mspace") {
            if (peek() == u'*')
                ++m_pos;
            list.push_back(space(length(rawGroup())));
            return true;
        }
        if (name == u"kern" || name == u"mkern" || name == u"hskip" || name == u"mskip") {
            list.push_back(space(length(bareLength())));
            return true;
        }
        return false;
    }

    // Fractions and binomials.
    bool fractionCommand(MathList &list, const State &state, const QString &name)
    {
        using K = MathAtom::Kind;
        if (name == u"frac" || name == u"dfrac" || name == u"tfrac" || name == u"cfrac" || name == u"binom"
            || name == u"dbinom" || name == u"tbinom") {
            MathAtom atom = character(0, MathClass::inner, state);
            atom.kind = K::fraction;
            // Here rule means that a bar is drawn, while on a big operator the same field holds
            // the placing of limits. Binomials have no bar and get parentheses as code and closing
            // instead.
            atom.rule = !name.endsWith(u"binom");
            // The numbers match those of the style switches: 0 is display and 1 is text, while -1
            // sets no style. So \dbinom and \cfrac give 0, \tfrac gives 1 and \frac gives -1.
            atom.fractionStyle = name.startsWith(u'd') || name == u"cfrac" ? 0 : name.startsWith(u't') ? 1 : -1;
            atom.nucleus = argument(state);
            atom.denominator = argument(state);
            if (!atom.rule) {
                atom.code = '(';
                atom.closing = ')';
            }
            list.push_back(std::move(atom));
            return true;
        }
        return false;
    }

    // \sqrt with its optional degree.
    bool radicalCommand(MathList &list, const State &state, const QString &name, qsizetype at)
    {
        using K = MathAtom::Kind;
        if (name == u"sqrt") {
            MathAtom atom = character(0, MathClass::ord, state);
            atom.kind = K::radical;
            skipSpaces();
            if (peek() == u'[') {
                ++m_pos;
                // The degree is read up to its closing bracket as a list of its own.
                const qsizetype close = m_text.indexOf(u']', m_pos);
                if (close < 0)
                    fail(QStringLiteral("Missing \"]\""), at);
                // The inner reader sees the formula cut off just before the bracket, so the
                // bracket acts as the end of the text. It starts from the same beginning as this
                // one, which keeps error positions right, and it takes over the depth so that
                // nested roots still count towards the limit.
                Reader inner(m_text.first(close));
                inner.m_pos = m_pos;
                inner.m_depth = m_depth;
                inner.parseList(atom.index, state, {Stop::end});
                m_pos = close + 1;
            }
            atom.nucleus = argument(state);
            list.push_back(std::move(atom));
            return true;
        }
        return false;
    }

    // \left…\right, \middle, and the sized delimiters \big, \Bigl….
    bool delimiterCommand(MathList &list, const State &state, const QString &name)
    {
        using K = MathAtom::Kind;
        if (name == u"left") {
            MathAtom atom = character(0, MathClass::inner, state);
            atom.kind = K::fenced;
            atom.code = delimiter();
            // An inner \left starts its own parseList, which takes the nearest \right, so nested
            // pairs match by recursion. The closing delimiter is read only after that list has
            // returned.
            parseList(atom.nucleus, state, {Stop::right});
            atom.closing = delimiter();
            list.push_back(std::move(atom));
            return true;
        }
        if (name == u"middle") {
            MathAtom atom = character(0, MathClass::ord, state);
            atom.kind = K::middle;
            atom.code = delimiter();
            list.push_back(std::move(atom));
            return true;
        }
        static const QHash<QString, int> bigSizes = {{u"big"_qs, 1}, {u"Big"_qs, 2}, {u"bigg"_qs, 3}, {u"Bigg"_qs, 4}};
        // Each suffix is cut off in turn and the rest looked up. "\Bigl" matches on l with "Big",
        // giving size 2 and the class open. The delimiter is read only after a match, so a name
        // that fits nothing leaves the text untouched.
        for (const QString &suffix : {u""_qs, u"l"_qs, u"r"_qs, u"m"_qs}) {
            if (!name.endsWith(suffix))
                continue;
            const auto big = bigSizes.constFind(name.first(name.size() - suffix.size()));
            if (big == bigSizes.cend())
                continue;
            MathAtom atom = character(0, MathClass::ord, state);
            atom.kind = K::sizedDelimiter;
            atom.size = *big;
            atom.code = delimiter();
            // Without a side letter the class comes from the delimiter itself. The angle brackets
            // 0x27E8 and 0x27E9 are looked up as parentheses, which makes them open and close like
            // these.
            atom.cls = suffix == u"l" ? MathClass::open
                       : suffix == u"r" ? MathClass::close
                       : suffix == u"m" ? MathClass::rel
                                        : MathSymbols::characterClass(atom.code == 0x27E8 ? '(' : atom.code == 0x27E9 ? ')' : atom.code);
            list.push_back(std::move(atom));
            return true;
        }
        return false;
    }

    // Lines, braces and arrows over or under the argument, and one argument set over another.
    bool decorationCommand(MathList &list, const State &state, const QString &name)
    {
        using K = MathAtom::Kind;
        if (name == u"overline" || name == u"underline") {
            MathAtom atom = character(0, MathClass::ord, state);
            atom.kind = name == u"overline" ? K::overline : K::underline;
            atom.nucleus = argument(state);
            list.push_back(std::move(atom));
            return true;
        }
        // Each entry gives the character to stretch and whether it goes under the argument.
        static const QHash<QString, std::pair<char32_t, bool>> stretched = {
            {u"overbrace"_qs, {0x23DE, false}},          {u"underbrace"_qs, {0x23DF, true}},
            {u"overrightarrow"_qs, {0x2192, false}},     {u"overleftarrow"_qs, {0x2190, false}},
            {u"overleftrightarrow"_qs, {0x2194, false}}, {u"underrightarrow"_qs, {0x2192, true}},
            {u"underleftarrow"_qs, {0x2190, true}},      {u"underleftrightarrow"_qs, {0x2194, true}},
            {u"overparen"_qs, {0x23DC, false}},          {u"underparen"_qs, {0x23DD, true}},
            {u"overbracket"_qs, {0x23B4, false}},        {u"underbracket"_qs, {0x23B5, true}}};
        if (const auto h = stretched.constFind(name); h != stretched.cend()) {
            MathAtom atom = character(h->first, MathClass::ord, state);
            atom.kind = K::horizontalBrace;
            atom.under = h->second;
            atom.nucleus = argument(state);
            list.push_back(std::move(atom));
            return true;
        }
        if (name == u"stackrel" || name == u"overset" || name == u"underset") {
            MathAtom atom = character(0, MathClass::ord, state);
            atom.kind = K::stack;
            atom.under = name == u"underset";
            // The first argument is the small one set over or under, and the second is the base,
            // so the order of these two reads matters.
            atom.index = argument(state);
            atom.nucleus = argument(state);
            // A base of one atom passes its class on, so "\overset{!}{=}" is spaced like the "="
            // alone. The base must have been read before this.
            atom.cls = name == u"stackrel" ? MathClass::rel
                       : atom.nucleus.size() == 1 ? atom.nucleus.front().cls
                                                  : MathClass::ord;
            list.push_back(std::move(atom));
            return true;
        }
        return false;
    }

    // \not: the negated symbol where there is one, else a slash over the argument.
    bool negationCommand(MathList &list, const State &state, const QString &name)
    {
        using K = MathAtom::Kind;
        if (name == u"not") {
            MathList next = argument(state);
            if (next.size() == 1 && next.front().kind == K::character) {
                // A result of zero means there is no ready-made negated character. When there is
                // one, only the code changes, so colour and any scripts on the atom are kept.
                if (const char32_t n = MathSymbols::negated(next.front().code)) {
                    next.front().code = n;
                    list.push_back(std::move(next.front()));
                    return true;
                }
            }
            MathAtom atom = character(0x0338, MathClass::rel, state);
            atom.kind = K::negation;
            // The class is copied before the list is moved away below. With more than one atom, or
            // none, the result stays a relation.
            if (next.size() == 1)
                atom.cls = next.front().cls;
            atom.nucleus = std::move(next);
            list.push_back(std::move(atom));
            return true;
        }
        return false;
    }

    // A group of a given class, phantoms, \smash and \boxed.
    bool boxCommand(MathList &list, const State &state, const QString &name)
    {
        using K = MathAtom::Kind;
        static const QHash<QString, MathClass> classes = {
            {u"mathord"_qs, MathClass::ord},     {u"mathop"_qs, MathClass::op},
            {u"mathbin"_qs, MathClass::bin},     {u"mathrel"_qs, MathClass::rel},
            {u"mathopen"_qs, MathClass::open},   {u"mathclose"_qs, MathClass::close},
            {u"mathpunct"_qs, MathClass::punct}, {u"mathinner"_qs, MathClass::inner}};
        if (const auto k = classes.constFind(name); k != classes.cend()) {
            MathAtom group = character(0, *k, state);
            group.kind = K::group;
            group.nucleus = argument(state);
            list.push_back(std::move(group));
            return true;
        }
        if (name == u"phantom" || name == u"vphantom" || name == u"hphantom") {
            MathAtom atom = character(0, MathClass::ord, state);
            atom.kind = K::phantom;
            // For a phantom, size is a mode and not a length: 0 for \phantom, 1 for \vphantom and
            // 2 for \hphantom.
            atom.size = name == u"vphantom" ? 1 : name == u"hphantom" ? 2 : 0;
            atom.nucleus = argument(state);
            list.push_back(std::move(atom));
            return true;
        }
        if (name == u"smash" || name == u"boxed") {
            MathAtom atom = character(0, MathClass::ord, state);
            atom.kind = name == u"smash" ? K::smash : K::boxed;
            atom.nucleus = argument(state);
            list.push_back(std::move(atom));
            return true;
        }
        return false;
    }

    // Extensible arrows with text above and, optionally, below.
    bool arrowCommand(MathList &list, const State &state, const QString &name)
    {
        using K = MathAtom::Kind;
        if (name == u"xrightarrow" || name == u"xleftarrow" || name == u"xleftrightarrow" || name == u"xRightarrow"
            || name == u"xLeftarrow" || name == u"xmapsto") {
            MathAtom atom = character(0, MathClass::rel, state);
            atom.kind = K::arrow;
            atom.code = name == u"xrightarrow" ? 0x2192 : name == u"xleftarrow" ? 0x2190
                      : name == u"xleftrightarrow" ? 0x2194 : name == u"xRightarrow" ? 0x21D2
                      : name == u"xLeftarrow" ? 0x21D0 : 0x21A6;
            // Only the length of the option is used; its content is parsed again in place so that
            // error positions stay right. In "\xrightarrow[ab]{c}" the cursor is at 16 after the
            // bracket, so the inner text ends at 15 and reading starts at 16 - 1 - 2 = 13.
            if (const std::optional<QString> below = optionalRaw()) {
                Reader inner(m_text.first(m_pos - 1));
                inner.m_pos = m_pos - 1 - below->size();
                inner.m_depth = m_depth;
                inner.parseList(atom.denominator, state, {Stop::end});
            }
            // The text above the arrow goes into index and the text below into denominator.
            atom.index = argument(state);
            list.push_back(std::move(atom));
            return true;
        }
        return false;
    }

    // \textcolor{colour}{…}.
    bool colourCommand(MathList &list, const State &state, const QString &name)
    {
        using K = MathAtom::Kind;
        if (name == u"textcolor") {
            // Unlike \color, which lasts to the end of the group, this colours only its argument,
            // so the change is made on a copy of the state.
            State inner = state;
            inner.colour = colour();
            MathAtom group = character(0, MathClass::ord, inner);
            group.kind = K::group;
            group.nucleus = argument(inner);
            list.push_back(std::move(group));
            return true;
        }
        return false;
    }

    // \bmod, \mod, \pmod and \pod.
    bool moduloCommand(MathList &list, const State &state, const QString &name)
    {
        using K = MathAtom::Kind;
        if (name == u"bmod" || name == u"mod" || name == u"pmod" || name == u"pod") {
            auto word = [&](const QString &w) {
                MathAtom atom = character(0, MathClass::ord, state);
                atom.kind = K::text;
                atom.text = w;
                return atom;
            };
            if (name == u"bmod") {
                // As a binary operator the word gets its spacing from its class, so no space atoms
                // are added, unlike the forms below.
                MathAtom atom = word(u"mod"_qs);
                atom.cls = MathClass::bin;
                list.push_back(std::move(atom));
                return true;
            }
            list.push_back(space(name == u"mod" ? 1.0 : 8.0 / 18)); // a quad in display is close enough
            if (name == u"mod") {
                list.push_back(word(u"mod"_qs));
                list.push_back(space(6.0 / 18));
                // The atoms are added to the list one by one, so each keeps its own class and a
                // script that follows attaches to the last of them. The bracketed forms below keep
                // the argument together as a group.
                for (MathAtom &a : argument(state))
                    list.push_back(std::move(a));
                return true;
            }
            list.push_back(character('(', MathClass::open, state));
            if (name == u"pmod") {
                list.push_back(word(u"mod"_qs));
                list.push_back(space(6.0 / 18));
            }
            MathAtom group = character(0, MathClass::ord, state);
            group.kind = K::group;
            group.nucleus = argument(state);
            list.push_back(std::move(group));
            list.push_back(character(')', MathClass::close, state));
            return true;
        }
        return false;
    }

    // Environments, \substack, and the commands that draw nothing here.
    bool structureCommand(MathList &list, const State &state, const QString &name, qsizetype at)
    {
        using K = MathAtom::Kind;
        if (name == u"begin") {
            environment(list, state, at);
            return true;
        }
        if (name == u"substack") {
            MathAtom atom = character(0, MathClass::ord, state);
            atom.kind = K::array;
            atom.array = std::make_shared<MathArray>();
            atom.array->kind = MathArray::Kind::small;
            atom.array->columns = u"c"_qs;
            // The opening brace is taken here and the closing one by the last parseList call in
            // readRows, which treats it as the end of the table.
            expect(u'{');
            readRows(*atom.array, state, Stop::brace);
            list.push_back(std::move(atom));
            return true;
        }
        // These are accepted and add no atom. A \hline after the final "\\" therefore leaves the
        // last row empty, and readRows can still drop it.
        if (name == u"hline" || name == u"nonumber" || name == u"notag" || name == u"displaylimits"
            || name == u"relax") {
            return true;
        }
        return false;
    }

    // A command and its arguments; an unknown one fails.
    void command(MathList &list, const State &state, const QString &name, qsizetype at)
    {
        // The first handler that knows the name wins, so a name in the symbol tables hides the
        // same name further down. A handler must return false only when it has consumed no text
        // and added no atom, since the next one starts from the same place.
        const bool read = symbolCommand(list, state, name)
                          || operatorNameCommand(list, state, name, at)
                          || accentCommand(list, state, name)
                          || fontCommand(list, state, name)
                          || textCommand(list, state, name, at)
                          || spaceCommand(list, name)
                          || fractionCommand(list, state, name)
                          || radicalCommand(list, state, name, at)
                          || delimiterCommand(list, state, name)
                          || decorationCommand(list, state, name)
                          || negationCommand(list, state, name)
                          || boxCommand(list, state, name)
                          || arrowCommand(list, state, name)
                          || colourCommand(list, state, name)
                          || moduloCommand(list, state, name)
                          || structureCommand(list, state, name, at);
        if (!read)
            fail(QStringLiteral("Unknown command \\%1").arg(name), at);
    }

    // Reads cells until the closing stop and appends the rows to the array. Each cell is parsed
    // with a fresh copy of the state, so a font switch in one cell does not reach the next. rows
    // and rowGaps grow and shrink together and keep equal lengths.
    void readRows(MathArray &array, const State &state, Stop closing)
    {
        std::vector<MathList> row;
        while (true) {
            MathList cell;
            const Stop stop = parseList(cell, state, {Stop::cell, Stop::row, closing});
            row.push_back(std::move(cell));
            if (stop == Stop::cell)
                continue;
            double gap = 0;
            if (stop == Stop::row) {
                skipSpaces();
                // The gap belongs to the row just ended. In "a & b \\[2pt] c" the first row has
                // two cells and a gap of 0.2 em, and the second has one cell and a gap of 0.
                if (peek() == u'[')
                    gap = length(*optionalRaw());
            }
            array.rows.push_back(std::move(row));
            array.rowGaps.push_back(gap);
            // The row has been moved from, and clearing it makes it certain to be empty before the
            // next cells are added.
            row.clear();
            if (stop == closing)
                break;
        }
        // A final "\\" leaves an empty last row, which LaTeX drops.
        if (array.rows.size() > 1 && array.rows.back().size() == 1 && array.rows.back().front().empty()) {
            array.rows.pop_back();
            array.rowGaps.pop_back();
        }
        if (array.rows.size() > 2000)
            fail(QStringLiteral("Too many rows"));
    }

    // Reads from the name after \begin to the name after \end. The name selects the array's kind,
    // columns and fences, and anything that follows it, such as a column list, must be consumed
    // before readRows starts or it would end up in the first cell.
    void environment(MathList &list, State state, qsizetype at)
    {
        const QString name = rawGroup().trimmed();
        auto array = std::make_shared<MathArray>();
        char32_t open = 0, close = 0;
        using AK = MathArray::Kind;
        if (name == u"matrix" || name == u"pmatrix" || name == u"bmatrix" || name == u"Bmatrix"
            || name == u"vmatrix" || name == u"Vmatrix") {
            array->kind = AK::matrix;
            // Names longer than the six letters of "matrix" have one letter in front that selects
            // the fences; plain matrix gets 0 for both and is not wrapped.
            const QChar kind = name.size() > 6 ? name[0] : QChar();
            open = kind == u'p' ? '(' : kind == u'b' ? '[' : kind == u'B' ? '{' : kind == u'v' ? '|' : kind == u'V' ? 0x2016 : 0;
            close = kind == u'p' ? ')' : kind == u'b' ? ']' : kind == u'B' ? '}' : kind == u'v' ? '|' : kind == u'V' ? 0x2016 : 0;
        } else if (name == u"smallmatrix") {
            array->kind = AK::small;
        } else if (name == u"cases" || name == u"dcases") {
            array->kind = AK::cases;
            array->display = name == u"dcases";
            array->columns = u"ll"_qs;
            open = '{';
        } else if (name == u"aligned" || name == u"align" || name == u"align*" || name == u"split"
                   || name == u"alignedat" || name == u"eqnarray" || name == u"eqnarray*") {
            array->kind = AK::aligned;
            array->display = true;
            optionalRaw(); // the vertical position ([t], [b]) has no meaning in a picture
            // The column count is required by the syntax but not used, so it is read and dropped.
            if (name == u"alignedat")
                rawGroup();
        } else if (name == u"gathered" || name == u"gather" || name == u"gather*" || name == u"equation"
                   || name == u"equation*") {
            array->kind = AK::gathered;
            array->display = true;
            array->columns = u"c"_qs;
            optionalRaw();
        } else if (name == u"array") {
            array->kind = AK::array;
            optionalRaw();
            const QString preamble = rawGroup();
            // Bars are kept among the columns and spaces are ignored, so "c | c" is stored as
            // "c|c". A column with an argument, such as "p{3cm}", fails at the p.
            for (const QChar c : preamble) {
                if (c == u'l' || c == u'c' || c == u'r' || c == u'|')
                    array->columns += c;
                else if (c != u' ')
                    fail(QStringLiteral("Unsupported column \"%1\"").arg(c), at);
            }
            // An array of bars alone would have no column to put a cell in.
            if (!std::any_of(array->columns.cbegin(), array->columns.cend(), [](QChar c) { return c != u'|'; }))
                fail(QStringLiteral("No columns"), at);
        } else {
            fail(QStringLiteral("Unknown environment \"%1\"").arg(name), at);
        }
        readRows(*array, state, Stop::environment);
        // parseList accepts \end whatever name follows it, so the match with \begin is checked
        // here, and a mismatch is reported at the brace of the second name.
        const qsizetype endAt = m_pos;
        if (rawGroup().trimmed() != name)
            fail(QStringLiteral("\\end does not match \\begin{%1}").arg(name), endAt);

        MathAtom atom = character(0, MathClass::ord, state);
        atom.kind = MathAtom::Kind::array;
        atom.array = array;
        // With a fence on either side, the table becomes the only content of a fenced atom, the
        // same form \left and \right produce. A script after \end{pmatrix} then attaches to the
        // fenced whole. For cases only the opening side is set and closing stays 0.
        if (open || close) {
            MathAtom fenced = character(open, MathClass::inner, state);
            fenced.kind = MathAtom::Kind::fenced;
            fenced.closing = close;
            fenced.nucleus.push_back(std::move(atom));
            list.push_back(std::move(fenced));
            return;
        }
        list.push_back(std::move(atom));
    }
};

} // namespace

// The one entry point. Length is checked before any parsing, which also bounds the work done
// later, and the error then points at the first position past the limit. A Failure from the parse
// comes back as a value and does not reach the caller as an exception.
std::expected<MathList, MathError> read(QStringView latex)
{
    if (latex.size() > maximumLength)
        return std::unexpected(MathError{QStringLiteral("Formula too long"), maximumLength});
    try {
        Reader reader(latex);
        return reader.document();
    } catch (const Failure &failure) {
        return std::unexpected(failure.error);
    }
}

} // namespace MathReader
