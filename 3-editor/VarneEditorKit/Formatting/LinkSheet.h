#pragma once

#include "Platform/TextRange.h"

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

// Asks for a link's text and address and hands back one standard inline Markdown link for the
// caller to put in place; it never edits text itself.
namespace LinkSheet {

struct FoundLink {
    TextRange range; // from "[" to the closing ")"
    QString text;
    QString url;
    bool operator==(const FoundLink &) const = default;
};

struct Result {
    TextRange range;
    QString markdown;
    bool operator==(const Result &) const = default;
};

// The first inline link (not a picture) that contains or touches the selection.
std::optional<FoundLink> enclosingLink(const QString &text, TextRange selection);
// The link for the two field values; none when the address is blank.
std::optional<Result> markdown(const QString &url, const QString &text, TextRange replacing);

// The texts the sheet opens with.
struct Prefill {
    TextRange range;
    bool editing = false;  // a link surrounds the selection
    QString address;
    QString linkText;
    bool focusText = false; // the text field takes the focus (an address came from the clipboard)
};
Prefill prefill(const QString &text, TextRange selection, const QString &clipboard);

// Shows the sheet on `window` (window-modal) and, when the writer confirms with a usable address,
// calls `then` once with the range and the Markdown. Returns the dialog, already open.
QDialog *present(const QString &text, TextRange selection, QWidget *window,
                 std::function<void(TextRange, const QString &)> then);

} // namespace LinkSheet
