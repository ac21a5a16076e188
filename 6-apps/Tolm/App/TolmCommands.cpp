/*
 * Builds the menus as one flat list of rows, each with its menu path and the callbacks that run,
 * enable, tick or retitle it. The list is made once, on the first call of table(), so what changes
 * later (mode, focus, theme, recent files) has to be read inside the callbacks and not while
 * building. Text actions go to the text view, page actions to the active window's content view,
 * and preferences into UserDefaults. setting() reads those preferences back, with the fallbacks
 * listed in settings().
 */
#include "Tolm/App/TolmCommands.h"

#include "Tolm/Preferences/TolmCaret.h"
#include "Tolm/Window/TolmCrossfade.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/App/TolmExport.h"
#include "Tolm/App/TolmMenuBar.h"
#include "Tolm/Files/TolmOpenableTypes.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Preferences/TolmTheme.h"
#include "Tolm/Preferences/TolmType.h"
#include "Tolm/Settings/TolmSettingsView.h"
#include "Tolm/App/TolmUpdates.h"
#include "Tolm/App/TolmWelcome.h"

#include "VarneEditorKit/TextView/EditorCaretStyle.h"
#include "VarneEditorKit/TextView/EditorInsertItem.h"
#include "VarneEditorKit/Formatting/EditorMenuState.h"
#include "VarneEditorKit/Formatting/HighlightColourEditing.h"
#include "VarneEditorKit/Find/FindReplaceSession.h"
#include "MarkdownReading/ReadingText.h"

#include "VarneCore/Markdown/HighlightColour.h"

#include "Platform/MenuNotifications.h"
#include "Platform/NotificationCenter.h"
#include "Platform/Paths.h"
#include "Platform/UserDefaults.h"
#include "Themes/AccessibilitySettings.h"
#include "UIComponents/FramelessWindowParts.h"
#include "UIComponents/MainWindowChoice.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextDocument>

namespace TolmCommands {

namespace {

UserDefaults &defaults()
{
    return UserDefaults::standard();
}

// Each of these strings must also stand in settings(). For a key missing there setting() answers
// an invalid QVariant, which reads as false, 0 or an empty string.
const QString modeKey = QStringLiteral("tolm.mode");
const QString lineNumbersKey = QStringLiteral("tolm.lineNumbers");
const QString fontSizeKey = QStringLiteral("tolm.fontSize");
const QString formatBarKey = QStringLiteral("tolm.formatBar");
const QString syntaxKey = QStringLiteral("tolm.showMarkdownSyntax");

// A stored mode that is not recognised counts as Write, so it leaves the editing commands
// available.
bool isRead()
{
    return mode() == EditorViewMode::read;
}

bool notRead()
{
    return !isRead();
}

// Reads through setting(), so a key that was not stored yet flips from its fallback:
// tolm.fadeChrome falls back to true, and its first inversion stores false.
void invert(const QString &key)
{
    defaults().setValue(key, !setting(key).toBool());
}

// Null when no window is active and when the active one is of another kind, such as a dialog.
// Callers have to check.
TolmDocumentWindow *activeDocumentWindow()
{
    return qobject_cast<TolmDocumentWindow *>(QApplication::activeWindow());
}

// Takes a member function, so that one helper serves the focus, outline and writing goal rows.
// Without an active document window the command does nothing.
void onContent(void (TolmContentView::*toggle)())
{
    if (TolmContentView *view = activeContentView())
        (view->*toggle)();
}

// std::nullopt stands for the plain Find command; the other callers pass an action of
// FindReplaceSession.
void find(std::optional<int> action)
{
    if (TolmContentView *view = activeContentView())
        view->toggleFind(action);
}

// The focus widget of the active window when it edits text.
QWidget *focusedText()
{
    QWidget *window = QApplication::activeWindow();
    // What counts is the widget that keysFrom answers, which need not be the one holding the
    // focus. A null result passes through the casts below and ends as null.
    QWidget *focus = window ? TolmMenuBar::keysFrom(window->focusWidget()) : nullptr;
    if (qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QLineEdit *>(focus))
        return focus;
    return nullptr;
}

// A text of the Read mode page with the keyboard focus: Copy copies from it too.
ReadingText *focusedReadingText()
{
    QWidget *window = QApplication::activeWindow();
    return qobject_cast<ReadingText *>(window ? window->focusWidget() : nullptr);
}

// The two multi-line editors keep their undo history in the document, a line edit keeps its own,
// hence the separate branches. A read-only text offers neither undo nor redo, even when its
// history holds steps.
bool canUndo(bool redo)
{
    QWidget *focus = focusedText();
    if (auto *edit = qobject_cast<QTextEdit *>(focus))
        return !edit->isReadOnly() && (redo ? edit->document()->isRedoAvailable() : edit->document()->isUndoAvailable());
    if (auto *edit = qobject_cast<QPlainTextEdit *>(focus))
        return !edit->isReadOnly() && (redo ? edit->document()->isRedoAvailable() : edit->document()->isUndoAvailable());
    if (auto *edit = qobject_cast<QLineEdit *>(focus))
        return !edit->isReadOnly() && (redo ? edit->isRedoAvailable() : edit->isUndoAvailable());
    return false;
}

QString undoTitle(bool redo)
{
    const QString verb = redo ? QStringLiteral("Redo") : QStringLiteral("Undo");
    // Only a TolmTextView names its steps. A step named "Paste" gives "Undo Paste"; in a line
    // edit, or with nothing to undo, the title stays the bare verb.
    if (auto *view = qobject_cast<TolmTextView *>(focusedText())) {
        const QString name = redo ? view->redoActionName() : view->undoActionName();
        if (!name.isEmpty() && canUndo(redo))
            return verb + u' ' + name;
    }
    return verb;
}

// Drops the answer of sendAction. A command that needs to know whether a text view took the
// action, as Copy as Markdown does, calls sendAction itself.
void send(TolmTextAction action, const TolmTextActionArgument &argument = {})
{
    TolmTextView::sendAction(action, argument);
}

// The page text is tried first and copies by itself; any other focus goes through the text action.
// The notification follows in both cases, after the copy, so a listener finds the copying already
// requested.
void copyFromFocus()
{
    if (ReadingText *reading = focusedReadingText())
        reading->copy();
    else
        send(TolmTextAction::copy);
    // A copy from the Read mode page is upgraded to the Markdown behind it.
    NotificationCenter::defaultCenter().post(MenuNotifications::didSendCopy);
}

void openDocuments()
{
    // The front document's folder is where the writer most likely wants to be.
    QString folder;
    // An untitled document has no folder to offer, and neither has a window of another kind:
    // folder then stays empty.
    if (TolmDocumentWindow *window = activeDocumentWindow();
        window && window->document() && !window->document()->isUntitled())
        folder = Paths::deletingLastPathComponent(window->document()->filePath());
    TolmOpenableTypes::showOpenPanel(
        [](const QString &path) { TolmDocumentController::shared().openDocumentPresentingErrors(path); }, folder);
}

// The recent documents whose files are still there, each by its name (with its folder's where
// two share a name), then Clear Menu.
QList<TolmCommand> recentEntries()
{
    TolmDocumentController &controller = TolmDocumentController::shared();
    QStringList paths;
    // Files that are gone are left out of this list but not removed from the controller's, so a
    // document on a drive that comes back shows up again.
    for (const QString &path : controller.recentDocumentPaths())
        if (QFileInfo::exists(path))
            paths.append(path);
    // Runs parallel to paths: names[i] belongs to paths[i]. The names are gathered first because
    // the loop below has to count duplicates over the whole list.
    QStringList names;
    for (const QString &path : std::as_const(paths))
        names.append(Paths::lastPathComponent(path));
    QList<TolmCommand> entries;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        TolmCommand entry;
        // The document entries share this id, so it does not tell them apart. They are not part of
        // table() either, and command() does not find them.
        entry.id = QStringLiteral("file.openRecent.item");
        entry.title = names[i];
        // With /work/notes.md and /home/notes.md both listed, the titles become "notes.md — work"
        // and "notes.md — home"; a name that occurs once stays as it is.
        if (names.count(names[i]) > 1)
            entry.title += QStringLiteral(" \u2014 ") + Paths::lastPathComponent(Paths::deletingLastPathComponent(paths[i]));
        // The path is copied into the callback, since the local list is gone by the time the entry
        // is chosen.
        entry.run = [path = paths[i]] { TolmDocumentController::shared().openDocumentPresentingErrors(path); };
        entries.append(std::move(entry));
    }
    // The separator divides the documents from Clear Menu; without documents it would stand at the
    // top with nothing above it.
    if (!entries.isEmpty()) {
        TolmCommand separator;
        separator.kind = TolmCommand::Kind::separator;
        entries.append(std::move(separator));
    }
    TolmCommand clear;
    clear.id = QStringLiteral("file.openRecent.clear");
    clear.title = QStringLiteral("Clear Menu");
    clear.run = [] { TolmDocumentController::shared().clearRecentDocuments(); };
    // Fixed when the entries are built, unlike the conditions in the table, which look again at
    // each call. A change shows once recentEntries runs again.
    clear.enabled = [empty = paths.isEmpty()] { return !empty; };
    entries.append(std::move(clear));
    return entries;
}

void about()
{
    QMessageBox::about(QApplication::activeWindow(), QStringLiteral("About Tolm"),
                       QStringLiteral("Tolm %1\nA calm place to write Markdown.").arg(QCoreApplication::applicationVersion()));
}

// The table, built once.
struct Builder
{
    // Rows in the order they were added. Nesting is expressed by the menu path alone: a row of a
    // submenu lies in this same list.
    QList<TolmCommand> items;

