/*
 * Defines the caret choices and turns them into stored strings, display labels and back. The
 * rawValue functions give the form to save, and fromRaw reads it by comparing with the raw value
 * of each entry in the matching list. Labels are for display and are not read back.
 */
#pragma once
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The caret's look: shape, weight and blink, each stored by its raw value (the case name).
namespace EditorCaretStyle {

// A new case needs an entry in its list as well as in both switches; without the list entry
// fromRaw cannot find it.
enum class Shape { bar, block, underline };
enum class Weight { thin, regular, thick };
enum class Blink { standard, off, smooth };

inline QList<Shape> allShapes() { return {Shape::bar, Shape::block, Shape::underline}; }
inline QList<Weight> allWeights() { return {Weight::thin, Weight::regular, Weight::thick}; }
inline QList<Blink> allBlinks() { return {Blink::standard, Blink::off, Blink::smooth}; }

// Saved settings depend on these strings, so changing one makes values stored earlier unreadable
// to fromRaw.
inline QString rawValue(Shape v)
{
    switch (v) {
    case Shape::bar: return QStringLiteral("bar");
    case Shape::block: return QStringLiteral("block");
    case Shape::underline: return QStringLiteral("underline");
    }
    // Reached only by a number cast to the enum that matches no case.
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

// The label can differ from the raw value: bar is shown as "Line".
inline QString label(Shape v)
{
    switch (v) {
    case Shape::bar: return QStringLiteral("Line");
    case Shape::block: return QStringLiteral("Block");
    case Shape::underline: return QStringLiteral("Underline");
    }
    return {};
}
// Here thick is shown as "Bold", so passing a label to fromRaw would find nothing.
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

// "bar" gives Shape::bar, while "Bar" gives no value, leaving the choice of a default to the
// caller.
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

}
