#include "Tolm/Editor/TolmEditorLinks.h"

#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Reading/TolmLinkDestination.h"
#include "Tolm/Reading/TolmReadingView.h"

TolmEditorLinks::TolmEditorLinks(std::function<QVariant(qsizetype)> linkAt) : m_linkAt(std::move(linkAt))
{
    // The one link rule of the application, the same as the reading page's.
    openLink = TolmReadingView::open;
}

void TolmEditorLinks::attach(TolmTextView *view)
{
    m_textView = view;
}

bool TolmEditorLinks::clickedOnLink(const QVariant &link, qsizetype at)
{
    // Links are styled with a mark only: the address is read when one is clicked.
    if (link.metaType() == QMetaType::fromType<bool>() && at >= 0)
        return clickedOnLink(m_linkAt ? m_linkAt(at) : QVariant());
    QUrl url;
    if (link.metaType() == QMetaType::fromType<QUrl>())
        url = link.toUrl();
    else if (link.metaType() == QMetaType::fromType<QString>())
        url = QUrl(link.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty())
        return false;
    const std::optional<QString> document = m_textView ? m_textView->documentURL() : std::nullopt;
    // Against the document's file, as the reading page resolves it.
    const std::optional<QUrl> resolved =
        TolmLinkDestination::resolve(url, document ? std::optional(QUrl::fromLocalFile(*document)) : std::nullopt);
    if (resolved && openLink)
        openLink(*resolved);
    return true;
}
