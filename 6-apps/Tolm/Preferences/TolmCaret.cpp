/*
 * Turns the stored caret settings into a TolmCaret, and gives each colour choice its name and its
 * real colour in a theme. stored() reads four strings and passes them to fromStrings(), which
 * replaces any it doesn't know with a default. A colour stays a theme-independent choice until
 * resolve() turns it into a QColor.
 */
#include "Tolm/Preferences/TolmCaret.h"

#include "Platform/UserDefaults.h"

// fromRaw() searches this list, so a colour left out here could not be read back from the
// settings.
QList<TolmCaret::Colour> TolmCaret::Colour::allCases()
{
    return {accent, ink, blue, red, green, amber};
}

// These strings are what fromRaw() matches exactly, case included. If one is renamed, a setting
// stored under the old name falls back to accent.
QString TolmCaret::Colour::rawValue() const
{
    switch (value) {
    case accent: return QStringLiteral("accent");
    case ink: return QStringLiteral("ink");
    case blue: return QStringLiteral("blue");
    case red: return QStringLiteral("red");
    case green: return QStringLiteral("green");
    case amber: return QStringLiteral("amber");
    }
    return {};
}

std::optional<TolmCaret::Colour> TolmCaret::Colour::fromRaw(QStringView raw)
{
    for (Colour colour : allCases()) {
        if (raw == colour.rawValue())
            return colour;
    }
    return std::nullopt;
}

// Red is not offered on black, and amber is offered only there. resolve() also uses this list to
// decide whether a colour applies.
QList<TolmCaret::Colour> TolmCaret::Colour::choices(TolmTheme theme)
{
    switch (theme.value) {
    case TolmTheme::paper: return {accent, ink, red, green, blue};
    case TolmTheme::white:
    case TolmTheme::grey: return {accent, ink, blue, red, green};
    case TolmTheme::black: return {accent, ink, amber, green, blue};
    }
    return {accent, ink, red, green, blue};
}

// One stored colour has several names: blue is "Ink blue" on paper, "Cyan" on black and "Blue" on
// white and grey.
QString TolmCaret::Colour::label(TolmTheme theme) const
{
    const bool paper = theme == TolmTheme::paper;
    const bool black = theme == TolmTheme::black;
    switch (value) {
    case accent: return QStringLiteral("Theme");
    case ink: return QStringLiteral("Ink");
    case blue: return paper ? QStringLiteral("Ink blue") : black ? QStringLiteral("Cyan") : QStringLiteral("Blue");
    case red: return paper ? QStringLiteral("Terracotta") : QStringLiteral("Red");
    case green: return paper ? QStringLiteral("Forest") : black ? QStringLiteral("Phosphor") : QStringLiteral("Green");
    case amber: return QStringLiteral("Amber");
    }
    return {};
}

QColor TolmCaret::Colour::resolve(TolmTheme theme) const
{
    const OrvelWritingPalette palette = theme.palette();
    // A colour the theme doesn't offer, such as red on black, shows as the palette's accent. The
    // choice itself is untouched, so red returns with a theme that has it.
    if (!choices(theme).contains(*this))
        return palette.accent;
    const bool paper = theme == TolmTheme::paper;
    const bool black = theme == TolmTheme::black;
    switch (value) {
    case accent:
        // Accent on paper is the green (46, 107, 58), and on white the blue (10, 122, 224). The
        // call goes one level deep, because both themes offer that colour and its case returns a
        // fixed value.
        if (paper)
            return Colour(green).resolve(theme);
        if (theme == TolmTheme::white)
            return Colour(blue).resolve(theme);
        return palette.accent;
    case ink: return palette.ink;
    case blue: return paper ? QColor(43, 95, 146) : black ? QColor(90, 200, 250) : QColor(10, 122, 224);
    case red: return paper ? QColor(176, 66, 30) : QColor(208, 47, 54);
    case green: return paper ? QColor(46, 107, 58) : black ? QColor(51, 255, 102) : QColor(30, 132, 73);
    case amber: return QColor(255, 176, 0);
    }
    return palette.accent;
}

// Each part falls back on its own: an unknown shape with the colour "red" gives a red bar.
TolmCaret TolmCaret::fromStrings(QStringView shape, QStringView colour, QStringView weight, QStringView blink)
{
    TolmCaret caret;
    caret.shape = EditorCaretStyle::fromRaw<EditorCaretStyle::Shape>(shape).value_or(EditorCaretStyle::Shape::bar);
    caret.colour = Colour::fromRaw(colour).value_or(Colour::accent);
    caret.weight = EditorCaretStyle::fromRaw<EditorCaretStyle::Weight>(weight).value_or(EditorCaretStyle::Weight::thick);
    caret.blink = EditorCaretStyle::fromRaw<EditorCaretStyle::Blink>(blink).value_or(EditorCaretStyle::Blink::standard);
    return caret;
}

TolmCaret TolmCaret::stored(const UserDefaults &defaults)
{
    // These defaults match the fallbacks in fromStrings(), so a missing key and an unknown value
    // give the same caret; change both together.
    return fromStrings(defaults.stringValue(shapeKey, QStringLiteral("bar")),
                       defaults.stringValue(colourKey, QStringLiteral("accent")),
                       defaults.stringValue(weightKey, QStringLiteral("thick")),
                       defaults.stringValue(blinkKey, QStringLiteral("standard")));
}
