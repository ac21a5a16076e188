/*
 * Lays a Markdown text out on pages for a PDF or a printer, or joins it into one flowing text
 * document. Builder turns parsed blocks into a flat list of measured items, and Pages takes items
 * from the front of that list, draws them and starts new pages. When drawing, the two alternate
 * block by block over the same list and share one picture cache, so measuring, drawing and freeing
 * go hand in hand. The flowing document uses the same items but builds the whole list first.
 */
#include "MarkdownReading/MarkdownPDF.h"

#include "MarkdownReading/EmbeddedPicture.h"
#include "MarkdownReading/MarkdownPDFText.h"
#include "MarkdownReading/MarkdownRenderer.h"

#include "Platform/Files.h"
#include "Platform/Graphemes.h"
#include "Platform/Paths.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>

#include <cmath>
#include <limits>

namespace MarkdownPDF {

// One hook per thread: a hook set on one thread has no effect on a PDF built on another, so it
// must be set on the thread that does the building.
MathSubstitution &mathSubstitution()
{
    static thread_local MathSubstitution hook;
    return hook;
}

QString Item::plainText() const
{
    return text ? MarkdownPDFText::characters(*text) : QString();
}

namespace {

using MarkdownRenderer::Block;

// Gives the height in whole points, rounded up so that the last line is not cut off. Word breaking
// is set before the width, because both decide where lines wrap. An empty document counts as 0,
// although its layout would still report the height of an empty line.
double measured(const std::shared_ptr<QTextDocument> &document, double width)
{
    MarkdownPDFText::breakLongWordsAnywhere(*document);
    document->setTextWidth(width);
    if (document->isEmpty())
        return 0;
    return std::ceil(document->documentLayout()->documentSize().height());
}

Item textItem(std::shared_ptr<QTextDocument> document, double width, double before, double after, bool breakable,
              bool keepWithNext)
{
    Item item;
    item.kind = Item::Kind::text;
    // Measured before the next line moves the document away; the other way round, measured() would
    // get a null pointer.
    item.height = measured(document, width);
    item.text = std::move(document);
    item.spaceBefore = before;
    item.spaceAfter = after;
    item.breakable = breakable;
    item.keepWithNext = keepWithNext;
    return item;
}

// The file goes along with the image so that an item can keep just the path and have the picture
// read again later.
struct FoundPicture {
    QString file;
    QImage image;
};

// The pictures of one PDF, each file decoded once while it is kept (within pictureBudget): a
// document naming one picture two hundred times reads it once, and the writer, given the same
// image again, writes it once.
class Pictures
{
public:
    std::optional<QImage> image(const QString &file)
    {
        // A hit does not change the order in which pictures are dropped: that follows when they
        // were first kept, not when they were last used.
        if (const auto kept = m_kept.constFind(file); kept != m_kept.cend())
            return *kept;
        if (m_unread.contains(file))
            return std::nullopt;
        std::optional<QImage> read = EmbeddedPicture::image(file);
        if (!read) {
            // Failures are remembered too, so a missing file named many times is tried once.
            m_unread.insert(file);
            return read;
        }
        const qint64 bytes = read->sizeInBytes();
        // A picture larger than the whole budget is handed out but not kept; making room for it
        // would empty the cache and still not be enough.
        if (bytes > pictureBudget)
            return read;
        // The first kept go first.
        while (!m_order.isEmpty() && m_bytes + bytes > pictureBudget)
            m_bytes -= m_kept.take(m_order.takeFirst()).sizeInBytes();
        m_kept.insert(file, *read);
        m_order.append(file);
        m_bytes += bytes;
        return read;
    }

