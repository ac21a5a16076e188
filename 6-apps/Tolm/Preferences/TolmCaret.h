#pragma once
#include "Tolm/Preferences/TolmTheme.h"
#include "VarneEditorKit/TextView/EditorCaretStyle.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

class UserDefaults;

// The caret the writer chose: shape, colour, weight and blink, each from its own setting with a
// fallback of its own, so a bad value of one never disturbs the others.
struct TolmCaret
{
    // The caret colours; which are offered, what they are called and how they are drawn
    // depend on the page theme.
    struct Colour
    {
        enum Value { accent, ink, blue, red, green, amber };
        Value value = accent;

        constexpr Colour(Value v = accent) : value(v) {}

        static QList<Colour> allCases();
        QString rawValue() const;
        static std::optional<Colour> fromRaw(QStringView raw); // exact, case-sensitive

        // The colours offered on a theme, in menu order.
        static QList<Colour> choices(TolmTheme theme);
        // The colour's name on a theme.
        QString label(TolmTheme theme) const;
        // The colour the caret is drawn in on a theme; a colour not offered there draws as the
        // theme palette's accent.
        QColor resolve(TolmTheme theme) const;

        friend bool operator==(Colour a, Colour b) { return a.value == b.value; }
    };

    static inline const QString shapeKey = QStringLiteral("tolm.caretShape");
    static inline const QString colourKey = QStringLiteral("tolm.caretColour");
    static inline const QString weightKey = QStringLiteral("tolm.caretWeight");
    static inline const QString blinkKey = QStringLiteral("tolm.caretBlink");

    EditorCaretStyle::Shape shape = EditorCaretStyle::Shape::bar;
    Colour colour = Colour::accent;
    EditorCaretStyle::Weight weight = EditorCaretStyle::Weight::thick;
    EditorCaretStyle::Blink blink = EditorCaretStyle::Blink::standard;

    // From the four stored strings, each falling back on its own to bar, accent, thick, standard.
    static TolmCaret fromStrings(QStringView shape, QStringView colour, QStringView weight, QStringView blink);
    static TolmCaret stored(const UserDefaults &defaults);

    friend bool operator==(const TolmCaret &, const TolmCaret &) = default;
};
