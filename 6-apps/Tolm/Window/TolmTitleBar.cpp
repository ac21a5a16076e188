/*
 * Draws the window buttons and the document's name, and swaps the name for a line edit while it is
 * being changed. beginEditing() opens the field; Return, a loss of focus or a click on the bar
 * leads to commitRename(), Escape to cancelEditing(), and both close it through endEditing() and
 * then refresh(). m_editing and m_committing keep the focus change caused by closing the field
 * from starting a second commit. refresh() pulls theme, mode and file condition from the view and
 * ends in placeName(), which also runs on every resize.
 */
#include "Tolm/Window/TolmTitleBar.h"

#include "Platform/Paths.h"
#include "Platform/TextTrim.h"
#include "Themes/PlatformFonts.h"
#include "Tolm/Window/TolmChrome.h"
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Controls/TolmDrawnButton.h"
#include "Tolm/Editor/TolmEditor.h"
#include "Tolm/Window/TolmFocusButton.h"
#include "Tolm/Window/TolmModeSwitch.h"
#include "Tolm/Files/TolmRename.h"
#include "Platform/UserDefaults.h"
#include "UIComponents/FramelessWindowParts.h"
#include "UIComponents/SymbolImage.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

// Shared by the name's painter, the field and the measuring in placeName(), so the computed width
// fits the drawn text.
QFont nameFont()
{
    return PlatformFonts::systemFont(12.5, QFont::DemiBold);
}

} // namespace

// The view and its chrome must exist, as both are used here unchecked. The name and its field stay
// out of the layout; placeName() positions them by hand.
TolmTitleBar::TolmTitleBar(TolmContentView *view) : QWidget(view), m_view(view)
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(height);
    setCursor(Qt::ArrowCursor);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(0);
    // The window buttons live in the 78 points the bar leaves at its leading end.
    auto *buttons = new QWidget(this);
    buttons->setFixedWidth(78);
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(2);
    const struct { const char *name; const char *symbol; const char *label; } buttonKinds[] = {
        {"closeButton", "xmark", "Close"}, {"minimiseButton", "minus", "Minimise"}, {"zoomButton", "plus.square", "Zoom"}};
    for (const auto &kind : buttonKinds) {
        auto *button = new TolmDrawnButton(buttons);
        button->setObjectName(QString::fromLatin1(kind.name));
        button->setAccessibleName(QString::fromLatin1(kind.label));
        button->setFixedHint(QSize(24, 24));
        // Copied into the painter, which goes on running long after the local table is gone.
        const QString symbol = QString::fromLatin1(kind.symbol);
        button->setPainter([this, symbol](QPainter &p, const QRectF &r, const TolmDrawnButton &b) {
            if (!m_view)
                return;
            const OrvelWritingPalette palette = m_view->theme().palette();
            if (b.isHovered()) {
                QColor wash = palette.ink;
                wash.setAlphaF(b.isDown() ? 0.14 : 0.08);
                p.setPen(Qt::NoPen);
                p.setBrush(wash);
                p.drawEllipse(r);
            }
            const double size = 13;
            // The symbol is 13 wide and centred: in a button of 24 by 24 its corner is at 5.5,
            // 5.5. The pixel ratio is read at each paint, so it follows the window to another
            // screen.
            p.drawPixmap(QPointF(r.center().x() - size / 2, r.center().y() - size / 2),
                         SymbolImage::pixmap(symbol, size, palette.secondary, b.devicePixelRatioF()));
        });
        buttonRow->addWidget(button);
        m_windowButtons.append(button);
    }
    buttonRow->addStretch(1);
    // The indices follow the order of buttonKinds: close, minimise, zoom. Reordering the table
    // means reordering these. window() is looked up at the click, not when the bar is built.
    connect(m_windowButtons[0], &QAbstractButton::clicked, this, [this] { window()->close(); });
    connect(m_windowButtons[1], &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(m_windowButtons[2], &QAbstractButton::clicked, this, [this] { OrvelKit::toggleZoom(window()); });
    row->addWidget(buttons);
    row->addStretch(1);

    m_focus = new TolmFocusButton(this);
    connect(m_focus, &QAbstractButton::clicked, this, [this] {
        if (m_view)
            m_view->toggleFocus();
    });
    row->addWidget(m_focus);
    row->addSpacing(8);
    // The binding reads and writes through the view, and gives a default mode once the view is
    // gone.
    m_modeSwitch = new TolmModeSwitch(
        // The page's mode, so a locked file's pill shows Read as its page does.
        TolmBinding<EditorViewMode>{[this] { return m_view ? m_view->mode() : EditorViewMode(); },
                                    [this](const EditorViewMode &mode) {
                                        if (m_view)
                                            m_view->storeMode(mode);
                                    }},
        view->theme(), true, this);
    row->addWidget(m_modeSwitch);

    m_name = new TolmDrawnButton(this);
    m_name->setObjectName(QStringLiteral("documentName"));
    m_name->setPainter([this](QPainter &p, const QRectF &r, const TolmDrawnButton &) {
        if (!m_view)
            return;
        p.setFont(nameFont());
        p.setPen(m_view->theme().palette().ink);
        // Cutting the middle keeps both the start of a long name and its extension readable.
        p.drawText(r, Qt::AlignCenter, p.fontMetrics().elidedText(shownName(), Qt::ElideMiddle, int(r.width())));
    });
    connect(m_name, &QAbstractButton::clicked, this, &TolmTitleBar::beginEditing);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("nameField"));
    m_field->setFrame(false);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setFont(nameFont());
    m_field->hide();
    // Return has a signal of its own; Escape and the loss of focus are caught in eventFilter().
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::returnPressed, this, &TolmTitleBar::commitRename);

    m_fading = new TolmFadingOpacity(this);
    connect(view->chrome(), &TolmChrome::opacityChanged, this,
            [this](double opacity) { m_fading->setTarget(opacity, true); });
    // The first value is set without animation, so the bar opens at the chrome's current opacity.
    m_fading->setTarget(view->chrome()->opacity(), false);
    refresh();
}

