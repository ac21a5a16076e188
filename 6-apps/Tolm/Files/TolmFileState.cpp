#include "Tolm/Files/TolmFileState.h"

#include "Platform/FileEventSource.h"
#include "Platform/LineEndings.h"
#include "Platform/Paths.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

bool accessWritable(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

bool mountedReadOnly(const QString &path)
{
    struct statvfs info {};
    return ::statvfs(QFile::encodeName(path).constData(), &info) == 0 && (info.f_flag & ST_RDONLY);
}

} // namespace

TolmFileState::Environment &TolmFileState::environment()
{
    static Environment e{accessWritable,
                         [](const QByteArray &path, mode_t mode) { return ::chmod(path.constData(), mode); },
                         mountedReadOnly};
    return e;
}

TolmFileState::TolmFileState(QObject *parent) : QObject(parent)
{
    m_postTimer.setSingleShot(true);
}

TolmFileState::~TolmFileState()
{
    stop();
}

TolmFileState::KnownText TolmFileState::KnownText::of(QStringView text)
{
    return {text.size(), TolmDocument::digest(text)};
}

bool TolmFileState::KnownText::matches(QStringView text) const
{
    return text.size() == length && of(text).digest == digest;
}

bool TolmFileState::isLastKnownDiskText(QStringView text) const
{
    return m_lastKnownDiskText.matches(text);
}

void TolmFileState::begin(const std::optional<QString> &url, const QString &text)
{
    if (url == m_url && m_source)
        return;
    stop();
    m_url = url;
    m_lastKnownDiskText = KnownText::of(text);
    setCondition(Condition::fine);
    if (!m_url)
        return;
    checkWritability();
    watchDirectory();
    watch();
}

void TolmFileState::stop()
{
    m_generation = QUuid::createUuid();
    m_movedTo.reset();
    dropSource();
    m_directorySource.reset();
    m_postTimer.stop();
}

void TolmFileState::noteSaved(const QString &text)
{
    m_lastKnownDiskText = KnownText::of(LineEndings::withLineFeeds(text));
    if (!m_url)
        return;
    // An atomic save puts a new file in place: it is watched at once, so nothing another
    // program does to it next (a move, say) goes unseen.
    if (fileExists() && !isWatching(*m_url))
        watch();
    // The writer's save settles a conflict (or brings back a deleted file) at once.
    if (m_condition != Condition::fine)
        settle();
}

void TolmFileState::follow(const QString &url)
{
    stop();
    m_url = url;
    m_movedTo.reset();
    checkWritability();
    watchDirectory();
    watch();
}

bool TolmFileState::isWatching(const QString &path) const
{
    struct stat info {};
    return m_source && ::stat(QFile::encodeName(path).constData(), &info) == 0 && info.st_ino == m_source->inode() &&
           info.st_dev == m_source->device();
}

bool TolmFileState::isInTrash(const QString &path)
{
    // The desktop's trash: "…/Trash/files/…" in the data folder, ".Trash-<uid>" or ".Trash" on a volume.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].startsWith(QLatin1String(".Trash")))
            return true;
        if (parts[i] == QLatin1String("Trash") && i + 1 < parts.size() && parts[i + 1] == QLatin1String("files"))
            return true;
    }
    return false;
}

std::optional<QString> TolmFileState::readDiskText(QByteArray *bytes)
{
    if (!m_url)
        return std::nullopt;
    std::expected<TolmDocument, TolmDocument::Error> read = TolmDocument::read(*m_url, bytes);
    if (!read) {
        if (fileExists())
            setUnreadable(read.error());
        else
            setCondition(Condition::deleted);
        return std::nullopt;
    }
    m_lastReadEncoding = read->encoding;
    m_lastReadLineEnding = read->lineEnding;
    m_lastReadMixedLines = std::move(read->mixedLines);
    return std::move(read->text);
}

std::optional<QString> TolmFileState::externalChange(const QString &currentText)
{
    m_sameTextBytes.reset();
    QByteArray bytes;
    std::optional<QString> disk = readDiskText(&bytes);
    if (!disk)
        return std::nullopt;
    if (*disk == currentText) {
        m_lastKnownDiskText = KnownText::of(*disk);
        m_sameTextBytes = std::move(bytes);
        settle();
        return std::nullopt;
    }
    if (m_lastKnownDiskText.matches(*disk)) {
        // The file went back to what the window knew, or only its form changed.
        m_sameTextBytes = std::move(bytes);
        settle();
        return std::nullopt;
    }
    if (m_lastKnownDiskText.matches(currentText)) {
        // No edits of the window's own: it takes the file's text.
        m_lastKnownDiskText = KnownText::of(*disk);
        settle();
        return disk;
    }
    // Both sides changed; the common text stays what it was.
    setCondition(Condition::changedOnDisk);
    return std::nullopt;
}

std::optional<QByteArray> TolmFileState::takeSameTextBytes()
{
    return std::exchange(m_sameTextBytes, std::nullopt);
}

std::optional<QString> TolmFileState::diskText()
{
    std::optional<QString> disk = readDiskText();
    if (!disk)
        return std::nullopt;
    m_lastKnownDiskText = KnownText::of(*disk);
    settle();
    return disk;
}

std::expected<void, QString> TolmFileState::addOwnerWrite(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0 || environment().setMode(native, (info.st_mode & 07777) | S_IWUSR) != 0)
        return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

bool TolmFileState::unlock(QString *why)
{
    if (!m_url)
        return false;
    const std::expected<void, QString> unlocked = addOwnerWrite(*m_url);
    if (!unlocked) {
        if (why)
            *why = unlocked.error();
        return false;
    }
    checkWritability();
    if (m_condition == Condition::readOnly && why)
        *why = QStringLiteral("it is still not writable");
    return m_condition != Condition::readOnly;
}

