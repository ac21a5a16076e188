#include "Tolm/Files/TolmOutsideChanges.h"

#include "Platform/Files.h"
#include "VarneCore/Editing/MinimalEdit.h"
#include "Tolm/Files/TolmConflictCopies.h"
#include "Tolm/Files/TolmDiskSynchronization.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Files/TolmKeptTextsBar.h"
#include "Tolm/Files/TolmSessionEnd.h"
#include "Tolm/Files/TolmWarningBar.h"
#include "VarneCore/Support/VarneSupportDirectory.h"

#include <QDBusConnection>
#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

using Condition = TolmFileState::Condition;

namespace {

const QString theirsLabel = QStringLiteral("theirs");
const QString yoursLabel = QStringLiteral("yours");

} // namespace

TolmOutsideChanges::TolmOutsideChanges(TolmDocumentObject *document, Window window, QWidget *barParent,
                                       QObject *parent)
    : QObject(parent), m_document(document), m_window(std::move(window))
{
    m_bar = new TolmWarningBar({[this] { showOtherVersion(); }, [this] { reloadKeepingMineAside(); },
                                [this] { keepMine(); }, [this] { saveAs(); }, [this] { unlock(); },
                                [this] { keepCopy(); }},
                               barParent);
    m_keptBar = new TolmKeptTextsBar([this](const QString &path) { emit keptTextOpenRequested(path); }, barParent);
    refresh();
    connect(&m_fileState, &TolmFileState::conditionChanged, this, &TolmOutsideChanges::conditionChanged);
    connect(&m_fileState, &TolmFileState::fileChanged, this, &TolmOutsideChanges::lookAtFile);
    // Another program moved the file: the document follows it.
    connect(&m_fileState, &TolmFileState::moved, this, [this](const QString &path) {
        if (m_document)
            m_document->moveToPath(path);
    });
    if (m_document) {
        // The window's own save: the file now holds its text (no echo taken for a change).
        connect(m_document, &TolmDocumentObject::saved, this, [this] {
            if (m_document && m_fileState.url() == m_document->filePath())
                m_fileState.noteSaved(m_document->text());
        });
        // The writer's save in a conflict (or over a file it could not read) keeps the version
        // on disk now aside before writing over it (a newer one than the bar showed, too).
        // An autosave saw another program's write first: the window looks now rather than wait
        // for a notice that may not come.
        connect(
            m_document, &TolmDocumentObject::diskChangeUnseen, this,
            [this] {
                if (!m_document || filePath().isEmpty() || m_fileState.url() != filePath())
                    return;
                // Gone from its path: a move no event told (a folder above it renamed) is followed,
                // anything else is looked at (a deleted file gets its bar and its copy).
                if (m_fileState.findMovedFile())
                    m_document->autosave(); // at its new path
                else
                    lookAtFile();
            },
            Qt::QueuedConnection);
        // A failed write of the window's own that left the file changed is no other program's.
        connect(m_document, &TolmDocumentObject::failedWriteLeftFile, this, [this] {
            if (m_document && m_fileState.url() == m_document->filePath())
                m_fileState.diskText();
        });
        connect(m_document, &TolmDocumentObject::aboutToSave, this, [this] {
            const Condition condition = m_fileState.condition();
            if (condition == Condition::changedOnDisk || condition == Condition::unreadable)
                keepTheirsAside();
        });
        // What the bar says of the writer's typing follows where it is kept.
        connect(m_document, &TolmDocumentObject::heldCopyChanged, this, &TolmOutsideChanges::refresh);
        m_document->setAutosaveHeld(m_fileState.condition() != Condition::fine);
        // Quitting without the questions (a signal, the session ending) writes nothing over the
        // file while the bar asks: the writer's version goes aside instead.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_document && m_document->isAutosaveHeld() && m_document->isEdited() && !filePath().isEmpty())
                TolmSessionEnd::keepTitledAside(currentText().toUtf8(), filePath(), yoursLabel,
                                                QDateTime::currentDateTime());
        });
    }
}

TolmOutsideChanges::~TolmOutsideChanges() = default;

