#pragma once
#include "Tolm/Files/TolmDocument.h"
#include "Tolm/Files/TolmSessionEnd.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <optional>

class QWidget;
class TolmDocumentObject;

// The application's documents: opens files (raising the window of one already open), creates
// untitled documents, keeps the recent-documents list, asks the questions saving and closing
// need, and closes windows. One shared instance; main thread.
class TolmDocumentController : public QObject
{
    Q_OBJECT
public:
    static inline const QString recentDocumentsKey = QStringLiteral("TolmRecentDocuments");
    static constexpr int maximumRecentDocuments = 10;

    enum class CloseAnswer { save, dontSave, cancel };

    // The questions and alerts, replaceable by tests. The defaults show dialogs over `window`
    // (the document's window, when it has one).
    struct Prompts
    {
        // An edited document that is not saved is closing (untitled, or its save did not go
        // through): Save… / Don't Save / Cancel.
        std::function<CloseAnswer(TolmDocumentObject &, QWidget *window)> closeUnsaved;
        // The file changed on disk since it was read or saved: true saves over it anyway.
        std::function<bool(TolmDocumentObject &, QWidget *window)> saveOverChangedFile;
        // The file is locked (not writable): true unlocks it and saves.
        std::function<bool(TolmDocumentObject &, QWidget *window)> saveLockedFile;
        // Where to save an untitled document; none cancels.
        std::function<std::optional<QString>(TolmDocumentObject &, QWidget *window)> saveLocation;
        // An error alert with one sentence.
        std::function<void(const QString &message, QWidget *window)> presentError;
    };

    // The question before Save As replaces an existing file; it says so when another window has
    // the file open (whose text is then kept aside and which closes).
    struct ReplaceQuestion
    {
        QString text;
        QString detail;
    };
    static ReplaceQuestion replaceQuestion(const QString &path, bool openElsewhere);

    static TolmDocumentController &shared();
    explicit TolmDocumentController(QObject *parent = nullptr);
    ~TolmDocumentController() override;

    QList<TolmDocumentObject *> documents() const;
    TolmDocumentObject *documentForPath(const QString &path) const;

    // Opens the file (or finds it already open) and, with `display`, shows its window and
    // brings it forward. A file that cannot be read opens nothing.
    std::expected<TolmDocumentObject *, TolmDocument::Error> openDocument(const QString &path, bool display = true);
    // The same, presenting a failure with the error alert.
    TolmDocumentObject *openDocumentPresentingErrors(const QString &path, bool display = true);
    // A new untitled document of the new-document format's type.
    TolmDocumentObject *newDocument(bool display = true);

    // Most recent first, at most 10; stored under "TolmRecentDocuments".
    QStringList recentDocumentPaths() const;
    void noteNewRecentDocument(const QString &path);
    // A document's file moved: its entry takes the new path in its place (or leads, when it
    // had none).
    void moveRecentDocument(const QString &oldPath, const QString &newPath);
    void forgetRecentDocument(const QString &path);
    void clearRecentDocuments();

    // Makes the window of each displayed document.
    using WindowFactory = std::function<QWidget *(TolmDocumentObject *)>;
    void setWindowFactory(WindowFactory factory);
    QWidget *windowFor(const TolmDocumentObject *document) const;

    // Closes the document's window (or, without one, the document): asks the document whether
    // it may close and, when it may, forgets it. Answers whether it closed.
    bool closeDocument(TolmDocumentObject *document);
    // Called by a document window about to close: whether it may (the document is then
    // forgotten and the window closes itself).
    bool windowShouldClose(TolmDocumentObject *document);
    // Closes every document, stopping at the first that refuses (quitting asks this).
    bool closeAll();
    // Writes every edited titled document in place.
    void autosaveAll();
    // The session ends (a signal, logging out): nothing is asked. Edited titled documents are
    // written in place as on quit; where that cannot be (a question about the file is open, the
    // file changed on disk, the write fails) the writer's text is kept aside as "yours". An
    // edited untitled document's text is kept in the support folder's "unsaved" folder and put
    // first in the recent documents, so the next start names it. Where the support folder cannot
    // be written, a copy goes to the document's folder, the home folder, then the runtime or
    // temporary folder. No document that was kept counts as edited afterwards. Answers what went
    // where.
    TolmSessionEnd::Report endSession();
    // The folder of untitled texts kept when the session ended.
    static std::optional<QString> unsavedFolder();

    Prompts &prompts() { return m_prompts; }
    void presentError(const QString &message, QWidget *window = nullptr);

    // How long a titled document waits after its last edit before it is written in place.
    int autosaveDelayMs() const { return m_autosaveDelayMs; }
    void setAutosaveDelayMs(int ms) { m_autosaveDelayMs = ms; }
    // The longest an unsaved edit waits while the writer keeps typing; a shorter one holds at once
    // for edits already waiting too.
    int autosaveLongestWaitMs() const { return m_autosaveLongestWaitMs; }
    void setAutosaveLongestWaitMs(int ms);
    // How long a failed autosave waits before it tries again unprompted.
    int autosaveRetryMs() const { return m_autosaveRetryMs; }
    void setAutosaveRetryMs(int ms) { m_autosaveRetryMs = ms; }

    // The lowest free untitled name: "Untitled", "Untitled 2", …
    QString nextUntitledName() const;

signals:
    void documentsChanged();
    void recentDocumentsChanged();
    // One of the documents is about to write (TolmDocumentObject::aboutToWrite).
    void documentAboutToWrite();

private:
    TolmDocumentObject *adopt(TolmDocumentObject *document, bool display);
    void showWindow(TolmDocumentObject *document);
    void forget(TolmDocumentObject *document);
    void storeRecentDocuments(QStringList paths);

    QList<QPointer<TolmDocumentObject>> m_documents;
    QHash<const TolmDocumentObject *, QPointer<QWidget>> m_windows;
    WindowFactory m_windowFactory;
    Prompts m_prompts;
    int m_autosaveDelayMs = 2000;
    int m_autosaveLongestWaitMs = 10000;
    int m_autosaveRetryMs = 30000;
};
