#include "Tolm/App/TolmApp.h"

#include "Tolm/App/TolmCommands.h"
#include "Tolm/Settings/TolmSettingsView.h"

#include "Tolm/App/TolmAppDelegate.h"
#include "Tolm/Files/TolmDocumentController.h"
#include "Tolm/App/TolmDocumentWindow.h"
#include "Tolm/App/TolmReviewPrompter.h"
#include "Tolm/Files/TolmOutsideChanges.h"
#include "Tolm/Window/TolmContentView.h"
#include "Tolm/Editor/TolmEditorServices.h"
#include "Tolm/App/TolmSingleInstance.h"
#include "Tolm/App/TolmWelcome.h"
#include "Tolm/App/TolmWelcomeView.h"
#include "Platform/EndingSignals.h"
#include "UIComponents/MainWindowChoice.h"
#include "VarneEditorKit/TextView/EditorCaretRest.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QSessionManager>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QDateTime>
#include <cstdio>

void TolmApp::endOnSignals(QObject *context, std::function<void()> end)
{
    EndingSignals::install(context, {std::move(end), {}, 0, {}});
}

int TolmApp::keepTextsFromThisThread()
{
    const TolmSessionEnd::Report report = TolmSessionEnd::keepAll(QDateTime::currentDateTime());
    std::fputs(report.describe(QStringLiteral("tolm")).toLocal8Bit().constData(), stderr);
    return report.exitStatus();
}

namespace {

bool hasVisibleWindows()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->isMinimized())
            return true;
    }
    return false;
}

} // namespace

TolmApp::TolmApp() = default;

TolmApp::~TolmApp() = default;

QStringList TolmApp::filePaths(const QStringList &arguments, const QString &workingDirectory)
{
    QStringList paths;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument.startsWith(u'-'))
            continue;
        QString path = argument;
        if (argument.startsWith(QLatin1String("file:"))) {
            const QUrl url(argument);
            if (!url.isLocalFile())
                continue;
            path = url.toLocalFile();
        }
        if (path.isEmpty())
            continue;
        paths.append(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(path)));
    }
    return paths;
}

std::optional<QString> TolmApp::unknownOption(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--"))
            break;
        if (arguments[i].startsWith(u'-'))
            return arguments[i];
    }
    return std::nullopt;
}

int TolmApp::main(const QStringList &arguments)
{
    // An option Tolm does not know is a mistake to say, not a window to open.
    if (const std::optional<QString> option = unknownOption(arguments)) {
        const QString message = QStringLiteral("tolm: unknown option %1\nusage: tolm [FILE]...   (tolm --help says more)\n")
                                    .arg(*option);
        std::fputs(message.toLocal8Bit().constData(), stderr);
        return 2;
    }
    const QStringList paths = filePaths(arguments, QDir::currentPath());

    const std::optional<QString> socketPath = TolmSingleInstance::socketPath();
    if (socketPath && TolmSingleInstance::handOver(*socketPath, paths))
        return 0;
    m_instance = std::make_unique<TolmSingleInstance>();
    if (socketPath)
        m_instance->listen(*socketPath);
    connect(m_instance.get(), &TolmSingleInstance::openRequested, this, [this](const QStringList &requested) {
        if (requested.isEmpty())
            reopen();
        else
            open(requested);
    });

    QApplication::setQuitOnLastWindowClosed(false);
    if (QApplication::windowIcon().availableSizes().isEmpty())
        QApplication::setWindowIcon(TolmWelcomeView::appIcon());
    // A window that no longer answers still keeps its texts: the last ones the editors handed
    // over are kept from a thread of our own.
    EndingSignals::install(this, {[this] { endSession(); }, keepTextsFromThisThread, 3000, {}});
    // Logging out through the session manager asks nothing either.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [](QSessionManager &manager) {
        commitData(TolmDocumentController::shared(), [&manager] { manager.cancel(); }, [&manager](const QString &why) {
            std::fputs((why + u'\n').toLocal8Bit().constData(), stderr);
            // The protocol lets an application show an error before the logout goes on or stops.
            if (manager.allowsErrorInteraction()) {
                QMessageBox::critical(nullptr, QStringLiteral("Tolm"), why);
                manager.release();
            }
        });
    });

    EditorCaretRest::install();
    TolmDocumentController &controller = TolmDocumentController::shared();
    controller.setWindowFactory([&controller](TolmDocumentObject *document) -> QWidget * {
        auto *window = new TolmDocumentWindow(document, controller, TolmEditorServices::documentWindow());
        // What the window's file questions ask of the desktop and of the rest of the program.
        TolmOutsideChanges *outside = window->contentView()->outsideChanges();
        QObject::connect(outside, &TolmOutsideChanges::revealRequested, outside, &TolmOutsideChanges::revealInFileManager);
        QObject::connect(outside, &TolmOutsideChanges::keptTextOpenRequested, outside,
                         [&controller](const QString &path) { controller.openDocumentPresentingErrors(path); });
        QObject::connect(outside, &TolmOutsideChanges::troubleNoted, outside, [] { TolmReviewPrompter::noteTrouble(); });
        return window;
    });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &controller, [&controller] { controller.autosaveAll(); });
    quitAfterLastDocument(controller, this, [] { QCoreApplication::quit(); });

    m_delegate = std::make_unique<TolmAppDelegate>();
    m_delegate->applicationWillFinishLaunching();
    open(paths);
    m_delegate->applicationDidFinishLaunching();
    // A signal that came while launching (an error alert open, say) ends the program here: the
    // event loop would otherwise start afresh and forget it.
    if (m_ended)
        return m_exitStatus;
    return QApplication::exec();
}