TextRange TolmOutsideChanges::carriedSelection(QStringView oldText, QStringView newText, TextRange selection)
{
    const MinimalEdit::Change change = MinimalEdit::change(oldText, newText);
    const qsizetype delta = change.replacement.size() - change.range.length;
    std::optional<QList<qsizetype>> lineInNew; // per line of the old text, its line in the new, or -1
    QList<qsizetype> newLineStarts;
    const auto map = [&](qsizetype at) -> qsizetype {
        at = std::clamp<qsizetype>(at, 0, oldText.size());
        if (at <= change.range.location)
            return at;
        if (at >= change.range.end())
            return at + delta;
        // Inside the changed stretch: its line may still be there (the other program changed
        // lines above and below it).
        if (!lineInNew) {
            const QList<QStringView> then = TolmDocument::linesOf(oldText);
            const QList<QStringView> now = TolmDocument::linesOf(newText);
            const QList<qsizetype> paired = TolmDocument::unchangedLines(then, now);
            lineInNew = QList<qsizetype>(then.size(), -1);
            for (qsizetype j = 0; j < paired.size(); ++j) {
                if (paired[j] >= 0)
                    (*lineInNew)[paired[j]] = j;
            }
            qsizetype start = 0;
            for (const QStringView line : now) {
                newLineStarts.append(start);
                start += line.size() + 1;
            }
        }
        const qsizetype lineStart = at == 0 ? 0 : oldText.lastIndexOf(u'\n', at - 1) + 1;
        const qsizetype line = oldText.first(lineStart).count(u'\n');
        if (const qsizetype j = line < lineInNew->size() ? (*lineInNew)[line] : -1; j >= 0)
            return newLineStarts[j] + (at - lineStart);
        return change.range.location + std::min(at - change.range.location, change.replacement.size());
    };
    const qsizetype start = map(selection.location);
    const qsizetype end = selection.length > 0 ? map(selection.end()) : start;
    return {start, std::max<qsizetype>(0, end - start)};
}

std::optional<QString> TolmOutsideChanges::conflictCopiesFolder()
{
    const std::optional<QString> support = VarneSupportDirectory::varneFolder();
    if (!support)
        return std::nullopt;
    return *support + QStringLiteral("/other-versions");
}

// The freedesktop file manager selects the file; without one, its folder opens. Asked without
// waiting, so a slow or missing file manager never holds up the window.
void TolmOutsideChanges::revealInFileManager(const QString &path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, qApp, [watcher, folder] {
        if (watcher->isError())
            QDesktopServices::openUrl(folder);
        watcher->deleteLater();
    });
}

QString TolmOutsideChanges::filePath() const
{
    return m_document ? m_document->filePath() : QString();
}

QString TolmOutsideChanges::currentText() const
{
    return m_window.currentText ? m_window.currentText() : QString();
}

void TolmOutsideChanges::begin()
{
    const QString path = filePath();
    // The same file under a new name (a rename): what the window knew of it stays.
    if (!path.isEmpty() && m_fileState.url() && *m_fileState.url() != path && m_fileState.isWatching(path)) {
        m_fileState.follow(path);
        return;
    }
    m_fileState.begin(path.isEmpty() ? std::nullopt : std::optional<QString>(path), currentText());
    // Texts kept aside since the file was last saved are named once, when it opens.
    if (!path.isEmpty() && m_keptLookedFor.isEmpty()) {
        m_keptLookedFor = path;
        m_keptBar->display(TolmKeptTextsBar::keptSinceSave(path, conflictCopiesFolder()),
                           m_window.theme ? m_window.theme() : TolmTheme());
    }
}

