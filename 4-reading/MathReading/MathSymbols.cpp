/*
 * Resolves LaTeX command names and typed characters to Unicode code points, spacing classes and
 * layout flags. The constant arrays hold the data; most lookups copy them into a hash table on
 * their first call and only read it afterwards, so no call depends on an earlier one. Names come
 * without their backslash, except that delimiter takes the whole token. A miss is an empty
 * optional in the name lookups, class ord in characterClass and 0 in negated. The order of the
 * entries in symbols matters, because named and characterClass settle repeated entries in opposite
 * ways.
 */
#include "MathReading/MathSymbols.h"

#include <QHash>

namespace MathSymbols {
namespace {

using C = MathClass;

// One command name with the character it prints and its class. The name is a string literal, so
// nothing here owns or frees memory.
struct Entry {
    const char *name;
    // Must hold a full code point: the italic Greek letters such as 0x1D6FC lie above 0xFFFF and
    // would not fit in one UTF-16 unit.
    char32_t code;
    // This field alone decides the class; the group headings in the array below are only for
    // reading. For example, dagger stands among the ordinary symbols but is bin.
    MathClass cls;
};

// Serves two lookups: by name in named and by code in characterClass. Several names may share a
// code, as le and leq do, and a code may carry different classes under different names. For a
// typed character the earliest entry decides: 0x25B3 appears first as triangle (ord) and later as
// bigtriangleup (bin), so the typed character is ord while the command bigtriangleup stays bin.
// Moving entries can therefore change how typed characters are spaced.
const Entry symbols[] = {
    // Greek, lower case italic and upper case upright as TeX sets them
    {"alpha", 0x1D6FC, C::ord}, {"beta", 0x1D6FD, C::ord}, {"gamma", 0x1D6FE, C::ord}, {"delta", 0x1D6FF, C::ord},
    {"epsilon", 0x1D716, C::ord}, {"varepsilon", 0x1D700, C::ord}, {"zeta", 0x1D701, C::ord}, {"eta", 0x1D702, C::ord},
    {"theta", 0x1D703, C::ord}, {"vartheta", 0x1D717, C::ord}, {"iota", 0x1D704, C::ord}, {"kappa", 0x1D705, C::ord},
    {"varkappa", 0x1D718, C::ord}, {"lambda", 0x1D706, C::ord}, {"mu", 0x1D707, C::ord}, {"nu", 0x1D708, C::ord},
    {"xi", 0x1D709, C::ord}, {"omicron", 0x1D70A, C::ord}, {"pi", 0x1D70B, C::ord}, {"varpi", 0x1D71B, C::ord},
    {"rho", 0x1D70C, C::ord}, {"varrho", 0x1D71A, C::ord}, {"sigma", 0x1D70E, C::ord}, {"varsigma", 0x1D70D, C::ord},
    {"tau", 0x1D70F, C::ord}, {"upsilon", 0x1D710, C::ord}, {"phi", 0x1D719, C::ord}, {"varphi", 0x1D711, C::ord},
    {"chi", 0x1D712, C::ord}, {"psi", 0x1D713, C::ord}, {"omega", 0x1D714, C::ord},
    {"Gamma", 0x393, C::ord}, {"Delta", 0x394, C::ord}, {"Theta", 0x398, C::ord}, {"Lambda", 0x39B, C::ord},
    {"Xi", 0x39E, C::ord}, {"Pi", 0x3A0, C::ord}, {"Sigma", 0x3A3, C::ord}, {"Upsilon", 0x3A5, C::ord},
    {"Phi", 0x3A6, C::ord}, {"Psi", 0x3A8, C::ord}, {"Omega", 0x3A9, C::ord},
    {"varGamma", 0x1D6E4, C::ord}, {"varDelta", 0x1D6E5, C::ord}, {"varTheta", 0x1D6E9, C::ord},
    {"varLambda", 0x1D6EC, C::ord}, {"varXi", 0x1D6EF, C::ord}, {"varPi", 0x1D6F1, C::ord},
    {"varSigma", 0x1D6F4, C::ord}, {"varUpsilon", 0x1D6F6, C::ord}, {"varPhi", 0x1D6F7, C::ord},
    {"varPsi", 0x1D6F9, C::ord}, {"varOmega", 0x1D6FA, C::ord}, {"digamma", 0x3DD, C::ord},
    // letter-like and other ordinary symbols
    {"aleph", 0x2135, C::ord}, {"beth", 0x2136, C::ord}, {"gimel", 0x2137, C::ord}, {"daleth", 0x2138, C::ord},
    {"hbar", 0x210F, C::ord}, {"hslash", 0x210F, C::ord}, {"imath", 0x1D6A4, C::ord}, {"jmath", 0x1D6A5, C::ord},
    {"ell", 0x2113, C::ord}, {"wp", 0x2118, C::ord}, {"Re", 0x211C, C::ord}, {"Im", 0x2111, C::ord},
    {"partial", 0x1D715, C::ord}, {"infty", 0x221E, C::ord}, {"prime", 0x2032, C::ord}, {"emptyset", 0x2205, C::ord},
    {"varnothing", 0x2300, C::ord}, {"nabla", 0x2207, C::ord}, {"top", 0x22A4, C::ord}, {"bot", 0x22A5, C::ord},
    {"angle", 0x2220, C::ord}, {"measuredangle", 0x2221, C::ord}, {"sphericalangle", 0x2222, C::ord},
    {"triangle", 0x25B3, C::ord}, {"forall", 0x2200, C::ord}, {"exists", 0x2203, C::ord},
    {"nexists", 0x2204, C::ord}, {"neg", 0xAC, C::ord}, {"lnot", 0xAC, C::ord}, {"flat", 0x266D, C::ord},
    {"natural", 0x266E, C::ord}, {"sharp", 0x266F, C::ord}, {"clubsuit", 0x2663, C::ord},
    {"diamondsuit", 0x2662, C::ord}, {"heartsuit", 0x2661, C::ord}, {"spadesuit", 0x2660, C::ord},
    {"surd", 0x221A, C::ord}, {"Box", 0x25A1, C::ord}, {"square", 0x25A1, C::ord}, {"blacksquare", 0x25A0, C::ord},
    {"lozenge", 0x25CA, C::ord}, {"blacklozenge", 0x29EB, C::ord}, {"bigstar", 0x2605, C::ord},
    {"complement", 0x2201, C::ord}, {"eth", 0xF0, C::ord}, {"mho", 0x2127, C::ord}, {"Finv", 0x2132, C::ord},
    {"Game", 0x2141, C::ord}, {"backprime", 0x2035, C::ord}, {"checkmark", 0x2713, C::ord},
    {"circledS", 0x24C8, C::ord}, {"dagger", 0x2020, C::bin}, {"ddagger", 0x2021, C::bin}, {"S", 0xA7, C::ord},
    {"P", 0xB6, C::ord}, {"degree", 0xB0, C::ord}, {"dots", 0x2026, C::inner}, {"ldots", 0x2026, C::inner},
    {"cdots", 0x22EF, C::inner}, {"dotsb", 0x22EF, C::inner}, {"dotsc", 0x2026, C::inner},
    {"dotsm", 0x22EF, C::inner}, {"dotsi", 0x22EF, C::inner}, {"vdots", 0x22EE, C::ord}, {"ddots", 0x22F1, C::inner},
    {"iddots", 0x22F0, C::inner}, {"colon", 0x3A, C::punct}, {"ldotp", 0x2E, C::punct}, {"cdotp", 0xB7, C::punct},
    {"lbrace", 0x7B, C::open}, {"rbrace", 0x7D, C::close}, {"{", 0x7B, C::open}, {"}", 0x7D, C::close},
    {"langle", 0x27E8, C::open}, {"rangle", 0x27E9, C::close}, {"lfloor", 0x230A, C::open},
    {"rfloor", 0x230B, C::close}, {"lceil", 0x2308, C::open}, {"rceil", 0x2309, C::close},
    {"lvert", 0x7C, C::open}, {"rvert", 0x7C, C::close}, {"lVert", 0x2016, C::open}, {"rVert", 0x2016, C::close},
    {"vert", 0x7C, C::ord}, {"Vert", 0x2016, C::ord}, {"|", 0x2016, C::ord}, {"backslash", 0x5C, C::ord},
    {"#", 0x23, C::ord}, {"$", 0x24, C::ord}, {"%", 0x25, C::ord}, {"&", 0x26, C::ord}, {"_", 0x5F, C::ord},
    {"lbrack", 0x5B, C::open}, {"rbrack", 0x5D, C::close}, {"lgroup", 0x27EE, C::open}, {"rgroup", 0x27EF, C::close},
    {"ulcorner", 0x231C, C::open}, {"urcorner", 0x231D, C::close}, {"llcorner", 0x231E, C::open},
    {"lrcorner", 0x231F, C::close},
    // binary operators
    {"pm", 0xB1, C::bin}, {"mp", 0x2213, C::bin}, {"times", 0xD7, C::bin}, {"div", 0xF7, C::bin},
    {"cdot", 0x22C5, C::bin}, {"ast", 0x2217, C::bin}, {"star", 0x22C6, C::bin}, {"circ", 0x2218, C::bin},
    {"bullet", 0x2219, C::bin}, {"cap", 0x2229, C::bin}, {"cup", 0x222A, C::bin}, {"uplus", 0x228E, C::bin},
    {"sqcap", 0x2293, C::bin}, {"sqcup", 0x2294, C::bin}, {"vee", 0x2228, C::bin}, {"lor", 0x2228, C::bin},
    {"wedge", 0x2227, C::bin}, {"land", 0x2227, C::bin}, {"setminus", 0x2216, C::bin},
    {"smallsetminus", 0x2216, C::bin}, {"wr", 0x2240, C::bin}, {"diamond", 0x22C4, C::bin},
    {"bigtriangleup", 0x25B3, C::bin}, {"bigtriangledown", 0x25BD, C::bin}, {"triangleleft", 0x25C1, C::bin},
    {"triangleright", 0x25B7, C::bin}, {"oplus", 0x2295, C::bin}, {"ominus", 0x2296, C::bin},
    {"otimes", 0x2297, C::bin}, {"oslash", 0x2298, C::bin}, {"odot", 0x2299, C::bin}, {"bigcirc", 0x25EF, C::bin},
    {"amalg", 0x2A3F, C::bin}, {"dotplus", 0x2214, C::bin}, {"ltimes", 0x22C9, C::bin}, {"rtimes", 0x22CA, C::bin},
    {"leftthreetimes", 0x22CB, C::bin}, {"rightthreetimes", 0x22CC, C::bin}, {"curlyvee", 0x22CE, C::bin},
    {"curlywedge", 0x22CF, C::bin}, {"boxplus", 0x229E, C::bin}, {"boxminus", 0x229F, C::bin},
    {"boxtimes", 0x22A0, C::bin}, {"boxdot", 0x22A1, C::bin}, {"circleddash", 0x229D, C::bin},
    {"circledast", 0x229B, C::bin}, {"circledcirc", 0x229A, C::bin}, {"centerdot", 0x22C5, C::bin},
    {"intercal", 0x22BA, C::bin}, {"Cap", 0x22D2, C::bin}, {"Cup", 0x22D3, C::bin}, {"divideontimes", 0x22C7, C::bin},
    {"barwedge", 0x22BC, C::bin}, {"veebar", 0x22BB, C::bin}, {"doublebarwedge", 0x2A5E, C::bin},
    {"lhd", 0x22B2, C::bin}, {"rhd", 0x22B3, C::bin}, {"unlhd", 0x22B4, C::bin}, {"unrhd", 0x22B5, C::bin},
    // relations
    {"leq", 0x2264, C::rel}, {"le", 0x2264, C::rel}, {"geq", 0x2265, C::rel}, {"ge", 0x2265, C::rel},
    {"neq", 0x2260, C::rel}, {"ne", 0x2260, C::rel}, {"equiv", 0x2261, C::rel}, {"approx", 0x2248, C::rel},
    {"cong", 0x2245, C::rel}, {"sim", 0x223C, C::rel}, {"simeq", 0x2243, C::rel}, {"propto", 0x221D, C::rel},
    {"ll", 0x226A, C::rel}, {"gg", 0x226B, C::rel}, {"lll", 0x22D8, C::rel}, {"ggg", 0x22D9, C::rel},
    {"prec", 0x227A, C::rel}, {"succ", 0x227B, C::rel}, {"preceq", 0x2AAF, C::rel}, {"succeq", 0x2AB0, C::rel},
    {"subset", 0x2282, C::rel}, {"supset", 0x2283, C::rel}, {"subseteq", 0x2286, C::rel}, {"supseteq", 0x2287, C::rel},
    {"subsetneq", 0x228A, C::rel}, {"supsetneq", 0x228B, C::rel}, {"sqsubset", 0x228F, C::rel},
    {"sqsupset", 0x2290, C::rel}, {"sqsubseteq", 0x2291, C::rel}, {"sqsupseteq", 0x2292, C::rel},
    {"in", 0x2208, C::rel}, {"ni", 0x220B, C::rel}, {"owns", 0x220B, C::rel}, {"notin", 0x2209, C::rel},
    {"vdash", 0x22A2, C::rel}, {"dashv", 0x22A3, C::rel}, {"models", 0x22A7, C::rel}, {"vDash", 0x22A8, C::rel},
    {"Vdash", 0x22A9, C::rel}, {"Vvdash", 0x22AA, C::rel}, {"mid", 0x2223, C::rel}, {"nmid", 0x2224, C::rel},
    {"parallel", 0x2225, C::rel}, {"nparallel", 0x2226, C::rel}, {"perp", 0x27C2, C::rel}, {"smile", 0x2323, C::rel},
    {"frown", 0x2322, C::rel}, {"asymp", 0x224D, C::rel}, {"doteq", 0x2250, C::rel}, {"bowtie", 0x22C8, C::rel},
    {"Join", 0x22C8, C::rel}, {"leqslant", 0x2A7D, C::rel}, {"geqslant", 0x2A7E, C::rel}, {"leqq", 0x2266, C::rel},
    {"geqq", 0x2267, C::rel}, {"lesssim", 0x2272, C::rel}, {"gtrsim", 0x2273, C::rel}, {"lessgtr", 0x2276, C::rel},
    {"gtrless", 0x2277, C::rel}, {"approxeq", 0x224A, C::rel}, {"thicksim", 0x223C, C::rel},
    {"thickapprox", 0x2248, C::rel}, {"backsim", 0x223D, C::rel}, {"backsimeq", 0x22CD, C::rel},
    {"triangleq", 0x225C, C::rel}, {"coloneqq", 0x2254, C::rel}, {"eqqcolon", 0x2255, C::rel},
    {"circeq", 0x2257, C::rel}, {"bumpeq", 0x224F, C::rel}, {"Bumpeq", 0x224E, C::rel}, {"doteqdot", 0x2251, C::rel},
    {"risingdotseq", 0x2253, C::rel}, {"fallingdotseq", 0x2252, C::rel}, {"therefore", 0x2234, C::rel},
    {"because", 0x2235, C::rel}, {"propto", 0x221D, C::rel}, {"varpropto", 0x221D, C::rel},
    {"nless", 0x226E, C::rel}, {"ngtr", 0x226F, C::rel}, {"nleq", 0x2270, C::rel}, {"ngeq", 0x2271, C::rel},
    {"nsim", 0x2241, C::rel}, {"ncong", 0x2247, C::rel}, {"nsubseteq", 0x2288, C::rel}, {"nsupseteq", 0x2289, C::rel},
    {"nvdash", 0x22AC, C::rel}, {"nvDash", 0x22AD, C::rel}, {"lneq", 0x2A87, C::rel}, {"gneq", 0x2A88, C::rel},
    {"lneqq", 0x2268, C::rel}, {"gneqq", 0x2269, C::rel}, {"prec", 0x227A, C::rel}, {"nprec", 0x2280, C::rel},
    {"nsucc", 0x2281, C::rel}, {"vartriangleleft", 0x22B2, C::rel}, {"vartriangleright", 0x22B3, C::rel},
    {"trianglelefteq", 0x22B4, C::rel}, {"trianglerighteq", 0x22B5, C::rel}, {"Subset", 0x22D0, C::rel},
    {"Supset", 0x22D1, C::rel}, {"pitchfork", 0x22D4, C::rel}, {"between", 0x226C, C::rel},
    {"shortmid", 0x2223, C::rel}, {"shortparallel", 0x2225, C::rel}, {"multimap", 0x22B8, C::rel},
    {"eqcirc", 0x2256, C::rel}, {"preccurlyeq", 0x227C, C::rel}, {"succcurlyeq", 0x227D, C::rel},
    {"precsim", 0x227E, C::rel}, {"succsim", 0x227F, C::rel}, {"lessdot", 0x22D6, C::rel}, {"gtrdot", 0x22D7, C::rel},
    {"lesseqgtr", 0x22DA, C::rel}, {"gtreqless", 0x22DB, C::rel},
    // arrows
    {"leftarrow", 0x2190, C::rel}, {"gets", 0x2190, C::rel}, {"rightarrow", 0x2192, C::rel}, {"to", 0x2192, C::rel},
    {"uparrow", 0x2191, C::rel}, {"downarrow", 0x2193, C::rel}, {"leftrightarrow", 0x2194, C::rel},
    {"updownarrow", 0x2195, C::rel}, {"Leftarrow", 0x21D0, C::rel}, {"Rightarrow", 0x21D2, C::rel},
    {"Uparrow", 0x21D1, C::rel}, {"Downarrow", 0x21D3, C::rel}, {"Leftrightarrow", 0x21D4, C::rel},
    {"Updownarrow", 0x21D5, C::rel}, {"longleftarrow", 0x27F5, C::rel}, {"longrightarrow", 0x27F6, C::rel},
    {"longleftrightarrow", 0x27F7, C::rel}, {"Longleftarrow", 0x27F8, C::rel}, {"Longrightarrow", 0x27F9, C::rel},
    {"Longleftrightarrow", 0x27FA, C::rel}, {"implies", 0x27F9, C::rel}, {"impliedby", 0x27F8, C::rel},
    {"iff", 0x27FA, C::rel}, {"mapsto", 0x21A6, C::rel}, {"longmapsto", 0x27FC, C::rel},
    {"hookleftarrow", 0x21A9, C::rel}, {"hookrightarrow", 0x21AA, C::rel}, {"nearrow", 0x2197, C::rel},
    {"searrow", 0x2198, C::rel}, {"swarrow", 0x2199, C::rel}, {"nwarrow", 0x2196, C::rel},
    {"leftharpoonup", 0x21BC, C::rel}, {"leftharpoondown", 0x21BD, C::rel}, {"rightharpoonup", 0x21C0, C::rel},
    {"rightharpoondown", 0x21C1, C::rel}, {"rightleftharpoons", 0x21CC, C::rel}, {"leftrightharpoons", 0x21CB, C::rel},
    {"leadsto", 0x21DD, C::rel}, {"rightsquigarrow", 0x21DD, C::rel}, {"leftleftarrows", 0x21C7, C::rel},
    {"rightrightarrows", 0x21C9, C::rel}, {"leftrightarrows", 0x21C6, C::rel}, {"rightleftarrows", 0x21C4, C::rel},
    {"twoheadrightarrow", 0x21A0, C::rel}, {"twoheadleftarrow", 0x219E, C::rel}, {"rightarrowtail", 0x21A3, C::rel},
    {"leftarrowtail", 0x21A2, C::rel}, {"looparrowright", 0x21AC, C::rel}, {"looparrowleft", 0x21AB, C::rel},
    {"curvearrowright", 0x21B7, C::rel}, {"curvearrowleft", 0x21B6, C::rel}, {"circlearrowright", 0x21BB, C::rel},
    {"circlearrowleft", 0x21BA, C::rel}, {"Lsh", 0x21B0, C::rel}, {"Rsh", 0x21B1, C::rel},
    {"upharpoonleft", 0x21BF, C::rel}, {"upharpoonright", 0x21BE, C::rel}, {"downharpoonleft", 0x21C3, C::rel},
    {"downharpoonright", 0x21C2, C::rel}, {"nleftarrow", 0x219A, C::rel}, {"nrightarrow", 0x219B, C::rel},
    {"nLeftarrow", 0x21CD, C::rel}, {"nRightarrow", 0x21CF, C::rel}, {"nleftrightarrow", 0x21AE, C::rel},
    {"nLeftrightarrow", 0x21CE, C::rel}, {"Lleftarrow", 0x21DA, C::rel}, {"Rrightarrow", 0x21DB, C::rel},
    {"upuparrows", 0x21C8, C::rel}, {"downdownarrows", 0x21CA, C::rel},
    // punctuation
    {"ldotp", 0x2E, C::punct},
};

// A large operator. It carries no class, since being found in this table already says what kind of
// atom it is.
struct OperatorEntry {
    const char *name;
    char32_t code;
    // True when scripts are set as limits above and below the sign, as for sum; false when they
    // stay at its side, as for int.
    bool limits;
};

// Kept apart from symbols because these need the limits flag. None of these names occurs in
// symbols, so the order in which a caller tries named and bigOperator does not change the result.
const OperatorEntry operators[] = {
    {"sum", 0x2211, true}, {"prod", 0x220F, true}, {"coprod", 0x2210, true}, {"int", 0x222B, false},
    {"iint", 0x222C, false}, {"iiint", 0x222D, false}, {"iiiint", 0x2A0C, false}, {"oint", 0x222E, false},
    {"oiint", 0x222F, false}, {"oiiint", 0x2230, false}, {"bigcup", 0x22C3, true}, {"bigcap", 0x22C2, true},
    {"bigvee", 0x22C1, true}, {"bigwedge", 0x22C0, true}, {"bigoplus", 0x2A01, true}, {"bigotimes", 0x2A02, true},
    {"bigodot", 0x2A00, true}, {"biguplus", 0x2A04, true}, {"bigsqcup", 0x2A06, true}, {"bigsqcap", 0x2A05, true},
};

// Names written out as words whose scripts are set as limits. The list a name stands in is its
// flag: operatorName turns membership here into true and membership in the next list into false.
const char *const namesWithLimits[] = {"lim", "liminf", "limsup", "max", "min", "sup", "inf", "det", "Pr", "gcd",
                                       "injlim", "projlim", "varlimsup", "varliminf"};
// Im and Re are also in symbols, as the letters 0x2111 and 0x211C, so for these two the result
// depends on whether the caller asks named or operatorName first.
const char *const namesWithoutLimits[] = {
    "sin", "cos", "tan", "cot", "sec", "csc", "arcsin", "arccos", "arctan", "sinh", "cosh", "tanh", "coth", "log",
    "ln", "lg", "exp", "arg", "deg", "dim", "hom", "ker", "Im", "Re", "sgn", "tr", "rank", "span"};

// Accents are stored as combining characters. The struct has no name because only accent reads the
// array, and it does so through auto.
const struct {
    const char *name;
    char32_t code;
    // Tells apart commands that share a character: hat and widehat both give 0x302, and only this
    // flag differs.
    bool wide;
} accents[] = {
    {"hat", 0x302, false}, {"check", 0x30C, false}, {"tilde", 0x303, false}, {"acute", 0x301, false},
    {"grave", 0x300, false}, {"dot", 0x307, false}, {"ddot", 0x308, false}, {"dddot", 0x20DB, false},
    {"breve", 0x306, false}, {"bar", 0x304, false}, {"vec", 0x20D7, false}, {"mathring", 0x30A, false},
    {"widehat", 0x302, true}, {"widetilde", 0x303, true}, {"widecheck", 0x30C, true},
};

// Builds a name-to-value hash from one of the arrays; pick turns an entry into the stored value. N
// and Pick are deduced from the arguments, but Value appears only in the return type, so callers
// must spell out T and Value.
template<typename T, typename Value, size_t N, typename Pick>
QHash<QString, Value> table(const T (&entries)[N], Pick pick)
{
    QHash<QString, Value> result;
    // N also counts repeated names, so it is an upper bound on the final size and the hash need
    // not grow while it is filled.
    result.reserve(N);
    // Inserting an existing key replaces its value, so the last entry with a given name wins. The
    // names listed twice in symbols, such as propto and prec, repeat the same code and class, so
    // there the order has no effect.
    for (const T &entry : entries)
        result.insert(QString::fromLatin1(entry.name), pick(entry));
    return result;
}

} // namespace

// Looks up a command such as alpha by its exact name. Case matters: pi gives the italic 0x1D70B,
// Pi the upright 0x3A0. Escaped characters are found by the character alone, so the name "{" gives
// an opening brace.
std::optional<Symbol> named(QStringView name)
{
    // Built on the first call and kept for the life of the program; C++ guarantees that the
    // initialisation of a local static runs once even if several threads arrive together.
    static const auto all = table<Entry, Symbol>(symbols, [](const Entry &e) { return Symbol{e.code, e.cls}; });
    // The keys are QString, so the view is copied into a temporary string for the search; nothing
    // keeps a reference to the caller's text.
    if (const auto found = all.constFind(name.toString()); found != all.cend())
        return *found;
    return std::nullopt;
}

// Finds signs such as sum and int, and returns the code together with the limits flag. Operators
// written as words, such as lim, are handled by operatorName instead.
std::optional<Operator> bigOperator(QStringView name)
{
    static const auto all =
        table<OperatorEntry, Operator>(operators, [](const OperatorEntry &e) { return Operator{e.code, e.limits}; });
    if (const auto found = all.constFind(name.toString()); found != all.cend())
        return *found;
    return std::nullopt;
}

// The answer has three states: empty for a name that is no operator, true for one with limits,
// false for one without. So "sin" yields an optional that holds false, and a caller must test
// whether there is a value before reading the flag.
std::optional<bool> operatorName(QStringView name)
{
    // Merges the two lists into one hash. No name stands in both; if one did, the second loop
    // would overwrite it and the name would lose its limits.
    static const QHash<QString, bool> all = [] {
        QHash<QString, bool> result;
        for (const char *n : namesWithLimits)
            result.insert(QString::fromLatin1(n), true);
        for (const char *n : namesWithoutLimits)
            result.insert(QString::fromLatin1(n), false);
        return result;
    }();
    if (const auto found = all.constFind(name.toString()); found != all.cend())
        return *found;
    return std::nullopt;
}

// Maps a delimiter token to its character. Commands keep their backslash here, which separates "|"
// (0x7C) from "\|" (0x2016) and "[" from "\lbrack". Only a code is returned, no class, because the
// same character can stand on either side.
std::optional<char32_t> delimiter(QStringView token)
{
    // "." is a valid token with code 0, TeX's empty delimiter, so a caller must tell a found 0
    // from an empty optional. "<" and ">" become the angle brackets 0x27E8 and 0x27E9 here,
    // whereas characterClass treats the same characters as relations.
    static const QHash<QString, char32_t> all = {
        {u"."_qs, 0},          {u"("_qs, 0x28},          {u")"_qs, 0x29},          {u"["_qs, 0x5B},
        {u"]"_qs, 0x5D},       {u"|"_qs, 0x7C},          {u"/"_qs, 0x2F},          {u"\\{"_qs, 0x7B},
        {u"\\}"_qs, 0x7D},     {u"\\lbrace"_qs, 0x7B},   {u"\\rbrace"_qs, 0x7D},   {u"\\langle"_qs, 0x27E8},
        {u"\\rangle"_qs, 0x27E9}, {u"<"_qs, 0x27E8},     {u">"_qs, 0x27E9},        {u"\\lfloor"_qs, 0x230A},
        {u"\\rfloor"_qs, 0x230B}, {u"\\lceil"_qs, 0x2308}, {u"\\rceil"_qs, 0x2309}, {u"\\vert"_qs, 0x7C},
        {u"\\lvert"_qs, 0x7C}, {u"\\rvert"_qs, 0x7C},    {u"\\|"_qs, 0x2016},      {u"\\Vert"_qs, 0x2016},
        {u"\\lVert"_qs, 0x2016}, {u"\\rVert"_qs, 0x2016}, {u"\\backslash"_qs, 0x5C}, {u"\\uparrow"_qs, 0x2191},
        {u"\\downarrow"_qs, 0x2193}, {u"\\updownarrow"_qs, 0x2195}, {u"\\Uparrow"_qs, 0x21D1},
        {u"\\Downarrow"_qs, 0x21D3}, {u"\\Updownarrow"_qs, 0x21D5}, {u"\\lbrack"_qs, 0x5B},
        {u"\\rbrack"_qs, 0x5D}, {u"\\lgroup"_qs, 0x27EE}, {u"\\rgroup"_qs, 0x27EF}, {u"\\mid"_qs, 0x2223},
    };
    if (const auto found = all.constFind(token.toString()); found != all.cend())
        return *found;
    return std::nullopt;
}

// Finds an accent command by name and returns its combining character and whether it stretches.
std::optional<Accent> accent(QStringView name)
{
    // A plain scan is enough for a list this short, and comparing against a Latin-1 view needs no
    // temporary string.
    for (const auto &a : accents) {
        if (name == QLatin1StringView(a.name))
            return Accent{a.code, a.wide};
    }
    return std::nullopt;
}

// Gives the class of a character typed directly rather than through a command. The switch decides
// first; the hash built from symbols is asked only for what the switch does not list.
MathClass characterClass(char32_t c)
{
    switch (c) {
    // 0x2212, the true minus sign, has no entry in symbols, so without its case here it would fall
    // through to ord and lose its binary spacing. The other codes above ASCII in this switch have
    // the same class in symbols.
    case '+': case '*': case 0x2212: case 0xB1: case 0xD7: case 0xF7: case 0x22C5:
        return C::bin;
    case '-':
        return C::bin;
    // A typed colon is a relation, as in TeX, while the command colon is punct in symbols.
    case '=': case '<': case '>': case ':': case 0x2260: case 0x2264: case 0x2265: case 0x2192: case 0x2190:
        return C::rel;
    case '(': case '[':
        return C::open;
    // "?" and "!" count as closing, as in TeX, so they sit tight against what comes before them.
    case ')': case ']': case '?': case '!':
        return C::close;
    case ',': case ';':
        return C::punct;
    default: {
        // A symbol typed as its character takes the class of its command (≤ is a relation).
        static const QHash<char32_t, MathClass> typed = [] {
            QHash<char32_t, MathClass> result;
            for (const Entry &e : symbols) {
                // ASCII is left out because there a command and its bare character may differ:
                // lbrace is open and ldotp is punct, yet a typed "{" or "." ends up as ord. The
                // contains test keeps the first entry for each code, the reverse of what table
                // does for names.
                if (e.code > 0x7F && !result.contains(e.code))
                    result.insert(e.code, e.cls);
            }
            return result;
        }();
        // Letters, digits and whatever else neither the switch nor symbols knows are ordinary.
        return typed.value(c, C::ord);
    }
    }
}

// Returns the single struck-through character for a relation, or 0 when the list has none, in
// which case the caller has to show the negation some other way. It works on codes, not names, so
// every spelling of a relation is covered: le and leq both arrive as 0x2264 and give 0x2270.
char32_t negated(char32_t relation)
{
    switch (relation) {
    case '=': return 0x2260;
    case '<': return 0x226E;
    case '>': return 0x226F;
    case 0x2264: return 0x2270;
    case 0x2265: return 0x2271;
    case 0x2208: return 0x2209;
    case 0x220B: return 0x220C;
    // 0x2262 is not in symbols, and neither are some other results such as 0x2244 and 0x2249, so
    // characterClass would call them ord. The class has to come from the relation that was
    // negated.
    case 0x2261: return 0x2262;
    case 0x223C: return 0x2241;
    case 0x2243: return 0x2244;
    case 0x2245: return 0x2247;
    case 0x2248: return 0x2249;
    case 0x2282: return 0x2284;
    case 0x2283: return 0x2285;
    case 0x2286: return 0x2288;
    case 0x2287: return 0x2289;
    case 0x2223: return 0x2224;
    case 0x2225: return 0x2226;
    case 0x227A: return 0x2280;
    case 0x227B: return 0x2281;
    case 0x22A2: return 0x22AC;
    case 0x22A8: return 0x22AD;
    case 0x2192: return 0x219B;
    case 0x2190: return 0x219A;
    case 0x2194: return 0x21AE;
    case 0x21D2: return 0x21CF;
    case 0x21D0: return 0x21CD;
    case 0x21D4: return 0x21CE;
    // Relations that are already negated land here too: 0x2260 gives 0, not "=" again.
    default: return 0;
    }
}

} // namespace MathSymbols
