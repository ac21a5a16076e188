#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QMimeData;

// The clipboard as the rich writing view fills it: the Markdown a copy stands for travels under a
// private type beside the readable text, so a paste in either editor gets the Markdown back.
namespace WritingPasteboard {

// The private type of rendered Markdown source (the view's copy writes it, both editors read it).
inline const QString renderedSourceType = QStringLiteral("app.yorst.writing.rendered-markdown-source");

// The Markdown under the private type; none when it is not there.
std::optional<QString> renderedSource(const QMimeData *data);

// A copy's contents in reading order: RTF (only when given), the plain text, the Markdown source.
QMimeData *mimeData(const std::optional<QByteArray> &rtf, const QString &plain, const QString &source);

} // namespace WritingPasteboard
