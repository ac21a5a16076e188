/*
 * Decides where a clicked link goes and whether its target may be handed to the desktop. A click
 * is first offered to the in-page heading links; what they pass on is resolved against the
 * document's file and given to an opener, by default the one here, which filters by scheme or by a
 * probe of the file.
 */
#include "Tolm/TolmReadingView.h"

#include "Tolm/TolmFileProbe.h"
#include "Tolm/TolmFolderAccess.h"
#include "Tolm/TolmLinkDestination.h"

#include "MarkdownReading/MarkdownHeadingLinks.h"

#include "VarneCore/Editing/ProseExclusions.h"

#include "Platform/Paths.h"

#include <QDesktopServices>

#include <cerrno>

namespace {

// One opener shared by the whole process, empty until set; while it is empty, links go to
// QDesktopServices.
TolmReadingView::DesktopOpener &desktopOpener()
{
    static TolmReadingView::DesktopOpener opener;
    return opener;
}

void openWithDesktop(const QUrl &url)
{
    if (desktopOpener())
        desktopOpener()(url);
    else
        QDesktopServices::openUrl(url);
}

// Only documents go to the desktop: programs, scripts and launchers never run from a link.
bool isSafeToOpen(const QString &path, const TolmFileProbe::Outcome &outcome)
{
    return outcome.error == 0 && outcome.regularFile && !outcome.executable
        && Paths::pathExtension(path).compare(u"desktop", Qt::CaseInsensitive) != 0;
}

// Probes afresh, since the earlier probe was refused and says nothing about the file's kind.
void openFileIfSafe(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (isSafeToOpen(path, TolmFileProbe::probe(path)))
        openWithDesktop(url);
}

} // namespace

bool TolmReadingView::opens(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

void TolmReadingView::open(const QUrl &url)
{
    if (!url.isLocalFile()) {
        if (opens(url))
            openWithDesktop(url);
        return;
    }
    const QString path = url.toLocalFile();
    const TolmFileProbe::Outcome outcome = TolmFileProbe::probe(path);
    // Only a refusal of permission leads to a folder request. Other errors, such as a missing
    // file, fall through to the check below, which rejects any nonzero error.
    if (outcome.error == EPERM || outcome.error == EACCES) {
        TolmFolderAccess::shared().requestFolder(path, [url](bool readable) {
            if (readable)
                openFileIfSafe(url);
        });
        return;
    }
    if (isSafeToOpen(path, outcome))
        openWithDesktop(url);
}

QList<MarkdownRenderer::PlacedBlock> TolmReadingView::pageBlocks(const QString &documentText)
{
    const std::optional<TextRange> frontmatter = ProseExclusions::frontmatterRange(documentText);
    // The slice starts where the front matter ends, so block positions count from the body and not
    // from the start of the document.
    const QString body = frontmatter ? documentText.sliced(frontmatter->end()) : documentText;
    return MarkdownRenderer::placedBlocks(body, true);
}

void TolmReadingView::route(const QUrl &url, MarkdownHeadingLinks &headingLinks,
                            const std::function<QList<MarkdownRenderer::PlacedBlock>()> &blocks,
                            const std::optional<QUrl> &fileURL, const DesktopOpener &openLink)
{
    // The lambda holds fileURL and openLink by reference, so it must not be kept beyond this call.
    // A link that does not resolve is dropped.
    headingLinks.open(url, blocks, [&](const QUrl &other) {
        if (const std::optional<QUrl> destination = TolmLinkDestination::resolve(other, fileURL))
            openLink(*destination);
    });
}

void TolmReadingView::setDesktopOpener(DesktopOpener opener)
{
    desktopOpener() = std::move(opener);
}
