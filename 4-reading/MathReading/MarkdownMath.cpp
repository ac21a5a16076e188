/*
 * Finds formulas in text, has each typeset as a picture and puts the pictures in place of their
 * source, either in a clone of a QTextDocument or as img elements in an HTML string. Both ways go
 * through typeset(), which gives nothing when the fonts are missing or the formula cannot be set,
 * and the formula's source then stays in the text as written. Ranges found in a document are used
 * as cursor positions, so the plain text searched has to match the document character for
 * character. Whether the fonts are there is decided once per process.
 */
#include "MathReading/MarkdownMath.h"

#include "MathReading/MathFont.h"
#include "MathReading/MathTypesetter.h"
#include "Platform/Resources.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>
#include <QtDebug>

#include <atomic>

namespace MarkdownMath {
namespace {

// The one way to the typesetter for documents, images and HTML. A typesetting error and an empty
// picture both come back as nullopt, so callers have a single failure to handle and the error's
// details are dropped.
std::optional<MathTypesetter::Picture> typeset(const QString &latex, double fontSize, const QColor &color,
                                               bool isDisplay, double pixelRatio)
{
    if (!fontsAvailable())
        return std::nullopt;
    // Unbalanced braces never reach the typesetter.
    if (latex.count(u'{') != latex.count(u'}'))
        return std::nullopt;
    MathTypesetter::Request request;
    request.fontSize = fontSize;
    request.colour = color;
    request.display = isDisplay;
    request.pixelRatio = pixelRatio;
    std::expected<MathTypesetter::Picture, MathError> picture = MathTypesetter::typeset(latex, request);
    if (!picture || picture->image.isNull())
        return std::nullopt;
    return std::move(*picture);
}

QString escapedAttribute(QString text)
{
    // The ampersand has to go first: replaced after the others, it would turn the "&lt;" made from
    // "<" into "&amp;lt;".
    text.replace(u'&', u"&amp;"_qs);
    text.replace(u'<', u"&lt;"_qs);
    text.replace(u'>', u"&gt;"_qs);
    text.replace(u'"', u"&quot;"_qs);
    return text;
}

// The spans a caller marked: each stretch of one sourceProperty value that reads as one span.
QList<MarkdownMathSyntax::Span> markedSpans(const QTextDocument &document)
{
    QList<MarkdownMathSyntax::Span> found;
    qsizetype start = -1;
    QVariant current;
    QString source;
    // Closes the current stretch, if there is one. It is kept only when the collected text parses
    // as exactly one formula from its first character to its last, and the range is then moved
    // from the stretch to the document.
    auto finish = [&] {
        if (start < 0)
            return;
        const QList<MarkdownMathSyntax::Span> inside = MarkdownMathSyntax::spans(source);
        if (inside.size() == 1 && inside.first().range == TextRange{0, source.size()})
            found.append({TextRange{start, source.size()}, inside.first().latex, inside.first().isDisplay});
        start = -1;
        source.clear();
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QVariant value = fragment.charFormat().property(sourceProperty);
            // Fragments split by other formatting, such as a change of colour inside a formula,
            // still carry the same value and are gathered into one stretch. Another value, or
            // none, ends it.
            if (!value.isValid() || value != current)
                finish();
            current = value;
            if (!value.isValid())
                continue;
            if (start < 0)
                start = fragment.position();
            source += fragment.text();
        }
        // A stretch never crosses a paragraph, so the same value going on in the next block begins
        // a new one.
        finish();
        current = QVariant();
    }
    return found;
}

} // namespace

FontResources::FontResources(QStringList folders) : m_folders(std::move(folders)) {}

QString FontResources::missingLine()
{
    return QStringLiteral("[MarkdownMath] MathTypesetter resource bundle not found; maths will not render");
}

// The answer is kept even when it is no, so the folders are searched and the warning is logged at
// most once per object. One folder holding the font file is enough.
bool FontResources::available()
{
    if (!m_available) {
        m_available = std::any_of(m_folders.cbegin(), m_folders.cend(), [](const QString &folder) {
            return QFileInfo::exists(folder + QStringLiteral("/MathFonts/latinmodern-math.otf"));
        });
        if (!*m_available)
            qWarning().noquote() << missingLine();
    }
    return *m_available;
}

// Worked out on the first call and kept until the process ends, so fonts that turn up later are
// not noticed. The file has to exist and the shared font has to load.
bool fontsAvailable()
{
    static const bool available = [] {
        FontResources resources(Resources::candidateDirectories());
        return resources.available() && MathFont::shared() != nullptr;
    }();
    return available;
}

// One line feed between blocks matches the single position a block boundary takes in the document,
// so an index here is also a cursor position. For blocks "ab" and "c" the text is "ab\nc", with c
// at 3 in both.
QString plainCharacters(const QTextDocument &document)
{
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            text += u'\n';
        text += block.text();
    }
    return text;
}

QList<MarkdownMathSyntax::Span> spans(QStringView text)
{
    return MarkdownMathSyntax::spans(text);
}

// Typeset at two pixels per point; the descent goes along so that a caller can place the picture
// on the baseline.
std::optional<Rendered> rendered(const QString &latex, double fontSize, const QColor &color, bool isDisplay)
{
    std::optional<MathTypesetter::Picture> picture = typeset(latex, fontSize, color, isDisplay, 2);
    if (!picture)
        return std::nullopt;
    return Rendered{std::move(picture->image), picture->descent};
}

