#include "VarneEditorKit/BlockImages/BlockImages.h"

#include "VarneEditorKit/Attributes/AttributeStore.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/Tables/TableGrid.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Markdown/TaskMarker.h"

#include "MarkdownSyntax/MarkdownMathSyntax.h"

#include "Themes/PlatformFonts.h"

#include "Platform/FontPoints.h"
#include "Platform/Regex.h"
#include "Platform/TextFind.h"
#include "Platform/TextLines.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace BlockImages {

namespace {

namespace Key = TextAttributeKey;

enum class Extra { displayMath, inlineMath, block };

double extraHeight(Extra extra)
{
    return extra == Extra::inlineMath ? 2 : 12;
}

// The styles pictures ask of their paragraphs, each paragraph set once for all its pictures: its
// style at its first picture, its lines as tall as the tallest picture asks, centred for a
// display formula. (Set picture by picture, a paragraph of many formulas was read and set whole
// once for each.)
class Raises
{
public:
    Raises(AttributeStore &storage, const QString &source) : m_storage(storage), m_source(source) {}
    Raises(const Raises &) = delete;
    Raises &operator=(const Raises &) = delete;
    ~Raises() { flush(); }

    void add(qsizetype anchor, double lineHeight, bool centred)
    {
        if (!m_paragraph || !m_paragraph->contains(anchor)) {
            flush();
            m_paragraph = TextLines::paragraphRange(m_source, anchor);
            m_style = m_storage.paragraphStyle(anchor).value_or(ParagraphStyle{});
        }
        m_style.minimumLineHeight = std::max(m_style.minimumLineHeight, lineHeight);
        if (centred)
            m_style.alignment = ParagraphStyle::Alignment::center;
    }

private:
    void flush()
    {
        if (m_paragraph)
            m_storage.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(m_style), *m_paragraph);
        m_paragraph.reset();
    }

    AttributeStore &m_storage;
    const QString &m_source;
    std::optional<TextRange> m_paragraph;
    ParagraphStyle m_style;
};

// The picture in place of its hidden source, on the span's last character.
void show(AttributeStore &storage, const QImage &picture, const BlockImageSource &object)
{
    const TextRange span = object.span;
    storage.addAttribute(Key::varneHiddenMarker, true, span);
    const qsizetype anchor = span.end() - 1;
    storage.addAttributes({{Key::varneBlockImage, QVariant::fromValue(picture)},
                           {Key::varneBlockImageSource, QVariant::fromValue(object.relativeTo(anchor))}},
                          {anchor, 1});
}

// How tall the picture makes its paragraph's lines.
double lineHeight(const QImage &picture, Extra extra)
{
    return pointSize(picture).height() + extraHeight(extra);
}

void attach(AttributeStore &storage, Raises &raises, const QImage &picture, const BlockImageSource &object,
            Extra extra)
{
    show(storage, picture, object);
    raises.add(object.span.end() - 1, lineHeight(picture, extra), extra == Extra::displayMath);
}

bool insideCodeBlock(const AttributeStore &storage, qsizetype location)
{
    return storage.has(Key::varneBlockBackground, location);
}

// A fenced code block as the line scanner sees it: the start of its opening line and of its
// closing line (notFound when it runs to the end of the text).
struct Fence {
    qsizetype opening = 0;
    qsizetype closing = TextRange::notFound;
};

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

// The fenced code blocks of the text, top level only: what lies inside a fence is its content,
// fence-like lines included, until a line of the same character at least as long closes it.
// Leading blanks are allowed as freely as the diagram pattern allows them.
QList<Fence> fences(QStringView text)
{
    QList<Fence> result;
    QChar openMark;         // the open fence's character
    qsizetype openRun = 0; // and its length; 0: no fence is open
    for (const TextRange line : TextLines::lineFeedLineRanges(text)) {
        const QStringView content = text.mid(line.location, line.length);
        qsizetype i = 0;
        while (i < content.size() && (content[i] == u' ' || content[i] == u'\t'))
            ++i;
        const QChar mark = i < content.size() ? content[i] : QChar();
        qsizetype run = 0;
        if (mark == u'`' || mark == u'~') {
            while (i + run < content.size() && content[i + run] == mark)
                ++run;
        }
        const QStringView rest = content.mid(i + run);
        if (openRun > 0) {
            if (run >= openRun && mark == openMark && std::all_of(rest.begin(), rest.end(), isBlank)) {
                result.last().closing = line.location;
                openRun = 0;
            }
            continue;
        }
        if (run < 3 || (mark == u'`' && rest.contains(u'`')))
            continue;
        openMark = mark;
        openRun = run;
        result.append({line.location, TextRange::notFound});
    }
    return result;
}

