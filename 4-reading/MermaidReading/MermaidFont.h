#pragma once

#include <QFont>
#include <QStringView>

class QPaintDevice;

// The face diagram text is set in: one sans family shipped in the resource bundle (DejaVu Sans),
// regular or semibold, at a size in points. Diagrams are measured as if on a 72-dpi device, so
// one point is one scene unit whatever the screen.
struct MermaidFont {
    double pointSize = 13;
    bool semibold = false;

    static MermaidFont regular(double pointSize) { return {pointSize, false}; }
    static MermaidFont bold(double pointSize) { return {pointSize, true}; }

    // A QFont that sets this face at pointSize units of the device's user space (so 13 points
    // are 13 pixels on a 72-dpi image, and 13 units on any other device). Hinting is off.
    QFont qFont(const QPaintDevice *device = nullptr) const;

    // The family the bundled files registered (once, on first use); "DejaVu Sans" when the
    // bundle lacks them.
    static QString family();

    friend bool operator==(const MermaidFont &, const MermaidFont &) = default;
};

// A font's vertical metrics in points; the descender is negative (below the baseline).
struct MermaidFontMetrics {
    double ascender = 0;
    double descender = 0;
    double leading = 0;

    // What every text block advances by per line: the full extent rounded up, plus 2 points.
    double lineHeight() const;
};

// Measures diagram text. Builders, the raster drawing and the SVG writer all measure through the
// calling thread's current measurer, so a box sized by a builder fits the text drawn into it.
// Tests install a measurer of fixed metrics with a Scope.
class MermaidMeasurer
{
public:
    virtual ~MermaidMeasurer() = default;
    virtual MermaidFontMetrics metrics(const MermaidFont &font) const = 0;
    // The typeset width of one line (no line breaks) in the font.
    virtual double width(QStringView line, const MermaidFont &font) const = 0;

    // This thread's measurer: the innermost Scope's, else the bundled face.
    static const MermaidMeasurer &current();
    // The measurer of the bundled face; safe to use from any thread.
    static const MermaidMeasurer &system();

    // Makes a measurer current on this thread for the Scope's lifetime.
    class Scope
    {
    public:
        explicit Scope(const MermaidMeasurer &measurer);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        const MermaidMeasurer *m_previous;
    };
};
