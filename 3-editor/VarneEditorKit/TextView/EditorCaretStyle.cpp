/*
 * Works out the caret's rectangle, paints it, and decides for a given moment whether it shows and
 * in which colour. The Style methods keep no state: they turn the platform's caret rectangle into
 * the bar, cell or underline to fill. EditorCaretBlinker holds a start time and a timer;
 * appearance() starts or stops that timer, and a tick asks the viewport to repaint strip(), so the
 * pulse moves on while the painting asks appearance() for a new colour.
 */
#include "VarneEditorKit/TextView/EditorCaretStyle.h"

#include "VarneEditorKit/TextView/EditorCaretRest.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include "Platform/Clock.h"
#include "Platform/FontPoints.h"
#include "Platform/Graphemes.h"
#include "Platform/TextLines.h"
#include "Themes/AccessibilitySettings.h"
#include "Themes/PlatformFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>

#include <cmath>
#include <numbers>

namespace EditorCaretStyle {

namespace {

QFont fontAt(const EditorTextEdit &view, qsizetype location)
{
    if (std::optional<QFont> font = view.attributes().font(location))
        return *font;
    return view.document()->defaultFont();
}

QFont caretFont(const EditorTextEdit &view)
{
    const qsizetype caret = view.selectedRange().location;
    return fontAt(view, std::max<qsizetype>(caret > 0 ? caret - 1 : 0, 0));
}

// The composed character at the caret, when the caret stands before one that is no line end.
std::optional<TextRange> coveredCharacter(const EditorTextEdit &view)
{
    const QString &text = view.text();
    const qsizetype caret = view.selectedRange().location;
    if (caret < 0 || caret >= text.size())
        return std::nullopt;
    const QChar unit = text.at(caret);
    // Half of a surrogate pair is no line end on its own, so it skips the test and rangeAt() finds
    // the whole character.
    if (!unit.isSurrogate() && TextLines::isLineTerminator(unit.unicode()))
        return std::nullopt;
    return Graphemes::rangeAt(text, caret);
}

} // namespace

double characterWidth(const EditorTextEdit &view)
{
    const double fallback = QFontMetricsF(caretFont(view)).horizontalAdvance(QStringLiteral("0"));
    const std::optional<TextRange> covered = coveredCharacter(view);
    if (!covered || !view.layoutManager())
        return fallback;
    const double width = view.layoutManager()->boundingRect(*covered).width();
    return width >= 1 ? width : fallback;
}

QRectF Style::rect(const QRectF &r, const EditorTextEdit &view) const
{
    switch (shape) {
    case Shape::bar:
        return {r.x(), r.y(), EditorCaretStyle::width(weight), r.height()};
    case Shape::block:
        return {r.x(), r.y(), characterWidth(view), r.height()};
    case Shape::underline: {
        // QRectF::bottom() is y plus height, so the strip ends flush with the rectangle: y 10,
        // height 20 and the regular weight give a top of 28. Thin is raised from 1 to 1.5.
        const double thickness = std::max(EditorCaretStyle::width(weight), 1.5);
        return {r.x(), r.bottom() - thickness, characterWidth(view), thickness};
    }
    }
    return r;
}

bool Style::draw(QPainter &painter, const QRectF &r, const QColor &colour, bool turnedOn, const EditorTextEdit &view,
                 const QColor &pageColour) const
{
    if (!turnedOn)
        return false;
    const QRectF caret = rect(r, view);
    // The saved state takes back the render hint, clip, font and pen, which would otherwise carry
    // over into the caller's painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(caret, colour);
    // The block reads as a filled cell with its character cut out in the page colour.
    const std::optional<TextRange> covered = shape == Shape::block ? coveredCharacter(view) : std::nullopt;
    const EditorLayoutManager *layout = view.layoutManager();
    if (covered && layout) {
        if (const std::optional<EditorLayoutManager::LineFragment> line = layout->lineFragment(covered->location)) {
            const double baseline = line->baseline + layout->containerOrigin().y();
            // The clip keeps a glyph that overhangs its cell from leaving page-coloured marks on
            // the text beside it.
            painter.setClipRect(caret);
            painter.setFont(fontAt(view, covered->location));
            painter.setPen(pageColour);
            painter.drawText(QPointF(r.x(), baseline), view.text().mid(covered->location, covered->length));
        }
    }
    painter.restore();
    return true;
}

QRectF Style::widened(const QRectF &r, const std::optional<QFont> &font) const
{
    // Anything wider than 3 points is not taken for a caret and comes back unchanged. The bar
    // gains 3, enough for the thick weight; the other shapes gain 1.5 font sizes, so 16 points
    // give 24, or 22.5 without a font.
    if (r.width() > 3)
        return r;
    const double extra = shape == Shape::bar ? 3 : (font ? 1.5 * FontPoints::points(*font) : 22.5);
    return r.adjusted(0, 0, extra, 0);
}

} // namespace EditorCaretStyle

