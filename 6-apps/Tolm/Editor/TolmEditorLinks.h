#pragma once

#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <functional>

class TolmTextView;

// Link opening in the editor: a clicked link's address (read where it is styled with a mark
// only) resolved against the document's file, as the reading page resolves it, and opened.
class TolmEditorLinks
{
public:
    // `linkAt`: the address of the link at a location of the view's text, invalid where none.
    explicit TolmEditorLinks(std::function<QVariant(qsizetype)> linkAt);

    void attach(TolmTextView *view);

    // Whether the clicked link was taken (then the view does nothing else with the click). A
    // link styled with a mark only (the value true) is read at `at`.
    bool clickedOnLink(const QVariant &link, qsizetype at = -1);

    // Opens a resolved link: the reading page's opener (TolmReadingView::open); tests put their
    // own to see what would open.
    std::function<void(const QUrl &url)> openLink;

private:
    std::function<QVariant(qsizetype)> m_linkAt;
    QPointer<TolmTextView> m_textView;
};
