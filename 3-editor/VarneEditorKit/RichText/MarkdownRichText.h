#pragma once

#include <QString>
#include <QStringView>

#include <optional>

class AttributeStore;
class QClipboard;
class QMimeData;

// Markdown on the clipboard as rich text, both ways: a copy puts the rendered HTML beside the
// Markdown source, so a rich-text application pastes headings, emphasis, lists, tables and links
// while a plain-text target gets the source unchanged; a paste turns HTML (as browsers and office
// applications write it) or RTF (as text editors do) back into Markdown. Main thread only.
namespace MarkdownRichText {

// Opens every HTML copy; the rendered fragment and "</div>" follow.
inline constexpr QStringView htmlPrefix = u"<meta charset=\"utf-8\"><div>";

// The HTML a copy writes: the body without front matter, in its plain GitHub-flavoured rendering,
// pictures kept only at web addresses.
QString clipboardHTML(const QString &markdown);

// Replaces the clipboard's contents with the HTML ("text/html") and the Markdown exactly as given,
// front matter included ("text/plain"). No clipboard: the application's.
void copy(const QString &markdown, QClipboard *clipboard = nullptr);

// HTML when it is there and not empty (its conversion decides, RTF is not tried then), else RTF
// ("text/rtf", "application/rtf" or "text/richtext"); none when neither is usable.
std::optional<QString> markdown(const QMimeData *mimeData);
// The same for the clipboard; no clipboard: the application's.
std::optional<QString> markdown(QClipboard *clipboard = nullptr);

// None when the HTML gives no document; otherwise the Markdown, possibly empty.
std::optional<QString> markdownFromHTML(const QString &html);

// Runs of text with bold and italic fonts and links, as an attributed text; nothing is escaped.
//
// On both paths a link stays a link only when its address, trimmed of blanks and controls as a
// browser reads it, is http, https, mailto or relative, and the address is written so that it
// cannot end the link early or start Markdown of its own.
QString markdownFromAttributed(const QString &text, const AttributeStore &attributes);

// Nested elements deeper than this are read as nothing.
inline constexpr int maxHTMLDepth = 200;

} // namespace MarkdownRichText
