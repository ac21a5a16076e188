#include "Tolm/Files/TolmDocumentObject.h"

#include "Platform/Files.h"
#include "Platform/LineEndings.h"
#include "Platform/Paths.h"
#include "Platform/WholeTextPasses.h"
#include "Tolm/Files/TolmConflictCopies.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/Files/TolmFileState.h"
#include "Tolm/Files/TolmOutsideChanges.h"
#include "Tolm/Files/TolmUnfinishedWrites.h"
#include "VarneCore/Support/VarneSupportDirectory.h"
#include "Tolm/Files/TolmSaveFormat.h"
#include "Tolm/Files/TolmSaveSheet.h"
#include "Tolm/Files/TolmSessionEnd.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
QByteArray digest(const QByteArray &bytes)
{
    return TolmDocument::digest(QByteArrayView(bytes));
}

QString quotedCopy(const QString &path)
{
    return QStringLiteral("\u201C%1\u201D").arg(path);
}

// The type a file's extension gives: plain text for "txt" and "text", Markdown otherwise.
QString documentTypeForPath(const QString &path)
{
    const QString extension = Paths::pathExtension(path).toLower();
    if (extension == QLatin1String("txt") || extension == QLatin1String("text"))
        return TolmSaveFormat::plainTextType;
    return TolmSaveFormat::markdownType;
}
}

TolmDocumentObject::TolmDocumentObject(TolmDocument document, const QString &filePath, const QString &fileType,
                                       TolmDocumentController *controller, const QByteArray &diskBytes)
    : m_controller(controller), m_document(std::move(document)), m_filePath(filePath), m_fileType(fileType)
{
    for (QTimer *timer : {&m_autosave, &m_autosaveCap, &m_autosaveRetry}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [this] { autosave(); });
    }
    if (!m_filePath.isEmpty()) {
        noteDiskState(m_filePath, diskBytes);
        // A save over the file itself that never finished (a crash) left it cut: the window says
        // where its previous contents are until a save goes through.
        if (const std::optional<QString> copy =
                TolmUnfinishedWrites::damagedFileCopy(m_filePath, diskBytes, previousVersionsFolder())) {
            // The only whole copy: later saves' copies never rotate it away.
            TolmConflictCopies::keepNamed(*copy, previousVersionsFolder());
            m_saveTroubleNotice = QStringLiteral("A save of \u201C%1\u201D did not finish, so the file may be cut short. "
                                               "Its previous contents are kept in \u201C%2\u201D.")
                                    .arg(displayName(), *copy);
        }
    }
    publishSnapshot();
}

TolmDocumentObject::~TolmDocumentObject() = default;

void TolmDocumentObject::setText(const QString &text)
{
    WholeTextPasses::note(); // the line-end check and, at equal lengths, the comparison
    QString normalized = LineEndings::withLineFeeds(text);
    if (normalized.size() == m_document.text.size()
        && (normalized.constData() == m_document.text.constData() || normalized == m_document.text))
        return;
    adoptText(std::move(normalized), true);
}

void TolmDocumentObject::setEditedText(const QString &text)
{
    if (text.size() == m_document.text.size() && text.constData() == m_document.text.constData())
        return;
    adoptText(text, false);
}

void TolmDocumentObject::adoptText(QString text, bool fromOutside)
{
    m_document.text = std::move(text);
    setEdited(true);
    if (fromOutside)
        emit textReplaced(m_document.text);
    emit textChanged(m_document.text);
    publishSnapshot();
    startAutosaveTimers();
}

void TolmDocumentObject::startAutosaveTimers()
{
    // Untitled and held texts too: they are kept aside on the same waits.
    if (!m_controller || m_closed)
        return;
    m_autosave.start(std::max(0, m_controller->autosaveDelayMs()));
    // Not restarted by later edits: steady typing is written at least this often.
    if (!m_autosaveCap.isActive())
        m_autosaveCap.start(std::max(0, m_controller->autosaveLongestWaitMs()));
}

