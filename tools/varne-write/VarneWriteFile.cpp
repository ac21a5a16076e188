/*
 * Ties one open file to the window that edits it. The window holds the live text, which is handed
 * to the document object when an edit is noted and again just before a save. The object's edited
 * state comes back through its signal into a cached flag that drives modifiedChanged and the
 * question at closing. Changes made by other programs travel the other way, through replaceText
 * into the window. read() comes first, and the document it returns is moved into the constructor.
 */
#include "VarneWriteFile.h"

#include "Platform/EndingSignals.h"
#include "Platform/Files.h"
#include "Tolm/Files/TolmSessionEnd.h"
#include "VarneCore/Editing/MinimalEdit.h"
#include "VarneEditorKit/WritingView/MarkdownWritingView.h"
#include "Tolm/Files/TolmDocumentObject.h"
#include "Tolm/Files/TolmOutsideChanges.h"
#include "Tolm/Files/TolmSaveFormat.h"
#include "Tolm/Files/TolmSaveSheet.h"
#include "Tolm/Files/TolmWarningBar.h"
#include "Platform/LineEndings.h"
#include "Platform/Paths.h"

#include <QCloseEvent>
#include <QDateTime>
#include <cstdio>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>

std::expected<TolmDocument, QString> VarneWriteFile::read(const QString &path)
{
    // exists() follows links, so a link whose target is gone looks missing too. The second test
    // sends such a link on to the real read instead of taking it for a new, empty file.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return TolmDocument{};
    std::expected<TolmDocument, TolmDocument::Error> read = TolmDocument::read(path);
    if (!read)
        return std::unexpected(read.error().message());
    return std::move(*read);
}

VarneWriteFile::VarneWriteFile(const QString &path, TolmDocument document, QWidget *window,
                               std::function<QString()> currentText)
    : m_path(path), m_window(window), m_currentText(std::move(currentText))
{
    askToClose = [this] { return TolmSaveSheet::askToSaveChanges(m_window, Paths::lastPathComponent(m_path), false); };
    reportError = [this](const QString &message) {
        QMessageBox::critical(m_window, QStringLiteral("varne-write"), message);
    };
    // The raw bytes go to the object beside the decoded document. A file that is missing or cannot
    // be read gives an empty array here, not an error.
    const std::expected<QByteArray, QString> bytes = Files::readAll(path);
    m_object = std::make_unique<TolmDocumentObject>(std::move(document), QFileInfo(path).absoluteFilePath(),
                                                    TolmSaveFormat::markdownType, nullptr,
                                                    bytes ? *bytes : QByteArray());
    m_outside = new TolmOutsideChanges(
        m_object.get(),
        {[this] { return m_currentText ? LineEndings::withLineFeeds(m_currentText()) : m_object->text(); },
         [this](const QString &text, const QString &actionName) {
             // Looked up at call time, because the window sets replaceText and say only after
             // construction. Without replaceText the text goes straight into the document object.
             if (replaceText)
                 replaceText(text, actionName);
             else
                 m_object->setText(text);
         },
         [this](const QString &message) {
             if (say)
                 say(message);
         },
         {}},
        window, this);
    connect(m_object.get(), &TolmDocumentObject::editedChanged, this, &VarneWriteFile::setModified);
    // A new file has nothing on disk to follow yet; save() calls begin() once it has been written.
    if (QFileInfo::exists(path))
        m_outside->begin();
    if (window)
        window->installEventFilter(this);
}

// Defined here because the header only forward-declares TolmDocumentObject, and the unique_ptr
// needs the complete type to delete it.
VarneWriteFile::~VarneWriteFile() = default;

std::function<void(const QString &, const QString &)> VarneWriteFile::replacingTextOf(MarkdownWritingView *view)
{
    // The returned function can outlive the view, so it holds a weak pointer and does nothing once
    // the view is gone.
    QPointer<MarkdownWritingView> weak(view);
    return [weak](const QString &text, const QString &actionName) {
        if (!weak)
            return;
        const QString current = weak->text();
        const MinimalEdit::Change change = MinimalEdit::change(current, text);
        if (change.isEmpty())
            return;
        // Worked out before the edit, while the view still has the old text and the selection that
        // belongs to it.
        const TextRange selection = TolmOutsideChanges::carriedSelection(current, text, weak->sourceSelectedRange());
        if (weak->richProjection())
            weak->applyRichSourceSnapshot(text, selection, change.range, change.replacement.size(), actionName);
        else if (!weak->applySourceEdit({change.range, change.replacement, selection}, actionName))
            weak->setText(text); // refused beside an object: the file's text still wins
    };
}

