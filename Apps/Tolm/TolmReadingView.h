#pragma once

#include "MarkdownReading/MarkdownRenderer.h"

#include <QUrl>

#include <functional>
#include <optional>

class MarkdownHeadingLinks;

// The link handling of the reading page: the route of a clicked link and the opening of a
// resolved destination, which the editor also uses.
class TolmReadingView
{
public:
    using DesktopOpener = std::function<void(const QUrl &)>;

    // Opens a resolved destination: a local file only when it can be read and is a regular,
    // non-executable file that is not a launcher (asking for its folder when the system refuses
    // it); http, https and mailto with the desktop; nothing else.
    static void open(const QUrl &url);
    // Whether a non-file URL's scheme is one the desktop may open.
    static bool opens(const QUrl &url);

    // The blocks of the page: the text after its front matter, relative links allowed.
    static QList<MarkdownRenderer::PlacedBlock> pageBlocks(const QString &documentText);
    // A click in the page: in-page links scroll (through `headingLinks`), others are resolved
    // against the document file and handed to `openLink`.
    static void route(const QUrl &url, MarkdownHeadingLinks &headingLinks,
                      const std::function<QList<MarkdownRenderer::PlacedBlock>()> &blocks,
                      const std::optional<QUrl> &fileURL, const DesktopOpener &openLink = open);

    // The desktop's handler (QDesktopServices); tests put a recorder in its place. An empty
    // function restores the desktop.
    static void setDesktopOpener(DesktopOpener opener);
};
