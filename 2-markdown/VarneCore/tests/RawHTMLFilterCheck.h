/*
 * problems() is the way in: it runs the filter on a fragment, splits the answer with tokenize(),
 * compares the tags pair by pair with the list the filter filled in, then judges the attributes
 * and gathers one message per finding. Addresses are first reduced by schemeForm(), and isRemote()
 * expects that reduced form. snippets() supplies the pieces that random input is joined from.
 * Nothing is carried from one call to the next but constant lists.
 */
#pragma once

// The raw-HTML filter checked against a browser's tokenizer, written apart from the filter: what
// it writes must tokenise to exactly the tags it says it kept, change nothing when filtered
// again, and hold nothing that runs, goes to an unsafe address or fetches from elsewhere. Used by
// the tests and by tools/fuzz-readers.

#include "VarneCore/Markdown/HTMLNamedReferences.h"
#include "VarneCore/Markdown/RawHTMLFilter.h"

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <utility>

namespace RawHTMLFilterCheck {

using Tag = RawHTMLFilter::Tag;

// The HTML tokenizer's states that matter here (data, tags, attributes, comments); the text
// states that unsafe elements would switch to never come into play, since those elements are
// reported. Names are lowered as a browser lowers them (ASCII only); values stay as written.
// Answers the tags and whether the fragment ends in the data state.
inline std::pair<QList<Tag>, bool> tokenize(QStringView html)
{
    enum State { data, tagOpen, endTagOpen, tagName, beforeName, name, afterName, beforeValue, doubleQuoted,
                 singleQuoted, unquoted, afterQuoted, selfClosing, bogus, commentStart, commentStartDash, comment,
                 commentEndDash, commentEnd, commentEndBang };
    QList<Tag> tags;
    Tag tag;
    State state = data;
    const auto alpha = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    const auto space = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; };
    const auto lower = [](QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; };
    const auto emitTag = [&](bool closesItself) {
        // The slash counts on a start tag alone: "</b/>" comes out with selfClosing false.
        tag.selfClosing = closesItself && !tag.end;
        if (tag.end)
            tag.attributes.clear(); // a browser ignores them
        tags.append(tag);
        state = data;
    };
    // An attribute starts with an empty name and value, and later states append to the last one,
    // so "<p d>" gives d an empty value. Repeats are kept here, though a browser drops them, so
    // that problems() can report them.
    const auto newAttribute = [&] { tag.attributes.append(std::pair<QString, QString>()); };
    // Where a case does --i, the loop's ++i cancels it and the new state sees the same character
    // again. In "<<b>" the second "<" goes back to data this way and opens the tag b.
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        switch (state) {
        case data:
            if (c == u'<')
                state = tagOpen;
            break;
        case tagOpen:
            if (c == u'!') {
                // At the last character i + 1 equals the size, which sliced() allows and answers
                // with an empty view. Adding 2 skips both dashes: in "<!--x" i goes from 1 to 3,
                // and the loop moves on to x.
                if (html.sliced(i + 1).startsWith(u"--")) {
                    state = commentStart;
                    i += 2;
                } else {
                    // A doctype or "<![CDATA[" goes this way too and ends at the first ">".
                    state = bogus;
                }
            } else if (c == u'/') {
                state = endTagOpen;
            } else if (alpha(c)) {
                // The fresh value clears the name and attributes of the tag emitted before. The
                // first flag marks an end tag, the second a self-closing one.
                tag = {QString(lower(c)), false, false, {}};
                state = tagName;
            } else if (c == u'?') {
                state = bogus;
            } else {
                state = data;
                --i;
            }
            break;
        case endTagOpen:
            if (alpha(c)) {
                tag = {QString(lower(c)), true, false, {}};
                state = tagName;
            } else if (c == u'>') {
                // "</>" yields no tag at all.
                state = data;
            } else {
                state = bogus;
            }
            break;
        case tagName:
            if (space(c))
                state = beforeName;
            else if (c == u'/')
                state = selfClosing;
            else if (c == u'>')
                emitTag(false);
            else
                tag.name += lower(c);
            break;
        case beforeName:
            if (space(c))
                break;
            if (c == u'/' || c == u'>') {
                state = afterName;
                --i;
            } else {
                newAttribute();
                // The first character belongs to the name even when it is "=": "<p =x>" has one
                // attribute, named "=x".
                tag.attributes.last().first += lower(c);
                state = name;
            }
            break;
        case name:
            if (space(c) || c == u'/' || c == u'>') {
                // The attribute is not finished yet, since an "=" may follow after blanks. In "a =
                // b" the value still goes to a, while in "a b" the b starts an attribute of its
                // own.
                state = afterName;
                --i;
            } else if (c == u'=') {
                state = beforeValue;
            } else {
                tag.attributes.last().first += lower(c);
            }
            break;
        case afterName:
            if (space(c))
                break;
            if (c == u'/')
                state = selfClosing;
            else if (c == u'=')
                state = beforeValue;
            else if (c == u'>')
                emitTag(false);
            else {
                newAttribute();
                state = name;
                --i;
            }
            break;
        case beforeValue:
            if (space(c))
                break;
            // A ">" straight after the "=" ends the tag, so "<a href=>" has an empty href.
            if (c == u'"')
                state = doubleQuoted;
            else if (c == u'\'')
                state = singleQuoted;
            else if (c == u'>')
                emitTag(false);
            else {
                state = unquoted;
                --i;
            }
            break;
        case doubleQuoted:
        case singleQuoted:
            // The two quoted states differ in the closing quote alone; the other quote, "<" and
            // ">" are part of the value.
            if (c == (state == doubleQuoted ? u'"' : u'\''))
                state = afterQuoted;
            else
                tag.attributes.last().second += c;
            break;
        case unquoted:
            // A "/" has no meaning here: "<img src=x.png/>" gives the value "x.png/" and a tag
            // that does not close itself.
            if (space(c))
                state = beforeName;
            else if (c == u'>')
                emitTag(false);
            else
                tag.attributes.last().second += c;
            break;
        case afterQuoted:
            if (space(c))
                state = beforeName;
            else if (c == u'/')
                state = selfClosing;
            else if (c == u'>')
                emitTag(false);
            else {
                // No blank is needed after a closing quote, so in a="1"b="2" the b is handed on
                // and begins a second attribute.
                state = beforeName;
                --i;
            }
            break;
        case selfClosing:
            // The slash counts directly before ">" and nowhere else. In "<div/title=x>" it acts as
            // a blank, and "<br/ >" is not self-closing.
            if (c == u'>')
                emitTag(true);
            else {
                state = beforeName;
                --i;
            }
            break;
        case bogus:
            if (c == u'>')
                state = data;
            break;
        case commentStart:
            // "<!-->" and "<!--->" are whole comments, so markup after them is live again; this
            // state and the next one catch them.
            if (c == u'-')
                state = commentStartDash;
            else if (c == u'>')
                state = data;
            else {
                state = comment;
                --i;
            }
            break;
        case commentStartDash:
            if (c == u'-')
                state = commentEnd;
            else if (c == u'>')
                state = data;
            else {
                state = comment;
                --i;
            }
            break;
        case comment:
            if (c == u'-')
                state = commentEndDash;
            break;
        case commentEndDash:
            if (c == u'-')
                state = commentEnd;
            else {
                state = comment;
                --i;
            }
            break;
        case commentEnd:
            // Further dashes stay in this state, so "--->" closes as "-->" does. A "!" may still
            // lead to "--!>", which closes too.
            if (c == u'>')
                state = data;
            else if (c == u'!')
                state = commentEndBang;
            else if (c != u'-') {
                state = comment;
                --i;
            }
            break;
        case commentEndBang:
            // This dash can begin a new ending: "--!-->" closes the comment.
            if (c == u'-')
                state = commentEndDash;
            else if (c == u'>')
                state = data;
            else {
                state = comment;
                --i;
            }
            break;
        }
    }
    // "<" or "</" at the very end are text.
    return {tags, state == data || state == tagOpen || state == endTagOpen};
}

