#pragma once
#include "Tolm/Preferences/TolmTheme.h"
#include "VarneCore/Editing/SelectionCount.h"
#include "VarneCore/Editing/WritingGoalProgress.h"
#include "VarneEditorKit/TextView/EditorViewMode.h"
#include "WritingAids/WritingAidCategory.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;
class QTimer;
class TolmAppearanceChip;
class TolmContentView;
class TolmDrawnButton;
class TolmFadingOpacity;

// The thin row along the bottom of a document window: vim mode, word count (or the selection's
// size), reading time, the word goal with its ring, the sprint clock, the block format under the
// caret and the dimming and typewriter switches that are on; at the trailing end "Read-only" and
// the appearance chip that opens the page panel. It recomputes its texts at most once per turn
// of the event loop, counting the words once per refresh, and never counts a large text itself:
// the window keeps that count in the background.
class TolmStatusBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 28;

    explicit TolmStatusBar(TolmContentView *view);

    // Recomputes now (normally deferred to the next turn of the event loop).
    void refresh();
    // How many times the texts were recomputed (each counts the words at most once).
    int refreshCount() const { return m_refreshes; }

    QString wordText() const;
    QString wordToolTip() const;
    // Empty when the item is not shown.
    QString readingText() const;
    QString readingToolTip() const;
    QString goalText() const;
    QString sprintText() const;
    QString sprintButtonTitle() const;
    QString blockText() const;
    QString modeText() const;
    bool showsReadOnly() const;
    TolmAppearanceChip *appearanceChip() const { return m_chip; }
    TolmDrawnButton *goalButton() const { return m_goalButton; }
    TolmDrawnButton *sprintButton() const { return m_sprintButton; }

    // "1 word", else the count in plain digits and " words".
    static QString wordLabel(qint64 words);
    // The word count's help without a selection: the readability summary while the writing aids
    // are on in Write and have figures, else nothing.
    static QString readabilityHelp(bool writingAids, EditorViewMode mode,
                                   const std::optional<WritingAidReadability> &readability);
    // The focus and typewriter label: none in Read.
    static std::optional<QString> modeLabel(bool reading, bool focusMode, bool typewriterMode);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleRefresh();
    void applyOpacity(bool animated);

    QPointer<TolmContentView> m_view;
    QHBoxLayout *m_row = nullptr;
    QLabel *m_vim = nullptr;
    QLabel *m_words = nullptr;
    QLabel *m_reading = nullptr;
    TolmDrawnButton *m_goalButton = nullptr;
    QLabel *m_sprint = nullptr;
    TolmDrawnButton *m_sprintButton = nullptr;
    QLabel *m_block = nullptr;
    QLabel *m_mode = nullptr;
    QLabel *m_readOnly = nullptr;
    TolmAppearanceChip *m_chip = nullptr;
    TolmFadingOpacity *m_fading = nullptr;
    QTimer *m_sprintClock = nullptr;
    std::optional<WritingGoalProgress> m_goalProgress;
    qint64 m_wordCount = 0;
    bool m_refreshPending = false;
    int m_refreshes = 0;
};
