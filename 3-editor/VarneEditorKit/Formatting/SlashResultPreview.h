#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>

// The short styled sample the slash menu shows for an entry: what its insertion text produces once
// the Markdown is styled ("Heading 1" large and bold, "Bold" in bold, "A table" ...), judged by
// how the text begins.
namespace SlashResultPreview {

struct Sample {
    QString text;
    // Over the whole sample; none for a plain sample (the showing view's font and colour apply).
    QList<QTextLayout::FormatRange> formats;
};

// `size` is the point size of the sample's fonts; `accent` colours links and tags and, at a
// quarter opacity, the highlight.
Sample make(const QString &insertion, double size = 11, const QColor &accent = QColor(0, 122, 255));

} // namespace SlashResultPreview