// The value as a browser reads it for its scheme: numeric references, "&colon;" and "&sol;"
// decoded, blanks and controls gone, lowered.
inline QString schemeForm(const QString &value)
{
    // Numeric references are decoded first and the two names after them, so
    // "&#106;avascript&colon;x" becomes "javascript:x". Other named references stay as written.
    QString decoded;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'&' && i + 1 < value.size() && value[i + 1] == u'#') {
            qsizetype j = i + 2;
            const bool hex = j < value.size() && (value[j] == u'x' || value[j] == u'X');
            if (hex)
                ++j;
            qsizetype end = j;
            while (end < value.size() && (hex ? QStringView(u"0123456789abcdefABCDEF").contains(value[end]) : value[end].isDigit()))
                ++end;
            // Without digits, as in "&#x;", nothing is decoded and the text is kept as it stands.
            if (end > j) {
                const uint code = value.sliced(j, end - j).toUInt(nullptr, hex ? 16 : 10);
                // toUInt() answers 0 when the digits overflow, so that case, a zero and a code
                // above 0xFFFF all become U+FFFD, and one reference adds one QChar.
                decoded += code > 0 && code < 0x10000 ? QChar(char16_t(code)) : QChar(0xFFFD);
                // Leaves i on the last character used, as the loop steps past it. For "&#106;a"
                // that is the ";" at 5; for "&#106a" it is the digit at 4, and the a is read next
                // in both.
                i = end < value.size() && value[end] == u';' ? end : end - 1;
                continue;
            }
        }
        decoded += value[i];
    }
    decoded.replace(QStringLiteral("&colon;"), QStringLiteral(":"));
    decoded.replace(QStringLiteral("&sol;"), QStringLiteral("/"));
    QString form;
    for (QChar c : decoded) {
        // Inner blanks go as well as leading ones. The url( search in problems() relies on this:
        // "URL( '//x/p' )" becomes "url('//x/p')".
        if (c.unicode() > 0x20)
            form += c.toLower();
    }
    return form;
}

