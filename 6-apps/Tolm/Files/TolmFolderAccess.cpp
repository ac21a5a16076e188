/*
 * Tells the user that a file's folder permissions keep it from being read and, if asked, opens
 * that folder. explain() hands a notice to the presenter together with a callback, and a yes in
 * that callback leads to showFolder() and the opener. Presenter and opener can be swapped, but an
 * empty function puts the default back, so both are called without a check.
 */
#include "Tolm/Files/TolmFolderAccess.h"

#include "Platform/Paths.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {

void askWithAlert(const TolmFolderAccess::Notice &notice, std::function<void(bool)> answer)
{
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tolm"), notice.message,
                                QMessageBox::NoButton, notice.window);
    // Both open() and show() return at once, so the box must free itself when it closes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(QStringLiteral("Only the folder's owner can change its permissions, in the file "
                                           "manager or with chmod."));
    QPushButton *show = box->addButton(TolmFolderAccess::showFolderTitle(), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    // finished comes however the box is closed, so Ok or Escape answers false.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, show, answer] { answer(box->clickedButton() == show); });
    if (notice.window)
        box->open();
    else
        box->show();
}

void openWithDesktop(const QString &folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QWidget *frontWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    // With no active window, the first visible top-level window that is not a popup serves as
    // parent.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->isWindow() && !top->windowFlags().testFlag(Qt::Popup))
            return top;
    }
    return nullptr;
}

} // namespace

TolmFolderAccess &TolmFolderAccess::shared()
{
    // Left undeleted on purpose: no destructor runs during static teardown, after the application
    // object is gone.
    static TolmFolderAccess *access = new TolmFolderAccess;
    return *access;
}

TolmFolderAccess::TolmFolderAccess(QObject *parent)
    : QObject(parent), m_presenter(askWithAlert), m_opener(openWithDesktop)
{
}

void TolmFolderAccess::setPresenter(Presenter presenter)
{
    m_presenter = presenter ? std::move(presenter) : Presenter(askWithAlert);
}

void TolmFolderAccess::setFolderOpener(FolderOpener opener)
{
    m_opener = opener ? std::move(opener) : FolderOpener(openWithDesktop);
}

void TolmFolderAccess::explain(const QString &filePath)
{
    const QString folder = Paths::deletingLastPathComponent(filePath);
    // The answer may come after this object is destroyed; the pointer is then null and the answer
    // is dropped.
    QPointer<TolmFolderAccess> self(this);
    m_presenter({folder, message(folder), frontWindow()}, [self, folder](bool showFolder) {
        if (self && showFolder)
            self->showFolder(folder);
    });
}

void TolmFolderAccess::showFolder(const QString &folder)
{
    m_opener(folder);
}

QString TolmFolderAccess::message(const QString &folder)
{
    return QStringLiteral("The files in “") + Paths::lastPathComponent(folder)
        + QStringLiteral("” can't be read because of the folder's permissions.");
}
