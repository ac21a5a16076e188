#pragma once

// What the files of the editor's text layout share: the fonts, run styles and realized formats
// of a block, and small helpers. Included by those files only.

#include "VarneEditorKit/Layout/EditorLayoutManager.h"

#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace Key = TextAttributeKey;
using Glyph = EditorMarkerLayoutDelegate::Glyph;

namespace {

// Halves away from zero.
inline double rounded(double x)
{
    return std::round(x);
}

inline double finiteOrZero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

inline bool isLineEnd(QChar c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator || c == u'\r';
}

inline Qt::Alignment alignmentFor(ParagraphStyle::Alignment alignment)
{
    switch (alignment) {
    case ParagraphStyle::Alignment::center: return Qt::AlignHCenter;
    case ParagraphStyle::Alignment::right: return Qt::AlignRight | Qt::AlignAbsolute;
    case ParagraphStyle::Alignment::left: return Qt::AlignLeft | Qt::AlignAbsolute;
    case ParagraphStyle::Alignment::justified: return Qt::AlignJustify;
    case ParagraphStyle::Alignment::natural: break;
    }
    return Qt::AlignLeading; // the paragraph's own direction
}

// The platform's underline style bits: the low byte is the line (1 single, 2 thick, 9 double),
// the second byte the pattern (1 dot, 2 dash, 3 dash-dot, 4 dash-dot-dot).
inline QTextCharFormat::UnderlineStyle underlineStyleFor(int style)
{
    switch ((style >> 8) & 0xF) {
    case 1: return QTextCharFormat::DotLine;
    case 2: return QTextCharFormat::DashUnderline;
    case 3: return QTextCharFormat::DashDotLine;
    case 4: return QTextCharFormat::DashDotDotLine;
    default: return QTextCharFormat::SingleUnderline;
    }
}

inline std::optional<double> numberOf(const QVariant *v)
{
    switch (v ? v->metaType().id() : QMetaType::UnknownType) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v->toDouble();
    default:
        return std::nullopt;
    }
}

template<class T>
inline std::optional<T> valueOf(const QVariant &v)
{
    if (v.metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return v.value<T>();
}

template<class T>
inline std::optional<T> valueOf(const QVariant *v)
{
    return v ? valueOf<T>(*v) : std::nullopt;
}

inline QColor layoutWithAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

inline constexpr double unbounded = 1e9;
// How far what a block draws may reach past its lines (a code block's rounded fill stands 3
// points out): redrawn areas and the blocks drawn for them take this much more.
inline constexpr double drawingReach = 8;
// How far around a point the hit test lays out.
inline constexpr double hitReach = 200;

} // namespace

// Metrics of one font, and what a hidden character of it needs.
struct EditorLayoutManager::FontInfo {
    explicit FontInfo(const QFont &f) : font(f), hiddenFont(unshaped(f)), metrics(f), hiddenMetrics(hiddenFont)
    {
        ascent = metrics.ascent();
        descent = metrics.descent();
        leading = std::max(0.0, metrics.leading());
    }

    static QFont unshaped(QFont f)
    {
        f.setKerning(false);
        f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferNoShaping));
        return f;
    }

    // A hidden character is laid out unshaped and unkerned, so its advance is its own and a
    // letter spacing of minus that advance takes it out exactly.
    double advance(char32_t c)
    {
        const auto it = advances.constFind(c);
        if (it != advances.constEnd())
            return *it;
        const double a = hiddenMetrics.horizontalAdvance(QString::fromUcs4(&c, 1));
        advances.insert(c, a);
        return a;
    }

    QFont font;
    QFont hiddenFont;
    QFontMetricsF metrics;
    QFontMetricsF hiddenMetrics;
    double ascent = 0, descent = 0, leading = 0;
    QHash<char32_t, double> advances;
    QHash<double, QTextCharFormat> hiddenFormats; // by letter spacing
};

// What one attribute run means to the layout.
struct EditorLayoutManager::RunStyle {
    QTextCharFormat format;
    FontInfo *font = nullptr;
    bool hasFont = false;
    bool hidden = false;
    bool folded = false;
    bool anchorKeys = false;
    bool footnoteReference = false;
    bool hangingIndent = false;
    std::size_t hash = 0; // of what the format and flags were made from

    bool sameAs(const RunStyle &other) const
    {
        return font == other.font && hasFont == other.hasFont && hidden == other.hidden && folded == other.folded
            && anchorKeys == other.anchorKeys && footnoteReference == other.footnoteReference
            && hangingIndent == other.hangingIndent && format == other.format;
    }
};

// A block's formats and the facts its line layout needs.
struct EditorLayoutManager::Realized {
    struct HeightRun {
        int start, end;
        FontInfo *font;
    };
    QList<QTextLayout::FormatRange> formats;
    std::vector<HeightRun> heights; // characters whose font sets the line height
    std::vector<uint8_t> visible;   // per character: its glyph takes room (not a null glyph)
    ParagraphStyle style;
    bool hasVisibleTab = false;
    bool hasHiddenTab = false;
    bool hasFootnoteReference = false;
    bool lineEndVisible = false;
    FontInfo *lineEndFont = nullptr; // the line end's font when it sets a line height
};
