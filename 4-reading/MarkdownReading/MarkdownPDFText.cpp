/*
 * Builds the styled QTextDocuments that go on the PDF's pages, then cuts them into page-sized
 * pieces and draws those pieces. Builders turns reading text into a document through insertReading
 * and setParagraphStyle; body text also goes through the math hook, and list items and quotes add
 * their marker or title to what body returns. Once a caller has given the text a width, cutAt and
 * draw walk its lines through eachLine, and the next line of one cut is the start of the following
 * one. Measuring uses one shared paint device, so widths and line heights agree between texts.
 */
#include "MarkdownReading/MarkdownPDFText.h"

#include "MarkdownReading/MarkdownPDF.h"
#include "MarkdownReading/ProtectedMath.h"

#include "MathReading/MarkdownMath.h"
#include "Platform/LineEndings.h"
#include "Themes/PlatformFonts.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <functional>

namespace MarkdownPDFText {

namespace {

// Qt breaks a line at this character without starting a new block, so the paragraph keeps a single
// block format and first-line indent.
constexpr char16_t lineSeparator = 0x2028;

// The device every text is measured on: a PDF device at the writer's resolution that is never
// painted on.
QPaintDevice *measuringDevice()
{
    // Neither object is deleted, so layouts can keep the device pointer for as long as the program
    // runs. The buffer is open for writing before the writer is built on it.
    static QBuffer *sink = [] {
        auto *buffer = new QBuffer;
        buffer->open(QIODevice::WriteOnly);
        return buffer;
    }();
    static QPdfWriter *writer = [] {
        auto *w = new QPdfWriter(sink);
        w->setResolution(resolution);
        return w;
    }();
    return writer;
}

// Links in the pages: a dark blue that prints well.
QColor linkColour()
{
    return QColor(0x1A, 0x4F, 0x9C);
}

QTextCharFormat plainFormat(const QFont &font)
{
    QTextCharFormat format;
    // FontPropertiesAll writes the font's properties into the format, including those left at
    // their defaults, so nothing is filled in from the document's default font.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(Qt::black);
    return format;
}

std::shared_ptr<QTextDocument> plainDocument(const QString &text, const QFont &font, double lineSpacing)
{
    auto document = newDocument();
    QTextCursor cursor(document.get());
    // insertText starts a new block at each line feed, so the paragraph style can only be set
    // after the text is in: three lines of code become three blocks, each needing its format.
    cursor.insertText(LineEndings::withLineFeeds(text), plainFormat(font));
    setParagraphStyle(*document, lineSpacing, 0, 0);
    return document;
}

} // namespace

std::shared_ptr<QTextDocument> newDocument()
{
    auto document = std::make_shared<QTextDocument>();
    document->documentLayout()->setPaintDevice(measuringDevice());
    // A null page size keeps the layout off while the text is built (each run would else lay
    // the paragraph out again); setTextWidth lays it out once.
    document->setPageSize(QSizeF(0, 0));
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    document->setDefaultFont(systemFont(11));
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    return document;
}

QFont systemFont(double points, QFont::Weight weight)
{
    return PlatformFonts::systemFont(points, weight);
}

QFont footerFont()
{
    return systemFont(9);
}

double lineWidth(const QString &text, const QFont &font)
{
    // Measured as one unwrapped line on the same device as the documents, so the result can be
    // compared with their laid out widths.
    return QFontMetricsF(font, measuringDevice()).horizontalAdvance(text);
}

QString characters(const QTextDocument &document)
{
    return MarkdownMath::plainCharacters(document);
}

namespace {

// Reading text into a document: line breaks stay inside their paragraph; the fonts of marked
// runs follow their intent at the text's size; web links are coloured and underlined, and carry
// their address. With `mark`, each formula is marked as one math source.
void insertReading(QTextCursor &cursor, const AttributedString &text, const QFont &base, bool keepsFonts, bool mark)
{
    // One edit: a cursor outside an edit block measures where it stands (a layout of the
    // paragraph) after every insertion.
    cursor.beginEditBlock();
    for (const AttributedString::Run &run : text.runs()) {
        const ReadingAttributes &a = run.attributes;
        // Each run starts again from the base font, so bold or italic does not carry over into the
        // next run.
        QFont font = base;
        // Code wins over emphasis: a bold code run gets the plain 10 point monospaced font,
        // whatever the size of the text around it.
        if (keepsFonts && a.intent.testFlag(ReadingAttributes::code)) {
            font = PlatformFonts::monospacedSystemFont(10);
        } else if (keepsFonts) {
            if (a.intent.testFlag(ReadingAttributes::stronglyEmphasized))
                font.setWeight(QFont::DemiBold);
            if (a.intent.testFlag(ReadingAttributes::emphasized))
                font.setItalic(true);
        }
        QTextCharFormat format = plainFormat(font);
        if (a.strikethrough)
            format.setFontStrikeOut(true);
        if (a.underline)
            format.setFontUnderline(true);
        if (a.background)
            format.setBackground(a.background->resolved(std::optional<Appearance>(Appearance::light)));
        if (a.superscript)
            format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        // This must follow plainFormat, whose black it replaces. A formula inside a link keeps the
        // black and gets no address.
        if (a.link && !a.math) {
            format.setForeground(linkColour());
            const QString scheme = a.link->scheme().toLower();
            // Other schemes, including the empty one of a relative link, get the colour alone: no
            // underline and no address in the page.
            if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") {
                format.setFontUnderline(true);
                format.setAnchor(true);
                format.setAnchorHref(a.link->toString(QUrl::FullyEncoded));
            }
        }
        if (a.math && mark)
            format.setProperty(MarkdownMath::sourceProperty, int(a.math));
        QString chunk = text.text().mid(run.location, run.length);
        // Left as line feeds, these would split the paragraph into several blocks on insertion.
        chunk.replace(u'\n', QChar(lineSeparator));
        cursor.insertText(chunk, format);
    }
    cursor.endEditBlock();
}

// Has to run after setParagraphStyle, which replaces the whole block format and would drop the
// alignment. Here the existing format is read and changed, so spacing and indents stay.
void centreDisplayFormula(QTextDocument &document, const AttributedString &text)
{
    if (!ProtectedMath::isDisplayFormula(text))
        return;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        format.setAlignment(Qt::AlignHCenter);
        QTextCursor(block).setBlockFormat(format);
    }
}