const TolmDocument &VarneWriteFile::document() const
{
    return m_object->document();
}

// Asks the object itself; the closing question and modifiedChanged go by the cached m_modified.
bool VarneWriteFile::isModified() const
{
    return m_object->isEdited();
}

TolmWarningBar *VarneWriteFile::warningBar() const
{
    return m_outside->warningBar();
}

void VarneWriteFile::noteEdited()
{
    // With a text source, the object takes the text and its signal moves the flag. Without one
    // there is no text to hand over, so the flag is raised directly.
    if (m_currentText)
        m_object->setText(m_currentText());
    else
        setModified(true);
}

std::expected<void, QString> VarneWriteFile::save()
{
    // Must come before the checks and the write, so that the object holds what the window shows at
    // this moment.
    if (m_currentText)
        m_object->setText(m_currentText());
    const QString name = Paths::lastPathComponent(m_path);
    if (const std::optional<QString> reason = m_object->unreadableReason())
        return std::unexpected(
            QStringLiteral("\u201C%1\u201D could not be saved because its file can no longer be read (%2).")
                .arg(name, *reason));
    if (m_object->hasChangedOnDisk()) {
        // Nothing is written over another program's version; the bar asks once it is kept aside.
        return std::unexpected(QStringLiteral("\u201C%1\u201D was changed on disk by another app and was not saved: "
                                              "choose Keep mine or Reload in the bar.")
                                   .arg(name));
    }
    const TolmDocumentObject::SaveResult result = m_object->save();
    if (result != TolmDocumentObject::SaveResult::saved) {
        // The system's reason (a full disk, a read-only file system, …), as the application gives it.
        if (!m_object->lastError().isEmpty())
            return std::unexpected(m_object->lastError());
        return std::unexpected(QStringLiteral("\u201C%1\u201D could not be saved.").arg(name));
    }
    m_outside->begin();
    // Does nothing if the object's signal has already cleared the flag.
    setModified(false);
    return {};
}

void VarneWriteFile::endOnSignals(std::function<void(int)> exit)
{
    // Uses no member and no widget, because it is also handed over on its own for a window that no
    // longer answers.
    const auto keep = [] {
        const TolmSessionEnd::Report report = TolmSessionEnd::keepAll(QDateTime::currentDateTime());
        std::fputs(report.describe(QStringLiteral("varne-write")).toLocal8Bit().constData(), stderr);
        return report.exitStatus();
    };
    EndingSignals::install(this, {[this, keep, exit] {
                                      // Brings the object up to date first, so that keep() works
                                      // on the latest text.
                                      noteEdited();
                                      const int status = keep();
                                      // Any other status leaves the object's change count as it
                                      // was.
                                      if (status == 0)
                                          m_object->clearChangeCount();
                                      if (exit)
                                          exit(status);
                                  },
                                  keep, 3000, {}});
}

void VarneWriteFile::setModified(bool modified)
{
    if (modified == m_modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

bool VarneWriteFile::mayClose()
{
    if (!m_modified)
        return true;
    // With no askToClose set, the answer counts as cancel and the window stays open.
    switch (askToClose ? askToClose() : CloseAnswer::cancel) {
    case CloseAnswer::dontSave:
        return true;
    case CloseAnswer::cancel:
        return false;
    case CloseAnswer::save:
        break;
    }
    const std::expected<void, QString> saved = save();
    if (!saved && reportError)
        reportError(saved.error());
    // A failed save also keeps the window open, so the unsaved text is still there after the error
    // is shown.
    return saved.has_value();
}

bool VarneWriteFile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && !mayClose()) {
        // Returning true keeps the event from the window's own closeEvent, so the refusal has to
        // be marked on the event here.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
