/*
 * Turns a file's bytes into editable text and back, keeping the encoding and line endings it was
 * read with. Reading goes from openForReading through decoding to fromContents, which studies the
 * line endings before it converts them to line feeds. Saving runs the other way:
 * textWithLineEndings puts the endings back and fileContents encodes the result. For a file of
 * mixed styles, that step matches the current lines against those first read, which is the work of
 * pairUnchangedLines. Failures travel as Error values that carry the path and, where known, errno.
 */
#include "Tolm/Files/TolmDocument.h"

#include "Platform/Files.h"
#include "Platform/LineEndings.h"
#include "Platform/NativeText.h"
#include "Platform/Paths.h"
#include "Tolm/Files/TolmOpenableTypes.h"
#include "Tolm/Files/TolmSaveFormat.h"

#include <QHashFunctions>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <vector>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString TolmDocument::Error::message() const
{
    const QString name = Paths::lastPathComponent(path);
    const QString quoted = QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
    switch (code) {
    case corruptFile:
        return QStringLiteral("The file %1 couldn\u2019t be opened because it isn\u2019t in the correct format.").arg(quoted);
    case inapplicableStringEncoding:
        return QStringLiteral("The file %1 couldn\u2019t be opened because the text encoding of its contents can\u2019t "
                              "be determined.")
            .arg(quoted);
    case noSuchFile:
        if (hasUndecodableName())
            return QStringLiteral("The file %1 couldn\u2019t be opened because its name is not valid UTF-8.")
                .arg(quoted);
        return QStringLiteral("The file %1 couldn\u2019t be opened because there is no such file.").arg(quoted);
    case noPermission:
        return QStringLiteral("The file %1 couldn\u2019t be opened because you don\u2019t have permission to view it.")
            .arg(quoted);
    case unknown:
        break;
    }
    return QStringLiteral("The file %1 couldn\u2019t be opened.").arg(quoted);
}

QString TolmDocument::Error::reason() const
{
    switch (code) {
    case corruptFile: return QStringLiteral("it isn\u2019t a regular file");
    case inapplicableStringEncoding: return QStringLiteral("the text encoding of its contents can\u2019t be determined");
    case noSuchFile:
        if (hasUndecodableName())
            return QStringLiteral("its name is not valid UTF-8");
        break;
    case noPermission:
    case unknown: break;
    }
    // Reached by a missing file with a readable name, by noPermission and by unknown. An Error
    // built without errno has 0 here, for which strerror would describe success, so fixed words
    // stand in.
    if (systemError != 0)
        return QString::fromLocal8Bit(std::strerror(systemError));
    return code == noPermission ? QStringLiteral("Permission denied") : QStringLiteral("the system gave no reason");
}

bool TolmDocument::Error::hasUndecodableName() const
{
    // Bytes that are not UTF-8 were read as U+FFFD, which names another file (or none).
    return path.contains(QChar::ReplacementCharacter);
}

QStringList TolmDocument::readableContentTypes()
{
    return TolmSaveFormat::current().leading(TolmOpenableTypes::forOpenPanel());
}

QStringList TolmDocument::writableContentTypes()
{
    return TolmSaveFormat::current().leading({TolmSaveFormat::markdownType, TolmSaveFormat::plainTextType});
}