void TolmDocumentObject::limitLongestWait(int ms)
{
    const int wait = std::max(0, ms);
    // Not restarted by later edits, so a wait running past the new bound is brought in now.
    if (m_autosaveCap.isActive() && m_autosaveCap.remainingTime() > wait)
        m_autosaveCap.start(wait);
}

void TolmDocumentObject::setFileType(const QString &type)
{
    if (type == m_fileType)
        return;
    m_fileType = type;
    emit fileTypeChanged(type);
}

QString TolmDocumentObject::displayName() const
{
    if (!m_filePath.isEmpty())
        return Paths::lastPathComponent(m_filePath);
    return m_untitledName.isEmpty() ? QStringLiteral("Untitled") : m_untitledName;
}

void TolmDocumentObject::setUntitledName(const QString &name)
{
    if (name == m_untitledName)
        return;
    m_untitledName = name;
    publishSnapshot();
    if (isUntitled())
        emit displayNameChanged(displayName());
}

TolmDocumentObject::SaveResult TolmDocumentObject::save()
{
    m_lastError.clear();
    if (isUntitled())
        return saveAsPrompting();
    emit aboutToSave();
    if (const std::optional<QString> reason = unreadableReason()) {
        // Nothing is known of what the file holds now, so nothing is written over it.
        if (m_controller)
            m_controller->presentError(
                QStringLiteral("The document \u201C%1\u201D could not be saved because its file can no longer be "
                               "read (%2).")
                    .arg(displayName(), *reason),
                m_controller->windowFor(this));
        return SaveResult::failed;
    }
    if (QFileInfo::exists(m_filePath) && !TolmFileState::environment().isWritable(m_filePath)) {
        // No unlocking helps on a read-only file system: the writer is told what can work.
        if (TolmFileState::environment().isOnReadOnlyFileSystem &&
            TolmFileState::environment().isOnReadOnlyFileSystem(m_filePath)) {
            presentError(QStringLiteral("The document \u201C%1\u201D could not be saved because its file is on a "
                                        "read-only file system. Keep your text with Save As\u2026")
                             .arg(displayName()));
            return SaveResult::failed;
        }
        if (!m_controller || !m_controller->prompts().saveLockedFile) {
            // No one to ask: the system's reason, not a silent cancel.
            const int error = ::access(QFile::encodeName(m_filePath).constData(), W_OK) == 0 ? EACCES : errno;
            presentError(QStringLiteral("The document \u201C%1\u201D could not be saved because its file cannot be "
                                        "written (%2).")
                             .arg(displayName(), QString::fromLocal8Bit(std::strerror(error))));
            return SaveResult::failed;
        }
        // A locked file is written only when the writer unlocks it.
        const bool unlock = m_controller->prompts().saveLockedFile(*this, m_controller->windowFor(this));
        if (!unlock)
            return SaveResult::cancelled;
        if (const std::expected<void, QString> unlocked = TolmFileState::addOwnerWrite(m_filePath); !unlocked) {
            presentError(QStringLiteral("The document \u201C%1\u201D could not be saved because its file could not "
                                        "be unlocked (%2).")
                             .arg(displayName(), unlocked.error()));
            return SaveResult::failed;
        }
    }
    if (hasChangedOnDisk()) {
        const bool anyway = m_controller && m_controller->prompts().saveOverChangedFile &&
                            m_controller->prompts().saveOverChangedFile(*this, m_controller->windowFor(this));
        if (!anyway)
            return SaveResult::cancelled;
    }
    return write(m_filePath, true) ? SaveResult::saved : SaveResult::failed;
}

TolmDocumentObject::SaveResult TolmDocumentObject::saveAsPrompting()
{
    if (!m_controller || !m_controller->prompts().saveLocation)
        return SaveResult::cancelled;
    TolmSaveSheet::adoptDefaultFormat(*this);
    const std::optional<QString> path = m_controller->prompts().saveLocation(*this, m_controller->windowFor(this));
    if (!path || path->isEmpty())
        return SaveResult::cancelled;
    return saveAs(*path);
}

