/*
 * Keeps one domain's settings in a map in memory and mirrors it in a JSON file that other
 * processes may also write. setValue() brings a value to a stored type, then writeChange() takes
 * the lock file, rereads the file, changes one key and writes the whole map back. Readers use only
 * the map, under the mutex. The file watcher calls synchronize(), which rereads the file, emits
 * changed() for the keys that differ and renews the watches. Signals are emitted with the mutex
 * released, so a connected slot can read values.
 */
#include "Platform/UserDefaults.h"
#include "Platform/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QThread>
#include <QTimeZone>
#include <cmath>
#include <limits>
#include <mutex>

namespace {
// Each stored entry is an object with these two members, such as {"type": "integer", "value": 3}.
// JSON alone could not tell an integer from a double, or a date from a string.
const QString typeKey = QStringLiteral("type");
const QString valueKey = QStringLiteral("value");

// Brings a caller's value to one of the stored types (qint64 for every integer, double for
// every floating type, UTC dates, QVariantList/QVariantMap for containers).
std::optional<QVariant> normalized(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return QVariant(value.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QVariant(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // Stored integers are signed, so an unsigned value above 9223372036854775807 is refused
        // instead of turning negative.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QVariant(qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QString:
        return value;
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return std::nullopt;
        return QVariant(date.toUTC());
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList out;
        // One element that cannot be stored fails the whole list; leaving it out would shift the
        // ones after it. A QStringList also comes out as a QVariantList, the one list type that
        // encoded() and arrayValue() know.
        for (const QVariant &element : value.toList()) {
            auto n = normalized(element);
            if (!n)
                return std::nullopt;
            out.append(*n);
        }
        return QVariant(out);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap out;
        // A hash becomes a map here, so later code meets a single dictionary type.
        const QVariantMap in = value.toMap();
        for (auto it = in.begin(); it != in.end(); ++it) {
            auto n = normalized(it.value());
            if (!n)
                return std::nullopt;
            out.insert(it.key(), *n);
        }
        return QVariant(out);
    }
    default:
        // An invalid QVariant inside a list or map ends here too, and so makes its container
        // unstorable.
        return std::nullopt;
    }
}

QJsonObject typed(const char *type, const QJsonValue &value)
{
    return QJsonObject{{typeKey, QLatin1String(type)}, {valueKey, value}};
}

// `value` is already normalized.
QJsonObject encoded(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return typed("bool", value.toBool());
    case QMetaType::LongLong:
        return typed("integer", QJsonValue(value.toLongLong()));
    case QMetaType::Double: {
        const double d = value.toDouble();
        // JSON has no NaN or infinities.
        if (std::isnan(d))
            return typed("double", QStringLiteral("nan"));
        if (std::isinf(d))
            return typed("double", d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
        // The type name keeps a whole number such as 2.0 a double when it is read back.
        return typed("double", d);
    }
    case QMetaType::QString:
        return typed("string", value.toString());
    case QMetaType::QByteArray:
        return typed("data", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QDateTime:
        // Without the milliseconds a date would come back changed, and sameValue() would take two
        // dates within one second as equal.
        return typed("date", value.toDateTime().toUTC().toString(Qt::ISODateWithMs));
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &element : value.toList())
            array.append(encoded(element));
        return typed("array", array);
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), encoded(it.value()));
        return typed("dictionary", object);
    }
    default:
        // The cases above cover every type that normalized() and decoded() return. A new stored
        // type needs a case in all three functions.
        Q_ASSERT_X(false, "UserDefaults", "value not normalized");
        return {};
    }
}

