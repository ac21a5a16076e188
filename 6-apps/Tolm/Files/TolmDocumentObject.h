#pragma once
#include "Tolm/Files/TolmDocument.h"
#include "Tolm/Files/TolmSessionEnd.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <expected>
#include <optional>

class TolmDocumentController;

// One open document: owns its TolmDocument value and what the window shows about it (file,
// type, display name, modification date, edited state), and saves it. Created by the document
// controller, which owns it and its window. Main thread.
class TolmDocumentObject : public QObject
{
    Q_OBJECT
public:
    enum class SaveResult { saved, cancelled, failed };

    // `diskBytes`: the file's bytes as read, the reference for changed-on-disk checks.
    TolmDocumentObject(TolmDocument document, const QString &filePath, const QString &fileType,
                       TolmDocumentController *controller, const QByteArray &diskBytes = {});
    ~TolmDocumentObject() override;

    const TolmDocument &document() const { return m_document; }
    const QString &text() const { return m_document.text; }
    // Replaces the text from outside the editor (line ends become line feeds); a different text
    // marks the document edited, starts the autosave delay and is announced by textReplaced,
    // which the editor showing the document takes whole.
    void setText(const QString &text);
    // The editor's text after one of its edits: it holds line feeds only (its document cannot
    // hold a carriage return) and differs from the last, so a keystroke reads none of it.
    void setEditedText(const QString &text);

    // Empty for an untitled document.
    const QString &filePath() const { return m_filePath; }
    bool isUntitled() const { return m_filePath.isEmpty(); }
    const QString &fileType() const { return m_fileType; }
    void setFileType(const QString &type);
    // The file's name, or the untitled name the controller gave.
    QString displayName() const;
    void setUntitledName(const QString &name);
    const QString &untitledName() const { return m_untitledName; }
    std::optional<QDateTime> fileModificationDate() const { return m_modified; }
    bool isEdited() const { return m_edited; }

    // Save: an untitled document asks where (then saves there); a titled one is written in
    // place, after asking when the file changed on disk since it was read or saved.
    SaveResult save();
    // Writes the document to `path`, which becomes its file.
    SaveResult saveAs(const QString &path);
    // Asks where (the save panel), then saves there.
    SaveResult saveAsPrompting();
    // The file was moved to `path` (a rename): the document follows it, nothing else changes.
    void moveToPath(const QString &path);
    // Writes an edited titled document in place without asking; skipped (false) when the file
    // changed on disk meanwhile, so another program's version is never overwritten unasked,
    // when the file is gone (only the writer's save brings it back), and while held. While held
    // the text is kept as a "yours" copy instead (one copy per question, replaced each time); an
    // untitled document's text is kept in the support folder's unsaved texts, or, when that cannot
    // take it, in the next place that works, which the saveTroubleNotice names (true when kept).
    bool autosave();
    // Edits already waiting are written within `ms` from now: steady typing never waits out a
    // longer wait that was set before.
    void limitLongestWait(int ms);
    // While a question about the file is open to the writer (a conflict, a deleted or locked
    // file) nothing but the writer's own save writes it, and closing asks.
    void setAutosaveHeld(bool held);
    // Where the untitled text is kept while the window is open, if anywhere yet.
    const QString &untitledCopy() const { return m_untitledCopy; }
    // Where the text is kept while held, if anywhere yet (the support folder, else a fallback
    // folder beside the document, …), and why it could be kept nowhere the last time it was tried.
    const QString &heldCopy() const { return m_heldCopy; }
    const QString &heldCopyFailure() const { return m_heldCopyFailure; }
    // Keeps the text aside now as the held copy (replaced each time); false when it could be
    // kept nowhere (heldCopyFailure says why).
    bool keepHeldText();
    // Where the text is kept while its own file cannot be written (a full or read-only disk),
    // as a conflict's text is; empty once a save goes through. It holds the text as of the last
    // failed write and is named at the next start until then.
    const QString &unwrittenCopy() const { return m_unwrittenCopy; }
    // The held copy (while held) or the unwritten copy of a titled document when it holds the
    // text as it is now; empty otherwise.
    QString titledTextCopy() const;
    // The window was saved or closed deliberately: its untitled copy has no more use.
    void discardUntitledCopy();
    // The window closed deliberately: the untitled copy goes, and nothing keeps the text at the
    // session's end any more.
    void noteClosed();
    // The session ends: the untitled copy stays for the next start, whatever happens to the window.
    void leaveUntitledCopy();
    // The document as its last complete edit left it, for keeping it at the session's end.
    TolmSessionEnd::Snapshot snapshot() const;
    bool isAutosaveHeld() const { return m_autosaveHeld; }
    // Whether an autosave is still to run on its own (its wait has not ended).
    bool isAutosaveDue() const { return m_autosave.isActive() || m_autosaveCap.isActive(); }
    // Whether the file holds other bytes than were last read, written or acknowledged here (a
    // file that cannot be read counts as changed: nothing is known of it).
    bool hasChangedOnDisk() const;
    // Why the file can no longer be read, when it is there but cannot be read; none otherwise.
    std::optional<QString> unreadableReason() const;
    // Why the last autosave could not write the file; empty once a save went through.
    const QString &autosaveFailure() const { return m_autosaveFailure; }
    // What the window keeps shown until a save goes through: the last failed save with the
    // system's reason, or, from opening, where the previous contents of a file that a save
    // never finished writing are kept, or where an untitled text is kept outside the support
    // folder. Empty when there is nothing to tell.
    const QString &saveTroubleNotice() const { return m_saveTroubleNotice; }
    // An error alert over the document's window.
    void presentError(const QString &message);
    // The last error told since the last save began (why it did not go through), if any.
    const QString &lastError() const { return m_lastError; }
    // What the window's title adds while edits wait that no save could write: " — Edited".
    QString unsavedMark() const;
    // The file now holds `bytes`, modified at `modified`, and the document knows it: saving no
    // longer counts the file as changed on disk. The edited state is left alone.
    void acknowledgeDiskVersion(const QByteArray &bytes, const QDateTime &modified);
    // The document no longer counts as edited (its text is what the file holds).
    void clearChangeCount();
    // The encoding and line endings later saves write (a file another program rewrote in
    // another form keeps that form).
    void setFileFormat(TextFileEncoding encoding, TolmDocument::LineEnding lineEnding,
                       const TolmDocument::MixedLines &mixedLines);