qsizetype lineStart(QStringView text, qsizetype location)
{
    return TextLines::lineBounds(text, TextRange{location, 0}).start;
}

// The whole lines of a region, or the whole text.
TextRange wholeLines(QStringView text, std::optional<TextRange> region)
{
    if (!region)
        return {0, text.size()};
    const qsizetype start = std::clamp<qsizetype>(region->location, 0, text.size());
    const qsizetype end = std::clamp<qsizetype>(region->end(), start, text.size());
    const qsizetype from = TextFind::lastIndexOf(text.sliced(0, start), u'\n') + 1;
    const qsizetype newline = end > from ? text.indexOf(u'\n', end - 1) : text.indexOf(u'\n', from);
    const qsizetype to = newline < 0 ? text.size() : std::max(newline + 1, end);
    return {from, to - from};
}

// A line at least this long is kept between markings: shorter ones are read each time.
constexpr qsizetype longLineLength = 16384;

// The long line `region` lies in, when it is one kept in `memo` or now kept there: one line, its
// only line feed (if any) at its end.
std::optional<TextRange> longLineOf(LongLine *memo, const QString &source, std::optional<TextRange> region)
{
    if (!memo || !region || region->location < 0 || region->end() > source.size())
        return std::nullopt;
    const bool same = memo->text.constData() == source.constData();
    if (!same)
        memo->reset(); // kept for another text: let that copy go
    const TextRange kept = memo->line;
    if (same && !kept.isNotFound() && kept.location <= region->location && region->location < kept.end()
        && region->end() <= kept.end())
        return kept;
    // Within one line: no line feed in the region but at its end.
    if (region->length > 1 && QStringView(source).sliced(region->location, region->length - 1).contains(u'\n'))
        return std::nullopt;
    const TextRange lines = wholeLines(source, region);
    if (lines.length < longLineLength)
        return std::nullopt;
    memo->reset();
    memo->text = source;
    memo->line = lines;
    return lines;
}

bool eligible(const AttributeStore &storage, const MarkdownMathSyntax::Span &span)
{
    return span.range.length >= 2 && span.range.end() <= storage.length()
           && !insideCodeBlock(storage, span.range.location);
}

BlockImageSource mathSource(const QString &source, const MarkdownMathSyntax::Span &span)
{
    const qsizetype found = QStringView(source).mid(span.range.location, span.range.length).indexOf(span.latex);
    const TextRange latex = found < 0 ? span.range : TextRange{span.range.location + found, span.latex.size()};
    return BlockImageSource::math(latex, span.isDisplay, span.range);
}

// A display formula with text beside it stands in its line, as in every other view.
Extra mathExtra(QStringView source, const MarkdownMathSyntax::Span &span)
{
    return span.isDisplay && MarkdownMathSyntax::standsApart(span.range, source) ? Extra::displayMath : Extra::inlineMath;
}

QList<MarkdownMathSyntax::Span> mathIn(const QString &source, TextRange lines)
{
    QList<MarkdownMathSyntax::Span> spans = MarkdownMathSyntax::spans(QStringView(source).sliced(lines.location, lines.length));
    for (MarkdownMathSyntax::Span &span : spans)
        span.range.location += lines.location;
    return spans;
}

