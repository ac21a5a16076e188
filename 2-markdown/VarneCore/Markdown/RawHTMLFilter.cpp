#include "VarneCore/Markdown/RawHTMLFilter.h"

#include "Platform/CharacterClass.h"
#include "Platform/TextCompare.h"
#include "VarneCore/Markdown/HTMLNamedReferences.h"
#include "VarneCore/Markdown/HTMLText.h"

#include <array>
#include <optional>
#include <vector>

namespace {

// As a browser lowers tag and attribute names: ASCII letters only.
QString asciiLowered(QStringView text)
{
    QString out = text.toString();
    for (QChar &c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return out;
}

bool isHtmlSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; }

// Is the "<" at `at` the opening of a tag from the unsafe list (by letters-and-digits name)?
bool opensUnsafeTag(QStringView html, qsizetype at, const QStringList &unsafe)
{
    qsizetype i = at + 1;
    if (i < html.size() && html[i] == u'/')
        ++i;
    const qsizetype nameStart = i;
    while (i < html.size()) {
        const char32_t c = CharacterClass::codePointAt(html, i);
        if (!(CharacterClass::isLetter(c) || CharacterClass::isNumber(c)))
            break;
        i += CharacterClass::utf16Length(c);
    }
    if (i < html.size()) {
        const char32_t next = CharacterClass::codePointAt(html, i);
        if (next != U'>' && next != U'/' && !CharacterClass::isWhitespaceOrNewline(next))
            return false;
    }
    if (i == nameStart)
        return false;
    return unsafe.contains(TextCompare::lowercased(html.sliced(nameStart, i - nameStart)));
}

// Elements that navigate, submit or load outside content on their own, whatever their
// addresses: dropped, start and end tags alike (their content stays). "noscript" is read as raw
// text where scripts run, so markup hidden in its attributes would come alive there.
bool isDroppedElement(QStringView name)
{
    static const QStringList names = QStringLiteral("meta base form link object embed applet noscript").split(u' ');
    return names.contains(name);
}

// An attribute value as a browser reads it: every character reference HTML knows decoded.
QString decodedAttributeValue(QStringView value)
{
    return HTMLNamedReferences::decodedAttributeValue(value);
}

// Whether an address attribute's value may stay: the address allow-list, applied to the value
// as a browser decodes it. A reference left undecoded before the first ":" might spell part of
// a scheme, so such a value goes too.
bool isAllowedAttributeAddress(QStringView value)
{
    const QString decoded = decodedAttributeValue(value);
    const QString form = HTMLText::browserForm(decoded);
    const qsizetype colon = form.indexOf(u':');
    const qsizetype ampersand = form.indexOf(u'&');
    if (colon >= 0 && ampersand >= 0 && ampersand < colon)
        return false;
    return HTMLText::isAllowed(decoded, HTMLText::Use::link);
}

// A reference the decoding above leaves alone might spell a slash, a colon or a bracket.
bool holdsUndecodedReference(QStringView decoded)
{
    for (qsizetype i = 0; i + 1 < decoded.size(); ++i) {
        if (decoded[i] == u'&' && (HTMLText::isAsciiAlpha(decoded[i + 1]) || decoded[i + 1] == u'#'))
            return true;
    }
    return false;
}

// Whether a decoded address names something on this machine, as pictures must: relative but
// not a network path ("//host/…"), "#…", or data:image/… (for a picture).
bool isLocalAddress(QStringView decoded, HTMLText::Use use = HTMLText::Use::picture)
{
    const QString form = HTMLText::browserForm(decoded);
    if (holdsUndecodedReference(form))
        return false;
    if (const auto scheme = HTMLText::schemeOf(form))
        return *scheme == u"data" && HTMLText::isAllowed(form, use);
    const auto slash = [](QChar c) { return c == u'/' || c == u'\\'; };
    return !(form.size() >= 2 && slash(form[0]) && slash(form[1]));
}

// Every address of a list (srcset, an animation's values): local. Descriptors such as "2x"
// read as relative addresses.
bool isLocalAddressList(QStringView value, QStringView separators, HTMLText::Use use = HTMLText::Use::picture)
{
    const QString decoded = decodedAttributeValue(value);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= decoded.size(); ++i) {
        if (i < decoded.size() && !separators.contains(decoded[i]))
            continue;
        if (i > start && !isLocalAddress(QStringView(decoded).sliced(start, i - start), use))
            return false;
        start = i + 1;
    }
    return true;
}

