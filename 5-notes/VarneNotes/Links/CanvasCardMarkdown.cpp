/*
 * Turns the text of a canvas card into styled runs, one line at a time. For each line, block
 * markers are replaced by plain symbols, wiki syntax is rewritten as ordinary Markdown, the rest
 * is parsed for inline styles, and bare web addresses become links last. The plain text, the title
 * and body split and the preview all go through this path, so they agree on what a line reads as.
 * Links to notes carry a scheme of their own, which is written when the line is prepared and read
 * back by link().
 */
#include "VarneNotes/Links/CanvasCardMarkdown.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/MarkdownParser.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <functional>

// Keeps the rule that the run lengths add up to the length of the text, which the loops over runs
// rely on. Empty pieces leave no run, and a piece with the same style and link as the last run
// lengthens it.
void CardAttributedText::append(const QString &piece, quint8 intent, const QString &link)
{
    if (piece.isEmpty())
        return;
    text += piece;
    if (!runs.isEmpty() && runs.last().intent == intent && runs.last().link == link)
        runs.last().length += piece.size();
    else
        runs.append({piece.size(), intent, link});
}

void CardAttributedText::append(const CardAttributedText &other)
{
    qsizetype at = 0;
    for (const Run &run : other.runs) {
        // Going through the other overload merges equal runs where the two texts meet.
        append(other.text.mid(at, run.length), run.intent, run.link);
        at += run.length;
    }
}

