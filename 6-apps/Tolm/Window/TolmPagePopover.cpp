/*
 * Builds the page settings as a column of rows and shows a change by building them anew. A control
 * writes through its binding; when UserDefaults reports a change, scheduleRebuild() queues one
 * rebuild() for later, which reads the bindings again and replaces the rows. The rows themselves
 * hold no setting, only closures that read the current value when used. Because the widgets are
 * replaced, rebuild() has to carry the keyboard focus over by name.
 */
#include "Tolm/Window/TolmPagePopover.h"

#include "Platform/MainQueue.h"
#include "Platform/UserDefaults.h"
#include "Themes/PlatformFonts.h"
#include "Tolm/Preferences/TolmCaret.h"
#include "Tolm/Controls/TolmDrawnButton.h"
#include "Tolm/Window/TolmPagePanel.h"
#include "Tolm/Window/TolmPanelRows.h"
#include "Tolm/Preferences/TolmType.h"
#include "Tolm/Settings/TolmSettingsControls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QString popoverFocusModeKey = QStringLiteral("tolm.focusMode");
const QString popoverTypewriterModeKey = QStringLiteral("tolm.typewriterMode");

} // namespace

TolmPagePopover::TolmPagePopover(Bindings bindings, QWidget *parent) : QWidget(parent), m_bindings(std::move(bindings))
{
    setObjectName(QStringLiteral("pagePopover"));
    setCursor(Qt::ArrowCursor);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    // This signal is the only thing here that starts a later rebuild; a binding that stores its
    // value elsewhere has to cause one itself.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this] { scheduleRebuild(); });
    rebuild();
}

QWidget *TolmPagePopover::inCard(Bindings bindings)
{
    // Read before the bindings are moved into the popover; afterwards they may be empty.
    const TolmTheme theme = bindings.theme.get();
    return drawnPanelCard(theme, new TolmPagePopover(std::move(bindings)));
}

QString TolmPagePopover::sizeLabel(double size)
{
    return QString::number(qint64(std::round(size)));
}

QString TolmPagePopover::measureLabel(TolmMeasure measure)
{
    switch (measure.value) {
    case TolmMeasure::narrow: return QStringLiteral("Narrow");
    case TolmMeasure::normal: return QStringLiteral("Normal");
    case TolmMeasure::wide: return QStringLiteral("Wide");
    case TolmMeasure::full: return QStringLiteral("Full");
    }
    // Reached only by a value outside the four cases, which gets an empty label.
    return {};
}

TolmMeasure TolmPagePopover::steppedMeasure(TolmMeasure measure, int by)
{
    // Relies on the widths being numbered 0 to 3 in order: +1 from 3 gives 4, clamped back to 3.
    const int index = std::clamp(int(measure.value) + by, 0, 3);
    return TolmMeasure(TolmMeasure::Value(index));
}

void TolmPagePopover::scheduleRebuild()
{
    // Never rebuilt inside the click that changed a setting: its button must outlive the call.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    MainQueue::async(this, [this] {
        // Cleared before the rebuild, so a change reported during it queues another one. Until
        // then, further changes share the one already waiting.
        m_rebuildPending = false;
        rebuild();
    });
}

