/*
 * Turns a typed name into a file move or a first save. Both roads pass through validated() first.
 * rename() then works out the target, looks for a clash, finds the open document under its old
 * path, moves the file and tells the document its new path only once the move worked.
 * saveUntitled() changes the document's name and type at once but leaves the save to a later turn
 * of the main queue, and puts the earlier values back if the document is still untitled after it.
 */
#include "Tolm/Files/TolmRename.h"

#include "Platform/Files.h"
#include "Platform/MainQueue.h"
#include "Platform/Paths.h"
#include "Platform/TextTrim.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Files/TolmSaveFormat.h"
#include "Tolm/Files/TolmSaveSheet.h"

#include <QFile>
#include <sys/stat.h>

namespace TolmRename {

std::expected<QString, Failure> validated(const QString &name)
{
    // Trimming comes before the checks, so a name of blanks counts as empty and " .. " is still
    // caught as "..".
    const QString trimmed = TextTrim::trimmed(name, TextTrim::TrimSet::whitespaceAndNewlines);
    if (trimmed.isEmpty())
        return std::unexpected(Failure{Failure::emptyName, {}});
    if (trimmed.contains(u'/') || trimmed.contains(u':') || trimmed.contains(QChar(0)) ||
        trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return std::unexpected(Failure{Failure::separatorInName, {}});
    return trimmed;
}

std::expected<QString, Failure> targetName(const QString &path, const QString &name)
{
    std::expected<QString, Failure> valid = validated(name);
    if (!valid)
        return valid;
    // Renaming "notes.md" to "Plan" gives "Plan.md", while "Plan.txt" keeps what was typed.
    const QString oldExtension = Paths::pathExtension(path);
    if (Paths::pathExtension(*valid).isEmpty() && !oldExtension.isEmpty())
        return Paths::appendingPathExtension(*valid, oldExtension);
    return valid;
}

QString message(const Failure &failure, const QString &name)
{
    switch (failure.kind) {
    case Failure::emptyName:
        return QStringLiteral("A document needs a name.");
    case Failure::separatorInName:
        return QStringLiteral("\u201C%1\u201D cannot be a file name: a name holds no \u201C/\u201D or \u201C:\u201D.")
            .arg(name);
    case Failure::alreadyExists:
        return QStringLiteral("\u201C%1\u201D already exists in this folder. The document keeps its name.").arg(name);
    case Failure::moveFailed:
        break;
    }
    // One arg() call fills both places, so a name that itself holds "%2" is not taken for a
    // placeholder.
    return QStringLiteral("The document could not be renamed to \u201C%1\u201D. %2").arg(name, failure.message);
}

std::expected<QString, Failure> rename(const QString &path, const QString &name, TolmDocumentObject *fallback)
{
    const std::expected<QString, Failure> target = targetName(path, name);
    if (!target)
        return target;
    const QString &newName = *target;
    const QString oldName = Paths::lastPathComponent(path);
    // Compared in composed form: an "é" typed as one character equals one stored as "e" plus an
    // accent, and the file is left alone.
    if (newName.normalized(QString::NormalizationForm_C) == oldName.normalized(QString::NormalizationForm_C))
        return path;
    const QString destination = Paths::appendingPathComponent(Paths::deletingLastPathComponent(path), newName);
    struct stat info;
    // lstat() does not follow links, so even a link pointing nowhere counts as a taken name.
    if (::lstat(QFile::encodeName(destination).constData(), &info) == 0)
        return std::unexpected(Failure{Failure::alreadyExists, {}});
    // Looked up before the move, while the old path still leads to the document. The fallback is
    // accepted only if it has this very path, so another file's document is never redirected.
    TolmDocumentObject *document = TolmDocumentController::shared().documentForPath(path);
    if (!document && fallback && fallback->filePath() == path)
        document = fallback;
    // The check above is only for the answer; the move itself never replaces what appeared since.
    if (const std::expected<void, QString> moved = Files::renameNoReplace(path, destination); !moved) {
        if (Files::isAlreadyExistsError(moved.error()))
            return std::unexpected(Failure{Failure::alreadyExists, {}});
        return std::unexpected(Failure{Failure::moveFailed, moved.error()});
    }
    if (document)
        document->moveToPath(destination);
    return destination;
}

std::expected<void, Failure> saveUntitled(const QString &name, TolmDocumentObject *document)
{
    std::expected<QString, Failure> valid = validated(name);
    if (!valid)
        return std::unexpected(valid.error());
    if (!document)
        return std::unexpected(Failure{Failure::moveFailed, QStringLiteral("no document")});
    // Lower case serves only the choice of type; the stem keeps its letters. "Plan.MD" becomes
    // "Plan" as Markdown, and "Plan.rtf" becomes "Plan" in the default format.
    const QString extension = Paths::pathExtension(*valid).toLower();
    const QString stem = extension.isEmpty() ? *valid : Paths::deletingPathExtension(*valid);
    // Taken before the first setter runs, as the queued block needs them to undo all three
    // changes.
    const QString oldName = document->untitledName();
    const QString oldType = document->fileType();
    const QVariant oldKeepsType = document->property(TolmSaveSheet::keepsChosenTypeKey);
    document->setUntitledName(stem.isEmpty() ? *valid : stem);
    QString type;
    if (extension == QLatin1String("txt") || extension == QLatin1String("text")) {
        type = TolmSaveFormat::plainTextType;
        document->setProperty(TolmSaveSheet::keepsChosenTypeKey, true);
    } else if (extension == QLatin1String("md") || extension == QLatin1String("markdown")) {
        type = TolmSaveFormat::markdownType;
        document->setProperty(TolmSaveSheet::keepsChosenTypeKey, true);
    } else {
        type = TolmSaveFormat::current().contentType();
    }
    document->setFileType(type);
    // The caller does not wait for the save panel.
    MainQueue::async(document, [document, oldName, oldType, oldKeepsType] {
        // A document that has a file by now keeps its new name and type, even if this save did not
        // succeed.
        if (document->save() == TolmDocumentObject::SaveResult::saved || !document->isUntitled())
            return;
        // Not named after all: the window's title and the drawn name keep telling the same.
        document->setUntitledName(oldName);
        document->setFileType(oldType);
        // If there was no mark before, this is an invalid QVariant, and setting it removes the
        // dynamic property again.
        document->setProperty(TolmSaveSheet::keepsChosenTypeKey, oldKeepsType);
    });
    // Success means only that the save was queued, not that anything was written.
    return {};
}

}