    // Appends a row and answers a reference to it, so the caller can set the rarer fields
    // (titleFor, alternateKeys, mnemonic, dot, runFromKey). The reference holds only until the
    // next append, which may move the list's storage; finish with it before adding another row.
    // Callers leave enabled or checked empty where a row has no such condition.
    TolmCommand &add(const QStringList &menu, const QString &id, const QString &title, const QKeySequence &key,
                     std::function<void()> run, std::function<bool()> enabled = {}, std::function<bool()> checked = {},
                     const QString &symbol = {})
    {
        TolmCommand command;
        command.menu = menu;
        command.id = id;
        command.title = title;
        command.key = key;
        command.run = std::move(run);
        command.enabled = std::move(enabled);
        command.checked = std::move(checked);
        command.symbol = symbol;
        items.append(std::move(command));
        return items.last();
    }
    void separator(const QStringList &menu)
    {
        TolmCommand command;
        command.kind = TolmCommand::Kind::separator;
        command.menu = menu;
        items.append(std::move(command));
    }
    // Adds the row that opens a submenu. The rows inside are added separately, under this menu
    // path with the submenu's title at its end: "More Headings" in Format holds rows under
    // {"Format", "More Headings"}. Keep the two spellings equal. As with add, the reference lasts
    // until the next append.
    TolmCommand &submenu(const QStringList &menu, const QString &id, const QString &title,
                         std::function<bool()> enabled = {}, const QString &symbol = {})
    {
        TolmCommand command;
        command.kind = TolmCommand::Kind::submenu;
        command.menu = menu;
        command.id = id;
        command.title = title;
        command.enabled = std::move(enabled);
        command.symbol = symbol;
        items.append(std::move(command));
        return items.last();
    }
};

QKeySequence keys(const char *text)
{
    return QKeySequence(QString::fromLatin1(text));
}

void fileMenu(Builder &b)
{
    const QStringList file{QStringLiteral("File")};
    b.add(file, QStringLiteral("file.new"), QStringLiteral("New"), keys("Ctrl+N"),
          [] { TolmDocumentController::shared().newDocument(); });
    b.add(file, QStringLiteral("file.open"), QStringLiteral("Open\u2026"), keys("Ctrl+O"), openDocuments);
    // The function itself is assigned, not its result, so the recent documents are gathered when
    // the submenu's entries are asked for and not once for the whole run.
    b.submenu(file, QStringLiteral("file.openRecent"), QStringLiteral("Open Recent")).entries = recentEntries;
    b.separator(file);
    // Works on whichever window is active, not on document windows alone. The window receives an
    // ordinary close request and may refuse it.
    b.add(file, QStringLiteral("file.close"), QStringLiteral("Close"), keys("Ctrl+W"), [] {
        if (QWidget *window = QApplication::activeWindow())
            window->close();
    }, [] { return QApplication::activeWindow() != nullptr; });
    // The enabled test looks at the window alone, so the action checks the document as well before
    // it uses it. Save As below follows the same pattern.
    b.add(file, QStringLiteral("file.save"), QStringLiteral("Save"), keys("Ctrl+S"), [] {
        if (TolmDocumentWindow *window = activeDocumentWindow(); window && window->document())
            window->document()->save();
    }, [] { return activeDocumentWindow() != nullptr; });
    b.add(file, QStringLiteral("file.saveAs"), QStringLiteral("Save As\u2026"), keys("Ctrl+Shift+S"), [] {
        if (TolmDocumentWindow *window = activeDocumentWindow(); window && window->document())
            window->document()->saveAsPrompting();
    }, [] { return activeDocumentWindow() != nullptr; });
    b.separator(file);
    b.add(file, QStringLiteral("file.exportPDF"), QStringLiteral("Export as PDF\u2026"), {},
          [] { TolmExport::exportPDF(); }, {}, {}, QStringLiteral("square.and.arrow.up"));
    b.add(file, QStringLiteral("file.exportHTML"), QStringLiteral("Export as HTML\u2026"), {},
          [] { TolmExport::exportHTML(); }, {}, {}, QStringLiteral("chevron.left.forwardslash.chevron.right"));
    b.separator(file);
    b.add(file, QStringLiteral("file.print"), QStringLiteral("Print\u2026"), keys("Ctrl+P"), [] { TolmExport::printFront(); },
          {}, {}, QStringLiteral("printer"));
    b.separator(file);
    // When closeAll answers false the program goes on running. Otherwise the quit is queued, so
    // this action returns to the event loop before the application begins to end.
    b.add(file, QStringLiteral("file.quit"), QStringLiteral("Quit"), keys("Ctrl+Q"),
          [] {
              // Every document is asked first; an untitled one may still be saved or kept open.
              if (TolmDocumentController::shared().closeAll())
                  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
          });
}

void editMenu(Builder &b)
{
    const QStringList edit{QStringLiteral("Edit")};
    // The fixed title stays plain; titleFor supplies the one with the step's name, worked out from
    // the focused text at each call.
    b.add(edit, QStringLiteral("edit.undo"), QStringLiteral("Undo"), keys("Ctrl+Z"), [] { send(TolmTextAction::undo); },
          [] { return canUndo(false); })
        .titleFor = [] { return undoTitle(false); };
    // items.last() is the row just added, so this must stay directly behind its add, before
    // another row or separator goes in.
    b.items.last().mnemonic = u'U';
    // The reference is used up before the separator below is appended, as that may invalidate it.
    TolmCommand &redo = b.add(edit, QStringLiteral("edit.redo"), QStringLiteral("Redo"), keys("Ctrl+Shift+Z"),
          [] { send(TolmTextAction::redo); }, [] { return canUndo(true); });
    redo.titleFor = [] { return undoTitle(true); };
    redo.alternateKeys = {keys("Ctrl+Y")};
    redo.mnemonic = u'R';
    b.separator(edit);
    // Looks up the focus at each call. Captures nothing, so a copy of it can serve as the
    // condition of several rows.
    const auto hasText = [] { return focusedText() != nullptr; };
    b.add(edit, QStringLiteral("edit.cut"), QStringLiteral("Cut"), keys("Ctrl+X"), [] { send(TolmTextAction::cut); }, hasText);
    // Copy has a wider condition than Cut and Paste: a text of the Read mode page can be copied
    // from but not changed.
    b.add(edit, QStringLiteral("edit.copy"), QStringLiteral("Copy"), keys("Ctrl+C"), copyFromFocus,
          [] { return focusedText() != nullptr || focusedReadingText() != nullptr; });
    b.add(edit, QStringLiteral("edit.paste"), QStringLiteral("Paste"), keys("Ctrl+V"),
          [] { send(TolmTextAction::paste); }, hasText);
    b.add(edit, QStringLiteral("edit.selectAll"), QStringLiteral("Select All"), keys("Ctrl+A"),
          [] { send(TolmTextAction::selectAll); }, hasText);
    b.separator(edit);
    // Calls sendAction directly because its answer decides whether the fallback is needed.
    b.add(edit, QStringLiteral("edit.copyAsMarkdown"), QStringLiteral("Copy as Markdown"), keys("Ctrl+Shift+C"), [] {
        if (TolmTextView::sendAction(TolmTextAction::copyAsMarkdown))
            return;
        // No text view took it (the find field has the focus): the front document's whole text.
        TolmDocumentWindow *documentWindow = activeDocumentWindow();
        // Without an active document window the clipboard keeps what it held.
        if (documentWindow && documentWindow->document())
            QApplication::clipboard()->setText(documentWindow->document()->text());
    });
    b.add(edit, QStringLiteral("edit.pasteAsMarkdown"), QStringLiteral("Paste as Markdown"), keys("Ctrl+Shift+V"),
          [] { send(TolmTextAction::pasteAsMarkdown); }, notRead);
    b.add(edit, QStringLiteral("edit.pasteAsTable"), QStringLiteral("Paste as Table"), {},
          [] { send(TolmTextAction::pasteAsTable); }, notRead);
    b.separator(edit);
    // Find carries no mode condition and so stays available in Read mode. Find and Replace below
    // is off there, since replacing changes the text.
    b.add(edit, QStringLiteral("edit.find"), QStringLiteral("Find"), keys("Ctrl+F"), [] { find(std::nullopt); }, {},
          {}, QStringLiteral("magnifyingglass"));
    b.add(edit, QStringLiteral("edit.findAndReplace"), QStringLiteral("Find and Replace"), keys("Ctrl+Alt+F"),
          [] { find(FindReplaceSession::showReplaceInterface); }, notRead, {}, QStringLiteral("text.magnifyingglass"));
    // F3 and Shift+F3 too, as elsewhere on this platform.
    b.add(edit, QStringLiteral("edit.findNext"), QStringLiteral("Find Next"), keys("Ctrl+G"),
          [] { find(FindReplaceSession::nextMatch); })
        .alternateKeys = {keys("F3")};
    b.add(edit, QStringLiteral("edit.findPrevious"), QStringLiteral("Find Previous"), keys("Ctrl+Shift+G"),
          [] { find(FindReplaceSession::previousMatch); })
        .alternateKeys = {keys("Shift+F3")};
    b.add(edit, QStringLiteral("edit.useSelectionForFind"), QStringLiteral("Use Selection for Find"), keys("Ctrl+E"),
          [] { find(FindReplaceSession::setSearchString); });
    b.separator(edit);
    b.add(edit, QStringLiteral("edit.settings"), QStringLiteral("Settings\u2026"), keys("Ctrl+,"),
          [] { TolmSettingsView::showWindow(); });
}

// One row for a block format. The id comes from the raw value, so headings and lists keep their
// ids if a title is reworded. The tick is read from the shared EditorMenuState at each call.
void blockButton(Builder &b, const QStringList &menu, BlockFormat format, const QKeySequence &key = {})
{
    b.add(menu, QStringLiteral("format.") + format.rawValue(), format.title(), key, [format] {
        send(TolmTextAction::setBlockFormat, format);
    }, notRead, [format] { return EditorMenuState::shared().isOn(format); });
}

void markButton(Builder &b, const QStringList &menu, const QString &title, const QString &symbol, const InlineMark &mark,
                const QKeySequence &key = {})
{
    // Worked out once, while building. A mark without a matching kind gives an empty value, and
    // the row then works but is not ticked.
    const std::optional<InlineFormattingKind> kind = InlineFormattingKind::fromMark(mark);
    // The id is made from the title in lower case without spaces: "Inline Code" gives
    // format.inlinecode. Rewording a title here therefore changes the id that command() looks for.
    b.add(menu, QStringLiteral("format.") + title.toLower().remove(u' '), title, key, [mark] {
        send(TolmTextAction::applyInlineMark, mark);
    }, notRead, [kind] { return kind && EditorMenuState::shared().isOn(*kind); }, symbol);
}

// May be empty. An empty optional differs from every pick it is compared with below, so no colour
// row is ticked then, not even the default one.
std::optional<HighlightPick> currentHighlightPick()
{
    return EditorMenuState::shared().highlight().pick();
}

void pickHighlight(const HighlightPick &pick)
{
    send(TolmTextAction::highlightColour, pick);
}

void formatMenu(Builder &b)
{
    const QStringList format{QStringLiteral("Format")};
    blockButton(b, format, BlockFormat::paragraph);
    blockButton(b, format, BlockFormat::heading1, keys("Ctrl+Alt+1"));
    blockButton(b, format, BlockFormat::heading2, keys("Ctrl+Alt+2"));
    blockButton(b, format, BlockFormat::heading3, keys("Ctrl+Alt+3"));
    // The submenu's own row goes in before its headings, and the headings carry the longer path of
    // the next line.
    b.submenu(format, QStringLiteral("format.moreHeadings"), QStringLiteral("More Headings"), notRead);
    const QStringList more{QStringLiteral("Format"), QStringLiteral("More Headings")};
    blockButton(b, more, BlockFormat::heading4);
    blockButton(b, more, BlockFormat::heading5);
    blockButton(b, more, BlockFormat::heading6);
    b.separator(format);
    blockButton(b, format, BlockFormat::bulletList, keys("Ctrl+Alt+U"));
    blockButton(b, format, BlockFormat::numberedList, keys("Ctrl+Alt+O"));
    blockButton(b, format, BlockFormat::task, keys("Ctrl+L"));
    blockButton(b, format, BlockFormat::quote, keys("Ctrl+Alt+'"));
    blockButton(b, format, BlockFormat::codeBlock, keys("Ctrl+Alt+C"));
    b.separator(format);
    markButton(b, format, QStringLiteral("Bold"), QStringLiteral("bold"), InlineMark::bold, keys("Ctrl+B"));
    markButton(b, format, QStringLiteral("Italic"), QStringLiteral("italic"), InlineMark::italic, keys("Ctrl+I"));
    markButton(b, format, QStringLiteral("Underline"), QStringLiteral("underline"), InlineMark::underline, keys("Ctrl+U"));
    markButton(b, format, QStringLiteral("Strikethrough"), QStringLiteral("strikethrough"), InlineMark::strikethrough);
    markButton(b, format, QStringLiteral("Highlight"), QStringLiteral("highlighter"), InlineMark::highlight);

    b.submenu(format, QStringLiteral("format.highlightColour"), QStringLiteral("Highlight Colour"), notRead);
    const QStringList colours{QStringLiteral("Format"), QStringLiteral("Highlight Colour")};
    // The pick with no colour stands for the default highlight. The title is left empty here
    // because titleFor supplies it at each call.
    b.add(colours, QStringLiteral("highlight.default"), {}, {}, [] { pickHighlight(HighlightPick::colour(std::nullopt)); },
          {}, [] { return currentHighlightPick() == HighlightPick::colour(std::nullopt); })
        .titleFor = [] { return HighlightColourEditing::defaultTitle(); };
    // Has to come before the separator, which would otherwise be the last item and receive the
    // mnemonic.
    b.items.last().mnemonic = u'D';
    b.separator(colours);
    for (HighlightColour colour : {HighlightColour::red, HighlightColour::orange, HighlightColour::yellow,
                                   HighlightColour::green, HighlightColour::blue, HighlightColour::purple}) {
        // The colour is copied into both callbacks, as the loop variable ends with its round. The
        // dot is computed once while building, whereas the tick is looked up each time.
        b.add(colours, QStringLiteral("highlight.") + colour.rawValue(), colour.label(), {},
              [colour] { pickHighlight(HighlightPick::colour(colour)); }, {},
              [colour] { return currentHighlightPick() == HighlightPick::colour(colour); })
            .dot = HighlightColourEditing::swatchColour(colour, QColor());
    }
    b.separator(colours);
    // Enabled for every highlight state except none, so there is something to remove.
    b.add(colours, QStringLiteral("highlight.remove"), QStringLiteral("Remove Highlight"), {},
          [] { pickHighlight(HighlightPick::remove()); },
          [] { return EditorMenuState::shared().highlight().kind != HighlightColourCommand::State::Kind::none; });

    markButton(b, format, QStringLiteral("Inline Code"), QStringLiteral("chevron.left.forwardslash.chevron.right"),
               InlineMark::code);
    b.separator(format);
    // Two ways in: a choice from the menu calls performMenuLineBreak without arguments, while a
    // key press goes through runFromKey and hands its event on.
    b.add(format, QStringLiteral("format.lineBreak"), QStringLiteral("Line Break"), keys("Shift+Return"),
          [] { TolmTextView::performMenuLineBreak(); }, notRead)
        .runFromKey = [](const QKeyEvent *event) { TolmTextView::performMenuLineBreak(nullptr, event); };
    b.add(format, QStringLiteral("format.clearFormatting"), QStringLiteral("Clear Formatting"), {},
          [] { send(TolmTextAction::clearFormatting); }, notRead);
    b.separator(format);

    b.submenu(format, QStringLiteral("format.table"), QStringLiteral("Table"), notRead);
    const QStringList table{QStringLiteral("Format"), QStringLiteral("Table")};
    b.add(table, QStringLiteral("table.format"), QStringLiteral("Format Table"), {},
          [] { send(TolmTextAction::formatTable); }, [] { return EditorMenuState::shared().isInATable(); });
    // A separator opens each group. The first one follows Format Table, so it too has a row above
    // it.
    for (const QList<MarkdownTableCommand> &group : MarkdownTableCommand::groups()) {
        b.separator(table);
        for (MarkdownTableCommand command : group) {
            // The loop gives a shortcut to one command alone; the others get an empty key
            // sequence, which means no shortcut.
            const QKeySequence key = command == MarkdownTableCommand::rowBelow ? keys("Ctrl+Return") : QKeySequence();
            b.add(table, QStringLiteral("table.") + command.rawValue(), command.title(), key, [command] {
                send(TolmTextAction::tableCommand, command);
            }, [command] { return EditorMenuState::shared().isEnabled(command); });
        }
    }
    b.add(format, QStringLiteral("format.hardWrap"), QStringLiteral("Hard Wrap Paragraph at 80 Columns"), {},
          [] { send(TolmTextAction::hardWrapParagraph); }, [] {
              // Wrapping is offered in Source, not in Read, and in Write only while the Markdown
              // syntax is shown. With the mode at Write and the syntax hidden, the row is
              // therefore off.
              switch (mode().value) {
              case EditorViewMode::source: return true;
              case EditorViewMode::read: return false;
              case EditorViewMode::write: return showMarkdownSyntax();
              }
              // Reached only by a mode value outside the three cases.
              return false;
          });
}

// The flag travels with the text so the receiver can tell a block from an inline insertion:
// callouts pass true, today's date false.
void insertTemplate(const QString &templ, bool isBlock)
{
    send(TolmTextAction::insertTemplate, TolmTemplateInsertion{templ, isBlock});
}

void insertMenu(Builder &b)
{
    const QStringList insert{QStringLiteral("Insert")};
    // Keeps a separator from opening the menu: separators go between groups, not before the first.
    bool first = true;
    for (const QList<EditorInsertItem> &group : EditorInsertItem::groups()) {
        if (!first)
            b.separator(insert);
        first = false;
        for (EditorInsertItem item : group) {
            // Items meant for a vault get no row in this menu.
            if (item.vaultOnly())
                continue;
            const QString id = QStringLiteral("insert.") + item.rawValue();
            // Items with an action, shortcut or submenu of their own have a case here; the others
            // fall to the default, which needs a template. A new item without either stays out of
            // the menu silently.
            switch (item.value()) {
            case EditorInsertItem::link:
                b.add(insert, id, item.title(), keys("Ctrl+K"), [] { send(TolmTextAction::insertLink); }, notRead, {},
                      item.symbol());
                break;
            case EditorInsertItem::imageOrFile:
                b.add(insert, id, item.title(), {}, [] { send(TolmTextAction::insertImageOrFile); }, notRead, {},
                      item.symbol());
                break;
            case EditorInsertItem::footnote:
                b.add(insert, id, item.title(), keys("Ctrl+Alt+N"), [] { send(TolmTextAction::footnote); }, notRead, {},
                      item.symbol());
                break;
            case EditorInsertItem::table:
                // A table is inserted as a block format and not through a template. The enumerator
                // is wrapped so that the argument has the type blockButton sends for the same
                // action.
                b.add(insert, id, item.title(), {},
                      [] { send(TolmTextAction::setBlockFormat, BlockFormat(BlockFormat::table)); }, notRead, {},
                      item.symbol());
                break;
            case EditorInsertItem::callout: {
                b.submenu(insert, id, item.title(), notRead, item.symbol());
                // Built from the same item title as the submenu row above, so the path and the
                // title cannot drift apart.
                const QStringList callouts{QStringLiteral("Insert"), item.title()};
                for (const auto &[raw, title] : calloutKinds()) {
                    // The kind's raw value is copied into the callback, and the template text is
                    // produced when the row is chosen.
                    b.add(callouts, QStringLiteral("callout.") + raw, title, {},
                          [raw] { insertTemplate(EditorInsertItem::calloutTemplate(raw), true); });
                }
                break;
            }
            case EditorInsertItem::todaysDate:
                // The template is asked for when the row is chosen. Taken while building, the date
                // would stay that of the day the table was made, even in a program left running
                // past midnight.
                b.add(insert, id, item.title(), {}, [] { insertTemplate(EditorInsertItem::todayTemplate(), false); },
                      notRead, {}, item.symbol());
                break;
            default:
                // An item with neither a row of its own nor a template gets no entry.
                if (const std::optional<QString> templ = item.insertionTemplate()) {
                    // Read while building, as is the template text, and both are copied into the
                    // callback. This suits templates that do not depend on the moment of
                    // insertion, unlike today's date above.
                    const bool block = item.isBlock();
                    b.add(insert, id, item.title(), {}, [templ = *templ, block] { insertTemplate(templ, block); },
                          notRead, {}, item.symbol());
                }
                break;
            }
        }
    }
}

// Choosing the mode that already shows does nothing, which avoids a crossfade and a write of the
// same value.
void switchModeIf(EditorViewMode target)
{
    if (mode() != target)
        switchMode(target.rawValue());
}

void viewMenu(Builder &b)
{
    const QStringList view{QStringLiteral("View")};
    // Each mode is listed once; the older toggle keys choose the same item and go back to Write
    // when the page already shows that mode.
    struct ModeItem {
        EditorViewMode target;
        const char *symbol;
        // Null where the mode has no toggle key. Write has none, as it is the mode the toggles go
        // back to.
        const char *toggleKey;
    };
    const ModeItem modes[] = {{EditorViewMode::write, "pencil.line", nullptr},
                              {EditorViewMode::read, "book", "Ctrl+Shift+R"},
                              {EditorViewMode::source, "chevron.left.forwardslash.chevron.right", "Ctrl+Alt+S"}};
    for (const ModeItem &item : modes) {
        const EditorViewMode target = item.target;
        const QKeySequence key(QStringLiteral("Ctrl+") + target.menuKey());
        TolmCommand &command = b.add(view, QStringLiteral("view.") + target.rawValue(), target.label(), key,
                                     [target] { switchModeIf(target); }, {},
                                     [target] { return mode() == target; },
                                     QString::fromLatin1(item.symbol));
        // Leaves Write without alternate keys and without a key handler of its own; its action is
        // enough.
        if (!item.toggleKey)
            continue;
        // command still refers to the row added in this round; the next append comes with the next
        // mode.
        command.alternateKeys = {keys(item.toggleKey)};
        command.runFromKey = [target, key](const QKeyEvent *event) {
            // Tells the toggle key from the main one. In Read mode Ctrl+Shift+R differs from the
            // main key and goes back to Write, while the main key leaves Read as it is. A missing
            // event counts as the main key.
            const bool toggle = event && QKeySequence(event->keyCombination()) != key;
            if (toggle && mode() == target)
                switchMode(QStringLiteral("write"));
            else
                switchModeIf(target);
        };
    }
    // Active in Write alone, the mode in which hidden syntax can be shown. The row has no fixed
    // title, since the words depend on the present state.
    b.add(view, QStringLiteral("view.markdownSyntax"), {}, keys("Ctrl+Alt+E"), [] { invert(syntaxKey); },
          [] { return mode() == EditorViewMode::write; }, {}, QStringLiteral("number"))
        .titleFor = [] {
            return showMarkdownSyntax() ? QStringLiteral("Hide Markdown Syntax") : QStringLiteral("Show Markdown Syntax");
        };
    b.items.last().mnemonic = u'M';
    b.add(view, QStringLiteral("view.formatBar"), {}, keys("Ctrl+Alt+B"), [] { invert(formatBarKey); }, notRead, {},
          QStringLiteral("textformat"))
        .titleFor = [] { return formatBar() ? QStringLiteral("Hide Formatting Bar") : QStringLiteral("Show Formatting Bar"); };
    b.items.last().mnemonic = u'B';
    b.separator(view);
    b.add(view, QStringLiteral("view.focus"), QStringLiteral("Focus"), keys("Ctrl+Shift+F"),
          [] { onContent(&TolmContentView::toggleFocus); }, notRead, {}, QStringLiteral("rays"));
    b.add(view, QStringLiteral("view.outline"), QStringLiteral("Outline\u2026"), keys("Ctrl+Shift+O"),
          [] { onContent(&TolmContentView::toggleOutline); }, {}, {}, QStringLiteral("list.bullet.indent"));
    b.add(view, QStringLiteral("view.writingGoal"), QStringLiteral("Writing Goal\u2026"), {},
          [] { onContent(&TolmContentView::openGoalPopover); }, notRead, {}, QStringLiteral("flag"));
    b.separator(view);
    // The size as limited to 13 to 32, against which both step rows compare. A stored 40 is held
    // as 32, so Bigger Text is enabled only if the next step differs from 32. A step that would
    // change nothing thus turns its row off.
    const auto held = [] { return std::clamp(fontSize(), 13.0, 32.0); };
    b.add(view, QStringLiteral("view.biggerText"), QStringLiteral("Bigger Text"), keys("Ctrl++"),
          [] { defaults().setValue(fontSizeKey, TolmType::step(fontSize(), 1)); },
          [held] { return TolmType::step(fontSize(), 1) != held(); }, {}, QStringLiteral("plus.magnifyingglass"))
        // Ctrl+Shift+= is Ctrl++ already: the keyboard offers a press of it as both, and one
        // action carrying both would make the press ambiguous and do nothing.
        .alternateKeys = {keys("Ctrl+=")};
    b.add(view, QStringLiteral("view.smallerText"), QStringLiteral("Smaller Text"), keys("Ctrl+-"),
          [] { defaults().setValue(fontSizeKey, TolmType::step(fontSize(), -1)); },
          [held] { return TolmType::step(fontSize(), -1) != held(); }, {}, QStringLiteral("minus.magnifyingglass"));
    // 15 is also the fallback for the font size in settings(). The two have to agree, or Actual
    // Size would no longer lead back to the size of a fresh start.
    b.add(view, QStringLiteral("view.actualSize"), QStringLiteral("Actual Size"), keys("Ctrl+0"),
          [] { defaults().setValue(fontSizeKey, 15.0); }, [] { return fontSize() != 15; }, {},
          QStringLiteral("1.magnifyingglass"));
    b.separator(view);
    b.add(view, QStringLiteral("view.lineNumbers"), {}, keys("Ctrl+Shift+L"), [] {
        // Inverts what is on screen and not the stored switch. In Write with the switch on, no
        // numbers show, so true is stored and the mode changes to Source. In Source with numbers
        // showing, false is stored and the mode stays.
        defaults().setValue(lineNumbersKey, !showingNumbers());
        // Reads back the value just stored, so it must follow the write above.
        if (lineNumbers())
            defaults().setValue(modeKey, QStringLiteral("source"));
    }, {}, {}, QStringLiteral("list.number"))
        .titleFor = [] { return showingNumbers() ? QStringLiteral("Hide Line Numbers") : QStringLiteral("Show Line Numbers"); };
    b.items.last().mnemonic = u'L';
    b.add(view, QStringLiteral("view.foldSection"), QStringLiteral("Fold Section"), keys("Ctrl+Alt+["),
          [] { send(TolmTextAction::foldSection); }, notRead, {}, QStringLiteral("rectangle.compress.vertical"));
    b.add(view, QStringLiteral("view.unfoldSection"), QStringLiteral("Unfold Section"), keys("Ctrl+Alt+]"),
          [] { send(TolmTextAction::unfoldSection); }, notRead, {}, QStringLiteral("rectangle.expand.vertical"));
    b.add(view, QStringLiteral("view.unfoldAll"), QStringLiteral("Unfold All"), keys("Ctrl+Alt+Shift+]"),
          [] { send(TolmTextAction::unfoldAll); }, notRead);
    b.separator(view);

    // Writing Options and its Caret submenu.
    b.submenu(view, QStringLiteral("view.writingOptions"), QStringLiteral("Writing Options"), {},
              QStringLiteral("slider.horizontal.3"));
    const QStringList options{QStringLiteral("View"), QStringLiteral("Writing Options")};
    // Adds a switch for one boolean setting. It borrows the builder and the path by reference,
    // which is fine as it runs only inside viewMenu; the callbacks it creates stay in the table
    // and so copy the key. The key has to be listed in settings(), or the tick would read as
    // false.
    auto toggle = [&b, &options](const QString &id, const QString &title, const QString &key, const QKeySequence &shortcut,
                                 std::function<bool()> enabled) {
        b.add(options, id, title, shortcut, [key] { invert(key); }, std::move(enabled),
              [key] { return setting(key).toBool(); });
    };
    toggle(QStringLiteral("options.dim"), QStringLiteral("Dim Other Sentences"), QStringLiteral("tolm.focusMode"), {},
           notRead);
    toggle(QStringLiteral("options.typewriter"), QStringLiteral("Typewriter Mode"), QStringLiteral("tolm.typewriterMode"),
           {}, notRead);
    toggle(QStringLiteral("options.bookParagraphs"), QStringLiteral("Book Paragraphs"),
           QStringLiteral("tolm.bookParagraphs"), {}, notRead);
    // No condition is passed, so this switch can be changed in any mode, unlike its neighbours.
    toggle(QStringLiteral("options.fadeChrome"), QStringLiteral("Fade chrome while writing"),
           QStringLiteral("tolm.fadeChrome"), keys("Ctrl+Shift+H"), {});
    b.separator(options);
    toggle(QStringLiteral("options.writingAids"), QStringLiteral("Writing Aids"), QStringLiteral("tolm.writingAids"),
           keys("Ctrl+Alt+Shift+D"), [] { return mode() == EditorViewMode::write; });
    b.submenu(options, QStringLiteral("options.caret"), QStringLiteral("Caret"));
    const QStringList caret{QStringLiteral("View"), QStringLiteral("Writing Options"), QStringLiteral("Caret")};
    // Adds one option of a group that shares a key. Since the key holds a single value, choosing
    // one option takes the tick from the others without further work. The shape with raw value
    // "bar" gets the id caret.shape.bar.
    auto choice = [&b, &caret](const QString &group, const QString &key, const QString &label, const QString &raw) {
        b.add(caret, QStringLiteral("caret.") + group + u'.' + raw, label, {}, [key, raw] { defaults().setValue(key, raw); },
              {}, [key, raw] { return setting(key).toString() == raw; });
    };
    // Inline pickers: a disabled heading and its options.
    auto heading = [&b, &caret](const QString &id, const QString &title) {
        // The action is empty and the condition false, so the heading can be read but not chosen.
        b.add(caret, id, title, {}, {}, [] { return false; });
    };
    heading(QStringLiteral("caret.shape"), QStringLiteral("Shape"));
    for (EditorCaretStyle::Shape shape : EditorCaretStyle::allShapes())
        choice(QStringLiteral("shape"), TolmCaret::shapeKey, EditorCaretStyle::label(shape), EditorCaretStyle::rawValue(shape));
    b.separator(caret);
    heading(QStringLiteral("caret.colour"), QStringLiteral("Colour"));
    // The theme offers five colours; each place shows the theme's colour there.
    for (int i = 0; i < 5; ++i) {
        // Looks up the colour at place i in the theme stored at that moment, so a change of theme
        // reaches the rows although the table is built once. When the theme has fewer colours the
        // answer is empty, and the callbacks below must allow for that.
        auto colourAt = [i]() -> std::optional<TolmCaret::Colour> {
            const QList<TolmCaret::Colour> choices = TolmCaret::Colour::choices(TolmTheme::stored(defaults()));
            return i < choices.size() ? std::optional(choices[i]) : std::nullopt;
        };
        // The id names the place and not the colour: the first row stays caret.colour.0 whichever
        // theme is in use. An empty place does nothing when chosen.
        b.add(caret, QStringLiteral("caret.colour.%1").arg(i), {}, {}, [colourAt] {
            if (const auto colour = colourAt())
                defaults().setValue(TolmCaret::colourKey, colour->rawValue());
        }, {}, [colourAt] {
            // Compares raw values, so the tick belongs to the colour that is stored and not to the
            // place it was chosen from.
            const auto colour = colourAt();
            return colour && setting(TolmCaret::colourKey).toString() == colour->rawValue();
        }).titleFor = [colourAt] {
            // A place without a colour gets an empty title.
            const auto colour = colourAt();
            return colour ? colour->label(TolmTheme::stored(defaults())) : QString();
        };
    }
    b.separator(caret);
    heading(QStringLiteral("caret.thickness"), QStringLiteral("Thickness"));
    for (EditorCaretStyle::Weight weight : EditorCaretStyle::allWeights())
        choice(QStringLiteral("weight"), TolmCaret::weightKey, EditorCaretStyle::label(weight),
               EditorCaretStyle::rawValue(weight));
    b.separator(caret);
    heading(QStringLiteral("caret.blink"), QStringLiteral("Blink"));
    for (EditorCaretStyle::Blink blink : EditorCaretStyle::allBlinks())
        choice(QStringLiteral("blink"), TolmCaret::blinkKey, EditorCaretStyle::label(blink), EditorCaretStyle::rawValue(blink));
}

void windowMenu(Builder &b)
{
    const QStringList window{QStringLiteral("Window")};
    // The window is looked up again when the command runs, because the condition may have been
    // asked earlier.
    b.add(window, QStringLiteral("window.minimize"), QStringLiteral("Minimize"), keys("Ctrl+M"), [] {
        if (QWidget *active = QApplication::activeWindow())
            active->showMinimized();
    }, [] { return QApplication::activeWindow() != nullptr; });
    b.add(window, QStringLiteral("window.zoom"), QStringLiteral("Zoom"), {}, [] {
        if (QWidget *active = QApplication::activeWindow())
            OrvelKit::toggleZoom(active);
    }, [] { return QApplication::activeWindow() != nullptr; });
    b.separator(window);
    b.add(window, QStringLiteral("window.main"), QStringLiteral("Tolm"), {}, showMainWindow);
}

void helpMenu(Builder &b)
{
    const QStringList help{QStringLiteral("Help")};
    b.add(help, QStringLiteral("help.about"), QStringLiteral("About Tolm"), {}, about);
    b.add(help, QStringLiteral("help.checkForUpdates"), QStringLiteral("Check for Updates\u2026"), {},
          [] { TolmUpdates::checkNowFromMenu(QApplication::activeWindow()); });
}

} // namespace

