#pragma once

#include "MarkdownReading/AttributedString.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QTextLayout>
#include <QWidget>

#include <optional>

// One block of reading text as a selectable, non-editable view: wrapped to its width, runs in
// their own fonts and colours (the view's font and colour where a run has none), the reader's
// selection drawn, and copied with the keyboard or the context menu. Links are drawn in the
// link colour without an underline; following them is MarkdownLinkText's job. Main thread.
class ReadingText : public QWidget
{
    Q_OBJECT

public:
    // Everything the text is drawn with.
    struct Style {
        QFont font;
        QColor textColor;
        QColor linkColor;
        double lineSpacing = 0;
        Qt::Alignment alignment = Qt::AlignLeft;
        // A line through the whole text in this colour (a done task).
        std::optional<QColor> strikethrough;
        bool operator==(const Style &) const = default;
    };

    // A picture in the text (typeset math) standing on one `placeholder` character, which the
    // layout widens to the picture (an object replacement character would take no room here).
    static constexpr char16_t placeholder = 0x00A0;
    struct InlinePicture {
        qsizetype position = 0;
        QImage image;        // its size in points is the picture's size
        double descent = 0;  // how far it reaches below the baseline
        QString source;      // what copying it gives
        bool operator==(const InlinePicture &other) const
        {
            return position == other.position && descent == other.descent && source == other.source
                && image.cacheKey() == other.image.cacheKey();
        }
    };

    explicit ReadingText(QWidget *parent = nullptr);
    ReadingText(const AttributedString &text, const Style &style, QWidget *parent = nullptr);

    const AttributedString &text() const { return m_text; }
    const Style &style() const { return m_style; }
    const QList<InlinePicture> &pictures() const { return m_pictures; }
    // Replaces what is shown when it differs; the selection stays when the characters are the
    // same, and is dropped otherwise.
    void setContent(const AttributedString &text, const Style &style, const QList<InlinePicture> &pictures = {});

    // The selection, as UTF-16 offsets into the text (empty when start == end).
    qsizetype selectionStart() const { return std::min(m_anchor, m_cursor); }
    qsizetype selectionEnd() const { return std::max(m_anchor, m_cursor); }
    void setSelection(qsizetype anchor, qsizetype cursor);
    QString selectedText() const;
    void copy() const;

    // Matches of a find in the page, painted behind the text: every one in `colour`, the
    // current one in `currentColour`. Empty clears them.
    struct Found {
        qsizetype location = 0;
        qsizetype length = 0;
        bool current = false;
        bool operator==(const Found &) const = default;
    };
    void setFound(const QList<Found> &found, const QColor &colour = {}, const QColor &currentColour = {});
    const QList<Found> &found() const { return m_found; }
    // The boxes painted behind the matches on the lines that reach into `exposed` (widget
    // coordinates), one per match and line, in text order: a paint costs what it shows, however
    // many matches the text holds.
    struct FoundBox {
        QRectF rect;
        bool current = false;
    };
    QList<FoundBox> foundBoxes(const QRectF &exposed) const;
    // The line holding a character, in widget coordinates.
    QRectF lineRect(qsizetype location) const;

    // The character under a point of the widget, or none outside the text.
    std::optional<qsizetype> characterAt(QPointF point) const;
    // The link of the character under a point, or none.
    std::optional<QUrl> linkAt(QPointF point) const;
    // Offset from the top of the widget to the first line's baseline.
    double firstBaseline() const;

    // A text longer than this is laid out in steps: what is asked for (the lines a paint or a
    // query reaches) at once, the rest on later turns of the event loop. Until its last line is
    // laid out, its height is an estimate from the lines laid out; the exact height then comes
    // with a geometry update.
    static constexpr qsizetype stepLength = 16 * 1024;
    // Whether the text is laid out to its end at the current width.
    bool isLaidOut() const { return m_layoutWidth >= 0 && !m_layoutOpen; }
    // Lays the text out to its end now, at the width it was last measured at (a reader going to
    // the end of the page wants it measured, not estimated).
    void layOutAll();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Height of a text laid out at `width` (at least 1).
    static double heightOf(const AttributedString &text, const Style &style, double width,
                           const QList<InlinePicture> &pictures = {});

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

    // A press and release on the same link without dragging; the base view ignores it.
    virtual void linkClicked(const QUrl &) {}
    virtual bool followsLinks() const { return false; }

private:
    // A run's background, painted under the matches.
    struct Fill {
        qsizetype location = 0;
        qsizetype length = 0;
        QBrush brush;
    };
    // Calls `box` with the box of each part of `ranges` (in text order, none overlapping) on the
    // lines that reach into `exposed`.
    template<class Range, class Box>
    void forEachBox(const QList<Range> &ranges, const QRectF &exposed, Box box) const;
    QList<QTextLayout::FormatRange> formatsWithoutFills(QList<Fill> &fills) const;
    void prepare();
    // Lays the text out at `width` (a long text's first step), unless it is laid out there.
    void startLayout(double width) const;
    // Lays lines out at `width` until `enough(line, bottom)` holds after one, or the text ends.
    template<class Enough>
    void layOutUntil(double width, Enough enough) const;
    // Lays the text out at `width` to its end.
    void layOut(double width) const;
    // Ends a layout at the text's end; answers whether a height estimated before changed.
    bool finishLayout() const;
    void layOutStep();
    void heightFound();
    // The first line reaching below `y`, laying lines out until there.
    int lineBelow(double y) const;
    qsizetype positionAt(QPointF point) const;

    AttributedString m_text;
    Style m_style;
    QList<InlinePicture> m_pictures;
    QString m_shown; // line feeds as line separators
    QList<QTextLayout::FormatRange> m_formats;
    QList<Fill> m_fills;
    mutable QTextLayout m_layout;
    mutable double m_layoutWidth = -1;
    mutable double m_layoutHeight = 0; // exact once laid out, else estimated
    mutable bool m_layoutOpen = false; // lines still to come
    mutable bool m_estimated = false;  // the height was estimated before the last line
    mutable double m_laidBottom = 0;   // the bottom of the lines laid out
    mutable bool m_stepPending = false;
    // Exact heights at other widths the text was laid out at, newest last.
    mutable QList<std::pair<double, double>> m_heights;
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    bool m_selecting = false;
    std::optional<QUrl> m_pressedLink;
    QPointF m_pressPoint;
    QList<Found> m_found;
    QColor m_foundColour;
    QColor m_currentFoundColour;
};
