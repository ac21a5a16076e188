#pragma once
#include <QList>
#include <QString>
#include <QStringView>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QRectF>
#include <optional>
#include <utility>

class Clock;
class EditorTextEdit;
class QPainter;
class QTimer;

// The caret's look: shape, weight and blink, each stored by its raw value (the case name).
namespace EditorCaretStyle {

enum class Shape { bar, block, underline };
enum class Weight { thin, regular, thick };
enum class Blink { standard, off, smooth };

inline QList<Shape> allShapes() { return {Shape::bar, Shape::block, Shape::underline}; }
inline QList<Weight> allWeights() { return {Weight::thin, Weight::regular, Weight::thick}; }
inline QList<Blink> allBlinks() { return {Blink::standard, Blink::off, Blink::smooth}; }

inline QString rawValue(Shape v)
{
    switch (v) {
    case Shape::bar: return QStringLiteral("bar");
    case Shape::block: return QStringLiteral("block");
    case Shape::underline: return QStringLiteral("underline");
    }
    return {};
}
inline QString rawValue(Weight v)
{
    switch (v) {
    case Weight::thin: return QStringLiteral("thin");
    case Weight::regular: return QStringLiteral("regular");
    case Weight::thick: return QStringLiteral("thick");
    }
    return {};
}
inline QString rawValue(Blink v)
{
    switch (v) {
    case Blink::standard: return QStringLiteral("standard");
    case Blink::off: return QStringLiteral("off");
    case Blink::smooth: return QStringLiteral("smooth");
    }
    return {};
}

inline QString label(Shape v)
{
    switch (v) {
    case Shape::bar: return QStringLiteral("Line");
    case Shape::block: return QStringLiteral("Block");
    case Shape::underline: return QStringLiteral("Underline");
    }
    return {};
}
inline QString label(Weight v)
{
    switch (v) {
    case Weight::thin: return QStringLiteral("Thin");
    case Weight::regular: return QStringLiteral("Regular");
    case Weight::thick: return QStringLiteral("Bold");
    }
    return {};
}
inline QString label(Blink v)
{
    switch (v) {
    case Blink::standard: return QStringLiteral("Standard");
    case Blink::off: return QStringLiteral("Off");
    case Blink::smooth: return QStringLiteral("Smooth");
    }
    return {};
}

// Exact, case-sensitive; none for any other string.
template <typename E>
std::optional<E> fromRaw(QStringView raw);

template <>
inline std::optional<Shape> fromRaw<Shape>(QStringView raw)
{
    for (Shape v : allShapes())
        if (raw == rawValue(v))
            return v;
    return std::nullopt;
}
template <>
inline std::optional<Weight> fromRaw<Weight>(QStringView raw)
{
    for (Weight v : allWeights())
        if (raw == rawValue(v))
            return v;
    return std::nullopt;
}
template <>
inline std::optional<Blink> fromRaw<Blink>(QStringView raw)
{
    for (Blink v : allBlinks())
        if (raw == rawValue(v))
            return v;
    return std::nullopt;
}


// The line's width or the underline's thickness, in points.
inline double width(Weight v)
{
    switch (v) {
    case Weight::thin: return 1;
    case Weight::regular: return 2;
    case Weight::thick: return 3;
    }
    return 2;
}

// The three choices together.
struct Style
{
    Shape shape = Shape::bar;
    Weight weight = Weight::regular;
    Blink blink = Blink::standard;
    bool operator==(const Style &) const = default;

    // The caret for this style from the platform's caret rectangle `r` (document coordinates).
    QRectF rect(const QRectF &r, const EditorTextEdit &view) const;
    // Fills rect(r) in `colour` and, for the block, redraws the covered character in
    // `pageColour`; false, painting nothing, in the hidden phase.
    bool draw(QPainter &painter, const QRectF &r, const QColor &colour, bool turnedOn, const EditorTextEdit &view,
              const QColor &pageColour) const;
    // A redraw rectangle at most 3 points wide grown to the right to cover this caret.
    QRectF widened(const QRectF &r, const std::optional<QFont> &font) const;
};

// The width of the character at the caret: its glyphs' width, or the digit zero's at a line end,
// at the text's end or for a glyph narrower than 1 point.
double characterWidth(const EditorTextEdit &view);

} // namespace EditorCaretStyle

// Turns the blink choice into whether the caret shows now and in which colour, and keeps a
// smooth pulse moving with a 30 Hz timer while its view has the focus and no selection.
class EditorCaretBlinker
{
public:
    // The smooth pulse's phase runs from the moment the blinker is made, on `clock` (the system's
    // when none).
    explicit EditorCaretBlinker(const Clock *clock = nullptr);
    ~EditorCaretBlinker();
    EditorCaretBlinker(const EditorCaretBlinker &) = delete;
    EditorCaretBlinker &operator=(const EditorCaretBlinker &) = delete;

    // Replaces the application's reduce-motion setting when set.
    static inline std::optional<bool> reduceMotionOverride;

    std::pair<bool, QColor> appearance(EditorCaretStyle::Blink blink, bool turnedOn, const QColor &colour,
                                       EditorTextEdit *view, const std::optional<QDateTime> &now = std::nullopt);
    bool isRunning() const { return m_timer != nullptr; }
    QDateTime start() const { return m_start; }
    // The area one pulse frame redraws, in viewport coordinates.
    static QRectF strip(const EditorTextEdit &view);

private:
    void setRunning(bool running, EditorTextEdit *view);

    const Clock *m_clock;
    QDateTime m_start;
    QTimer *m_timer = nullptr;
};