// Gives the text to the math hook when one is set. A null answer keeps the text as it was. The
// hook may answer with another document, so the device, page size and margin are set again, or it
// would be measured differently from the rest.
std::shared_ptr<QTextDocument> hooked(std::shared_ptr<QTextDocument> document)
{
    if (const MarkdownPDF::MathSubstitution &hook = MarkdownPDF::mathSubstitution()) {
        if (auto result = hook(document)) {
            result->documentLayout()->setPaintDevice(measuringDevice());
            result->setPageSize(QSizeF(0, 0));
            result->setDocumentMargin(0);
            return result;
        }
    }
    return document;
}

} // namespace

std::shared_ptr<QTextDocument> Builders::title(const QString &text) const
{
    return plainDocument(text, systemFont(24, QFont::DemiBold), 3);
}

std::shared_ptr<QTextDocument> Builders::heading(const AttributedString &text, int level) const
{
    // Level 1 is 19 points, level 2 is 16.5, and any other level is 14.5.
    const double size = level == 1 ? 19 : level == 2 ? 16.5 : 14.5;
    auto document = newDocument();
    QTextCursor cursor(document.get());
    // With both flags off, code and emphasis inside a heading keep the heading's own font and
    // formulas are not marked; headings do not pass the math hook either.
    insertReading(cursor, text, systemFont(size, QFont::DemiBold), false, false);
    setParagraphStyle(*document, 3, 0, 0);
    return document;
}

std::shared_ptr<QTextDocument> Builders::body(const AttributedString &text) const
{
    auto document = newDocument();
    QTextCursor cursor(document.get());
    insertReading(cursor, text, systemFont(11), true, m_marksMath);
    setParagraphStyle(*document, 3, 0, 0);
    centreDisplayFormula(*document, text);
    return hooked(std::move(document));
}

std::shared_ptr<QTextDocument> Builders::bulleted(const AttributedString &text, int indent,
                                                  const QString &marker) const
{
    // The hook has already run inside body, so it sees the item without its marker. The marker
    // goes in afterwards, at the start of whichever document came back.
    std::shared_ptr<QTextDocument> document = body(text);
    QTextCursor cursor(document.get());
    cursor.movePosition(QTextCursor::Start);
    cursor.insertText(marker + u"  "_qs, plainFormat(systemFont(11)));
    // At indent 2 the marker starts at 36 and wrapped lines at 52, leaving 16 points for the
    // marker to hang in. This replaces the block formats set by body.
    setParagraphStyle(*document, 3, 18.0 * indent, 18.0 * indent + 16);
    return document;
}

std::shared_ptr<QTextDocument> Builders::monospaced(const QString &text) const
{
    return plainDocument(text, PlatformFonts::monospacedSystemFont(9.5), 2);
}

std::shared_ptr<QTextDocument> Builders::quoted(const AttributedString &bodyText, const QString &titleText) const
{
    std::shared_ptr<QTextDocument> document = body(bodyText);
    if (!titleText.isEmpty()) {
        QTextCursor cursor(document.get());
        cursor.movePosition(QTextCursor::Start);
        cursor.insertText(titleText, plainFormat(systemFont(11, QFont::DemiBold)));
        // Splits the block after the title, so the body's first paragraph moves into a block of
        // its own. The style is set after this so that it reaches the new block too.
        cursor.insertBlock();
    }
    setParagraphStyle(*document, 3, 16, 16);
    return document;
}