std::optional<QImage> image(const QString &latex, double fontSize, const QColor &color, bool isDisplay)
{
    std::optional<Rendered> r = rendered(latex, fontSize, color, isDisplay);
    if (!r)
        return std::nullopt;
    return std::move(r->image);
}

// Spans marked by the caller take precedence, and the plain text is searched only when there are
// none. Without any span the same document is returned; otherwise the work is done on a clone and
// the given document is left alone.
std::shared_ptr<QTextDocument> substituting(const std::shared_ptr<QTextDocument> &text, double fontSize,
                                            const QColor &color)
{
    if (!text)
        return text;
    QList<MarkdownMathSyntax::Span> found = markedSpans(*text);
    if (found.isEmpty())
        found = spans(plainCharacters(*text));
    if (found.isEmpty())
        return text;
    std::shared_ptr<QTextDocument> copy(text->clone());
    // No layout between the formulas (each would lay the paragraph out again): once at the end.
    const QSizeF pageSize = copy->pageSize();
    copy->setPageSize(QSizeF(0, 0));
    copy->setUndoRedoEnabled(false);
    // One edit block: a cursor outside one measures where it stands after every change.
    QTextCursor edit(copy.get());
    edit.beginEditBlock();
    // The counter is shared by the whole process and is atomic, so picture names do not clash
    // between documents or threads.
    static std::atomic<quint64> serial{0};
    // Works from the last span to the first, because each replacement shortens the text after it.
    // With spans at 2 to 7 and 10 to 15, replacing the first one first would move the second to 6.
    for (auto span = found.crbegin(); span != found.crend(); ++span) {
        const qsizetype length = copy->characterCount() - 1; // without the final block end
        if (span->range.end() > length)
            continue;
        std::optional<Rendered> picture = rendered(span->latex, fontSize, color, span->isDisplay);
        if (!picture)
            continue;
        const QString name = QStringLiteral("tolm-math:%1").arg(serial.fetch_add(1));
        copy->addResource(QTextDocument::ImageResource, QUrl(name), picture->image);
        QTextImageFormat format;
        format.setName(name);
        // The size in points, not pixels: an image of 120 by 40 pixels with a ratio of 2 takes up
        // 60 by 20.
        const QSizeF size = picture->image.deviceIndependentSize();
        format.setWidth(size.width());
        format.setHeight(size.height());
        QTextCursor cursor(copy.get());
        cursor.setPosition(int(span->range.location));
        const QTextBlockFormat paragraph = cursor.blockFormat();
        cursor.setPosition(int(span->range.end()), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        // A span over several lines joins them; the picture keeps the paragraph where the span began.
        cursor.setBlockFormat(paragraph);
        cursor.insertImage(format);
    }
    edit.endEditBlock();
    copy->setPageSize(pageSize);
    return copy;
}

std::optional<QString> element(const QString &latex, bool isDisplay, double fontSize, const QColor &color, bool apart)
{
    // Two pixels per point, sized by the element's attributes, so high-density screens get a
    // sharp picture.
    const std::optional<MathTypesetter::Picture> picture = typeset(latex, fontSize, color, isDisplay, 2);
    if (!picture)
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture->image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    // Kept to a tenth of a pixel, so 3.14159 becomes 3.1 and the style reads
    // vertical-align:-3.1px, which lowers the picture by its descent onto the text's baseline.
    const double descent = std::round(picture->descent * 10) / 10;
    // Only a display formula that stands apart gets a centred block of its own; one in the middle
    // of a line is set on the baseline like an inline one. The LaTeX source goes into alt, escaped
    // because it may hold quotes or "<".
    return u"<img src=\""_qs + u"data:image/png;base64,"_qs + QString::fromLatin1(png.toBase64()) + u"\" width=\""_qs
           + QString::number(picture->width) + u"\" height=\""_qs + QString::number(picture->height) + u"\" alt=\""_qs
           + escapedAttribute(latex) + u'"'
           + (isDisplay && apart ? u" style=\"display:block;margin:1rem auto\""_qs
                        // No margin: a page's picture margin would lift it off the baseline.
                        : u" style=\"vertical-align:-"_qs + QString::number(descent) + u"px;margin:0\""_qs)
           + u'>';
}

QString html(const QString &embedding, double fontSize, const QColor &color)
{
    const QList<MarkdownMathSyntax::Span> found = spans(embedding);
    if (found.isEmpty())
        return embedding;
    QString result;
    // The end of the source already dealt with. For "a $x$ b" the text before 2 is copied, the
    // picture added, and this moves to 5, leaving " b" for the end.
    qsizetype copied = 0;
    for (const MarkdownMathSyntax::Span &span : found) {
        const std::optional<QString> picture = element(span.latex, span.isDisplay, fontSize, color,
                                                            MarkdownMathSyntax::standsApart(span.range, embedding));
        // The mark stays where it was, so the source of a formula that could not be set is copied
        // along with the text around it.
        if (!picture)
            continue;
        result += QStringView(embedding).mid(copied, span.range.location - copied);
        result += *picture;
        copied = span.range.end();
    }
    result += QStringView(embedding).mid(copied);
    return result;
}

} // namespace MarkdownMath