// Whether a CSS value (a style attribute, an SVG presentation attribute) would fetch something
// that is not local: url(…) or src(…) to such an address, any image-set(…), image(…) or
// cross-fade(…). A CSS escape or a reference left undecoded could spell any of them.
bool cssLoadsRemote(QStringView value)
{
    const QString css = asciiLowered(decodedAttributeValue(value));
    if (holdsUndecodedReference(css))
        return css.contains(u"url") || css.contains(u"image") || css.contains(u"src") || css.contains(u"fade");
    if (!css.contains(u'('))
        return false;
    if (css.contains(u'\\'))
        return true;
    const auto nameCharacter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c.unicode() >= 0x80;
    };
    for (qsizetype p = css.indexOf(u'('); p >= 0; p = css.indexOf(u'(', p + 1)) {
        qsizetype s = p;
        while (s > 0 && nameCharacter(css[s - 1]))
            --s;
        const QStringView function = QStringView(css).sliced(s, p - s);
        if (function.endsWith(u"image-set") || function == u"image" || function.endsWith(u"cross-fade"))
            return true;
        if (function != u"url" && function != u"src")
            continue;
        qsizetype a = p + 1;
        while (a < css.size() && isHtmlSpace(css[a]))
            ++a;
        qsizetype e = a;
        if (a < css.size() && (css[a] == u'"' || css[a] == u'\'')) {
            e = css.indexOf(css[a], a + 1);
            ++a;
            if (e < 0)
                e = css.size();
        } else {
            while (e < css.size() && css[e] != u')' && !isHtmlSpace(css[e]))
                ++e;
        }
        if (!isLocalAddress(QStringView(css).sliced(a, e - a)))
            return true;
    }
    return false;
}

// Whether a style attribute may place its element over the page rather than where the flow puts
// it: a position that takes it out of the flow (fixed, sticky, absolute), an offset, a transform
// (which moves and scales the box, not the flow), or an SVG that draws outside its box. Read
// over what a browser reads: comments and blanks go first, so every declaration a browser sees
// is among those split here at ";". References are all decoded by now and a backslash drops the
// value before this, so nothing else can spell a property's name.
bool cssPlacesOverPage(QStringView value, QStringView tag)
{
    QString css = asciiLowered(decodedAttributeValue(value));
    for (qsizetype open = css.indexOf(u"/*"); open >= 0; open = css.indexOf(u"/*", open)) {
        const qsizetype close = css.indexOf(u"*/", open + 2);
        css.remove(open, close < 0 ? css.size() - open : close + 2 - open);
    }
    css.removeIf([](QChar c) { return isHtmlSpace(c); });
    static const QStringList inFlow =
        QStringLiteral("static relative inherit initial unset revert revert-layer").split(u' ');
    static const QStringList moving = QStringLiteral("top right bottom left inset transform translate scale rotate "
                                                     "offset offset-path")
                                          .split(u' ');
    for (QStringView declaration : QStringView(css).split(u';')) {
        const qsizetype colon = declaration.indexOf(u':');
        if (colon < 0)
            continue;
        const QStringView name = declaration.first(colon);
        QStringView setting = declaration.sliced(colon + 1);
        if (setting.endsWith(u"!important"))
            setting.chop(10);
        if (name == u"position" && !inFlow.contains(setting))
            return true;
        if (moving.contains(name) || name.startsWith(u"inset-"))
            return true;
        if (tag == u"svg" && name.startsWith(u"overflow") && setting != u"hidden" && setting != u"clip")
            return true;
    }
    return false;
}

// Attributes that show their element over the page (popovers, commands that open a dialog
// modally, an open dialog, which the browser places absolutely), and an SVG's own overflow.
bool showsOverPage(QStringView tag, QStringView name)
{
    return name == u"popover" || name == u"popovertarget" || name == u"popovertargetaction" || name == u"commandfor"
        || name == u"command" || name == u"interestfor" || (tag == u"dialog" && name == u"open")
        || (tag == u"svg" && name == u"overflow");
}

