/*
 * Builds the HTML of a Markdown text in two steps. body() takes out the diagrams and then the
 * formulas, renders what is left as Markdown, and puts the formulas and then the figures back;
 * html() wraps a finished body in a page with its policy, title and stylesheet. The caller joins
 * the two by passing the result of body() as Page::body, which html() inserts unescaped, as it
 * does the stylesheet.
 */
#include "MarkdownReading/MarkdownHTMLPage.h"

#include "MathReading/MarkdownMath.h"
#include "VarneCore/Markdown/CalloutPalette.h"

namespace MarkdownHTMLPage {

namespace {

QString escapedText(QString text)
{
    // The ampersand goes first: replaced last, it would also escape the ampersands of the entities
    // just written.
    text.replace(u'&', u"&amp;"_qs);
    text.replace(u'<', u"&lt;"_qs);
    text.replace(u'>', u"&gt;"_qs);
    return text;
}

} // namespace

QString body(const QString &markdown, const Body &body)
{
    auto [markup, figures] = MermaidFences::tokenised(markdown, body.diagram);
    const ProtectedMath math = ProtectedMath::protect(markup);
    // The picture callback holds references to math and body, which is enough because render()
    // below uses the options while both still exist.
    MarkdownHTMLRenderer::Options options{.filtersRawHTML = true,
                                          .highlightsCode = true,
                                          .headingLevelOffset = body.headingLevelOffset,
                                          .imagePolicy = [&](const QString &address, const QString &alt) {
                                              return body.picture(math.restored(address), math.restored(alt));
                                          }};
    CalloutPalette::tint(options, body.darkCallouts);
    const QString rendered = MarkdownHTMLRenderer(std::move(options)).render(math.tree());
    return MermaidFences::substitute(figures, math.html(rendered, body.formula));
}

std::function<std::optional<QString>(const ProtectedMath::Entry &)> typeset(double fontSize, const QColor &colour)
{
    // Size and colour are captured by value, since the function is called after typeset() has
    // returned.
    return [fontSize, colour](const ProtectedMath::Entry &entry) {
        return MarkdownMath::element(entry.span.latex, entry.span.isDisplay, fontSize, colour, entry.apart);
    };
}

QString html(const Page &page)
{
    // Escaped because the policy stands inside a quoted attribute, where a bare double quote would
    // end it early.
    const QString policy = MarkdownHTMLRenderer::escapeHTML(MarkdownHTMLRenderer::securityPolicy(page.pictureOrigins));
    const QString policyElement = u"<meta http-equiv=\"Content-Security-Policy\" content=\""_qs + policy + u"\">"_qs;
    if (page.layout == Layout::compact) {
        return u"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"_qs + policyElement + u"\n<title>"_qs
               + escapedText(page.title) + u"</title>\n<style>\n"_qs + page.stylesheet
               + u"\n</style></head><body><article>\n"_qs + page.body + u"\n</article></body></html>"_qs;
    }
    const QStringList lines{
        u"<!DOCTYPE html>"_qs,
        u"<html lang=\"en\">"_qs,
        u"<head>"_qs,
        u"<meta charset=\"utf-8\">"_qs,
        u"<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"_qs,
        policyElement,
        u"<title>"_qs + MarkdownHTMLRenderer::escapeHTML(page.title) + u"</title>"_qs,
        u"<style>"_qs + page.stylesheet + u"</style>"_qs,
        u"</head>"_qs,
        u"<body>"_qs,
        u"<article>"_qs,
        page.body,
        u"</article>"_qs,
        u"</body>"_qs,
        u"</html>"_qs,
    };
    return lines.join(u'\n');
}

} // namespace MarkdownHTMLPage
