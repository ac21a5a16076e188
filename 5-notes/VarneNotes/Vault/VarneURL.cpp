/*
 * Reads addresses into requests, writes requests back as addresses, and picks which opened item
 * becomes the vault. VarneURL::from chooses the request by the address's host and takes most
 * values from the last path component; address() writes the same word followed by the escaped
 * value. In the routing part, actions() marks at most one item as the vault, using a classifier
 * such as kind(), and vaultFolder() finds that item again.
 */
#include "VarneNotes/Vault/VarneURL.h"

#include "Platform/Files.h"
#include "VarneNotes/Vault/VaultBookmarkAccess.h"
#include "VarneNotes/Vault/Vault.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Goes by Unicode category, not by ASCII, so "é" stays readable in an address while "-", "_" and
// "." are escaped.
bool isKept(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Letters, marks and digits stay; everything else is escaped as UTF-8 bytes.
QString encoded(const QString &value)
{
    // Walks by code point: a surrogate pair is read as one character of width 2, so its UTF-8
    // bytes come out right. A slash is escaped too, which keeps an id in one path component:
    // "Projects/Plan.md" becomes "Projects%2FPlan%2Emd".
    QString out;
    for (qsizetype i = 0; i < value.size();) {
        const char32_t c = value.at(i).isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()
            ? QChar::surrogateToUcs4(value.at(i), value.at(i + 1))
            : value.at(i).unicode();
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        if (isKept(c) && !QChar::isSurrogate(c)) {
            out += QStringView(value).mid(i, width);
        } else {
            // The cast keeps bytes above 0x7F from turning negative where char is signed, and the
            // padding keeps two digits for small ones: "€" gives "%E2%82%AC", a line feed "%0A".
            for (const char byte : QStringView(value).mid(i, width).toUtf8())
                out += u'%' + QString::number(quint8(byte), 16).toUpper().rightJustified(2, u'0');
        }
        i += width;
    }
    return out;
}

} // namespace

QString VarneURL::word(Kind kind)
{
    switch (kind) {
    case VarneURL::Kind::note: return u"note"_qs;
    case VarneURL::Kind::noteID: return u"noteid"_qs;
    case VarneURL::Kind::search: return u"search"_qs;
    case VarneURL::Kind::tag: return u"tag"_qs;
    case VarneURL::Kind::exportRequest: return u"export"_qs;
    case VarneURL::Kind::vault: return u"vault"_qs;
    case VarneURL::Kind::daily: return u"daily"_qs;
    case VarneURL::Kind::settings: return u"settings"_qs;
    }
    return {};
}

// Searches through word(), so the two directions cannot disagree. The match is case-sensitive, and
// a new kind must be added to this list as well or its word is not recognised.
std::optional<VarneURL::Kind> VarneURL::kindNamed(QStringView word)
{
    for (Kind kind : {Kind::note, Kind::noteID, Kind::search, Kind::tag, Kind::exportRequest, Kind::vault,
                      Kind::daily, Kind::settings}) {
        if (word == VarneURL::word(kind))
            return kind;
    }
    return std::nullopt;
}


std::optional<VarneURL> VarneURL::from(const QUrl &url)
{
    if (url.scheme().toLower() != scheme)
        return std::nullopt;
    const QString component = VaultURL::lastPathComponent(url);
    // A component that does not decode strictly is used as it stands instead of rejecting the
    // address.
    const QString name = Files::percentDecodedStrict(component).value_or(component);
    const bool hasName = !name.isEmpty() && name != u"/";
    if (url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    // A request that needs a name but has none matches no branch and ends as none at the bottom.
    if (host == u"note" && hasName)
        return note(name);
    if (host == u"noteid" && hasName)
        return noteID(name);
    if (host == u"daily")
        return daily();
    // Search is the one request whose name is optional; without it the search text is empty.
    if (host == u"search")
        return search(hasName ? name : QString());
    if (host == u"tag" && hasName) {
        // Strips "#" from both ends only: "#work#" becomes "work", while "a#b" is unchanged.
        qsizetype start = 0, end = name.size();
        while (start < end && name[start] == u'#')
            ++start;
        while (end > start && name[end - 1] == u'#')
            --end;
        return tag(name.mid(start, end - start));
    }
    if (host == u"settings")
        return settings();
    if (host == u"export" && hasName)
        return exportRequest(name);
    if (host == u"vault") {
        if (const auto requested = VaultURL::requestedName(url))
            return vault(*requested);
    }
    return std::nullopt;
}

QString VarneURL::address() const
{
    QString path = word(kind);
    const bool bare = kind == Kind::daily || kind == Kind::settings || (kind == Kind::search && value.isEmpty());
    if (!bare)
        path += u'/' + encoded(value);
    return scheme + u"://"_qs + path;
}

QUrl VarneURL::url() const
{
    return QUrl(address(), QUrl::StrictMode);
}

QString VarneURL::title(const QString &id)
{
    QString withoutExtension = id;
    const qsizetype slash = id.lastIndexOf(u'/');
    const qsizetype dot = id.lastIndexOf(u'.');
    // The dot must come after the first character of the last component. In "Projects/.env" the
    // slash is at 8 and the dot at 9, so the name stays ".env"; in "v1.2/Plan" the dot belongs to
    // the folder and "Plan" is left whole. Without a slash the position is -1 and the same test
    // works.
    if (dot > slash + 1)
        withoutExtension = id.left(dot);
    return withoutExtension.mid(withoutExtension.lastIndexOf(u'/') + 1);
}

std::optional<QString> VarneURL::loadedNoteID(const QString &id, const QStringList &loadedIDs)
{
    if (loadedIDs.contains(id))
        return id;
    return std::nullopt;
}

namespace OpenRequestRouter {
Kind kind(const QUrl &url)
{
    // An address that is not a local file counts as missing without a look at the disk. Below,
    // QFileInfo follows links, so a link to a folder is treated as a folder and a broken link as
    // missing.
    if (!url.isLocalFile())
        return Kind::missing;
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return Kind::missing;
    if (!info.isDir())
        return Kind::file;
    // Linux shows no folder as one file, except the manuscript bundles the vault lists as files.
    return info.isBundle() || Vault::isOrvelBundle(info.filePath()) ? Kind::package : Kind::folder;
}

QList<Action> actions(const QList<QUrl> &urls, const std::function<Kind(const QUrl &)> &classify)
{
    QList<Action> result;
    bool chosen = false;
    for (const QUrl &url : urls) {
        // The order of the tests matters: classify may read the disk, so it is not called for
        // remote addresses or once a folder is chosen. The result keeps one action per address, in
        // the given order.
        if (url.isLocalFile() && !chosen && classify(url) == Kind::folder) {
            chosen = true;
            result.append({Action::Type::openVault, url});
        } else {
            result.append({Action::Type::ignore, url});
        }
    }
    return result;
}

std::optional<QUrl> vaultFolder(const QList<Action> &actions)
{
    for (const Action &action : actions) {
        if (action.type == Action::Type::openVault)
            return action.url;
    }
    return std::nullopt;
}

bool isSameFolder(const QUrl &folder, const std::optional<QUrl> &other)
{
    if (!other)
        return false;
    // Links are resolved so that two routes to one folder compare equal. If resolving gives
    // nothing, the path itself is compared, and cleaning makes "/a/Notes/" equal to "/a/Notes".
    const auto resolved = [](const QUrl &url) {
        const QString path = url.toLocalFile();
        const QString real = Files::realPath(path);
        return QDir::cleanPath(real.isEmpty() ? path : real);
    };
    return resolved(folder) == resolved(*other);
}
} // namespace OpenRequestRouter