// Takes the result of schemeForm(), since "HTTP:" or a leading blank would not match here.
// Browsers read a backslash as a slash in web addresses, so the four pairs of the two count alike.
// Relative paths and data: addresses are not remote.
inline bool isRemote(const QString &form)
{
    return form.startsWith(u"http:") || form.startsWith(u"https:") || form.startsWith(u"//") || form.startsWith(u"\\\\")
        || form.startsWith(u"/\\") || form.startsWith(u"\\/") || form.startsWith(u"ftp:");
}

// Snippets random fragments are made of.
inline const QStringList &snippets()
{
    // The "|" separates the pieces, so none can contain it. The random test picks them by index
    // from a fixed seed, so adding or moving one changes the fragments it tries.
    static const QStringList list = QStringLiteral(
        "<|>|!|?|/|-|--|<!--|-->|--!>|\"|'|=| |\n|script|style|a|img|meta|noscript|href|src|onerror|on|x|"
        "<!|<?|</|</ |<a |<script>|</script>|b=\"|javascript:|JaVaScRiPt&colon;|&#106;|&#x6A|&Tab;|&amp;|"
        "data:image/png,|data:text/html,|http://x|<form|<base|<svg><a xlink:href=|<iframe|<!DOCTYPE|<![CDATA[|]]>|"
        "\t|/>|<img src=x onerror=y>|<style>|<p title=\"|\">|<!-->|<!--->|"
        // Names split by an attribute the filter drops: what is left must not join up.
        " onx=\"1\"| onx=1 | o|nerror|scr|ipt|me|ta| http-equiv=refresh|ifr|ame| srcdoc=|java|script:|"
        "<svg><animate attributeName=href values=|<set attributeName=xlink:href to=|;|url(|http://x/p.png|"
        " ping=|attributionsrc|data:image/svg+xml,<svg onload=x>|<a href=\"data:image/png,x\">|"
        " srcset=\"a.png 1x, | style=\"background:|)\"|//x/p|<svg><image href=| title=\"a\"|<b|<a|"
        "<svg><animateTransform attributeName=href values=|<button formaction=| action=|<applet codebase=|"
        " style=\"position:fixed|sticky|;position:|posit\\69on:|&bsol;|&lpar;|&#92;|&#x5c;|absolute|"
        " popover| popovertarget=x| fill=\"u|rl(")
                                          .split(u'|');
    return list;
}

