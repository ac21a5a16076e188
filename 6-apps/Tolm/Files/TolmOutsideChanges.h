#pragma once
#include "Tolm/Files/TolmFileState.h"
#include "Tolm/Preferences/TolmTheme.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>
#include "Platform/TextRange.h"
#include <functional>
#include <optional>

class TolmDocumentObject;
class TolmKeptTextsBar;
class TolmWarningBar;

// A document window's side of changes made on disk by other programs. It owns the window's
// file state and warning bar: on each fileChanged() of its own state it adopts the disk
// text when the writer has no edits (one undoable edit, a notice, and the document marked in
// step with the file), keeps the disk version aside as a "theirs" copy when both sides changed,
// and runs the warning bar's actions. Main thread.
class TolmOutsideChanges : public QObject
{
    Q_OBJECT
public:
    static inline const QString reloadedNotice = QStringLiteral("Changed on disk by another app. Reloaded.");
    static inline const QString reloadAction = QStringLiteral("Reload");

    // What the window lends.
    struct Window
    {
        std::function<QString()> currentText;
        // Replaces the editor's whole text as one undoable edit named `actionName`.
        std::function<void(const QString &text, const QString &actionName)> replaceText;
        std::function<void(const QString &message)> say;
        std::function<TolmTheme()> theme;
    };

    // The warning bar is made as a child of `barParent` (hidden while the file is fine).
    TolmOutsideChanges(TolmDocumentObject *document, Window window, QWidget *barParent, QObject *parent = nullptr);
    ~TolmOutsideChanges() override;

    TolmFileState &fileState() { return m_fileState; }
    TolmWarningBar *warningBar() const { return m_bar; }
    // The bar naming texts kept aside since the file was last saved, shown when the file opens.
    TolmKeptTextsBar *keptTextsBar() const { return m_keptBar; }
    // The disk version of the current conflict is kept aside and acknowledged.
    bool theirsKept() const { return m_theirsKept; }
    // The last Reload could not keep the writer's version aside and did nothing.
    bool reloadFailed() const { return m_reloadFailed; }

    // Watches the document's file (again, when it moved) with the window's text.
    void begin();
    // Redraws the bar in the current theme.
    void refresh();

    // The warning bar's actions.
    void reloadKeepingMineAside();
    void keepMine();
    void showOtherVersion();
    void saveAs();
    void unlock();
    // Keeps the writer's text aside now (a file that cannot be written) and shows where.
    void keepCopy();
    // An undo is about to take back a reload: the version it drops (another program's) is kept
    // aside as "theirs" first, as the file will soon hold the writer's text again.
    void reloadUndone();

    // Where a selection of `oldText` lands in `newText` after a reload: it stays at the same text,
    // mapped through the lines the two share (a line the other program left alone keeps the
    // caret's column), or next to the change where its line was rewritten.
    static TextRange carriedSelection(QStringView oldText, QStringView newText, TextRange selection);

    // The folder of all conflict copies: "other-versions" in the support folder.
    static std::optional<QString> conflictCopiesFolder();
    // Shows a file in the desktop's file manager, without waiting for it.
    static void revealInFileManager(const QString &path);

signals:
    // The writer asked to see a kept copy: whoever made the window shows it (revealInFileManager).
    void revealRequested(const QString &path);
    // The writer asked to open a text kept aside, in a window of its own.
    void keptTextOpenRequested(const QString &path);
    // Another program changed the file under the window: the current period of use is troubled
    // (the review rule's).
    void troubleNoted();

private:
    // Reads the file and decides: a silent reload, a question, or its new form adopted.
    void lookAtFile();
    void adopt(const QString &text);
    void adoptForm(const QByteArray &bytes);
    void markInSyncWithDisk(const QString &adoptedText);
    void keepTheirsAside();
    void conditionChanged(TolmFileState::Condition condition);
    QString filePath() const;
    QString currentText() const;

    QPointer<TolmDocumentObject> m_document;
    Window m_window;
    TolmFileState m_fileState;
    TolmWarningBar *m_bar = nullptr;
    TolmKeptTextsBar *m_keptBar = nullptr;
    // The file whose kept texts were looked for when it opened.
    QString m_keptLookedFor;
    bool m_theirsKept = false;
    // Where the other version of this conflict went and what it held, or why it was kept nowhere.
    QString m_theirsCopy;
    QByteArray m_theirsDigest;
    QString m_theirsFailure;
    bool m_reloadFailed = false;
};