// Empties the column, fills it from the bindings and the stored caret, then gives the keyboard to
// the new control that matches the old one. It deletes the old rows, so code running inside one of
// their handlers should go through scheduleRebuild().
void TolmPagePopover::rebuild()
{
    // The control that had the keyboard gets it back in the rebuilt rows (a stepper stepped by
    // the arrow keys, a switch flipped by Space).
    QWidget *focused = window()->focusWidget();
    const bool hadFocus = focused && isAncestorOf(focused);
    const QString focusedName = hadFocus ? focused->accessibleName() : QString();
    const QString focusedKind = hadFocus ? focused->objectName() : QString();
    QLayout *column = layout();
    QList<QWidget *> old;
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() leaves the old rows as children for now; the list tells them from the
            // new ones in the focus search below.
            old.append(w);
            w->deleteLater();
        }
        delete item;
    }
    const TolmTheme theme = m_bindings.theme.get();
    // There is no card yet during the constructor's rebuild inside inCard(); the cast then gives
    // null, and the card gets its theme when it is made.
    if (auto *card = qobject_cast<TolmPanelCard *>(parentWidget()))
        card->setTheme(theme);
    const TolmPanelRows rows{theme};
    UserDefaults &defaults = UserDefaults::standard();
    const TolmCaret caret = TolmCaret::stored(defaults);

    column->addWidget(rows.title(QStringLiteral("Page")));

    auto *swatches = new QWidget;
    auto *swatchRow = new QHBoxLayout(swatches);
    swatchRow->setContentsMargins(11, 0, 11, 10);
    swatchRow->setSpacing(7);
    for (TolmTheme t : TolmTheme::allCases()) {
        auto *swatch = new TolmDrawnButton(swatches);
        swatch->setObjectName(QStringLiteral("swatch.") + t.rawValue());
        swatch->setAccessibleName(t.label());
        // 54 high: the 36 tile, a gap of 5 and 13 for the name, which is therefore drawn from y =
        // 41.
        swatch->setFixedHint(QSize(44, 36 + 5 + 13));
        const bool selected = t == theme;
        // Captured by value, because the painter runs long after this loop has ended.
        swatch->setPainter([t, theme, selected, caret](QPainter &p, const QRectF &r, const TolmDrawnButton &) {
            const OrvelWritingPalette own = t.palette();
            const OrvelWritingPalette current = theme.palette();
            // Centred, 36 wide; caretOrigin() uses the same left edge plus 6, so caret and text
            // bars line up.
            const QRectF tile(r.center().x() - 18, 0, 36, 36);
            p.setPen(Qt::NoPen);
            p.setBrush(own.page);
            p.drawRoundedRect(tile, 6, 6);
            p.setBrush(own.ink);
            p.drawRoundedRect(QRectF(tile.x() + 6, 9, 24, 2), 1, 1);
            QColor faint = own.ink;
            faint.setAlphaF(0.38);
            p.setBrush(faint);
            p.drawRoundedRect(QRectF(tile.x() + 6, 15, 18, 2), 1, 1);
            // The chosen caret in its colour on that theme, drawn as the settings draw it.
            TolmCaretMark::paint(p, caretOrigin(r), caret, caret.colour.resolve(t), caretHeight);
            // The chosen swatch is ringed in its own accent; the others in the ink of the theme
            // now in force, since they stand on that theme's card.
            QColor ring = selected ? own.accent : current.ink;
            if (!selected)
                ring.setAlphaF(0.16);
            const double w = selected ? 2 : 1;
            p.setPen(QPen(ring, w));
            p.setBrush(Qt::NoBrush);
            // Inset by half the pen width, so rings of 1 and 2 both stay inside the tile.
            p.drawRoundedRect(tile.adjusted(w / 2, w / 2, -w / 2, -w / 2), 6, 6);
            p.setFont(PlatformFonts::systemFont(9.5, selected ? QFont::DemiBold : QFont::Normal));
            p.setPen(selected ? current.ink : current.secondary);
            p.drawText(QRectF(r.x(), 41, r.width(), 13), Qt::AlignHCenter | Qt::AlignTop, t.label());
        });
        // Pointing at a swatch tries its theme; leaving keeps the last one pointed at.
        auto choose = [this, t] {
            // A click usually follows a hover that has set the theme already; the test saves a
            // second write. It also stops a rebuilt swatch under the pointer from setting off
            // another rebuild.
            if (m_bindings.theme.get() != t)
                m_bindings.theme.set(t);
        };
        connect(swatch, &TolmDrawnButton::hoverEntered, swatch, choose);
        connect(swatch, &QAbstractButton::clicked, swatch, choose);
        swatchRow->addWidget(swatch);
    }
    swatchRow->addStretch(1);
    column->addWidget(swatches);
    column->addWidget(rows.hairline());

    const double size = m_bindings.fontSize.get();
    const double clamped = std::clamp(size, 13.0, 32.0);
    // A step that lands on the clamped size would lead nowhere, so its chevron is disabled. With a
    // size of 13, a step down that gives 13 turns "Decrease" off.
    const double down = TolmType::step(size, -1), up = TolmType::step(size, +1);
    column->addWidget(rows.drawnStepperRow(
        QStringLiteral("Type size"), sizeLabel(size), down != clamped, up != clamped,
        [this] { m_bindings.fontSize.set(TolmType::step(m_bindings.fontSize.get(), -1)); },
        [this] { m_bindings.fontSize.set(TolmType::step(m_bindings.fontSize.get(), +1)); }));
    column->addWidget(rows.hairline());

    const TolmMeasure measure = m_bindings.measureWidth.get();
    column->addWidget(rows.drawnStepperRow(
        QStringLiteral("Line width"), measureLabel(measure), measure.value > 0, measure.value < 3,
        [this] { m_bindings.measureWidth.set(steppedMeasure(m_bindings.measureWidth.get(), -1)); },
        [this] { m_bindings.measureWidth.set(steppedMeasure(m_bindings.measureWidth.get(), +1)); }));
    column->addWidget(rows.hairline());

    auto setting = [](const QString &key) {
        // The key is captured by value and the setting read at each call, so the binding can
        // outlive this function.
        return TolmBinding<bool>{[key] { return UserDefaults::standard().boolValue(key, false); },
                                 [key](const bool &on) { UserDefaults::standard().setValue(key, on); }};
    };
    column->addWidget(m_bindings.dimOthers ? rows.toggleRow(QStringLiteral("Dim others"), *m_bindings.dimOthers)
                                           : rows.toggleRow(QStringLiteral("Dim other sentences"), setting(popoverFocusModeKey)));
    column->addWidget(rows.hairline());
    QWidget *typewriter = rows.toggleRow(QStringLiteral("Typewriter"),
                                         m_bindings.typewriter ? *m_bindings.typewriter : setting(popoverTypewriterModeKey));
    typewriter->layout()->setContentsMargins(11, 8, 11, 9);
    column->addWidget(typewriter);
    if (hadFocus) {
        // An old row has the same names as its replacement; without this test the focus could go
        // to a widget about to be deleted.
        const auto isOld = [&old](const QWidget *w) {
            return std::any_of(old.cbegin(), old.cend(), [w](const QWidget *o) { return o == w || o->isAncestorOf(w); });
        };
        for (QWidget *w : findChildren<QWidget *>()) {
            // Both names must match: the accessible name gives the setting, the object name the
            // kind of control.
            if (w->focusPolicy() != Qt::NoFocus && w->accessibleName() == focusedName && w->objectName() == focusedKind
                && !isOld(w)) {
                // Once shown: new rows show after this turn of the event loop.
                MainQueue::async(w, [w] { w->setFocus(Qt::OtherFocusReason); });
                break;
            }
        }
    }
    // The popover first, as the card around it takes its size from it.
    adjustSize();
    if (parentWidget())
        parentWidget()->adjustSize();
}
