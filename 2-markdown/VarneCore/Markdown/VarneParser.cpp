/*
 * Reads wiki links, tags, frontmatter and headings from raw note text, and writes frontmatter and
 * renamed tags back. Links are found by one scan for each link shape, and the results are then
 * merged by position. Tags are matched by a pattern after code and link destinations have been
 * blanked, so they come back as names without positions, while links carry ranges in the given
 * text. Splitting frontmatter and finding headings are left to FrontmatterCodec and
 * MarkdownOutline.
 */
#include "VarneCore/Markdown/VarneParser.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"
#include "Platform/Regex.h"
#include "Platform/TextCompare.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/MarkdownOutline.h"
#include "VarneCore/Markdown/NextStop.h"

#include <QSet>

#include <algorithm>
#include <ostream>

namespace VarneParser {

namespace {

// The text without fenced code and with inline code spans blanked; positions do not survive.
QString strippingCode(QStringView text)
{
    // Applied to one line at a time, so a code span that runs over a line end is not blanked.
    static const Regex inlineCode = Regex::shared(u"`[^`]*`");
    QStringList kept;
    bool insideFence = false;
    for (QStringView line : text.split(u'\n')) {
        const QStringView t = trimmedView(line);
        if (t.startsWith(u"```") || t.startsWith(u"~~~")) {
            // Each fence line flips the state and is dropped itself; after a fence that is never
            // closed, the rest of the text is dropped.
            insideFence = !insideFence;
            continue;
        }
        if (insideFence)
            continue;
        kept.append(inlineCode.replacingMatches(line, u" "));
    }
    return kept.join(u'\n');
}

const Regex &tagRegex()
{
    // With this option "^" also matches after a line break, not just at the start of the text. The
    // pattern is built on the first call and then reused.
    static const Regex regex = Regex::shared(tagPatternSource.toString(), Regex::AnchorsMatchLines);
    return regex;
}

// Takes characters of the set off both ends and leaves those inside: "[a, b]" with "[] " gives "a,
// b". The result is a view, so the text must outlive it.
QStringView stripping(QStringView text, QStringView characters)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && characters.contains(text[start]))
        ++start;
    while (end > start && characters.contains(text[end - 1]))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

bool LinkNode::overlaps(TextRange other) const
{
    // Ranges are half open: 0+3 and 3+2 touch but don't overlap. An empty range overlaps nothing.
    return range.length > 0 && other.length > 0 && range.location < other.end() && other.location < range.end();
}

FrontmatterCodec::SplitResult parseFrontmatter(QStringView text) { return FrontmatterCodec::split(text); }

std::pair<QMap<QString, QString>, QString> splitFrontmatter(QStringView text)
{
    FrontmatterCodec::SplitResult split = FrontmatterCodec::split(text);
    return {split.frontmatter.values, split.body};
}

QString combineFrontmatter(const QMap<QString, QString> &values, const std::optional<QString> &raw, QStringView body)
{
    return FrontmatterCodec::combine(values, raw, body);
}

QString combineFrontmatter(const QMap<QString, QString> &values, QStringView body)
{
    // Without values no "---" block is written at all.
    if (values.isEmpty())
        return body.toString();
    QStringList keys = values.keys();
    // Sorted by code point, so equal maps give equal text.
    std::sort(keys.begin(), keys.end(),
              [](const QString &a, const QString &b) { return TextCompare::compareCodePoints(a, b) < 0; });
    QStringList lines = {QStringLiteral("---")};
    for (const QString &key : keys)
        lines.append(key + QStringLiteral(": ") + values.value(key));
    lines.append(QStringLiteral("---"));
    QString result = lines.join(u'\n');
    result += u'\n';
    result += body;
    return result;
}

// Returns matches of one shape in ascending order and without overlaps, as `p` only moves forward
// and jumps past each match.
QList<WikiLinkMatch> wikiLinkMatches(QStringView t, WikiLinkShape shape)
{
    // Each class stops at a character the next part of the pattern needs, and none can give
    // back what it took, so every start has at most one reading: no backtracking to do.
    NextStop targetEnd(t, u"]|#");
    NextStop headingEnd(t, u"]|");
    NextStop displayEnd(t, u"]");
    const qsizetype n = t.size();
    const auto closesAt = [&](qsizetype at) { return at + 1 < n && t[at] == u']' && t[at + 1] == u']'; };
    QList<WikiLinkMatch> found;
    qsizetype p = 0;
    const bool embed = shape == WikiLinkShape::embed;
    while (p < n) {
        // Only an opening can start a link: the text before the next one is skipped at once.
        p = t.indexOf(embed ? u'!' : u'[', p);
        if (p < 0)
            break;
        const qsizetype open = embed ? p + 1 : p;
        // A "[" right after "!" is passed over for the other shapes, so "![[A]]" is an embed and
        // not a plain link as well.
        if ((embed ? t[p] != u'!' : p > 0 && t[p - 1] == u'!') || open + 1 >= n || t[open] != u'['
            || t[open + 1] != u'[') {
            ++p;
            continue;
        }
        const qsizetype targetStart = open + 2;
        const qsizetype stop = targetEnd.from(targetStart);
        const TextRange target{targetStart, stop - targetStart};
        qsizetype end = -1;
        TextRange second{stop + 1, 0};
        // Refuses an empty target and one that runs to the end of the text.
        if (stop > targetStart && stop < n) {
            if (shape == WikiLinkShape::embed || shape == WikiLinkShape::plain) {
                // The target also stops at "|" and "#", so "[[A|B]]" fails here and is left to the
                // aliased shape.
                if (closesAt(stop))
                    end = stop + 2;
            } else if (shape == WikiLinkShape::anchored ? t[stop] == u'#' : t[stop] == u'|') {
                // "[[A#B]]" has its stop at 3 and its close at 5, which gives target 2+1, second
                // part 4+1 and the whole 0+7. A heading also stops at "|", while a display text
                // may contain it.
                const qsizetype close = (shape == WikiLinkShape::anchored ? headingEnd : displayEnd).from(stop + 1);
                if (close > stop + 1 && closesAt(close)) {
                    second.length = close - second.location;
                    end = close + 2;
                }
            }
        }
        if (end < 0) {
            // Moves on by one unit only, as a real link may open within the failed one: "[[|[[b]]"
            // still yields "[[b]]" as a plain link.
            ++p;
            continue;
        }
        const bool twoParts = shape == WikiLinkShape::anchored || shape == WikiLinkShape::aliased;
        found.append({{p, end - p}, target, twoParts ? second : TextRange{}});
        p = end;
    }
    return found;
}

QList<LinkNode> findLinks(QStringView text)
{
    // Trims the words, not the ranges: a link's range still covers brackets and blanks.
    const auto part = [&](TextRange range) { return trimmed(text.sliced(range.location, range.length)); };
    QList<LinkNode> nodes;
    for (const WikiLinkMatch &m : wikiLinkMatches(text, WikiLinkShape::embed))
        nodes.append(LinkNode::embed(part(m.target), m.range));
    for (const WikiLinkMatch &m : wikiLinkMatches(text, WikiLinkShape::anchored))
        nodes.append(LinkNode::anchoredLink(part(m.target), part(m.second), m.range));
    for (const WikiLinkMatch &m : wikiLinkMatches(text, WikiLinkShape::aliased))
        nodes.append(LinkNode::aliasedLink(part(m.target), part(m.second), m.range));

    // Spans taken so far, merged, so a plain link inside another link is not found twice.
    QList<TextRange> spans;
    for (const LinkNode &node : nodes)
        spans.append(node.range);
    std::stable_sort(spans.begin(), spans.end(),
                     [](const TextRange &a, const TextRange &b) { return a.location < b.location; });
    QList<TextRange> merged;
    for (const TextRange &span : spans) {
        if (span.length == 0)
            continue;
        // The spans are sorted, so comparing with the last merged one is enough. The result is
        // ascending and free of overlaps, which the cursor below depends on.
        if (!merged.isEmpty() && span.location < merged.last().end()) {
            const qsizetype end = std::max(merged.last().end(), span.end());
            merged.last().length = end - merged.last().location;
        } else {
            merged.append(span);
        }
    }
    qsizetype cursor = 0;
    for (const WikiLinkMatch &m : wikiLinkMatches(text, WikiLinkShape::plain)) {
        const LinkNode candidate = LinkNode::wikilink(part(m.target), m.range);
        // Plain matches come in ascending order too, so spans that end before this one can be left
        // behind for good. The span now at the cursor is the only one that needs checking, since
        // later ones start further on.
        while (cursor < merged.size() && merged[cursor].end() <= m.range.location)
            ++cursor;
        if (cursor < merged.size() && candidate.overlaps(merged[cursor]))
            continue;
        nodes.append(candidate);
    }
    // The list was filled shape by shape; this puts it in text order.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const LinkNode &a, const LinkNode &b) { return a.range.location < b.range.location; });
    return nodes;
}

// One letter or one bare underscore anywhere is enough: "1a" and "_" are names, "123" is not. An
// underscore with a combining mark forms a longer cluster and doesn't count.
bool isTagName(QStringView name)
{
    const QList<qsizetype> bounds = Graphemes::boundaries(name);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const char32_t first = CharacterClass::codePointAt(name, bounds[i]);
        if (CharacterClass::isLetter(first) || (first == U'_' && bounds[i + 1] - bounds[i] == 1))
            return true;
    }
    return false;
}