// Reverses encoded(). The JSON value is checked against the named type before it is converted,
// because toBool() and its like would turn a mismatch into a default such as false. An unknown
// type name gives nullopt.
std::optional<QVariant> decoded(const QJsonValue &entry)
{
    if (!entry.isObject())
        return std::nullopt;
    const QJsonObject object = entry.toObject();
    const QString type = object.value(typeKey).toString();
    const QJsonValue value = object.value(valueKey);
    if (type == QLatin1String("bool")) {
        if (!value.isBool())
            return std::nullopt;
        return QVariant(value.toBool());
    }
    if (type == QLatin1String("integer")) {
        if (!value.isDouble())
            return std::nullopt;
        // Integers keep full 64-bit precision through the parser; a fractional number is not one.
        const qint64 i = value.toInteger(std::numeric_limits<qint64>::min());
        // The smallest qint64 is also the failure default, so it needs a second look: 1.5 gives
        // the default but its double value differs, so it is refused, while a stored
        // -9223372036854775808 matches and is kept.
        if (i == std::numeric_limits<qint64>::min() && value.toDouble() != double(i))
            return std::nullopt;
        return QVariant(i);
    }
    if (type == QLatin1String("double")) {
        if (value.isDouble())
            return QVariant(value.toDouble());
        // Only the three spellings that encoded() writes are accepted. A value that is not a
        // string reads as an empty one and falls through to nullopt.
        const QString s = value.toString();
        if (s == QLatin1String("nan"))
            return QVariant(std::numeric_limits<double>::quiet_NaN());
        if (s == QLatin1String("inf"))
            return QVariant(std::numeric_limits<double>::infinity());
        if (s == QLatin1String("-inf"))
            return QVariant(-std::numeric_limits<double>::infinity());
        return std::nullopt;
    }
    if (type == QLatin1String("string")) {
        if (!value.isString())
            return std::nullopt;
        return QVariant(value.toString());
    }
    if (type == QLatin1String("data")) {
        if (!value.isString())
            return std::nullopt;
        // With the abort flag, damaged Base64 is an error; by default Qt skips the bad characters
        // and returns different data.
        auto result = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
        if (!result)
            return std::nullopt;
        return QVariant(*result);
    }
    if (type == QLatin1String("date")) {
        if (!value.isString())
            return std::nullopt;
        QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (!date.isValid())
            return std::nullopt;
        return QVariant(date.toUTC());
    }
    if (type == QLatin1String("array")) {
        if (!value.isArray())
            return std::nullopt;
        QVariantList list;
        for (const QJsonValue &element : value.toArray()) {
            auto d = decoded(element);
            // A bad element fails the array and whatever holds it, so parsed() leaves out the
            // whole top-level key.
            if (!d)
                return std::nullopt;
            list.append(*d);
        }
        return QVariant(list);
    }
    if (type == QLatin1String("dictionary")) {
        if (!value.isObject())
            return std::nullopt;
        QVariantMap map;
        const QJsonObject members = value.toObject();
        for (auto it = members.begin(); it != members.end(); ++it) {
            auto d = decoded(it.value());
            if (!d)
                return std::nullopt;
            map.insert(it.key(), *d);
        }
        return QVariant(map);
    }
    return std::nullopt;
}

// Compares by encoding, so NaN equals NaN and a date equals the same instant.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // The type name is compared as well: integer 1 and double 1.0 differ, so a change of type
    // alone is announced.
    return encoded(a) == encoded(b);
}

// A file that is not a JSON object answers nullopt; entries that do not decode are left out.
std::optional<QVariantMap> parsed(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // An empty JSON object gives an empty map and counts as success. Callers keep their own values
    // only on nullopt.
    QVariantMap values;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (auto value = decoded(it.value()))
            values.insert(it.key(), *value);
    }
    return values;
}

QByteArray serialized(const QVariantMap &values)
{
    QJsonObject object;
    for (auto it = values.begin(); it != values.end(); ++it)
        object.insert(it.key(), encoded(it.value()));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QString configHome()
{
    // An unset variable reads as an empty string, so unset and empty both lead to the default
    // folder.
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directories must be absolute; a relative one is ignored.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.config");
}
}

struct UserDefaults::State
{
    // These three strings are set in the constructor and not changed afterwards, so they are read
    // without the mutex.
    QString domain;
    QString path;
    QString folder;
    // Guards values and knownBytes, and is mutable so that const getters can lock it. It is not
    // recursive: code that holds it must not call value() or emit a signal.
    mutable std::mutex mutex;
    // Holds only values in the form that normalized() or decoded() gives, which encoded() depends
    // on.
    QVariantMap values;
    // The file's contents as last read or written; nullopt when the file was missing.
    std::optional<QByteArray> knownBytes;
    // A child of the UserDefaults object, which deletes it.
    QFileSystemWatcher *watcher = nullptr;
};

UserDefaults &UserDefaults::standard()
{
    // The static initializer runs once, even when several threads make the first call together.
    static UserDefaults *instance = [] {
        auto *defaults = new UserDefaults(QStringLiteral("tolm"));
        // The first call may come from a worker thread whose event loop is missing or short-lived,
        // and the watcher needs one to deliver its signals. Moving the object takes its child
        // watcher along. Without an application object it stays on the calling thread.
        if (auto *app = QCoreApplication::instance(); app && defaults->thread() != app->thread())
            defaults->moveToThread(app->thread());
        return defaults;
    }();
    return *instance;
}

