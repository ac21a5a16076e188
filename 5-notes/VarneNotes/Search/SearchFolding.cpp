/*
 * Reduces text to the plain lower-case letters that search compares, in two ways. The first walks
 * user-perceived characters: ASCII is answered directly, and the rest is lower-cased, has its
 * special letters written out or its marks removed, and is kept in caches of the running thread,
 * so no lock is needed. Whole-text folding, the mapped form and the list of special words all go
 * this way. The second works on single UTF-16 units and changes a unit only when one unit replaces
 * it, so offsets stay valid; query spellings are built on it.
 */
#include "VarneNotes/Search/SearchFolding.h"

#include "Platform/CharacterClass.h"
#include "Platform/TextCompare.h"
#include "VarneNotes/Search/SearchCharacters.h"

#include <QHash>
#include <QSet>

#include <array>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

namespace SearchFolding {

namespace {

struct Letter {
    char16_t letter;
    const char16_t *replacement;
};

// The letters that diacritic folding leaves alone, written out.
constexpr Letter letters[] = {
    {u'\u0142', u"l"}, {u'\u00F8', u"o"}, {u'\u0111', u"d"}, {u'\u00F0', u"d"},
    {u'\u0127', u"h"}, {u'\u0131', u"i"}, {u'\u0167', u"t"}, {u'\u00DF', u"ss"},
    {u'\u00E6', u"ae"}, {u'\u0153', u"oe"}, {u'\u00FE', u"th"},
};

// Knows only the lower-case forms, so a capital such as "Ø" is found only after lower-casing. Null
// means the character has no replacement.
const char16_t *replacementFor(QStringView character)
{
    if (character.size() != 1)
        return nullptr;
    for (const Letter &entry : letters) {
        if (entry.letter == character[0].unicode())
            return entry.replacement;
    }
    return nullptr;
}

// Built once from the table: each letter and every scalar of its upper-case form. A capital may be
// several scalars, so the upper-cased text is walked to its end.
const QSet<char32_t> &specialScalars()
{
    static const QSet<char32_t> scalars = [] {
        QSet<char32_t> set;
        for (const Letter &entry : letters) {
            set.insert(entry.letter);
            const QString upper = TextCompare::uppercased(QStringView(&entry.letter, 1));
            for (qsizetype i = 0; i < upper.size();) {
                const char32_t c = CharacterClass::codePointAt(upper, i);
                set.insert(c);
                i += CharacterClass::utf16Length(c);
            }
        }
        // Upper-casing "ß" gives "SS", so the single capital "ẞ" has to be added by hand.
        set.insert(U'\u1E9E');
        return set;
    }();
    return scalars;
}

// The lowest special letter beyond ASCII is "Æ" (U+00C6). The bound also shuts out the ASCII
// capitals in the set, without which any text with an "I" or "S" would count as special.
bool isSpecial(char32_t c) { return c > 0xC5 && specialScalars().contains(c); }

// Whether a scalar makes its word one of the folded words. The capitals count too, and some of
// them are ASCII ("I" of "ı", "S" of "ß"): those are answered from a table.
bool qualifiesWord(char32_t c)
{
    static const auto ascii = [] {
        std::array<bool, 0x80> table{};
        for (char32_t s : specialScalars()) {
            if (s < 0x80)
                table[s] = true;
        }
        return table;
    }();
    return c < 0x80 ? ascii[c] : specialScalars().contains(c);
}

// The characters one input character folds to.
QStringList foldedCharacters(QStringView character)
{
    QStringList out;
    const QString lower = TextCompare::lowercased(character);
    // Lower-casing can change how many scalars there are, so its result is cut into characters
    // again.
    SearchCharacters::forEach(lower, [&](QStringView piece, qsizetype) {
        if (const char16_t *replacement = replacementFor(piece)) {
            // Each replacement letter becomes an entry of its own: "ß" gives "s" and "s", not one
            // "ss".
            for (const char16_t *p = replacement; *p; ++p)
                out.append(QString(QChar(*p)));
            return;
        }
        const QString plain = withoutDiacritics(piece);
        SearchCharacters::forEach(plain, [&](QStringView result, qsizetype) { out.append(result.toString()); });
    });
    return out;
}

// Single-scalar characters recur, so their foldings are kept per thread.
const QStringList &cachedFolding(QStringView character)
{
    if (character.size() == 1) {
        // Needs no limit, as there are at most 65536 different units.
        thread_local QHash<char16_t, QStringList> units;
        auto it = units.constFind(character[0].unicode());
        if (it == units.constEnd())
            it = units.insert(character[0].unicode(), foldedCharacters(character));
        return *it;
    }
    thread_local QHash<QString, QStringList> cache;
    const QString key = character.toString();
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) {
        // Cleared before the insertion, never after, so the reference returned names a live entry.
        // A later call on the same thread may clear or rehash the map, so callers use the
        // reference at once.
        if (cache.size() > 4096)
            cache.clear();
        it = cache.insert(key, foldedCharacters(character));
    }
    return *it;
}

// The character must not be empty, since its first unit is read unasked.
template <typename Append>
void foldCharacter(QStringView character, Append &&append)
{
    const char16_t first = character[0].unicode();
    if (character.size() == 1 && first < 0x80) {
        // The lower-case letter is a view into the literal, so nothing is allocated: "C" is 2 past
        // "A" and gives the piece at index 2, "c".
        append(first >= u'A' && first <= u'Z' ? QStringView(u"abcdefghijklmnopqrstuvwxyz").sliced(first - u'A', 1)
                                               : character);
        return;
    }
    // A CR LF pair is one character and is handed on as one piece, so the mapped form holds one
    // entry for it.
    if (character == u"\r\n") {
        append(character);
        return;
    }
    for (const QString &piece : cachedFolding(character))
        append(QStringView(piece));
}

} // namespace