// Attributes whose value a browser reads as CSS that may fetch.
bool isCssAttribute(QStringView name)
{
    static const QStringList names =
        QStringLiteral("style fill stroke filter mask clip-path marker marker-start marker-mid marker-end cursor")
            .split(u' ');
    return names.contains(name);
}

// Attributes of an element that a browser loads from on its own: they stay local. An href
// loads outside links (SVG's image, use, feImage …).
bool isLoadingAttribute(QStringView tag, QStringView name)
{
    if (name == u"href" || name == u"xlink:href")
        return tag != u"a" && tag != u"area";
    return name == u"src" || name == u"poster" || name == u"background" || name == u"lowsrc" || name == u"dynsrc"
        || name == u"codebase";
}

// Attributes a browser goes to as an address: the address allow-list.
bool isAddressAttribute(QStringView name)
{
    return name == u"href" || name == u"xlink:href" || name == u"action" || name == u"formaction";
}

struct ParsedAttribute {
    QString name;
    QStringView value;
};

// SVG's animation elements: animate, set, animateTransform, animateMotion, animateColor.
bool isAnimationElement(QStringView tag) { return tag == u"set" || tag.startsWith(u"animate"); }

// Whether an SVG animation element writes an address attribute (through values, to, from or
// by). A name a reference might spell counts as one.
bool animatesAddress(QStringView tag, const QList<ParsedAttribute> &attributes)
{
    if (!isAnimationElement(tag))
        return false;
    for (const ParsedAttribute &attribute : attributes) {
        if (attribute.name != u"attributename")
            continue;
        QString target = asciiLowered(HTMLText::browserForm(decodedAttributeValue(attribute.value)));
        if (target.contains(u'&'))
            return true;
        target = target.sliced(target.lastIndexOf(u':') + 1);
        return isAddressAttribute(target) || isLoadingAttribute(u"", target) || target == u"srcset";
    }
    return false;
}

bool dropsAttribute(QStringView tag, const ParsedAttribute &attribute, bool animatingAddress)
{
    const QString &name = attribute.name;
    const QStringView value = attribute.value;
    // Handlers run; ping and attributionsrc send requests to any host on a click.
    if (name.startsWith(u"on") || name == u"ping" || name == u"attributionsrc")
        return true;
    if (showsOverPage(tag, name))
        return true;
    // A CSS escape can spell any name or address in what the checks below read.
    if (isCssAttribute(name) && decodedAttributeValue(value).contains(u'\\'))
        return true;
    if (name == u"style" && (asciiLowered(value).contains(u"expression(") || cssPlacesOverPage(value, tag)))
        return true;
    if (isCssAttribute(name) && cssLoadsRemote(value))
        return true;
    if (name == u"srcset")
        return !isLocalAddressList(value, u" \t\n\f\r,");
    if (isLoadingAttribute(tag, name))
        return !isLocalAddress(decodedAttributeValue(value));
    // A form's address sends what it holds there: no form passes, and no address to another
    // place for one (a button outside a form may name a form elsewhere).
    if (name == u"action" || name == u"formaction")
        return !isLocalAddress(decodedAttributeValue(value), HTMLText::Use::link);
    if (isAddressAttribute(name))
        return !isAllowedAttributeAddress(value);
    if (name == u"values" || name == u"to" || name == u"from" || name == u"by")
        // The animated address may be a link's.
        return (animatingAddress && !isLocalAddressList(value, u";", HTMLText::Use::link))
            || (isAnimationElement(tag) && cssLoadsRemote(value));
    return false;
}

// A kept attribute's value between double quotes: the quote and the angle brackets become
// references; references already written stay as they are, so they decode as before.
void appendAttributeValue(QString &out, QStringView value)
{
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'"': out.append(u"&quot;"); break;
        case u'<': out.append(u"&lt;"); break;
        case u'>': out.append(u"&gt;"); break;
        default: out.append(c);
        }
    }
}

