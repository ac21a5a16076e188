#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <optional>

// A typed key-value store for one application domain, persisted as JSON at
// $XDG_CONFIG_HOME/<domain>/defaults.json (~/.config when XDG_CONFIG_HOME is unset).
//
// Stored types: bool, integer (qint64), double, string, date (QDateTime), data (QByteArray),
// array (QVariantList) and dictionary (QVariantMap) of those. Each value keeps its type in the
// file: {"key": {"type": "integer", "value": 1}}.
//
// Reads never touch the disk's contents (they are served from memory, kept current by a file
// watch). A missing key, or a value of another type, reads as the caller's default; integers
// and doubles convert to each other as numbers do. `changed(key)` is emitted for every write
// made here and for every key whose value another process changed.
//
// Reads are thread-safe; writes and the signal belong to the object's thread.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // The application's store (domain "tolm"), created on first use and never destroyed.
    static UserDefaults &standard();

    explicit UserDefaults(const QString &domain, QObject *parent = nullptr);
    ~UserDefaults() override;

    QString domain() const;
    // Where the store for `domain` lives, from the current environment.
    static QString filePathForDomain(const QString &domain);
    QString filePath() const;

    bool boolValue(const QString &key, bool defaultValue = false) const;
    qint64 integerValue(const QString &key, qint64 defaultValue = 0) const;
    double doubleValue(const QString &key, double defaultValue = 0) const;
    QString stringValue(const QString &key, const QString &defaultValue = {}) const;
    std::optional<QDateTime> dateValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    std::optional<QVariantList> arrayValue(const QString &key) const;
    std::optional<QVariantMap> dictionaryValue(const QString &key) const;

    bool contains(const QString &key) const;
    // The stored value with its stored type (integers are qint64); invalid when missing.
    QVariant value(const QString &key) const;
    QStringList keys() const;

    // Stores `value` typed as bool, integer (any integral type), double (or float), string,
    // date, data, array (QVariantList, QStringList) or dictionary (QVariantMap, QVariantHash),
    // nested values likewise. An invalid QVariant removes the key. Answers false, storing
    // nothing, for any other type.
    bool setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Re-reads the file now instead of waiting for the watch (emits `changed` as a watch would).
    void synchronize();

signals:
    void changed(const QString &key);

private:
    struct State;
    std::unique_ptr<State> d;
    void reloadFromDisk();
    void updateWatch();
    bool writeChange(const QString &key, const std::optional<QVariant> &value);
};
