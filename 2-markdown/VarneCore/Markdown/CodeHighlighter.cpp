/*
 * Splits source code into comment, string, number, keyword and type tokens, using a table of word
 * sets and markers per language. A fence name is looked up with find() or language(), and tokens()
 * runs a Scanner over the code with the language it is given. The Scanner first computes the
 * character boundaries, then walks over the characters and asks in a fixed order whether a
 * comment, string, number or word starts there. It counts in characters and converts to UTF-16
 * offsets when a token is stored. The table is built on first use and only read afterwards.
 */
#include "VarneCore/Markdown/CodeHighlighter.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/TextCompare.h"

#include <ostream>

namespace CodeHighlighter {

namespace {

QSet<QString> wordSet(QStringView words)
{
    QSet<QString> set;
    for (QStringView word : words.split(u' ', Qt::SkipEmptyParts))
        set.insert(word.toString());
    return set;
}

Language make(QStringView names, QStringList lineComments, bool blockComments, QList<QChar> delimiters,
              QStringView keywords, QStringView types = {})
{
    Language language;
    language.names = wordSet(names);
    language.lineComments = std::move(lineComments);
    if (blockComments)
        language.blockComments = {{QStringLiteral("/*"), QStringLiteral("*/")}};
    language.stringDelimiters = std::move(delimiters);
    language.keywords = wordSet(keywords);
    language.types = wordSet(types);
    return language;
}

QList<Language> buildAll()
{
    const QList<QChar> both = {u'"', u'\''};
    const QStringList slashes = {QStringLiteral("//")};
    const QStringList hash = {QStringLiteral("#")};
    QList<Language> list;
    list << make(u"swift", slashes, true, both,
                 u"associatedtype class deinit enum extension fileprivate func import init inout internal let open "
                 u"operator private protocol public rethrows static struct subscript typealias var actor async await "
                 u"break case continue default defer do else fallthrough for guard if in repeat return switch where "
                 u"while as catch false is nil self super throw throws true try some any lazy weak unowned override "
                 u"final mutating @escaping @MainActor",
                 u"String Int Double Float Bool Array Dictionary Set Optional Data URL Date Error Result Void "
                 u"Character Task Range NSRange UInt Any AnyObject");
    list << make(u"python py", hash, false, both,
                 u"and as assert async await break class continue def del elif else except finally for from global "
                 u"if import in is lambda nonlocal not or pass raise return try while with yield True False None "
                 u"self match case",
                 u"int str float bool list dict set tuple bytes object type Exception");
    list << make(u"javascript js jsx typescript ts tsx", slashes, true, {u'"', u'\'', u'`'},
                 u"as async await break case catch class const continue debugger default delete do else enum export "
                 u"extends false finally for from function if implements import in instanceof interface let new "
                 u"null of return static super switch this throw true try type typeof undefined var void while "
                 u"yield readonly public private protected",
                 u"String Number Boolean Object Array Promise Map Set Date Error RegExp JSON Math console string "
                 u"number boolean any unknown never");
    list << make(u"json", {}, false, {u'"'}, u"true false null");
    list << make(u"yaml yml", hash, false, both, u"true false null yes no on off");
    list << make(u"bash sh shell zsh console terminal", hash, false, both,
                 u"if then else elif fi for while until do done case esac function return export local readonly "
                 u"source alias set unset echo cd exit");
    // Keywords are compared case-sensitively, so upper-case forms are listed as words of their
    // own: "select" and "SELECT" match, "Select" does not.
    list << make(u"sql", {QStringLiteral("--")}, true, both,
                 u"select from where insert into values update set delete create table alter drop index join left "
                 u"right inner outer on group by order having limit offset distinct as and or not null is in "
                 u"between like union all case when then else end primary key foreign references default SELECT "
                 u"FROM WHERE INSERT INTO VALUES UPDATE SET DELETE CREATE TABLE JOIN GROUP ORDER BY LIMIT");
    list << make(u"go golang", slashes, true, {u'"', u'`'},
                 u"break case chan const continue default defer else fallthrough for func go goto if import "
                 u"interface map package range return select struct switch type var nil true false",
                 u"string int int64 float64 bool byte rune error any");
    list << make(u"rust rs", slashes, true, both,
                 u"as async await break const continue crate dyn else enum extern false fn for if impl in let loop "
                 u"match mod move mut pub ref return self static struct super trait true type unsafe use where while",
                 u"String str Vec Option Result Box i32 i64 u32 u64 usize f64 bool char");
    list << make(u"ruby rb", hash, false, both,
                 u"def end class module if elsif else unless case when while until for do begin rescue ensure raise "
                 u"return yield self nil true false and or not require attr_accessor attr_reader puts");
    list << make(u"java kotlin kt", slashes, true, both,
                 u"abstract assert break case catch class const continue default do else enum extends final finally "
                 u"for if implements import instanceof interface native new package private protected public return "
                 u"static super switch synchronized this throw throws try void volatile while true false null val var "
                 u"fun when object data",
                 u"String Integer Boolean Double Float Long List Map Set Object int boolean double float long char");
    // The directives can stand in the keyword set because '#' may start a word and is no comment
    // marker for this language.
    list << make(u"c cpp c++ objc objective-c h hpp", slashes, true, both,
                 u"auto break case char const continue default do double else enum extern float for goto if int long "
                 u"register return short signed sizeof static struct switch typedef union unsigned void volatile "
                 u"while class namespace template public private protected virtual new delete nullptr true false "
                 u"#include #define #pragma #ifdef #endif");
    list << make(u"css scss less", {}, true, both, u"important media import supports keyframes root");
    list << make(u"php", {QStringLiteral("//"), QStringLiteral("#")}, true, both,
                 u"abstract and array as break callable case catch class clone const continue declare default do "
                 u"echo else elseif empty enddeclare endfor endforeach endif endswitch endwhile extends final finally "
                 u"fn for foreach function global if implements include instanceof interface isset list namespace new "
                 u"or print private protected public require return static switch throw trait try unset use var "
                 u"while true false null");
    return list;
}

// Character boundaries of the code; ASCII text needs no break iterator.
QList<qsizetype> characterBoundaries(QStringView code)
{
    bool ascii = true;
    for (QChar c : code) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii)
        return Graphemes::boundaries(code);
    // One entry per character start plus the end of the text, so n characters give n + 1 entries:
    // "a\r\nb" gives 0, 1, 3, 4 for three characters.
    QList<qsizetype> result;
    result.reserve(code.size() + 1);
    result.append(0);
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (code[i] == u'\r' && i + 1 < code.size() && code[i + 1] == u'\n')
            continue; // CR LF is one character
        result.append(i + 1);
    }
    return result;
}

