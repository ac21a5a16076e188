/*
 * Opens a popup holding a row of colour dots below the arrow and closes it again when the arrow is
 * triggered while the popup exists. The highlight state is read at each opening, so the ringed dot
 * and the Remove button are fixed for that popup's life.
 */
#include "VarneEditorKit/Formatting/HighlightColourArrow.h"

#include "VarneEditorKit/Formatting/EditorMenuState.h"
#include "VarneEditorKit/Formatting/HighlightColourDots.h"

#include "UIComponents/SymbolImage.h"

#include <QHBoxLayout>

HighlightColourArrow::HighlightColourArrow(const QColor &tint, std::function<void(const HighlightPick &)> pick,
                                           QWidget *parent)
    : QToolButton(parent), m_pick(std::move(pick))
{
    setFixedSize(14, 30);
    setIcon(QIcon(SymbolImage::pixmap(QStringLiteral("chevron.down"), 8, tint, 2)));
    setIconSize(QSize(8, 8));
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setToolTip(tr("Highlight Colour"));
    setAccessibleName(tr("Highlight Colour"));
    connect(this, &QToolButton::clicked, this, &HighlightColourArrow::toggle);
}

void HighlightColourArrow::toggle()
{
    // The guarded pointer turns null by itself once the closed popup is deleted, so no other code
    // has to reset it.
    if (m_dots) {
        m_dots->close();
        return;
    }
    const HighlightColourCommand::State state = EditorMenuState::shared().highlight();
    auto *popup = new QWidget(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setPalette(window()->palette());
    auto *layout = new QHBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    // The popup is closed before the pick is passed on, so the callback runs without the dots in
    // the way.
    QPointer<QWidget> self = popup;
    layout->addWidget(new HighlightColourDots(state.pick(), state.kind != HighlightColourCommand::State::Kind::none,
                                              [self, pick = m_pick](const HighlightPick &choice) {
                                                  if (self)
                                                      self->close();
                                                  if (pick)
                                                      pick(choice);
                                              },
                                              popup));
    popup->adjustSize();
    // Centres the popup under the arrow: for a 200-wide popup, its left edge lies 100 left of the
    // arrow's middle.
    const QPoint below = mapToGlobal(QPoint(width() / 2, height()));
    popup->move(below.x() - popup->width() / 2, below.y() + 4);
    m_dots = popup;
    popup->show();
}