namespace CanvasCardMarkdown {
namespace {

struct Block {
    QString text;
    bool heading = false;
};

// Takes the block marker off a single line. Indentation is kept for tasks, bullets and quotes but
// dropped for headings.
Block block(QStringView line)
{
    qsizetype indentEnd = 0;
    while (indentEnd < line.size() && (line[indentEnd] == u' ' || line[indentEnd] == u'\t'))
        ++indentEnd;
    const QString indent = line.left(indentEnd).toString();
    const QStringView rest = line.mid(indentEnd);
    if (rest.startsWith(u'#')) {
        qsizetype n = 0;
        while (n < rest.size() && rest[n] == u'#')
            ++n;
        const QStringView remainder = rest.mid(n);
        // One to six hashes need a space or the end of the line after them, so "#tag" and "#######
        // x" stay ordinary text.
        if (n <= 6 && (remainder.isEmpty() || remainder.front() == u' '))
            return {trimmed(remainder), true};
    }
    // Must be tried before the bullets below, because "- [ ] " also starts with "- " and would
    // show up as a bullet followed by brackets.
    static const std::pair<QStringView, QStringView> tasks[] = {
        {u"- [ ] ", u"\u2610 "}, {u"- [x] ", u"\u2611 "}, {u"- [X] ", u"\u2611 "},
        {u"* [ ] ", u"\u2610 "}, {u"* [x] ", u"\u2611 "},
    };
    for (const auto &[prefix, replacement] : tasks) {
        if (rest.startsWith(prefix))
            return {indent + replacement.toString() + rest.mid(prefix.size()).toString()};
    }
    for (QStringView bullet : {u"- ", u"* ", u"+ "}) {
        if (rest.startsWith(bullet))
            return {indent + u"\u2022 "_qs + rest.mid(2).toString()};
    }
    if (rest.startsWith(u"> "))
        return {indent + rest.mid(2).toString()};
    return {line.toString()};
}

// Replaces each match by what the callback returns. The callback gets the whole match at index 0
// and the groups after it, with an empty string for a group that took no part. Inserted text is
// not searched again in the same call.
QString replacing(const QString &pattern, const QString &text, const std::function<QString(const QStringList &)> &with)
{
    const QRegularExpression regex(pattern);
    if (!regex.isValid())
        return text;
    QString result;
    qsizetype last = 0;
    auto matches = regex.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        QStringList groups;
        for (int i = 0; i <= regex.captureCount(); ++i)
            groups.append(match.captured(i));
        result += with(groups);
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

// Letters and digits stay as they are, and other characters are written as their UTF-8 bytes: "a
// (b)" becomes "a%20%28b%29". Spaces and brackets in a note's name therefore cannot end the
// Markdown link target early.
QString percentEncoded(const QString &name)
{
    QString encoded;
    // Whole code points are needed here: half of a surrogate pair has no UTF-8 form of its own.
    const QList<uint> scalars = name.toUcs4();
    for (const uint c : scalars) {
        if (CharacterClass::isAlphanumeric(char32_t(c))) {
            encoded += QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
            continue;
        }
        // The cast keeps bytes above 127 from being negative where char is signed, and the padding
        // gives a small byte two digits, such as "0A".
        for (const char byte : QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1).toUtf8())
            encoded += u'%' + QString::number(quint8(byte), 16).toUpper().rightJustified(2, u'0');
    }
    return encoded;
}

QString noteLink(const QStringList &groups)
{
    const QString target = trimmed(groups.value(1));
    QString name = target;
    static const QRegularExpression pieces(u"[#^]"_qs);
    // The first non-empty piece is the name: "Plan#Goals" leads to "Plan", and "#Goals", with
    // nothing in front, to "Goals".
    for (const QString &piece : target.split(pieces)) {
        if (!piece.isEmpty()) {
            name = piece;
            break;
        }
    }
    const QString alias = groups.value(2);
    QString label = alias.isEmpty() ? name : alias;
    // Backslashes are doubled first; done later, this would also double the ones added before the
    // brackets.
    label.replace(u"\\"_qs, u"\\\\"_qs).replace(u"["_qs, u"\\["_qs).replace(u"]"_qs, u"\\]"_qs);
    return u"["_qs + label + u"]("_qs + noteScheme.toString() + percentEncoded(name) + u")"_qs;
}

QString prepare(const QString &text)
{
    // Embeds go before wiki links: "![[x]]" contains "[[x]]", which would otherwise become a link
    // behind a "!", and that reads as an image.
    QString result = replacing(u"!\\[\\[([^\\]]+)\\]\\]"_qs, text, [](const QStringList &g) { return g[1]; });
    result = replacing(u"!\\[([^\\]]*)\\]\\([^)]*\\)"_qs, result, [](const QStringList &g) { return g[1]; });
    result = replacing(u"\\[\\[([^\\]|]+)(?:\\|([^\\]]+))?\\]\\]"_qs, result, noteLink);
    return replacing(u"==([^=]+)=="_qs, result, [](const QStringList &g) { return g[1]; });
}

// The style is passed by value, so flags add up on the way down and end with their subtree: code
// inside strong text inside emphasis carries all three. Node types without a case of their own,
// such as paragraphs, just pass on to their children.
void collect(const MarkdownNode &node, quint8 intent, const QString &link, CardAttributedText &into)
{
    using T = MarkdownNode::Type;
    switch (node.type()) {
    case T::text:
    case T::htmlInline:
        into.append(node.literal, intent, link);
        return;
    case T::code:
        into.append(node.literal, intent | CardAttributedText::code, link);
        return;
    case T::softBreak:
    case T::lineBreak:
        // A break inside the parsed text becomes a space, so one card line stays one line.
        into.append(u" "_qs, intent, link);
        return;
    case T::emphasis:
        intent |= CardAttributedText::emphasized;
        break;
    case T::strong:
        intent |= CardAttributedText::stronglyEmphasized;
        break;
    case T::strikethrough:
        intent |= CardAttributedText::strikethrough;
        break;
    case T::link:
        // Text below a link takes this address instead of the one passed in.
        for (const MarkdownNode &child : node.children)
            collect(child, intent, node.kind.url(), into);
        return;
    default:
        break;
    }
    for (const MarkdownNode &child : node.children)
        collect(child, intent, link, into);
}

// The line as inline Markdown only: a no-break space in front keeps block syntax ("1. ",
// "---", four spaces) from starting a block, and is dropped again after the parse.
CardAttributedText inlineParse(const QString &prepared)
{
    CardAttributedText parsed;
    if (prepared.isEmpty())
        return parsed;
    const MarkdownNode document = MarkdownParser::parse(u"\u00A0"_qs + prepared, {u"strikethrough"_qs}, false);
    CardAttributedText all;
    collect(document, 0, {}, all);
    // Without the leading space the parse was not the expected one, so the line is kept as a
    // single run with no style.
    if (!all.text.startsWith(QChar(0xA0)))
        return CardAttributedText{prepared, {{prepared.size(), 0, {}}}};
    qsizetype at = 0;
    for (const CardAttributedText::Run &run : all.runs) {
        // Only the first run holds the added space. In a line that starts with bold text that run
        // is the space alone, so the piece is empty and append drops it.
        const qsizetype skip = at == 0 ? 1 : 0;
        parsed.append(all.text.mid(at + skip, run.length - skip), run.intent, run.link);
        at += run.length;
    }
    // The paragraph drops trailing blanks; the whitespace of the line is kept.
    const qsizetype kept = prepared.size() - trimmedEndView(prepared, TrimSet::spacesAndTabs).size();
    if (kept > 0 && !parsed.text.endsWith(prepared.right(kept)))
        parsed.append(prepared.right(kept));
    return parsed;
}

// Works on the parsed text, where links written in Markdown are already known and can be left
// alone.
void linkifyBareAddresses(CardAttributedText &line)
{
    static const QRegularExpression address(u"\\b(?:https?://|www\\.)[^\\s<>\"]+"_qs,
                                            QRegularExpression::CaseInsensitiveOption);
    if (line.text.isEmpty())
        return;
    auto matches = address.globalMatch(line.text);
    QList<std::pair<TextRange, QString>> found;
    while (matches.hasNext()) {
        const auto match = matches.next();
        QString url = match.captured();
        // Closing punctuation at the end belongs to the sentence.
        while (!url.isEmpty() && QStringView(u".,;:!?)]}'").contains(url.back()))
            url.chop(1);
        if (url.isEmpty())
            continue;
        // The range is taken after the punctuation is cut and before a scheme is added, because it
        // must count characters of the line and not of the finished address.
        const TextRange range{match.capturedStart(), url.size()};
        if (url.startsWith(u"www."_qs, Qt::CaseInsensitive))
            url = u"http://"_qs + url;
        found.append({range, url});
    }
    if (found.isEmpty())
        return;
    // Rebuild the runs with the new links where the first character carries none.
    QList<QString> links;
    // One entry for each UTF-16 unit, so a link can begin or end in the middle of a run while the
    // styles under it stay as they were.
    QList<quint8> intents;
    for (const auto &run : std::as_const(line.runs)) {
        for (qsizetype i = 0; i < run.length; ++i) {
            links.append(run.link);
            intents.append(run.intent);
        }
    }
    for (const auto &[range, url] : std::as_const(found)) {
        if (!links[range.location].isEmpty())
            continue;
        for (qsizetype i = range.location; i < range.end(); ++i)
            links[i] = url;
    }
    CardAttributedText rebuilt;
    // Adding single units is enough, since append joins neighbours with equal style and link into
    // runs again.
    for (qsizetype i = 0; i < line.text.size(); ++i)
        rebuilt.append(line.text.mid(i, 1), intents[i], links[i]);
    line = rebuilt;
}

QString plainOf(const QList<Line> &all)
{
    QStringList texts;
    for (const Line &line : all)
        texts.append(line.text.text);
    return texts.join(u'\n');
}

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

QList<Line> lines(const QString &card)
{
    QList<Line> all;
    for (QStringView piece : QStringView(card).split(u'\n')) {
        // Lines of CR LF text do not keep their carriage return.
        if (piece.endsWith(u'\r'))
            piece.chop(1);
        const Block b = block(piece);
        // The block marker must be gone and the wiki syntax rewritten before the inline parse,
        // which knows neither.
        CardAttributedText text = inlineParse(prepare(b.text));
        linkifyBareAddresses(text);
        all.append({text, b.heading});
    }
    return all;
}

QString plain(const QString &card)
{
    return card.isEmpty() ? QString() : plainOf(lines(card));
}

CardAttributedText attributed(const QString &card)
{
    CardAttributedText result;
    const QList<Line> all = lines(card);
    for (qsizetype i = 0; i < all.size(); ++i) {
        CardAttributedText line = all[i].text;
        if (all[i].heading) {
            // A heading is shown as strong text, on top of the styles its runs already have.
            for (auto &run : line.runs)
                run.intent |= CardAttributedText::stronglyEmphasized;
        }
        result.append(line);
        // The break goes between lines only, so the last one has none after it.
        if (i + 1 < all.size())
            result.append(u"\n"_qs);
    }
    return result;
}

std::pair<QString, QString> split(const QString &card)
{
    QStringList pieces = card.split(u'\n');
    QString first = pieces.isEmpty() ? QString() : pieces.takeFirst();
    if (first.endsWith(u'\r'))
        first.chop(1);
    qsizetype hashes = 0;
    // Takes off any number of hashes, with or without a space after them, so "#tag" loses its hash
    // here although block() would keep it. "## Plan\nText" gives "Plan" and "Text".
    while (hashes < first.size() && first[hashes] == u'#')
        ++hashes;
    const QString title = plain(trimmed(QStringView(first).mid(hashes)));
    return {title, trimmed(pieces.join(u'\n'), TrimSet::whitespaceAndNewlines)};
}

QString preview(const QString &title, const QString &body, int maxLines)
{
    // Bounds the work on a long body; the cut is turned into an offset so that it falls between
    // whole characters.
    const QStringView head = QStringView(body).left(Graphemes::offsetOfIndex(body, 2400));
    const auto fold = [](QStringView text) {
        return TextCompare::foldedForSearch(trimmedView(text, TrimSet::whitespaceAndNewlines), true, true);
    };
    QStringList result;
    bool first = true;
    qsizetype start = 0;
    // Runs one step past the last character, so a final line without a break is handled too. A CR
    // LF pair ends two pieces, and the empty one between is skipped.
    for (qsizetype i = 0; i <= head.size(); ++i) {
        if (i < head.size() && !isLineBreak(head[i]))
            continue;
        const QStringView piece = trimmedView(head.mid(start, i - start));
        start = i + 1;
        if (piece.isEmpty())
            continue;
        const QString rendered = trimmed(plain(piece.toString()));
        if (rendered.isEmpty())
            continue;
        if (first) {
            first = false;
            // Only the first line that shows any text is compared with the title, so a body that
            // opens by repeating it does not show it twice. A later repeat stays.
            if (fold(rendered) == fold(title))
                continue;
        }
        result.append(rendered);
        if (result.size() == maxLines)
            break;
    }
    return result.join(u'\n');
}

std::optional<Link> link(const QString &address)
{
    if (address.startsWith(noteScheme)) {
        const QString encoded = address.mid(noteScheme.size());
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Stored as a QString first, because the decoder does its work on that conversion and
        // hasError is only meaningful afterwards. Bytes that are not valid UTF-8 leave the name in
        // its encoded form.
        const QString decoded = utf8.decode(QByteArray::fromPercentEncoding(encoded.toUtf8()));
        return NoteLink{utf8.hasError() ? encoded : decoded};
    }
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // Other schemes give no link at all.
    if (url.isValid() && (scheme == u"http" || scheme == u"https"))
        return WebLink{url};
    return std::nullopt;
}

} // namespace CanvasCardMarkdown