void setParagraphStyle(QTextDocument &document, double lineSpacing, double firstLineHeadIndent, double headIndent)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Starts from an empty format, so anything set on the block earlier, such as an alignment,
        // is lost. Call this before adding further block formatting.
        QTextBlockFormat format;
        format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
        format.setLeftMargin(headIndent);
        // Qt counts the text indent from the left margin: a first line at 18 with a head indent of
        // 34 gives -16, a hanging indent.
        format.setTextIndent(firstLineHeadIndent - headIndent);
        QTextCursor(block).setBlockFormat(format);
    }
}

void indented(QTextDocument &document, double inset)
{
    if (inset <= 0 || document.isEmpty())
        return;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // A block still at single height has had no spacing set, so it gets the 3 points used for
        // body text; other blocks keep theirs.
        if (format.lineHeightType() == QTextBlockFormat::SingleHeight)
            format.setLineHeight(3, QTextBlockFormat::LineDistanceHeight);
        // Qt's first-line indent is relative to the head indent, so moving the head moves both.
        format.setLeftMargin(format.leftMargin() + inset);
        QTextCursor(block).setBlockFormat(format);
    }
}

void breakLongWordsAnywhere(QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        qsizetype word = 0;
        for (const QChar c : block.text()) {
            // Counts UTF-16 units, so a character outside the basic plane counts as two. A word of
            // exactly 1000 passes; the 1001st unit switches the mode.
            word = c.isSpace() ? 0 : word + 1;
            if (word > longestUnbrokenWord) {
                QTextOption option = document.defaultTextOption();
                option.setWrapMode(QTextOption::WrapAnywhere);
                document.setDefaultTextOption(option);
                // The wrap mode belongs to the whole document, so the first long word settles it.
                return;
            }
        }
    }
}

namespace {

// Calls `line` with each line from `from` on, its block and its top in the document, until it
// answers false.
void eachLine(const QTextDocument &document, const Line &from,
              const std::function<bool(const QTextBlock &, int, const QTextLine &, double)> &line)
{
    // A block number past the end gives an invalid block and no calls. Lines exist only once the
    // text has been laid out at a width.
    const QTextBlock first = document.findBlockByNumber(from.block);
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const QTextLayout *lines = block.layout();
        const double top = lines->position().y();
        for (int i = block == first ? from.line : 0; i < lines->lineCount(); ++i) {
            const QTextLine at = lines->lineAt(i);
            if (!line(block, i, at, top + at.y()))
                return;
        }
    }
}

} // namespace

Cut cutAt(const QTextDocument &document, double room, const Line &from)
{
    Cut cut;
    cut.next = from;
    // Stands unless a line fails to fit. When it stays true, next still holds the starting line
    // and is not a place to go on from.
    cut.ended = true;
    eachLine(document, from, [&](const QTextBlock &block, int i, const QTextLine &line, double top) {
        const double bottom = top + line.height();
        // The slack absorbs rounding. From top 40 with room 100, a line ending at 140 fits and one
        // ending at 160 starts the next cut. If even the first line is too tall, lines stays 0 and
        // next names that same line, so a loop over cuts must check for it.
        if (bottom - from.top > room + 0.001) {
            cut.next = {block.blockNumber(), i, top};
            cut.ended = false;
            return false;
        }
        ++cut.lines;
        cut.height = bottom - from.top;
        // A five-character first paragraph with another after it gives visible 6, counting its
        // end; as the last paragraph it gives 5.
        const bool lastOfBlock = i == block.layout()->lineCount() - 1;
        // A whole paragraph that fits takes its paragraph end along.
        cut.visible = lastOfBlock && block.next().isValid() ? block.next().position()
                                                            : block.position() + line.textStart() + line.textLength();
        return true;
    });
    return cut;
}

void draw(QPainter &painter, const QTextDocument &document, const Line &from, double height, QPointF at,
          double clipLeft, double clipWidth)
{
    painter.save();
    // Shifts document coordinates so that the starting line's top lands on the given point: from
    // top 700 drawn at y 56 moves everything by -644. The clip below is therefore in document
    // coordinates, with clipLeft counted from the point's x.
    painter.translate(at.x(), at.y() - from.top);
    painter.setClipRect(QRectF(clipLeft, from.top, clipWidth, height));
    painter.setPen(Qt::black);
    // Only the lines that end within `height`: the others are another page's.
    eachLine(document, from, [&](const QTextBlock &block, int, const QTextLine &line, double top) {
        // Uses the same slack as cutAt, so passing a cut's height draws the lines that cut
        // counted.
        if (top + line.height() - from.top > height + 0.001)
            return false;
        // QTextLine adds its own offset within the block, so it is given the block's position and
        // not the line's top.
        line.draw(&painter, block.layout()->position());
        return true;
    });
    painter.restore();
}

} // namespace MarkdownPDFText