// One scan over one text. Positions passed between its methods are character indices from 0 to
// m_count, and m_bounds maps them to UTF-16 offsets. The code is held as a view and the language
// by reference, so both must outlive the scanner.
class Scanner
{
public:
    Scanner(QStringView code, const Language &language)
        : m_code(code), m_language(language), m_bounds(characterBoundaries(code)),
          m_count(m_bounds.size() - 1)
    {
    }

    QList<TokenRange> run()
    {
        QList<TokenRange> result;
        qsizetype i = 0;
        // Every branch moves i forward, and a token ends where the next search begins, so the loop
        // ends and tokens come out in text order without overlap.
        while (i < m_count) {
            // Comments are tried before strings and words: in Python '#' must open a comment
            // although it could also start a word, and a quote inside a comment must not open a
            // string.
            if (const qsizetype end = lineComment(i); end >= 0) {
                add(result, i, end, Token::comment);
                i = end;
            } else if (const qsizetype end = blockComment(i); end >= 0) {
                add(result, i, end, Token::comment);
                i = end;
            } else if (isStringDelimiter(i)) {
                const qsizetype end = stringEnd(i);
                add(result, i, end, Token::string);
                i = end;
            } else if (CharacterClass::isNumber(firstCodePoint(i)) && (i == 0 || !isWordCharacter(i - 1))) {
                // The number runs as far as continuesNumber() agrees, so "0x1F" and "1_000.5" are
                // one token each. The test of the character before keeps a digit right after a
                // word character from opening a number: in "½2" the fraction is passed over as
                // plain, and the 2 stays plain too.
                qsizetype end = i;
                while (end < m_count && continuesNumber(end))
                    ++end;
                if (end > i) {
                    add(result, i, end, Token::number);
                    i = end;
                } else {
                    ++i; // a number character that starts no number (e.g. a vulgar fraction): plain
                }
            } else if (startsWord(i)) {
                // The whole word is taken before the lookup, so the "for" in "format" is not
                // coloured.
                qsizetype end = i + 1;
                while (end < m_count && isWordCharacter(end))
                    ++end;
                const qsizetype from = m_bounds[i];
                // Wraps the units without copying them; the string serves the two lookups below,
                // while m_code is still valid.
                const QString word = QString::fromRawData(m_code.data() + from, m_bounds[end] - from);
                // Keywords win over types for a word in both sets. A word in neither yields no
                // token but is still skipped as a whole.
                if (m_language.keywords.contains(word))
                    add(result, i, end, Token::keyword);
                else if (m_language.types.contains(word))
                    add(result, i, end, Token::type);
                i = end;
            } else {
                ++i;
            }
        }
        return result;
    }

private:
    void add(QList<TokenRange> &result, qsizetype from, qsizetype to, Token token) const
    {
        result.append({TextRange{m_bounds[from], m_bounds[to] - m_bounds[from]}, token});
    }

