/*
 * Shows a dialog for editing a formula's LaTeX with a live preview. Each text change runs the
 * caller's render function and puts the picture in the preview label. When the dialog finishes,
 * ended decides whether the edited text goes to the caller's callback. present creates and opens
 * it without blocking, so the result comes through that callback and not as a return value.
 */
#include "VarneEditorKit/BlockImages/MathSheet.h"

#include "VarneEditorKit/BlockImages/BlockImages.h"

#include "Themes/PlatformFonts.h"

#include "Platform/TextTrim.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace MathSheet {

Sheet::Sheet(const QString &latex, Preview render, QWidget *window, const QString &title, const QString &info,
             std::function<void(const QString &)> then)
    : QDialog(window), m_latex(latex), m_render(std::move(render)), m_then(std::move(then))
{
    // The dialog deletes itself once closed, so a pointer from present must not be used after
    // that.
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

    // The accessory: the source above its preview, 360 × 170 points in all.
    auto *accessory = new QWidget(this);
    // The children are placed by hand: 80 for the editor, a gap of 8 and 82 for the preview make
    // 170.
    accessory->setFixedSize(360, 170);
    m_editor = new QPlainTextEdit(accessory);
    m_editor->setGeometry(0, 0, 360, 80);
    m_editor->setFont(PlatformFonts::monospacedSystemFont(12));
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setPlainText(latex);
    m_preview = new QLabel(accessory);
    m_preview->setGeometry(0, 88, 360, 82);
    m_preview->setAlignment(Qt::AlignCenter);
    layout->addWidget(accessory);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_editor, &QPlainTextEdit::textChanged, this, &Sheet::updatePreview);
    connect(this, &QDialog::finished, this, &Sheet::ended);
    // The text was set before textChanged was connected, so the first picture has to be asked for
    // here.
    updatePreview();
    m_editor->setFocus();
}

void Sheet::updatePreview()
{
    // The untrimmed text; a failed render empties the preview.
    const std::optional<QImage> picture = m_render ? m_render(m_editor->toPlainText()) : std::nullopt;
    if (!picture || picture->isNull()) {
        m_preview->clear();
        return;
    }
    QPixmap pixmap = QPixmap::fromImage(*picture);
    const QSizeF size = BlockImages::pointSize(*picture);
    // Larger pictures are shrunk and smaller ones keep their size. The target is in device pixels:
    // at ratio 2 the 360 × 82 label allows 720 × 164.
    if (size.width() > m_preview->width() || size.height() > m_preview->height()) {
        pixmap = pixmap.scaled(m_preview->size() * pixmap.devicePixelRatio(), Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
    }
    m_preview->setPixmap(pixmap);
}

void Sheet::ended(int result)
{
    disconnect(m_editor, &QPlainTextEdit::textChanged, this, &Sheet::updatePreview);
    if (result != QDialog::Accepted)
        return;
    const QString edited = TextTrim::trimmed(m_editor->toPlainText(), TrimSet::whitespaceAndNewlines);
    // Cancelled, empty or unchanged text makes no call, so the callback can take its argument as a
    // real edit.
    if (edited.isEmpty() || edited == m_latex || !m_then)
        return;
    // Moved to a local first, so it runs at most once and no longer depends on the member while it
    // runs.
    auto then = std::move(m_then);
    m_then = nullptr;
    then(edited);
}

Sheet *present(const QString &latex, Preview render, QWidget *window, const QString &title, const QString &info,
               std::function<void(const QString &)> then)
{
    auto *sheet = new Sheet(latex, std::move(render), window ? window->window() : nullptr, title, info, std::move(then));
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->open();
    return sheet;
}

} // namespace MathSheet
