#pragma once

#include <QUrl>

#include <optional>

// Where a link clicked in a document leads, or none when the application does not follow it:
// web and mail addresses as they are, and relative paths as files beside the document.
namespace TolmLinkDestination {

// `base` is the document's file URL (none for a document never saved).
std::optional<QUrl> resolve(const QUrl &url, const std::optional<QUrl> &base);

}
