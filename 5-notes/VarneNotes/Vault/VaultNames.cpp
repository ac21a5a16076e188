#include "VarneNotes/Vault/VaultNames.h"

#include "Platform/TextTrim.h"

#include <QStringList>

#include <algorithm>

namespace VaultNames {

namespace {

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
}

// C0 and C1 controls and DEL: never typed as part of a name, and shown by no listing as written.
bool isControl(QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f); }

} // namespace

std::optional<QString> noteProblem(const QString &name)
{
    const QString trimmed = TextTrim::trimmed(name, TextTrim::TrimSet::whitespace);
    if (trimmed.isEmpty())
        return u"A note needs a name."_qs;
    if (std::any_of(trimmed.begin(), trimmed.end(), isLineBreak))
        return u"A title cannot hold a line break."_qs;
    if (std::any_of(trimmed.begin(), trimmed.end(), isControl))
        return u"Note names can't hold control characters."_qs;
    for (const QChar c : trimmed) {
        if (QStringView(u"/\\:#|[]").contains(c))
            return u"Note names can't contain / \\ : # | [ or ]."_qs;
    }
    // A hidden file is not listed: no link could reach it.
    if (trimmed.startsWith(u'.'))
        return u"Note names can't start with a dot."_qs;
    if (trimmed.toUtf8().size() > maximumNoteNameBytes)
        return u"Note names can be at most %1 bytes long (in UTF-8)."_qs.arg(maximumNoteNameBytes);
    return std::nullopt;
}

std::optional<QString> folderProblem(const QString &folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    const QString quoted = u"\u201C"_qs + folder + u"\u201D"_qs;
    if (std::any_of(folder.begin(), folder.end(), [](QChar c) { return isLineBreak(c) || isControl(c); }))
        return u"Folder names can't hold line breaks or control characters."_qs;
    for (const QString &part : folder.split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return quoted + u" is no folder inside the vault: folders are named from the vault's folder, "
                            u"without empty, \u201C.\u201D or \u201C..\u201D parts."_qs;
        // A hidden folder is not listed: nothing made in it would show.
        if (part.startsWith(u'.'))
            return quoted + u" is hidden: folder names can't start with a dot."_qs;
        if (part.toUtf8().size() > 255)
            return u"Folder names can be at most 255 bytes long (in UTF-8)."_qs;
    }
    return std::nullopt;
}

std::optional<QString> noteIDProblem(const QString &id)
{
    const qsizetype slash = id.lastIndexOf(u'/');
    if (slash >= 0) {
        // A leading "/" is a part with no name, as folderProblem counts them.
        if (auto problem = folderProblem(slash == 0 ? u"/"_qs : id.first(slash)))
            return problem;
    }
    const QString name = id.sliced(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return noteProblem(dot > 0 ? name.first(dot) : name);
}

} // namespace VaultNames