TolmDocumentObject::SaveResult TolmDocumentObject::saveAs(const QString &chosenPath)
{
    QString path = QFileInfo(chosenPath).absoluteFilePath();
    if (Paths::pathExtension(path).isEmpty())
        path = Paths::appendingPathExtension(path, m_fileType == TolmSaveFormat::plainTextType ? u"txt" : u"md");
    path = TolmSaveSheet::destination(*this, path, m_fileType);
    // Another window on that file: its text is kept as a conflict's other side is, and that
    // window closes once this one has the file, so two windows never share it unseen.
    TolmDocumentObject *other = m_controller ? m_controller->documentForPath(path) : nullptr;
    if (other == this)
        other = nullptr;
    if (other) {
        const std::expected<QString, QString> kept = TolmSessionEnd::keepTitledAside(
            other->text().toUtf8(), path, QStringLiteral("yours"), QDateTime::currentDateTime());
        if (!kept) {
            presentError(QStringLiteral("The document \u201C%1\u201D could not be saved as \u201C%2\u201D: the "
                                        "text of the window that has it open could not be kept (%3).")
                             .arg(displayName(), Paths::lastPathComponent(path), kept.error()));
            return SaveResult::failed;
        }
        TolmConflictCopies::keepNamed(*kept, TolmOutsideChanges::conflictCopiesFolder());
    }
    if (!write(path, true))
        return SaveResult::failed;
    if (other && m_controller) {
        other->clearChangeCount();
        other->dropUnwrittenCopy();
        m_controller->closeDocument(other);
    }
    const QString old = m_filePath;
    m_filePath = path;
    discardUntitledCopy();
    publishSnapshot();
    setFileType(documentTypeForPath(path));
    emit filePathChanged(old, path);
    emit displayNameChanged(displayName());
    if (m_controller)
        m_controller->noteNewRecentDocument(path);
    return SaveResult::saved;
}

void TolmDocumentObject::moveToPath(const QString &path)
{
    if (path == m_filePath)
        return;
    const QString old = m_filePath;
    m_filePath = path;
    publishSnapshot();
    if (m_controller && !old.isEmpty())
        m_controller->moveRecentDocument(old, path);
    emit filePathChanged(old, path);
    emit displayNameChanged(displayName());
}

bool TolmDocumentObject::autosave()
{
    m_autosave.stop();
    m_autosaveCap.stop();
    m_autosaveRetry.stop();
    if (!m_edited || m_closed)
        return false;
    if (isUntitled())
        return keepUntitledText();
    if (m_autosaveHeld) {
        keepHeldText();
        return false;
    }
    if (!QFileInfo::exists(m_filePath)) {
        // Gone from where it was (deleted, or its folder renamed): the window looks for it and
        // follows it or asks, and the edits are tried again, so autosave never stops unseen.
        emit diskChangeUnseen();
        if (m_controller)
            m_autosaveRetry.start(std::max(0, m_controller->autosaveRetryMs()));
        return false;
    }
    if (hasChangedOnDisk()) {
        // Never left at that: the window looks at the file and the edits are tried again, so
        // autosave does not stop unseen.
        emit diskChangeUnseen();
        if (m_controller)
            m_autosaveRetry.start(std::max(0, m_controller->autosaveLongestWaitMs()));
        return false;
    }
    return write(m_filePath, false);
}

void TolmDocumentObject::setAutosaveHeld(bool held)
{
    if (held == m_autosaveHeld)
        return;
    m_autosaveHeld = held;
    // A new question gets a copy of its own; the last one stays as it was.
    noteHeldCopy({}, {});
    publishSnapshot();
    m_autosaveRetry.stop();
    if (!m_edited)
        return;
    // Kept at once, so what the bar says of the typing is already true when it shows.
    if (held && !isUntitled() && !m_closed)
        keepHeldText();
    startAutosaveTimers();
}

