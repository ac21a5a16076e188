#pragma once

#include "MarkdownReading/ReadingText.h"

#include <QUrl>

#include <functional>
#include <optional>

// Reading text whose links can be clicked: a link shows the pointing hand and a click hands its
// URL to `onOpen` (never to the desktop directly); math spans may be replaced by pictures through
// the `math` hook before the text is shown. Used only for texts that hold a link or math, the
// plain ReadingText being lighter. Main thread.
class MarkdownLinkText : public ReadingText
{
    Q_OBJECT

public:
    // Math spans replaced by pictures: the new text and the pictures standing in it.
    struct Substituted {
        AttributedString text;
        QList<InlinePicture> pictures;
    };
    struct Math {
        std::function<Substituted(const AttributedString &)> substitute;
    };

    MarkdownLinkText(const AttributedString &text, std::optional<Math> math, const Style &style,
                     std::function<void(const QUrl &)> onOpen, QWidget *parent = nullptr);

    // A new text, hook or style; the storage is replaced only when the result differs.
    void update(const AttributedString &text, std::optional<Math> math, const Style &style,
                std::function<void(const QUrl &)> onOpen);

    static bool containsLink(const AttributedString &text) { return text.containsLink(); }
    // The width a text is measured at: the proposed width when it is a finite number above 0,
    // else the current width when above 0, else 400.
    static double measuringWidth(std::optional<double> proposed, double currentWidth);

    // What a click on a link does: a valid URL goes to `onOpen` and the click is handled.
    bool open(const QUrl &url);

protected:
    void linkClicked(const QUrl &url) override { open(url); }
    bool followsLinks() const override { return true; }

private:
    std::function<void(const QUrl &)> m_onOpen;
};
