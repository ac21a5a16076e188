/*
 * Builds the inspector's side panel and the collapsible sections inside it. Both move the same
 * way: a QVariantAnimation feeds a number into the layout, the revealed fraction of a section or
 * the width of the panel. Changes are made inside AnimatedChange::perform, and refresh and
 * setShown read AnimatedChange::current to decide between animating and jumping to the end state.
 * Whether a section is open lives in the host's binding, which refresh copies into the widgets, so
 * a change made elsewhere shows after the next refresh. The panel's hide button likewise only
 * writes its binding; setShown does the sliding.
 */
#include "InterfaceKit/Inspector/InspectorPanel.h"

#include "UIComponents/KeyboardAccess.h"

#include "Themes/AccessibilitySettings.h"
#include "Themes/OrvelTheme.h"
#include "Themes/OrvelThemeMotion.h"
#include "Themes/PlatformFonts.h"
#include "InterfaceKit/Shared/AnimatedChange.h"
#include "InterfaceKit/Shared/OrvelViewModifiers.h"
#include "UIComponents/SymbolImage.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVariantAnimation>

#include <cmath>

namespace OrvelKit {

namespace {

// Rounds to the nearest whole number, halves away from zero, since widget geometry is in integers.
int panelPx(double length)
{
    return int(std::lround(length));
}

// Callers pass the value now on screen as the start, so a change of mind half-way turns round
// without a jump. Stopping part-way does not emit finished, so the clean-up tied to the old end
// value does not run.
void startAnimation(QVariantAnimation *animation, double from, double to, const Animation &curve)
{
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(curve.durationMilliseconds());
    animation->setEasingCurve(curve.easingCurve());
    animation->start();
}

// A vertical stack of the host's views: flexible views take the stack's width, the others keep
// theirs at the leading edge.
void stackViews(QVBoxLayout *stack, const QList<QWidget *> &views)
{
    for (QWidget *view : views) {
        // A host may put null in its list; such entries are skipped.
        if (!view)
            continue;
        // Expanding and MinimumExpanding carry this flag, Preferred does not. A Preferred view
        // therefore keeps its hinted width at the leading edge, while an empty alignment lets a
        // flexible one fill the row.
        const bool flexible = view->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
        stack->addWidget(view, 0, flexible ? Qt::Alignment() : Qt::AlignLeading);
    }
}

// The whole title row is one button; its labels only show. To assistive technology it is a
// button that expands and collapses its section.
class TitleRow : public QAbstractButton {
public:
    explicit TitleRow(InspectorAccordion *accordion) : QAbstractButton(accordion)
    {
        // The state is read through the accordion when asked for, so no copy can go stale. The row
        // is the accordion's child and does not outlive it, which keeps the captured pointer
        // valid.
        describeAsDisclosure(this, [accordion] { return accordion->isExpanded(); });
    }

protected:
    // QAbstractButton leaves this pure virtual; the row draws nothing because its child labels do.
    void paintEvent(QPaintEvent *) override {}
};

// A system symbol as a plain button, in the secondary text colour.
class SymbolButton : public QAbstractButton {
public:
    SymbolButton(const QString &symbol, double points, QWidget *parent)
        : QAbstractButton(parent), m_symbol(symbol), m_points(points)
    {
        setCursor(Qt::ArrowCursor);
        // Asks for focus by Tab alone, so that a click on the symbol does not pull focus from
        // elsewhere.
        takeKeyboardFocus(this, 4, Qt::TabFocus);
    }
    QSize sizeHint() const override { return {panelPx(m_points + 4), panelPx(m_points + 2)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPixmap glyph =
            SymbolImage::pixmap(m_symbol, m_points, OrvelTheme::textSecondary().resolved(this), devicePixelRatioF());
        // The pixmap is rendered at the screen's pixel ratio, so centring needs its logical size:
        // 24 pixels at ratio 2 count as 12.
        const QSizeF size = glyph.deviceIndependentSize();
        painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), glyph);
    }

private:
    QString m_symbol;
    double m_points;
};

// Paints the background for the whole column; the scroll area's viewport and contents have their
// own fill switched off to let it show through.
class PanelColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), OrvelTheme::windowBg().resolved(this));
    }
};

}

