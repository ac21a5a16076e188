#pragma once
#include "Tolm/Controls/TolmBinding.h"
#include "Tolm/Preferences/TolmTheme.h"
#include "UIComponents/KeyboardAccess.h"
#include "VarneEditorKit/TextView/EditorViewMode.h"

#include <QWidget>
#include <optional>

class QVariantAnimation;

// The drawn Write / Read / Source switch: an accent pill under the chosen segment that springs
// to a new one, hover tints, a tool tip per segment; "Source" shows only while the mode is
// Source. A click writes the segment's mode into the binding (which decides what else happens).
// Tab reaches it; to the keyboard and assistive technology it is a group of radio buttons.
class TolmModeSwitch : public QWidget, public OrvelKit::SegmentedAccess
{
    Q_OBJECT
public:
    TolmModeSwitch(TolmBinding<EditorViewMode> mode, TolmTheme theme, bool enabled = true, QWidget *parent = nullptr);

    void setTheme(TolmTheme theme);
    void setSwitchEnabled(bool enabled);
    bool isSwitchEnabled() const { return m_enabled; }
    // Follows the bound mode (a change from elsewhere), moving the pill.
    void refresh();

    std::optional<EditorViewMode> hovered() const { return m_hovered; }
    // The segments shown, in order, with their rectangles.
    QList<std::pair<EditorViewMode, QRectF>> segments() const;
    // The pill's rectangle as drawn now.
    QRectF pill() const { return m_pill; }
    static QString toolTip(EditorViewMode mode);

    QSize sizeHint() const override;

    int segmentCount() const override { return int(segments().size()); }
    QString segmentTitle(int index) const override;
    QRectF segmentRect(int index) const override { return segments().value(index).second; }
    bool isSelected(int index) const override;

protected:
    void select(int index) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QRectF targetPill() const;
    std::optional<EditorViewMode> segmentAt(QPointF point) const;

    TolmBinding<EditorViewMode> m_mode;
    TolmTheme m_theme;
    bool m_enabled;
    std::optional<EditorViewMode> m_hovered;
    QRectF m_pill;
    QVariantAnimation *m_animation = nullptr;
};
