#pragma once

#include "Platform/TextRange.h"
#include "VarneCore/Markdown/MarkdownNode.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>

#include <iosfwd>
#include <optional>

// The colours a highlight ("==…==") can carry, written as a coloured-circle
// emoji right after the opening marks, and the user's default colour.
class HighlightColour
{
public:
    enum Value : quint8 { yellow, orange, red, green, blue, purple, theme };

    constexpr HighlightColour(Value value = yellow) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }

    static constexpr Value standard = yellow;
    static QList<HighlightColour> allCases();

    // Exact, case-sensitive case name.
    static std::optional<HighlightColour> fromRaw(QStringView raw);
    QString rawValue() const;
    QString id() const { return rawValue(); }

    // Channels as fractions 0…1.
    struct RGB {
        double red = 0, green = 0, blue = 0, alpha = 1;

        // "rgba(255, 208, 0, 0.4)": channels rounded to integers, alpha in its
        // shortest form with a fractional part; never locale-dependent.
        QString css() const;
        bool operator==(const RGB &) const = default;
    };

    QString label() const;
    std::optional<QString> emoji() const; // none for theme
    std::optional<RGB> swatch() const;     // none for theme
    QString cssClass() const;              // "hl-" + raw value
    std::optional<RGB> wash(bool dark) const;

    // The emoji marks in table order: red, orange, yellow, green, blue, purple.
    struct EmojiMark;
    static const QList<EmojiMark> &emojiTable();

    static inline const QString defaultsKey = QStringLiteral("HighlightColour");
    // The colour stored under defaultsKey in the standard defaults; yellow when missing or unknown.
    static HighlightColour current();
    static HighlightColour stored(const std::optional<QString> &raw);

    struct Marked;
    // A highlight node whose first text (down the chain of first children) begins with a colour mark.
    static std::optional<Marked> marked(const MarkdownNode &node);

    // Seven rules for highlight marks in HTML output; `accent` stands in for theme.
    static QString css(HighlightColour chosen, bool dark, QStringView accent);

private:
    Value m_value;
};

struct HighlightColour::EmojiMark {
    QString mark;
    HighlightColour colour;
};

struct HighlightColour::Marked {
    HighlightColour colour;
    TextRange emojiRange;
    MarkdownNode stripped; // the highlight with the emoji's UTF-16 units removed
};

inline size_t qHash(HighlightColour colour, size_t seed = 0) { return qHash(int(colour.value()), seed); }
void PrintTo(HighlightColour colour, std::ostream *os);