// Shows the top part of its one child, which keeps its natural height: all of it at 1, none at 0.
class RevealClip : public QWidget {
public:
    explicit RevealClip(QWidget *parent) : QWidget(parent)
    {
        // Height-for-width makes the parent layout ask heightForWidth again after updateGeometry,
        // which is how a new fraction becomes a new height.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QWidget *child() const { return m_child; }
    // Passing null only forgets the child: it stays parented to the clip, and the caller must hide
    // and delete it.
    void setChild(QWidget *child)
    {
        m_child = child;
        if (child) {
            child->setParent(this);
            // setParent leaves a widget hidden, so it has to be shown again.
            child->show();
            place();
        }
        updateGeometry();
    }
    double fraction() const { return m_fraction; }
    // Changes the clip's height alone. The child keeps its full size and is cut off at the bottom,
    // so its contents do not reflow during the animation.
    void setFraction(double fraction)
    {
        m_fraction = fraction;
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    // A child 200 tall at fraction 0.25 gives a clip of 50.
    int heightForWidth(int width) const override { return panelPx(natural(width) * m_fraction); }
    QSize sizeHint() const override
    {
        if (!m_child)
            return {0, 0};
        const int width = m_child->sizeHint().width();
        return {width, heightForWidth(width)};
    }
    // The height is 0 because a layout takes the larger of hint and minimum for a fixed policy;
    // the child's own minimum would prop a closing section open.
    QSize minimumSizeHint() const override
    {
        return m_child ? QSize(m_child->minimumSizeHint().width(), 0) : QSize(0, 0);
    }

protected:
    bool event(QEvent *event) override
    {
        // The child's own layout changed: its natural height may have too.
        if (event->type() == QEvent::LayoutRequest) {
            place();
            updateGeometry();
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // Prefers the child's height for the given width, so wrapped text is measured at the width it
    // will really have.
    int natural(int width) const
    {
        if (!m_child)
            return 0;
        return m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : m_child->sizeHint().height();
    }
    void place()
    {
        if (m_child)
            m_child->setGeometry(0, 0, width(), natural(width()));
    }

    // Becomes null by itself if the child is destroyed elsewhere, after which the natural height
    // counts as 0.
    QPointer<QWidget> m_child;
    double m_fraction = 0;
};

// Accordion

InspectorAccordion::InspectorAccordion(const QString &title, Binding<bool> isExpanded, KitViews content,
                                       QWidget *parent)
    : QWidget(parent), m_title(title), m_isExpanded(std::move(isExpanded)), m_content(std::move(content))
{
    // The title row's spacer makes the section as wide as it is offered.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(0);
    stack->setContentsMargins(panelPx(InspectorMetrics::sidePadding), 0, panelPx(InspectorMetrics::sidePadding), 0);

    m_row = new TitleRow(this);
    m_row->setAccessibleName(title);
    takeKeyboardFocus(m_row, 4);
    auto *row = new QHBoxLayout(m_row);
    row->setSpacing(panelPx(InspectorMetrics::rowSpacing));
    row->setContentsMargins(0, panelPx(InspectorMetrics::titleRowPadding), 0, panelPx(InspectorMetrics::titleRowPadding));
    m_chevron = new QLabel(m_row);
    m_chevron->setFixedWidth(panelPx(InspectorMetrics::chevronFrame));
    m_chevron->setAlignment(Qt::AlignCenter);
    auto *caption = new QLabel(title, m_row);
    caption->setTextFormat(Qt::PlainText);
    OrvelTheme::orvelLabelStyle(caption);
    // Lets clicks on the chevron and caption fall through to the row, so the whole row acts as one
    // button.
    for (QWidget *part : {static_cast<QWidget *>(m_chevron), static_cast<QWidget *>(caption)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    row->addWidget(caption, 0, Qt::AlignVCenter);
    row->addStretch(1);
    stack->addWidget(m_row);
    connect(m_row, &QAbstractButton::clicked, this, &InspectorAccordion::toggle);

    m_clip = new RevealClip(this);
    stack->addWidget(m_clip);

    m_animation = new QVariantAnimation(this);
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_clip->setFraction(value.toDouble()); });
    // Tests the end value rather than the fraction, so finishing an expansion keeps the content.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Collapsed: the content goes with the end of the animation.
        if (m_animation->endValue().toDouble() == 0)
            dropContent();
    });

    OrvelTheme::orvelDivider(this, Qt::BottomEdge);
    // Comes last because refresh uses the row, chevron, clip and animation made above. The section
    // is not visible yet, so it takes its first state without animating.
    refresh();
}

QString InspectorAccordion::chevronSymbol() const
{
    return m_shownExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

double InspectorAccordion::reveal() const
{
    return m_clip->fraction();
}

bool InspectorAccordion::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

// Calls the host's content function afresh for an expansion that finds no stack, so state held
// only in those widgets is lost on collapse. The stack has no parent until setChild hands it to
// the clip, which then owns it.
void InspectorAccordion::buildContent()
{
    m_stack = new QWidget;
    auto *stack = new QVBoxLayout(m_stack);
    stack->setSpacing(panelPx(InspectorMetrics::contentSpacing));
    stack->setContentsMargins(0, panelPx(InspectorMetrics::contentTopPadding), 0,
                              panelPx(InspectorMetrics::contentBottomPadding));
    if (m_content)
        stackViews(stack, m_content());
    m_clip->setChild(m_stack);
}

// Brings the widgets in line with the binding. With an animation in force, a visible section and a
// fraction short of its target, it animates and returns; otherwise it jumps to the end state.
void InspectorAccordion::refresh()
{
    const bool was = m_shownExpanded;
    m_shownExpanded = m_isExpanded.get();
    if (was != m_shownExpanded)
        announceDisclosure(m_row);
    m_chevron->setPixmap(SymbolImage::pixmap(chevronSymbol(), InspectorMetrics::chevronPointSize,
                                             OrvelTheme::textSecondary().resolved(this), devicePixelRatioF()));
    // Reopening during a collapse finds the old stack still there and reuses it; building again
    // would leave two.
    if (m_shownExpanded && !m_stack)
        buildContent();
    // The content has to exist before the reveal starts, or the clip would have no height to grow
    // to.
    const double target = m_shownExpanded ? 1 : 0;
    const std::optional<Animation> animation = AnimatedChange::current();
    // Starts from the present fraction: a collapse reversed at 0.4 runs from 0.4 to 1. On a
    // collapse the content must stay until the finished handler drops it, hence the early return.
    if (animation && isVisible() && m_clip->fraction() != target) {
        startAnimation(m_animation, m_clip->fraction(), target, *animation);
        return;
    }
    // A running animation would overwrite the fraction set next, so it is stopped first.
    m_animation->stop();
    m_clip->setFraction(target);
    if (!m_shownExpanded)
        dropContent();
}

void InspectorAccordion::dropContent()
{
    if (!m_stack)
        return;
    // Detaches the clip first so that it no longer measures or places a widget about to go.
    m_clip->setChild(nullptr);
    // The host may collapse from inside its content's own handler.
    m_stack->hide();
    // Deletion waits for the event loop, so a handler still running inside the content can return
    // to a live object.
    m_stack->deleteLater();
    // Null tells the next expanding refresh to build new content.
    m_stack = nullptr;
}

// Both the write and the refresh happen inside perform, so that refresh finds the animation
// through AnimatedChange::current. Refresh reads the binding back, so if the host's setter refuses
// the change the section stays as it was.
void InspectorAccordion::toggle()
{
    const auto animation = OrvelTheme::Motion::decoration(Animation::easeInOut(OrvelTheme::accordionDuration),
                                                          AccessibilitySettings::reduceMotion());
    AnimatedChange::perform(animation, [this] {
        m_isExpanded.set(!m_isExpanded.get());
        refresh();
    });
}

// Panel

InspectorPanel::InspectorPanel(Binding<bool> showInspector, KitViews content, QWidget *parent)
    : QWidget(parent), m_showInspector(std::move(showInspector)), m_shownWidth(OrvelTheme::inspectorWidth)
{
    // The width is set by hand at each step of the slide, so layouts must not stretch or squeeze
    // it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setFixedWidth(panelPx(m_shownWidth));
    // The column is placed by resizeEvent, not by a layout, so that it can stay wider than the
    // narrowing panel.
    m_column = new PanelColumn(this);
    auto *stack = new QVBoxLayout(m_column);
    stack->setSpacing(0);
    stack->setContentsMargins(0, 0, 0, 0);

    m_header = new QWidget(m_column);
    auto *header = new QHBoxLayout(m_header);
    header->setSpacing(panelPx(InspectorMetrics::rowSpacing));
    header->setContentsMargins(panelPx(InspectorMetrics::sidePadding), panelPx(InspectorMetrics::headerVerticalPadding),
                               panelPx(InspectorMetrics::sidePadding), panelPx(InspectorMetrics::headerVerticalPadding));
    auto *caption = new QLabel(QCoreApplication::translate("OrvelKit", "INSPECTOR"), m_header);
    caption->setTextFormat(Qt::PlainText);
    OrvelTheme::orvelLabelStyle(caption);
    m_hide = new SymbolButton(QStringLiteral("sidebar.trailing"), InspectorMetrics::hideSymbolPointSize, m_header);
    m_hide->setToolTip(QCoreApplication::translate("OrvelKit", "Hide Inspector"));
    // The button shows a symbol and no text, so its tooltip doubles as the accessible name.
    m_hide->setAccessibleName(m_hide->toolTip());
    header->addWidget(caption, 0, Qt::AlignVCenter);
    header->addStretch(1);
    header->addWidget(m_hide, 0, Qt::AlignVCenter);
    stack->addWidget(m_header);
    // Does not touch the panel's width; the binding is written inside perform so that a setShown
    // made in response can pick up the motion.
    connect(m_hide, &QAbstractButton::clicked, this, [this] {
        AnimatedChange::perform(OrvelTheme::panelMotion(AccessibilitySettings::reduceMotion()),
                                [this] { m_showInspector.set(false); });
    });

    auto *divider = new QWidget(m_column);
    divider->setFixedHeight(1);
    OrvelTheme::orvelDivider(divider, Qt::TopEdge);
    stack->addWidget(divider);

    m_scroll = new QScrollArea(m_column);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The contents follow the viewport's width, which suits a horizontal scroll bar that is
    // switched off.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *views = new QWidget;
    auto *viewStack = new QVBoxLayout(views);
    viewStack->setSpacing(0);
    viewStack->setContentsMargins(0, 0, 0, 0);
    if (content)
        stackViews(viewStack, content());
    // Takes up spare height so that a short list of views stays at the top.
    viewStack->addStretch(1);
    m_scroll->setWidget(views);
    // Must follow setWidget, which turns the widget's background fill on.
    views->setAutoFillBackground(false);
    stack->addWidget(m_scroll, 1);

    // The divider belongs on the leading edge, the side facing the rest of the window: left
    // normally, right in a right-to-left layout.
    OrvelTheme::orvelDivider(m_column, layoutDirection() == Qt::RightToLeft ? Qt::RightEdge : Qt::LeftEdge);

    m_slide = new QVariantAnimation(this);
    // Keeps the unrounded width, so a slide that is reversed continues from its exact position.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownWidth = value.toDouble();
        setFixedWidth(panelPx(m_shownWidth));
    });
    // A finished opening ends at full width and stays; only one that ends at 0 hides the panel.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        if (m_shownWidth == 0)
            hide();
    });
}

