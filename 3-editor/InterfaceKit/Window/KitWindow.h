#pragma once
#include "Themes/Color.h"
#include "UIComponents/FramelessWindowParts.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <array>

class LiquidGlassView;
class QAction;
class QToolBar;

namespace OrvelKit {

enum class WindowButtonKind { close, miniaturize, zoom };

// One of the three window buttons the kit draws at the leading end of its title bar: a coloured
// disc that shows its glyph while the pointer is over the group.
class WindowButton : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(double shownAlpha READ shownAlpha WRITE setShownAlpha)
public:
    static constexpr int side = 14;

    WindowButton(WindowButtonKind kind, QWidget *parent);
    WindowButtonKind kind() const { return m_kind; }

    // The opacity the button is set to. An animated change sets it at once and lets the shown
    // opacity follow, so a reader always sees where the button is going.
    double alphaValue() const { return m_alpha; }
    void setAlphaValue(double alpha);
    double shownAlpha() const { return m_shownAlpha; }
    void setShownAlpha(double alpha);

    bool showsGlyph() const { return m_showsGlyph; }
    void setShowsGlyph(bool shows);

    QSize sizeHint() const override { return {side, side}; }

signals:
    // The button moved or changed size.
    void frameChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    WindowButtonKind m_kind;
    double m_alpha = 1;
    double m_shownAlpha = 1;
    bool m_showsGlyph = false;
};

enum class TitlebarSeparatorStyle { automatic, none, line };

// The kit window's title bar: a material at the back, the window buttons, the title and the
// toolbar. It lies over the top of the window and moves the window when dragged.
class TitlebarContainer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int standardHeight = 28;
    static constexpr int unifiedToolbarHeight = 52;
    static constexpr int buttonLeading = 8;
    static constexpr int buttonSpacing = 20;

    explicit TitlebarContainer(QWidget *parent);

    WindowButton *button(WindowButtonKind kind) const { return m_buttons[size_t(kind)]; }
    LiquidGlassView *material() const { return m_material; }
    // Puts the buttons back where the bar keeps them: centred in its height at the leading end.
    void layoutButtons();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    friend class KitWindow;
    WindowMoveByDrag m_drag;
    LiquidGlassView *m_material;
    QWidget *m_title;
    std::array<WindowButton *, 3> m_buttons{};
    QPointer<QToolBar> m_toolbar;
};

// A frameless window of the kit with a title bar it draws itself. The content view fills the
// window below the title bar, or the whole window under it with fullSizeContentView.
class KitWindow : public QWidget
{
    Q_OBJECT
public:
    enum StyleFlag {
        titled = 0x1,
        closable = 0x2,
        miniaturizable = 0x4,
        resizable = 0x8,
        fullSizeContentView = 0x10,
    };
    Q_DECLARE_FLAGS(StyleMask, StyleFlag)

    // The menu item that shows or hides the toolbar carries this in its "kitAction" property.
    static constexpr char toggleToolbarShownAction[] = "toggleToolbarShown";

    explicit KitWindow(StyleMask style = StyleMask(titled | closable | miniaturizable | resizable),
                       QWidget *parent = nullptr);

    StyleMask styleMask() const { return m_style; }
    void setStyleMask(StyleMask style);

    QWidget *contentView() const { return m_contentView; }
    // Replaces the content view; the old one is deleted.
    void setContentView(QWidget *view);
    TitlebarContainer *titlebarContainer() const { return m_titlebar; }
    // The window's own button of that kind; none when the window has no title bar.
    WindowButton *standardWindowButton(WindowButtonKind kind) const;

    bool isTitleVisible() const { return m_titleVisible; }
    void setTitleVisible(bool visible);
    bool titlebarAppearsTransparent() const { return m_titlebarTransparent; }
    void setTitlebarAppearsTransparent(bool transparent);
    TitlebarSeparatorStyle titlebarSeparatorStyle() const { return m_separator; }
    void setTitlebarSeparatorStyle(TitlebarSeparatorStyle style);
    bool isMovableByWindowBackground() const { return m_movableByBackground; }
    void setMovableByWindowBackground(bool movable) { m_movableByBackground = movable; }
    Color backgroundColor() const { return m_background; }
    void setBackgroundColor(const Color &colour);

    // The toolbar sits in the title bar, which grows to the unified height while one is shown.
    QToolBar *toolbar() const;
    void setToolbar(QToolBar *toolbar);
    bool isToolbarShown() const;
    virtual void toggleToolbarShown();
    // Whether a menu item of this window may be chosen now.
    virtual bool validateMenuItem(const QAction *item) const;
    // The window's "Hide Toolbar" / "Show Toolbar" item, for a host's View menu (the host gives
    // it its shortcut from its own table).
    QAction *toggleToolbarItem() const { return m_toggleToolbar; }

signals:
    void didResize();
    void didEnterFullScreen();
    void didExitFullScreen();
    void didChangeScreen();
    void didBecomeKey();
    void didDeminiaturize();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    WindowMoveByDrag m_drag;
    void layoutChildren();
    void refreshToolbarItem();

    StyleMask m_style;
    QWidget *m_contentView;
    TitlebarContainer *m_titlebar;
    QList<WindowResizeGrip *> m_grips;
    QAction *m_toggleToolbar;
    Color m_background;
    TitlebarSeparatorStyle m_separator = TitlebarSeparatorStyle::automatic;
    bool m_titleVisible = true;
    bool m_titlebarTransparent = false;
    bool m_movableByBackground = false;
    bool m_screenWatched = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(KitWindow::StyleMask)

}
