/*
 * Finds a link at the selection, opens a small dialog filled from it or from the selection and
 * clipboard, and builds Markdown from the two fields. present() calls prefill() once at opening
 * and markdown() once on acceptance; the range found at the start travels unchanged through the
 * dialog to the callback. That range therefore fits only as long as the caller's text has not
 * shifted in the meantime.
 */
#include "VarneEditorKit/Formatting/LinkSheet.h"

#include "Platform/Regex.h"
#include "Platform/TextTrim.h"

#include "Themes/PlatformFonts.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace LinkSheet {

std::optional<FoundLink> enclosingLink(const QString &text, TextRange selection)
{
    // The lookbehind skips pictures, which start with "![". Neither part may be empty or contain a
    // line break; the text ends at the first "]" and the address at the first ")".
    static const Regex pattern = Regex::shared(uR"((?<!\!)\[([^\]\n]+)\]\(([^)\n]+)\))");
    if (!pattern.isValid())
        return std::nullopt;
    std::optional<FoundLink> found;
    pattern.enumerateMatches(text, std::nullopt, [&](const Regex::Match &match) {
        const TextRange r = match.range;
        // Both ends count, so for a link covering 5 to 12 a caret at 5 or at 12 touches it.
        const bool touches = r.location <= selection.location && selection.location <= r.end();
        // Catches a selection that starts before the link: 3 to 8 overlaps a link at 5 to 12,
        // while 3 to 5 merely ends where it begins and does not count.
        const bool overlaps = selection.length > 0 && r.location < selection.end() && selection.location < r.end();
        if (!touches && !overlaps)
            return true;
        found = FoundLink{r, match.captured(text, 1).toString(), match.captured(text, 2).toString()};
        // Returning false ends the enumeration, so the earliest match in the text wins.
        return false;
    });
    return found;
}

std::optional<Result> markdown(const QString &url, const QString &text, TextRange replacing)
{
    QString address = TextTrim::trimmed(url, TextTrim::TrimSet::whitespaceAndNewlines);
    if (address.isEmpty())
        return std::nullopt;
    if (!address.contains(u"://") && !address.startsWith(u"mailto:"))
        address.prepend(u"https://");
    QString shown = TextTrim::trimmed(text, TextTrim::TrimSet::spacesAndTabs);
    // A blank text falls back to the completed address, so the brackets are never empty.
    if (shown.isEmpty())
        shown = address;
    return Result{replacing, QStringLiteral("[") + shown + QStringLiteral("](") + address + QStringLiteral(")")};
}

Prefill prefill(const QString &text, TextRange selection, const QString &clipboard)
{
    Prefill result;
    // Inside a link the range covers the whole link, not the selection, so confirming replaces it
    // instead of nesting a second one. The clipboard is ignored in this case.
    if (const std::optional<FoundLink> link = enclosingLink(text, selection)) {
        result.range = link->range;
        result.editing = true;
        result.address = link->url;
        result.linkText = link->text;
        return result;
    }
    // Clamps both values to the text: with 10 characters, a selection at 8 of length 5 becomes 8
    // with length 2.
    const qsizetype location = std::clamp<qsizetype>(selection.location, 0, text.size());
    result.range = {location, std::clamp<qsizetype>(selection.length, 0, text.size() - location)};
    result.linkText = text.mid(result.range.location, result.range.length);
    if (clipboard.startsWith(u"http://") || clipboard.startsWith(u"https://"))
        result.address = TextTrim::trimmed(clipboard, TextTrim::TrimSet::whitespaceAndNewlines);
    // With an address already filled in, the text is the field left to complete; otherwise the
    // address field gets the focus.
    result.focusText = !result.address.isEmpty();
    return result;
}

QDialog *present(const QString &text, TextRange selection, QWidget *window,
                 std::function<void(TextRange, const QString &)> then)
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const Prefill start = prefill(text, selection, clipboard ? clipboard->text() : QString());

    auto *dialog = new QDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Without a window to attach to, the dialog blocks the whole application instead.
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setWindowTitle(start.editing ? QObject::tr("Edit Link") : QObject::tr("Add Link"));
    dialog->setObjectName(QStringLiteral("linkSheet"));
    if (window)
        dialog->setPalette(window->palette());
    auto *column = new QVBoxLayout(dialog);
    auto *message = new QLabel(start.editing ? QObject::tr("Edit Link") : QObject::tr("Add Link"), dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    column->addWidget(message);
    column->addWidget(new QLabel(QObject::tr("Written as a standard Markdown link."), dialog));

    auto *fields = new QWidget(dialog);
    fields->setFixedWidth(320);
    auto *grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnMinimumWidth(0, 44);
    grid->setHorizontalSpacing(4);
    const auto caption = [&](const QString &title) {
        auto *label = new QLabel(title, fields);
        label->setFont(PlatformFonts::systemFont(11));
        label->setForegroundRole(QPalette::PlaceholderText);
        return label;
    };
    auto *address = new QLineEdit(start.address, fields);
    address->setObjectName(QStringLiteral("linkAddress"));
    address->setPlaceholderText(QStringLiteral("https://example.com"));
    auto *linkText = new QLineEdit(start.linkText, fields);
    linkText->setObjectName(QStringLiteral("linkText"));
    linkText->setPlaceholderText(QObject::tr("Link text"));
    grid->addWidget(caption(QObject::tr("URL")), 0, 0);
    grid->addWidget(address, 0, 1);
    grid->addWidget(caption(QObject::tr("Text")), 1, 0);
    grid->addWidget(linkText, 1, 1);
    column->addWidget(fields);

    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *confirm =
        buttons->addButton(start.editing ? QObject::tr("Update Link") : QObject::tr("Add Link"), QDialogButtonBox::AcceptRole);
    confirm->setDefault(true);
    buttons->addButton(QObject::tr("Cancel"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);

    // Handles confirming and cancelling in one place. Cancelling, a missing callback or a blank
    // address ends without a call; in the last case the dialog still closes.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [address, linkText, range = start.range, then = std::move(then)](int code) {
                         if (code != QDialog::Accepted || !then)
                             return;
                         if (const std::optional<Result> result = markdown(address->text(), linkText->text(), range))
                             then(result->range, result->markdown);
                     });
    (start.focusText ? linkText : address)->setFocus();
    // open() returns at once, so the answer arrives later through finished() and not from this
    // function.
    dialog->open();
    (start.focusText ? linkText : address)->setFocus();
    return dialog;
}

} // namespace LinkSheet
