/*
 * Trims text by testing units from its ends against a named set or a caller's list of characters.
 * The view functions do the work by moving the cut points inward, and the QString forms copy their
 * result. A returned view shares the caller's storage, so the text must outlive it.
 */
#include "Platform/TextTrim.h"

#include "Platform/CharacterClass.h"

namespace TextTrim {

bool isInTrimSet(char32_t c, TrimSet set)
{
    switch (set) {
    case TrimSet::spacesAndTabs:
        return c == u' ' || c == u'\t';
    case TrimSet::whitespace:
        // The tab is a control character, not a space separator, so it needs its own test.
        return c == u'\t' || CharacterClass::isSpaceSeparator(c);
    case TrimSet::whitespaceAndNewlines:
        // Z* (Zs, Zl, Zp) + U+0009...U+000D + U+0085.
        return (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029
            || CharacterClass::isSpaceSeparator(c);
    }
    return false;
}

namespace {

// Every member of the sets is in the BMP, so a unit test is enough (a
// surrogate is never trimmed).
qsizetype leading(QStringView text, TrimSet set)
{
    qsizetype i = 0;
    while (i < text.size() && isInTrimSet(text[i].unicode(), set))
        ++i;
    // For text made up only of set members this is the text's size, and slicing there gives an
    // empty view.
    return i;
}

qsizetype trailingStart(QStringView text, TrimSet set)
{
    qsizetype i = text.size();
    while (i > 0 && isInTrimSet(text[i - 1].unicode(), set))
        --i;
    return i;
}

} // namespace

QStringView trimmedStartView(QStringView text, TrimSet set) { return text.sliced(leading(text, set)); }

QStringView trimmedEndView(QStringView text, TrimSet set) { return text.first(trailingStart(text, set)); }

QStringView trimmedView(QStringView text, TrimSet set)
{
    return trimmedStartView(trimmedEndView(text, set), set);
}

QString trimmed(QStringView text, TrimSet set) { return trimmedView(text, set).toString(); }
QString trimmedStart(QStringView text, TrimSet set) { return trimmedStartView(text, set).toString(); }
QString trimmedEnd(QStringView text, TrimSet set) { return trimmedEndView(text, set).toString(); }

QStringView trimmedOfCharacters(QStringView text, QStringView characters)
{
    // Each pass drops one unit, so the order and repetition of `characters` do not matter; the
    // empty check must come first because front() needs a unit.
    while (!text.isEmpty() && characters.contains(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && characters.contains(text.back()))
        text.chop(1);
    return text;
}

} // namespace TextTrim