    qsizetype length(qsizetype i) const { return m_bounds[i + 1] - m_bounds[i]; }
    // The length test keeps a quote or marker sign with a combining mark from counting as the bare
    // sign.
    bool isSingle(qsizetype i, QChar c) const { return length(i) == 1 && m_code[m_bounds[i]] == c; }
    char32_t firstCodePoint(qsizetype i) const { return CharacterClass::codePointAt(m_code, m_bounds[i]); }
    // "\n" and "\r\n" are the line feeds a scan stops at.
    bool isLineFeed(qsizetype i) const { return m_code[m_bounds[i + 1] - 1] == u'\n'; }

    // Whether the characters from i spell `marker` (each marker unit one character).
    bool spells(qsizetype i, QStringView marker) const
    {
        // Without this check a marker cut off by the end of the code would read past m_bounds.
        if (i + marker.size() > m_count)
            return false;
        for (qsizetype k = 0; k < marker.size(); ++k) {
            if (!isSingle(i + k, marker[k]))
                return false;
        }
        return true;
    }

    qsizetype lineComment(qsizetype i) const
    {
        for (const QString &marker : m_language.lineComments) {
            if (marker.isEmpty() || !spells(i, marker))
                continue;
            qsizetype end = i + marker.size();
            // The line feed stays outside the token. A lone "\r" does not end the comment, since
            // isLineFeed() looks for "\n" as the last unit.
            while (end < m_count && !isLineFeed(end))
                ++end;
            return end;
        }
        return -1;
    }

    qsizetype blockComment(qsizetype i) const
    {
        for (const auto &[open, close] : m_language.blockComments) {
            if (open.isEmpty() || !spells(i, open))
                continue;
            for (qsizetype j = i + open.size(); j < m_count; ++j) {
                if (spells(j, close))
                    return j + close.size();
            }
            // An unclosed comment takes the rest of the code.
            return m_count;
        }
        return -1;
    }

    bool isStringDelimiter(qsizetype i) const
    {
        if (length(i) != 1)
            return false;
        return m_language.stringDelimiters.contains(m_code[m_bounds[i]]);
    }

