#pragma once
#include "Tolm/Preferences/TolmTheme.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QPropertyAnimation;

// A view that keeps the arrow cursor over itself, whatever lies beneath (the text cursor of the
// page), and holds the drop-down panel's content.
class TolmArrowCursorView : public QWidget
{
    Q_OBJECT
public:
    explicit TolmArrowCursorView(QWidget *parent = nullptr);
};

// Keeps the arrow cursor over `widget` and its children that set no cursor of their own.
void tolmArrowCursor(QWidget *widget);

// The card drawn around panel content: 218 points of content on a page-coloured rounded card
// (radius 9, soft shadow, 0.5-point ink border at 16 %), with 16 points of transparent margin:
// 250 points wide in all.
class TolmPanelCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr int contentWidth = 218;
    static constexpr int margin = 16;
    TolmPanelCard(TolmTheme theme, QWidget *content, QWidget *parent = nullptr);
    void setTheme(TolmTheme theme);
    TolmTheme theme() const { return m_theme; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TolmTheme m_theme;
};

QWidget *drawnPanelCard(TolmTheme theme, QWidget *content);

// The window's one drop-down panel: shows one content at a time next to the chip that
// opened it, as a frameless child of the window that fades in rising 4 points, and closes on a
// click anywhere outside it (the click still reaches its target), on Escape, or when asked.
class TolmPagePanel : public QObject
{
    Q_OBJECT
public:
    static constexpr int width = 250;

    explicit TolmPagePanel(QObject *parent = nullptr);
    ~TolmPagePanel() override;

    // Opens the content next to `anchor` when nothing is open, else closes what is open.
    void toggle(QWidget *anchor, const std::function<QWidget *()> &content);
    // Closes whatever is open and shows the content; nothing at all when the anchor is in no
    // window.
    void show(QWidget *anchor, const std::function<QWidget *()> &content);
    void close();

    bool isOpen() const { return m_panel != nullptr; }
    QWidget *panel() const { return m_panel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<TolmArrowCursorView> m_panel;
    // Where the keyboard was before the panel took it: it goes back there when the panel closes.
    QPointer<QWidget> m_returnFocus;
    bool m_monitoring = false;
};
