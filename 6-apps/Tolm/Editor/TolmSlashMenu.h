#pragma once
#include "Tolm/Editor/TolmSlashList.h"
#include "Tolm/Editor/TolmSlashState.h"
#include "Tolm/Preferences/TolmTheme.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>

class QWidget;

// The slash menu's floating panel: a frameless window that is never activated and grabs
// nothing (the text view keeps the keyboard and forwards Up, Down, Return, Tab and Escape to the
// state), hung 6 points below the caret with its left edge at the caret, above the parent window.
//
// The text view's part:
//   open / refresh: show(caretRectOnScreen, window, query, theme); the menu closes itself when
//                   nothing matches (isOpen() then answers false);
//   Up / Down:      state().move(-1) / state().move(1);
//   Return / Tab:   state().highlighted() -> TolmSlashCommand::acceptance(...), then close();
//   click on a row: state().onCommit (set it to the text view's accept);
//   Escape, space, mouse-down, focus loss: close();
//   a new theme while open: state().setTheme(theme) (the list recolours).
class TolmSlashMenu : public QObject
{
    Q_OBJECT

public:
    static constexpr int width = 264;
    static constexpr int rowHeight = 28;
    static constexpr int groupLabelHeight = 22;
    static constexpr int previewBarHeight = 28;
    static constexpr int maximumFilteredRows = 8;
    static constexpr int maximumGroupedHeight = 268;
    static constexpr int gapBelowCaret = 6;
    static constexpr int cornerRadius = 12;

    explicit TolmSlashMenu(QObject *parent = nullptr);
    ~TolmSlashMenu() override;

    // Present exactly while the menu is shown.
    QWidget *panel() const { return m_panel; }
    TolmSlashList *hosting() const { return m_hosting; }
    bool isOpen() const { return m_panel != nullptr; }
    TolmSlashState &state() { return m_state; }
    const TolmSlashState &state() const { return m_state; }

    // Filters by `query` and takes the theme; closes when nothing matches, else opens the panel
    // (or moves and resizes the open one) below `caretRectOnScreen` (global coordinates). The
    // position is not kept on the screen.
    void show(const QRectF &caretRectOnScreen, QWidget *parentWindow, const QString &query, TolmTheme theme);
    // Removes the panel; harmless when none is shown.
    void close();

    // The panel's visible card in global coordinates (the window also has room for its shadow).
    QRect cardGeometry() const;

    // The height of the list area (without the preview bar).
    static int listHeight(const TolmSlashState &state);
    // The group a command is shown under.
    static QString group(const TolmSlashCommand &command);

private:
    QPointer<QWidget> m_panel;
    QPointer<TolmSlashList> m_hosting;
    TolmSlashState m_state;
};