    // Qt's PDF writer puts a picture in one JPEG or Flate stream, and a JPEG holds at most 65,535
    // pixels a side: a taller picture came out as an empty stream, the picture lost. One that
    // large is drawn from a copy of four pixels a point, which is all a page shows of it.
    QImage encodable(const QImage &image, QSizeF drawn)
    {
        constexpr int longestSide = 16384;
        if (image.width() <= longestSide && image.height() <= longestSide)
            return image;
        // Drawn at 450 by 600 points, a picture gets a copy of 1800 by 2400 pixels. The lower
        // bound of 1 keeps a very thin picture from scaling to nothing. The aspect ratio can be
        // ignored below because the drawn size already has it, but for rounding.
        const QSize target(std::clamp(int(std::ceil(drawn.width() * 4)), 1, longestSide),
                           std::clamp(int(std::ceil(drawn.height() * 4)), 1, longestSide));
        // Just the latest copy is kept. The same picture drawn again at the same size reuses it;
        // another picture or size replaces it.
        const auto key = std::pair(image.cacheKey(), std::pair(target.width(), target.height()));
        if (m_scaled.first != key)
            m_scaled = {key, image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)};
        return m_scaled.second;
    }

private:
    QHash<QString, QImage> m_kept;
    QSet<QString> m_unread;
    QStringList m_order;
    // The sum of sizeInBytes() over m_kept. m_order lists the same keys, oldest first, so the
    // three must change together.
    qint64 m_bytes = 0;
    std::pair<std::pair<qint64, std::pair<int, int>>, QImage> m_scaled;
};

// The picture a path names and the file it was read from.
std::optional<FoundPicture> findPicture(const QString &path, const QStringList &searching, Pictures &pictures)
{
    // A path that strict percent decoding rejects is used as it is written.
    const QString decoded = Files::percentDecodedStrict(path).value_or(path);
    if (decoded.startsWith(u"http"))
        return std::nullopt;
    QStringList files;
    if (decoded.startsWith(u'/'))
        files << decoded;
    // The order of the folders is their priority. An absolute path is tried as it stands first and
    // then below each folder as well.
    for (const QString &folder : searching)
        files << Paths::appendingPathComponent(folder, decoded);
    // The first file that decodes wins; one that is there but is no picture does not end the
    // search.
    for (const QString &file : files) {
        if (auto picture = pictures.image(file))
            return FoundPicture{file, std::move(*picture)};
    }
    return std::nullopt;
}

// Appends to a list it does not own. The references must outlive the builder, and the caller may
// take items off the list between two calls of append(), as drawOn() does.
struct Builder {
    const QStringList &searchPaths;
    const Page &page;
    const MarkdownPDFText::Builders &text;
    QList<Item> &items;
    Pictures &pictures;
    // Bytes of the images held by items in the list. append() only adds to it, so whoever removes
    // items has to set it anew.
    qint64 keptPictureBytes = 0;

    // 16 points for each level of nesting plus what indented blocks add: depth 2 with 10 more
    // gives 42.
    double inset(int depth, double additional) const { return 16.0 * depth + additional; }

    void addText(std::shared_ptr<QTextDocument> document, double insetBy, double width, double before,
                 double after, bool breakable, bool keepWithNext)
    {
        // The inset goes into the document before textItem() measures it, since a narrower column
        // wraps into more lines and the recorded height would otherwise be too small.
        MarkdownPDFText::indented(*document, insetBy);
        items.append(textItem(std::move(document), width, before, after, breakable, keepWithNext));
    }

    void append(const QList<Block> &blocks, int depth, double additional)
    {
        for (const Block &block : blocks)
            append(block, depth, additional);
    }

