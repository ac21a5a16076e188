#pragma once

#include "Platform/TextRange.h"

#include <QMetaType>
#include <QString>

// What a block picture in the editor stands for: the value of varneBlockImageSource, read when the
// picture is clicked. Ranges are offsets into the text; the stored attribute keeps them relative to
// the character it sits on (relativeTo), so an edit elsewhere leaves it right without a restyle,
// and readers take them back to the text's offsets with at() (BlockImages::sourceAt).
struct BlockImageSource {
    enum class Kind { math, embed, diagram, picture };

    Kind kind = Kind::math;
    TextRange span;      // the whole marked text: delimiters, fence lines, embed brackets
    TextRange latex;     // math: the LaTeX inside the span, without delimiters
    bool display = false; // math: a display formula
    QString target;      // embed: the text between "![[" and "]]"; picture: the path as written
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
    static BlockImageSource picture(const QString &path, TextRange span)
    {
        BlockImageSource s = embed(path, span);
        s.kind = Kind::picture;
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

    // The ranges this kind uses, moved by `delta`.
    BlockImageSource moved(qsizetype delta) const
    {
        BlockImageSource s = *this;
        s.span.location += delta;
        if (kind == Kind::math)
            s.latex.location += delta;
        if (kind == Kind::diagram)
            s.source.location += delta;
        return s;
    }
    BlockImageSource relativeTo(qsizetype anchor) const { return moved(-anchor); }
    BlockImageSource at(qsizetype anchor) const { return moved(anchor); }

    bool operator==(const BlockImageSource &) const = default;
};
Q_DECLARE_METATYPE(BlockImageSource)
