/*
 * Takes paths apart and puts them together as plain text, without asking the file system whether
 * anything exists. Most functions first trim trailing slashes, so "a/b/" and "a/b" give the same
 * parts, and the extension functions share one rule for where an extension starts. Only tilde
 * expansion looks outside the string, for a home directory, and standardized() builds on it.
 */
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {
const QChar slash = QLatin1Char('/');

// Drops trailing slashes, keeping a lone "/".
QStringView withoutTrailingSlashes(QStringView path)
{
    while (path.size() > 1 && path.endsWith(slash))
        path.chop(1);
    return path;
}

// Turns "a//b/" into "a/b", while "//" becomes "/".
QString collapsedSlashes(QStringView path)
{
    QString out;
    out.reserve(path.size());
    for (QChar c : path) {
        if (c == slash && out.endsWith(slash))
            continue;
        out.append(c);
    }
    return withoutTrailingSlashes(out).toString();
}

// The index of the "." that starts the extension in `component`, or -1.
qsizetype extensionDot(QStringView component)
{
    if (component == u"." || component == u"..")
        return -1;
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 marks a hidden file, not an extension: ".profile" has none, while
    // "a.tar.gz" has "gz".
    return dot > 0 ? dot : -1;
}

QString homeOf(QStringView user)
{
    if (user.isEmpty())
        return QDir::homePath();
    const QByteArray name = user.toString().toLocal8Bit();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no fixed limit, so a default size is used then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry;
    passwd *found = nullptr;
    // An unknown user is reported by a zero return with `found` left null, so both are checked.
    if (::getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    // `pw_dir` points into `buffer`, so it must be decoded before the function returns.
    return QFile::decodeName(found->pw_dir);
}
}

namespace Paths {
QString lastPathComponent(QStringView path)
{
    const QStringView trimmed = withoutTrailingSlashes(path);
    if (trimmed == u"/")
        return QStringLiteral("/");
    // Without a slash lastIndexOf gives -1, and mid(0) then keeps the whole name.
    return trimmed.mid(trimmed.lastIndexOf(slash) + 1).toString();
}

QString deletingLastPathComponent(QStringView path)
{
    const QStringView trimmed = withoutTrailingSlashes(path);
    if (trimmed.isEmpty() || trimmed == u"/")
        return trimmed.toString();
    const qsizetype cut = trimmed.lastIndexOf(slash);
    // A bare name has no parent and gives an empty string, whereas "/a" gives "/".
    if (cut < 0)
        return {};
    const QStringView head = withoutTrailingSlashes(trimmed.left(cut));
    if (head.isEmpty() || head == u"/")
        return QStringLiteral("/");
    // "a//b" leaves "a/" above; withoutTrailingSlashes took care of a single one.
    return collapsedSlashes(head);
}

QString appendingPathComponent(QStringView path, QStringView component)
{
    if (path.isEmpty())
        return collapsedSlashes(component);
    if (component.isEmpty())
        return collapsedSlashes(path);
    // The joined text is collapsed, so a leading slash in `component` does no harm: "/a" and "/b"
    // give "/a/b".
    return collapsedSlashes(path.toString() + slash + component.toString());
}

QString pathExtension(QStringView path)
{
    const QString last = lastPathComponent(path);
    const qsizetype dot = extensionDot(last);
    return dot < 0 ? QString() : last.mid(dot + 1);
}

QString deletingPathExtension(QStringView path)
{
    const QStringView trimmed = withoutTrailingSlashes(path);
    const QString last = lastPathComponent(trimmed);
    const qsizetype dot = extensionDot(last);
    if (dot < 0 || trimmed == u"/")
        return trimmed.toString();
    // Cuts from the end by the length of the dot and extension. For "/x/a.tar.gz" that is 11 - (8
    // - 5) = 8 units, leaving "/x/a.tar".
    return trimmed.left(trimmed.size() - (last.size() - dot)).toString();
}

QString appendingPathExtension(QStringView path, QStringView extension)
{
    const QStringView trimmed = withoutTrailingSlashes(path);
    // An extension with a slash would add a component, and an empty path or the root has no name
    // to extend; these return the path untouched.
    if (extension.isEmpty() || extension.contains(slash) || trimmed.isEmpty() || trimmed == u"/")
        return path.toString();
    return trimmed.toString() + QLatin1Char('.') + extension.toString();
}

QStringList pathComponents(QStringView path)
{
    QStringList components;
    // The root is its own component, so "/a//b/" gives "/", "a", "b".
    if (path.startsWith(slash))
        components.append(QStringLiteral("/"));
    for (QStringView part : path.split(slash, Qt::SkipEmptyParts))
        components.append(part.toString());
    return components;
}

bool isAbsolute(QStringView path)
{
    return path.startsWith(slash);
}

QString expandingTilde(QStringView path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path.toString();
    qsizetype end = path.indexOf(slash);
    if (end < 0)
        end = path.size();
    // The name lies between the tilde and the first slash. In "~user/x" `end` is 5, giving "user";
    // in "~/x" it is empty, meaning the current user. An unknown user leaves the path as it was.
    const QString home = homeOf(path.mid(1, end - 1));
    if (home.isEmpty())
        return path.toString();
    return collapsedSlashes(home + path.mid(end).toString());
}

// Resolves "." and ".." by text alone, so symbolic links are not followed.
QString standardized(QStringView path)
{
    if (path.isEmpty())
        return {};
    const QString expanded = expandingTilde(path);
    const bool absolute = expanded.startsWith(slash);
    QStringList kept;
    for (QStringView part : QStringView(expanded).split(slash, Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            // A ".." removes the name before it. With none left, a relative path keeps it and an
            // absolute one drops it: "a/../../b" gives "../b", and "/../a" gives "/a".
            if (!kept.isEmpty() && kept.last() != QLatin1String(".."))
                kept.removeLast();
            else if (!absolute)
                kept.append(QStringLiteral(".."));
            continue;
        }
        kept.append(part.toString());
    }
    if (absolute)
        return slash + kept.join(slash);
    // A relative path that cancels out, such as "a/..", becomes "." rather than an empty string.
    return kept.isEmpty() ? QStringLiteral(".") : kept.join(slash);
}
}
