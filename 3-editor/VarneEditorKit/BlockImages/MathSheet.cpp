/*
 * Runs a dialog for editing one formula's source with a picture of it kept up to date below the
 * field. Edits in the field, and redraw, lead to updatePreview, which hands the current text to
 * the render callback and fits the answer to the screen. Done, Cancel and Ctrl+Return all end in
 * the dialog's finished signal, where ended decides whether the caller's callback gets the new
 * text. present builds the sheet on the heap and opens it without blocking, so the outcome arrives
 * through that callback and not as a return value.
 */
#include "VarneEditorKit/BlockImages/MathSheet.h"

#include "VarneEditorKit/BlockImages/BlockImages.h"

#include "Themes/PlatformFonts.h"
#include "UIComponents/PlainTextField.h"

#include "Platform/TextTrim.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace MathSheet {

Sheet::Sheet(const QString &latex, Preview render, QWidget *window, const QString &title, const QString &info,
             std::function<void(const QString &)> then)
    : QDialog(window), m_latex(latex), m_render(std::move(render)), m_then(std::move(then))
{
    // The dialog is deleted once it closes, so a pointer from present must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);

    auto *message = new QLabel(title, this);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    auto *informative = new QLabel(info, this);
    informative->setWordWrap(true);
    layout->addWidget(informative);

    // The accessory: the source above its preview, at least 360 × 170 points; the preview grows to
    // the picture within the screen.
    auto *accessory = new QWidget(this);
    auto *stack = new QVBoxLayout(accessory);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    m_editor = new PlainTextField(accessory);
    m_editor->setFixedHeight(80);
    m_editor->setMinimumWidth(minimumWidth);
    m_editor->setFont(PlatformFonts::monospacedSystemFont(12));
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setPlainText(latex);
    // Tab and Shift+Tab move between the field and the buttons; Ctrl+Return is Done.
    m_editor->setTabChangesFocus(true);
    m_editor->installEventFilter(this);
    stack->addWidget(m_editor);
    m_preview = new QLabel(accessory);
    m_preview->setFixedSize(minimumWidth, minimumPreviewHeight);
    m_preview->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_preview, 0, Qt::AlignHCenter);
    layout->addWidget(accessory);
    // The sheet follows its layout's size hint and the user can't resize it. This is what lets it
    // grow when updatePreview gives the preview a larger fixed size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected after the field was filled, so the starting text sends no signal here; the direct
    // call below draws the first preview.
    connect(m_editor, &QPlainTextEdit::textChanged, this, &Sheet::updatePreview);
    connect(this, &QDialog::finished, this, &Sheet::ended);
    updatePreview();
    m_editor->setFocus();
}

void Sheet::redraw()
{
    updatePreview();
}

void Sheet::takeAppearance(const QPalette &page)
{
    const QColor ground = page.color(QPalette::Base);
    const QColor ink = page.color(QPalette::Text);
    QPalette sheet(ground, ground);
    // The disabled group is left with the colours the constructor derives from the ground.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            sheet.setColor(group, role, ink);
        sheet.setColor(group, QPalette::Highlight, page.color(group, QPalette::Highlight));
        sheet.setColor(group, QPalette::HighlightedText, page.color(group, QPalette::HighlightedText));
    }
    setPalette(sheet);
}

bool Sheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // The modifiers are tested with a mask because Enter on the keypad also carries the keypad
        // modifier, which an equality test would reject.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier)) {
            accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QSize Sheet::previewRoom() const
{
    // What the screen leaves for the picture beside the sheet's title, field and buttons.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    // With 1920 × 1040 available, the room is 1840 × 720. On a very small screen the minimums win,
    // so the result is never below the preview's smallest size.
    return {std::max(minimumWidth, available.width() - 80), std::max(minimumPreviewHeight, available.height() - 320)};
}

void Sheet::updatePreview()
{
    // The untrimmed text; a failed render empties the preview.
    const std::optional<QImage> picture = m_render ? m_render(m_editor->toPlainText()) : std::nullopt;
    if (!picture || picture->isNull()) {
        // The label keeps its last fixed size, so the sheet doesn't jump while a half-typed
        // formula fails to render.
        m_preview->clear();
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(*picture);
    const QSize room = previewRoom();
    const QSizeF size = BlockImages::pointSize(*picture);
    QSize shown = size.toSize();
    if (size.width() > room.width() || size.height() > room.height()) {
        shown = size.scaled(QSizeF(room), Qt::KeepAspectRatio).toSize();
        // The shown size is in points and the pixmap's in device pixels. A picture of 3680 × 720
        // points in a room of 1840 × 720 is shown at 1840 × 360, which at a ratio of 2 takes 3680
        // × 720 pixels.
        pixmap = pixmap.scaled(shown * pixmap.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    m_preview->setFixedSize(std::max(minimumWidth, shown.width()), std::max(minimumPreviewHeight, shown.height()));
    m_preview->setPixmap(pixmap);
}

void Sheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The field takes the keyboard as the sheet opens: nothing typed is lost.
    activateWindow();
    m_editor->setFocus(Qt::ActiveWindowFocusReason);
}

void Sheet::ended(int result)
{
    disconnect(m_editor, &QPlainTextEdit::textChanged, this, &Sheet::updatePreview);
    if (result != QDialog::Accepted)
        return;
    const QString edited = TextTrim::trimmed(m_editor->toPlainText(), TrimSet::whitespaceAndNewlines);
    // Text that differs from the original by outer blanks alone counts as unchanged: "x^2" edited
    // to "x^2" plus a newline is trimmed back and not reported.
    if (edited.isEmpty() || edited == m_latex || !m_then)
        return;
    // Moved to a local first, so the callback runs at most once and stays alive during the call
    // whatever happens to the sheet.
    auto then = std::move(m_then);
    m_then = nullptr;
    then(edited);
}

Sheet *present(const QString &latex, Preview render, QWidget *window, const QString &title, const QString &info,
               std::function<void(const QString &)> then)
{
    auto *sheet = new Sheet(latex, std::move(render), window ? window->window() : nullptr, title, info, std::move(then));
    // With a window, its top-level window is blocked; without one, the whole application is.
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->open();
    return sheet;
}

} // namespace MathSheet
