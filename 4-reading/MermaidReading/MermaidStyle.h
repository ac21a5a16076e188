#pragma once

#include <QColor>
#include <QList>

// A colour as sRGB components and alpha, each 0 to 1.
struct MermaidColour {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // The same colour with its alpha replaced ("ink at 55 %").
    constexpr MermaidColour withAlpha(double newAlpha) const { return {red, green, blue, newAlpha}; }
    QColor qColor() const;

    friend bool operator==(const MermaidColour &, const MermaidColour &) = default;
};

// The colours and base font size a diagram is rendered with. Scene builders read only the font
// size; colours enter when a scene is drawn or written as SVG.
struct MermaidStyle {
    MermaidColour ink;
    MermaidColour secondary;
    MermaidColour page;
    MermaidColour accent; // carried for the caller; nothing here reads it
    double fontSize = 13;

    // Printed and exported diagrams: black ink, dark grey secondary, white page, 13 points.
    static const MermaidStyle &print();
    // The eight series colours; index 0 is the print accent.
    static const QList<MermaidColour> &series();
    // The series colour at index mod 8, negative indexes included (-1 is colour 7).
    static MermaidColour seriesColour(int index);

    friend bool operator==(const MermaidStyle &, const MermaidStyle &) = default;
};