bool TolmDocumentObject::keepUntitledText()
{
    const QByteArray bytes = m_document.text.toUtf8();
    const QByteArray kept = digest(bytes);
    if (!m_untitledCopy.isEmpty() && kept == m_untitledCopyDigest && QFileInfo::exists(m_untitledCopy))
        return true;
    const QDateTime now = QDateTime::currentDateTime();
    const std::optional<QString> unsaved = TolmDocumentController::unsavedFolder();
    // A copy kept elsewhere goes back to the support folder once that takes it again.
    const bool wasElsewhere = !m_untitledCopy.isEmpty() && !(unsaved && m_untitledCopy.startsWith(*unsaved + u'/'));
    std::expected<QString, QString> path =
        TolmSessionEnd::keepUntitled(bytes, displayName(), wasElsewhere ? QString() : m_untitledCopy, now);
    QString whyElsewhere;
    if (!path) {
        // The support folder cannot take it (a full disk): the next place that works, as at the
        // session's end, so the typing is in a file all the same.
        whyElsewhere = path.error();
        if (wasElsewhere && QFileInfo(m_untitledCopy).isFile() && Files::writePrivateFile(m_untitledCopy, bytes))
            path = m_untitledCopy;
        else
            path = TolmSessionEnd::keepInFallback(bytes, {}, displayName(), {}, now);
        if (!path) {
            noteAutosaveFailure(
                QStringLiteral("It could be kept neither in the data folder (%1) nor elsewhere (%2).")
                    .arg(whyElsewhere, path.error()));
            return false;
        }
    }
    m_untitledCopyDigest = kept;
    if (*path != m_untitledCopy) {
        const QString previous = m_untitledCopy;
        m_untitledCopy = *path;
        publishSnapshot();
        // Named at the next start as a signal's copy is, should the window never close.
        if (m_controller)
            m_controller->noteNewRecentDocument(*path);
        // The new copy holds the newer text: the old one would only be named twice.
        if (!previous.isEmpty()) {
            QFile::remove(previous);
            if (m_controller)
                m_controller->forgetRecentDocument(previous);
        }
    }
    // Kept outside the support folder: the window says where until the text is saved.
    const QString notice =
        whyElsewhere.isEmpty()
            ? QString()
            : QStringLiteral("\u201C%1\u201D is kept in %2: the data folder could not take it (%3).")
                  .arg(displayName(), quotedCopy(m_untitledCopy), whyElsewhere);
    // Told once per place: the reason names a file stamped with the time, which moves on.
    const bool samePlace = !notice.isEmpty() && m_saveTroubleNotice.contains(quotedCopy(m_untitledCopy));
    if (!m_autosaveFailure.isEmpty() || (notice != m_saveTroubleNotice && !samePlace)) {
        m_autosaveFailure.clear();
        m_saveTroubleNotice = notice;
        emit autosaveFailureChanged(notice);
    }
    return true;
}

bool TolmDocumentObject::keepHeldText()
{
    const QByteArray bytes = m_document.text.toUtf8();
    if (!m_heldCopy.isEmpty() && QFileInfo::exists(m_heldCopy)) {
        // The question's copy is replaced, so typing through a long question adds no copies.
        const std::expected<QByteArray, QString> old = Files::readAll(m_heldCopy);
        if ((old && *old == bytes) || Files::writePrivateFile(m_heldCopy, bytes)) {
            noteHeldCopy(m_heldCopy, {});
            return true;
        }
    }
    // The support folder first, else beside the document and on (as at the session's end).
    const std::expected<QString, QString> copy =
        TolmSessionEnd::keepTitledAside(bytes, m_filePath, QStringLiteral("yours"), QDateTime::currentDateTime());
    if (!copy) {
        if (m_controller)
            m_autosaveRetry.start(std::max(0, m_controller->autosaveRetryMs()));
        // Said, not only retried: the bar no longer claims the typing is kept.
        noteHeldCopy(m_heldCopy, copy.error());
        return false;
    }
    noteHeldCopy(*copy, {});
    return true;
}