// The type of each fallback also decides how setting() reads the stored value. The font size must
// therefore stay 15.0: a plain 15 is an int and would be read as a string. A new preference needs
// its line here before setting() can answer it.
const QList<Setting> &settings()
{
    static const QList<Setting> all = {
        {QStringLiteral("tolm.mode"), QStringLiteral("write")},
        {QStringLiteral("tolm.lineNumbers"), true},
        {QStringLiteral("tolm.fadeChrome"), true},
        {QStringLiteral("tolm.fontSize"), 15.0},
        {QStringLiteral("tolm.focusMode"), false},
        {QStringLiteral("tolm.typewriterMode"), false},
        {QStringLiteral("tolm.caretShape"), QStringLiteral("bar")},
        {QStringLiteral("tolm.caretColour"), QStringLiteral("accent")},
        {QStringLiteral("tolm.theme"), QStringLiteral("paper")},
        {QStringLiteral("tolm.caretWeight"), QStringLiteral("thick")},
        {QStringLiteral("tolm.caretBlink"), QStringLiteral("standard")},
        {QStringLiteral("tolm.formatBar"), true},
        {QStringLiteral("tolm.showMarkdownSyntax"), false},
        {QStringLiteral("tolm.bookParagraphs"), false},
        {QStringLiteral("tolm.writingAids"), false},
    };
    return all;
}

