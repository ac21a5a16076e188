#pragma once
#include "Tolm/Preferences/TolmCaret.h"
#include "Tolm/Preferences/TolmFace.h"
#include "Tolm/Files/TolmFileState.h"
#include "Tolm/Preferences/TolmMeasure.h"
#include "Tolm/Window/TolmPagePopover.h"
#include "Tolm/Preferences/TolmTheme.h"
#include "VarneCore/Editing/WritingSprint.h"
#include "VarneEditorKit/TextView/EditorViewMode.h"
#include "WritingAids/WritingAidCategory.h"

#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>
#include <memory>
#include <optional>

class EditorFormattingState;
class TolmChrome;
class TolmDocumentObject;
class TolmEditor;
class TolmFindBar;
class TolmFormatBar;
class TolmFocusBar;
class TolmPagePanel;
class TolmStatusBar;
class TolmTitleBar;
class TolmWindowChrome;
class FindReplaceSession;
class FocusChromeFade;
class FocusWindowFit;
class TolmOutsideChanges;
class TolmTransientBar;
struct TolmEditorInputs;
struct TolmEditorServices;
class TolmJump;
class TolmOutlinePanel;
class TolmReadingView;
class TolmWindowFrame;

// The root view of a document window. It reads the application's settings, composes the window
// (top row, page, warning bar, notice, formatting bar, status bar), shows the editor in every
// mode (invisible and deaf to keys in Read, under the reading view), owns the find bar, outline,
// focus mode and goal popover the menus toggle, counts the words of large texts in the
// background and shows short notices.
//
// The window's other parts sit in slots: topRowSlot (title bar, focus row), readingViewSlot,
// findLayer, outlineLayer, warningBarSlot, formatBarSlot and statusBarSlot.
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

    // The editor is made with `services`.
    TolmContentView(TolmDocumentObject *document, const TolmEditorServices &services, QWidget *parent = nullptr);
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
    // The notice bar's text: the newest notice while it lasts, else the document's save trouble
    // (a failed save, a file found cut), which stays until a save goes through.
    QString shownNotice() const;
    bool isNoticeVisible() const;

    // Keeps largeFileWords current for texts over 262,144 UTF-8 bytes.
    void recountLargeFile(const QString &text);
    std::optional<qsizetype> largeFileWords() const { return m_largeFileWords; }

    // The chrome's fade while typing.
    TolmChrome *chrome() const { return m_chrome; }
    // The fade of focus mode's row (and the menu bar with it) while typing in focus mode.
    FocusChromeFade *focusChrome() const { return m_focusChrome; }
    // The window's one drop-down panel.
    TolmPagePanel *pagePanel() const { return m_pagePanel; }

    // The words of the text: the background count of a large text, else counted now.
    qint64 currentWordCount() const;
    // The document's word goal, stored per file.
    std::optional<qint64> goal() const { return m_goal; }
    void setGoal(std::optional<qint64> goal);
    std::optional<WritingSprint> sprint() const { return m_sprint; }
    // Minutes held to 1...180, a negative target becomes 0; the current count is the baseline.
    void startSprint(qint64 minutes, qint64 words);
    void endSprint();
    std::optional<QString> vimMode() const { return m_vimMode; }
    qint64 focusBaseline() const { return m_focusBaseline; }
    // The goal popover's anchor (the status bar's goal button), none without a goal.
    void setGoalAnchor(QWidget *anchor) { m_goalAnchor = anchor; }

    // Enters focus mode (not in Read or on a read-only file) or leaves it.
    void toggleFocus();
    // The column the window narrows to on entering focus mode: the measure's width in the
    // writing face at the font size (Source mode too), at most the focus width limit.
    double focusColumnWidth() const;
    // Opens or closes the goal popover at the goal button, else at the appearance chip.
    void openGoalPopover();
    // Shows or hides the outline beside the text.
    void toggleOutline();
    // The find bar: with no action shows or hides it, else performs that action
    // (FindReplaceSession's numbers).
    void toggleFind(std::optional<int> action = std::nullopt);

    // "tolm.mode" as stored (a read-only file does not change it).
    EditorViewMode storedMode() const;
    // Stores the mode for all windows, crossfading the window below its title bar; nothing
    // when it is the current mode.
    void storeMode(EditorViewMode mode);
    // Stores the theme, crossfading the whole window; nothing when it is the current theme.
    void storeTheme(TolmTheme theme);
    // The page panel's bindings: the window's settings, and in focus mode the focus settings.
    TolmPagePopover::Bindings pageBindings(bool focusMode) const;

    TolmTitleBar *titleBar() const { return m_titleBar; }
    TolmFocusBar *focusBar() const { return m_focusBar; }
    TolmStatusBar *statusBar() const { return m_statusBarView; }

    // The status bar's appearance chip, where the page panel and (without a goal button) the
    // goal popover open; set when the view is first shown.
    void setChipView(QWidget *view);
    QWidget *chipView() const { return m_chipView; }

    // The writing aids' latest readability figures (the status bar's word-count help).
    const std::optional<WritingAidReadability> &readability() const { return m_readability; }

    bool outlineShowing() const { return m_outlineShowing; }
    bool isFocusing() const { return m_isFocusing; }
    bool findShowing() const;
    // The window's find and replace state; the editor's text view is bound to it.
    FindReplaceSession *findSession() const { return m_findSession; }
    bool findCanReplace() const { return m_findCanReplace; }
    std::optional<int> lastFindAction() const { return m_lastFindAction; }

    TolmEditor *editor() const { return m_editor; }
    // The formatting under the caret, reported by the editor for the bars around it.
    EditorFormattingState *formattingState() const { return m_formattingState; }
    // Puts the window's menu bar right below the title bar; in focus mode it fades with the
    // focus row and comes back with it or with Alt.
    void setMenuBar(QWidget *menuBar);
    TolmJump *jump() const { return m_jump; }
    // The Read mode's page while Read is shown; none otherwise.
    TolmReadingView *readingView() const;
    TolmOutlinePanel *outlinePanel() const;
    QWidget *topRowSlot() const { return m_topRow; }
    QWidget *readingViewSlot() const { return m_readingSlot; }
    QWidget *findLayer() const { return m_findLayer; }
    // The find bar's host in the find layer; it shows once it holds the bar.
    TolmFindBar *findBar() const { return m_findBar; }
    QWidget *outlineLayer() const { return m_outlineLayer; }
    QWidget *warningBarSlot() const { return m_warningSlot; }
    QWidget *formatBarSlot() const { return m_formatBarSlot; }
    TolmFormatBar *formatBar() const { return m_formatBar; }
    QWidget *statusBarSlot() const { return m_statusBar; }
    TolmWindowFrame *windowFrame() const { return m_windowFrame; }