QList<int> TolmApp::endingSignals()
{
    return EndingSignals::all();
}

bool TolmApp::commitData(TolmDocumentController &controller, const std::function<void()> &cancel,
                         const std::function<void(const QString &)> &say)
{
    const TolmSessionEnd::Report report = controller.endSession();
    if (report.allKept())
        return true;
    QStringList lost;
    for (const TolmSessionEnd::Kept &kept : report.texts) {
        if (kept.path.isEmpty())
            lost << (kept.reason.isEmpty() ? QStringLiteral("\u201C%1\u201D").arg(kept.name)
                                           : QStringLiteral("\u201C%1\u201D (%2)").arg(kept.name, kept.reason));
    }
    // The text is still in its window: the logout stops so the writer can keep it.
    if (cancel)
        cancel();
    if (say)
        say(QStringLiteral("Tolm asked to stop the logout: %1 could be saved or kept nowhere. Save it somewhere "
                           "with room (Save As\u2026), then log out again.")
                .arg(lost.join(QStringLiteral(", "))));
    return false;
}

void TolmApp::endSession()
{
    if (m_ended)
        return;
    m_ended = true;
    const TolmSessionEnd::Report report = TolmDocumentController::shared().endSession();
    // What went where, and a failure status when a text could be kept nowhere.
    std::fputs(report.describe(QStringLiteral("tolm")).toLocal8Bit().constData(), stderr);
    m_exitStatus = report.exitStatus();
    // An open question or alert (at launch, before the main loop runs) is answered "cancel":
    // every text is already kept.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible() && dialog->isModal())
            dialog->reject();
    }
    // exit, not quit: quit closes the windows, and they would ask.
    QCoreApplication::exit(m_exitStatus);
}

void TolmApp::quitAfterLastDocument(TolmDocumentController &controller, QObject *context, std::function<void()> quit)
{
    auto count = std::make_shared<qsizetype>(controller.documents().size());
    QObject::connect(&controller, &TolmDocumentController::documentsChanged, context,
                     [&controller, context, count, quit = std::move(quit)] {
        const qsizetype before = std::exchange(*count, controller.documents().size());
        if (before == 0 || *count != 0)
            return;
        // The window may be opening another document (the welcome window growing, a file
        // handed over): decided a turn later.
        QTimer::singleShot(0, context, [&controller, quit] {
            if (!controller.documents().isEmpty() || TolmWelcome::isGrowing())
                return;
            if (QWidget *welcome = TolmWelcome::window(); welcome && welcome->isVisible())
                return;
            quit();
        });
    });
}

void TolmApp::open(const QStringList &paths)
{
    TolmDocumentController &controller = TolmDocumentController::shared();
    for (const QString &path : paths)
        controller.openDocumentPresentingErrors(path);
}

void TolmApp::reopen()
{
    if (!m_delegate)
        return;
    const bool visible = hasVisibleWindows();
    if (m_delegate->applicationShouldHandleReopen(visible)) {
        // Started again while windows are up: bring the main one forward.
        QList<QWidget *> windows = QApplication::topLevelWidgets();
        MainWindowChoice::showMainWindow(windows, [] { TolmWelcome::show(); });
    }
}