// Searches the list for the key and reads the stored value in the fallback's type. A key that is
// not listed gives an invalid QVariant, whatever may be stored under it.
QVariant setting(const QString &key)
{
    for (const Setting &s : settings()) {
        if (s.key != key)
            continue;
        // A stored value of another type reads as the default.
        switch (s.fallback.typeId()) {
        case QMetaType::Bool: return defaults().boolValue(key, s.fallback.toBool());
        case QMetaType::Double: return defaults().doubleValue(key, s.fallback.toDouble());
        default: return defaults().stringValue(key, s.fallback.toString());
        }
    }
    return {};
}

// The raw text as stored, which may be a name that mode() does not know.
QString storedMode()
{
    return setting(modeKey).toString();
}

// Text that names no mode reads as Write; the stored text itself is left unchanged.
EditorViewMode mode()
{
    return EditorViewMode::fromRaw(storedMode()).value_or(EditorViewMode::write);
}

bool showMarkdownSyntax()
{
    return setting(syntaxKey).toBool();
}

bool formatBar()
{
    return setting(formatBarKey).toBool();
}

bool lineNumbers()
{
    return setting(lineNumbersKey).toBool();
}

double fontSize()
{
    return setting(fontSizeKey).toDouble();
}

// The switch alone is not enough: it falls back to true, yet in Write and Read this answers false.
// The menu row takes both its title and its next value from here.
bool showingNumbers()
{
    return mode() == EditorViewMode::source && lineNumbers();
}

