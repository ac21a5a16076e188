#include "MarkdownReading/ProtectedMath.h"

#include "MathReading/MarkdownMath.h"
#include "MermaidReading/MermaidFences.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "MarkdownRichContent/MarkdownRichContent.h"

#include "Platform/TextLines.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Markdown/VarneMarkdown.h"

#include <QHash>

#include <algorithm>

namespace {

// The entries whose token stands inside raw HTML in the parse of the protected text: a span that
// kept a tag from reading as one in the text as written would stand inside it there, and go
// back inside a tag. Both lists are in text order, so one pass matches them.
QList<int> entriesInRawHTML(const MarkdownNode &tree, const QList<ProtectedMath::Entry> &entries)
{
    QList<TextRange> html;
    tree.forEachNode([&](const MarkdownNode &node) {
        if (node.is(MarkdownNode::Type::htmlBlock) || node.is(MarkdownNode::Type::htmlInline))
            html.append(node.range);
    });
    std::sort(html.begin(), html.end(), [](TextRange a, TextRange b) { return a.location < b.location; });
    QList<int> found;
    qsizetype h = 0;
    for (int e = 0; e < entries.size(); ++e) {
        const TextRange token{entries[e].location, entries[e].token.size()};
        while (h < html.size() && html[h].end() <= token.location)
            ++h;
        // Touching is not standing inside: "<b>$x$</b>" keeps its math.
        for (qsizetype k = h; k < html.size() && html[k].location < token.end(); ++k) {
            if (html[k].end() > token.location) {
                found.append(e);
                break;
            }
        }
    }
    return found;
}

} // namespace

namespace {

// For a span alone on its lines, whether a line with text stands right above it and right below
// it (a line feed more makes a blank line between them); neither for a span within a line.
std::pair<bool, bool> textBeside(TextRange range, QStringView text)
{
    const TextLines::LineBounds first = TextLines::lineBounds(text, range.location);
    const TextLines::LineBounds last = TextLines::lineBounds(text, std::max(range.location, range.end() - 1));
    const auto blank = [&](qsizetype from, qsizetype to) {
        return TextTrim::trimmedView(text.sliced(from, to - from), TrimSet::whitespaceAndNewlines).isEmpty();
    };
    if (!blank(first.start, range.location) || !blank(range.end(), last.contentsEnd))
        return {false, false};
    const bool above = first.start > 0 && [&] {
        const TextLines::LineBounds line = TextLines::lineBounds(text, first.start - 1);
        return !blank(line.start, line.contentsEnd);
    }();
    const bool below = last.end < text.size() && [&] {
        const TextLines::LineBounds line = TextLines::lineBounds(text, last.end);
        return !blank(line.start, line.contentsEnd);
    }();
    return {above, below};
}

} // namespace

ProtectedMath ProtectedMath::protect(const QString &markdown)
{
    if (MarkdownMathSyntax::spans(markdown).isEmpty())
        return plain(markdown);
    // The reading of the text as written serves as the tree when nothing stays protected.
    MarkdownNode written = VarneMarkdown::parse(markdown);
    QList<MarkdownMathSyntax::Span> spans = MarkdownRichContent::mathSpans(written, markdown, 0);
    // Math stays protected only where Markdown reads no raw HTML around its token. Leaving a span
    // as written can change how the text around it reads, so this is checked again; past a few
    // rounds nothing is protected.
    for (int round = 0; !spans.isEmpty() && round < 4; ++round) {
        ProtectedMath result = tokenised(markdown, spans);
        MarkdownNode tree = VarneMarkdown::parse(result.m_text);
        const QList<int> inHTML = entriesInRawHTML(tree, result.m_entries);
        if (inHTML.isEmpty()) {
            result.m_tree = std::move(tree);
            return result;
        }
        for (qsizetype i = inHTML.size() - 1; i >= 0; --i)
            spans.removeAt(inHTML[i]);
    }
    ProtectedMath result = plain(markdown);
    result.m_tree = std::move(written);
    return result;
}

ProtectedMath ProtectedMath::tokenised(const QString &markdown, const QList<MarkdownMathSyntax::Span> &spans)
{
    ProtectedMath result;
    result.m_text = markdown;
    if (spans.isEmpty())
        return result;
    // The tokens are searched for in what Markdown makes of the text (rendered HTML, where
    // "&#81;" is a "Q", or the reading text, where markers and tags are gone), not in the text:
    // letters drawn after it was written, which nothing in it can have spelled.
    result.m_prefix = MermaidFences::placeholderStem(u"TOLMMATH", markdown);
    QString text;
    text.reserve(markdown.size());
    qsizetype copied = 0;
    for (const MarkdownMathSyntax::Span &span : spans) {
        const QStringView source = QStringView(markdown).mid(span.range.location, span.range.length);
        const QString token = result.m_prefix + QString::number(result.m_entries.size()) + u'X';
        text += QStringView(markdown).mid(copied, span.range.location - copied);
        const auto [before, after] = span.isDisplay ? textBeside(span.range, markdown) : std::pair{false, false};
        if (before)
            text += u'\n';
        text += token;
        const qsizetype location = text.size() - token.size();
        if (after)
            text += u'\n';
        copied = span.range.end();
        result.m_entries.append({token, span, source.toString(), location, before ? 1 : 0, after ? 1 : 0,
                                 span.isDisplay && MarkdownMathSyntax::standsApart(span.range, markdown)});
    }
    text += QStringView(markdown).mid(copied);
    result.m_text = std::move(text);
    return result;
}

