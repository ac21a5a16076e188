#pragma once
#include "InterfaceKit/Shared/ToolbarControls.h"

#include <QAbstractButton>

#include <functional>

namespace OrvelKit {

// A borderless 28 × 24 toolbar button showing a symbol, with a grey fill under the pointer and
// an accent look while active. The label is its tooltip.
class TbHoverButton : public QAbstractButton {
public:
    static constexpr QSize buttonSize{28, 24};
    static constexpr double cornerRadius = 4;
    static constexpr double symbolPointSize = 13;

    TbHoverButton(const QString &icon, const QString &label, bool isActive = false,
                  std::function<void()> action = [] {}, QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    QString label() const { return toolTip(); }
    bool isActive() const { return m_state.isActive; }
    void setActive(bool active);
    bool isHovering() const { return m_state.isHovering; }
    // What is behind the symbol (transparent when nothing) and the symbol's colour.
    QColor backgroundFill() const;
    QColor symbolColor() const;

    QSize sizeHint() const override { return buttonSize; }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_icon;
    std::function<void()> m_action;
    TbHoverButtonState m_state;
};

// A borderless toolbar button showing a short text, at least 24 × 24, with a grey fill under the
// pointer. The label is its tooltip.
class TbTextButton : public QAbstractButton {
public:
    static constexpr double minimumSide = 24;

    TbTextButton(const QString &text, const QString &label, std::function<void()> action = [] {},
                 QWidget *parent = nullptr);

    QString label() const { return toolTip(); }
    bool isHovering() const { return m_state.isHovering; }
    QColor backgroundFill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::function<void()> m_action;
    TbTextButtonState m_state;
};

}