void TolmOutsideChanges::refresh()
{
    const TolmTheme theme = m_window.theme ? m_window.theme() : TolmTheme();
    // Only a copy outside the support folder's is named: the usual place goes without saying.
    const std::optional<QString> usual = conflictCopiesFolder();
    const auto elsewhere = [&usual](const QString &copy) {
        return !copy.isEmpty() && !(usual && Files::isInside(copy, *usual)) ? copy : QString();
    };
    TolmWarningBar::Keeping keeping{};
    keeping.theirsElsewhere = m_theirsKept ? elsewhere(m_theirsCopy) : QString();
    keeping.theirsFailure = m_theirsKept ? QString() : m_theirsFailure;
    if (m_document && m_document->isAutosaveHeld()) {
        keeping.yoursElsewhere = elsewhere(m_document->heldCopy());
        keeping.yoursFailure = m_document->heldCopyFailure();
        if (QFileInfo::exists(m_document->heldCopy()))
            keeping.yoursCopy = m_document->heldCopy();
    }
    keeping.readOnlyFileSystem = m_fileState.isOnReadOnlyFileSystem();
    m_bar->display(m_fileState.condition(), theme, m_theirsKept, m_reloadFailed, m_fileState.readError(), keeping);
    if (m_keptBar->isVisibleTo(m_keptBar->parentWidget()))
        m_keptBar->setTheme(theme);
}

void TolmOutsideChanges::lookAtFile()
{
    if (const std::optional<QString> adopted = m_fileState.externalChange(currentText())) {
        adopt(*adopted);
        if (m_window.say)
            m_window.say(reloadedNotice);
        emit troubleNoted();
        markInSyncWithDisk(*adopted);
    } else if (m_fileState.condition() == Condition::changedOnDisk) {
        emit troubleNoted();
        keepTheirsAside();
    } else if (const std::optional<QByteArray> bytes = m_fileState.takeSameTextBytes()) {
        adoptForm(*bytes);
    }
}

void TolmOutsideChanges::adoptForm(const QByteArray &bytes)
{
    // The text is the same; only its form may have changed (line endings, byte-order mark): the
    // document writes that form from now on and knows these bytes as the file's, so autosave goes
    // on; with no edits of the writer's own left, it is in step with the file again.
    if (!m_document || filePath().isEmpty())
        return;
    if (!TolmDiskSynchronization::acknowledgeDiskVersion(m_document, filePath(), bytes))
        return; // written again meanwhile: its own event follows
    m_document->setFileFormat(m_fileState.lastReadEncoding(), m_fileState.lastReadLineEnding(),
                              m_fileState.lastReadMixedLines());
    markInSyncWithDisk(currentText());
}

void TolmOutsideChanges::adopt(const QString &text)
{
    // Later saves write the file in the form it has now.
    if (m_document)
        m_document->setFileFormat(m_fileState.lastReadEncoding(), m_fileState.lastReadLineEnding(),
                                  m_fileState.lastReadMixedLines());
    if (m_window.replaceText)
        m_window.replaceText(text, reloadAction);
}

void TolmOutsideChanges::markInSyncWithDisk(const QString &adoptedText)
{
    if (!m_document || m_document->filePath().isEmpty())
        return;
    QPointer<TolmOutsideChanges> self(this);
    TolmDiskSynchronization::schedule(m_document, m_document->filePath(), adoptedText, [self] {
        return self ? self->currentText() : QString();
    });
}

void TolmOutsideChanges::keepTheirsAside()
{
    const QString path = filePath();
    if (path.isEmpty())
        return;
    const std::expected<QByteArray, QString> bytes = Files::readAll(path);
    if (!bytes)
        return;
    const QByteArray digest = TolmDocument::digest(QByteArrayView(*bytes));
    // This very version is kept already (the support folder's copies say so themselves; a copy
    // elsewhere is not made twice).
    if (!(m_theirsKept && digest == m_theirsDigest && QFileInfo::exists(m_theirsCopy))) {
        const std::expected<QString, QString> copy =
            TolmSessionEnd::keepTitledAside(*bytes, path, theirsLabel, QDateTime::currentDateTime());
        if (!copy) {
            m_theirsFailure = copy.error();
            refresh();
            return;
        }
        m_theirsCopy = *copy;
        m_theirsDigest = digest;
        m_theirsFailure.clear();
    }
    // Only the version that was kept is acknowledged: a newer one stays unknown to the document,
    // so no save writes over it before it is kept too.
    if (!TolmDiskSynchronization::acknowledgeDiskVersion(m_document, path, *bytes))
        return;
    m_theirsKept = true;
    refresh();
}

