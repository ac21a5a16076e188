#pragma once
#include "SpecialCharacterKit/SpecialCharacterSet.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class UserDefaults;

// The palette's model: the user's sets, the recently used characters, the selected set and the
// display mode. Reads its defaults once, then writes every change through. Main thread only.
class SpecialCharacterStore : public QObject
{
    Q_OBJECT
public:
    enum class DisplayMode { grid, list };
    static QString rawValue(DisplayMode mode);

    static constexpr int recentLimit = 24;
    static constexpr int maximumEntryLength = 8;
    // A paste is cut after this many new entries, so one add cannot grow a set without bound.
    static constexpr int maximumEntriesPerAdd = 1024;
    static inline const QString userSetsKey = QStringLiteral("SpecialCharacters.UserSets");
    static inline const QString recentKey = QStringLiteral("SpecialCharacters.Recent");
    static inline const QString selectedSetKey = QStringLiteral("SpecialCharacters.SelectedSet");
    static inline const QString displayModeKey = QStringLiteral("SpecialCharacters.DisplayMode");

    explicit SpecialCharacterStore(UserDefaults &defaults, QObject *parent = nullptr);

    const QList<SpecialCharacterSet> &userSets() const { return m_userSets; }
    const QStringList &recent() const { return m_recent; }
    QString selectedSetID() const { return m_selectedSetID; }
    void setSelectedSetID(const QString &id);
    DisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(DisplayMode mode);

    bool isKnownSet(const QString &id) const;
    bool isUserSet(const QString &id) const;
    QStringList characters(const QString &setID) const;
    std::optional<SpecialCharacterSet> userSet(const QString &id) const;
    std::optional<QString> customName(QStringView entry, const QString &setID) const;
    // The entries that adding the text would offer: its clusters without plain spaces, tabs and
    // line breaks, each once, at most maximumEntriesPerAdd of them.
    static QStringList charactersIn(QStringView text);

    SpecialCharacterSet createSet(const QString &name);
    void renameSet(const QString &id, const QString &name);
    void deleteSet(const QString &id);
    int addCharacters(QStringView text, const QString &setID);
    bool addEntry(QStringView text, const QString &setID);
    void removeCharacter(qsizetype index, const QString &setID);
    void renameCharacter(QStringView entry, const QString &setID, const QString &name);
    void moveCharacter(qsizetype from, qsizetype to, const QString &setID);

    void recordUse(const QString &entry);

signals:
    void userSetsChanged();
    void recentChanged();
    void selectedSetIDChanged();
    void displayModeChanged();

private:
    SpecialCharacterSet *findUserSet(const QString &id);
    void saveUserSets();

    QPointer<UserDefaults> m_defaults;
    QList<SpecialCharacterSet> m_userSets;
    QStringList m_recent;
    QString m_selectedSetID;
    DisplayMode m_displayMode = DisplayMode::grid;
};