// Whether the line is one paragraph: no paragraph break before its line feed.
bool isOneParagraph(QStringView line)
{
    if (line.endsWith(u'\n'))
        line.chop(1);
    if (line.endsWith(u'\r'))
        line.chop(1);
    return !line.contains(u'\r') && !line.contains(QChar(0x85)) && !line.contains(QChar(0x2029));
}

// Part of a long line: the line's formulas are found (and drawn, for the height they ask of the
// paragraph) once; the part shows those that reach into it and sets the paragraph's style over
// itself, or over the whole line when the rest of it was styled for other formulas. Answers
// false, marking nothing, for a line of several paragraphs.
bool markMathInLongLine(AttributeStore &storage, const QString &source, const MathRenderer &render, TextRange region,
                        LongLine &memo)
{
    if (!memo.math) {
        memo.math = mathIn(source, memo.line);
        for (const MarkdownMathSyntax::Span &span : *memo.math) {
            if (!eligible(storage, span))
                continue;
            if (const std::optional<QImage> picture = render(span.latex, span.isDisplay)) {
                const Extra extra = mathExtra(source, span);
                memo.mathLineHeight = std::max(memo.mathLineHeight.value_or(0), lineHeight(*picture, extra));
                memo.displayMath = memo.displayMath || extra == Extra::displayMath;
            }
        }
        memo.oneParagraph = !memo.mathLineHeight || isOneParagraph(QStringView(source).sliced(memo.line.location, memo.line.length));
    }
    if (!memo.oneParagraph)
        return false;
    const QList<MarkdownMathSyntax::Span> &spans = *memo.math;
    auto span = std::partition_point(spans.begin(), spans.end(), [&](const MarkdownMathSyntax::Span &s) {
        return s.range.end() <= region.location;
    });
    for (; span != spans.end() && span->range.location < std::max(region.end(), region.location + 1); ++span) {
        if (!eligible(storage, *span))
            continue;
        if (const std::optional<QImage> picture = render(span->latex, span->isDisplay))
            show(storage, *picture, mathSource(source, *span));
    }
    if (!memo.mathLineHeight)
        return true;
    ParagraphStyle style = storage.paragraphStyle(region.location).value_or(ParagraphStyle{});
    style.minimumLineHeight = std::max(style.minimumLineHeight, *memo.mathLineHeight);
    if (memo.displayMath)
        style.alignment = ParagraphStyle::Alignment::center;
    const bool lineHolds = storage.paragraphStyle(memo.line.location).value_or(ParagraphStyle{}) == style;
    storage.addAttribute(AttributeKey::paragraphStyle, QVariant::fromValue(style), lineHolds ? region : memo.line);
    return true;
}

} // namespace

QSizeF pointSize(const QImage &image)
{
    return image.deviceIndependentSize();
}

void markMath(AttributeStore &storage, const QString &source, const MathRenderer &render,
              std::optional<TextRange> region, LongLine *longLine)
{
    if (!render)
        return;
    if (longLineOf(longLine, source, region) && markMathInLongLine(storage, source, render, *region, *longLine))
        return;
    Raises raises(storage, source);
    for (const MarkdownMathSyntax::Span &span : mathIn(source, wholeLines(source, region))) {
        if (!eligible(storage, span))
            continue;
        const std::optional<QImage> picture = render(span.latex, span.isDisplay);
        if (!picture)
            continue;
        attach(storage, raises, *picture, mathSource(source, span), mathExtra(source, span));
    }
}

