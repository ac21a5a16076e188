/*
 * Works out which note belongs to a day and adds captured lines to it. location() turns a date, a
 * pattern and a folder into a title and an id, url() turns those into a path, and append() uses
 * both to change the note on disk under a lock. isEntry() goes the other way and tests whether a
 * path could have come from the pattern. The functions at the end serve the choice of a pattern,
 * with hints, examples and a test that the days get different names.
 */
#include "VarneNotes/Vault/DailyNote.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/TextTrim.h"
#include "Platform/UserDefaults.h"
#include "VarneNotes/Vault/QuickCapture.h"
#include "VarneNotes/Vault/VaultLimits.h"
#include "VarneNotes/Vault/VaultNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace DailyNote {

namespace {

// Titles, isEntry() and namesEachDay() all come through here, so they agree that an empty pattern
// means the default.
QString patternOf(const QString &format)
{
    return format.isEmpty() ? defaultFormat : format;
}

QString formattedTitle(const QDateTime &date, const QString &format, const DateFormat::Options &options)
{
    const auto formatter = DateFormat::make(patternOf(format), options);
    QString title = formatter ? formatter->format(double(date.toMSecsSinceEpoch()) / 1000) : QString();
    // The title is a single file name, so "yyyy/MM/dd" gives "2026-01-05" and makes no folders. A
    // pattern that cannot be used leaves the title empty, which nameProblem() reports.
    title.replace(u'/', u'-');
    return title;
}

TextFileError failure(const QString &path, const QString &message)
{
    return TextFileError{TextFileError::fileWriteUnknown, path, message};
}

// Whether the folder, as far as it exists, stays inside the vault with its links resolved: the
// folders still to be made are then made inside it.
bool staysInside(const QString &root, const QString &folder)
{
    const QString rootReal = Files::realPath(root);
    if (rootReal.isEmpty())
        return true; // nothing there yet: everything below it is made fresh
    QString existing = folder;
    // Climbs to the deepest entry that exists: for "/v/a/b" with only "/v/a" there, it stops at
    // "/v/a". exists() follows links and is false for a dangling one, so links are tested
    // separately; a dangling link ends the climb and is refused below, as it has no real path. The
    // size test keeps the climb from going above the root.
    while (!QFileInfo::exists(existing) && !QFileInfo(existing).isSymLink() && existing.size() > root.size())
        existing = Paths::deletingLastPathComponent(existing);
    const QString resolved = Files::realPath(existing);
    return !resolved.isEmpty() && Files::isInside(resolved, rootReal);
}

// Holds the daily-notes folder's advisory lock for a scope.
struct FolderLock {
    int fd = -1;
    explicit FolderLock(const QString &folder)
    {
        // O_CLOEXEC keeps the descriptor out of programs started meanwhile. Their copy would hold
        // the lock even after this one is closed.
        fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            // A signal can interrupt the wait, which is then taken up again. The lock is advisory:
            // it holds back only those who ask for it too.
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock()
    {
        if (fd >= 0)
            ::close(fd); // closing releases the lock
    }
};

// One mutex for the append() calls of this process, whatever their vault; the folder lock is there
// for other processes.
std::mutex &captureMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

const QStringList &formatPresets()
{
    // formatHint() finds its hint by the exact text of a preset, so a change here needs the same
    // change there.
    static const QStringList presets{u"yyyy-MM-dd"_qs, u"yyyy-MM-dd EEEE"_qs, u"d MMMM yyyy"_qs,
                                     u"dd-MM-yyyy"_qs, u"MMMM d, yyyy"_qs,     u"MM-dd-yyyy"_qs};
    return presets;
}

Settings settings(const UserDefaults &defaults)
{
    Settings s;
    s.folder = defaults.stringValue(folderKey, defaultFolder);
    s.format = defaults.stringValue(formatKey, defaultFormat);
    // Set only when a string is stored, even an empty one. Otherwise the field stays as it was, so
    // "not set" can be told from "set to nothing".
    if (defaults.value(captureFormatKey).typeId() == QMetaType::QString)
        s.lineFormat = defaults.stringValue(captureFormatKey);
    return s;
}

Location location(const QDateTime &date, const QString &format, const QString &folder, const QString &timeZone,
                  const QString &locale)
{
    DateFormat::Options options;
    options.locale = locale.isEmpty() ? DateFormat::currentLocale() : locale;
    options.timeZone = timeZone;
    Location found;
    found.title = formattedTitle(date, format, options);
    // "/Daily/ " becomes "Daily", and the id is then "Daily/2026-01-05.md". With an empty folder
    // the id is the file name alone.
    found.folder = trimmedOfCharacters(folder, u" /").toString();
    found.id = (found.folder.isEmpty() ? found.title : found.folder + u'/' + found.title) + u".md"_qs;
    return found;
}

// Gives the same place as the id of the location, below the root.
QString url(const QString &root, const Location &location)
{
    const QString folder = location.folder.isEmpty() ? root : Paths::appendingPathComponent(root, location.folder);
    return Paths::appendingPathComponent(folder, location.title + u".md"_qs);
}

// Returns the first problem found. The empty title is tested first because it has a message of its
// own.
std::optional<QString> nameProblem(const Location &location)
{
    if (location.title.isEmpty())
        return QStringLiteral("The date format gives no name for today.");
    if (auto problem = VaultNames::folderProblem(location.folder))
        return QStringLiteral("The daily-notes folder: %1").arg(*problem);
    if (auto problem = VaultNames::noteProblem(location.title))
        return QStringLiteral("The date format gives \u201C%1\u201D: %2").arg(location.title, *problem);
    return std::nullopt;
}

bool isEntry(const QString &relativePath, const QString &folder, const QString &format, const QString &locale)
{
    const QString pattern = patternOf(format);
    DateFormat::Options options;
    options.locale = locale.isEmpty() ? DateFormat::currentLocale() : locale;
    const auto parser = DateFormat::make(pattern, options);
    const QString setting = trimmedOfCharacters(folder, u" /").toString();
    // Empty parts are skipped, so leading or doubled slashes do not change the result.
    QStringList components = relativePath.split(u'/', Qt::SkipEmptyParts);
    if (components.isEmpty())
        return false;
    components.last() = Paths::deletingPathExtension(components.last());

    // The name as titles write it, and, for a pattern with "/", the components it spans.
    const auto matches = [&](qsizetype spanned, const std::optional<DateFormat> &reader) {
        if (!reader || components.size() < spanned)
            return false;
        // What remains before the spanned components must be the daily-notes folder or nothing at
        // all, so a dated note directly in the vault root counts as well.
        const QString parent = components.mid(0, components.size() - spanned).join(u'/');
        if (!parent.isEmpty() && parent != setting)
            return false;
        return reader->parse(components.mid(components.size() - spanned).join(u'/')).has_value();
    };
    if (!pattern.contains(u'/'))
        return matches(1, parser);
    QString dashed = pattern;
    dashed.replace(u'/', u'-');
    // With the pattern "yyyy/MM/dd" and the folder "Daily", "Daily/2026-01-05.md" matches the
    // dashed pattern as one component. "Daily/2026/01/05.md" matches the pattern itself: its two
    // slashes span three components, leaving "Daily" as the parent.
    return matches(1, DateFormat::make(dashed, options)) || matches(pattern.count(u'/') + 1, parser);
}

QString describe(const AppendFailure &failure)
{
    if (const auto *error = std::get_if<AppendError>(&failure))
        return *error == AppendError::nothingToSave ? u"There is nothing to save."_qs
                                                    : u"The note was written, but the line is not in it."_qs;
    return std::get<TextFileError>(failure).message;
}

// Adds one line to the note of the day, making the note and its folder if needed, and returns the
// note's location. The text and the names are checked before anything is made. Every failure comes
// back as a value that describe() can word.
std::expected<Location, AppendFailure> append(const QString &text, const QDateTime &now, const QString &root,
                                              const QString &folder, const QString &format,
                                              const std::optional<QString> &lineFormat,
                                              const std::function<void(const QString &)> &snapshot,
                                              const CaptureEnvironment &environment)
{
    const QString captured = trimmed(text, TrimSet::whitespaceAndNewlines);
    if (captured.isEmpty())
        return std::unexpected(AppendError::nothingToSave);
    const Location place = location(now, format, folder, environment.timeZone, environment.locale);
    const auto outside = [&] {
        return std::unexpected(failure(place.folder, QStringLiteral("The daily-notes folder \u201C%1\u201D leads "
                                                                    "outside the vault.")
                                                         .arg(place.folder)));
    };
    // Tested as text, because staysInside() looks only at the part of the path that already
    // exists.
    if (place.folder.split(u'/').contains(u".."_qs))
        return outside();
    if (const auto problem = nameProblem(place))
        return std::unexpected(failure(place.folder, *problem));

    TemplateTokens::Context context;
    context.title = place.title;
    // The same moment that chose the note, so dates in the line and the note's name come from one
    // clock reading.
    context.now = now;
    context.folder = place.folder;
    context.path = place.id;
    context.calendar = environment.calendar;
    context.locale = environment.locale;
    // The default applies only when no line format is given; an empty one is passed on as it is.
    const QString line = QuickCapture::line(captured, lineFormat.value_or(QuickCapture::defaultFormat), context);

    const QString path = url(root, place);
    const QString noteFolder = Paths::deletingLastPathComponent(path);
    // A link on the way may lead elsewhere: checked before anything is made, and again after.
    if (!staysInside(root, noteFolder))
        return outside();
    if (!QDir().mkpath(noteFolder))
        return std::unexpected(failure(noteFolder, QStringLiteral("Cannot create the folder %1").arg(noteFolder)));
    if (!staysInside(root, noteFolder))
        return outside();

    // The mutex is taken first and the folder lock second, once the folder exists to be opened.
    // Both are held to the end: if two captures read the same old text, the later write would drop
    // the line of the earlier one.
    std::lock_guard guard(captureMutex());
    FolderLock lock(noteFolder);
    QString previous;
    TextFileEncoding encoding = TextFileEncoding::utf8;
    struct stat info;
    // Tells a new note, which starts empty and in UTF-8, from one that is there but cannot be
    // read. The latter must end in an error, or the write below would replace its text with the
    // new line alone. Since lstat does not follow links, a dangling link counts as there.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
        const auto bytes = Files::readRegularFile(path, VaultLimits::maxFileBytes);
        if (!bytes)
            return std::unexpected(TextFileError{TextFileError::fileReadUnknown, path, bytes.error().message});
        auto decoded = TextFileEncoding::decode(*bytes);
        if (!decoded)
            return std::unexpected(TextFileError{TextFileError::fileReadInapplicableStringEncoding, path,
                                                 QStringLiteral("The file \u201C%1\u201D couldn\u2019t be opened "
                                                                "because the text encoding of its contents can\u2019t "
                                                                "be determined.")
                                                     .arg(Paths::lastPathComponent(path))});
        previous = std::move(decoded->text);
        // The note is written back in the encoding it was read in.
        encoding = decoded->encoding;
    }
    // Receives the text from before the change, and is not called for a new or empty note. It runs
    // while the mutex is held, so it must not call append() itself.
    if (!previous.isEmpty() && snapshot)
        snapshot(previous);
    const QString updated = QuickCapture::appended(line, previous);
    if (auto written = encoding.write(updated, path); !written)
        return std::unexpected(written.error());

