/*
 * Sets up a writing view for this tool and draws the pictures that stand in for objects in the
 * Markdown. host() installs a callback that takes an object and passes it to objectPicture(),
 * which chooses the drawing by kind and returns nothing when the source yields no picture. Tables
 * are painted here, images are loaded from disk or replaced by a card, and equations and diagrams
 * are drawn by their own modules. Finished pictures carry a "Description" text, and their device
 * pixel ratio sets how large they appear. host() also connects the list keys and the bold and
 * italic shortcuts.
 */
#include "WritingHost.h"

#include "VarneCore/Editing/InlineWrapCommand.h"
#include "VarneCore/Markdown/VarneMarkdown.h"
#include "VarneEditorKit/TextView/EditorKeyRules.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"

#include "MarkdownReading/EmbeddedPicture.h"
#include "MarkdownRichContent/MarkdownRichContent.h"
#include "MarkdownSyntax/MarkdownMathSyntax.h"
#include "MathReading/MarkdownMath.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidScene.h"

#include "Platform/Files.h"
#include "Platform/FontPoints.h"

#include <QAction>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {

MarkdownWritingStyle writingStyleDefault()
{
    MarkdownWritingStyle style;
    style.pageColor = QColor(250, 249, 246);
    style.textColor = QColor(29, 29, 31);
    style.secondaryColor = QColor(110, 110, 115);
    style.tertiaryColor = QColor(170, 170, 175);
    style.quaternaryColor = QColor(225, 225, 228);
    style.accentColor = QColor(0, 102, 204);
    style.bodyFont = FontPoints::make(QStringLiteral("DejaVu Serif"), 15);
    style.lineSpacing = 5;
    // Also the upper limit for the width of object pictures, see host().
    style.measure = 680;
    style.horizontalMargin = 40;
    style.topInset = 40;
    style.bottomInset = 80;
    style.typesetsBlocks = true;
    return style;
}

// Columns share one width and each row is one line high. Cells show their Markdown source as plain
// text, so marks such as asterisks stay visible. A table without cells gives a null image, which
// objectPicture() turns into no picture.
QImage tablePicture(const MarkdownRichContent::Table &table, const QFont &font, const QColor &ink, double width)
{
    const QFontMetricsF metrics(font);
    qsizetype columns = 0;
    // Rows may differ in length, so the longest one sets the column count; a shorter row leaves
    // the rest of its line transparent.
    for (const auto &row : table.rows)
        columns = std::max(columns, row.cells.size());
    if (columns == 0)
        return {};
    // The columns share the width, up to 680, but none goes below 40. A width of 600 with 4
    // columns gives 150 each; with 20 columns the share of 30 is raised to 40, and the picture
    // becomes 800 wide. A zero or negative width also ends at 40.
    const double cell = std::max(40.0, std::min(width, 680.0) / double(columns));
    const double rowHeight = metrics.height() + 10;
    const double ratio = 2;
    QImage picture(QSize(int(cell * columns * ratio), int(rowHeight * table.rows.size() * ratio) + 2),
                   QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that all drawing below is in page units while the image
    // has twice as many pixels each way. Three rows of 30 make 180 pixels, plus the 2 spare ones.
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype r = 0; r < table.rows.size(); ++r) {
        QFont rowFont = font;
        rowFont.setBold(table.rows[r].isHeader);
        painter.setFont(rowFont);
        for (qsizetype c = 0; c < table.rows[r].cells.size(); ++c) {
            const QRectF box(c * cell, r * rowHeight, cell, rowHeight);
            painter.setPen(QColor(200, 200, 205));
            // The half-unit inset keeps the one-unit line inside its own cell.
            painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
            painter.setPen(ink);
            // The 12 taken off the cell is the sum of the two side insets of 6, which leaves the
            // width available for text.
            painter.drawText(box.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             metrics.elidedText(table.rows[r].cells[c].markdown, Qt::ElideRight, cell - 12));
        }
    }
    // The painter has to let go of the image before it is changed again and returned.
    painter.end();
    picture.setText(QStringLiteral("Description"),
                    QStringLiteral("Table, %1 rows, %2 columns").arg(table.rows.size()).arg(columns));
    return picture;
}

