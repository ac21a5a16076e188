/*
 * Keeps one QMenu for the button's lifetime and refills it through the caller's callback whenever
 * it is about to show. The button measures itself with its own sizeHint().
 */
#include "VarneEditorKit/Formatting/FormattingOverflowMenu.h"

#include "UIComponents/SymbolImage.h"

#include "Themes/PlatformFonts.h"

#include <QMenu>

FormattingOverflowMenu::FormattingOverflowMenu(std::function<void(QMenu &)> content, double sideSpace,
                                               QWidget *parent)
    : QToolButton(parent), m_content(std::move(content)), m_sideSpace(sideSpace)
{
    setText(tr("Formatting"));
    setFont(PlatformFonts::systemFont(11));
    setIcon(QIcon(SymbolImage::pixmap(QStringLiteral("ellipsis.circle"), 13, palette().color(QPalette::ButtonText), 2)));
    setIconSize(QSize(13, 13));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setPopupMode(QToolButton::InstantPopup);
    setToolTip(tr("Formatting commands"));
    setAccessibleName(tr("Formatting"));
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0 %1px; background: transparent; }"
                                 "QToolButton::menu-indicator { image: none; width: 0; }")
                      .arg(qRound(m_sideSpace)));
    auto *menu = new QMenu(this);
    // Clearing first keeps a second opening from adding the same entries again below the old ones.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        fill(*menu);
    });
    setMenu(menu);
}

void FormattingOverflowMenu::fill(QMenu &menu) const
{
    if (m_content)
        m_content(menu);
}

// Sums icon (13), gap (4), title, both side spaces and 4 spare points: with the default side space
// of 6 the width is the title plus 33. The height never drops below 20.
QSize FormattingOverflowMenu::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int width = 13 + 4 + metrics.horizontalAdvance(text()) + 2 * qRound(m_sideSpace) + 4;
    return {width, std::max(20, metrics.height() + 6)};
}
