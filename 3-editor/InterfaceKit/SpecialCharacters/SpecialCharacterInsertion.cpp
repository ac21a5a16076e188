/*
 * Finds the focused editor of a window by walking from its focus widget up through the parents,
 * then inserts into it or reads its selection. Inserting, reading and the hidden-text test each
 * walk anew, so nothing about the editor is kept between calls. What does last is a guarded
 * pointer to the last active window that is no panel. Focus signals keep it current once watching
 * has started, and targetWindow prefers it to the active window.
 */
#include "InterfaceKit/SpecialCharacters/SpecialCharacterInsertion.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QWindow>

namespace SpecialCharacterInsertion {
namespace {

QPointer<QWidget> &lastMainWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// Skipping panels keeps the last document window on record while a palette has the focus.
void noteActive(QWidget *window)
{
    if (window && window->isWindow() && !isPanel(window))
        lastMainWindow() = window;
}

// What the walk from the focus widget found.
struct Responder
{
    // Set together with targetWidget: the interface is no QWidget, so the widget is kept beside it
    // for the input hint test.
    SpecialCharacterInsertionTarget *target = nullptr;
    QWidget *targetWidget = nullptr;
    QTextEdit *textEdit = nullptr;
    QPlainTextEdit *plainTextEdit = nullptr;
    QLineEdit *lineEdit = nullptr;
    QWidget *widget() const
    {
        if (targetWidget)
            return targetWidget;
        if (textEdit)
            return textEdit;
        if (plainTextEdit)
            return plainTextEdit;
        return lineEdit;
    }
};

Responder walk(QWidget *window)
{
    Responder found;
    if (!window)
        return found;
    // A window remembers its focus widget even while another window is active, which is how text
    // reaches the document while the palette has the keyboard. The nearest match wins, and at each
    // widget a custom target is tried before Qt's own types.
    for (QWidget *w = window->focusWidget(); w; w = w->parentWidget()) {
        if (auto *target = dynamic_cast<SpecialCharacterInsertionTarget *>(w)) {
            found.target = target;
            found.targetWidget = w;
            return found;
        }
        if ((found.textEdit = qobject_cast<QTextEdit *>(w)))
            return found;
        if ((found.plainTextEdit = qobject_cast<QPlainTextEdit *>(w)))
            return found;
        if ((found.lineEdit = qobject_cast<QLineEdit *>(w)))
            return found;
        if (w->isWindow())
            break;
    }
    return {};
}

bool hides(const Responder &responder)
{
    const QWidget *widget = responder.widget();
    if (!widget)
        return false;
    // Password, NoEcho and PasswordEchoOnEdit all count as hidden; the input hints below cover the
    // other kinds of editor.
    if (responder.lineEdit && responder.lineEdit->echoMode() != QLineEdit::Normal)
        return true;
    return widget->inputMethodHints() & (Qt::ImhHiddenText | Qt::ImhSensitiveData);
}

// QTextDocument separates blocks with U+2029; the text as written has line feeds there.
QString selectedDocumentText(const QTextCursor &cursor)
{
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

// A text edit of either kind: the text replaces the selection as one undo step.
template <typename Edit>
bool insertInto(Edit *edit, const QString &text)
{
    if (edit->isReadOnly())
        return false;
    QTextCursor cursor = edit->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    // textCursor() gave a copy, so it is handed back to leave the view's caret after the new text.
    edit->setTextCursor(cursor);
    return true;
}

}

bool isPanel(const QWidget *window)
{
    if (!window)
        return false;
    switch (window->windowType()) {
    case Qt::Tool:
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Drawer:
    case Qt::Sheet:
        return true;
    default:
        return false;
    }
}

void startWatching()
{
    static bool started = false;
    // Without an application the flag stays false, so a later call can still start the watching.
    if (started || !qApp)
        return;
    started = true;
    // The window already active sends no change signal, so it is noted here.
    noteActive(QApplication::activeWindow());
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget *, QWidget *now) {
        if (now)
            noteActive(now->window());
    });
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow *) {
        noteActive(QApplication::activeWindow());
    });
}

QWidget *mainWindow()
{
    startWatching();
    QWidget *window = lastMainWindow();
    // The record itself is kept, so a minimised window is found again once it is restored.
    if (!window || !window->isVisible() || window->isMinimized())
        return nullptr;
    return window;
}

QWidget *targetWindow(const QWidget *excluding)
{
    const auto usable = [&](QWidget *window) { return window && window != excluding && !isPanel(window); };
    if (QWidget *main = mainWindow(); usable(main))
        return main;
    if (QWidget *key = QApplication::activeWindow(); usable(key))
        return key;
    return nullptr;
}

bool insert(const QString &text, QWidget *window)
{
    const Responder responder = walk(window);
    if (responder.target)
        return responder.target->insertSpecialCharacters(text);
    if (responder.textEdit)
        return insertInto(responder.textEdit, text);
    if (responder.plainTextEdit)
        return insertInto(responder.plainTextEdit, text);
    if (responder.lineEdit) {
        if (responder.lineEdit->isReadOnly())
            return false;
        // Replaces any selected text. Being read-only stops the user's typing but not this call,
        // hence the test above.
        responder.lineEdit->insert(text);
        return true;
    }
    return false;
}

std::optional<QString> selectedText(QWidget *window)
{
    const Responder responder = walk(window);
    if (hides(responder))
        return std::nullopt;
    std::optional<QString> text;
    // Passed on as it is, even when empty, so callers test for an empty string too.
    if (responder.target)
        return responder.target->selectedTextForSpecialCharacters();
    if (responder.textEdit)
        text = selectedDocumentText(responder.textEdit->textCursor());
    else if (responder.plainTextEdit)
        text = selectedDocumentText(responder.plainTextEdit->textCursor());
    else if (responder.lineEdit)
        text = responder.lineEdit->selectedText();
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

bool hidesText(QWidget *window)
{
    return hides(walk(window));
}

}
