#pragma once
#include "Tolm/Files/TolmDocument.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <expected>
#include <functional>

class QWidget;

// The file behind varne-write's window, on the application's document road: it is read in the
// encoding and line endings it has and written back the same way (an edit of one character
// changes only that character's bytes), a file that no Unicode encoding decodes is refused
// rather than rewritten, and the window asks before closing over unsaved edits.
class VarneWriteFile : public QObject
{
    Q_OBJECT
public:
    enum class CloseAnswer { save, dontSave, cancel };

    // The document at `path`; a missing file is a new, empty one. The failure is a sentence for
    // the writer that names the file and the reason.
    static std::expected<TolmDocument, QString> read(const QString &path);

    // Watches `window`'s closing; `currentText` gives the text the window holds (line feeds).
    VarneWriteFile(const QString &path, TolmDocument document, QWidget *window, std::function<QString()> currentText);
    ~VarneWriteFile() override;

    const QString &path() const { return m_path; }
    const TolmDocument &document() const { return m_document; }
    bool isModified() const { return m_modified; }
    // The window's text changed.
    void noteEdited();
    // Writes the window's text in the file's encoding and line endings; the reason on failure.
    std::expected<void, QString> save();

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
    TolmDocument m_document;
    QPointer<QWidget> m_window;
    std::function<QString()> m_currentText;
    bool m_modified = false;
};
