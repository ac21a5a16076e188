#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;
class UserDefaults;

// The folders the writer has allowed the reading page to read pictures and linked files from.
// Linux has no sandbox bookmarks: the grants are kept as folder paths under the same key, the
// folder is asked for at the same moments (a read refused with EACCES or EPERM), and every grant
// raises `generation` so that views try their files again. Main thread.
class TolmFolderAccess : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int generation READ generation NOTIFY generationChanged)

public:
    static inline const QString key = QStringLiteral("TolmFolderAccessBookmarks");
    static constexpr qsizetype maxFolders = 24;

    // What the folder panel is asked: where to start, what to say, over which window (none: a
    // free-standing panel).
    struct Question {
        QString suggestedFolder;
        QString prompt;
        QString message;
        QWidget *window = nullptr;
    };
    // Answers the chosen folder, or none when the writer cancelled; exactly once.
    using FolderChooser = std::function<void(const Question &, std::function<void(std::optional<QString>)>)>;

    // The one store of the application, over the standard defaults.
    static TolmFolderAccess &shared();

    // Restores the stored grants at once.
    explicit TolmFolderAccess(UserDefaults &defaults, QObject *parent = nullptr);

    int generation() const { return m_generation; }
    const QStringList &folders() const { return m_folders; }

    // Asks for the folder of a file the system refused to open; `completion` receives whether
    // the file can be read now, once, after the panel closes.
    void requestFolder(const QString &filePath, std::function<void(bool)> completion);
    // Keeps a granted folder.
    void remember(const QString &folder);

    // Whether `file` lies in `folder` (both standardized, symbolic links resolved).
    static bool folderCovers(const QString &folder, const QString &file);
    static QString message(const QString &folder);

    // Replaces the folder panel (tests answer without a dialog); an empty function restores it.
    void setFolderChooser(FolderChooser chooser);

signals:
    void generationChanged();

private:
    void restore();
    void save();
    void raiseGeneration();

    UserDefaults &m_defaults;
    QStringList m_folders;
    int m_generation = 0;
    FolderChooser m_chooser;
};
