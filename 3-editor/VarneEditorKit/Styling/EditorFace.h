#pragma once
#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The notes editor's and reader's typeface (settings "VarneEditorFace" and "VarneReaderFace").
struct EditorFace
{
    enum Value { sans, serif, monoSans, monoSerif, duo };
    enum class SystemDesign { standard, serif, monospaced };
    Value value = sans;

    constexpr EditorFace(Value v = sans) : value(v) {}

    static inline const QString editorKey = QStringLiteral("VarneEditorFace");
    static inline const QString readerKey = QStringLiteral("VarneReaderFace");

    static std::optional<EditorFace> fromRaw(QStringView raw); // exact, case-sensitive
    // A stored value: absent or unrecognised gives sans.
    static EditorFace stored(const std::optional<QString> &raw);
    static QList<EditorFace> allCases();
    QString rawValue() const;

    QString label() const;
    QString caption() const;
    SystemDesign systemDesign() const;
    bool typesetsHeadingsInFace() const;
    // The font name of the shipped font the face is set in; none for the two system faces.
    std::optional<QString> bundledName() const;

    // Never fails: each face falls back to a system font.
    QFont font(double size) const;
    // Bold of the face for the two mono faces; none for the others.
    std::optional<QFont> headingFont(double size) const;

    // Registers the ".ttf" files (extension in any letter case) of `folder` for this process;
    // true when there was at least one.
    static bool registerFonts(const QString &folder);

    friend bool operator==(EditorFace a, EditorFace b) { return a.value == b.value; }
};
