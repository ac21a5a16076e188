/*
 * Dims everything in a text view except the passage around the caret. apply() picks that passage
 * with focusRange(), stores it with the colours in a shared State and either repaints at once or
 * starts a timed fade. The overlay that install() hands to the layout reads the same State through
 * runsOf() whenever lines are drawn, so every change to State has to be followed by a repaint to
 * become visible. During a fade, tick() only advances the progress and repaints the passages
 * involved.
 */
#include "VarneEditorKit/Focus/EditorFocusPainter.h"

#include "Platform/CharacterClass.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"

#include "Themes/AccessibilitySettings.h"

#include <QScrollBar>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>


namespace {

bool isLineBreak(char32_t c)
{
    return c == u'\n' || c == 0x0B || c == 0x0C || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

// Looks only at the start of the paragraph and rules out the block forms one by one; whatever is
// left counts as prose. focusRange() splits only prose into sentences.
bool EditorFocusPainter::isProse(QStringView paragraph)
{
    if (paragraph.startsWith(u"    ") || paragraph.startsWith(u'\t'))
        return false; // indented code
    // Four leading spaces have already been turned away, so at most three are skipped here and a
    // marker behind them is still recognised.
    qsizetype i = 0;
    while (i < paragraph.size() && paragraph[i] == u' ')
        ++i;
    // Nothing but spaces is not prose, and leaving here guarantees that `rest` has a first
    // character to read.
    if (i == paragraph.size())
        return false;
    const QStringView rest = paragraph.sliced(i);
    const char32_t first = CharacterClass::codePointAt(rest, 0);
    if (isLineBreak(first))
        return false;
    if (first == u'#' || first == u'>' || first == u'|' || rest.startsWith(u"```") || rest.startsWith(u"~~~"))
        return false;
    if (first == u'-' || first == u'*' || first == u'+') {
        // A bullet followed by a blank is a list item; "-3" or "*emphasis*" is prose.
        if (rest.size() == 1 || CharacterClass::isWhitespace(CharacterClass::codePointAt(rest, 1)))
            return false;
        return true;
    }
    if (CharacterClass::isNumber(first)) {
        // Skips the whole number so that the character after it decides. In "12) item" j stops at
        // 2 on the bracket and the blank after it makes a list item; in "2024 was" it stops at 4
        // on a space, which makes prose.
        qsizetype j = 0;
        while (j < rest.size()) {
            const char32_t c = CharacterClass::codePointAt(rest, j);
            if (!CharacterClass::isNumber(c))
                break;
            // A digit outside the basic plane takes two UTF-16 units, so the step is the length of
            // the code point rather than 1.
            j += CharacterClass::utf16Length(c);
        }
        if (j == rest.size() || (rest[j] != u'.' && rest[j] != u')'))
            return true;
        ++j;
        // "1. item" and "2) item" are ordered items; "1.5 litres" is prose.
        if (j == rest.size() || CharacterClass::isWhitespace(CharacterClass::codePointAt(rest, j)))
            return false;
        return true;
    }
    return true;
}

// MARK: - The painter

namespace {

const QString focusOverlayName = QStringLiteral("focusDimming");

// Fraction 0 gives `from` and 1 gives `to`; alpha is mixed like the other channels.
QColor blend(const QColor &from, const QColor &to, double fraction)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const double f = std::clamp(fraction, 0.0, 1.0);
    auto mix = [f](float x, float y) { return x + (y - x) * float(f); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// Passages are stored by apply() but drawn later, when the text may have become shorter. With
// length 12, {8, 10} becomes {8, 4} and {15, 3} becomes {12, 0}.
TextRange clamped(TextRange r, qsizetype length)
{
    const qsizetype location = std::clamp<qsizetype>(r.location, 0, length);
    return {location, std::clamp<qsizetype>(r.length, 0, length - location)};
}

// Ranges that do not overlap give length 0, which subtract() takes as nothing to cut.
TextRange intersection(TextRange a, TextRange b)
{
    const qsizetype from = std::max(a.location, b.location);
    const qsizetype to = std::min(a.end(), b.end());
    return to > from ? TextRange{from, to - from} : TextRange{from, 0};
}

} // namespace

// What the overlay needs for drawing, kept apart from the painter so that the overlay can outlive
// it. fadeFrom and fadeTo are set and reset together, and other code tests one before reading
// both. progress runs from 0 to 1 during a fade and rests at 1; veil is the page colour's opacity
// over fully dimmed text.
struct EditorFocusPainter::State {
    bool enabled = false;
    std::optional<TextRange> focus;
    std::optional<TextRange> fadeFrom;
    std::optional<TextRange> fadeTo;
    double progress = 1.0;
    QColor page;
    double veil = 0.6;
    QPointer<EditorTextEdit> view;
};

double EditorFocusPainter::fadeDuration = 0.18;
std::optional<bool> EditorFocusPainter::increasedContrastOverride;
std::optional<bool> EditorFocusPainter::reduceMotionOverride;

EditorFocusPainter::EditorFocusPainter(EditorTextEdit *view) : textView(view), m_state(std::make_shared<State>())
{
    // Integer division makes this 16 ms, about sixty steps a second. The timer only triggers
    // repaints; the progress comes from the clock, so late ticks do not lengthen the fade.
    m_fadeTimer.setInterval(1000 / 60);
    m_fadeTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_fadeTimer, &QTimer::timeout, [this] { tick(); });
}

// The overlay holds the state weakly: once the painter is gone it paints nothing.
EditorFocusPainter::~EditorFocusPainter() = default;

bool EditorFocusPainter::increasesContrast()
{
    return increasedContrastOverride.value_or(AccessibilitySettings::increaseContrast());
}

QColor EditorFocusPainter::effectiveDim() const
{
    return increasesContrast() && strongDim ? *strongDim : dim;
}

std::optional<TextRange> EditorFocusPainter::focusedRange() const
{
    return m_state->focus;
}

bool EditorFocusPainter::isFading() const
{
    return m_fadeTimer.isActive();
}

void EditorFocusPainter::install()
{
    if (m_state->view == textView)
        return;
    // The view was swapped: take the overlay off the old one, or it would go on drawing with a
    // state that now describes another text.
    if (m_state->view && m_state->view->layoutManager())
        m_state->view->layoutManager()->setOverlay(focusOverlayName, {});
    m_state->view = textView;
    if (!textView || !textView->layoutManager())
        return;
    std::weak_ptr<State> weak = m_state;
    // Only the drawn characters are coloured: a keystroke costs the passage, not the text.
    textView->layoutManager()->setOverlay(focusOverlayName, [weak](TextRange drawn, EditorLayoutManager::OverlayRuns &runs) {
        if (const std::shared_ptr<State> state = weak.lock())
            runsOf(*state, drawn, runs.veils);
    });
}

EditorFocusPainter::Runs EditorFocusPainter::paintedRuns(TextRange drawn) const
{
    Runs out;
    runsOf(*m_state, drawn, out.runs);
    return out;
}

// Builds the veils for the drawn characters in two passes: full veils over the gaps between the
// bright ranges, then partial veils over the two passages of a running fade. It reads only the
// state, so drawing and paintedRuns() get the same result.
void EditorFocusPainter::runsOf(const State &s, TextRange drawn, std::vector<std::pair<TextRange, QColor>> &out)
{
    if (!s.enabled || !s.focus || !s.view)
        return;
    const qsizetype length = s.view->text().size();
    drawn = clamped(drawn, length);
    const TextRange focus = clamped(*s.focus, length);
    std::vector<TextRange> bright{focus};
    const bool fading = s.fadeFrom && s.fadeTo;
    const TextRange from = fading ? clamped(*s.fadeFrom, length) : TextRange{};
    // The passage being left counts as bright too, so the first pass skips it and the second alone
    // decides its strength. Otherwise two veils would lie on top of each other.
    const TextRange to = fading ? clamped(*s.fadeTo, length) : TextRange{};
    if (fading && from.length > 0)
        bright.push_back(from);
    std::ranges::sort(bright, {}, &TextRange::location);
    auto veil = [&](TextRange range, double strength) {
        const TextRange part = intersection(range, drawn);
        if (part.length <= 0 || strength <= 0)
            return;
        QColor colour = s.page;
        colour.setAlphaF(float(std::clamp(s.veil * strength, 0.0, 1.0)));
        out.emplace_back(part, colour);
    };
    // Walks the sorted bright ranges and veils what lies between them. With length 30 and bright
    // ranges {5, 5} and {20, 4}, the veils are {0, 5}, {10, 10} and {24, 6}.
    qsizetype cursor = 0;
    for (const TextRange &r : bright) {
        if (cursor < r.location)
            veil({cursor, r.location - cursor}, 1.0);
        // The maximum keeps the cursor from moving back when one bright range lies inside another.
        cursor = std::max(cursor, r.end());
    }
    if (cursor < length)
        veil({cursor, length - cursor}, 1.0);
    if (!fading)
        return;
    // Leaving the focus goes from its own colours to the dim one, entering the other way; text
    // in both passages keeps its colours.
    const TextRange both = intersection(from, to);
    // At progress 0.25 the passage being left has a quarter of the full veil and the one being
    // entered three quarters.
    for (const TextRange &piece : subtract(both, from))
        veil(piece, s.progress);
    for (const TextRange &piece : subtract(both, to))
        veil(piece, 1.0 - s.progress);
}

// How strongly the page colour must cover ink for ink to show as the dim colour (the dim colour
// taken over the page, compared by lightness).
double EditorFocusPainter::veilStrength(const QColor &dim, const QColor &ink, const QColor &page)
{
    const QColor d = blend(page, QColor(dim.red(), dim.green(), dim.blue()), dim.alphaF());
    const double li = ink.lightnessF();
    const double lp = page.lightnessF();
    // Ink and page of nearly equal lightness would make the division below blow up, so a middle
    // strength is used.
    if (std::abs(lp - li) < 1e-3)
        return 0.5;
    return std::clamp((d.lightnessF() - li) / (lp - li), 0.0, 1.0);
}

// Called to bring the painting in line with the text and caret. The order matters: the colours are
// refreshed first, then the new passage is stored, then one of three ways repaints: carry on a
// running fade, switch at once, or start a new fade.
void EditorFocusPainter::apply(bool enabled, bool animated)
{
    if (!textView || !textView->layoutManager())
        return;
    install();
    m_lastEnabled = enabled;
    State &s = *m_state;
    const QColor text = textView->palette().color(QPalette::Text).isValid() ? textView->palette().color(QPalette::Text) : ink;
    s.page = textView->palette().color(QPalette::Base);
    s.veil = veilStrength(effectiveDim(), text, s.page);
    const bool wasEnabled = s.enabled;
    if (!enabled || textView->text().isEmpty()) {
        cancelFade();
        // Remembered before the reset so that calls while already off cost no repaint.
        const bool was = s.enabled || s.focus;
        s.enabled = false;
        s.focus.reset();
        if (was)
            repaint();
        return;
    }
    s.enabled = true;
    const TextRange next = focusRange(textView->text(), textView->selectedRange().location);
    const std::optional<TextRange> old = s.focus;
    s.focus = next;
    const bool reduce = reduceMotionOverride.value_or(AccessibilitySettings::reduceMotion());
    // A passage that starts where the old one did is the same passage grown or shrunk by typing,
    // so it is not faded.
    const bool immediate = !animated || fadeDuration <= 0 || !old || old->location == next.location || reduce;
    // Tested before `immediate`: once a fade has begun, the stored focus already starts at the
    // same place as `next`, so the next keystroke would count as immediate and cut the fade short.
    if (m_fadeTimer.isActive() && s.fadeTo && s.fadeTo->location == next.location) {
        // Both the old and the new extent of the target are repainted, so the old one must be read
        // before it is replaced.
        repaintPassages({*s.fadeFrom, *s.fadeTo, next});
        s.fadeTo = next;
        return;
    }
    if (immediate) {
        std::vector<TextRange> changed;
        // Collected before cancelFade() resets the ranges; a passage caught half faded still has
        // to be redrawn in its final state.
        if (s.fadeFrom)
            changed = {*s.fadeFrom, *s.fadeTo};
        cancelFade();
        // Switching on veils all text outside the passage, so the whole viewport has to be
        // redrawn.
        if (!wasEnabled) {
            repaint();
        } else if (old != next || !changed.empty()) {
            // Only the lines of the passages that changed: the rest of the text keeps its veil.
            if (old)
                changed.push_back(*old);
            changed.push_back(next);
            repaintPassages(changed);
        }
        return;
    }
    startFade(*old, next);
}

void EditorFocusPainter::clear()
{
    cancelFade();
    m_lastEnabled = false;
    m_state->focus.reset();
    m_state->enabled = false;
    repaint();
}

void EditorFocusPainter::startFade(TextRange from, TextRange to)
{
    // A running fade is dropped: its old passage snaps to dim.
    const std::optional<TextRange> dropped = m_state->fadeFrom;
    cancelFade();
    if (dropped)
        repaintPassages({*dropped});
    m_state->fadeFrom = from;
    m_state->fadeTo = to;
    m_state->progress = 0;
    m_fadeClock.start();
    repaintPassages({from, to});
    m_fadeTimer.start();
}

// Also ends the partial veils: without fade ranges runsOf() draws the steady state. Callers that
// want those passages repainted must copy them first.
void EditorFocusPainter::cancelFade()
{
    m_fadeTimer.stop();
    m_state->fadeFrom.reset();
    m_state->fadeTo.reset();
    m_state->progress = 1.0;
}

void EditorFocusPainter::tick()
{
    // The lower bound on the duration avoids a division by zero if fadeDuration is set to 0 while
    // a fade runs.
    const double t = std::min(double(m_fadeClock.elapsed()) / 1000.0 / std::max(fadeDuration, 1e-9), 1.0);
    // A cubic ease-out: halfway through the time the progress is already 1 - 0.125 = 0.875.
    m_state->progress = 1.0 - std::pow(1.0 - t, 3);
    std::vector<TextRange> passages;
    if (m_state->fadeFrom)
        passages = {*m_state->fadeFrom, *m_state->fadeTo};
    // The passages were copied above, so the last step is still repainted after the fade ranges
    // are gone.
    if (t >= 1.0)
        cancelFade();
    repaintPassages(passages);
}

void EditorFocusPainter::repaint()
{
    if (m_state->view)
        m_state->view->viewport()->update();
}

// Updates full-width bands from the top of each passage's first character to the bottom of its
// last, shifted by the scroll position into viewport coordinates. The extra pixel on either side
// covers rounding.
void EditorFocusPainter::repaintPassages(const std::vector<TextRange> &passages)
{
    EditorTextEdit *view = m_state->view;
    if (!view)
        return;
    const EditorLayoutManager *layout = view->layoutManager();
    const qsizetype length = view->text().size();
    const int scroll = view->verticalScrollBar()->value();
    const int width = view->viewport()->width();
    for (const TextRange &passage : passages) {
        const TextRange r = clamped(passage, length);
        const QRectF first = layout->caretRect(r.location);
        // end() is one past the passage and may belong to the next line, so the last character is
        // measured; the maximum keeps an empty passage at its own location.
        const QRectF last = layout->caretRect(std::max(r.location, r.end() - 1));
        // Without a position for either end the band is unknown, so the whole viewport is updated,
        // which covers the remaining passages as well.
        if (first.isNull() || last.isNull()) {
            view->viewport()->update();
            return;
        }
        const int top = int(std::floor(first.top())) - scroll - 1;
        const int bottom = int(std::ceil(last.bottom())) - scroll + 1;
        view->viewport()->update(QRect(0, top, width, bottom - top));
    }
}

TextRange EditorFocusPainter::focusRange(QStringView text, qsizetype caret)
{
    const qsizetype n = text.size();
    const qsizetype c = std::max<qsizetype>(caret, 0);
    // A caret at the end of the text is moved back onto the last character. In "Hello\n" with the
    // caret at 6, `at` is 5 and the passage is {0, 6}, the paragraph before the final break.
    const qsizetype at = std::min(c, std::max<qsizetype>(n - 1, 0));
    // The paragraph around `at`, its line end included.
    qsizetype start = at;
    while (start > 0 && !isLineBreak(text[start - 1].unicode()))
        --start;
    qsizetype end = at;
    while (end < n && !isLineBreak(text[end].unicode()))
        ++end;
    // A carriage return followed by a line feed is one line end and is taken whole.
    if (end < n)
        end += (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ? 2 : 1;
    const TextRange paragraph{start, end - start};
    const QStringView body = text.sliced(start, end - start);
    if (!isProse(body))
        return paragraph;
    std::vector<TextRange> sentences;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, body.data(), int(body.size()));
    qsizetype previous = 0;
    // The finder returns -1 past the last boundary, which ends the loop. "One. Two." has
    // boundaries at 5 and 9 and gives {0, 5} and {5, 4}, so a caret at 5 belongs to the second
    // sentence.
    for (qsizetype b = finder.toNextBoundary(); b > 0; b = finder.toNextBoundary()) {
        sentences.push_back({start + previous, b - previous});
        previous = b;
    }
    if (sentences.size() < 2)
        return paragraph;
    const qsizetype cc = std::min(c, n);
    for (const TextRange &r : sentences) {
        if (r.location <= cc && cc < r.end())
            return r;
    }
    // Reached when the caret is at the very end of the text, which lies past the half-open range
    // of the last sentence.
    return sentences.back();
}

// Gives up to two parts, before and after the cut: {0, 10} without {3, 4} leaves {0, 3} and {7,
// 3}. An empty cut returns `from` whole.
std::vector<TextRange> EditorFocusPainter::subtract(TextRange cut, TextRange from)
{
    if (cut.length <= 0)
        return {from};
    std::vector<TextRange> parts;
    if (from.location < cut.location) {
        const qsizetype to = std::min(from.end(), cut.location);
        if (to > from.location)
            parts.push_back({from.location, to - from.location});
    }
    if (cut.end() < from.end()) {
        const qsizetype a = std::max(cut.end(), from.location);
        if (from.end() > a)
            parts.push_back({a, from.end() - a});
    }
    return parts;
}
