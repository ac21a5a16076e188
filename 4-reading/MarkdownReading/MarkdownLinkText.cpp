/*
 * Shows text with clickable links on top of ReadingText. The constructor goes through update(),
 * which stores the click handler and hands the base class either the text as it is or the version
 * with pictures that the math hook returns.
 */
#include "MarkdownReading/MarkdownLinkText.h"

#include <cmath>

MarkdownLinkText::MarkdownLinkText(const AttributedString &text, std::optional<Math> math, const Style &style,
                                   std::function<void(const QUrl &)> onOpen, QWidget *parent)
    : ReadingText(parent)
{
    update(text, std::move(math), style, std::move(onOpen));
}

void MarkdownLinkText::update(const AttributedString &text, std::optional<Math> math, const Style &style,
                              std::function<void(const QUrl &)> onOpen)
{
    m_onOpen = std::move(onOpen);
    if (math && math->substitute) {
        const Substituted substituted = math->substitute(text);
        setContent(substituted.text, style, substituted.pictures);
    } else {
        setContent(text, style);
    }
}

double MarkdownLinkText::measuringWidth(std::optional<double> proposed, double currentWidth)
{
    if (proposed && std::isfinite(*proposed) && *proposed > 0)
        return *proposed;
    if (currentWidth > 0)
        return currentWidth;
    return 400;
}

bool MarkdownLinkText::open(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    // The click counts as handled even when no handler is set; false is left for an invalid or
    // empty URL.
    if (m_onOpen)
        m_onOpen(url);
    return true;
}
