#pragma once
#include "Tolm/Files/TolmDocument.h"
#include "Tolm/Files/TolmDocumentController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <expected>
#include <functional>
#include <memory>

class MarkdownWritingView;
class QWidget;
class TolmDocumentObject;
class TolmOutsideChanges;
class TolmWarningBar;

// The file behind varne-write's window, on the application's document road: it is read in the
// encoding and line endings it has and written back the same way (an edit of one character
// changes only that character's bytes), a file that no Unicode encoding decodes is refused
// rather than rewritten, and the window asks before closing over unsaved edits.
//
// It keeps the same open-file state as the application's windows: another program's version is
// taken over when the window has no edits of its own; when both changed, the other version is
// kept aside, the warning bar asks, and no save writes over it unasked.
class VarneWriteFile : public QObject
{
    Q_OBJECT
public:
    using CloseAnswer = TolmDocumentController::CloseAnswer;

    // The document at `path`; a missing file is a new, empty one. The failure is a sentence for
    // the writer that names the file and the reason.
    static std::expected<TolmDocument, QString> read(const QString &path);

    // Watches `window`'s closing; `currentText` gives the text the window holds (line feeds).
    VarneWriteFile(const QString &path, TolmDocument document, QWidget *window, std::function<QString()> currentText);
    ~VarneWriteFile() override;

    const QString &path() const { return m_path; }
    const TolmDocument &document() const;
    bool isModified() const;
    // The window's text changed.
    void noteEdited();
    // Writes the window's text in the file's encoding and line endings; the reason on failure
    // (a file another program changed since it was read is not written over).
    std::expected<void, QString> save();

    // From now on SIGTERM, SIGHUP and SIGINT ask nothing: the text goes to its file, or aside when
    // the file changed on disk or cannot be written (as the application's windows keep theirs),
    // what went where is printed on standard error, and `exit` gets the status (0 when the text
    // was kept). A window that no longer answers is kept from a thread of its own, which then ends
    // the process.
    void endOnSignals(std::function<void(int status)> exit);

    // The bar that asks about another program's changes; the window places it.
    TolmWarningBar *warningBar() const;
    TolmOutsideChanges *outsideChanges() const { return m_outside; }
    TolmDocumentObject *documentObject() const { return m_object.get(); }

    // Replaces the window's whole text as one undoable step (a reload); set by the window.
    std::function<void(const QString &text, const QString &actionName)> replaceText;
    // What replaceText does for a writing view: the change as one undoable step, the selection
    // kept at the same text.
    static std::function<void(const QString &, const QString &)> replacingTextOf(MarkdownWritingView *view);
    // Shows a short notice ("Reloaded"); set by the window.
    std::function<void(const QString &message)> say;

    // Asked when the window closes with unsaved edits; replaceable by tests. The default is a
    // Save / Don't Save / Cancel question over the window.
    std::function<CloseAnswer()> askToClose;
    // Tells the writer a save failed; replaceable by tests.
    std::function<void(const QString &message)> reportError;

signals:
    void modifiedChanged(bool modified);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setModified(bool modified);
    // Whether the window may close now (asking when there are unsaved edits).
    bool mayClose();

    QString m_path;
    QPointer<QWidget> m_window;
    std::function<QString()> m_currentText;
    std::unique_ptr<TolmDocumentObject> m_object;
    TolmOutsideChanges *m_outside = nullptr;
    bool m_modified = false;
};