MarkdownNode ProtectedMath::tree() const
{
    return m_tree ? *m_tree : VarneMarkdown::parse(m_text);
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
        const Entry &entry = m_entries[f.entry];
        // The line feeds put around a display formula go with it.
        const bool before = entry.before && f.location > copied && text[f.location - 1] == u'\n';
        result += text.mid(copied, f.location - copied - (before ? 1 : 0));
        result += entry.source;
        copied = f.location + f.length;
        if (entry.after && copied < text.size() && text[copied] == u'\n')
            ++copied;
    }
    result += text.mid(copied);
    return result;
}

namespace {

// A source given back inside a tag, escaped so that it cannot end the attribute value it stands
// in however that value is quoted, nor start another: every ASCII character but letters and
// digits becomes a numeric reference.
QString attributeEscaped(QStringView source)
{
    QString out;
    out.reserve(source.size() * 2);
    for (const QChar c : source) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
            out.append(c);
        else
            out.append(u"&#").append(QString::number(u)).append(u';');
    }
    return out;
}

} // namespace

QString ProtectedMath::html(QStringView html,
                            const std::function<std::optional<QString>(const Entry &)> &picture) const
{
    const QList<Found> found = find(html);
    if (found.isEmpty())
        return html.toString();
    // Identical formulas are typeset once and share their element; the elements of a page add at
    // most the budget, and past it formulas stay as their source.
    QHash<QString, std::optional<QString>> typeset;
    qsizetype written = m_text.size(); // the text as written: each token back to its source
    for (const Entry &entry : m_entries)
        written += entry.source.size() - entry.token.size();
    const qsizetype budget = pictureBudget(written);
    qsizetype spent = 0;
    bool exhausted = false;
    QString result;
    result.reserve(html.size());
    qsizetype copied = 0;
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
        const QString *element = nullptr;
        if (!insideTag && !exhausted) {
            const QString key = (entry.apart ? u'B' : entry.span.isDisplay ? u'D' : u'I') + entry.span.latex;
            auto known = typeset.constFind(key);
            if (known == typeset.cend())
                known = typeset.insert(key, picture(entry));
            if (*known && spent + (*known)->size() > budget)
                exhausted = true;
            else if (*known)
                element = &**known;
        }
        if (element) {
            result += *element;
            spent += element->size();
        } else if (insideTag) {
            result += attributeEscaped(entry.source);
        } else {
            result += MarkdownHTMLRenderer::escapeHTML(entry.source);
        }
        copied = f.location + f.length;
    }
    result += html.mid(copied);
    return result;
}

qsizetype ProtectedMath::pictureBudget(qsizetype textLength)
{
    return std::max<qsizetype>(pictureBudgetPerCharacter * textLength, minimumPictureBudget);
}

QString ProtectedMath::html(QStringView html, double fontSize, const QColor &colour) const
{
    return this->html(html, [&](const Entry &entry) {
        return MarkdownMath::element(entry.span.latex, entry.span.isDisplay, fontSize, colour, entry.apart);
    });
}

qsizetype ProtectedMath::original(qsizetype location) const
{
    // The last token that starts before the location: the text after it is shifted by what the
    // tokens so far took away.
    auto after = std::upper_bound(m_entries.begin(), m_entries.end(), location, [](qsizetype value, const Entry &entry) {
        return value < entry.location - entry.before;
    });
    if (after == m_entries.begin())
        return location;
    const Entry &last = *(after - 1);
    if (location < last.location)
        return last.span.range.location;
    const qsizetype inToken = location - last.location;
    if (inToken < last.token.size())
        return last.span.range.location + std::min(inToken, last.source.size());
    const qsizetype pastToken = last.location + last.token.size() + last.after;
    if (location < pastToken)
        return last.span.range.end();
    return location - pastToken + last.span.range.end();
}

AttributedString ProtectedMath::marked(const AttributedString &text) const
{
    const QList<Found> found = find(text.text());
    if (found.isEmpty())
        return text;
    AttributedString result;
    qsizetype copied = 0;
    for (const Found &f : found) {
        result.append(text.slice(copied, f.location));
        ReadingAttributes attributes = text.attributesAt(f.location);
        attributes.math = quint8(1 + f.entry % 2);
        result.append(m_entries[f.entry].source, attributes);
        copied = f.location + f.length;
    }
    result.append(text.slice(copied, text.size()));
    return result;
}

std::optional<MarkdownMathSyntax::Span> ProtectedMath::formula(QStringView source)
{
    QList<MarkdownMathSyntax::Span> spans = MarkdownMathSyntax::spans(source);
    if (spans.size() != 1 || spans.first().range != TextRange{0, source.size()})
        return std::nullopt;
    return std::move(spans.first());
}

bool ProtectedMath::isDisplayFormula(const AttributedString &text)
{
    int formulas = 0;
    for (const AttributedString::Run &run : text.runs()) {
        const QStringView part = QStringView(text.text()).sliced(run.location, run.length);
        if (run.attributes.math) {
            const std::optional<MarkdownMathSyntax::Span> span = formula(part);
            if (!span || !span->isDisplay || ++formulas > 1)
                return false;
        } else if (!TextTrim::trimmedView(part, TrimSet::whitespaceAndNewlines).isEmpty()) {
            return false;
        }
    }
    return formulas == 1;
}
