// varne-write: shows a Markdown file in one MarkdownWritingView, with switches for the object
// view, typewriter scrolling and book paragraphs; tables, equations and diagrams are drawn as
// pictures while the file stays Markdown. Ctrl+S writes the file back. "[[" offers the titles of
// the Markdown files beside it (Ctrl+Space offers them again); the status bar shows the link or
// footnote under a resting pointer; a click opens web and mail links with the desktop. The Edit
// menu copies the readable text with the Markdown behind it, which pastes back as that Markdown.

#include "WritingHost.h"

#include "VarneEditorKit/WritingView/MarkdownWritingView.h"
#include "VarneEditorKit/WritingView/WritingTextView.h"
#include "VarneEditorKit/WritingView/WritingUndoManager.h"

#include "VarneWriteFile.h"
#include "Tolm/Files/TolmWarningBar.h"

#include "Platform/CommandLineHelp.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    static const char usage[] = "usage: varne-write FILE.md   (a file named like an option: varne-write ./--help)\n";
    if (CommandLineHelp::asked(argc, argv))
        return CommandLineHelp::answer(usage);
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fputs(usage, stderr);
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
    auto *page = new QWidget(&window);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *view = new MarkdownWritingView(VarneWrite::style(), page);
    column->addWidget(view, 1);
    window.setCentralWidget(page);
    VarneWrite::host(view, QFileInfo(path).absoluteDir());
    view->setText(text);

    VarneWriteFile file(path, std::move(*read), &window, [view] { return view->text(); });
    // Another program's changes, as the application's windows take them: the bar under the text.
    column->addWidget(file.warningBar());
    file.replaceText = VarneWriteFile::replacingTextOf(view);
    file.say = [&window](const QString &message) { window.statusBar()->showMessage(message, 4000); };
    QObject::connect(&file, &VarneWriteFile::modifiedChanged, &window, [&window, path](bool modified) {
        window.setWindowTitle(modified ? path + QStringLiteral(" (edited)") : path);
    });
    view->onTextChange = [&file](const QString &) { file.noteEdited(); };

    // Wiki-link titles: the Markdown files of the file's folder.
    const QDir folder = QFileInfo(path).absoluteDir();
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

    // Bold and italic are the host's keys on the view; the menu shows them.
    QMenu *format = window.menuBar()->addMenu(QStringLiteral("Format"));
    format->addActions(view->actions());

    // The File menu comes first; closing asks about unsaved edits, and the last window's close quits.
    QMenu *fileMenu = new QMenu(QStringLiteral("&File"), &window);
    window.menuBar()->insertMenu(window.menuBar()->actions().value(0), fileMenu);
    QAction *save = fileMenu->addAction(QStringLiteral("&Save"));
    save->setShortcut(QKeySequence::Save);
    QObject::connect(save, &QAction::triggered, &window, [&] {
        if (const std::expected<void, QString> saved = file.save(); !saved) {
            window.statusBar()->showMessage(saved.error());
            return;
        }
        window.statusBar()->showMessage(QStringLiteral("Saved"), 2000);
    });
    fileMenu->addSeparator();
    QAction *close = fileMenu->addAction(QStringLiteral("&Close"));
    close->setShortcut(QKeySequence(QStringLiteral("Ctrl+W")));
    QObject::connect(close, &QAction::triggered, &window, &QWidget::close);
    QAction *quit = fileMenu->addAction(QStringLiteral("&Quit"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    QObject::connect(quit, &QAction::triggered, &window, &QWidget::close);

    // SIGTERM, SIGHUP and SIGINT ask nothing: the text goes to its file or aside, and the
    // program says where.
    file.endOnSignals([](int status) { QCoreApplication::exit(status); });

    window.resize(900, 700);
    window.show();
    view->focus();
    return app.exec();
}