namespace {
TolmDocument::Error systemError(const QString &path, int error)
{
    using Error = TolmDocument::Error;
    // ENOTDIR means a step in the middle of the path is not a folder, as in notes.md/a.md where
    // notes.md is a file, so to the user the file is missing. The errno is kept in the Error so
    // that reason() can quote it.
    if (error == ENOENT || error == ENOTDIR)
        return Error{Error::noSuchFile, path, error};
    if (error == EACCES || error == EPERM)
        return Error{Error::noPermission, path, error};
    return Error{Error::unknown, path, error};
}

// The file opened for reading, or why it cannot be.
std::expected<int, TolmDocument::Error> openForReading(const QString &path)
{
    // stat follows links: a link to a regular file passes the check below, and a link that leads
    // nowhere fails here with ENOENT.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::unexpected(systemError(path, errno));
    // Folders, FIFOs, sockets and devices have no regular contents (and a FIFO would block).
    if (!S_ISREG(info.st_mode))
        return std::unexpected(TolmDocument::Error{TolmDocument::Error::corruptFile, path});
    // Opened here rather than by QFile, whose open error does not tell a permission apart.
    const int fd = Files::environment().open(QFile::encodeName(path), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The path may have become a FIFO since stat looked at it; O_NONBLOCK keeps the open from
    // waiting for a writer. O_CLOEXEC keeps the descriptor from programs this process starts.
    if (fd < 0)
        return std::unexpected(systemError(path, errno));
    // The caller now owns the descriptor: openError closes it at once, and read hands it to a
    // QFile.
    return fd;
}
} // namespace

std::optional<TolmDocument::Error> TolmDocument::openError(const QString &path)
{
    // The file is really opened, by the same steps read takes, so both report the same errors. The
    // answer holds for this moment and may differ at a later read.
    const std::expected<int, Error> fd = openForReading(path);
    if (!fd)
        return fd.error();
    ::close(*fd);
    return std::nullopt;
}

std::expected<TolmDocument, TolmDocument::Error> TolmDocument::read(const QString &path, QByteArray *bytesOut)
{
    const std::expected<int, Error> opened = openForReading(path);
    if (!opened)
        return std::unexpected(opened.error());
    const int fd = *opened;
    QFile file;
    // Once this succeeds, AutoCloseHandle makes the QFile close the descriptor on every return
    // below. When it fails, the descriptor is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::unexpected(Error{Error::unknown, path});
    }
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this check a read that broke off
    // would pass for a shorter file, and a later save could cut the real one.
    if (file.error() != QFileDevice::NoError)
        return std::unexpected(Error{Error::unknown, path});
    // Filled after a complete read but before decoding, so the caller has the bytes even when
    // fromContents then fails. Earlier errors leave it untouched.
    if (bytesOut)
        *bytesOut = bytes;
    return fromContents(bytes, path);
}

std::expected<TolmDocument, TolmDocument::Error> TolmDocument::fromContents(const QByteArray &bytes, const QString &path)
{
    const std::optional<TextFileEncoding::Decoded> decoded = TextFileEncoding::decode(bytes);
    if (!decoded)
        return std::unexpected(Error{Error::inapplicableStringEncoding, path});
    TolmDocument document;
    // Both measurements need the decoded text with its carriage returns. Taken after
    // withLineFeeds, they would find line feeds alone and the file's style would be lost.
    document.lineEnding = dominantLineEnding(decoded->text);
    document.mixedLines = mixedLinesOf(decoded->text);
    // With room to grow: the editor shares this text and types into it rather than copying it.
    document.text = NativeText::withRoomToGrow(LineEndings::withLineFeeds(decoded->text));
    document.encoding = decoded->encoding;
    return document;
}

QByteArray TolmDocument::fileContents() const
{
    return encoding.encode(textWithLineEndings());
}

namespace {

QStringView endingText(TolmDocument::LineEnding ending)
{
    switch (ending) {
    case TolmDocument::LineEnding::lf: return u"\n";
    case TolmDocument::LineEnding::crlf: return u"\r\n";
    case TolmDocument::LineEnding::cr: return u"\r";
    }
    return u"\n";
}

QList<QStringView> linesBetweenFeeds(QStringView text)
{
    // The views point into `text`, which must outlive the list. There is one more line than there
    // are feeds: "a\nb\n" gives "a", "b" and "", and an empty text gives one empty line.
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype at = text.indexOf(u'\n'); at >= 0; at = text.indexOf(u'\n', start)) {
        lines.append(text.sliced(start, at - start));
        start = at + 1;
    }
    lines.append(text.sliced(start));
    return lines;
}