std::expected<QString, QString> TolmDocumentObject::keepUnwrittenText()
{
    const QByteArray bytes = m_document.text.toUtf8();
    if (!m_unwrittenCopy.isEmpty() && QFileInfo(m_unwrittenCopy).isFile()) {
        const std::expected<QByteArray, QString> old = Files::readAll(m_unwrittenCopy);
        if ((old && *old == bytes) || Files::writePrivateFile(m_unwrittenCopy, bytes))
            return m_unwrittenCopy;
    }
    // The support folder first, else beside the document and on, as a conflict's text.
    const std::expected<QString, QString> copy =
        TolmSessionEnd::keepTitledAside(bytes, m_filePath, QStringLiteral("yours"), QDateTime::currentDateTime());
    if (!copy || *copy == m_unwrittenCopy)
        return copy;
    const QString previous = m_unwrittenCopy;
    m_unwrittenCopy = *copy;
    TolmConflictCopies::keepNamed(*copy, TolmOutsideChanges::conflictCopiesFolder());
    if (m_controller) {
        // Offered at the next start, should the window never close.
        m_controller->noteNewRecentDocument(*copy);
        if (!previous.isEmpty())
            m_controller->forgetRecentDocument(previous);
    }
    return copy;
}

QString TolmDocumentObject::titledTextCopy() const
{
    const QString &copy = m_autosaveHeld ? m_heldCopy : m_unwrittenCopy;
    if (isUntitled() || copy.isEmpty())
        return {};
    const std::expected<QByteArray, QString> kept = Files::readAll(copy);
    return kept && *kept == m_document.text.toUtf8() ? copy : QString();
}

void TolmDocumentObject::dropUnwrittenCopy()
{
    if (m_unwrittenCopy.isEmpty())
        return;
    if (m_controller)
        m_controller->forgetRecentDocument(m_unwrittenCopy);
    // Among the document's other versions it stays (rotated as they are); elsewhere it would only
    // pile up in the writer's folders.
    const std::optional<QString> base = TolmOutsideChanges::conflictCopiesFolder();
    if (!base || !Files::isInside(m_unwrittenCopy, *base))
        QFile::remove(m_unwrittenCopy);
    m_unwrittenCopy.clear();
}

void TolmDocumentObject::noteHeldCopy(const QString &path, const QString &failure)
{
    if (path == m_heldCopy && failure == m_heldCopyFailure)
        return;
    m_heldCopy = path;
    m_heldCopyFailure = failure;
    emit heldCopyChanged();
}

void TolmDocumentObject::discardUntitledCopy()
{
    if (m_untitledCopy.isEmpty())
        return;
    QFile::remove(m_untitledCopy);
    if (m_controller)
        m_controller->forgetRecentDocument(m_untitledCopy);
    m_untitledCopy.clear();
    m_untitledCopyDigest.clear();
    publishSnapshot();
}

void TolmDocumentObject::noteClosed()
{
    // The window's last signs (losing focus as it hides) keep nothing more.
    m_closed = true;
    m_autosave.stop();
    m_autosaveCap.stop();
    m_autosaveRetry.stop();
    discardUntitledCopy();
    m_published->set({});
    m_published = std::make_shared<TolmSessionEnd::Published>();
}

void TolmDocumentObject::leaveUntitledCopy()
{
    m_untitledCopy.clear();
    m_untitledCopyDigest.clear();
    publishSnapshot();
}

TolmSessionEnd::Snapshot TolmDocumentObject::snapshot() const
{
    return {m_document, m_filePath, displayName(), m_untitledCopy, m_diskDigest, m_edited, m_autosaveHeld};
}

void TolmDocumentObject::publishSnapshot()
{
    m_published->set(snapshot());
}

std::optional<QString> TolmDocumentObject::unreadableReason() const
{
    if (m_filePath.isEmpty())
        return std::nullopt;
    const std::optional<TolmDocument::Error> error = TolmDocument::openError(m_filePath);
    if (!error || error->code == TolmDocument::Error::noSuchFile)
        return std::nullopt; // readable, or gone rather than unreadable
    return error->reason();
}

bool TolmDocumentObject::hasChangedOnDisk() const
{
    if (m_filePath.isEmpty())
        return false;
    const QFileInfo info(m_filePath);
    if (!info.exists())
        return false; // nothing there to overwrite
    // Always by contents: another program's rewrite of the same size within one tick of the
    // file system's clock keeps size and date.
    const std::expected<QByteArray, QString> bytes = Files::readAll(m_filePath);
    if (!bytes)
        return true;
    return digest(*bytes) != m_diskDigest;
}

