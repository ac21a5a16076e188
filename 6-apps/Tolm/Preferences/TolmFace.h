#pragma once
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

class UserDefaults;

// The typeface the writer chooses for writing ("tolm.writingFace", default duo) and for reading
// ("tolm.readingFace", default serif).
//
// This system has none of the faces other platforms name by font name, so the application ships
// free stand-ins in its resource bundle's "Fonts" folder: charter is Charis SIL, iowan EB
// Garamond, avenir Manrope, duo JetBrains Mono. The bundle is registered once, before any of
// those faces is first used; each falls back as the table in nsFont says.
struct TolmFace
{
    enum Value { sans, serif, mono, charter, iowan, avenir, duo };
    Value value = sans;

    constexpr TolmFace(Value v = sans) : value(v) {}

    static inline const QString writingFaceKey = QStringLiteral("tolm.writingFace");
    static inline const QString readingFaceKey = QStringLiteral("tolm.readingFace");
    static inline const QString legacySerifKey = QStringLiteral("tolm.serifInRead");

    static std::optional<TolmFace> fromRaw(QStringView raw); // exact, case-sensitive
    static QList<TolmFace> allCases();
    QString rawValue() const;

    // The face's font at `size` points; never fails: sans is the system font; serif the serif
    // design (else the system font); mono the monospaced system font; charter, iowan and avenir
    // their shipped fonts (else the system font); duo its shipped font (else the monospaced
    // system font).
    QFont nsFont(double size) const;

    // How much wider than the system font the face sets a reference line at 15 points, measured
    // once per process and face.
    double widthFactor() const;

    // Whether the shipped fonts were found and registered; registers them on first call.
    static bool bundledFontsRegistered();

    // Moves the legacy "tolm.serifInRead" switch into "tolm.readingFace" (a false switch with no
    // reading face stored becomes "sans") and removes the legacy key.
    static void migrateSerifSwitch(UserDefaults &defaults);

    friend bool operator==(TolmFace a, TolmFace b) { return a.value == b.value; }
};

inline size_t qHash(TolmFace face, size_t seed = 0)
{
    return qHash(int(face.value), seed);
}