// For each line of `now`, the line of `then` it is still, or -1. Equal lines are paired in order:
// the common start and end of a stretch first, then around the lines that occur once on each side
// of it, taken in their longest common order, stretch by stretch (the work is bounded by a
// multiple of the line count); lines that moved are paired last.
QList<qsizetype> pairUnchangedLines(const QList<QStringView> &then, const QList<QStringView> &now)
{
    // With then = a b c and now = a x c, the start pairs a and the end pairs c. The stretch left
    // holds b against x, which share nothing, so the result is 0, -1, 2.
    QList<qsizetype> paired(now.size(), -1);
    struct Stretch {
        qsizetype then0, then1, now0, now1;
    };
    // Ranges are half-open, and the stretches waiting here do not overlap, so no line can be
    // paired from two of them.
    std::vector<Stretch> stretches{{0, then.size(), 0, now.size()}};
    // Each round is charged the lines left after trimming. For 1000 lines on each side the budget
    // is 16 * 2000 + 1024 = 33024. When it runs out, the lines still open go to the last pass,
    // which pairs them by text alone, without regard to their neighbours.
    qsizetype budget = 16 * (then.size() + now.size()) + 1024;
    while (!stretches.empty()) {
        Stretch s = stretches.back();
        stretches.pop_back();
        while (s.then0 < s.then1 && s.now0 < s.now1 && then[s.then0] == now[s.now0])
            paired[s.now0++] = s.then0++;
        while (s.then0 < s.then1 && s.now0 < s.now1 && then[s.then1 - 1] == now[s.now1 - 1])
            paired[--s.now1] = --s.then1;
        // One side is used up. Lines left on the other stay unpaired for now and get another
        // chance in the last pass.
        if (s.then0 == s.then1 || s.now0 == s.now1)
            continue;
        budget -= (s.then1 - s.then0) + (s.now1 - s.now0);
        if (budget < 0)
            break;

        // `at` is overwritten by every repeat, so it names a definite line only when inThen is 1,
        // the case in which it is read.
        struct Count {
            int inThen = 0, inNow = 0;
            qsizetype at = 0;
        };
        QHash<QStringView, Count> counts;
        for (qsizetype i = s.then0; i < s.then1; ++i) {
            Count &count = counts[then[i]];
            ++count.inThen;
            count.at = i;
        }
        for (qsizetype j = s.now0; j < s.now1; ++j) {
            if (auto found = counts.find(now[j]); found != counts.end())
                ++found->inNow;
        }
        // Lines once on each side, in the order of `now`: (line of then, line of now).
        std::vector<std::pair<qsizetype, qsizetype>> once;
        for (qsizetype j = s.now0; j < s.now1; ++j) {
            const auto found = counts.constFind(now[j]);
            if (found != counts.cend() && found->inThen == 1 && found->inNow == 1)
                once.emplace_back(found->at, j);
        }
        // Nothing here occurs exactly once on both sides, so there is no firm point to split at.
        // The last pass pairs these lines in order.
        if (once.empty())
            continue;
        // The longest run of them in the same order on both sides.
        std::vector<std::size_t> tails;
        std::vector<std::ptrdiff_t> previous(once.size(), -1);
        for (std::size_t k = 0; k < once.size(); ++k) {
            const auto place = std::lower_bound(tails.begin(), tails.end(), once[k].first,
                                                [&](std::size_t t, qsizetype line) { return once[t].first < line; });
            if (place != tails.begin())
                previous[k] = std::ptrdiff_t(*(place - 1));
            if (place == tails.end())
                tails.push_back(k);
            else
                *place = k;
        }
        std::vector<std::pair<qsizetype, qsizetype>> anchors;
        // `once` is not empty here, so `tails` has an end to start from. The links lead backwards,
        // hence the reversal afterwards.
        for (std::ptrdiff_t k = std::ptrdiff_t(tails.back()); k >= 0; k = previous[std::size_t(k)])
            anchors.push_back(once[std::size_t(k)]);
        std::reverse(anchors.begin(), anchors.end());
        qsizetype thenStart = s.then0, nowStart = s.now0;
        // Each anchor closes the stretch before it and the next one starts a line further on, so
        // the anchor itself is not looked at again. Neighbouring anchors leave an empty stretch,
        // which the check after trimming drops.
        for (const auto &[thenLine, nowLine] : anchors) {
            paired[nowLine] = thenLine;
            stretches.push_back({thenStart, thenLine, nowStart, nowLine});
            thenStart = thenLine + 1;
            nowStart = nowLine + 1;
        }
        stretches.push_back({thenStart, s.then1, nowStart, s.now1});
    }

    // Lines moved elsewhere are unchanged too: each still unpaired line takes the first unpaired
    // line of the same text.
    std::vector<bool> taken(std::size_t(then.size()), false);
    // Marks the `then` lines already used, so that the last pass cannot give one line to two.
    for (const qsizetype line : paired) {
        if (line >= 0)
            taken[std::size_t(line)] = true;
    }
    QHash<QStringView, QList<qsizetype>> left;
    // Filled from the end so that takeLast hands out the earliest line first: equal lines at 2 and
    // 7 are stored as 7, 2, and 2 is taken before 7.
    for (qsizetype i = then.size() - 1; i >= 0; --i) {
        if (!taken[std::size_t(i)])
            left[then[i]].append(i);
    }
    for (qsizetype j = 0; j < now.size(); ++j) {
        if (paired[j] >= 0)
            continue;
        if (auto found = left.find(now[j]); found != left.end() && !found->isEmpty())
            paired[j] = found->takeLast();
    }
    return paired;
}

} // namespace

QList<QStringView> TolmDocument::linesOf(QStringView text)
{
    return linesBetweenFeeds(text);
}

QList<qsizetype> TolmDocument::unchangedLines(const QList<QStringView> &then, const QList<QStringView> &now)
{
    return pairUnchangedLines(then, now);
}

