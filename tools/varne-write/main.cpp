// varne-write: shows a Markdown file in one MarkdownWritingView, with switches for the object
// view, typewriter scrolling and book paragraphs; tables, equations and diagrams are drawn as
// pictures while the file stays Markdown. Ctrl+S writes the file back. "[[" offers the titles of
// the Markdown files beside it (Ctrl+Space offers them again); the status bar shows the link or
// footnote under a resting pointer; a click opens web and mail links with the desktop. The Edit
// menu copies the readable text with the Markdown behind it, which pastes back as that Markdown.

#include "VarneCore/Editing/ListEditing.h"
#include "VarneEditorKit/MarkdownWritingView.h"
#include "VarneEditorKit/WritingTextView.h"
#include "VarneEditorKit/WritingUndoManager.h"

#include "MarkdownRichContent/MarkdownRichContent.h"
#include "MarkdownSyntax/MarkdownMathSyntax.h"
#include "MathReading/MarkdownMath.h"
#include "MermaidReading/Mermaid.h"
#include "MermaidReading/MermaidScene.h"

#include "Platform/FontPoints.h"
#include "VarneWriteFile.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <cstdio>

namespace {

MarkdownWritingStyle writingStyle()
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
    style.measure = 680;
    style.horizontalMargin = 40;
    style.topInset = 40;
    style.bottomInset = 80;
    style.typesetsBlocks = true;
    return style;
}

QImage tablePicture(const MarkdownRichContent::Table &table, const QFont &font, const QColor &ink, double width)
{
    const QFontMetricsF metrics(font);
    qsizetype columns = 0;
    for (const auto &row : table.rows)
        columns = std::max(columns, row.cells.size());
    if (columns == 0)
        return {};
    const double cell = std::max(40.0, std::min(width, 680.0) / double(columns));
    const double rowHeight = metrics.height() + 10;
    const double ratio = 2;
    QImage picture(QSize(int(cell * columns * ratio), int(rowHeight * table.rows.size() * ratio) + 2),
                   QImage::Format_ARGB32_Premultiplied);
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
            painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
            painter.setPen(ink);
            painter.drawText(box.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             metrics.elidedText(table.rows[r].cells[c].markdown, Qt::ElideRight, cell - 12));
        }
    }
    painter.end();
    picture.setText(QStringLiteral("Description"),
                    QStringLiteral("Table, %1 rows, %2 columns").arg(table.rows.size()).arg(columns));
    return picture;
}