// With no layout on the panel itself, the column's height has to be passed on by hand here and in
// minimumSizeHint.
QSize InspectorPanel::sizeHint() const
{
    return {panelPx(m_shownWidth), m_column->sizeHint().height()};
}

QSize InspectorPanel::minimumSizeHint() const
{
    return {panelPx(m_shownWidth), m_column->minimumSizeHint().height()};
}

void InspectorPanel::resizeEvent(QResizeEvent *)
{
    // The column keeps its width and stays at the trailing edge while the panel narrows.
    const int width = panelPx(OrvelTheme::inspectorWidth);
    // With a column of 280 and the panel at 100, x is −180, so the column's trailing 100 show and
    // the leading part is cut off. In a right-to-left layout x 0 does the same from the other
    // side.
    const int x = layoutDirection() == Qt::RightToLeft ? 0 : this->width() - width;
    m_column->setGeometry(x, 0, width, height());
}

void InspectorPanel::setShown(bool shown)
{
    const double target = shown ? OrvelTheme::inspectorWidth : 0;
    // Must come before the isVisible test below; a panel still hidden would skip the slide and
    // jump open.
    if (shown)
        show();
    const std::optional<Animation> animation = AnimatedChange::current();
    // A panel whose parent is hidden is not visible even after show, so it takes its final width
    // at once.
    if (animation && isVisible() && m_shownWidth != target) {
        // When closing, the panel stays visible for the slide and the finished handler hides it.
        startAnimation(m_slide, m_shownWidth, target, *animation);
        return;
    }
    // Stops a slide in progress so that it cannot overwrite the width set next. The recorded width
    // reaches its target even when hiding, so the next opening starts from 0.
    m_slide->stop();
    m_shownWidth = target;
    setFixedWidth(panelPx(target));
    if (!shown)
        hide();
}

}