void markDiagrams(AttributeStore &storage, const QString &source, const DiagramRenderer &render,
                  std::optional<TextRange> region, LongLine *longLine)
{
    if (!render)
        return;
    // A fence takes three lines: one long line holds none.
    if (longLineOf(longLine, source, region))
        return;
    static const Regex pattern = Regex::shared(u"(?ms)^[ \\t]*```[ \\t]*mermaid[^\\n]*\\n(.*?)\\n[ \\t]*```[ \\t]*$");
    const TextRange lines = wholeLines(source, region);
    if (!TextFind::contains(QStringView(source).sliced(lines.location, lines.length), u"mermaid"))
        return;
    const QList<Regex::Match> matches = pattern.matches(source, lines);
    if (matches.isEmpty())
        return;
    // The pattern alone also matches a diagram written as an example inside a longer fence; only a
    // fence that opens and closes where the pattern's match does is a diagram.
    QList<Fence> blocks = fences(QStringView(source).sliced(lines.location, lines.length));
    for (Fence &fence : blocks) {
        fence.opening += lines.location;
        if (fence.closing != TextRange::notFound)
            fence.closing += lines.location;
    }
    Raises raises(storage, source);
    for (const Regex::Match &match : matches) {
        if (match.range.end() > storage.length() || match.range.length == 0)
            continue;
        const qsizetype opening = match.range.location;
        const qsizetype closing = lineStart(source, match.range.end() - 1);
        const bool isFence = std::any_of(blocks.begin(), blocks.end(), [&](const Fence &fence) {
            return fence.opening == opening && fence.closing == closing;
        });
        if (!isFence)
            continue;
        const TextRange body = match.group(1);
        const std::optional<QImage> picture = render(source.mid(body.location, body.length));
        if (!picture)
            continue;
        storage.removeAttribute(Key::varneBlockBackground, match.range);
        attach(storage, raises, *picture, BlockImageSource::diagram(body, match.range), Extra::block);
    }
}

void markEmbeds(AttributeStore &storage, const QString &source, const EmbedRenderer &render,
                std::optional<TextRange> region, LongLine *longLine)
{
    if (!render)
        return;
    static const Regex pattern = Regex::shared(u"(?m)^[ \\t]*!\\[\\[([^\\]\\n]+)\\]\\][ \\t]*$");
    const auto find = [&](TextRange lines) {
        if (!QStringView(source).sliced(lines.location, lines.length).contains(u"![["))
            return QList<Regex::Match>();
        return pattern.matches(source, lines);
    };
    QList<Regex::Match> found;
    if (longLineOf(longLine, source, region)) {
        if (!longLine->embeds)
            longLine->embeds = find(longLine->line);
        found = *longLine->embeds;
    } else {
        found = find(wholeLines(source, region));
    }
    Raises raises(storage, source);
    for (const Regex::Match &match : found) {
        if (match.range.length == 0 || match.range.end() > storage.length()
            || insideCodeBlock(storage, match.range.location))
            continue;
        const QString target = match.captured(source, 1).toString();
        const std::optional<QImage> picture = render(target);
        if (!picture)
            continue;
        attach(storage, raises, *picture, BlockImageSource::embed(target, match.range), Extra::block);
    }
}

void markPictures(AttributeStore &storage, const QString &source, const PictureRenderer &render,
                  const QList<Picture> &pictures)
{
    if (!render)
        return;
    Raises raises(storage, source);
    for (const Picture &picture : pictures) {
        if (picture.span.length == 0 || picture.span.end() > storage.length())
            continue;
        const std::optional<QImage> image = render(picture.path);
        if (!image)
            continue;
        attach(storage, raises, *image, BlockImageSource::picture(picture.path, picture.span), Extra::block);
    }
}

std::optional<BlockImageSource> hit(QPointF point, const EditorTextEdit &editor)
{
    const EditorLayoutManager *layout = editor.layoutManager();
    const AttributeStore &storage = editor.attributes();
    if (!layout || storage.length() == 0)
        return std::nullopt;
    const QPointF p = EditorViewGeometry::toContainer(editor, point);
    std::optional<BlockImageSource> answer;
    storage.enumerateAttribute(Key::varneBlockImage, {0, storage.length()}, [&](const QVariant &value, TextRange run) {
        if (value.metaType() != QMetaType::fromType<QImage>())
            return true;
        const auto fragment = layout->lineFragment(run.location);
        if (!fragment)
            return true;
        const QPointF location = layout->location(run.location);
        const QRectF picture(fragment->rect.x() + location.x(), fragment->rect.y(),
                             pointSize(value.value<QImage>()).width(), fragment->rect.height());
        if (!picture.contains(p))
            return true;
        answer = sourceAt(storage, run.location);
        return false;
    });
    return answer;
}