UserDefaults::UserDefaults(const QString &domain, QObject *parent)
    : QObject(parent), d(std::make_unique<State>())
{
    // The name goes straight into the file path, so a slash or a dot name would lead to another
    // folder.
    Q_ASSERT_X(!domain.isEmpty() && !domain.contains(QLatin1Char('/')) && domain != QLatin1String("..")
                   && domain != QLatin1String("."),
               "UserDefaults", "a domain is one folder name");
    d->domain = domain;
    d->path = filePathForDomain(domain);
    d->folder = QFileInfo(d->path).path();
    d->watcher = new QFileSystemWatcher(this);
    connect(d->watcher, &QFileSystemWatcher::fileChanged, this, [this] { synchronize(); });
    // A missing file cannot be watched; its creation shows only as a change of the folder.
    connect(d->watcher, &QFileSystemWatcher::directoryChanged, this, [this] { synchronize(); });
    // The first load fills the map directly instead of through reloadFromDisk(), so it emits no
    // changed() signals. If the contents do not parse, the map starts empty and knownBytes stays
    // unset.
    QFile file(d->path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (auto values = parsed(bytes)) {
            d->values = *values;
            d->knownBytes = bytes;
        }
    }
    updateWatch();
}

// Defined here because State must be a complete type where it is destroyed.
UserDefaults::~UserDefaults() = default;

QString UserDefaults::domain() const { return d->domain; }

// With XDG_CONFIG_HOME unset, the domain "tolm" gives .config/tolm/defaults.json under the home
// folder.
QString UserDefaults::filePathForDomain(const QString &domain)
{
    return configHome() + QLatin1Char('/') + domain + QStringLiteral("/defaults.json");
}

QString UserDefaults::filePath() const { return d->path; }

QVariant UserDefaults::value(const QString &key) const
{
    std::lock_guard lock(d->mutex);
    // A missing key gives an invalid QVariant. Its type matches none of those the typed getters
    // test for, so they return their default or nullopt.
    return d->values.value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    std::lock_guard lock(d->mutex);
    return d->values.contains(key);
}

QStringList UserDefaults::keys() const
{
    std::lock_guard lock(d->mutex);
    return d->values.keys();
}

bool UserDefaults::boolValue(const QString &key, bool defaultValue) const
{
    const QVariant v = value(key);
    // There is no conversion: a stored integer 1 or string "true" gives the default.
    return v.metaType().id() == QMetaType::Bool ? v.toBool() : defaultValue;
}

qint64 UserDefaults::integerValue(const QString &key, qint64 defaultValue) const
{
    const QVariant v = value(key);
    if (v.metaType().id() == QMetaType::LongLong)
        return v.toLongLong();
    if (v.metaType().id() == QMetaType::Double) {
        // Truncates toward zero, as a number's integer value does; no value outside the range.
        const double x = std::trunc(v.toDouble());
        // The upper bound is 2^63 and is excluded, because the largest qint64 has no exact double;
        // the lower bound, -2^63, is itself a valid qint64. So -2.7 gives -2, while 1e19, NaN and
        // the infinities give the default.
        if (std::isfinite(x) && x >= -9223372036854775808.0 && x < 9223372036854775808.0)
            return qint64(x);
    }
    return defaultValue;
}

double UserDefaults::doubleValue(const QString &key, double defaultValue) const
{
    const QVariant v = value(key);
    if (v.metaType().id() == QMetaType::Double)
        return v.toDouble();
    if (v.metaType().id() == QMetaType::LongLong)
        return double(v.toLongLong());
    return defaultValue;
}

QString UserDefaults::stringValue(const QString &key, const QString &defaultValue) const
{
    const QVariant v = value(key);
    return v.metaType().id() == QMetaType::QString ? v.toString() : defaultValue;
}

std::optional<QDateTime> UserDefaults::dateValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() != QMetaType::QDateTime)
        return std::nullopt;
    // Stored dates are in UTC, whatever time zone the caller set them with.
    return v.toDateTime();
}

std::optional<QByteArray> UserDefaults::dataValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

// Elements come back in their stored types: an int that was set in a list returns as a qint64.
std::optional<QVariantList> UserDefaults::arrayValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() != QMetaType::QVariantList)
        return std::nullopt;
    return v.toList();
}

