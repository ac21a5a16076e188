#pragma once
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

class QWidget;

namespace TestSupport {
// The same pseudo-random numbers on every machine from a seed, so a failing round replays.
struct SeededRandom {
    std::uint32_t seed;
    // A number below `bound`.
    std::uint32_t below(std::uint32_t bound)
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    }
};

// A text of UTF-16 code units, lone surrogates and NULs included.
inline QString u16(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar *>(units.begin()), qsizetype(units.size()));
}

// The repository's folder, for fixtures kept beside the tests.
QString sourcePath(const QString &relative);
// Writes a PNG or other artifact for a person to look at when TOLM_TEST_ARTIFACTS=1.
bool artifactsEnabled();
QString artifactPath(const QString &name);
// Saves a picture under artifactPath(name) when artifacts are on; the tests check it either way.
void saveArtifact(const QImage &image, const QString &name);
// How many pixels of a region (cut to the image; the whole image when empty) differ from the
// background (the region's most common colour when not given): none means nothing was drawn there.
qsizetype inkPixels(const QImage &image, const QRect &region = {}, std::optional<QColor> background = {});
// A widget's rectangle in the coordinates of one of its ancestors, as its pictures show it.
QRect rectIn(const QWidget *ancestor, const QWidget *widget);
// Replaces a file's contents in place (truncating); false when it cannot be opened.
bool writeFile(const QString &path, const QByteArray &bytes);
// A file's contents; empty when it cannot be read.
QByteArray readFile(const QString &path);
// Whether an open descriptor is the file at `path` (the same file, under any of its names).
bool isFile(int fd, const QString &path);
// A path's permission bits (following a link); 0 when it does not exist.
unsigned fileMode(const QString &path);
// Whether every printable ASCII character advances as far as every other. Some fixed-pitch faces
// do not call themselves fixed-pitch, so the advances are what tells a code face.
bool isMonospaced(const QFont &font);
// Runs `body` in a child process that dropped to `uid`, `gid` and the supplementary `groups`
// (tests run as root, for whom no permission is ever refused); answers the child's exit status,
// or none when this process may not change its user (not root).
std::optional<int> asOtherUser(unsigned uid, unsigned gid, std::initializer_list<unsigned> groups,
                               const std::function<int()> &body);
// Runs the event loop until pred() holds or timeoutMs passes; answers pred(). The time is a bound
// for failing only, so it is generous: a busy machine never fails a test that waits.
bool waitUntil(const std::function<bool()> &pred, int timeoutMs = 30000);
// Runs `open`, which shows a modal window; as soon as it shows, `look` is handed that window and
// the window is rejected. Answers whether a modal window showed.
bool lookAtModal(const std::function<void()> &open, const std::function<void(QWidget *)> &look);
}
