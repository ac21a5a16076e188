/*
 * Works out the writing-aid colours from four colours of a page. Underlines and tints share one
 * mixing step but run it in opposite directions: an underline starts at its hue and leans toward
 * the ink, a tint starts at the page and leans toward its hue. make() depends on nothing but its
 * arguments, while standard() feeds it the application palette and keeps the result.
 */
#include "VarneEditorKit/WritingAids/WritingAidsPalette.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

QColor srgb(const QColor &c)
{
    const QColor out = c.toRgb();
    return out.isValid() ? out : c;
}

// `from` moved toward `to` by `fraction`, alpha included.
QColor blended(const QColor &from, const QColor &to, double fraction)
{
    const QColor a = srgb(from), b = srgb(to);
    // An invalid colour on either side gives back the start colour unmixed, so an invalid ink
    // leaves the hues as they are.
    if (!a.isValid() || !b.isValid())
        return a;
    const auto mix = [fraction](double x, double y) { return x + (y - x) * fraction; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

// The platform's system hues (light variants).
const QColor purple(175, 82, 222), teal(48, 176, 199), blue(0, 122, 255), indigo(88, 86, 214), pink(255, 45, 85),
    green(52, 199, 89), orange(255, 149, 0), red(255, 59, 48);

} // namespace

WritingAidsPalette WritingAidsPalette::make(const QColor &page, const QColor &ink, const QColor &accent,
                                            const QColor &quiet)
{
    using C = WritingAidCategory;
    WritingAidsPalette p;
    const QColor pageRGB = srgb(page), inkRGB = srgb(ink);
    p.removable = srgb(quiet);
    // A category without a row here gets `removable` from underlineColour().
    const std::pair<C, QColor> underlines[] = {{C::cliche, purple},        {C::complexWord, teal},
                                               {C::passive, blue},         {C::adverb, indigo},
                                               {C::repeatedWord, pink},    {C::custom, accent}};
    // With black ink, purple (175, 82, 222) keeps 85 % of each channel and ends near (149, 70,
    // 189).
    for (const auto &[category, hue] : underlines)
        p.underline.insert(category, blended(hue, inkRGB, 0.15));
    const std::tuple<SentenceBand, QColor, double> tints[] = {{SentenceBand::short_, teal, 0.10},
                                                              {SentenceBand::medium, green, 0.08},
                                                              {SentenceBand::long_, orange, 0.16},
                                                              {SentenceBand::veryLong, red, 0.14}};
    for (const auto &[band, hue, fraction] : tints)
        p.tint.insert(band, blended(pageRGB, hue, fraction));
    return p;
}

// The first call fixes the colours for the rest of the run, so a later change of the application
// palette does not reach them.
const WritingAidsPalette &WritingAidsPalette::standard()
{
    static const WritingAidsPalette palette = [] {
        const QPalette system = QGuiApplication::palette();
        return make(system.color(QPalette::Base), system.color(QPalette::Text), system.color(QPalette::Highlight),
                    system.color(QPalette::PlaceholderText));
    }();
    return palette;
}
