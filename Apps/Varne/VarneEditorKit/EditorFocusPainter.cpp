/*
 * Classifies a paragraph by its opening characters alone: anything that starts like Markdown block
 * markup is refused, and what passes every test counts as prose.
 */
#include "VarneEditorKit/EditorFocusPainter.h"

#include "Platform/CharacterClass.h"

namespace {

bool isLineBreak(char32_t c)
{
    return c == u'\n' || c == 0x0B || c == 0x0C || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

bool EditorFocusPainter::isProse(QStringView paragraph)
{
    // Tested before blanks are skipped: four leading blanks end here, while up to three go on to
    // the tests below.
    if (paragraph.startsWith(u"    ") || paragraph.startsWith(u'\t'))
        return false; // indented code
    qsizetype i = 0;
    while (i < paragraph.size() && paragraph[i] == u' ')
        ++i;
    if (i == paragraph.size())
        return false;
    const QStringView rest = paragraph.sliced(i);
    const char32_t first = CharacterClass::codePointAt(rest, 0);
    // Nothing but a line ending after the blanks: an empty paragraph, which is not prose.
    if (isLineBreak(first))
        return false;
    if (first == u'#' || first == u'>' || first == u'|' || rest.startsWith(u"```") || rest.startsWith(u"~~~"))
        return false;
    if (first == u'-' || first == u'*' || first == u'+') {
        // A bullet followed by a blank is a list item; "-3" or "*emphasis*" is prose.
        if (rest.size() == 1 || CharacterClass::isWhitespace(CharacterClass::codePointAt(rest, 1)))
            return false;
        return true;
    }
    if (CharacterClass::isNumber(first)) {
        qsizetype j = 0;
        while (j < rest.size()) {
            const char32_t c = CharacterClass::codePointAt(rest, j);
            if (!CharacterClass::isNumber(c))
                break;
            // A code point may take two UTF-16 units, and `j` must stay a unit index for `rest[j]`
            // below.
            j += CharacterClass::utf16Length(c);
        }
        // "2024 was" stops at j = 4 on a blank, so it is prose.
        if (j == rest.size() || (rest[j] != u'.' && rest[j] != u')'))
            return true;
        ++j;
        // "1. item" and "2) item" are ordered items; "1.5 litres" is prose.
        if (j == rest.size() || CharacterClass::isWhitespace(CharacterClass::codePointAt(rest, j)))
            return false;
        return true;
    }
    return true;
}