namespace {
// The text with link destinations blanked: an inline link's "(…)" and a reference definition
// ("[x]: #anchor "title"") name places, not tags.
QString strippingDestinations(const QString &text)
{
    // Both patterns need a "]", so most of the work can be skipped without one.
    if (!text.contains(u']'))
        return text;
    static const Regex definition =
        Regex::shared(uR"(^ {0,3}\[[^\]\n]+\]:[ \t]*(?:<[^>\n]*>|\S+)(?:[ \t]+(?:"[^"\n]*"|'[^'\n]*'|\([^)\n]*\)))?)"_qs,
                      Regex::AnchorsMatchLines);
    static const Regex destination = Regex::shared(uR"(\]\([^)\n]*\))"_qs);
    // Definitions go first, then inline destinations. The "]" is put back, so "[a](#b)" becomes
    // "[a] " and a tag in the label can still be found.
    return destination.replacingMatches(definition.replacingMatches(text, u" "_qs), u"] "_qs);
}
} // namespace

// Names keep their spelling and may repeat; noteTags removes the repeats.
QStringList findTags(QStringView text)
{
    QStringList tags;
    const QString stripped = strippingDestinations(strippingCode(text));
    for (const Regex::Match &m : tagRegex().matches(stripped)) {
        const QStringView name = m.captured(stripped, 1);
        if (isTagName(name))
            tags.append(name.toString());
    }
    return tags;
}