QByteArray TolmDocument::digest(QByteArrayView bytes)
{
    // Compared within this process only: two 64-bit hashes keyed with the process's random seed,
    // which run over a long document at every save in a few milliseconds.
    const size_t seed = QHashSeed::globalSeed();
    // The length is stored as it is, so inputs of different length always differ. The second hash
    // uses a seed derived from the first. The three parts make 3 * 8 = 24 bytes.
    const std::array<quint64, 3> parts{quint64(qHashBits(bytes.data(), size_t(bytes.size()), seed)),
                                       quint64(qHashBits(bytes.data(), size_t(bytes.size()), ~seed ^ 0x9e3779b97f4a7c15)),
                                       quint64(bytes.size())};
    return QByteArray(reinterpret_cast<const char *>(parts.data()), qsizetype(sizeof parts));
}

QByteArray TolmDocument::digest(QStringView text)
{
    // This hashes the UTF-16 units in memory, so a text's digest does not match that of the same
    // text as file bytes in another encoding. Compare texts with texts and bytes with bytes.
    return digest(QByteArrayView(reinterpret_cast<const char *>(text.data()), text.size() * qsizetype(sizeof(QChar))));
}

QString TolmDocument::textWithLineEndings() const
{
    if (mixedLines.isEmpty())
        return lineEnding == LineEnding::lf ? text : withLineEnding(text, lineEnding);
    const QList<QStringView> then = linesOf(mixedLines.text);
    const QList<QStringView> now = linesOf(text);
    const QList<qsizetype> kept = unchangedLines(then, now);
    QString result;
    // text.size() already counts one unit for each ending; now.size() leaves room for the second
    // unit of a CRLF.
    result.reserve(text.size() + now.size());
    for (qsizetype i = 0; i < now.size(); ++i) {
        result += now[i];
        if (i + 1 == now.size())
            break;
        // `endings` is one shorter than the lines, since the last line had none. In "a\r\nb\nc",
        // line c is index 2 and there are 2 endings, so when a line is added after c, its new
        // ending takes the dominant style.
        const qsizetype was = kept[i];
        LineEnding ending = was >= 0 && was < mixedLines.endings.size() ? mixedLines.endings[was] : lineEnding;
        // A line feed straight after a carriage return would read back as one CRLF ending and
        // lose this empty line: it ends the way the line before it does.
        if (ending == LineEnding::lf && result.endsWith(u'\r'))
            ending = LineEnding::cr;
        result += endingText(ending);
    }
    return result;
}

TolmDocument::MixedLines TolmDocument::mixedLinesOf(QStringView text)
{
    // Line feeds only (most files): nothing to mix, and no list of every line's ending to build.
    if (!text.contains(u'\r'))
        return {};
    QList<LineEnding> endings;
    bool mixed = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        LineEnding ending;
        if (text[i] == u'\r') {
            // CRLF counts as one ending and its line feed is skipped. Counting it twice would
            // shift the endings against the lines of the text returned below.
            ending = i + 1 < n && text[i + 1] == u'\n' ? LineEnding::crlf : LineEnding::cr;
            if (ending == LineEnding::crlf)
                ++i;
        } else if (text[i] == u'\n') {
            ending = LineEnding::lf;
        } else {
            continue;
        }
        // Comparing with the first is enough: as long as all equal it, they equal each other.
        mixed = mixed || (!endings.isEmpty() && endings.first() != ending);
        endings.append(ending);
    }
    if (!mixed)
        return {};
    return {LineEndings::withLineFeeds(text), std::move(endings)};
}

TolmDocument::LineEnding TolmDocument::dominantLineEnding(QStringView text)
{
    if (!text.contains(u'\r'))
        return LineEnding::lf;
    qsizetype lf = 0, crlf = 0, cr = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] == u'\r') {
            if (i + 1 < n && text[i + 1] == u'\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (text[i] == u'\n') {
            ++lf;
        }
    }
    // A tie with line feeds goes to lf, and a tie between CRLF and CR goes to CRLF: counts of lf
    // 2, crlf 2 give lf, while lf 1, crlf 2, cr 2 give crlf.
    if (crlf > lf && crlf >= cr)
        return LineEnding::crlf;
    if (cr > lf && cr > crlf)
        return LineEnding::cr;
    return LineEnding::lf;
}

QString TolmDocument::withLineEnding(QStringView text, LineEnding ending)
{
    // The text must hold line feeds alone, as a document's text does. A CRLF already in it would
    // become "\r\r\n" in the crlf case.
    switch (ending) {
    case LineEnding::lf: return text.toString();
    case LineEnding::cr: {
        QString result = text.toString();
        result.replace(u'\n', u'\r');
        return result;
    }
    case LineEnding::crlf: {
        QString result = text.toString();
        result.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        return result;
    }
    }
    return text.toString();
}