// m_clock is declared before m_start, so it is already set when the start is read. A clock passed
// in is not owned and has to outlive the blinker.
EditorCaretBlinker::EditorCaretBlinker(const Clock *clock)
    : m_clock(clock ? clock : &Clock::system()), m_start(m_clock->now())
{
}

// The timer has no parent, and its callback holds `this`, so it must go with the blinker.
EditorCaretBlinker::~EditorCaretBlinker()
{
    delete m_timer;
}

std::pair<bool, QColor> EditorCaretBlinker::appearance(EditorCaretStyle::Blink blink, bool turnedOn,
                                                       const QColor &colour, EditorTextEdit *view,
                                                       const std::optional<QDateTime> &now)
{
    using Blink = EditorCaretStyle::Blink;
    if (blink == Blink::smooth && !EditorCaretRest::isResting()
        && !reduceMotionOverride.value_or(AccessibilitySettings::reduceMotion())) {
        setRunning(true, view);
        const double t = double(m_start.msecsTo(now.value_or(m_clock->now()))) / 1000.0;
        // One pulse lasts 1.2 seconds: t = 0 gives alpha 1, t = 0.6 gives 0.12, t = 1.2 gives 1
        // again. The caret fades but does not vanish.
        const double alpha = 0.12 + 0.88 * (0.5 + 0.5 * std::cos(2 * std::numbers::pi * t / 1.2));
        QColor pulsed = colour;
        pulsed.setAlphaF(float(alpha));
        return {true, pulsed};
    }
    setRunning(false, view);
    if (blink == Blink::smooth && EditorCaretRest::isResting())
        return {true, colour}; // at rest: steadily shown
    // Smooth arrives here under reduced motion and then follows `turnedOn` as the standard blink
    // does.
    return {blink == Blink::off ? true : turnedOn, colour};
}

void EditorCaretBlinker::setRunning(bool running, EditorTextEdit *view)
{
    if (!running) {
        delete m_timer;
        m_timer = nullptr;
        return;
    }
    if (m_timer || !view)
        return;
    m_timer = new QTimer;
    m_timer->setInterval(1000 / 30);
    QPointer<EditorTextEdit> watched(view);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [this, watched] {
        // Focus elsewhere, a selection or the view gone: the pulse stops until asked again.
        if (!watched || !watched->hasFocus() || watched->selectedRange().length > 0 || EditorCaretRest::isResting()) {
            // The timer is emitting this signal, so it is deleted later; the cleared pointer lets
            // appearance() make a new one.
            m_timer->deleteLater();
            m_timer = nullptr;
            if (watched && EditorCaretRest::isResting())
                watched->viewport()->update(strip(*watched).toAlignedRect()); // drawn steadily once
            return;
        }
        watched->viewport()->update(strip(*watched).toAlignedRect());
    });
    m_timer->start();
}

QRectF EditorCaretBlinker::strip(const EditorTextEdit &view)
{
    const EditorLayoutManager *layout = view.layoutManager();
    const qsizetype length = view.text().size();
    if (!layout)
        return QRectF(view.viewport()->rect());
    const qsizetype caret = std::min(view.selectedRange().location, std::max<qsizetype>(length, 0));
    const QRectF rect = layout->caretRect(caret);
    if (rect.isNull())
        return QRectF(view.viewport()->rect());
    // The caret's spot, as wide as a block caret over the character there.
    const QRectF shown = rect.translated(-EditorViewGeometry::scrollOffset(view));
    const double width = std::max(EditorCaretStyle::characterWidth(view), rect.width());
    // A margin of 4 on both sides: x 100 with a 9-point character gives 96 to 113.
    return {shown.x() - 4, shown.y(), width + 8, shown.height()};
}