// Reads the tag a browser would read at `at` ("<" + optional "/" + ASCII letter) and writes it
// again from its parts: the name, then each kept attribute as ` name="value"`, never the source
// around what was dropped (an attribute with no blank before it would join the text before the
// dropped one). Dropped: event handlers, style expressions, addresses outside the allow-list,
// anything a browser would fetch from elsewhere, repeated attributes (a browser keeps the
// first), and the whole tag of a dropped element. Answers the offset after its ">", or none when
// the tag does not close inside the fragment.
std::optional<qsizetype> copyFilteredTag(QStringView html, qsizetype at, QString &out,
                                         QList<RawHTMLFilter::Tag> *written)
{
    const qsizetype n = html.size();
    qsizetype pos = at + 1;
    const bool endTag = pos < n && html[pos] == u'/';
    if (endTag)
        ++pos;
    if (pos >= n || !HTMLText::isAsciiAlpha(html[pos]))
        return std::nullopt;
    const qsizetype tagNameStart = pos;
    while (pos < n && !isHtmlSpace(html[pos]) && html[pos] != u'/' && html[pos] != u'>')
        ++pos;
    const QString tag = asciiLowered(html.sliced(tagNameStart, pos - tagNameStart));
    QList<ParsedAttribute> attributes;
    bool selfClosing = false;
    while (true) {
        const qsizetype gapStart = pos;
        while (pos < n && (isHtmlSpace(html[pos]) || html[pos] == u'/'))
            ++pos;
        if (pos >= n)
            return std::nullopt;
        if (html[pos] == u'>') {
            selfClosing = pos > gapStart && html[pos - 1] == u'/';
            ++pos;
            break;
        }
        const qsizetype nameStart = pos;
        ++pos; // a first "=" belongs to the name
        while (pos < n && !isHtmlSpace(html[pos]) && html[pos] != u'/' && html[pos] != u'>' && html[pos] != u'=')
            ++pos;
        ParsedAttribute attribute{asciiLowered(html.sliced(nameStart, pos - nameStart)), {}};
        qsizetype after = pos;
        while (after < n && isHtmlSpace(html[after]))
            ++after;
        if (after < n && html[after] == u'=') {
            ++after;
            while (after < n && isHtmlSpace(html[after]))
                ++after;
            if (after < n && (html[after] == u'"' || html[after] == u'\'')) {
                const qsizetype close = html.indexOf(html[after], after + 1);
                if (close < 0)
                    return std::nullopt;
                attribute.value = html.sliced(after + 1, close - after - 1);
                pos = close + 1;
            } else {
                const qsizetype valueStart = after;
                while (after < n && !isHtmlSpace(html[after]) && html[after] != u'>')
                    ++after;
                attribute.value = html.sliced(valueStart, after - valueStart);
                pos = after;
            }
        }
        attributes.append(std::move(attribute));
    }
    if (isDroppedElement(tag)) {
        // A "<" of text before it would open a tag with what follows.
        if (out.endsWith(u'<')) {
            out.chop(1);
            out.append(u"&lt;");
        }
        return pos;
    }
    RawHTMLFilter::Tag kept{tag, endTag, selfClosing && !endTag, {}};
    out.append(endTag ? u"</" : u"<").append(tag);
    if (!endTag) {
        const bool animatingAddress = animatesAddress(tag, attributes);
        QSet<QString> seen;
        for (const ParsedAttribute &attribute : std::as_const(attributes)) {
            if (seen.contains(attribute.name))
                continue;
            seen.insert(attribute.name);
            if (dropsAttribute(tag, attribute, animatingAddress))
                continue;
            const qsizetype valueStart = out.size() + attribute.name.size() + 3;
            out.append(u' ').append(attribute.name).append(u"=\"");
            appendAttributeValue(out, attribute.value);
            if (written)
                kept.attributes.append({attribute.name, out.sliced(valueStart)});
            out.append(u'"');
        }
    }
    out.append(kept.selfClosing ? u"/>" : u">");
    if (written)
        written->append(std::move(kept));
    return pos;
}