signals:
    void noticeChanged();
    // Focus mode, the goal, the sprint, the file's condition, the vim mode or the large-file
    // count changed: the bars follow.
    void chromeStateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void settingChanged(const QString &key);
    void applyMode();
    void applyLook();
    // What the editor is given: the settings, the document's file, the window's callbacks.
    TolmEditorInputs editorInputs() const;
    void applyComposition();
    // Tells the editor how much of its top the find panel covers.
    void coverTextUnderFind();
    void applyReplaceRule();
    // Every change of the document's text (the editor's edits, a reload): the reading view and
    // the large-file count follow.
    void documentTextChanged(const QString &text);
    void filePathChanged(const QString &oldPath, const QString &newPath);
    void updateTitle();
    void onTyping();
    void onPointerMoved();
    void applyTopRow();
    void applyReadingView();
    void applyOutline();

    QPointer<TolmDocumentObject> m_document;
    TolmEditor *m_editor = nullptr;
    EditorFormattingState *m_formattingState = nullptr;
    QWidget *m_topRow = nullptr;
    QWidget *m_page = nullptr;
    QWidget *m_readingSlot = nullptr;
    QWidget *m_findLayer = nullptr;
    FindReplaceSession *m_findSession = nullptr;
    std::unique_ptr<FocusWindowFit> m_focusFit;
    QWidget *m_outlineLayer = nullptr;
    QWidget *m_warningSlot = nullptr;
    TolmTransientBar *m_noticeBar = nullptr;
    TolmOutsideChanges *m_outsideChanges = nullptr;
    QWidget *m_formatBarSlot = nullptr;
    TolmFormatBar *m_formatBar = nullptr;
    QWidget *m_statusBar = nullptr;
    TolmStatusBar *m_statusBarView = nullptr;
    TolmTitleBar *m_titleBar = nullptr;
    TolmFocusBar *m_focusBar = nullptr;
    TolmFindBar *m_findBar = nullptr;
    TolmChrome *m_chrome = nullptr;
    FocusChromeFade *m_focusChrome = nullptr;
    TolmPagePanel *m_pagePanel = nullptr;
    TolmWindowChrome *m_windowChrome = nullptr;
    QPointer<QWidget> m_goalAnchor;
    std::optional<qint64> m_goal;
    std::optional<WritingSprint> m_sprint;
    std::optional<QString> m_vimMode;
    qint64 m_focusBaseline = 0;
    TolmWindowFrame *m_windowFrame = nullptr;
    TolmJump *m_jump = nullptr;
    QPointer<TolmReadingView> m_readingView;
    QPointer<TolmOutlinePanel> m_outlinePanel;

    QPointer<QWidget> m_chipView;
    FileCondition m_condition = FileCondition::fine;
    EditorViewMode m_appliedMode;
    bool m_appeared = false;
    bool m_outlineShowing = false;
    bool m_isFocusing = false;
    std::optional<WritingAidReadability> m_readability;
    bool m_findCanReplace = true;
    std::optional<int> m_lastFindAction;
    std::optional<QString> m_transientNote;
    std::optional<qsizetype> m_largeFileWords;
    int m_noteToken = 0;
    int m_countToken = 0;
    // The UTF-8 length of the text last counted (and its words, when known), with that text and
    // the editor's revision then, so a keystroke recounts only the stretch it changed.
    QString m_countedText;
    qsizetype m_countedBytes = 0;
    mutable std::optional<qsizetype> m_countedWords;
    // The words of a text counted whole before the counts follow it (the status bar's first look).
    mutable std::optional<std::pair<QString, qsizetype>> m_unfollowedCount;
    quint64 m_countedRevision = 0;
    bool m_counted = false;
};
