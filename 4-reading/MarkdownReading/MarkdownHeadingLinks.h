#pragma once

#include "MarkdownReading/MarkdownRenderer.h"

#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

// Decides which reading block an in-page link ("#" and a fragment) means and announces it, so
// that the page can scroll there; every other link goes back to the caller. Main thread.
class MarkdownHeadingLinks : public QObject
{
    Q_OBJECT

public:
    struct Request {
        int blockID = 0;
        QUuid token; // new for every request, so a repeated request is still a change
        bool operator==(const Request &) const = default;
    };

    explicit MarkdownHeadingLinks(QObject *parent = nullptr);

    const std::optional<Request> &request() const { return m_request; }

    // In-page links publish a request for their block (nothing when none matches; `blocks` is
    // only evaluated for them); any other link goes to `fallback`.
    void open(const QUrl &url, const std::function<QList<MarkdownRenderer::PlacedBlock>()> &blocks,
              const std::function<void(const QUrl &)> &fallback);

    // The id of the block the fragment names: non-legacy anchors, then legacy anchors, then
    // heading slugs numbered in document order.
    static std::optional<int> destination(const QUrl &url, const QList<MarkdownRenderer::PlacedBlock> &blocks);
    // A heading text in its fragment form.
    static QString slug(const QString &text);

signals:
    void requestChanged();

private:
    std::optional<Request> m_request;
};