// Where the tag at each "<" from `from` on closes, as copyFilteredTag reads it, found in one
// pass: every candidate tag is followed at once, and two readings that reach the same state at
// the same offset read alike from there on, so they are merged. Asking copyFilteredTag at each
// "<" instead scans to the end of the fragment for each tag that never closes.
class TagEnds
{
public:
    TagEnds(QStringView html, qsizetype from)
    {
        enum State { tagName, name, afterName, afterEquals, unquoted, gap, quotedDouble, quotedSingle, open, openSlash, stateCount };
        std::array<int, stateCount> current;
        current.fill(-1);
        const qsizetype n = html.size();
        for (qsizetype p = from; p < n; ++p) {
            const QChar c = html[p];
            const bool space = isHtmlSpace(c);
            std::array<int, stateCount> next;
            next.fill(-1);
            const auto put = [&](std::array<int, stateCount> &states, State state, int reader) {
                if (reader < 0)
                    return;
                if (states[state] < 0)
                    states[state] = reader;
                else
                    m_parent[size_t(find(reader))] = find(states[state]);
            };
            // Moves that read nothing come first, each before the state it moves to.
            if (current[tagName] >= 0) {
                if (space || c == u'/' || c == u'>')
                    put(current, gap, current[tagName]);
                else
                    put(next, tagName, current[tagName]);
            }
            if (current[name] >= 0) {
                if (space || c == u'/' || c == u'>' || c == u'=')
                    put(current, afterName, current[name]);
                else
                    put(next, name, current[name]);
            }
            if (current[afterName] >= 0) {
                if (space)
                    put(next, afterName, current[afterName]);
                else if (c == u'=')
                    put(next, afterEquals, current[afterName]);
                else
                    put(current, gap, current[afterName]);
            }
            if (current[afterEquals] >= 0) {
                if (space)
                    put(next, afterEquals, current[afterEquals]);
                else if (c == u'"')
                    put(next, quotedDouble, current[afterEquals]);
                else if (c == u'\'')
                    put(next, quotedSingle, current[afterEquals]);
                else
                    put(current, unquoted, current[afterEquals]);
            }
            if (current[unquoted] >= 0) {
                if (space || c == u'>')
                    put(current, gap, current[unquoted]);
                else
                    put(next, unquoted, current[unquoted]);
            }
            if (current[gap] >= 0) {
                if (space || c == u'/')
                    put(next, gap, current[gap]);
                else if (c == u'>')
                    m_end[size_t(find(current[gap]))] = p + 1;
                else
                    put(next, name, current[gap]); // a first "=" belongs to the name
            }
            for (const auto &[state, quote] : {std::pair{quotedDouble, u'"'}, std::pair{quotedSingle, u'\''}}) {
                if (current[state] >= 0)
                    put(next, c == quote ? gap : state, current[state]);
            }
            if (current[open] >= 0) {
                if (c == u'/')
                    put(next, openSlash, current[open]);
                else if (HTMLText::isAsciiAlpha(c))
                    put(next, tagName, current[open]);
            }
            if (current[openSlash] >= 0 && HTMLText::isAsciiAlpha(c))
                put(next, tagName, current[openSlash]);
            if (c == u'<') {
                m_starts.push_back(p);
                m_parent.push_back(int(m_parent.size()));
                m_end.push_back(-1);
                next[open] = int(m_parent.size()) - 1;
            }
            current = next;
        }
    }

    // The offset after the tag's ">" for the "<" at `at`, or none when it does not close.
    std::optional<qsizetype> end(qsizetype at)
    {
        const auto it = std::lower_bound(m_starts.begin(), m_starts.end(), at);
        if (it == m_starts.end() || *it != at)
            return std::nullopt;
        const qsizetype end = m_end[size_t(find(int(it - m_starts.begin())))];
        return end < 0 ? std::nullopt : std::optional<qsizetype>(end);
    }

private:
    int find(int reader)
    {
        while (m_parent[size_t(reader)] != reader) {
            m_parent[size_t(reader)] = m_parent[size_t(m_parent[size_t(reader)])];
            reader = m_parent[size_t(reader)];
        }
        return reader;
    }