// Null without an active document window, for instance while a dialog is in front.
TolmContentView *activeContentView()
{
    TolmDocumentWindow *window = activeDocumentWindow();
    return window ? window->contentView() : nullptr;
}

// The same choice TolmApp::reopen makes, so the menu row and a second start of the program follow
// one rule.
void showMainWindow()
{
    MainWindowChoice::showMainWindow(QApplication::topLevelWidgets(), [] { TolmWelcome::show(); });
}

// The new mode is stored inside the closure, which leaves the crossfade to decide when the page
// changes; the text is copied for it. The name is not checked here: an unknown one is stored as
// given and reads as Write in mode().
void switchMode(const QString &rawMode)
{
    TolmCrossfade::perform(TolmCrossfade::documentWindow(), TolmCrossfade::modeDuration, TolmCrossfade::modeKeepingTop,
                           AccessibilitySettings::reduceMotion(), [rawMode] { defaults().setValue(modeKey, rawMode); });
}

// Built on the first call and constant from then on, so references to the list and pointers to its
// rows stay valid until the program ends. The builder functions run in the order in which their
// menus appear in the list.
const QList<TolmCommand> &table()
{
    static const QList<TolmCommand> all = [] {
        Builder b;
        fileMenu(b);
        editMenu(b);
        formatMenu(b);
        insertMenu(b);
        viewMenu(b);
        windowMenu(b);
        helpMenu(b);
        return b.items;
    }();
    return all;
}

// Walks the list and answers the first row with this id, or null. Submenu rows are found too; the
// entries of Open Recent are not, as they are made on demand.
const TolmCommand *command(const QString &id)
{
    for (const TolmCommand &c : table())
        if (c.id == id)
            return &c;
    return nullptr;
}

// NativeText follows the platform's key names and the user's language, so the result is for
// display and not for storing.
QString shortcutText(const QKeySequence &key)
{
    return key.toString(QKeySequence::NativeText);
}

} // namespace TolmCommands