    // Read back while the lock is held: the note must hold exactly what was written.
    const auto back = Files::readRegularFile(path, VaultLimits::maxFileBytes);
    const auto decoded = back ? TextFileEncoding::decode(*back) : std::nullopt;
    // Nothing is undone here: the file stays as the write left it.
    if (!decoded || decoded->text != updated)
        return std::unexpected(AppendError::notWritten);
    return place;
}

// Only the exact text of a preset has a hint; a pattern of the user's own gives none.
std::optional<QString> formatHint(const QString &format)
{
    static const QList<std::pair<QString, QString>> hints{
        {u"yyyy-MM-dd"_qs, u"Year first. Sorts into date order in any list."_qs},
        {u"yyyy-MM-dd EEEE"_qs, u"Year first, with the day of the week."_qs},
        {u"d MMMM yyyy"_qs, u"Day first, month in words."_qs},
        {u"dd-MM-yyyy"_qs, u"Day, month, year."_qs},
        {u"MMMM d, yyyy"_qs, u"Month first, in words, as in the US."_qs},
        {u"MM-dd-yyyy"_qs, u"Month, day, year, as in the US."_qs},
    };
    for (const auto &[pattern, hint] : hints) {
        if (pattern == format)
            return hint;
    }
    return std::nullopt;
}

bool isPreset(const QString &format)
{
    return formatPresets().contains(format);
}

QStringList formatChoices(const QString &current)
{
    QStringList choices = formatPresets();
    // A pattern of the user's own goes last, so that a list of choices can still show it:
    // "yy-MM-dd" makes seven entries. An empty one is not added.
    if (!current.isEmpty() && !isPreset(current))
        choices.append(current);
    return choices;
}

QString example(const QString &format, const QDateTime &date, const QString &timeZone, const QString &locale)
{
    DateFormat::Options options;
    // Passed on as given, without the fallback to the current locale that location() has.
    options.locale = locale;
    options.timeZone = timeZone;
    return formattedTitle(date, format, options);
}

// Tries the pattern on each day of 2026 and wants a different, non-empty name every time. "MMMM
// yyyy" fails on the second day, as both give "January 2026". Names have to differ only within
// that year, so "MM-dd" passes.
bool namesEachDay(const QString &format)
{
    DateFormat::Options options; // en_US_POSIX, UTC
    options.calendar = u"gregorian"_qs;
    const auto formatter = DateFormat::make(patternOf(format), options);
    // With no formatter there are no names to compare; nameProblem() reports the empty title
    // instead.
    if (!formatter)
        return true;
    const double first = 1767268800; // 2026-01-01 12:00 UTC
    QSet<QString> seen;
    for (int offset = 0; offset < 365; ++offset) {
        const auto day = DateFormat::addingDays(first, offset, options);
        if (!day)
            continue;
        QString name = formatter->format(*day);
        // The same replacement as in formattedTitle(), so the names compared are those the files
        // would have.
        name.replace(u'/', u'-');
        if (name.isEmpty() || seen.contains(name))
            return false;
        seen.insert(name);
    }
    return true;
}

} // namespace DailyNote