std::optional<BlockImageSource> sourceAt(const AttributeStore &storage, qsizetype location)
{
    const std::optional<BlockImageSource> stored = storage.value<BlockImageSource>(Key::varneBlockImageSource, location);
    if (!stored)
        return std::nullopt;
    return stored->at(location);
}

QImage embedCard(const QString &title, const QString &body, double width, const QFont &font,
                 const QColor &ink, const QColor &quiet, const QColor &fill)
{
    const double bodyPoints = FontPoints::points(font);
    const QFont titleFont = PlatformFonts::systemFont(0.85 * bodyPoints, QFont::DemiBold);

    QString text = body;
    if (text.startsWith(QStringLiteral("---\n"))) {
        const qsizetype close = text.indexOf(QStringLiteral("\n---\n"), 4);
        if (close >= 0)
            text = text.mid(close + 5);
    }
    text = TableGrid::visibleText(text);
    static const Regex headings = Regex::shared(u"(?m)^\\s*#{1,6}\\s+");
    static const Regex bullets = Regex::shared(u"(?m)^(\\s*)[-*+]\\s+");
    static const Regex quotes = Regex::shared(u"(?m)^>\\s?");
    text = headings.replacingMatches(text, u"");
    text = TaskMarker::patternOnEveryLine().replacingMatches(text, u"$1☐ ");
    text = bullets.replacingMatches(text, u"$1• ");
    text = quotes.replacingMatches(text, u"");
    QStringList lines = text.split(u'\n');
    if (lines.size() > 8)
        lines = lines.mid(0, 8);
    text = lines.join(u'\n');
    if (text.isEmpty())
        text = QStringLiteral("Empty note");

    // The title line, then the body's lines, each wrapped to the text width.
    const double textWidth = std::max(width - 24, 1.0);
    struct Line {
        QString text;
        QFont font;
        QColor colour;
        double y = 0;
        double height = 0;
    };
    QList<Line> laidOut;
    double y = 0;
    auto addParagraph = [&](const QString &paragraph, const QFont &face, const QColor &colour) {
        QTextLayout layout(paragraph, face);
        layout.beginLayout();
        const QFontMetricsF metrics(face);
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(textWidth);
            const double height = metrics.height() + metrics.leading();
            laidOut.append({paragraph.mid(line.textStart(), line.textLength()), face, colour, y, height});
            y += height;
        }
        layout.endLayout();
        if (paragraph.isEmpty()) {
            laidOut.append({QString(), face, colour, y, metrics.height() + metrics.leading()});
            y += metrics.height() + metrics.leading();
        }
    };
    addParagraph(title, titleFont, quiet);
    for (const QString &paragraph : text.split(u'\n'))
        addParagraph(paragraph, font, ink);

    const double limit = 180;
    const double cardHeight = std::min(std::ceil(y), limit) + 24;
    const QSize pixels(int(std::ceil(width)), int(std::ceil(cardHeight)));
    QImage card(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    card.fill(Qt::transparent);

    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0, 0, width, cardHeight).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(frame, fill);
    QColor stroke = quiet;
    stroke.setAlphaF(float(stroke.alphaF() * 0.35));
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(frame);

    const double textHeight = cardHeight - 24;
    for (qsizetype i = 0; i < laidOut.size(); ++i) {
        const Line &line = laidOut[i];
        if (line.y + line.height > textHeight + 0.01)
            break;
        const bool lastVisible = i + 1 == laidOut.size() || laidOut[i + 1].y + laidOut[i + 1].height > textHeight + 0.01;
        QString shown = line.text;
        const QFontMetricsF metrics(line.font);
        if (lastVisible && i + 1 < laidOut.size())
            shown = metrics.elidedText(shown + QStringLiteral("…"), Qt::ElideRight, textWidth);
        painter.setFont(line.font);
        painter.setPen(line.colour);
        painter.drawText(QPointF(12, 12 + line.y + metrics.ascent()), shown);
    }
    painter.end();
    return card;
}

} // namespace BlockImages
