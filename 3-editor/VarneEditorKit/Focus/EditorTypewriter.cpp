/*
 * Keeps the caret's line at the vertical middle of a text view. centre() may first raise the top
 * inset, then measures the line, turns its middle into a scroll bar value and either jumps there
 * or glides with an animation. The running glide and its target are remembered so that repeated
 * calls for the same place do not restart it. reset() lowers the inset again.
 */
#include "VarneEditorKit/Focus/EditorTypewriter.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"

#include "Themes/AccessibilitySettings.h"

#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

double EditorTypewriter::glideDuration = 0.15;
std::optional<bool> EditorTypewriter::reduceMotionOverride;

EditorTypewriter::~EditorTypewriter()
{
    // The glide belongs to the view and can outlive this object, while its finished handler uses
    // `this`; stopping it keeps that handler from running later.
    if (m_glide)
        m_glide->stop();
}

void EditorTypewriter::centre(EditorTextEdit &view, double minimumInset, bool animated, bool raisesTopInset)
{
    EditorLayoutManager *layout = view.layoutManager();
    if (!layout)
        return;
    const double half = 0.5 * view.viewport()->height();
    if (raisesTopInset) {
        // In a view 800 high, half is 400 and the inset becomes 360, unless the minimum is larger.
        // It is set before the line is measured so that the position below takes it into account.
        const double wanted = half - 40 >= minimumInset ? half - 40 : minimumInset;
        const QSizeF inset = layout->containerInset();
        if (std::abs(wanted - inset.height()) > 1)
            layout->setContainerInset({inset.width(), wanted});
    }
    const QRectF line = caretLineRect(view);
    const double middle = line.center().y() + layout->containerOrigin().y();
    const double offset = middle - half;
    // A line middle at 1000 with half at 400 scrolls to 600; a line above the middle would need a
    // negative value and stays at 0.
    const int target = offset >= 0 ? int(std::lround(offset)) : 0;

    const bool glides =
        animated && glideDuration > 0 && !reduceMotionOverride.value_or(AccessibilitySettings::reduceMotion());
    QScrollBar *bar = view.verticalScrollBar();
    if (!glides || std::abs(bar->value() - target) <= 0.5) {
        scrollNow(view, target);
        return;
    }
    // Already gliding there: starting again would begin the easing anew on each call.
    if (m_glideTarget && std::abs(*m_glideTarget - target) <= 0.5 && m_glide)
        return;
    if (m_glide)
        m_glide->stop();
    m_glideTarget = target;
    auto *glide = new QVariantAnimation(&view);
    m_glide = glide;
    glide->setDuration(int(std::lround(glideDuration * 1000)));
    glide->setEasingCurve(QEasingCurve::OutCubic);
    glide->setStartValue(bar->value());
    glide->setEndValue(target);
    QPointer<QScrollBar> scroll(bar);
    QObject::connect(glide, &QVariantAnimation::valueChanged, glide, [scroll](const QVariant &value) {
        if (scroll)
            scroll->setValue(value.toInt());
    });
    QObject::connect(glide, &QVariantAnimation::finished, glide, [this, target, glide] {
        // Clears the target only if it is still this glide's own, so a newer glide keeps its
        // target.
        if (m_glide == glide && m_glideTarget && std::abs(*m_glideTarget - target) <= 0.5)
            m_glideTarget.reset();
    });
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

void EditorTypewriter::scrollNow(EditorTextEdit &view, int target)
{
    // Stopped before the value is set, or the next animation step would overwrite it.
    if (m_glide)
        m_glide->stop();
    m_glideTarget.reset();
    view.verticalScrollBar()->setValue(target);
}

QRectF EditorTypewriter::caretLineRect(const EditorTextEdit &view)
{
    const EditorLayoutManager *layout = view.layoutManager();
    const qsizetype length = view.text().size();
    const qsizetype caret = std::clamp<qsizetype>(view.selectedRange().location, 0, length);
    if (caret == length && (length == 0 || view.text().back() == u'\n')) {
        // The empty last line: the caret's own line.
        const QRectF rect = layout->caretRect(caret);
        if (rect.height() > 0)
            return rect.translated(-layout->containerOrigin());
    }
    // A caret after the last character has no character of its own and uses the one before: in
    // "abc" a caret at 3 measures character 2.
    const qsizetype character = caret < length ? caret : length - 1;
    if (character < 0)
        return {};
    if (const auto fragment = layout->lineFragment(character))
        return fragment->rect;
    return {};
}

void EditorTypewriter::reset(EditorTextEdit &view, double minimumInset)
{
    EditorLayoutManager *layout = view.layoutManager();
    if (!layout)
        return;
    const QSizeF inset = layout->containerInset();
    if (minimumInset < inset.height())
        layout->setContainerInset({inset.width(), minimumInset});
}
