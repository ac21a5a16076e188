#pragma once

#include "Platform/TextRange.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QWidget>

class EditorTextEdit;

// The line numbers beside Source mode's text: a narrow, see-through column that draws each file
// line's number right-aligned and centred on the line's first fragment (or, counting laid-out
// lines, on every fragment). It knows the text only through the text view and the line starts
// it is told of. Made a child of the text view's viewport, so its coordinates are the viewport's.
class LineNumberGutter : public QWidget
{
    Q_OBJECT

public:
    enum class Counting { fileLines, laidOutLines };

    // The room the host leaves between the gutter's right edge and the text.
    static constexpr double gap = 16;

    explicit LineNumberGutter(QWidget *parent = nullptr);

    QPointer<EditorTextEdit> textView;
    QColor numberColor;
    QFont font;
    Counting counting = Counting::fileLines;
    int firstNumber = 1;

    int lineOffset() const { return m_lineOffset; }
    void setLineOffset(int offset);
    const QList<qsizetype> &lineStarts() const { return m_lineStarts; }

    // Recomputes the line starts in one pass and redraws.
    void textDidChange(const QString &text);
    // The width the digits need: at least two digits' worth.
    double requiredWidth() const;
    // The 1-based file line of a UTF-16 location (lineOffset not added); past the end, the last.
    int lineNumber(qsizetype location) const;
    // Takes the other gutter's line starts, as if it had been told the same text; redraws.
    void adoptLineStarts(const LineNumberGutter &other);

    // The numbers the gutter draws in `dirty` (its own coordinates): the text and where its
    // fragment's rectangle lies, in the gutter's coordinates.
    struct Label {
        QString text;
        QRectF fragment;
        QRectF glyphs; // the fragment's glyphs, which the number is centred on
        bool operator==(const Label &) const = default;
    };
    QList<Label> labels(const QRectF &dirty) const;

protected:
    void moveEvent(QMoveEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool isLineStart(qsizetype location) const;

    QList<qsizetype> m_lineStarts{0};
    int m_lineOffset = 0;
    // One past the number of line terminators: the number of the empty line after a final one.
    int m_terminatorCount = 0;
};
