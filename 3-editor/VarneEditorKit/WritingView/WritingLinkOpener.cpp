/*
 * Decides which links may leave the program and hands those on. open checks with opens first, then
 * calls the replacement opener if one is set and the desktop services otherwise.
 */
#include "VarneEditorKit/WritingView/WritingLinkOpener.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace WritingLinkOpener {

namespace {

DesktopOpener &desktopOpener()
{
    static DesktopOpener opener;
    return opener;
}

}

bool opens(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (url.isLocalFile()) {
        const QFileInfo file(url.toLocalFile());
        // isFile follows links, so a link to a device or folder is refused as well.
        return file.isFile() && !file.isExecutable() && file.suffix().compare(u"desktop", Qt::CaseInsensitive) != 0;
    }
    // A relative link has no scheme, so it matches none of these and is refused.
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

bool open(const QUrl &url)
{
    if (!opens(url))
        return false;
    if (desktopOpener())
        desktopOpener()(url);
    else
        QDesktopServices::openUrl(url);
    return true;
}

void setDesktopOpener(DesktopOpener opener)
{
    desktopOpener() = std::move(opener);
}

}