// Decomposing splits "é" into "e" and U+0301; the mark is dropped and "e" remains. When ICU
// reports a failure, the text comes back unchanged.
QString withoutDiacritics(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return text.toString();
    // The false flag says the text need not end in a zero. This string only borrows the caller's
    // units, so the view must stay valid until the end.
    const icu::UnicodeString source(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    icu::UnicodeString decomposed = nfd->normalize(source, status);
    if (U_FAILURE(status))
        return text.toString();
    icu::UnicodeString kept;
    bool dropped = false;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        // Only non-spacing marks go; spacing and enclosing marks stay.
        if (u_charType(c) == U_NON_SPACING_MARK)
            dropped = true;
        else
            kept.append(c);
    }
    // Text that neither lost a mark nor changed when decomposed needs no composing.
    if (!dropped && decomposed == source)
        return text.toString();
    const icu::UnicodeString composed = nfc->normalize(kept, status);
    if (U_FAILURE(status))
        return text.toString();
    return QString(reinterpret_cast<const QChar *>(composed.getBuffer()), composed.length());
}

// The template stays in this file; callers reach it through a plain function pointer and a
// context. A piece may point into the thread's cache, so the receiver copies what it keeps.
void foldCharacterInto(QStringView character, void (*append)(void *context, QStringView piece), void *context)
{
    foldCharacter(character, [&](QStringView piece) { append(context, piece); });
}

QString fold(QStringView text)
{
    QString out;
    out.reserve(text.size());
    SearchCharacters::forEach(text, [&](QStringView character, qsizetype) {
        foldCharacter(character, [&](QStringView piece) { out.append(piece); });
    });
    return out;
}

// One input character can give several entries with the same origin: "aß" folds to "a", "s", "s"
// with origins 0, 1, 1.
Mapped foldWithMap(QStringView text)
{
    Mapped mapped;
    mapped.folded.reserve(text.size());
    mapped.origin.reserve(text.size());
    SearchCharacters::forEach(text, [&](QStringView character, qsizetype index) {
        foldCharacter(character, [&](QStringView piece) {
            mapped.folded.append(piece.toString());
            mapped.origin.append(index);
        });
    });
    return mapped;
}

bool hasLettersFoundationDoesNotFold(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit <= 0xC5)
            continue;
        const char32_t c = CharacterClass::codePointAt(text, i);
        // A scalar beyond U+FFFF takes two units, so its second half is skipped.
        if (c > 0xFFFF)
            ++i;
        if (isSpecial(c))
            return true;
    }
    return false;
}