    // Turns one block into items. Quotes, details and indented blocks call append() again for
    // their children, so the list stays flat and nesting survives as the inset alone. The numbers
    // passed to addText() after the width are the space before and after, then whether the text
    // may break across pages and whether it keeps with the next item.
    void append(const Block &block, int depth, double additional)
    {
        const double cw = page.contentWidth();
        const double by = inset(depth, additional);
        switch (block.kind()) {
        case Block::Kind::heading: {
            const auto *h = block.as<Block::Heading>();
            addText(text.heading(h->text, h->level), by, cw, h->level < 3 ? 20 : 14, 8, true, true);
            break;
        }
        case Block::Kind::paragraph:
            addText(text.body(block.as<Block::Paragraph>()->text), by, cw, 0, 11, true, false);
            break;
        case Block::Kind::listItem: {
            const auto *l = block.as<Block::ListItem>();
            addText(text.bulleted(l->text, l->indent, QStringLiteral("\u2022")), by, cw, 0, 4, true, false);
            break;
        }
        case Block::Kind::orderedItem: {
            const auto *o = block.as<Block::OrderedItem>();
            addText(text.bulleted(o->text, o->indent, QString::number(o->number) + u'.'), by, cw, 0, 4, true,
                    false);
            break;
        }
        case Block::Kind::task: {
            const auto *t = block.as<Block::Task>();
            addText(text.bulleted(t->text, t->indent, t->done ? QStringLiteral("\u2611") : QStringLiteral("\u2610")),
                    by, cw, 0, 4, true, false);
            break;
        }
        case Block::Kind::codeBlock:
            // Not breakable, so code that does not fit in the rest of a page moves to a fresh one;
            // lay() cuts it if it is too long even for that.
            addText(text.monospaced(block.as<Block::CodeBlock>()->code), by, cw - 20, 6, 12, false, false);
            break;
        case Block::Kind::callout: {
            const auto *c = block.as<MarkdownRenderer::Callout>();
            addText(text.quoted(c->body, c->title), by, cw - 16, 6, 12, true, false);
            break;
        }
        case Block::Kind::quote:
            append(block.as<Block::Quote>()->blocks, depth + 1, additional);
            break;
        case Block::Kind::table:
            addText(text.monospaced(plainText(*block.as<MarkdownTable>())), by, cw - 20, 6, 12, false, false);
            break;
        case Block::Kind::image:
            appendImage(*block.as<Block::Image>(), by);
            break;
        case Block::Kind::details: {
            // Paper cannot unfold anything, so the children are printed in full, one level deeper,
            // and the summary is kept on the page where they begin.
            const auto *d = block.as<MarkdownRenderer::Details>();
            AttributedString summary(QStringLiteral("\u25BE "));
            summary.append(d->summary);
            addText(text.body(summary), by, cw, 0, 5, true, true);
            append(d->children, depth + 1, additional);
            break;
        }
        case Block::Kind::indented: {
            const auto *i = block.as<Block::Indented>();
            // The points add to the inset without raising the depth, so a quote inside still moves
            // in by one step of 16.
            append(i->blocks, depth, additional + i->points);
            break;
        }
        case Block::Kind::divider: {
            Item rule;
            rule.kind = Item::Kind::rule;
            rule.height = 1;
            rule.spaceBefore = 10;
            rule.spaceAfter = 10;
            items.append(rule);
            break;
        }
        // These kinds add no item, so they leave neither text nor space in the output.
        case Block::Kind::query:
        case Block::Kind::transclusion:
        case Block::Kind::pdf:
        case Block::Kind::definitionTerm:
        case Block::Kind::definitionDescription:
            break;
        }
    }

    // A picture is drawn from the left margin whatever its nesting; the inset matters just for the
    // text that stands in when no file can be read.
    void appendImage(const Block::Image &image, double by)
    {
        const QString &path = image.path;
        if (std::optional<FoundPicture> picture = findPicture(path, searchPaths, pictures)) {
            const QSizeF size = EmbeddedPicture::pointSize(picture->image);
            Item item;
            item.kind = Item::Kind::image;
            // Past the budget a picture is read again when it is drawn, so thousands of diagrams
            // are never all held at once.
            const qint64 bytes = picture->image.sizeInBytes();
            if (keptPictureBytes + bytes <= pictureBudget) {
                keptPictureBytes += bytes;
                item.image = std::move(picture->image);
            } else {
                item.imageFile = picture->file;
            }
            if (size.width() > 0 && size.height() > 0) {
                // Pictures shrink to the column but are not enlarged, and none is taller than a
                // page. At a content width of 450, one of 900 by 600 points is scaled by 0.5 and
                // takes 300 points of height.
                const double scaled = size.height() * std::min(page.contentWidth() / size.width(), 1.0);
                item.height = std::ceil(std::min(scaled, page.contentHeight()));
                item.spaceBefore = 8;
                item.spaceAfter = 12;
            }
            items.append(std::move(item));
            return;
        }
        // With no picture to show, its alternative text takes its place, or the path when that is
        // empty.
        const QString &alt = image.alt;
        addText(text.body(AttributedString(alt.isEmpty() ? path : alt)), by, page.contentWidth(), 0, 11, true,
                false);
    }
};

// Draws items on pages of a paged device, the painter's units being points.
class Pages
{
public:
    // The column ends 18 points above the bottom margin, which leaves room for the page number.
    Pages(QPainter &painter, QPagedPaintDevice &device, const Page &page, Pictures &pictures)
        : m_painter(painter), m_device(device), m_page(page), m_pictures(pictures), m_top(page.margin),
          m_bottom(page.height - page.margin - 18), m_y(m_top)
    {
    }