QStringList noteTags(const std::optional<QString> &frontmatterTags, QStringView body)
{
    QStringList result;
    QSet<QString> taken;
    // Compares in lower case but keeps the first spelling. As frontmatter is read first, "[Work,
    // home]" with "#work #new" in the body gives Work, home, new.
    const auto take = [&](const QString &name) {
        const QString lower = TextCompare::lowercased(name);
        if (taken.contains(lower))
            return;
        taken.insert(lower);
        result.append(name);
    };
    if (frontmatterTags) {
        const QStringView list = stripping(*frontmatterTags, u"[] ");
        for (QStringView piece : list.split(u',', Qt::SkipEmptyParts)) {
            // Clears quotes, blanks and "#" around one entry; an entry made of nothing else is
            // skipped.
            const QStringView name = stripping(piece, u" \"'#");
            if (!name.isEmpty())
                take(name.toString());
        }
    }
    for (const QString &name : findTags(body))
        take(name);
    return result;
}

// Works in two passes: tags written with "#" in the whole text, then the entries under "tags:" in
// the frontmatter, where the "#" may be absent.
QString renameTag(QStringView from, QStringView to, QStringView text)
{
    const QString escapedOld = Regex::escapedPattern(from);
    // The new name is literal text in both templates: "$1" or "\" in it must not expand.
    const QString escapedNew = Regex::escapedTemplate(to);

    QString result = text.toString();
    // "/" is not among the characters that block a match, so renaming "a" to "x" turns "#a/b" into
    // "#x/b" but leaves "#ab" alone. The blank before the "#" is captured and put back.
    if (const auto body = Regex::compile(QStringLiteral("(^|\\s)#") + escapedOld + QStringLiteral("(?![A-Za-z0-9_-])"),
                                         Regex::CaseInsensitive))
        result = body->replacingMatches(result, QStringLiteral("$1#") + escapedNew);

    QStringList lines = result.split(u'\n');
    if (lines.isEmpty() || lines.first() != u"---")
        return result;
    qsizetype closer = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i] == u"---") {
            closer = i;
            break;
        }
    }
    // Covers both a block that is never closed (-1) and one with no lines in it (1).
    if (closer <= 1)
        return result;
    // Entries may have no "#" to mark their start, so the character before is checked instead.
    // Renaming "a" to "x" makes "[a, b/a, a/c]" into "[x, b/a, x/c]".
    const auto inner = Regex::compile(QStringLiteral("(?<![A-Za-z0-9_/-])(#?)") + escapedOld
                                          + QStringLiteral("(?![A-Za-z0-9_-])"),
                                      Regex::CaseInsensitive);
    if (!inner)
        return result;
    const QString templ = QStringLiteral("$1") + escapedNew;
    bool inTags = false;
    for (qsizetype i = 1; i < closer; ++i) {
        QString &line = lines[i];
        const QStringView t = trimmedView(line);
        if (t.startsWith(u"tags:")) {
            const qsizetype colon = line.indexOf(u':');
            // Starts after the colon, so renaming a tag called "tags" doesn't change the key.
            line = inner->replacingMatches(line, templ, TextRange{colon + 1, line.size() - colon - 1});
            inTags = true;
        } else if (inTags && (line.startsWith(u' ') || line.startsWith(u'\t') || t.startsWith(u"- "))) {
            // Indented lines and "- " items belong to the list opened by "tags:". The next other
            // line ends it, which protects the lists of other keys.
            line = inner->replacingMatches(line, templ);
        } else {
            inTags = false;
        }
    }
    return lines.join(u'\n');
}

QList<Heading> findHeadings(const QString &text)
{
    QList<Heading> headings;
    for (const MarkdownOutlineItem &item : MarkdownOutline::items(text, 0))
        headings.append({item.level, item.title});
    return headings;
}

} // namespace VarneParser

void PrintTo(const VarneParser::LinkNode &link, std::ostream *os)
{
    // Indexed by the link's kind, so the order must follow that enum. A link at 0+7 with target
    // "A" and display "B" prints its kind and then "(A | B @0+7)".
    static const char *const kinds[] = {"wikilink", "aliasedLink", "anchoredLink", "embed"};
    *os << kinds[int(link.kind)] << "(" << link.target.toStdString();
    if (!link.display.isEmpty())
        *os << " | " << link.display.toStdString();
    if (!link.heading.isEmpty())
        *os << " # " << link.heading.toStdString();
    *os << " @" << link.range.location << "+" << link.range.length << ")";
}
