#include "Tolm/App/TolmApp.h"
#include "Tolm/Editor/TolmTextView.h"
#include "Tolm/Files/TolmDocumentController.h"

#include "Platform/CommandLineHelp.h"

#include <QApplication>
#include <QPixmap>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// With TOLM_EXIT_AFTER_FIRST_PAINT set, the process reports the CPU it spent up to the first
// painted page of a document's text and ends there: a measure of opening, for profiling.
class FirstPaintExit : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && qobject_cast<TolmTextView *>(watched->parent())) {
            m_seen = true;
            QTimer::singleShot(0, this, [watched] {
                rusage usage {};
                ::getrusage(RUSAGE_SELF, &usage);
                const double ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
                // TOLM_FIRST_PAINT_PNG: the page as first painted, to compare openings pixel by pixel.
                if (const QString png = qEnvironmentVariable("TOLM_FIRST_PAINT_PNG"); !png.isEmpty())
                    static_cast<QWidget *>(watched)->window()->grab().save(png);
                std::fprintf(stderr, "first paint: %.1f ms CPU\n", ms);
                std::fflush(stderr);
                ::_exit(0);
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

} // namespace

int main(int argc, char **argv)
{
    if (CommandLineHelp::asked(argc, argv))
        return CommandLineHelp::answer("usage: tolm [FILE]...\n"
                                       "Opens each Markdown FILE in a window of its own (in the running Tolm when\n"
                                       "there is one); without a FILE, the welcome window. A file named like an\n"
                                       "option opens as ./-h or ./--help.\n");
    // Design points are device-independent pixels.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolm"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tolm"));
    QApplication::setApplicationVersion(QStringLiteral(TOLM_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("tolm"));
    FirstPaintExit firstPaint;
    if (qEnvironmentVariableIsSet("TOLM_EXIT_AFTER_FIRST_PAINT"))
        application.installEventFilter(&firstPaint);
    // TOLM_AUTOSAVE_MS="IDLE,LONGEST": the autosave's waits, for tests that drive a real process.
    if (const QStringList waits = qEnvironmentVariable("TOLM_AUTOSAVE_MS").split(u','); waits.size() == 2) {
        TolmDocumentController::shared().setAutosaveDelayMs(waits[0].toInt());
        TolmDocumentController::shared().setAutosaveLongestWaitMs(waits[1].toInt());
    }
    // TOLM_TEST_BACKGROUND_MS: a task of that long on the thread pool from the start, standing for
    // a long parse, for tests of how the program ends.
    if (const int ms = qEnvironmentVariableIntValue("TOLM_TEST_BACKGROUND_MS"); ms > 0)
        QThreadPool::globalInstance()->start([ms] { QThread::msleep(ulong(ms)); });
    TolmApp app;
    const int status = app.main(QApplication::arguments());
    if (app.hasEnded()) {
        // A signal or the session's end: every text is safe by now, so nothing left running in the
        // background (a long parse the application's end would wait for) holds up the exit.
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(status);
    }
    return status;
}