std::optional<QVariantMap> UserDefaults::dictionaryValue(const QString &key) const
{
    const QVariant v = value(key);
    if (v.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    // Setting an invalid QVariant is the same as removing the key.
    if (!value.isValid()) {
        remove(key);
        return true;
    }
    auto n = normalized(value);
    // A refused value leaves the old one in place and emits nothing.
    if (!n) {
        qWarning("UserDefaults: %s cannot be stored (type %s)", qPrintable(key), value.typeName());
        return false;
    }
    writeChange(key, *n);
    // True means that the type can be stored. A failed write is logged in writeChange(), and the
    // value then holds in memory.
    return true;
}

void UserDefaults::remove(const QString &key)
{
    writeChange(key, std::nullopt);
}

void UserDefaults::synchronize()
{
    reloadFromDisk();
    // Runs even when the reload found nothing new, because a file replaced by identical contents
    // has still lost its watch.
    updateWatch();
}

// Read-modify-write under a lock file, so two processes writing different keys keep both.
bool UserDefaults::writeChange(const QString &key, const std::optional<QVariant> &value)
{
    bool written = false;
    // The folder has to exist before the lock file can be created in it.
    if (auto folder = Files::makePrivateFolder(d->folder); !folder) {
        qWarning("UserDefaults: %s", qPrintable(folder.error()));
    } else {
        QLockFile lock(d->path + QStringLiteral(".lock"));
        // Both times are in milliseconds: a lock older than 10 seconds counts as stale, and the
        // wait for a held one ends after 2 seconds.
        lock.setStaleLockTime(10000);
        const bool locked = lock.tryLock(2000);
        // Pick up what another process wrote first, then change only this key.
        reloadFromDisk();
        QByteArray bytes;
        {
            std::lock_guard guard(d->mutex);
            // A value sets the key and nullopt removes it. The bytes are made under the same
            // guard, so they match the map at that moment, while the disk write below runs without
            // holding up readers.
            if (value)
                d->values.insert(key, *value);
            else
                d->values.remove(key);
            bytes = serialized(d->values);
        }
        if (const std::expected<void, QString> saved = Files::writePrivateFile(d->path, bytes); saved) {
            std::lock_guard guard(d->mutex);
            // When the watcher reports this write, reloadFromDisk() finds these same bytes and
            // returns early, so the change is not announced twice.
            d->knownBytes = bytes;
            written = true;
        } else {
            qWarning("UserDefaults: %s", qPrintable(saved.error()));
        }
        if (locked)
            lock.unlock();
    }
    if (!written) {
        // The value still holds for this run.
        std::lock_guard guard(d->mutex);
        // If the folder could not be made, the map has not been touched yet; after a failed file
        // write this repeats the change. knownBytes still has the old contents, so rereading an
        // unchanged file does not undo it.
        if (value)
            d->values.insert(key, *value);
        else
            d->values.remove(key);
    }
    updateWatch();
    // Emitted on each call, also when the new value equals the old one or the write failed.
    emit changed(key);
    return written;
}

void UserDefaults::reloadFromDisk()
{
    // Stays nullopt when the file is missing. If there were known contents before, `fresh` then
    // stays empty, and each key in the map is dropped and announced.
    std::optional<QByteArray> bytes;
    QFile file(d->path);
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    } else if (file.exists()) {
        return; // Unreadable for now; keep what we have.
    }
    {
        std::lock_guard guard(d->mutex);
        // Equal bytes end the reload before any parsing; two nullopts, a file still missing, are
        // equal too.
        if (bytes == d->knownBytes)
            return;
    }
    QVariantMap fresh;
    if (bytes) {
        auto values = parsed(*bytes);
        // A file caught half-written by a non-atomic writer, or damaged: keep what we have.
        if (!values)
            return;
        fresh = *values;
    }
    // The keys are collected first and announced after the guard is gone, since a slot calling
    // value() would otherwise deadlock.
    QStringList differing;
    {
        std::lock_guard guard(d->mutex);
        // Set only once parsing has worked, so contents that failed to parse are tried again at
        // the next notification.
        d->knownBytes = bytes;
        // This pass finds changed and removed keys, the next one added keys: going from {a: 1, b:
        // 2} to {b: 3, c: 4} lists a, b and c.
        for (auto it = d->values.begin(); it != d->values.end(); ++it) {
            auto other = fresh.constFind(it.key());
            if (other == fresh.constEnd() || !sameValue(it.value(), *other))
                differing.append(it.key());
        }
        for (auto it = fresh.begin(); it != fresh.end(); ++it) {
            if (!d->values.contains(it.key()))
                differing.append(it.key());
        }
        d->values = fresh;
    }
    for (const QString &key : differing)
        emit changed(key);
}

// Watches the file and its folder; while the folder is missing, the nearest existing ancestor,
// so the folder's creation is noticed. inotify drops a file's watch when the file is replaced,
// so this runs again after every change.
void UserDefaults::updateWatch()
{
    QStringList wanted;
    if (QFileInfo::exists(d->path))
        wanted.append(d->path);
    QString folder = d->folder;
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        // The root is its own parent, so the climb stops there.
        if (parent == folder)
            break;
        folder = parent;
    }
    wanted.append(folder);

    // A file whose watch was dropped is no longer in files(), so it counts as missing below and is
    // added again. Paths that are still watched are left alone.
    QStringList current = d->watcher->files() + d->watcher->directories();
    QStringList stale;
    for (const QString &path : current) {
        if (!wanted.contains(path))
            stale.append(path);
    }
    // Qt prints a warning when it is given an empty list, hence the check here and before
    // addPaths().
    if (!stale.isEmpty())
        d->watcher->removePaths(stale);
    QStringList missing;
    for (const QString &path : wanted) {
        if (!current.contains(path))
            missing.append(path);
    }
    if (!missing.isEmpty())
        d->watcher->addPaths(missing);
}