// A picture the file names, read only when it is a regular picture file within the bounds (a web
// address is never fetched); scaled down to the column.
std::optional<QImage> localPicture(const QString &address, const QDir &folder, double width)
{
    // Refuses whatever contains "://", file addresses included, so that plain paths are what
    // remains.
    if (address.isEmpty() || address.contains(QStringLiteral("://")) || address.startsWith(QStringLiteral("data:")))
        return std::nullopt;
    // "my%20cat.png" becomes "my cat.png"; an address that does not decode is used as written. A
    // relative path is then resolved against the given folder.
    const QString decoded = Files::percentDecodedStrict(address).value_or(address);
    std::optional<QImage> picture = EmbeddedPicture::image(QDir::isAbsolutePath(decoded) ? decoded : folder.filePath(decoded));
    if (!picture || picture->isNull())
        return std::nullopt;
    const QSizeF size = EmbeddedPicture::pointSize(*picture);
    // Scales through the pixel ratio alone, so no pixels are lost. An image 1200 pixels wide with
    // a natural width of 600 in a column of 400 gets the ratio 3. Smaller pictures are not
    // enlarged, and a width of zero or less means the natural size.
    const double shown = width > 0 ? std::min(width, size.width()) : size.width();
    if (shown > 0)
        picture->setDevicePixelRatio(picture->width() / shown);
    return picture;
}

// A picture that cannot be shown is drawn as a framed card with its description, so that it is
// never an invisible character.
QImage pictureCard(const QString &description, const QString &address, const MarkdownWritingStyle &style, double width)
{
    QFont font = style.bodyFont;
    font.setItalic(true);
    const QFontMetricsF metrics(font);
    const QString label = (description.isEmpty() ? QStringLiteral("Picture") : description) + QStringLiteral("  (")
        + address + u')';
    // Fits the label plus 40 for the mark and the edges, limited by the column, with that limit
    // never below 80. A label of 200 in a column of 600 gives 240.
    const double cardWidth = std::min(std::max(width, 80.0), metrics.horizontalAdvance(label) + 40);
    const double cardHeight = metrics.height() + 16;
    const double ratio = 2;
    QImage card(QSize(int(cardWidth * ratio), int(cardHeight * ratio)), QImage::Format_ARGB32_Premultiplied);
    card.setDevicePixelRatio(ratio);
    card.fill(Qt::transparent);
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(style.tertiaryColor, 1, Qt::DashLine));
    painter.setBrush(style.quaternaryColor);
    painter.drawRoundedRect(QRectF(0.5, 0.5, cardWidth - 1, cardHeight - 1), 4, 4);
    painter.setFont(font);
    painter.setPen(style.secondaryColor);
    // A small frame-and-hill mark before the text says "picture".
    const QRectF mark(8, cardHeight / 2 - 6, 16, 12);
    // Without this the mark would be filled with the card's background brush.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(mark);
    painter.drawLine(mark.bottomLeft(), QPointF(mark.center().x(), mark.top() + 4));
    painter.drawLine(QPointF(mark.center().x(), mark.top() + 4), mark.bottomRight());
    // The text starts at 30, clear of the mark that ends at 24, and 36 is that start plus 6 left
    // free on the right.
    painter.drawText(QRectF(30, 0, cardWidth - 36, cardHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(label, Qt::ElideRight, cardWidth - 36));
    painter.end();
    return card;
}

std::optional<QImage> imagePicture(const QString &markdown, const MarkdownWritingStyle &style, double width,
                                   const QDir &folder)
{
    QString address;
    QString description;
    bool found = false;
    // The first image in the source wins; the walk still visits the remaining nodes, and the flag
    // makes them no-ops.
    VarneMarkdown::parse(markdown).forEachNode([&](const MarkdownNode &node) {
        if (found || !node.is(MarkdownNode::Type::image))
            return;
        found = true;
        address = node.kind.url();
        description = node.plainText();
    });
    if (!found)
        return std::nullopt;
    // An image node therefore ends as a picture or a card, and nullopt means only that the source
    // held no image.
    QImage picture = localPicture(address, folder, width).value_or(pictureCard(description, address, style, width));
    picture.setText(QStringLiteral("Description"),
                    QStringLiteral("Picture: ") + (description.isEmpty() ? address : description));
    return picture;
}