    // Draws the items as far as it can and takes those drawn off the list, so a document's items
    // are never all held at once. The last stays unless the list is `complete`: a heading looks
    // at the item after it.
    void lay(QList<Item> &items, bool complete)
    {
        qsizetype i = 0;
        MarkdownPDFText::Line &from = m_from;
        bool &continuing = m_continuing;
        while (i < items.size() && (complete || i + 1 < items.size())) {
            const Item &item = items[i];
            // The rest of a cut item starts right at the top of its page, and its height is what
            // lies below the line it goes on from: of 1200 points with 700 already drawn, 500
            // remain.
            const double before = continuing ? 0 : item.spaceBefore;
            const double height = continuing ? std::ceil(fullHeight(item) - from.top) : item.height;
            double room = m_bottom - m_y - before;
            // An item that keeps with the next needs room for itself, the space between and up to
            // 40 points of the next. A heading of 30 points with 8 after it, before a paragraph of
            // 200, needs 30 + 8 + 40 = 78; with 70 left it moves on. On an empty page the test is
            // skipped, as a new page would gain nothing.
            if (!continuing && item.keepWithNext && i + 1 < items.size() && !empty()) {
                const Item &next = items[i + 1];
                const double need = height + item.spaceAfter + next.spaceBefore + std::min(next.height, 40.0);
                if (need > room) {
                    finishPage();
                    // The room must be worked out again here, because finishPage() has moved m_y
                    // back to the top.
                    room = m_bottom - m_y - before;
                }
            }
            if (height <= room) {
                draw(item, before, height, from);
                from = {};
                continuing = false;
                ++i;
                continue;
            }
            // Breakable text is cut where more than 24 points are left. A paragraph of 300 with
            // 100 left fills those and goes on overleaf; with 20 left it moves to the next page
            // whole.
            const bool isText = item.kind == Item::Kind::text;
            // Text that cannot wait for a fresh page (it is on one) is cut, whatever its kind, so
            // a long code block or table continues on the next page.
            if (isText && (((item.breakable || continuing) && room > 24) || empty())) {
                // A copy, because from refers to m_from and is overwritten below while the
                // starting line is still needed for drawing.
                const MarkdownPDFText::Line start = from;
                MarkdownPDFText::Cut cut = MarkdownPDFText::cutAt(*item.text, room, start);
                if (cut.lines == 0 && empty()) {
                    // Not one line fits on an empty page: its first line is drawn anyway, past
                    // the column's end.
                    cut = MarkdownPDFText::cutAt(*item.text, firstLineHeight(*item.text, start), start);
                    // Still no line to cut, so what is left is drawn in one piece and the item is
                    // done. Without this the loop would come back to the same item on one empty
                    // page after another.
                    if (cut.lines == 0) {
                        draw(item, before, height, start);
                        from = {};
                        continuing = false;
                        ++i;
                        continue;
                    }
                }
                if (cut.lines > 0) {
                    MarkdownPDFText::draw(m_painter, *item.text, start, cut.height,
                                          QPointF(m_page.margin, m_y + before), -m_page.margin, m_page.width);
                    m_y = m_bottom;
                    continuing = !cut.ended;
                    from = cut.ended ? MarkdownPDFText::Line{} : cut.next;
                    if (cut.ended)
                        ++i; // all of it was drawn
                }
                // Also reached when no line fitted on a page already in use: nothing was drawn,
                // and the same item is tried again on the empty page.
                finishPage();
                continue;
            }
            // The item is not advanced, so it is tried again on the new page. That happens once,
            // since the page is empty then and the line below draws it in any case.
            if (!empty()) {
                finishPage();
                continue;
            }
            draw(item, before, height, MarkdownPDFText::Line{}); // taller than an empty page: drawn anyway
            ++i;
        }
        items.remove(0, i);
        // finishPage() numbers a page when another follows, so the last page gets its number here.
        if (complete)
            drawFooter();
    }

private:
    // The exact comparison holds because m_y is set from m_top itself at the start of a page.
    bool empty() const { return m_y == m_top; }