QString foldedWords(QStringView text)
{
    // This stricter test has to come first: the word test below also accepts "I" and "S", so plain
    // text like "Sun" would otherwise be listed.
    if (!hasLettersFoundationDoesNotFold(text))
        return {};
    QStringList taken;
    QSet<QString> seen;
    // A negative start means that no word is open.
    qsizetype wordStart = -1;
    qsizetype wordEnd = 0;
    bool qualifies = false;
    auto finish = [&] {
        if (wordStart >= 0 && qualifies) {
            QString word = fold(text.sliced(wordStart, wordEnd - wordStart));
            // Duplicates are judged after folding, so "Øre" and "øre" leave a single "ore".
            if (!seen.contains(word)) {
                seen.insert(word);
                taken.append(word);
            }
        }
        wordStart = -1;
        qualifies = false;
    };
    SearchCharacters::forEach(text, [&](QStringView character, qsizetype) {
        const char32_t first = CharacterClass::codePointAt(character, 0);
        // ASCII answers without ICU: its only letters and numbers are A-Z, a-z and 0-9.
        const bool wordCharacter = first < 0x80 ? (first >= u'0' && first <= u'9') || ((first | 0x20) >= u'a' && (first | 0x20) <= u'z')
                                                : CharacterClass::isLetter(first) || CharacterClass::isNumber(first);
        if (!wordCharacter) {
            finish();
            return;
        }
        // The offset comes from the pointers, which needs the characters to be views into this
        // same text.
        const qsizetype start = character.data() - text.data();
        if (wordStart < 0)
            wordStart = start;
        wordEnd = start + character.size();
        // Every scalar of the character is tried until one qualifies, not just the one that made
        // it a word character.
        for (qsizetype i = 0; i < character.size() && !qualifies;) {
            const char32_t c = CharacterClass::codePointAt(character, i);
            qualifies = qualifiesWord(c);
            i += CharacterClass::utf16Length(c);
        }
    });
    // A word that runs to the end of the text has no separator to close it.
    finish();
    return taken.join(u' ');
}

QString foldingUnits(const QString &text)
{
    if (text.isEmpty())
        return text;
    QHash<char16_t, char16_t> memo;
    QString buffer;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0xC0)
            continue;
        auto it = memo.constFind(unit);
        if (it == memo.constEnd()) {
            char16_t replacement = unit;
            // Surrogates stay as they are, since half a pair cannot be folded alone.
            if (unit < 0xD800 || unit > 0xDFFF) {
                const QStringView one(&unit, 1);
                QString result;
                if (const char16_t *letter = replacementFor(one))
                    result = QString::fromUtf16(letter);
                else
                    result = withoutDiacritics(one);
                // Only a result of exactly one unit is taken. "é" becomes "e", but "ß" would need
                // two units and a lone combining mark would leave none, so both stay and the
                // offsets hold.
                if (result.size() == 1)
                    replacement = result[0].unicode();
            }
            it = memo.insert(unit, replacement);
        }
        if (*it != unit) {
            // The copy is made at the first unit that changes; a null buffer means that none has.
            if (buffer.isNull())
                buffer = QString(text.constData(), text.size());
            buffer[i] = QChar(*it);
        }
    }
    return buffer.isNull() ? text : buffer;
}

QStringList spellings(QStringView word)
{
    static constexpr std::pair<const char16_t *, const char16_t *> pairs[] = {
        {u"\u00DF", u"ss"}, {u"\u00E6", u"ae"}, {u"\u0153", u"oe"}, {u"\u00FE", u"th"}};
    // Lower-casing comes first because the letter table holds no capitals.
    const QString base = foldingUnits(TextCompare::lowercased(word));
    QStringList forms{base};
    for (const auto &[letter, plain] : pairs) {
        const QString plainText = QString::fromUtf16(plain);
        if (!base.contains(plainText))
            continue;
        QString variant = base;
        // Replaces every occurrence, but of one pair only: "strasse" adds "straße", while "aess"
        // adds "æss" and "aeß" but not "æß".
        variant.replace(plainText, QString::fromUtf16(letter));
        if (!forms.contains(variant))
            forms.append(variant);
    }
    return forms;
}

} // namespace SearchFolding
