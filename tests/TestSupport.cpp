/*
 * Small helpers for tests of a Qt program: paths and files, pictures and fonts, file permissions,
 * and waiting on the event loop. The file helpers report failure through their answer (false, 0 or
 * empty bytes) and throw nothing themselves. Pictures are written to disk only when the artifact
 * switch is on. The last two namespace functions, for waiting and for modal windows, need a
 * running QApplication and must be called on its thread, since they depend on events being
 * delivered there.
 */
#include "TestSupport.h"
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QWidget>
#include <QThread>

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace TestSupport {
QString sourcePath(const QString &relative)
{
    return QDir(QStringLiteral(TOLM_SOURCE_DIR)).filePath(relative);
}

bool artifactsEnabled()
{
    return qEnvironmentVariable("TOLM_TEST_ARTIFACTS") == QLatin1String("1");
}

QString artifactPath(const QString &name)
{
    QDir dir(QStringLiteral(TOLM_BUILD_DIR));
    // QImage::save does not create missing folders, so the folder is made before its path is
    // handed out; mkpath also succeeds when it is already there.
    dir.mkpath(QStringLiteral("test-artifacts"));
    return dir.filePath(QStringLiteral("test-artifacts/") + name);
}

void saveArtifact(const QImage &image, const QString &name)
{
    if (artifactsEnabled())
        image.save(artifactPath(name));
}

qsizetype inkPixels(const QImage &image, const QRect &region, std::optional<QColor> background)
{
    // A region wholly outside the image gives an empty area, so the loops below do not run and the
    // answer is 0.
    const QRect area = region.isEmpty() ? image.rect() : region.intersected(image.rect());
    QRgb paper = background ? background->rgba() : 0;
    if (!background) {
        QHash<QRgb, qsizetype> counts;
        qsizetype most = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const qsizetype n = ++counts[image.pixel(x, y)];
                // With a strict comparison, the colour that reaches the highest count first wins a
                // tie.
                if (n > most) {
                    most = n;
                    paper = image.pixel(x, y);
                }
            }
        }
    }
    qsizetype ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            ink += image.pixel(x, y) != paper;
    }
    return ink;
}

QRect rectIn(const QWidget *ancestor, const QWidget *widget)
{
    return QRect(widget->mapTo(ancestor, QPoint()), widget->size());
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<int> asOtherUser(unsigned uid, unsigned gid, std::initializer_list<unsigned> groups,
                               const std::function<int()> &body)
{
    if (::geteuid() != 0)
        return std::nullopt;
    const std::vector<gid_t> supplementary(groups.begin(), groups.end());
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        // The order matters: groups and gid need root, so the uid goes last. _exit skips the exit
        // handlers and stream buffers the child copied from its parent.
        if (::setgroups(supplementary.size(), supplementary.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(125);
        ::_exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal answers 128 plus its number, so signal 11 gives 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

unsigned fileMode(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

bool isMonospaced(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const double advance = metrics.horizontalAdvance(QLatin1Char('M'));
    for (char c = '!'; c <= '~'; ++c) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(c)), advance))
            return false;
    }
    // A font whose advances are all zero passes the loop, and is refused here.
    return advance > 0;
}

bool waitUntil(const std::function<bool()> &pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

bool lookAtModal(const std::function<void()> &open, const std::function<void(QWidget *)> &look)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || seen)
            return;
        // Set before the call: `look` may run events, and the timer would otherwise hand over the
        // window a second time.
        seen = true;
        look(dialog);
        dialog->reject();
    });
    // `open` normally blocks in the dialog's own event loop; the timer fires inside that loop, and
    // reject() ends it.
    poll.start();
    open();
    poll.stop();
    return seen;
}
}

bool TestSupport::isFile(int fd, const QString &path)
{
    // Device and inode numbers together identify a file, whatever name was used to reach it.
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
           && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