std::optional<QImage> objectPicture(const MarkdownRichProjection::Object &object, const MarkdownWritingStyle &style,
                                    double width)
{
    using Kind = MarkdownRichContent::Kind;
    const double size = FontPoints::points(style.bodyFont);
    switch (object.kind) {
    case Kind::table: {
        const QList<MarkdownRichContent::Table> tables = MarkdownRichContent::tables(object.source);
        if (tables.isEmpty())
            return std::nullopt;
        QImage picture = tablePicture(tables.first(), style.bodyFont, style.textColor, width);
        return picture.isNull() ? std::nullopt : std::optional(picture);
    }
    case Kind::equation: {
        const QList<MarkdownMathSyntax::Span> spans = MarkdownMathSyntax::spans(object.source);
        if (spans.isEmpty())
            return std::nullopt;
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
        if (lines.size() < 2)
            return std::nullopt;
        lines.removeFirst();
        if (lines.last().trimmed().startsWith(QStringLiteral("```")) || lines.last().trimmed().startsWith(u'~'))
            lines.removeLast();
        MermaidStyle mermaid;
        mermaid.ink = {style.textColor.redF(), style.textColor.greenF(), style.textColor.blueF(), 1};
        mermaid.secondary = {style.secondaryColor.redF(), style.secondaryColor.greenF(), style.secondaryColor.blueF(), 1};
        mermaid.page = {style.pageColor.redF(), style.pageColor.greenF(), style.pageColor.blueF(), 1};
        mermaid.accent = {style.accentColor.redF(), style.accentColor.greenF(), style.accentColor.blueF(), 1};
        mermaid.fontSize = std::max(11.0, size - 2);
        const std::optional<MermaidScene> scene = Mermaid::scene(lines.join(u'\n'), mermaid);
        if (!scene)
            return std::nullopt;
        QImage picture = scene->shownImage(mermaid, width, 2).bitmap;
        if (picture.isNull())
            return std::nullopt;
        if (width > 0 && picture.deviceIndependentSize().width() > width)
            picture.setDevicePixelRatio(picture.width() / width);
        picture.setText(QStringLiteral("Description"), QStringLiteral("Diagram: ") + Mermaid::kind(lines.join(u'\n')));
        return picture;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: varne-write FILE.md\n");
        return 2;
    }
    const QString path = arguments.at(1);
    // Read as the application reads documents; a file it cannot decode is never rewritten.
    std::expected<TolmDocument, QString> read = VarneWriteFile::read(path);
    if (!read) {
        std::fprintf(stderr, "varne-write: %s\n", qPrintable(read.error()));
        QMessageBox::critical(nullptr, QStringLiteral("varne-write"), read.error());
        return 1;
    }
    const QString text = read->text;

    QMainWindow window;
    window.setWindowTitle(path);
    auto *view = new MarkdownWritingView(writingStyle(), &window);
    window.setCentralWidget(view);
    view->setRichObjectAttachment([view](const MarkdownRichProjection::Object &object) {
        const double width = view->textView()->viewport()->width() - 2 * view->style().horizontalMargin;
        return objectPicture(object, view->style(), std::min(width, view->style().measure));
    });
    view->setText(text);

    VarneWriteFile file(path, std::move(*read), &window, [view] { return view->text(); });
    QObject::connect(&file, &VarneWriteFile::modifiedChanged, &window, [&window, path](bool modified) {
        window.setWindowTitle(modified ? path + QStringLiteral(" (edited)") : path);
    });
    view->onTextChange = [&file](const QString &) { file.noteEdited(); };

    // Wiki-link titles: the Markdown files of the file's folder.
    const QDir folder = QFileInfo(path).absoluteDir();
    // The notes product's list keys: Return continues a list item (or ends an empty one), Tab and
    // Shift+Tab indent it, Backspace at an item's start takes its marker away.
    view->onCommand = [view](WritingTextView::Command command) {
        const QString source = view->text();
        const TextRange selection = view->sourceSelectedRange();
        std::optional<EditorEdit> edit;
        switch (command) {
        case WritingTextView::Command::insertNewline: edit = ListEditing::newline(source, selection); break;
        case WritingTextView::Command::insertTab: edit = ListEditing::indent(source, selection, true); break;
        case WritingTextView::Command::insertBacktab: edit = ListEditing::indent(source, selection, false); break;
        case WritingTextView::Command::deleteBackward: edit = ListEditing::backspace(source, selection); break;
        default: break;
        }
        return edit && view->applySourceEdit(*edit);
    };
    view->setWikiCompletionProvider([folder](const QString &partial) {
        QStringList titles;
        for (const QFileInfo &file : folder.entryInfoList({QStringLiteral("*.md"), QStringLiteral("*.markdown")},
                                                          QDir::Files | QDir::Readable, QDir::Name)) {
            if (file.completeBaseName().startsWith(partial, Qt::CaseInsensitive))
                titles.append(file.completeBaseName());
        }
        return titles;
    });
    // Note links are the host's: this tool only names the file they lead to.
    view->onOpenLink = [&window, folder](const QUrl &url) {
        if (url.scheme() != u"varne")
            return false;
        const QString title = url.path().section(u'/', -1);
        const bool exists = QFileInfo::exists(folder.filePath(title + QStringLiteral(".md")));
        window.statusBar()->showMessage(exists ? QStringLiteral("Note: ") + title + QStringLiteral(".md")
                                               : QStringLiteral("No note named ") + title,
                                        4000);
        return true;
    };
    view->setOnHoverLink([&window](const std::optional<QUrl> &url, const QRectF &, qsizetype) {
        if (url)
            window.statusBar()->showMessage(url->toDisplayString());
        else
            window.statusBar()->clearMessage();
    });
    view->setOnFootnoteHover([&window, view](const std::optional<QString> &label, const QRectF &) {
        if (!label) {
            window.statusBar()->clearMessage();
            return;
        }
        // The note's first line, as written.
        const QString marker = QStringLiteral("[^") + *label + QStringLiteral("]:");
        const QString source = view->text();
        const qsizetype at = source.indexOf(marker);
        const QString note = at < 0 ? QStringLiteral("(no note yet)")
                                    : source.mid(at + marker.size()).section(u'\n', 0, 0).trimmed();
        window.statusBar()->showMessage(QStringLiteral("Footnote ") + *label + QStringLiteral(": ") + note);
    });

    QToolBar *bar = window.addToolBar(QStringLiteral("View"));
    auto toggle = [&](const QString &title, bool on, std::function<void(bool)> apply) {
        QAction *action = bar->addAction(title);
        action->setCheckable(true);
        action->setChecked(on);
        QObject::connect(action, &QAction::toggled, &window, apply);
        apply(on);
    };
    toggle(QStringLiteral("Objects"), true, [view](bool on) { view->setRichProjectionEnabled(on); });
    toggle(QStringLiteral("Typewriter"), false, [view](bool on) { view->setTypewriterMode(on); });
    toggle(QStringLiteral("Book paragraphs"), false, [view](bool on) {
        MarkdownWritingStyle style = view->style();
        style.bookParagraphs = on;
        view->setStyle(style);
    });
    // Return and Backspace follow the prose paragraph rules (lists continue, a Return splits the paragraph).
    toggle(QStringLiteral("Paragraph rule"), true, [view](bool on) {
        view->setParagraphRule(on ? std::optional(ParagraphEditing::Rule::prose) : std::nullopt);
    });

    QMenu *edit = window.menuBar()->addMenu(QStringLiteral("Edit"));
    WritingTextView *textView = view->textView();
    auto command = [&](QMenu *menu, const QString &title, QKeySequence::StandardKey key, std::function<void()> run) {
        QAction *action = menu->addAction(title);
        action->setShortcut(key); // the text view takes the keys itself; the menu shows them
        action->setShortcutContext(Qt::WidgetShortcut);
        QObject::connect(action, &QAction::triggered, &window, run);
    };
    command(edit, QStringLiteral("Undo"), QKeySequence::Undo, [textView] { textView->undoManager()->undo(); });
    command(edit, QStringLiteral("Redo"), QKeySequence::Redo, [textView] { textView->undoManager()->redo(); });
    edit->addSeparator();
    command(edit, QStringLiteral("Cut"), QKeySequence::Cut, [textView] { textView->cutSelection(); });
    command(edit, QStringLiteral("Copy"), QKeySequence::Copy, [textView] { textView->copySelection(); });
    command(edit, QStringLiteral("Paste"), QKeySequence::Paste, [textView] { textView->pasteFromClipboard(); });

    QAction *save = window.addAction(QStringLiteral("Save"));
    save->setShortcut(QKeySequence::Save);
    QObject::connect(save, &QAction::triggered, &window, [&] {
        if (const std::expected<void, QString> saved = file.save(); !saved) {
            window.statusBar()->showMessage(saved.error());
            return;
        }
        window.statusBar()->showMessage(QStringLiteral("Saved"), 2000);
    });

    window.resize(900, 700);
    window.show();
    view->focus();
    return app.exec();
}
