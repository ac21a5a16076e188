#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// How text and addresses are written into HTML, and which addresses may be written: one rule
// for the Markdown's own links and pictures and for the raw HTML among them.
namespace HTMLText {

// Text as element content or a double-quoted value: & < > " as references.
void appendEscapedHTML(QString &out, QStringView text);
// An address as a double-quoted href or src: anything outside the safe ASCII set percent-encoded
// as UTF-8, & and ' as references.
void appendEscapedHref(QString &out, QStringView text);

bool isAsciiAlpha(QChar c);

// The scheme as a browser's URL parser reads it, lower-cased; none for a relative address.
std::optional<QString> schemeOf(QStringView address);
// What a browser sees: leading and trailing C0 controls and spaces stripped, tabs and line breaks removed.
QString browserForm(QStringView address);

// What an address is for: a picture may be data:image/…; a link goes somewhere a click leads,
// never to a data: address, whose page a browser would run as the link's.
enum class Use : quint8 { picture, link, internalLink };

// http, https, mailto, relative and "#…" addresses; data:image/… for a picture; the caller's own
// internal scheme for an internal link.
bool isAllowed(QStringView address, Use use);

} // namespace HTMLText
