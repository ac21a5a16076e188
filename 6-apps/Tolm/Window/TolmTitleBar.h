#pragma once
#include "UIComponents/FramelessWindowParts.h"
#include "Tolm/Preferences/TolmTheme.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class TolmContentView;
class TolmDrawnButton;
class TolmFadingOpacity;
class TolmFocusButton;
class TolmModeSwitch;

// The document window's drawn title bar, 46 points high: the window buttons at the leading end,
// the document's file name centred (a click opens a name field that names and first-saves an
// untitled document or renames the file), and the focus button and mode switch at the trailing
// end. Dragging it moves the window, a double click zooms it. It fades with the window chrome and
// comes back when the pointer enters it.
class TolmTitleBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int height = 46;

    explicit TolmTitleBar(TolmContentView *view);

    // The file name, or "Untitled.md" for an untitled document.
    QString displayName() const;
    // The name as drawn: with the mark of edits no save could write.
    QString shownName() const;
    bool isEditingTitle() const { return m_editing; }
    QLineEdit *nameField() const { return m_field; }
    TolmDrawnButton *nameButton() const { return m_name; }
    TolmFocusButton *focusButton() const { return m_focus; }
    TolmModeSwitch *modeSwitch() const { return m_modeSwitch; }

    // A click on the name: the field opens with the keyboard focus.
    void beginEditing();
    // Return, or the field losing the keyboard focus: names, first-saves or renames; failures
    // only beep. The field closes in every case.
    void commitRename();
    // Escape: closes the field, nothing is saved or renamed.
    void cancelEditing();

    // Follows the window's state: theme, name, focus mode, mode and file condition.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeName();
    void endEditing();

    QPointer<TolmContentView> m_view;
    QList<TolmDrawnButton *> m_windowButtons;
    TolmDrawnButton *m_name = nullptr;
    QLineEdit *m_field = nullptr;
    TolmFocusButton *m_focus = nullptr;
    TolmModeSwitch *m_modeSwitch = nullptr;
    TolmFadingOpacity *m_fading = nullptr;
    OrvelKit::WindowMoveByDrag m_drag;
    bool m_editing = false;
    bool m_committing = false;
    // Why the last commit kept the old name: shown as the name's tool tip until the next edit.
    QString m_refusal;
};