void TolmOutsideChanges::reloadKeepingMineAside()
{
    const QString path = filePath();
    QString keptIn;
    if (!path.isEmpty()) {
        const QByteArray mine = currentText().toUtf8();
        // The copy the question already keeps of this very text serves; no second one is made.
        const QString held = m_document && m_document->isAutosaveHeld() ? m_document->heldCopy() : QString();
        std::expected<QString, QString> kept = std::unexpected(QString());
        if (!held.isEmpty() && Files::readAll(held) == mine)
            kept = held;
        else
            kept = TolmSessionEnd::keepTitledAside(mine, path, yoursLabel, QDateTime::currentDateTime());
        if (!kept) {
            // The editor's text would have no other home: keep it and say so.
            m_reloadFailed = true;
            refresh();
            return;
        }
        keptIn = *kept;
    }
    const std::optional<QString> disk = m_fileState.diskText();
    if (!disk)
        return;
    m_reloadFailed = false;
    adopt(*disk);
    refresh();
    // Outside the support folder the writer cannot guess where their version went.
    const std::optional<QString> usual = conflictCopiesFolder();
    if (!keptIn.isEmpty() && !(usual && Files::isInside(keptIn, *usual)) && m_window.say)
        m_window.say(QStringLiteral("Reloaded. Your version is kept in \u201C%1\u201D.").arg(keptIn));
}

void TolmOutsideChanges::reloadUndone()
{
    const QString path = filePath();
    if (path.isEmpty())
        return;
    TolmSessionEnd::keepTitledAside(currentText().toUtf8(), path, theirsLabel, QDateTime::currentDateTime());
}

void TolmOutsideChanges::keepMine()
{
    // With the other version safe in a copy, the writer's version goes to disk now, which ends
    // the conflict; without a copy nothing is written over it, and the writer is told why.
    if (!m_document)
        return;
    if (!m_theirsKept)
        keepTheirsAside();
    if (!m_theirsKept) {
        const QString why = m_theirsFailure.isEmpty() ? QStringLiteral("it could not be read") : m_theirsFailure;
        m_document->presentError(QStringLiteral("Your version of \u201C%1\u201D was not saved: the other app\u2019s "
                                                "version could not be kept aside first (%2). Keep yours with "
                                                "Save As\u2026")
                                     .arg(m_document->displayName(), why));
        return;
    }
    m_document->save();
}

void TolmOutsideChanges::keepCopy()
{
    if (!m_document || filePath().isEmpty())
        return;
    if (!m_document->keepHeldText()) {
        m_document->presentError(QStringLiteral("A copy of \u201C%1\u201D could not be kept: %2")
                                     .arg(m_document->displayName(), m_document->heldCopyFailure()));
        return;
    }
    emit revealRequested(m_document->heldCopy());
}

void TolmOutsideChanges::showOtherVersion()
{
    const QString path = filePath();
    if (path.isEmpty())
        return;
    // The copy this conflict kept, wherever it went.
    if (m_theirsKept && QFileInfo::exists(m_theirsCopy)) {
        emit revealRequested(m_theirsCopy);
        return;
    }
    const QStringList copies = TolmConflictCopies::copies(path, conflictCopiesFolder());
    if (!copies.isEmpty())
        emit revealRequested(copies.constFirst());
}

void TolmOutsideChanges::saveAs()
{
    if (m_document)
        m_document->saveAsPrompting();
}

void TolmOutsideChanges::unlock()
{
    // A refusal is told: the bar alone would look as if the button did nothing.
    QString why;
    if (!m_fileState.unlock(&why) && m_document && !why.isEmpty())
        m_document->presentError(QStringLiteral("\u201C%1\u201D could not be unlocked: %2.")
                                     .arg(m_document->displayName(), why));
}

void TolmOutsideChanges::conditionChanged(Condition condition)
{
    m_reloadFailed = false;
    if (condition == Condition::fine) {
        m_theirsKept = false;
        m_theirsFailure.clear();
    }
    // While the bar asks, no autosave answers for the writer.
    if (m_document)
        m_document->setAutosaveHeld(condition != Condition::fine);
    refresh();
}
