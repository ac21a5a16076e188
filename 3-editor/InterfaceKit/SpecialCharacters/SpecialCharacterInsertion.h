#pragma once
#include <QString>
#include <optional>

class QWidget;

// A widget that is not one of Qt's text views (a custom editor) takes palette insertions and
// gives its selection through this; the walk from the focus widget asks it first.
class SpecialCharacterInsertionTarget
{
public:
    virtual ~SpecialCharacterInsertionTarget() = default;
    virtual bool insertSpecialCharacters(const QString &text) = 0;
    virtual std::optional<QString> selectedTextForSpecialCharacters() const = 0;
};

// Finds the window the user writes in, inserts into its focused text view and reads its
// selection. Text views are QTextEdit, QPlainTextEdit and QLineEdit. Main thread only.
namespace SpecialCharacterInsertion {
// Tool windows, popups and other auxiliary windows never take insertions.
bool isPanel(const QWidget *window);
// The last window that was active and is no panel, while it is still shown: what the platform
// calls the main window. Watching starts on the first call into this namespace.
QWidget *mainWindow();
void startWatching();
// The main window, else the active window, unless it is `excluding` or a panel.
QWidget *targetWindow(const QWidget *excluding);
// Through the text view's own editing, as one undo step; false for a read-only view.
bool insert(const QString &text, QWidget *window);
// The selected text; none for a bare caret and for a view whose text is hidden or sensitive.
std::optional<QString> selectedText(QWidget *window);
// Whether the focused text view hides its text (a password field, or input hints that mark the
// text hidden or sensitive): what goes in there is not kept among the recents.
bool hidesText(QWidget *window);
}
