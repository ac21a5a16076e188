#pragma once
#include "UIComponents/FramelessWindowParts.h"
#include "VarneEditorKit/Focus/FocusChromeRow.h"

#include <QPointer>

class QLabel;
class TolmContentView;
class TolmDrawnButton;

// The one quiet row focus mode leaves at the top of the window, 46 points high: the word count
// (its tool tip gives the words added this session), a thin divider and the text-settings chip
// that opens the page panel for the focus settings, and at the trailing end the button that
// leaves focus. It fades while the writer types (see FocusChromeRow).
class TolmFocusBar : public FocusChromeRow
{
    Q_OBJECT
public:
    static constexpr int height = 46;

    explicit TolmFocusBar(TolmContentView *view);

    void refresh();
    QString wordText() const;
    QString wordToolTip() const;
    TolmDrawnButton *textSettingsChip() const { return m_chip; }
    TolmDrawnButton *exitButton() const { return m_exit; }

    // "1,234 words · +12 this session" (a minus sign when fewer words than at the start).
    static QString sessionToolTip(qint64 words, qint64 baseline);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<TolmContentView> m_view;
    OrvelKit::WindowMoveByDrag m_drag;
    QLabel *m_words = nullptr;
    QWidget *m_divider = nullptr;
    TolmDrawnButton *m_chip = nullptr;
    TolmDrawnButton *m_exit = nullptr;
};
