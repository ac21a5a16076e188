/*
 * Shows the caret paragraph's style as a text label and offers the styles in a menu. Changes of
 * the state's block arrive through follow(), which refreshes label and enabled state together;
 * menu choices go back through the state's applyParagraphStyle without touching the label. The
 * menu is rebuilt at each opening, so its check mark comes from the block at that moment.
 */
#include "VarneEditorKit/Formatting/ParagraphStylePicker.h"

#include "VarneEditorKit/Formatting/EditorFormattingState.h"

#include "UIComponents/SymbolImage.h"

#include "Themes/PlatformFonts.h"

#include <QMenu>
#include <QPainter>

ParagraphStylePicker::ParagraphStylePicker(EditorFormattingState *state, QWidget *parent)
    : QToolButton(parent), m_state(state)
{
    setFont(PlatformFonts::systemFont(11));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setToolTip(tr("Paragraph and heading style"));
    setAccessibleName(tr("Paragraph style"));
    setTint(palette().color(QPalette::ButtonText));
    auto *menu = new QMenu(this);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        fillMenu(*menu, m_state);
    });
    setMenu(menu);
    if (state)
        connect(state, &EditorFormattingState::blockChanged, this, &ParagraphStylePicker::follow);
    // The signal reports only later changes, so the first label has to be read here.
    follow();
}

void ParagraphStylePicker::fillMenu(QMenu &menu, const EditorFormattingState *state)
{
    // The menu entries can outlive the state, so they hold a guarded pointer and do nothing once
    // it is gone. The callback is also looked up at the time of the choice, so one set after
    // filling still works.
    QPointer<const EditorFormattingState> source = state;
    fillMenu(menu, state ? state->block() : std::nullopt, [source](BlockFormat format) {
        if (source && source->applyParagraphStyle)
            source->applyParagraphStyle(format);
    });
}

QString ParagraphStylePicker::label(std::optional<BlockFormat> block)
{
    return block ? block->title() : BlockFormat(BlockFormat::paragraph).title();
}

// Code blocks and tables cannot be restyled from here. An unknown block leaves the picker enabled.
bool ParagraphStylePicker::isDisabledFor(std::optional<BlockFormat> block)
{
    return block && (*block == BlockFormat::codeBlock || *block == BlockFormat::table);
}

void ParagraphStylePicker::follow()
{
    const std::optional<BlockFormat> block = m_state ? m_state->block() : std::nullopt;
    m_block = block;
    setText(label(block));
    setAccessibleDescription(label(block));
    setEnabled(!isDisabledFor(block));
}

void ParagraphStylePicker::setTint(const QColor &tint)
{
    m_tint = tint;
    update();
}

// Draws only the text and does not call the base class, so no button frame or menu arrow appears.
// That also means the disabled look must be made here, by scaling the tint's opacity: 1.0 becomes
// 0.45.
void ParagraphStylePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor colour = m_tint;
    if (!isEnabled())
        colour.setAlphaF(colour.alphaF() * 0.45);
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

void ParagraphStylePicker::fillMenu(QMenu &menu, std::optional<BlockFormat> block,
                                    const std::function<void(BlockFormat)> &apply)
{
    // An unknown block checks the body entry, matching label(). A known block that is not among
    // the paragraph styles checks none.
    const BlockFormat current = block.value_or(BlockFormat::paragraph);
    for (const BlockFormat style : BlockFormat::paragraphStyles()) {
        QAction *action = menu.addAction(style.title());
        if (style == current)
            action->setIcon(QIcon(SymbolImage::pixmap(QStringLiteral("checkmark"), 13,
                                                      menu.palette().color(QPalette::Text), 2)));
        QObject::connect(action, &QAction::triggered, &menu, [apply, style] {
            if (apply)
                apply(style);
        });
    }
}

// The width does not depend on the label, so neighbouring controls stay put when the style
// changes.
QSize ParagraphStylePicker::sizeHint() const
{
    return {labelWidth, QFontMetrics(font()).height() + 6};
}