void TolmDocumentObject::acknowledgeDiskVersion(const QByteArray &bytes, const QDateTime &modified)
{
    m_modified = modified;
    m_diskDigest = digest(bytes);
    publishSnapshot();
}

void TolmDocumentObject::clearChangeCount()
{
    m_autosave.stop();
    m_autosaveCap.stop();
    m_autosaveRetry.stop();
    setEdited(false);
}

void TolmDocumentObject::setFileFormat(TextFileEncoding encoding, TolmDocument::LineEnding lineEnding,
                                       const TolmDocument::MixedLines &mixedLines)
{
    m_document.encoding = encoding;
    m_document.lineEnding = lineEnding;
    m_document.mixedLines = mixedLines;
    publishSnapshot();
}

bool TolmDocumentObject::canClose()
{
    if (!m_edited)
        return true;
    if (!isUntitled() && !m_autosaveHeld && save() == SaveResult::saved)
        return true;
    if (!m_controller || !m_controller->prompts().closeUnsaved)
        return false;
    switch (m_controller->prompts().closeUnsaved(*this, m_controller->windowFor(this))) {
    case TolmDocumentController::CloseAnswer::dontSave:
        return true;
    case TolmDocumentController::CloseAnswer::cancel:
        return false;
    case TolmDocumentController::CloseAnswer::save:
        break;
    }
    if (isUntitled())
        return save() == SaveResult::saved;
    if (m_autosaveHeld && save() == SaveResult::saved)
        return true;
    // The titled save did not go through: offer another place.
    const std::optional<QString> path = m_controller->prompts().saveLocation
                                            ? m_controller->prompts().saveLocation(*this, m_controller->windowFor(this))
                                            : std::nullopt;
    return path && !path->isEmpty() && saveAs(*path) == SaveResult::saved;
}

std::expected<void, QString> TolmDocumentObject::writeKeepingPrevious(const QString &path, const QByteArray &bytes,
                                                                      const QDateTime &at,
                                                                      std::optional<QString> *keptCopy)
{
    const std::optional<QString> base = previousVersionsFolder();
    std::optional<QString> kept;
    QByteArray previous;
    bool keptElsewhere = false;
    QString whyNotKept;
    std::expected<void, QString> written = Files::writeKeepingFile(path, bytes, [&](const QByteArray &old) {
        kept = TolmConflictCopies::keep(old, path, QStringLiteral("previous"), at, base);
        if (kept)
            return TolmUnfinishedWrites::begin(path, bytes, *kept, base);
        // The support folder cannot take it (a full disk): the next place that works holds the
        // old contents while the file is written, as at the session's end.
        const std::expected<QString, QString> elsewhere =
            TolmSessionEnd::keepInFallback(old, path, Paths::lastPathComponent(path), QStringLiteral("previous"), at);
        if (!elsewhere) {
            whyNotKept = elsewhere.error();
            return false;
        }
        kept = *elsewhere;
        previous = old;
        keptElsewhere = true;
        // Where it fits, the note lets the next open name the copy after a crash half way.
        TolmUnfinishedWrites::begin(path, bytes, *kept, base);
        return true;
    });
    if (kept && written)
        TolmUnfinishedWrites::end(path, base);
    if (!written && !whyNotKept.isEmpty())
        written = std::unexpected(QStringLiteral("%1 (%2)").arg(written.error(), whyNotKept));
    if (keptElsewhere) {
        // A copy in the writer's own folders stays only while the file may be cut: written whole,
        // or its old bytes back, it would only pile up there.
        bool whole = bool(written);
        if (!whole) {
            const std::expected<QByteArray, QString> now = Files::readAll(path);
            whole = now && *now == previous;
            if (whole)
                TolmUnfinishedWrites::end(path, base);
        }
        if (whole) {
            QFile::remove(*kept);
            kept.reset();
        }
    }
    if (keptCopy)
        *keptCopy = kept;
    return written;
}

