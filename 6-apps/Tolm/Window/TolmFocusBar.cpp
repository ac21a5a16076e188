/*
 * Builds the focus row's word count, divider, settings chip and exit button, and keeps them in
 * step with the view. The view's chrome signal and the document's text signal both lead to
 * refresh(), which reads the count, the baseline and the theme afresh and does nothing outside
 * focus mode. The two buttons draw themselves through painters that ask the view for its theme at
 * paint time, so they keep no colours of their own. The view is held in a QPointer, and the
 * handlers and painters check it before use.
 */
#include "Tolm/Window/TolmFocusBar.h"

#include "Themes/PlatformFonts.h"
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Controls/TolmDrawnButton.h"
#include "Tolm/Window/TolmPagePanel.h"
#include "Tolm/Window/TolmPagePopover.h"
#include "UIComponents/SymbolImage.h"
#include "VarneCore/Editing/WordCount.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

TolmFocusBar::TolmFocusBar(TolmContentView *view)
    : FocusChromeRow(new QWidget, new TolmDrawnButton, height, view), m_view(view)
{
    setObjectName(QStringLiteral("focusBar"));
    setCursor(Qt::ArrowCursor);
    auto *row = new QHBoxLayout(bar());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_words = new QLabel(this);
    m_words->setObjectName(QStringLiteral("focusWordCount"));
    QFont font = PlatformFonts::systemFont(12);
    m_words->setFont(font);
    row->addWidget(m_words);
    m_divider = new QWidget(this);
    m_divider->setFixedSize(1, 14);
    row->addWidget(m_divider);
    m_chip = new TolmDrawnButton(this);
    m_chip->setObjectName(QStringLiteral("textSettingsChip"));
    m_chip->setToolTip(QStringLiteral("Text settings, Dim others and Typewriter"));
    m_chip->setAccessibleName(QStringLiteral("Text settings"));
    const QFont chipFont = PlatformFonts::systemFont(12, QFont::DemiBold);
    // The width is the sum of what the painter below draws: 6 of margin, the text, a gap of 2, the
    // chevron of 8 and 6 of margin. Changing one side means changing the other.
    m_chip->setFixedHint(QSize(6 + QFontMetrics(chipFont).horizontalAdvance(QStringLiteral("Aa")) + 2 + 8 + 6, 26));
    // The font is captured by value so that the text is drawn in the same font that measured the
    // hint.
    m_chip->setPainter([this, chipFont](QPainter &p, const QRectF &r, const TolmDrawnButton &b) {
        if (!m_view)
            return;
        const QColor colour = m_view->theme().palette().secondary;
        p.setFont(chipFont);
        p.setPen(colour);
        const double textWidth = p.fontMetrics().horizontalAdvance(QStringLiteral("Aa"));
        p.drawText(QRectF(6, 0, textWidth, r.height()), Qt::AlignVCenter, QStringLiteral("Aa"));
        p.drawPixmap(QPointF(6 + textWidth + 2, r.center().y() - 4),
                     SymbolImage::pixmap(QStringLiteral("chevron.down"), 8, colour, b.devicePixelRatioF()));
    });
    connect(m_chip, &QAbstractButton::clicked, this, [this] {
        if (m_view)
            m_view->pagePanel()->toggle(m_chip, [view = m_view] { return TolmPagePopover::inCard(view->pageBindings(true)); });
    });
    row->addWidget(m_chip);
    // The constructor handed the base a TolmDrawnButton as its second widget, and the cast relies
    // on exit() returning that one.
    m_exit = static_cast<TolmDrawnButton *>(exit());
    m_exit->setObjectName(QStringLiteral("leaveFocusButton"));
    m_exit->setFixedHint(QSize(30, 30));
    m_exit->setToolTip(QStringLiteral("Leave Focus (Esc)"));
    m_exit->setAccessibleName(QStringLiteral("Leave Focus"));
    m_exit->setPainter([this](QPainter &p, const QRectF &r, const TolmDrawnButton &b) {
        if (!m_view)
            return;
        p.drawPixmap(QPointF(r.center().x() - 6.5, r.center().y() - 6.5),
                     SymbolImage::pixmap(QStringLiteral("arrow.down.right.and.arrow.up.left"), 13,
                                         m_view->theme().palette().secondary, b.devicePixelRatioF()));
    });
    connect(m_exit, &QAbstractButton::clicked, this, [this] {
        if (m_view)
            m_view->toggleFocus();
    });
    connect(view, &TolmContentView::chromeStateChanged, this, &TolmFocusBar::refresh);
    if (TolmDocumentObject *document = view->document()) {
        connect(document, &TolmDocumentObject::textChanged, this, [this] {
            // The zero timer puts the recount off until control is back in the event loop, after
            // the other handlers of this text change have run. With this as the context object,
            // the call is dropped if the bar is destroyed first.
            if (isVisible())
                QTimer::singleShot(0, this, &TolmFocusBar::refresh);
        });
    }
    refresh();
}

QString TolmFocusBar::sessionToolTip(qint64 words, qint64 baseline)
{
    // With 1234 words and a baseline of 1222 the difference is 12 and the sign a plus; with 1200
    // words and a baseline of 1234 it is -34, shown as a minus sign and 34. The sign is written
    // separately, so the number itself goes through abs(). No difference counts as a plus.
    const qint64 difference = words - baseline;
    const QString sign = difference >= 0 ? QStringLiteral("+") : QStringLiteral("\u2212");
    return WordCount::formattedNumber(words) + QStringLiteral(" words \u00B7 ") + sign +
           WordCount::formattedNumber(std::abs(difference)) + QStringLiteral(" this session");
}

void TolmFocusBar::refresh()
{
    // Outside focus mode the labels keep their last text, so wordText() and wordToolTip() can
    // return older values then.
    if (!m_view || !m_view->isFocusing())
        return;
    const OrvelWritingPalette palette = m_view->theme().palette();
    const qint64 words = m_view->currentWordCount();
    m_words->setText(WordCount::formattedNumber(words) + QStringLiteral(" words"));
    m_words->setToolTip(sessionToolTip(words, m_view->focusBaseline()));
    m_words->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(palette.secondary.name()));
    QColor divider = palette.ink;
    divider.setAlphaF(0.14);
    // HexArgb carries the 14 % alpha into the style sheet; the default name() would drop it and
    // give a solid line.
    m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(divider.name(QColor::HexArgb)));
    update();
}

QString TolmFocusBar::wordText() const { return m_words->text(); }
QString TolmFocusBar::wordToolTip() const { return m_words->toolTip(); }

void TolmFocusBar::paintEvent(QPaintEvent *)
{
    if (!m_view)
        return;
    QPainter p(this);
    // The row paints the page colour over its whole area, as its labels have transparent
    // backgrounds.
    p.fillRect(rect(), m_view->theme().palette().page);
}

void TolmFocusBar::mousePressEvent(QMouseEvent *event)
{
    // Presses that reach the row itself, not its buttons, start a window drag that the move and
    // release handlers carry on and end.
    m_drag.press(event);
}

void TolmFocusBar::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event);
}

void TolmFocusBar::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release();
}
