/*
 * Turns the chosen page theme into colours for the whole application. The palette method is the
 * one source: appearance, tiers and windowPalette each derive from it, so a change to a palette
 * reaches them all. Installing a theme works in two steps, first the shared colour override, then
 * the windows that exist.
 */
#include "Tolm/Preferences/TolmTheme.h"

#include "Platform/UserDefaults.h"
#include "Themes/Color.h"
#include "Themes/OrvelTheme.h"

#include <QApplication>
#include <QWidget>

std::optional<TolmTheme> TolmTheme::fromRaw(QStringView raw)
{
    for (TolmTheme theme : allCases()) {
        if (raw == theme.rawValue())
            return theme;
    }
    return std::nullopt;
}

QList<TolmTheme> TolmTheme::allCases()
{
    return {paper, white, grey, black};
}

QString TolmTheme::rawValue() const
{
    switch (value) {
    case paper: return QStringLiteral("paper");
    case white: return QStringLiteral("white");
    case grey: return QStringLiteral("grey");
    case black: return QStringLiteral("black");
    }
    return {};
}

QString TolmTheme::label() const
{
    switch (value) {
    case paper: return QStringLiteral("Paper");
    case white: return QStringLiteral("White");
    case grey: return QStringLiteral("Grey");
    case black: return QStringLiteral("Black");
    }
    return {};
}

TolmTheme TolmTheme::stored(const UserDefaults &defaults)
{
    // The defaults are the caller's here, whereas install reads the match-system switch from the
    // standard ones.
    return fromRaw(defaults.stringValue(defaultsKey)).value_or(paper);
}

OrvelWritingPalette TolmTheme::palette() const
{
    switch (value) {
    case paper: return OrvelWritingPalette::paper();
    case white: return OrvelWritingPalette::white();
    case grey: return OrvelWritingPalette::grey();
    case black: return OrvelWritingPalette::inkPalette();
    }
    return OrvelWritingPalette::paper();
}

Appearance TolmTheme::appearance() const
{
    return palette().prefersDarkAppearance ? Appearance::dark : Appearance::light;
}

MarkdownHighlighter::Tiers TolmTheme::tiers() const
{
    const OrvelWritingPalette p = palette();
    // The values are matched to the fields by position, so their order matters.
    return MarkdownHighlighter::Tiers{p.secondary, p.tertiary, p.wash};
}

QPalette TolmTheme::windowPalette() const
{
    // Fetched before the local palette is declared, because that variable hides the method of the
    // same name for the rest of the function.
    const OrvelWritingPalette p = palette();
    QPalette palette;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Disabled differs in two ways: window, plain and button text use tertiary instead of ink,
        // and the highlight uses wash instead of accent. The other roles are the same in the three
        // groups but are set in each, because setColor with a group changes that group alone.
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? p.tertiary : p.ink;
        palette.setColor(group, QPalette::Window, p.page);
        palette.setColor(group, QPalette::Base, p.page);
        palette.setColor(group, QPalette::AlternateBase, p.page);
        palette.setColor(group, QPalette::Button, p.page);
        palette.setColor(group, QPalette::ToolTipBase, p.page);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::ToolTipText, p.ink);
        palette.setColor(group, QPalette::BrightText, p.onAccent);
        palette.setColor(group, QPalette::PlaceholderText, p.tertiary);
        palette.setColor(group, QPalette::Light, p.page);
        palette.setColor(group, QPalette::Midlight, p.page);
        palette.setColor(group, QPalette::Mid, p.divider);
        palette.setColor(group, QPalette::Dark, p.divider);
        palette.setColor(group, QPalette::Shadow, p.divider);
        palette.setColor(group, QPalette::Highlight, disabled ? p.wash : p.accent);
        palette.setColor(group, QPalette::HighlightedText, p.onAccent);
        palette.setColor(group, QPalette::Link, p.accent);
        palette.setColor(group, QPalette::LinkVisited, p.accentLight);
    }
    return palette;
}

void TolmTheme::install() const
{
    const OrvelWritingPalette p = palette();
    OrvelTheme::PaletteOverride o = p.override();
    // The window around the page takes the page colour too.
    o.windowBg = Color(p.page);
    // The override is in place before the windows are touched, so code that reacts to their
    // palette change by reading the tokens gets the new colours.
    OrvelTheme::setPaletteOverride(o);

    // Matching the system, a window carries no appearance of its own and follows the system's.
    const std::optional<Appearance> wanted =
        UserDefaults::standard().boolValue(matchSystemKey, false) ? std::nullopt : std::optional(appearance());
    const QPalette wantedPalette = windowPalette();
    // A Qt window is its own content view: the theme's appearance goes on the window itself,
    // which replaces any explicit appearance it had.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The list holds the top-level widgets that exist now, hidden ones included; one created later
    // is not reached by this call.
    for (QWidget *window : windows) {
        if (window->windowType() == Qt::Desktop)
            continue;
        // An empty wanted value is compared and set like the others, since it has to clear an
        // explicit appearance given while matching the system was off.
        if (AppearanceScope::explicitAppearance(window) != wanted)
            AppearanceScope::setExplicitAppearance(window, wanted);
        // WA_SetPalette tells whether the window has a palette of its own. Without that test, a
        // window whose inherited palette happens to equal this one would be skipped and would go
        // on following the application's palette. Skipping a window that already has it avoids a
        // needless palette change event.
        if (!window->testAttribute(Qt::WA_SetPalette) || window->palette() != wantedPalette)
            window->setPalette(wantedPalette);
    }
}