bool TolmDocumentObject::write(const QString &path, bool reportErrors)
{
    emit aboutToWrite();
    const QByteArray bytes = m_document.fileContents();
    const std::optional<QString> base = previousVersionsFolder();
    std::optional<QString> keptCopy;
    const std::expected<void, QString> written =
        writeKeepingPrevious(path, bytes, QDateTime::currentDateTime(), &keptCopy);
    if (!written) {
        QString reason = written.error();
        if (keptCopy) {
            // The old bytes normally come back; when even that failed the file holds what this
            // write left, which is the window's own doing, not another program's.
            const std::expected<QByteArray, QString> now = Files::readAll(path);
            // A copy outside the support folder has no note there when that is full: its bytes tell.
            const std::expected<QByteArray, QString> copy = Files::readAll(*keptCopy);
            if (now && (TolmUnfinishedWrites::damagedFileCopy(path, *now, base) || (copy && *copy != *now))) {
                reason += QStringLiteral(" Its previous contents are kept in \u201C%1\u201D.").arg(*keptCopy);
                TolmConflictCopies::keepNamed(*keptCopy, base);
                if (path == m_filePath) {
                    noteDiskState(path, *now);
                    emit failedWriteLeftFile();
                }
            }
        }
        if (path == m_filePath) {
            // The text is on some disk all the same, and the writer is told where.
            const std::expected<QString, QString> kept = keepUnwrittenText();
            if (!reason.endsWith(u'.') && !reason.endsWith(u')'))
                reason += u'.';
            reason += kept ? QStringLiteral(" Your text is kept in \u201C%1\u201D.").arg(*kept)
                           : QStringLiteral(" It could not be kept elsewhere either (%1).").arg(kept.error());
        }
        if (reportErrors)
            presentError(QStringLiteral("The document \u201C%1\u201D could not be saved. %2").arg(displayName(), reason));
        // Shown until a save goes through, and tried again.
        if (path == m_filePath || !reportErrors)
            noteAutosaveFailure(reason);
        return false;
    }
    dropUnwrittenCopy();
    m_autosave.stop();
    m_autosaveCap.stop();
    m_autosaveRetry.stop();
    if (!m_saveTroubleNotice.isEmpty()) {
        m_autosaveFailure.clear();
        m_saveTroubleNotice.clear();
        emit autosaveFailureChanged(QString());
    }
    noteDiskState(path, bytes);
    setEdited(false);
    emit saved();
    return true;
}

void TolmDocumentObject::presentError(const QString &message)
{
    m_lastError = message;
    if (m_controller)
        m_controller->presentError(message, m_controller->windowFor(this));
}

std::optional<QString> TolmDocumentObject::previousVersionsFolder()
{
    const std::optional<QString> support = VarneSupportDirectory::varneFolder();
    if (!support)
        return std::nullopt;
    return *support + QStringLiteral("/previous-versions");
}

QString TolmDocumentObject::unsavedMark() const
{
    return m_edited && !m_autosaveFailure.isEmpty() ? QStringLiteral(" \u2014 Edited") : QString();
}

void TolmDocumentObject::noteAutosaveFailure(const QString &reason)
{
    // Tried again later by itself; the next edit and the window losing focus try sooner.
    if (m_controller)
        m_autosaveRetry.start(std::max(0, m_controller->autosaveRetryMs()));
    if (reason == m_autosaveFailure)
        return; // shown once
    m_autosaveFailure = reason;
    m_saveTroubleNotice = QStringLiteral("\u201C%1\u201D could not be saved. %2").arg(displayName(), reason);
    emit autosaveFailureChanged(m_saveTroubleNotice);
}

void TolmDocumentObject::noteDiskState(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    m_modified = info.exists() ? std::optional<QDateTime>(info.lastModified()) : std::nullopt;
    m_diskDigest = digest(bytes);
    publishSnapshot();
}

void TolmDocumentObject::setEdited(bool edited)
{
    if (edited == m_edited)
        return;
    m_edited = edited;
    publishSnapshot();
    emit editedChanged(edited);
}