// The mark is added for display only. Editing starts from displayName() and compares with it, so
// the mark can't end up in a file name.
QString TolmTitleBar::shownName() const
{
    TolmDocumentObject *document = m_view ? m_view->document() : nullptr;
    return displayName() + (document ? document->unsavedMark() : QString());
}

QString TolmTitleBar::displayName() const
{
    TolmDocumentObject *document = m_view ? m_view->document() : nullptr;
    if (!document || document->isUntitled())
        return QStringLiteral("Untitled.md");
    return Paths::lastPathComponent(document->filePath());
}

void TolmTitleBar::refresh()
{
    if (!m_view)
        return;
    const TolmTheme theme = m_view->theme();
    const OrvelWritingPalette palette = theme.palette();
    const bool readOnly = m_view->fileCondition() == TolmContentView::FileCondition::readOnly;
    // The last argument is true only when the page isn't in Read and the file isn't read-only.
    m_focus->setState(m_view->isFocusing(), theme, m_view->mode() != EditorViewMode::read && !readOnly);
    m_modeSwitch->setTheme(theme);
    m_modeSwitch->setSwitchEnabled(!readOnly);
    m_modeSwitch->refresh();
    const bool untitled = !m_view->document() || m_view->document()->isUntitled();
    const QString hint = untitled ? QStringLiteral("Click to name and save") : QStringLiteral("Click to rename");
    // After a refused name the reason stands on the first line and the usual hint on the second.
    m_name->setToolTip(m_refusal.isEmpty() ? hint : m_refusal + u'\n' + hint);
    // The name is drawn: assistive technology hears it, and what a press does, from these.
    m_name->setAccessibleName(shownName());
    m_name->setAccessibleDescription(m_name->toolTip());
    m_field->setPlaceholderText(untitled ? QStringLiteral("Name this document") : QString());
    QColor wash = palette.ink;
    wash.setAlphaF(0.07);
    QColor placeholder = palette.ink;
    placeholder.setAlphaF(0.4);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: none; border-radius: 5px;"
                                          " padding: 2px 8px; selection-background-color: %3; }")
                               .arg(palette.ink.name(QColor::HexArgb), wash.name(QColor::HexArgb),
                                    palette.accent.name(QColor::HexArgb)));
    // The style sheet sets no colour for the placeholder, so that one goes in through the palette.
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, placeholder);
    m_field->setPalette(fieldPalette);
    // Their painters read the theme while painting, so a new theme shows only after a repaint.
    for (TolmDrawnButton *button : m_windowButtons)
        button->update();
    // The name or its mark may have changed, and with it the width to be centred.
    placeName();
    update();
}

// The leading 18 + 78 + 8 = 104 is taken off both sides to keep the name centred: a bar 800 wide
// leaves 592, one of 208 or less leaves 0.
void TolmTitleBar::placeName()
{
    const QFontMetrics metrics(nameFont());
    // The name is centred on the whole bar, independent of the controls.
    const int available = std::max(0, width() - 2 * (18 + 78 + 8));
    // The width is the text plus 8, capped by the room available; a longer name is then elided by
    // the painter. The size never falls below 1, even with no room.
    const int nameWidth = std::min(metrics.horizontalAdvance(shownName()) + 8, available);
    m_name->setFixedHint(QSize(std::max(nameWidth, 1), metrics.height() + 6));
    m_name->move((width() - m_name->width()) / 2, (height - m_name->height()) / 2);
    // A bar 800 wide gives a field of 320, one 400 wide gives 192.
    const int fieldWidth = std::min(320, available);
    m_field->setFixedSize(std::max(fieldWidth, 1), metrics.height() + 4 + 4);
    m_field->move((width() - m_field->width()) / 2, (height - m_field->height()) / 2);
    // Both lie outside the layout and may overlap its widgets, so they are lifted above them, the
    // field last and therefore on top.
    m_name->raise();
    m_field->raise();
}

