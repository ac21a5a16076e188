#include "VarneWriteFile.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {

VarneWriteFile::CloseAnswer askOver(QWidget *window, const QString &path)
{
    QMessageBox box(window);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("varne-write"));
    box.setText(QStringLiteral("Do you want to save the changes made to \u201C%1\u201D?").arg(Paths::lastPathComponent(path)));
    box.setInformativeText(QStringLiteral("Your changes will be lost if you don\u2019t save them."));
    QPushButton *save = box.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton *dontSave = box.addButton(QStringLiteral("Don\u2019t Save"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == save)
        return VarneWriteFile::CloseAnswer::save;
    if (box.clickedButton() == dontSave)
        return VarneWriteFile::CloseAnswer::dontSave;
    return VarneWriteFile::CloseAnswer::cancel;
}

} // namespace

std::expected<TolmDocument, QString> VarneWriteFile::read(const QString &path)
{
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return TolmDocument{};
    std::expected<TolmDocument, TolmDocument::Error> read = TolmDocument::read(path);
    if (!read)
        return std::unexpected(read.error().message());
    return std::move(*read);
}

VarneWriteFile::VarneWriteFile(const QString &path, TolmDocument document, QWidget *window,
                               std::function<QString()> currentText)
    : m_path(path), m_document(std::move(document)), m_window(window), m_currentText(std::move(currentText))
{
    askToClose = [this] { return askOver(m_window, m_path); };
    reportError = [this](const QString &message) {
        QMessageBox::critical(m_window, QStringLiteral("varne-write"), message);
    };
    if (window)
        window->installEventFilter(this);
}

VarneWriteFile::~VarneWriteFile() = default;

void VarneWriteFile::noteEdited()
{
    setModified(true);
}

std::expected<void, QString> VarneWriteFile::save()
{
    TolmDocument written = m_document;
    written.text = TolmDocument::withLineFeeds(m_currentText ? m_currentText() : m_document.text);
    const std::expected<void, QString> done = Files::writeAtomically(m_path, written.fileContents());
    if (!done)
        return std::unexpected(QStringLiteral("\u201C%1\u201D could not be saved. %2")
                                   .arg(Paths::lastPathComponent(m_path), done.error()));
    m_document = std::move(written);
    setModified(false);
    return {};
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
    return saved.has_value();
}

bool VarneWriteFile::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Close && !mayClose()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
