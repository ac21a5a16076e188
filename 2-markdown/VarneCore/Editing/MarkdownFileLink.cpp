#include "VarneCore/Editing/MarkdownFileLink.h"

#include "Platform/Graphemes.h"
#include "Platform/Paths.h"
#include "Platform/TextCompare.h"
#include "VarneCore/Support/ImageFiles.h"

#include <QByteArray>

using namespace Qt::StringLiterals;

namespace MarkdownFileLink {

namespace {

bool hasUnpairedSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// Every UTF-8 byte outside the unreserved characters and "/" as "%XX"; the path unchanged when it
// cannot be encoded (half of a surrogate pair).
QString encodedPath(const QString &path)
{
    if (hasUnpairedSurrogate(path))
        return path;
    return QString::fromLatin1(path.toUtf8().toPercentEncoding("/"));
}

// A character that is an ASCII mark on its own, not the start of a longer cluster.
bool standsAlone(QStringView text, qsizetype index)
{
    return Graphemes::isBoundary(text, index) && Graphemes::isBoundary(text, index + 1);
}

QString escapedLabel(QStringView label)
{
    QString out;
    out.reserve(label.size());
    for (qsizetype i = 0; i < label.size(); ++i) {
        const QChar c = label[i];
        switch (c.unicode()) {
        case u'\\': case u'[': case u']': case u'*': case u'_': case u'`': case u'!': case u'<': case u'>':
            if (standsAlone(label, i))
                out += u'\\';
            out += c;
            break;
        case u'&': out += standsAlone(label, i) ? u"&amp;" : u"&"; break;
        case u'\n': out += u"&#10;"; break;
        case u'\r': out += u"&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

QString markdown(const QString &path, const QString &label)
{
    const QString extension = TextCompare::lowercased(Paths::pathExtension(path));
    const bool picture = ImageFiles::extensions().contains(extension);
    return (picture ? u"!["_s : u"["_s) + escapedLabel(label) + u"]("_s + encodedPath(path) + u')';
}

} // namespace MarkdownFileLink