void TolmTitleBar::beginEditing()
{
    if (!m_view)
        return;
    const bool untitled = !m_view->document() || m_view->document()->isUntitled();
    // An untitled document starts with an empty field, which lets the placeholder show.
    m_field->setText(untitled ? QString() : displayName());
    // The last refusal concerned an earlier attempt; the next refresh() builds the tool tip
    // without it.
    m_refusal.clear();
    m_editing = true;
    m_name->hide();
    m_field->show();
    m_field->raise();
    m_field->setFocus(Qt::MouseFocusReason);
    if (!untitled) {
        // The name without its extension is selected, ready to be typed over.
        const QString name = displayName();
        const QString stem = Paths::deletingPathExtension(name);
        // For "Notes.md" with the stem "Notes" the first 5 characters are selected and ".md"
        // stays. An empty stem selects the whole name.
        m_field->setSelection(0, stem.isEmpty() ? int(name.size()) : int(stem.size()));
    }
}

void TolmTitleBar::endEditing()
{
    // Must come before hide(): hiding a focused field sends it a focus-out event, and with the
    // flag still set eventFilter() would commit a name that Escape had just abandoned.
    m_editing = false;
    // Read before hide(), which takes the focus away. If the user has already moved the focus
    // elsewhere, it stays there.
    const bool hadFocus = m_field->hasFocus();
    m_field->hide();
    m_name->show();
    placeName();
    // The keyboard goes back to the text.
    if (hadFocus && m_view && m_view->editor())
        m_view->editor()->setFocus();
}

void TolmTitleBar::cancelEditing()
{
    if (!m_editing)
        return;
    endEditing();
    refresh();
}

void TolmTitleBar::commitRename()
{
    // m_committing stops a second entry: if the save or rename takes the focus from the field, the
    // focus-out arrives while m_editing is still set.
    if (!m_editing || m_committing || !m_view)
        return;
    m_committing = true;
    const QString draft = m_field->text();
    TolmDocumentObject *document = m_view->document();
    std::optional<TolmRename::Failure> failure;
    QString asked = draft;
    if (!document || document->isUntitled()) {
        // A draft of only spaces and tabs closes the field without saving and without an error.
        if (!TextTrim::trimmed(draft, TextTrim::TrimSet::spacesAndTabs).isEmpty()) {
            if (const auto saved = TolmRename::saveUntitled(draft, document); !saved)
                failure = saved.error();
        }
    } else if (draft != displayName()) {
        // The failure message names the target actually tried, or the raw draft when no target can
        // be made from it. An unchanged name never gets this far.
        asked = TolmRename::targetName(document->filePath(), draft).value_or(draft);
        // The watcher follows the document's new path.
        if (const auto renamed = TolmRename::rename(document->filePath(), draft, document); !renamed)
            failure = renamed.error();
    }
    endEditing();
    m_committing = false;
    if (failure) {
        // A beep alone is lost on a machine without sound: the reason is also shown.
        QApplication::beep();
        // Set before refresh() below, which puts it into the tool tip.
        m_refusal = TolmRename::message(*failure, TextTrim::trimmed(asked, TextTrim::TrimSet::whitespaceAndNewlines));
        m_view->say(m_refusal);
    }
    refresh();
}

bool TolmTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        // Escape is consumed here. The focus-out below is passed on, as the line edit needs it for
        // its own state.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            cancelEditing();
            return true;
        }
        if (event->type() == QEvent::FocusOut && m_editing)
            commitRename();
    }
    return QWidget::eventFilter(watched, event);
}

void TolmTitleBar::paintEvent(QPaintEvent *)
{
    if (!m_view)
        return;
    QPainter p(this);
    // Read at each paint, so update() in refresh() is enough to follow a theme change.
    p.fillRect(rect(), m_view->theme().palette().page);
}

void TolmTitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeName();
}

void TolmTitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The bar doesn't take the keyboard focus when clicked, so the field gets no focus-out and the
    // commit has to be made here.
    if (m_editing)
        commitRename(); // a click elsewhere commits, as Return would
    // The drag helper keeps its state from press to release, so all three mouse handlers must go
    // on feeding it.
    m_drag.press(event);
}

void TolmTitleBar::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(this, event);
}

void TolmTitleBar::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release();
}

// Qt delivers the first press and release before this event, so an open field has already been
// committed when the window zooms.
void TolmTitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        OrvelKit::toggleZoom(window());
}

void TolmTitleBar::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // The bar's own opacity follows through the opacityChanged connection made in the constructor.
    if (m_view)
        m_view->chrome()->show();
}