    static double fullHeight(const Item &item)
    {
        // Asked of the layout again rather than taken from item.height, which is rounded up, while
        // the line positions subtracted from it are not.
        return item.text ? item.text->documentLayout()->documentSize().height() : item.height;
    }

    // The distance from where drawing resumes to the bottom of that line, which is just enough
    // room for cutAt() to take one line. It is 0 when there is no such line.
    static double firstLineHeight(const QTextDocument &document, const MarkdownPDFText::Line &start)
    {
        const QTextBlock block = document.findBlockByNumber(start.block);
        if (!block.isValid() || start.line >= block.layout()->lineCount())
            return 0;
        const QTextLine line = block.layout()->lineAt(start.line);
        return block.layout()->position().y() + line.y() + line.height() - start.top;
    }

    void draw(const Item &item, double before, double height, const MarkdownPDFText::Line &from)
    {
        const double top = m_y + before;
        const double left = m_page.margin;
        const double width = m_page.contentWidth();
        switch (item.kind) {
        case Item::Kind::text:
            MarkdownPDFText::draw(m_painter, *item.text, from, height, QPointF(left, top), -m_page.margin,
                                  m_page.width);
            break;
        case Item::Kind::image: {
            // A picture past the memory budget is read again now, and let go once drawn.
            QImage read;
            if (item.image.isNull() && !item.imageFile.isEmpty())
                read = m_pictures.image(item.imageFile).value_or(QImage());
            const QImage &image = item.image.isNull() ? read : item.image;
            if (!image.isNull() && image.width() > 0 && image.height() > 0) {
                // The smaller ratio keeps the picture within both the column and the item's
                // height. An image of 100 by 50 pixels in an item 50 high, at a width of 450, gets
                // min(4.5, 1) = 1, so the item's height is what stops it from growing.
                const double s = std::min(width / image.width(), item.height / image.height());
                const QSizeF drawn(image.width() * s, image.height() * s);
                m_painter.drawImage(QRectF(QPointF(left, top), drawn), m_pictures.encodable(image, drawn));
            }
            break;
        }
        case Item::Kind::rule: {
            QColor colour(Qt::black);
            colour.setAlphaF(0.25f);
            m_painter.save();
            m_painter.setPen(QPen(colour, 0.5));
            m_painter.drawLine(QPointF(left, top), QPointF(left + width, top));
            m_painter.restore();
            break;
        }
        }
        // Spaces add up instead of overlapping: a paragraph's 11 points after and a top heading's
        // 20 before leave 31 between them.
        m_y = top + height + item.spaceAfter;
    }

    void drawFooter()
    {
        const QFont font = MarkdownPDFText::footerFont();
        const QString number = QString::number(m_number);
        const double width = MarkdownPDFText::lineWidth(number, font);
        QColor colour(Qt::black);
        colour.setAlphaF(0.55f);
        m_painter.save();
        m_painter.setFont(font);
        m_painter.setPen(colour);
        // Centred, with its baseline 6 points into the bottom margin and so 24 below the end of
        // the column.
        m_painter.drawText(QPointF((m_page.width - width) / 2, m_page.height - m_page.margin + 6), number);
        m_painter.restore();
    }

    void finishPage()
    {
        // The number has to be drawn before newPage(), after which the painter is on the next
        // page, and before m_number goes up.
        drawFooter();
        m_device.newPage();
        ++m_number;
        m_y = m_top;
    }