void TolmFileState::checkWritability()
{
    if (!m_url)
        return;
    if (!fileExists())
        setCondition(Condition::deleted);
    else if (environment().isWritable(*m_url)) {
        if (m_condition == Condition::readOnly)
            setCondition(Condition::fine);
    } else {
        setCondition(Condition::readOnly);
    }
}

void TolmFileState::settle()
{
    // Decided before it is told, so a locked file does not flicker through fine.
    if (m_url && fileExists() && !environment().isWritable(*m_url))
        setCondition(Condition::readOnly);
    else if (m_url && !fileExists())
        setCondition(Condition::deleted);
    else
        setCondition(Condition::fine);
}

bool TolmFileState::fileExists() const
{
    struct stat info {};
    return m_url && ::stat(QFile::encodeName(*m_url).constData(), &info) == 0;
}

void TolmFileState::dropSource()
{
    if (!m_source)
        return;
    // It may be the source whose event is being delivered right now.
    m_source->disconnect(this);
    m_source.release()->deleteLater();
}

void TolmFileState::watch()
{
    dropSource();
    if (!m_url)
        return;
    m_source = FileEventSource::open(*m_url, FileEventSource::Kind::file);
    if (!m_source) {
        if (fileExists())
            setUnreadable(TolmDocument::openError(*m_url).value_or(TolmDocument::Error{TolmDocument::Error::unknown, *m_url}));
        else
            setCondition(Condition::deleted);
        return;
    }
    const QUuid generation = m_generation;
    connect(m_source.get(), &FileEventSource::fired, this,
            [this, generation](FileEventSource::Events events) { fileEvent(generation, events.toInt()); });
}

void TolmFileState::watchDirectory()
{
    m_directorySource.reset();
    if (!m_url)
        return;
    m_directorySource =
        FileEventSource::open(Paths::deletingLastPathComponent(*m_url), FileEventSource::Kind::folder);
    if (!m_directorySource)
        return;
    const QUuid generation = m_generation;
    connect(m_directorySource.get(), &FileEventSource::fired, this,
            [this, generation](FileEventSource::Events) { directoryEvent(generation); });
}

void TolmFileState::fileEvent(const QUuid &generation, unsigned events)
{
    if (generation != m_generation || !m_source)
        return;
    Q_UNUSED(events);
    // Renaming a file over ours or unlinking it while another program holds it open shows only
    // as a change of its link count, so every event looks at what is at the path now.
    if (!isWatching(*m_url)) {
        if (fileExists()) {
            // Replaced: watch the new file before anyone is told, so its next write is not missed.
            m_movedTo.reset();
            watch();
        } else if (const std::optional<QString> now = m_source->currentPath(); now && !isInTrash(*now)) {
            // Moved away; decided once the burst is over (a program that renames its file to a
            // backup name writes a new one at the old name straight after).
            m_movedTo = now;
        } else {
            m_movedTo.reset();
            dropSource();
        }
    }
    schedulePost();
}

void TolmFileState::directoryEvent(const QUuid &generation)
{
    if (generation != m_generation)
        return;
    if (m_source) {
        // The folder itself renamed or moved: the file is no longer at its path though nothing
        // happened to it, so its own watch says nothing.
        if (!isWatching(*m_url))
            fileEvent(generation, 0);
        return;
    }
    if (!fileExists())
        return;
    watch();
    schedulePost();
}

bool TolmFileState::findMovedFile()
{
    // A burst being gathered decides by itself once it is over.
    if (!m_url || !m_source || m_postTimer.isActive() || fileExists())
        return false;
    const std::optional<QString> now = m_source->currentPath();
    if (!now || isInTrash(*now))
        return false;
    follow(*now);
    emit moved(*now);
    return true;
}

void TolmFileState::schedulePost()
{
    if (!m_postTimer.isActive())
        m_burst.start();
    const qint64 waited = m_burst.elapsed();
    const int wait = int(std::clamp<qint64>(environment().longestWaitMs - waited, 0, environment().quietMs));
    m_postTimer.disconnect(this);
    const QUuid generation = m_generation;
    connect(&m_postTimer, &QTimer::timeout, this, [this, generation] { post(generation); });
    m_postTimer.start(wait);
}

void TolmFileState::post(const QUuid &generation)
{
    if (generation != m_generation || !m_url)
        return;
    if (m_movedTo) {
        m_movedTo.reset();
        const std::optional<QString> now = m_source ? m_source->currentPath() : std::nullopt;
        if (fileExists()) {
            watch(); // another file took the name: that is the document's file
        } else if (now && !isInTrash(*now)) {
            follow(*now);
            emit moved(*now);
        } else {
            dropSource();
        }
    }
    if (!m_source && !fileExists())
        setCondition(Condition::deleted);
    emit fileChanged();
}

void TolmFileState::setUnreadable(TolmDocument::Error error)
{
    // Another reason is told too.
    const bool another = m_condition == Condition::unreadable && m_readError != error;
    m_readError = std::move(error);
    if (another)
        emit conditionChanged(m_condition);
    else
        setCondition(Condition::unreadable);
}

void TolmFileState::setCondition(Condition condition)
{
    if (condition != Condition::unreadable)
        m_readError.reset();
    const bool readOnlyFileSystem = condition == Condition::readOnly && m_url &&
                                    environment().isOnReadOnlyFileSystem &&
                                    environment().isOnReadOnlyFileSystem(*m_url);
    const bool told = std::exchange(m_readOnlyFileSystem, readOnlyFileSystem) != readOnlyFileSystem;
    if (condition == m_condition) {
        if (told)
            emit conditionChanged(m_condition);
        return;
    }
    m_condition = condition;
    emit conditionChanged(condition);
}
