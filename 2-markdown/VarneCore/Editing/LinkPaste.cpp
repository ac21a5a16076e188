/*
 * Turns pasting an address over selected text into a Markdown link around that text. edit() relies
 * on markdownLink(), which checks the range, has singleURL() decide whether the paste is one web
 * or mail address, and then refuses selections that cannot serve as link text. None from any step
 * means that no link is made.
 */
#include "VarneCore/Editing/LinkPaste.h"

#include "Platform/CharacterClass.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace LinkPaste {

namespace {

// Steps by code point, so a surrogate pair is tested as one character.
bool containsWhitespace(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = CharacterClass::codePointAt(text, i);
        if (CharacterClass::isWhitespaceOrNewline(c))
            return true;
        i += CharacterClass::utf16Length(c);
    }
    return false;
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case u'\n': case u'\v': case u'\f': case u'\r': case 0x0085: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// An existing link or picture on a line: "[text](destination)", optionally with "!".
const Regex &linkPattern()
{
    static const Regex pattern = Regex::shared(uR"(!?\[[^\]\n]*\]\([^)\n]*\))");
    return pattern;
}

} // namespace

std::optional<QString> singleURL(const std::optional<QString> &pasted)
{
    if (!pasted)
        return std::nullopt;
    const QString address = trimmed(*pasted, TrimSet::whitespaceAndNewlines);
    // Blanks around the address are forgiven, but one inside means the paste is more than a single
    // address.
    if (address.isEmpty() || containsWhitespace(address))
        return std::nullopt;
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = TextCompare::lowercased(url.scheme());
    if (scheme == u"http" || scheme == u"https") {
        if (url.host().isEmpty())
            return std::nullopt;
    } else if (scheme == u"mailto") {
        // "mailto:" alone is 7 units, so something has to follow it.
        if (address.size() <= 7)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // The trimmed text as pasted, not the form QUrl may have adjusted in tolerant mode.
    return address;
}

std::optional<QString> markdownLink(const std::optional<QString> &pasting, TextRange range, const QString &text)
{
    // An empty selection offers no link text, and subtracting avoids overflow in location +
    // length.
    if (range.length <= 0 || range.location < 0 || range.length > text.size() - range.location)
        return std::nullopt;
    const auto address = singleURL(pasting);
    if (!address)
        return std::nullopt;

    const QStringView selected = QStringView(text).sliced(range.location, range.length);
    for (QChar c : selected) {
        // A bracket could end the link text early, and a line break would carry it onto another
        // line.
        if (isLineBreak(c) || c == u'[' || c == u']')
            return std::nullopt;
    }
    // A selected address is replaced by the pasted one as usual.
    const QString start = TextCompare::lowercased(trimmedView(selected, TrimSet::spacesAndTabs));
    for (const char16_t *scheme : {u"http://", u"https://", u"mailto:", u"www."}) {
        if (start.startsWith(QStringView(scheme)))
            return std::nullopt;
    }
    // One line is enough to search, because the selection was just found to hold no line break.
    const TextRange line = TextLines::lineRange(text, range.location);
    for (const Regex::Match &match : linkPattern().matches(text, line)) {
        // Overlapping even part of an existing link would nest one in another or break it.
        if (match.range.intersection(range))
            return std::nullopt;
    }
    return u"["_s + selected.toString() + u"]("_s + *address + u')';
}

std::optional<EditorEdit> edit(const std::optional<QString> &pasting, TextRange range, const QString &text)
{
    const auto link = markdownLink(pasting, range, text);
    if (!link)
        return std::nullopt;
    // The caret goes right after the closing parenthesis.
    return EditorEdit{range, *link, {range.location + link->size(), 0}};
}

} // namespace LinkPaste