    QPainter &m_painter;
    QPagedPaintDevice &m_device;
    Page m_page;
    Pictures &m_pictures;
    // Declared before m_y, which is initialised from it; members are initialised in the order they
    // are declared.
    double m_top;
    double m_bottom;
    double m_y;
    int m_number = 1;
    // Where the first item goes on when part of it is on an earlier page: it is drawn from that
    // line, without space before, and may break anywhere.
    MarkdownPDFText::Line m_from;
    bool m_continuing = false;
};

Item titleItem(const MarkdownPDFText::Builders &text, const QString &title, const Page &page)
{
    Item first = textItem(text.title(title), page.contentWidth(), 0, 22, true, true);
    // An empty title keeps its item, so the 22 points after it still stand above the text on the
    // first page.
    if (title.isEmpty())
        first.height = 0;
    return first;
}

// Returns the whole list at once, for callers that do not draw page by page. Images beyond the
// budget stay as file paths in it.
QList<Item> buildItems(const QString &title, const QString &markdown, const QStringList &searchPaths,
                       const Page &page)
{
    const MarkdownPDFText::Builders text{bool(mathSubstitution())};
    QList<Item> items{titleItem(text, title, page)};
    Pictures pictures;
    Builder builder{searchPaths, page, text, items, pictures};
    builder.append(MarkdownRenderer::blocks(markdown, false), 0, 0);
    return items;
}

// Returns false when the painter cannot begin or end, or when the progress callback asks to stop.
// By then pages may already have been written, so the caller has to discard the output.
bool drawOn(QPagedPaintDevice &device, const QString &title, const QString &markdown, const QStringList &searchPaths,
            const Page &page, const Progress &progress)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Makes one painter unit a point: on a device of 144 dots per inch the scale is 2.
    painter.scale(device.logicalDpiX() / 72.0, device.logicalDpiY() / 72.0);
    // Items measure at the same resolution the device draws at (see MarkdownPDFText); each
    // block's are drawn as soon as they are measured.
    const MarkdownPDFText::Builders text{bool(mathSubstitution())};
    // Builder appends to this list and Pages removes from it, both through references, and the
    // title is in it before the first block.
    QList<Item> items{titleItem(text, title, page)};
    Pictures pictures;
    Builder builder{searchPaths, page, text, items, pictures};
    Pages pages(painter, device, page, pictures);
    const QList<Block> blocks = MarkdownRenderer::blocks(markdown, false);
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        // Asked before each block with the share already done: for four blocks 0, 0.25, 0.5 and
        // 0.75. The value 1 is not reported.
        if (progress && !progress(double(b) / double(blocks.size()))) {
            painter.end();
            return false;
        }
        builder.append(blocks[b], 0, 0);
        pages.lay(items, false);
        // The budget counts the pictures still waiting to be drawn.
        builder.keptPictureBytes = 0;
        // Counted anew from the items left rather than reduced by those drawn; an item without an
        // image adds 0.
        for (const Item &item : std::as_const(items))
            builder.keptPictureBytes += item.image.sizeInBytes();
    }
    pages.lay(items, true);
    return painter.end();
}