    // Whether the document may close now: an edited untitled document asks Save… / Don't Save /
    // Cancel; an edited titled one is saved in place first, unless its autosave is held, when
    // it asks too.
    bool canClose();

    // Where a file written in place has its old contents kept first (one folder per document,
    // as the conflict copies): "previous-versions" in the support folder.
    static std::optional<QString> previousVersionsFolder();
    // Writes `bytes` over the file at `path`. A file written in place (a locked folder, other hard
    // links, another owner) has its old contents kept aside first (named in `keptCopy`) and a
    // note of the write while it runs, so a crash half way is told at the next open. When the
    // support folder cannot take them, the old contents go to the next place that works (as at
    // the session's end) for as long as the file may be cut; only when none does, the write fails.
    static std::expected<void, QString> writeKeepingPrevious(const QString &path, const QByteArray &bytes,
                                                             const QDateTime &at,
                                                             std::optional<QString> *keptCopy = nullptr);

signals:
    // After every change of the text, the editor's edits included.
    void textChanged(const QString &text);
    // A text set from outside the editor (setText), before textChanged.
    void textReplaced(const QString &text);
    void editedChanged(bool edited);
    void filePathChanged(const QString &oldPath, const QString &newPath);
    void displayNameChanged(const QString &name);
    void fileTypeChanged(const QString &type);
    // Before every save and autosave encodes the text (the review rule counts saves by it).
    void aboutToWrite();
    void saved();
    // A save failed for a reason not shown before (`message`, the saveTroubleNotice, names the
    // document and the system's reason); retries follow without another signal until the
    // reason changes. An empty message: a save went through again. An untitled text kept outside
    // the support folder is told the same way, with where it is.
    void autosaveFailureChanged(const QString &message);
    // A failed write of the document's own could not put the file's old bytes back: the file
    // holds what it left, which the document now counts as the file's version (so the next
    // save writes over it) and the window is not to take for another program's change.
    void failedWriteLeftFile();
    // The writer's own save of a titled document is about to write in place.
    void aboutToSave();
    // An autosave found the file changed by another program, or gone from its path, before the
    // window looked at it (its notice late or gone astray, a folder above it renamed): the window
    // is to look now. The autosave is tried again.
    void diskChangeUnseen();
    // The held copy or the reason it could not be made changed.
    void heldCopyChanged();

private:
    bool write(const QString &path, bool reportErrors);
    void startAutosaveTimers();
    void noteAutosaveFailure(const QString &reason);
    // What the file at `path` holds now that it has `bytes`: its time and digest.
    void noteDiskState(const QString &path, const QByteArray &bytes);
    void setEdited(bool edited);
    void adoptText(QString text, bool fromOutside);
    bool keepUntitledText();
    // Keeps the text of a document whose file could not take it in its unwritten copy (made
    // when there is none): where, or why nowhere.
    std::expected<QString, QString> keepUnwrittenText();
    // A save went through: the unwritten copy is no longer the only place of the text.
    void dropUnwrittenCopy();
    void noteHeldCopy(const QString &path, const QString &failure);
    // Hands the current state to whoever may keep it from another thread.
    void publishSnapshot();

    TolmDocumentController *m_controller;
    TolmDocument m_document;
    QString m_filePath;
    QString m_fileType;
    QString m_untitledName;
    std::optional<QDateTime> m_modified;
    QByteArray m_diskDigest;
    bool m_edited = false;
    bool m_autosaveHeld = false;
    QString m_autosaveFailure;
    QString m_saveTroubleNotice;
    QString m_lastError;
    // The idle delay after the last edit; the longest wait after the first unsaved one (steady
    // typing); the slow retry after a failed autosave.
    QTimer m_autosave;
    QTimer m_autosaveCap;
    QTimer m_autosaveRetry;
    QString m_untitledCopy;
    QByteArray m_untitledCopyDigest;
    QString m_heldCopy;
    QString m_heldCopyFailure;
    QString m_unwrittenCopy;
    bool m_closed = false;
    std::shared_ptr<TolmSessionEnd::Published> m_published = TolmSessionEnd::publish();
};
