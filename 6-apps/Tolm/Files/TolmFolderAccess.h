#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

// What the reading page does about files the system refuses to open (EACCES, EPERM). Access is
// Unix permissions here, which only the folder's owner can change: Tolm grants nothing and stores
// nothing. It says why the file cannot be read and offers to show its folder in the file manager.
// Main thread.
class TolmFolderAccess : public QObject
{
    Q_OBJECT

public:
    // What the writer is told about a refused file, over which window (none: free-standing).
    struct Notice {
        QString folder;
        QString message;
        QWidget *window = nullptr;
    };
    // Answers whether the writer asked to see the folder; at most once.
    using Presenter = std::function<void(const Notice &, std::function<void(bool showFolder)>)>;
    using FolderOpener = std::function<void(const QString &folder)>;

    // The one of the application.
    static TolmFolderAccess &shared();

    explicit TolmFolderAccess(QObject *parent = nullptr);

    // Tells the writer a file could not be opened because of its folder's permissions, offering
    // to show the folder.
    void explain(const QString &filePath);
    // Shows a folder in the desktop's file manager.
    void showFolder(const QString &folder);

    // "The files in “pics” can't be read because of the folder's permissions."
    static QString message(const QString &folder);
    static QString showFolderTitle() { return QStringLiteral("Show the Folder in the File Manager"); }

    // Tests stand in for the notice and the file manager; an empty function restores them.
    void setPresenter(Presenter presenter);
    void setFolderOpener(FolderOpener opener);

private:
    Presenter m_presenter;
    FolderOpener m_opener;
};