void prepare(QPagedPaintDevice &device, const Page &page)
{
    // The device gets no margins because Pages leaves its own. The layout is set before a painter
    // begins, so that it holds for the first page too.
    device.setPageLayout(QPageLayout(QPageSize(QSizeF(page.width, page.height), QPageSize::Point, QString(),
                                               QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
}

} // namespace

QList<Item> items(const QString &title, const QString &markdown, const QStringList &imageSearchPaths,
                  const Page &page)
{
    return buildItems(title, markdown, imageSearchPaths, page);
}

QByteArray pdf(const QString &title, const QString &markdown, const QString &creator,
               const QStringList &imageSearchPaths, const Page &page, bool drawsTitle, const Progress &progress)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    {
        // The writer lives in an inner scope so that it is gone before the buffer it writes to is
        // closed.
        QPdfWriter writer(&buffer);
        writer.setResolution(MarkdownPDFText::resolution);
        writer.setTitle(title);
        writer.setCreator(creator);
        prepare(writer, page);
        // A stopped or failed run gives an empty array, not the part already written to the
        // buffer.
        if (!drawOn(writer, drawsTitle ? title : QString(), markdown, imageSearchPaths, page, progress))
            return {};
    }
    buffer.close();
    return bytes;
}

// Differs from pdf() in that the device comes from the caller: its resolution, document title and
// creator are left as they are.
bool print(QPagedPaintDevice &device, const QString &title, const QString &markdown,
           const QStringList &imageSearchPaths, const Page &page, bool drawsTitle, const Progress &progress)
{
    prepare(device, page);
    return drawOn(device, drawsTitle ? title : QString(), markdown, imageSearchPaths, page, progress);
}

std::shared_ptr<QTextDocument> attributedDocument(const QString &title, const QString &markdown,
                                                  const QStringList &imageSearchPaths)
{
    auto flowing = MarkdownPDFText::newDocument();
    QTextCursor cursor(flowing.get());
    bool first = true;
    for (const Item &item : buildItems(title, markdown, imageSearchPaths, Page::a4())) {
        // Rules and pictures have no text document and are left out, as are empty texts, so they
        // cause no blank paragraph either.
        if (item.kind != Item::Kind::text || !item.text || item.text->isEmpty())
            continue;
        if (!first)
            cursor.insertBlock();
        const int start = cursor.position();
        cursor.insertFragment(QTextDocumentFragment(item.text.get()));
        first = false;
        QTextBlock opening = flowing->findBlock(start);
        QTextBlockFormat format = opening.blockFormat();
        // The space around an item is not part of its document, so it is carried over as margins
        // on the first and last block inserted.
        format.setTopMargin(item.spaceBefore);
        QTextCursor(opening).setBlockFormat(format);
        QTextBlock closing = cursor.block();
        // The format is read afresh because a text of one paragraph has the same block at both
        // ends, and the top margin just set must not be lost.
        format = closing.blockFormat();
        format.setBottomMargin(item.spaceAfter);
        QTextCursor(closing).setBlockFormat(format);
    }
    // Built without a layout; laid out as any text is, at no width until it is given one.
    flowing->setTextWidth(-1);
    return flowing;
}

std::optional<QImage> loadImage(const QString &path, const QStringList &searching)
{
    // The cache lasts for this call alone, so a file that has changed is read again next time.
    Pictures pictures;
    if (std::optional<FoundPicture> picture = findPicture(path, searching, pictures))
        return std::move(picture->image);
    return std::nullopt;
}

// Sets the table in columns for a monospaced font, each as wide as its longest cell, header
// included. Name and Qty above Apple and 7 give widths 5 and 3, and two spaces part the columns.
QString plainText(const MarkdownTable &table)
{
    QList<QStringList> rows{table.header};
    rows += table.rows;
    QList<QStringList> cells;
    const qsizetype columns = table.header.size();
    QList<qsizetype> widths(columns, 0);
    for (const QStringList &row : rows) {
        QStringList plain;
        for (const QString &cell : row)
            plain.append(MarkdownRenderer::tableCell(cell, false).text());
        // Counted in graphemes, so a letter with a combining accent takes one place and not two.
        for (qsizetype c = 0; c < std::min(columns, plain.size()); ++c)
            widths[c] = std::max(widths[c], Graphemes::count(plain[c]));
        cells.append(plain);
    }
    QStringList lines;
    for (const QStringList &row : cells) {
        QStringList padded;
        // A row shorter than the header is filled up with blank cells, and a longer one keeps its
        // extra cells.
        for (qsizetype c = 0; c < std::max(columns, row.size()); ++c) {
            QString cell = c < row.size() ? row[c] : QString();
            // Cells past the header's have no column: they are printed as they are.
            if (c < columns)
                cell += QString(widths[c] - Graphemes::count(cell), u' ');
            padded.append(cell);
        }
        lines.append(padded.join(QStringLiteral("  ")));
    }
    return lines.join(u'\n');
}

} // namespace MarkdownPDF
