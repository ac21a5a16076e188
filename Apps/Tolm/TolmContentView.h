#pragma once
#include "Tolm/TolmCaret.h"
#include "Tolm/TolmFace.h"
#include "Tolm/TolmFileState.h"
#include "Tolm/TolmMeasure.h"
#include "Tolm/TolmTheme.h"
#include "VarneEditorKit/EditorViewMode.h"

#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>
#include <optional>

struct Notification;
class TolmDocumentObject;
class TolmEditor;
class TolmOutsideChanges;
class TolmTransientBar;
struct TolmEditorInputs;
class TolmWindowFrame;

// The root view of a document window. It reads the application's settings, composes the window
// (top row, page, warning bar, notice, formatting bar, status bar), shows the editor in every
// mode (invisible and deaf to keys in Read, under the reading view), receives the menus' window
// notifications for its own window only, counts the words of large texts in the background and
// shows short notices.
//
// Parts that later pieces of the window fill are slots: topRowSlot (title bar, focus row),
// readingViewSlot, findLayer, outlineLayer, warningBarSlot, formatBarSlot and statusBarSlot.
class TolmContentView : public QWidget
{
    Q_OBJECT
public:
    // The document file's condition, as its watcher reports it.
    using FileCondition = TolmFileState::Condition;

    // Delays of the view, shortened by tests.
    struct Timings
    {
        int noticeMs = 2500;
        int recountDelayMs = 300;
    };
    static Timings &timings();

    // Texts above this many UTF-8 bytes are counted off the main thread after the first count.
    static constexpr qsizetype largeFileBytes = 262144;

    explicit TolmContentView(TolmDocumentObject *document, QWidget *parent = nullptr);
    ~TolmContentView() override;

    TolmDocumentObject *document() const;
    QString filePath() const;

    // The mode from "tolm.mode" (exactly "write", "read" or "source", else write) and the file's
    // condition: a read-only file shows Read unless the setting says Source.
    static EditorViewMode modeFor(QStringView storedMode, FileCondition condition);
    EditorViewMode mode() const;
    TolmTheme theme() const;
    TolmFace writingFace() const;
    TolmFace readingFace() const;
    TolmMeasure measure() const;
    TolmCaret caret() const;
    double fontSize() const;

    FileCondition fileCondition() const { return m_condition; }
    // Follows the file state's condition.
    void setFileCondition(FileCondition condition);
    // The file's watcher, the warning bar and the handling of changes made on disk.
    TolmOutsideChanges *outsideChanges() const { return m_outsideChanges; }

    // Shows a notice for 2.5 s (a newer notice replaces it and owns the bar from then on).
    void say(const QString &message);
    std::optional<QString> transientNote() const { return m_transientNote; }
    bool isNoticeVisible() const;

    // Keeps largeFileWords current for texts over 262,144 UTF-8 bytes.
    void recountLargeFile(const QString &text);
    std::optional<qsizetype> largeFileWords() const { return m_largeFileWords; }

    // The opacity the window chrome follows: 1 in focus mode, else the chrome's.
    double windowChromeOpacity() const;

    // The view whose window identifies this window to the menus' notifications (the status
    // bar's appearance chip). Until it is set, window notifications are ignored.
    void setChipView(QWidget *view);
    QWidget *chipView() const { return m_chipView; }
    // Whether a window notification names this view's window.
    bool isForOwnWindow(const Notification &notification) const;

    bool outlineShowing() const { return m_outlineShowing; }
    bool isFocusing() const { return m_isFocusing; }
    bool findShowing() const { return m_findShowing; }
    bool findCanReplace() const { return m_findCanReplace; }
    std::optional<int> lastFindAction() const { return m_lastFindAction; }

    TolmEditor *editor() const { return m_editor; }
    QWidget *topRowSlot() const { return m_topRow; }
    QWidget *readingViewSlot() const { return m_readingSlot; }
    QWidget *findLayer() const { return m_findLayer; }
    QWidget *outlineLayer() const { return m_outlineLayer; }
    QWidget *warningBarSlot() const { return m_warningSlot; }
    QWidget *formatBarSlot() const { return m_formatBarSlot; }
    QWidget *statusBarSlot() const { return m_statusBar; }
    TolmWindowFrame *windowFrame() const { return m_windowFrame; }

signals:
    void modeApplied(EditorViewMode mode);
    // Focus mode and the goal popover arrive with the tool bar; until then the requests are
    // announced here.
    void focusToggleRequested();
    void goalPopoverRequested();
    void noticeChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void settingChanged(const QString &key);
    void applyMode();
    void applyLook();
    // What the editor is given: the settings, the document's file, the window's callbacks.
    TolmEditorInputs editorInputs() const;
    void applyComposition();
    void applyReplaceRule();
    void documentTextChanged(const QString &text);
    void editorEdited(const QString &text);
    // A whole text from outside (a reload) into the editor as one undoable edit.
    void replaceText(const QString &text, const QString &actionName);
    void filePathChanged(const QString &oldPath, const QString &newPath);
    void updateTitle();
    void onTyping();
    void toggleFocus();
    void openGoalPopover();
    void receiveToggleFind(const Notification &notification);

    QPointer<TolmDocumentObject> m_document;
    TolmEditor *m_editor = nullptr;
    QWidget *m_topRow = nullptr;
    QWidget *m_page = nullptr;
    QWidget *m_readingSlot = nullptr;
    QWidget *m_findLayer = nullptr;
    QWidget *m_outlineLayer = nullptr;
    QWidget *m_warningSlot = nullptr;
    TolmTransientBar *m_noticeBar = nullptr;
    TolmOutsideChanges *m_outsideChanges = nullptr;
    QWidget *m_formatBarSlot = nullptr;
    QWidget *m_statusBar = nullptr;
    QWidget *m_chipPlaceholder = nullptr;
    TolmWindowFrame *m_windowFrame = nullptr;

    QString m_lastPushed;
    QPointer<QWidget> m_chipView;
    FileCondition m_condition = FileCondition::fine;
    EditorViewMode m_appliedMode;
    bool m_appeared = false;
    bool m_outlineShowing = false;
    bool m_isFocusing = false;
    bool m_findShowing = false;
    bool m_findCanReplace = true;
    std::optional<int> m_lastFindAction;
    double m_chromeOpacity = 1.0;
    std::optional<QString> m_transientNote;
    std::optional<qsizetype> m_largeFileWords;
    int m_noteToken = 0;
    int m_countToken = 0;
};
