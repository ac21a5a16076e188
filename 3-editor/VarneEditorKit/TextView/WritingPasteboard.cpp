#include "VarneEditorKit/TextView/WritingPasteboard.h"

#include <QMimeData>

namespace WritingPasteboard {

std::optional<QString> renderedSource(const QMimeData *data)
{
    if (!data || !data->hasFormat(renderedSourceType))
        return std::nullopt;
    return QString::fromUtf8(data->data(renderedSourceType));
}

QMimeData *mimeData(const std::optional<QByteArray> &rtf, const QString &plain, const QString &source)
{
    auto *data = new QMimeData;
    // Formats keep the order they were set in, which is the order readers are offered them.
    if (rtf)
        data->setData(QStringLiteral("text/rtf"), *rtf);
    data->setText(plain);
    data->setData(renderedSourceType, source.toUtf8());
    return data;
}

} // namespace WritingPasteboard