std::optional<QImage> objectPicture(const MarkdownRichProjection::Object &object, const MarkdownWritingStyle &style,
                                    double width, const QDir &folder)
{
    using Kind = MarkdownRichContent::Kind;
    const double size = FontPoints::points(style.bodyFont);
    switch (object.kind) {
    case Kind::table: {
        const QList<MarkdownRichContent::Table> tables = MarkdownRichContent::tables(object.source);
        if (tables.isEmpty())
            return std::nullopt;
        // Only the first table of the source is drawn, as only the first span is for an equation.
        QImage picture = tablePicture(tables.first(), style.bodyFont, style.textColor, width);
        return picture.isNull() ? std::nullopt : std::optional(picture);
    }
    case Kind::equation: {
        const QList<MarkdownMathSyntax::Span> spans = MarkdownMathSyntax::spans(object.source);
        if (spans.isEmpty())
            return std::nullopt;
        // Display equations are set 15 percent larger than the body: 17.25 for a body size of 15.
        // Inline ones keep the body size.
        std::optional<QImage> picture =
            MarkdownMath::image(spans.first().latex, spans.first().isDisplay ? size * 1.15 : size, style.textColor,
                                spans.first().isDisplay);
        if (picture)
            picture->setText(QStringLiteral("Description"), QStringLiteral("Equation: ") + spans.first().latex);
        return picture;
    }
    case Kind::mermaidDiagram: {
        // The fence's inner lines.
        QStringList lines = object.source.split(u'\n');
        // Needs the opening fence and at least one more line.
        if (lines.size() < 2)
            return std::nullopt;
        lines.removeFirst();
        // The closing fence is optional: a last line that is not a fence stays part of the
        // diagram.
        if (lines.last().trimmed().startsWith(QStringLiteral("```")) || lines.last().trimmed().startsWith(u'~'))
            lines.removeLast();
        MermaidStyle mermaid;
        // Colours are passed as fractions from 0 to 1, with the last component fixed at 1, so any
        // transparency in the style is not carried over.
        mermaid.ink = {style.textColor.redF(), style.textColor.greenF(), style.textColor.blueF(), 1};
        mermaid.secondary = {style.secondaryColor.redF(), style.secondaryColor.greenF(), style.secondaryColor.blueF(), 1};
        mermaid.page = {style.pageColor.redF(), style.pageColor.greenF(), style.pageColor.blueF(), 1};
        mermaid.accent = {style.accentColor.redF(), style.accentColor.greenF(), style.accentColor.blueF(), 1};
        // Two points below the body, but at least 11: a body of 15 gives 13, and one of 12 gives
        // 11.
        mermaid.fontSize = std::max(11.0, size - 2);
        const std::optional<MermaidScene> scene = Mermaid::scene(lines.join(u'\n'), mermaid);
        if (!scene)
            return std::nullopt;
        QImage picture = scene->shownImage(mermaid, width, 2).bitmap;
        if (picture.isNull())
            return std::nullopt;
        // A diagram still wider than the column is shrunk by raising its ratio. A bitmap of 1600
        // pixels at ratio 2 covers 800; for a width of 680 the ratio becomes about 2.35.
        if (width > 0 && picture.deviceIndependentSize().width() > width)
            picture.setDevicePixelRatio(picture.width() / width);
        picture.setText(QStringLiteral("Description"), QStringLiteral("Diagram: ") + Mermaid::kind(lines.join(u'\n')));
        return picture;
    }
    case Kind::image:
        return imagePicture(object.source, style, width, folder);
    default:
        return std::nullopt;
    }
}

} // namespace

MarkdownWritingStyle VarneWrite::style()
{
    return writingStyleDefault();
}

void VarneWrite::host(MarkdownWritingView *view, const QDir &folder)
{
    view->setRichObjectAttachment([view, folder](const MarkdownRichProjection::Object &object) {
        // Read at each call, so later pictures follow a resized window or a changed style. With
        // margins of 40 and a measure of 680, a viewport of 1000 leaves 920 and is capped at 680,
        // while one of 700 gives 620.
        const double width = view->textView()->viewport()->width() - 2 * view->style().horizontalMargin;
        return objectPicture(object, view->style(), std::min(width, view->style().measure), folder);
    });
    // The notes product's list keys: Return continues a list item (or ends an empty one), Tab and
    // Shift+Tab indent it, Backspace at an item's start takes its marker away.
    view->onCommand = [view](WritingTextView::Command command) {
        const std::optional<EditorEdit> edit =
            EditorKeyRules::listEdit(command, view->text(), view->sourceSelectedRange());
        // True only when the list rules gave an edit and the view accepted it.
        return edit && view->applySourceEdit(*edit);
    };
    // Bold and italic as the application's keys give them: the marks go around the selection in
    // the Markdown, or come off it, as one step.
    const auto markKey = [view](const QKeySequence &keys, const QString &title, const InlineMark &mark) {
        auto *action = new QAction(title, view);
        action->setShortcut(keys);
        // The keys work while the focus is in the view or one of its children, and not from the
        // rest of the window.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(action, &QAction::triggered, view, [view, title, mark] {
            // The action stays enabled, so this is checked at each press.
            if (view->textView()->isReadOnly() || view->textView()->hasMarkedText())
                return;
            const InlineWrapCommand::Result result = InlineWrapCommand::toggle(mark, view->text(), view->sourceSelectedRange());
            view->applySourceEdit({result.editedRange, result.replacement, result.selection}, title);
        });
        // A shortcut works only once its action belongs to a widget. The Format menu is also
        // filled from the view's actions, so the order of the markKey calls shows there.
        view->addAction(action);
    };
    markKey(QKeySequence::Bold, QStringLiteral("Bold"), InlineMark::bold);
    markKey(QKeySequence::Italic, QStringLiteral("Italic"), InlineMark::italic);
    // Turned on after the attachment is set, so that the picture callback is already in place when
    // objects are first shown.
    view->setRichProjectionEnabled(true);
    view->setParagraphRule(ParagraphEditing::Rule::prose);
}
