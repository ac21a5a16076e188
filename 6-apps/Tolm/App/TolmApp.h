#pragma once
#include <QObject>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TolmAppDelegate;
class TolmDocumentController;
class TolmSingleInstance;

// The program: one instance per user, the document windows, the launch behaviour and a clean
// end (documents with a file are saved in place when the application quits). Closing the last
// document window quits, unless the welcome window is open; there is no windowless process.
class TolmApp : public QObject
{
    Q_OBJECT
public:
    TolmApp();
    ~TolmApp() override;

    // Runs the application over `arguments` (the program name first, then files); the exit
    // status. A QApplication must exist.
    int main(const QStringList &arguments);

    // The file arguments as absolute paths ("file:" URLs become paths); "--" ends options,
    // other arguments starting with "-" are skipped.
    static QStringList filePaths(const QStringList &arguments, const QString &workingDirectory);
    // The first argument before "--" that starts with "-": Tolm takes files alone (its help is
    // answered before, and Qt's own options are gone from `arguments` once QApplication took them).
    static std::optional<QString> unknownOption(const QStringList &arguments);

    TolmAppDelegate *delegate() const { return m_delegate.get(); }

    // The signals that end the session.
    static QList<int> endingSignals();
    // From now on each of those signals runs `end` on the main thread (through a socket the
    // handler writes to, as a handler may do nothing else), in whatever event loop runs then.
    static void endOnSignals(QObject *context, std::function<void()> end);
    // What a signal the event loop did not take does, on a thread of its own: keeps every
    // document's last complete text where the session's end keeps it, says what went where on
    // standard error, and answers the exit status.
    static int keepTextsFromThisThread();
    // Ends the session without a question (TolmDocumentController::endSession) and leaves the
    // event loops, a launch's alert included.
    void endSession();
    bool hasEnded() const { return m_ended; }
    // The session manager asks the texts to be kept (a logout): every text is kept as at any
    // session's end; when one could be kept nowhere the logout is not to go on: `cancel` asks the
    // manager to stop it and `say` tells the writer why. Whether the session may end.
    static bool commitData(TolmDocumentController &controller, const std::function<void()> &cancel,
                           const std::function<void(const QString &why)> &say);

    // Runs `quit` on the next turn after the controller's last document closed, unless a
    // document came back meanwhile or the welcome window shows.
    static void quitAfterLastDocument(TolmDocumentController &controller, QObject *context,
                                      std::function<void()> quit);

private:
    void open(const QStringList &paths);
    void reopen();

    std::unique_ptr<TolmAppDelegate> m_delegate;
    std::unique_ptr<TolmSingleInstance> m_instance;
    bool m_ended = false;
    int m_exitStatus = 0;
};