    std::vector<qsizetype> m_starts; // offsets of the "<" read, in order
    std::vector<int> m_parent;       // merged readings
    std::vector<qsizetype> m_end;    // per merged reading: the offset after ">", or -1
};

// The next place of `needle` at or after a position, for positions asked in rising order:
// each part of the text is searched once, however many times it is asked about.
class NextOccurrence
{
public:
    NextOccurrence(QStringView text, QStringView needle) : m_text(text), m_needle(needle) {}

    qsizetype from(qsizetype position)
    {
        if (m_found == -1 || (m_found >= position && m_searchedFrom <= position))
            return m_found;
        m_searchedFrom = position;
        m_found = m_text.indexOf(m_needle, position);
        return m_found;
    }

private:
    QStringView m_text;
    QStringView m_needle;
    qsizetype m_found = -2;
    qsizetype m_searchedFrom = 0;
};

} // namespace

namespace RawHTMLFilter {

const QStringList &rawTextTags()
{
    static const QStringList tags = QStringLiteral("title textarea style xmp iframe noembed noframes script plaintext")
                                        .split(u' ');
    return tags;
}

QString filtered(QStringView html, QList<Tag> *written)
{
    if (!html.contains(u'<'))
        return html.toString();
    const QStringList &unsafe = rawTextTags();
    QString out;
    out.reserve(html.size() + 16);
    std::optional<TagEnds> ends;
    NextOccurrence nextClose(html, u">");
    NextOccurrence nextCommentEnd(html, u"-->");
    NextOccurrence nextBangCommentEnd(html, u"--!>");
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = html[i];
        if (c != u'<') {
            out.append(c);
            ++i;
            continue;
        }
        // Comments, "<!…>", "<?…>" and "</" without a letter, read as a browser reads them:
        // nothing inside them is markup, so nothing inside them may pass as a tag here either.
        const QChar next = i + 1 < n ? html[i + 1] : QChar();
        if (html.sliced(i).startsWith(u"<!--")) {
            qsizetype end = -1;
            if (i + 4 < n && html[i + 4] == u'>')
                end = i + 5;
            else if (html.sliced(i + 4).startsWith(u"->"))
                end = i + 6;
            else {
                const qsizetype dashes = nextCommentEnd.from(i + 4);
                const qsizetype bang = nextBangCommentEnd.from(i + 4);
                if (dashes >= 0 && (bang < 0 || dashes + 3 <= bang + 4))
                    end = dashes + 3;
                else if (bang >= 0)
                    end = bang + 4;
            }
            if (end >= 0) {
                out.append(html.sliced(i, end - i));
                i = end;
            } else {
                // Left open, it would hide the rest of the page.
                out.append(u"&lt;");
                ++i;
            }
            continue;
        }
        if (next == u'!' || next == u'?' || (next == u'/' && (i + 2 >= n || !HTMLText::isAsciiAlpha(html[i + 2])))) {
            const qsizetype close = nextClose.from(i + 2);
            if (close >= 0) {
                HTMLText::appendEscapedHTML(out, html.sliced(i, close + 1 - i));
                i = close + 1;
            } else {
                out.append(u"&lt;");
                ++i;
            }
            continue;
        }
        if (opensUnsafeTag(html, i, unsafe)) {
            // Only the bracket changes; the rest of the tag is copied as text.
            out.append(u"&lt;");
            ++i;
            continue;
        }
        // After the first tag that does not close, the others are known from one pass.
        const bool mayClose = !ends || ends->end(i).has_value();
        if (const auto end = mayClose ? copyFilteredTag(html, i, out, written) : std::nullopt) {
            i = *end;
            continue;
        }
        if (!ends)
            ends.emplace(html, i + 1);
        const bool tagStart = i + 1 < n
            && (HTMLText::isAsciiAlpha(html[i + 1])
                || (html[i + 1] == u'/' && i + 2 < n && HTMLText::isAsciiAlpha(html[i + 2])));
        // A tag left open at the end of the fragment would swallow the markup that follows it.
        out.append(tagStart ? QStringView(u"&lt;") : QStringView(u"<"));
        ++i;
    }
    return out;
}

} // namespace RawHTMLFilter
