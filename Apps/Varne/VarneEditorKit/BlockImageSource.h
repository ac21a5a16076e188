#pragma once

#include "Platform/TextRange.h"

#include <QMetaType>
#include <QString>

// What a block picture in the editor stands for: the value of varneBlockImageSource, read when the
// picture is clicked. Ranges are offsets into the text as it was when the styling pass ran; the next
// pass sets them afresh.
struct BlockImageSource {
    enum class Kind { math, embed, diagram };

    Kind kind = Kind::math;
    TextRange span;      // the whole marked text: delimiters, fence lines, embed brackets
    TextRange latex;     // math: the LaTeX inside the span, without delimiters
    bool display = false; // math: a display formula
    QString target;      // embed: the text between "![[" and "]]"
    TextRange source;    // diagram: the Mermaid text between the fence lines

    static BlockImageSource math(TextRange latex, bool display, TextRange span)
    {
        BlockImageSource s;
        s.kind = Kind::math;
        s.latex = latex;
        s.display = display;
        s.span = span;
        return s;
    }
    static BlockImageSource embed(const QString &target, TextRange span)
    {
        BlockImageSource s;
        s.kind = Kind::embed;
        s.target = target;
        s.span = span;
        return s;
    }
    static BlockImageSource diagram(TextRange source, TextRange span)
    {
        BlockImageSource s;
        s.kind = Kind::diagram;
        s.source = source;
        s.span = span;
        return s;
    }

    bool operator==(const BlockImageSource &) const = default;
};
Q_DECLARE_METATYPE(BlockImageSource)