    // Returns the index behind the closing delimiter, or the line feed or end of the code where an
    // unclosed string stops. The character at i must be a delimiter, which run() has checked with
    // isStringDelimiter().
    qsizetype stringEnd(qsizetype i) const
    {
        const QChar delimiter = m_code[m_bounds[i]];
        qsizetype j = i + 1;
        while (j < m_count) {
            if (isLineFeed(j))
                return j;
            if (isSingle(j, delimiter))
                return j + 1;
            // In "a\"b" the step of 2 passes over the escaped quote. A backslash right before a
            // line feed moves by 1, so the next round sees the line feed and stops there.
            if (m_language.escapesInStrings && isSingle(j, u'\\')) {
                // The escaped character joins the string, unless it is a line feed.
                j += (j + 1 < m_count && !isLineFeed(j + 1)) ? 2 : 1;
                continue;
            }
            ++j;
        }
        return m_count;
    }

    // These signs count as part of a word, which lets "@MainActor" and "#include" be looked up
    // whole.
    bool isSymbolWordStart(qsizetype i) const
    {
        if (length(i) != 1)
            return false;
        const QChar c = m_code[m_bounds[i]];
        return c == u'_' || c == u'$' || c == u'@' || c == u'#';
    }

    bool startsWord(qsizetype i) const { return CharacterClass::isLetter(firstCodePoint(i)) || isSymbolWordStart(i); }

    // Digits may continue a word but not start one, so "i32" is one word.
    bool isWordCharacter(qsizetype i) const
    {
        const char32_t c = firstCodePoint(i);
        return CharacterClass::isLetter(c) || CharacterClass::isNumber(c) || isSymbolWordStart(i);
    }

    bool continuesNumber(qsizetype i) const
    {
        const char32_t c = firstCodePoint(i);
        if (qsizetype(CharacterClass::utf16Length(c)) != length(i))
            return false; // a digit with a combining mark is no hex digit
        if (CharacterClass::isHexDigit(c))
            return true;
        switch (c) {
        case U'.': case U'_': case U'x': case U'X': case U'b': case U'B': case U'o': case U'O': case U'e': case U'E':
            return true;
        default:
            return false;
        }
    }

    QStringView m_code;
    const Language &m_language;
    // Must be declared before m_count, whose initialiser reads its size; members are initialised
    // in order of declaration.
    QList<qsizetype> m_bounds;
    qsizetype m_count;
};

} // namespace

const QList<Language> &all()
{
    // A function-local static is built once, even with concurrent first calls, and the list is
    // const, so the pointers find() hands out stay valid.
    static const QList<Language> languages = buildAll();
    return languages;
}

const Language *find(QStringView name)
{
    qsizetype start = 0;
    // Only U+0020 separates words here: "  Swift demo" gives "Swift", while a tab would remain
    // part of the word.
    while (start < name.size() && name[start] == u' ')
        ++start;
    qsizetype end = start;
    while (end < name.size() && name[end] != u' ')
        ++end;
    if (end == start)
        return nullptr;
    const QString lower = TextCompare::lowercased(name.sliced(start, end - start));
    for (const Language &language : all()) {
        if (language.names.contains(lower))
            return &language;
    }
    return nullptr;
}

std::optional<Language> language(QStringView name)
{
    if (const Language *found = find(name))
        return *found;
    return std::nullopt;
}

QList<TokenRange> tokens(QStringView code, const Language &language)
{
    if (code.isEmpty())
        return {};
    return Scanner(code, language).run();
}

QString tokenName(Token token)
{
    switch (token) {
    case Token::comment: return QStringLiteral("comment");
    case Token::string: return QStringLiteral("string");
    case Token::number: return QStringLiteral("number");
    case Token::keyword: return QStringLiteral("keyword");
    case Token::type: return QStringLiteral("type");
    }
    // Reached only for a value outside the enumerators; leaving out a default lets the compiler
    // warn when an enumerator is added without a name.
    return {};
}

} // namespace CodeHighlighter

void PrintTo(CodeHighlighter::Token token, std::ostream *os)
{
    *os << CodeHighlighter::tokenName(token).toStdString();
}

// Gives the name with start and length, for example keyword{0, 3} for a leading "let".
void PrintTo(const CodeHighlighter::TokenRange &token, std::ostream *os)
{
    *os << CodeHighlighter::tokenName(token.token).toStdString() << "{" << token.range.location << ", "
        << token.range.length << "}";
}
