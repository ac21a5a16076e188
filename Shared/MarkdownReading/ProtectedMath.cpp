/*
 * Swaps the math spans of a Markdown text for plain word tokens, so that later Markdown handling
 * cannot read their signs as markup, and puts the formulas back afterwards. protect fills the
 * prefix and the entries, and a token's number is its index among those entries, so tokens have to
 * be resolved by the object that made them. find locates them for both ways back: restored returns
 * the source, html a picture or the escaped source. Without entries the text passes through
 * unchanged.
 */
#include "MarkdownReading/ProtectedMath.h"

#include "MathReading/MarkdownMath.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <algorithm>

namespace {

using Type = MarkdownNode::Type;

// Where math is not math: code, raw HTML, and (for a span holding a pipe) table rows, whose
// cells the pipe divides.
struct Exclusions {
    QList<TextRange> code;
    QList<TextRange> tables;
};

Exclusions exclusions(const QString &markdown)
{
    Exclusions result;
    VarneMarkdown::parse(markdown).forEachNode([&](const MarkdownNode &node) {
        switch (node.type()) {
        case Type::codeBlock:
        case Type::code:
        case Type::htmlBlock:
        case Type::htmlInline:
            result.code.append(node.range);
            break;
        case Type::table:
            result.tables.append(node.range);
            break;
        default:
            break;
        }
    });
    return result;
}

bool touches(TextRange range, const QList<TextRange> &ranges)
{
    return std::any_of(ranges.begin(), ranges.end(), [&](TextRange other) {
        // Half-open ranges: 0 to 5 and 5 to 8 do not touch.
        return range.location < other.end() && other.location < range.end();
    });
}

// A blank line inside a span means it runs across blocks: that is no formula.
bool crossesBlocks(QStringView source)
{
    qsizetype lineStart = -1;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'\n') {
            if (lineStart >= 0)
                return true;
            // Only blanks may follow this line feed for the next one to count: "a", blank line,
            // "b" crosses, plain consecutive lines do not.
            lineStart = i;
        } else if (c != u' ' && c != u'\t' && c != u'\r') {
            lineStart = -1;
        }
    }
    return false;
}

} // namespace

ProtectedMath ProtectedMath::protect(const QString &markdown)
{
    ProtectedMath result;
    result.m_text = markdown;
    QList<MarkdownMathSyntax::Span> spans = MarkdownMathSyntax::spans(markdown);
    if (spans.isEmpty())
        return result;
    result.m_prefix = QStringLiteral("TOLMMATH");
    // The prefix grows until the text does not hold it, so the writer's own words cannot pass for
    // a token.
    while (markdown.contains(result.m_prefix))
        result.m_prefix += u'Q';
    const Exclusions excluded = exclusions(markdown);
    QString text;
    text.reserve(markdown.size());
    qsizetype copied = 0;
    for (const MarkdownMathSyntax::Span &span : spans) {
        const QStringView source = QStringView(markdown).mid(span.range.location, span.range.length);
        // A skipped span leaves the copied position unmoved, so its source goes over with the next
        // stretch of text.
        if (touches(span.range, excluded.code) || crossesBlocks(source)
            || (source.contains(u'|') && touches(span.range, excluded.tables)))
            continue;
        // The closing X ends the number: entry 1 before a written 2 gives 1X2, not 12.
        const QString token = result.m_prefix + QString::number(result.m_entries.size()) + u'X';
        text += QStringView(markdown).mid(copied, span.range.location - copied);
        text += token;
        copied = span.range.end();
        result.m_entries.append({token, span, source.toString()});
    }
    text += QStringView(markdown).mid(copied);
    result.m_text = std::move(text);
    return result;
}

ProtectedMath ProtectedMath::plain(const QString &markdown)
{
    ProtectedMath result;
    result.m_text = markdown;
    return result;
}

QList<ProtectedMath::Found> ProtectedMath::find(QStringView text) const
{
    QList<Found> found;
    // An object without entries may have an empty prefix, which would match at every position.
    if (m_entries.isEmpty())
        return found;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(m_prefix, from);
        if (at < 0)
            break;
        qsizetype i = at + m_prefix.size();
        int number = 0;
        bool digits = false;
        // The bound stops the number at 999,999,999 at most, so it cannot overflow an int.
        while (i < text.size() && text[i].isDigit() && number < 100'000'000) {
            number = number * 10 + (text[i].unicode() - u'0');
            digits = true;
            ++i;
        }
        if (digits && i < text.size() && text[i] == u'X' && number < m_entries.size()) {
            found.append({at, i + 1 - at, number});
            from = i + 1;
        } else {
            from = at + 1;
        }
    }
    return found;
}

QString ProtectedMath::restored(QStringView text) const
{
    const QList<Found> found = find(text);
    if (found.isEmpty())
        return text.toString();
    QString result;
    qsizetype copied = 0;
    for (const Found &f : found) {
        result += text.mid(copied, f.location - copied);
        result += m_entries[f.entry].source;
        copied = f.location + f.length;
    }
    result += text.mid(copied);
    return result;
}

QString ProtectedMath::html(QStringView html,
                            const std::function<std::optional<QString>(const Entry &)> &picture) const
{
    const QList<Found> found = find(html);
    if (found.isEmpty())
        return html.toString();
    QString result;
    qsizetype copied = 0;
    // The flag carries over from one token to the next, because each scan starts where the last
    // token ended.
    bool insideTag = false;
    for (const Found &f : found) {
        // Whether the token stands between a "<" and its ">": text never holds a bare "<".
        for (qsizetype i = copied; i < f.location; ++i) {
            if (html[i] == u'<')
                insideTag = true;
            else if (html[i] == u'>')
                insideTag = false;
        }
        result += html.mid(copied, f.location - copied);
        const Entry &entry = m_entries[f.entry];
        // Inside a tag, as in an attribute value, markup would break the element, so the escaped
        // source goes there.
        std::optional<QString> element = insideTag ? std::nullopt : picture(entry);
        result += element ? *element : MarkdownHTMLRenderer::escapeHTML(entry.source);
        copied = f.location + f.length;
    }
    result += html.mid(copied);
    return result;
}

QString ProtectedMath::html(QStringView html, double fontSize, const QColor &colour) const
{
    return this->html(html, [&](const Entry &entry) -> std::optional<QString> {
        QString element = MarkdownMath::html(entry.source, fontSize, colour);
        // An unchanged result counts as not rendered; returning nothing makes the caller escape
        // the source instead of inserting it raw.
        if (element == entry.source)
            return std::nullopt;
        return element;
    });
}
