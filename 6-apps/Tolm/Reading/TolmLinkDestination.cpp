/*
 * Judges a link with a scheme by that scheme alone, and joins one without to the document's folder
 * as a local file.
 */
#include "Tolm/Reading/TolmLinkDestination.h"

#include "Platform/Paths.h"

namespace TolmLinkDestination {

std::optional<QUrl> resolve(const QUrl &url, const std::optional<QUrl> &base)
{
    if (!url.scheme().isEmpty()) {
        const QString scheme = url.scheme().toLower();
        if (scheme == u"http" || scheme == u"https" || scheme == u"mailto")
            return url;
        return std::nullopt;
    }
    const QString relative = url.toString(QUrl::FullyEncoded);
    if (relative.startsWith(u'/') || relative.startsWith(u'#'))
        return std::nullopt;
    if (!base || !base->isLocalFile())
        return std::nullopt;
    const QString folder = Paths::deletingLastPathComponent(base->toLocalFile());
    // The slash marks the folder as a folder. Without it "b.md" beside /docs/a.md would resolve to
    // /b.md, as resolving replaces all after the last slash.
    const QUrl resolved = QUrl::fromLocalFile(folder + u'/').resolved(url);
    if (!resolved.isValid() || !resolved.isLocalFile())
        return std::nullopt;
    QUrl standardized = QUrl::fromLocalFile(Paths::standardized(resolved.toLocalFile()));
    // The path alone was standardized, so the fragment has to be put back.
    if (resolved.hasFragment())
        standardized.setFragment(resolved.fragment(QUrl::FullyEncoded), QUrl::TolerantMode);
    return standardized;
}

}
