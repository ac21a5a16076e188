/*
 * Escapes text and addresses for HTML and decides which addresses may be written. The two append
 * functions add to the caller's string and keep what it already holds. isAllowed passes the
 * address through browserForm before schemeOf reads it, because schemeOf strips nothing itself.
 * Escaping does not look at the scheme and isAllowed does not escape, so an address needs both
 * steps.
 */
#include "VarneCore/Markdown/HTMLText.h"

namespace {

// The percent sign counts as safe, so an address that is already encoded keeps its escapes: "%20"
// stays "%20" and does not become "%2520".
bool isHrefSafe(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u'!': case u'#': case u'$': case u'%': case u'(': case u')': case u'*': case u'+': case u',':
    case u'-': case u'.': case u'/': case u':': case u';': case u'=': case u'?': case u'@': case u'_':
    case u'~':
        return true;
    default:
        return false;
    }
}

void appendPercentByte(QString &out, unsigned byte)
{
    static const char16_t hex[] = u"0123456789ABCDEF";
    const char16_t escape[3] = {u'%', hex[(byte >> 4) & 0xF], hex[byte & 0xF]};
    out.append(reinterpret_cast<const QChar *>(escape), 3);
}

} // namespace

namespace HTMLText {

// Copies unescaped runs in one piece; start is the first unit not yet written. For "a<b" the loop
// writes "a" and "&lt;" and sets start to 2, and the last append writes "b".
void appendEscapedHTML(QString &out, QStringView text)
{
    const QChar *data = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c > u'>')
            continue; // most text: none of & < > " lies above '>'
        QStringView replacement;
        switch (c) {
        case u'&': replacement = u"&amp;"; break;
        case u'<': replacement = u"&lt;"; break;
        case u'>': replacement = u"&gt;"; break;
        case u'"': replacement = u"&quot;"; break;
        default: continue;
        }
        out.append(data + start, i - start);
        out.append(replacement);
        start = i + 1;
    }
    out.append(data + start, n - start);
}

void appendEscapedHref(QString &out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            if (isHrefSafe(c))
                out.append(QChar(c));
            else if (c == u'\'')
                out.append(u"&#x27;");
            else if (c == u'&')
                out.append(u"&amp;");
            else
                appendPercentByte(out, c);
            continue;
        }
        char32_t scalar = c;
        // A valid pair becomes one scalar, and the extra step skips its low half. U+1F600 comes
        // out as %F0%9F%98%80.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            scalar = QChar::surrogateToUcs4(c, text[i + 1].unicode());
            ++i;
        } else if (QChar::isSurrogate(c)) {
            scalar = 0xFFFD; // a lone surrogate has no UTF-8 form
        }
        if (scalar < 0x800) {
            appendPercentByte(out, 0xC0 | (scalar >> 6));
            appendPercentByte(out, 0x80 | (scalar & 0x3F));
        } else if (scalar < 0x10000) {
            appendPercentByte(out, 0xE0 | (scalar >> 12));
            appendPercentByte(out, 0x80 | ((scalar >> 6) & 0x3F));
            appendPercentByte(out, 0x80 | (scalar & 0x3F));
        } else {
            appendPercentByte(out, 0xF0 | (scalar >> 18));
            appendPercentByte(out, 0x80 | ((scalar >> 12) & 0x3F));
            appendPercentByte(out, 0x80 | ((scalar >> 6) & 0x3F));
            appendPercentByte(out, 0x80 | (scalar & 0x3F));
        }
    }
}

bool isAsciiAlpha(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The colon must come before any character a scheme cannot hold: "a/b:c" stops at the slash and
// has none. The colon itself is not part of the result.
std::optional<QString> schemeOf(QStringView address)
{
    if (address.isEmpty() || !isAsciiAlpha(address[0]))
        return std::nullopt;
    for (qsizetype i = 1; i < address.size(); ++i) {
        const QChar c = address[i];
        if (c == u':')
            return address.first(i).toString().toLower();
        if (!(isAsciiAlpha(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'))
            return std::nullopt;
    }
    return std::nullopt;
}

// Only the ends lose their spaces; one in the middle stays. Tabs and line breaks go everywhere, so
// "ht\ntp:" becomes "http:" and its scheme is recognised.
QString browserForm(QStringView address)
{
    qsizetype start = 0;
    qsizetype end = address.size();
    while (start < end && address[start].unicode() <= 0x20)
        ++start;
    while (end > start && address[end - 1].unicode() <= 0x20)
        --end;
    QString result;
    result.reserve(end - start);
    for (qsizetype i = start; i < end; ++i) {
        const QChar c = address[i];
        if (c != u'\t' && c != u'\n' && c != u'\r')
            result.append(c);
    }
    return result;
}

bool isAllowed(QStringView address, Use use)
{
    const QString form = browserForm(address);
    const auto scheme = schemeOf(form);
    // An empty address also has no scheme and is allowed.
    if (!scheme)
        return true; // relative, "#…" included
    if (*scheme == u"http" || *scheme == u"https" || *scheme == u"mailto")
        return true;
    if (use == Use::internalLink && *scheme == u"varne")
        return true;
    if (*scheme == u"data" && use == Use::picture) {
        // Five units are "data:". The spaces after it are skipped, so "data: image/png" counts as
        // a picture. rest is a view into form, which must outlive it.
        QStringView rest = QStringView(form).sliced(5);
        while (!rest.isEmpty() && (rest[0] == u' ' || rest[0] == u'\t' || rest[0] == u'\n' || rest[0] == u'\f'))
            rest = rest.sliced(1);
        return rest.startsWith(u"image/", Qt::CaseInsensitive);
    }
    return false;
}

} // namespace HTMLText