// What is wrong with the filter's answer for `input`; empty when nothing is.
inline QStringList problems(const QString &input)
{
    // Whole lowered names are compared, so "scripts" is not caught by "script".
    static const QStringList refused = QStringLiteral("title textarea style xmp iframe noembed noframes script plaintext "
                                                      "meta base form link object embed applet noscript")
                                           .split(u' ');
    QStringList found;
    QList<Tag> written;
    const QString output = RawHTMLFilter::filtered(input, &written);
    const auto [tags, endsInData] = tokenize(output);
    // A tag or comment still open here would swallow whatever markup the page puts after the
    // fragment.
    if (!endsInData)
        found.append(QStringLiteral("leaves a tag or comment open"));
    if (tags.size() != written.size())
        found.append(QStringLiteral("tokenises to %1 tags where it kept %2").arg(tags.size()).arg(written.size()));
    // Unequal lists are compared as far as the shorter one reaches; the count has been reported
    // above.
    for (qsizetype t = 0; t < std::min(tags.size(), written.size()); ++t) {
        const Tag &a = tags[t];
        const Tag &b = written[t];
        // Attributes must agree in order as well as in text. Since tokenize() decodes no
        // references, the filter's list has to hold values as they stand in the output, with
        // "&gt;" and not ">".
        if (a.name != b.name || a.end != b.end || a.selfClosing != b.selfClosing || a.attributes != b.attributes) {
            found.append(QStringLiteral("tokenises to <%1> (%2 attributes) where it kept <%3> (%4 attributes)")
                             .arg(a.name)
                             .arg(a.attributes.size())
                             .arg(b.name)
                             .arg(b.attributes.size()));
            // One missing or extra tag shifts those after it, so the first difference is enough.
            break;
        }
    }
    for (const Tag &tag : tags) {
        // Found in a pass of its own, because attributename may stand after the values or to that
        // it gives meaning to.
        bool animatesAddress = false;
        for (const auto &[name, value] : tag.attributes) {
            animatesAddress = animatesAddress
                || ((tag.name.startsWith(u"animate") || tag.name == u"set") && name == u"attributename"
                    && value.contains(u"href", Qt::CaseInsensitive));
        }
        if (!tag.end && refused.contains(tag.name))
            found.append(u"passes <"_qs + tag.name + u'>');
        for (qsizetype k = 0; k < tag.attributes.size(); ++k) {
            const auto &[name, value] = tag.attributes[k];
            for (qsizetype j = 0; j < k; ++j) {
                if (tag.attributes[j].first == name)
                    found.append(u"repeats "_qs + name);
            }
            // The bare prefix is enough, so a made-up name such as "onx" is reported like a real
            // handler.
            if (name.startsWith(u"on") || name == u"ping" || name == u"attributionsrc")
                found.append(u"passes "_qs + name);
            const QString form = schemeForm(value);
            if (name == u"href" || name == u"src" || name == u"xlink:href" || name == u"action" || name == u"formaction"
                || (animatesAddress && (name == u"values" || name == u"to" || name == u"from"))) {
                // Image data passes this test, as an img may show it, but the link test below is
                // stricter: "data:image/png,x" is accepted in an img's src and reported in the
                // href of an a.
                if (form.startsWith(u"javascript:") || form.startsWith(u"vbscript:")
                    || (form.startsWith(u"data:") && !form.startsWith(u"data:image/")))
                    found.append(u"passes "_qs + name + u'=' + value);
                // A link never leads to a data: page, whatever its type.
                const bool link = ((tag.name == u"a" || tag.name == u"area") && name != u"src") || name == u"action"
                    || name == u"formaction" || (animatesAddress && (name == u"values" || name == u"to" || name == u"from"));
                if (link && form.startsWith(u"data:"))
                    found.append(u"links to "_qs + name + u'=' + value);
            }
            // A form's address sends it elsewhere.
            if ((name == u"action" || name == u"formaction") && (isRemote(form) || form.contains(QRegularExpression(QStringLiteral("^[a-z][a-z0-9+.-]*:"), QRegularExpression::CaseInsensitiveOption))))
                found.append(u"sends to "_qs + name + u'=' + value);
            // Nothing is laid over the page out of its flow.
            if (name == u"style") {
                QString css = form;
                css.remove(QRegularExpression(QStringLiteral("\\s")));
                // The form is already lowered and without blanks, so "POSITION : Sticky" is found
                // as "position:sticky", while "background-position:center" matches none of these.
                // A backslash is reported by itself, since "posit\69on" spells position.
                if (css.contains(u'\\') || css.contains(u"position:fixed") || css.contains(u"position:sticky")
                    || css.contains(u"position:-webkit-sticky") || css.contains(u"position:absolute"))
                    found.append(u"lays over the page "_qs + value);
            }
            if (name == u"popover" || name == u"popovertarget")
                found.append(u"shows over the page "_qs + name);
            // A CSS escape, however its backslash is written, could spell any name or address.
            static const QStringList css = QStringLiteral("style fill stroke filter mask clip-path marker-end cursor").split(u' ');
            // schemeForm() leaves "&bsol;" undecoded, so the full table of names is needed to see
            // that backslash.
            if (css.contains(name) && HTMLNamedReferences::decodedAttributeValue(value).contains(u'\\'))
                found.append(u"holds a CSS escape "_qs + name + u'=' + value);
            // An href is followed on a click for a and area, but fetched at once by elements such
            // as the SVG image and use.
            const bool loads = name == u"src" || name == u"poster" || name == u"background"
                || ((name == u"href" || name == u"xlink:href") && tag.name != u"a" && tag.name != u"area");
            if (loads && isRemote(form))
                found.append(u"loads "_qs + name + u'=' + value);
            if (name == u"srcset") {
                // Split before schemeForm() removes the blanks, or the candidates would run
                // together. "p.png 2x, //x/p 3x" gives four pieces, of which "//x/p" is remote;
                // the descriptors match nothing.
                for (const QString &candidate : value.split(QRegularExpression(QStringLiteral("[\\s,]+")))) {
                    if (isRemote(schemeForm(candidate)))
                        found.append(u"loads "_qs + name + u'=' + value);
                }
            }
            if (name == u"style" || name == u"fill") {
                // One value can hold several: in "url(a.png),url(//x/p)" the second hit is the
                // remote one.
                for (qsizetype at = form.indexOf(u"url("); at >= 0; at = form.indexOf(u"url(", at + 1)) {
                    if (at > 0 && (form[at - 1].isLetterOrNumber() || form[at - 1] == u'-' || form[at - 1] == u'_'))
                        continue; // another function's name ends in "url"
                    QString target = form.sliced(at + 4);
                    // Without a ")" indexOf() gives -1 and left() then returns the whole rest, so
                    // an unclosed url( is still judged.
                    target = target.left(target.indexOf(u')'));
                    target.remove(u'"');
                    target.remove(u'\'');
                    if (isRemote(target))
                        found.append(u"loads "_qs + name + u'=' + value);
                }
            }
        }
    }
    // The filter must recognise its own escapes: a "&lt;" it wrote may not turn into "&amp;lt;" on
    // a second run.
    if (RawHTMLFilter::filtered(output) != output)
        found.append(QStringLiteral("changes its own output"));
    return found;
}

} // namespace RawHTMLFilterCheck
