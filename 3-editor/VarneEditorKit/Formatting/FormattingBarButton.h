#pragma once

#include "VarneCore/Editing/InlineFormattingState.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>

// One icon button of the formatting bar: a symbol, a tooltip, an accessibility label (the title,
// never drawn) and whether its format is present on the selection. The symbol is drawn in `tint`
// when the format is off and in `accent` when it is on or mixed; the presence marks (chip and
// outline for on, bar for mixed) are drawn in `accent`. The whole 26 × 24 rectangle takes clicks.
class FormattingBarButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int width = 26;
    static constexpr int height = 24;
    static constexpr double symbolPoints = 13;

    // An invalid `accent` means the platform's accent colour (the palette's highlight).
    FormattingBarButton(const QString &symbol, const QString &title, const QString &help, FormattingPresence presence,
                        const QColor &tint, const QColor &accent, std::function<void()> action,
                        QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    FormattingPresence presence() const { return m_presence; }
    void setPresence(FormattingPresence presence);
    QColor tint() const { return m_tint; }
    QColor accent() const;
    // The colour the symbol is drawn in now.
    QColor symbolColour() const;
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override { return {width, height}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void nextCheckState() override {}

private:
    QString m_symbol;
    FormattingPresence m_presence;
    QColor m_tint;
    QColor m_accent;
    bool m_hovering = false;
};
