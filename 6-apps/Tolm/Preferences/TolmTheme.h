#pragma once
#include "Themes/Appearance.h"
#include "Themes/OrvelWritingPalette.h"
#include "VarneEditorKit/Styling/MarkdownHighlighter.h"

#include <QList>
#include <QPalette>
#include <QString>
#include <QStringView>
#include <optional>

class UserDefaults;

// The page theme the writer chooses for the whole application, stored as its raw value under
// "tolm.theme" (missing or unrecognised: paper). Everything it offers comes from its palette.
struct TolmTheme
{
    enum Value { paper, white, grey, black };
    Value value = paper;

    constexpr TolmTheme(Value v = paper) : value(v) {}

    static inline const QString defaultsKey = QStringLiteral("tolm.theme");
    static inline const QString matchSystemKey = QStringLiteral("tolm.matchSystem");

    // Exact, case-sensitive raw values.
    static std::optional<TolmTheme> fromRaw(QStringView raw);
    static QList<TolmTheme> allCases();
    QString rawValue() const;
    // The name shown to the writer: "Paper", "White", "Grey" or "Black".
    QString label() const;
    // The stored theme, paper when missing or unrecognised.
    static TolmTheme stored(const UserDefaults &defaults);

    OrvelWritingPalette palette() const;
    // Dark when the palette prefers the dark appearance, else light.
    Appearance appearance() const;
    // The marker colours of the styling pass: the palette's secondary, tertiary and wash.
    MarkdownHighlighter::Tiers tiers() const;
    // The widget palette a window of this theme is drawn with: page behind, ink on it.
    QPalette windowPalette() const;

    // Makes this theme the application's colours: installs the palette as the colour tokens'
    // override (with the page colour as window background), then gives every open window the
    // theme's appearance (none with "tolm.matchSystem" on: the system's) and palette, touching
    // nothing that already has them. Main thread.
    void install() const;

    friend bool operator==(TolmTheme a, TolmTheme b) { return a.value == b.value; }
};

inline size_t qHash(TolmTheme theme, size_t seed = 0)
{
    return qHash(int(theme.value), seed);
}
