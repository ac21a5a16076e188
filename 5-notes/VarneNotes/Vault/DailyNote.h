#pragma once

#include "Platform/DateFormat.h"
#include "VarneCore/Support/TextFileEncoding.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

class UserDefaults;

// One note per day in a folder of the vault, named by the date, and quick capture into it.
namespace DailyNote {

inline const QString folderKey = QStringLiteral("VarneDailyNoteFolder");
inline const QString formatKey = QStringLiteral("VarneDailyNoteFormat");
inline const QString captureFormatKey = QStringLiteral("VarneCaptureFormat");
inline const QString defaultFolder = QStringLiteral("Daily");
inline const QString defaultFormat = QStringLiteral("yyyy-MM-dd");

const QStringList &formatPresets();

struct Settings {
    QString folder;
    QString format;
    std::optional<QString> lineFormat;
    bool operator==(const Settings &) const = default;
};
Settings settings(const UserDefaults &defaults);

struct Location {
    QString title;  // the formatted date, "/" written as "-"
    QString folder; // trimmed of spaces and slashes; "" for the vault folder
    QString id;     // the note's path in the vault, ".md" included
    bool operator==(const Location &) const = default;
};

// The day of the date in the zone, in the locale (the user's when empty).
Location location(const QDateTime &date, const QString &format, const QString &folder, const QString &timeZone,
                  const QString &locale = {});
QString url(const QString &root, const Location &location);
// Why the location names no note a listing would show (VaultNames' checks of its folder and of
// its title); none when it names one.
std::optional<QString> nameProblem(const Location &location);
// Whether the file is a daily note: in the folder (or the vault folder), named by a date the
// pattern reads (in UTC, so days whose midnight the local zone skips still count). A pattern
// holding "/" is matched against the name as titles write it ("-" for "/") and against the
// path's last components.
bool isEntry(const QString &relativePath, const QString &folder, const QString &format,
             const QString &locale = {});

// Failures without an error of the file system's own.
enum class AppendError { nothingToSave, notWritten };
using AppendFailure = std::variant<AppendError, TextFileError>;
QString describe(const AppendFailure &failure);

// Where a capture happens: the zone and calendar of "today", the locale of its names.
struct CaptureEnvironment {
    QString timeZone = DateFormat::currentTimeZone();
    DateCalendar calendar = DateCalendar::current();
    QString locale;
};

// Appends the captured text as one line to the day's note, creating note and folders, in the
// note's own encoding, and reads the note back to check. Captures into one folder exclude each
// other, in this process (a mutex) and across processes (an advisory lock on the folder that
// other programs do not take). A folder setting with ".." components is refused, and so is a
// note that is not a regular file. `snapshot` gets the previous text of a non-empty note
// before it is changed.
std::expected<Location, AppendFailure> append(const QString &text, const QDateTime &now, const QString &root,
                                              const QString &folder, const QString &format,
                                              const std::optional<QString> &lineFormat,
                                              const std::function<void(const QString &)> &snapshot = {},
                                              const CaptureEnvironment &environment = {});

std::optional<QString> formatHint(const QString &format);
bool isPreset(const QString &format);
QStringList formatChoices(const QString &current);
QString example(const QString &format, const QDateTime &date, const QString &timeZone, const QString &locale);
// Whether the pattern names every day of a year differently.
bool namesEachDay(const QString &format);

} // namespace DailyNote
