/*
 * Shows a small card that describes the writing mark under the pointer, and builds the menu
 * entries that act on such a mark. A pointer move becomes a character index, then a mark box, then
 * the title, detail and colour of a card, which stays put while the pointer remains on the same
 * mark. The menu side starts from a point or from the caret, finds one mark and returns actions
 * that record an ignore or change the settings, then repaint or refresh. Both ways into the menu
 * take the card down first.
 */
#include "VarneEditorKit/WritingAids/WritingAidHoverCard.h"

#include "UIComponents/WindowCompositing.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include "Platform/FontPoints.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The rounded card behind the labels.
class CardPanel : public QWidget
{
public:
    explicit CardPanel(QWidget *parent)
        : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint),
          m_radius(WindowCompositing::popupCornerRadius(8))
    {
        // Without a compositing manager translucent corners show black: a square, opaque card then.
        setAttribute(Qt::WA_TranslucentBackground, m_radius > 0);
        // The editor must keep the keyboard focus while a card comes up, or typing would stop.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // This acts on close() only; the card is normally hidden, so WritingAidHoverCard::hide
        // deletes it explicitly.
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("WritingAidHoverCard"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor background = palette().color(QPalette::Base);
        // Only the rounded card is slightly see-through; the square one has no translucent
        // background to blend with and keeps its full alpha.
        if (m_radius > 0)
            background.setAlphaF(0.98f);
        painter.setPen(QPen(palette().color(QPalette::Mid), 0.5));
        painter.setBrush(background);
        // The inset is half the 0.5 pen width, so the whole outline falls inside the widget
        // instead of being cut at its edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), m_radius, m_radius);
    }

private:
    double m_radius;
};

// The strip at the card's left that repeats the mark's colour. Its width of 5 is also counted in
// the room that show() leaves for the labels.
class ColourBar : public QWidget
{
public:
    ColourBar(const QColor &colour, QWidget *parent) : QWidget(parent), m_colour(colour) { setFixedSize(5, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    QColor m_colour;
};

// The font derives from the parent's, so the labels keep its family and differ only in size and
// weight. The parent owns the label.
QLabel *label(const QString &text, double points, bool semibold, const QColor &colour, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont font = FontPoints::sized(parent->font(), points);
    if (semibold)
        font.setWeight(QFont::DemiBold);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    // By default a QLabel guesses the format, and a suggestion or reason that looks like HTML
    // would be rendered rather than shown as written.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// Builds a new panel for each call instead of updating the old one. The panel is a child of the
// owner's window, and its colours come from the owner's palette.
void WritingAidHoverCard::show(const WritingAidHoverPresentation &presentation, const QColor &colour,
                               QPoint globalPointer, QWidget *owner)
{
    // This comes before the owner check, so a call without a usable owner still removes the
    // previous card.
    hide();
    if (!owner || !owner->window())
        return;
    auto *panel = new CardPanel(owner->window());
    panel->setPalette(owner->palette());
    const QColor text = owner->palette().color(QPalette::Text);
    QColor secondary = text, tertiary = text;
    secondary.setAlphaF(0.7f);
    tertiary.setAlphaF(0.5f);

    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(10, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(new ColourBar(colour, panel), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    column->addWidget(label(presentation.title, 11.5, true, text, panel));
    if (!presentation.detail.isEmpty())
        column->addWidget(label(presentation.detail, 10.5, false, secondary, panel));
    column->addWidget(label(QStringLiteral("Right-click for choices"), 9.5, false, tertiary, panel));
    row->addLayout(column);

    const QSize fitting = row->sizeHint();
    // A layout that asks for 400 by 40 gets 340 by 48: the width stays within 175 to 340, and the
    // height only has a lower bound.
    const QSize size(std::clamp(fitting.width(), 175, 340), std::max(fitting.height(), 48));
    panel->setFixedSize(size);
    // Labels longer than the card are cut at the tail.
    for (QLabel *l : panel->findChildren<QLabel *>()) {
        // The subtracted numbers are the row's left and right margins, the colour bar and the
        // spacing, and must change with them. A card 340 wide leaves 305 for text.
        const int room = size.width() - 10 - 12 - 5 - 8;
        l->setText(l->fontMetrics().elidedText(l->text(), Qt::ElideRight, room));
    }
    QScreen *screen = owner->screen();
    // Without a screen the area is empty, and cardPosition then skips its edge checks.
    const QRect area = screen ? screen->availableGeometry() : QRect();
    panel->move(WritingAidsController::cardPosition(globalPointer, size, area));
    panel->show();
    panel->raise();
    m_panel = panel;
}

// Does nothing visible when there is no card. Deletion waits for the event loop, so the pointer is
// cleared at once and the next show starts afresh.
void WritingAidHoverCard::hide()
{
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
    }
    m_panel.clear();
}

// MARK: The controller's card and menu.

QPoint WritingAidsController::cardPosition(QPoint pointer, QSize card, QRect area)
{
    // Right of the pointer and above it; to the left or below where the screen ends.
    int x = pointer.x() + 14;
    // For a pointer at (100, 100) and a card of 200 by 50 this gives (114, 34). With the pointer
    // at y 60 it gives -6, which on a screen starting at 0 puts the card below instead, at 74.
    int y = pointer.y() - 16 - card.height();
    if (!area.isEmpty()) {
        // QRect::right() is one less than the true edge, hence the + 1; the 6 is a margin to the
        // screen's edge. On a screen 1000 wide the limit is 994, so a card 200 wide with the
        // pointer at x 900 moves to 686.
        if (x + card.width() > area.right() + 1 - 6)
            x = std::max(area.left() + 6, pointer.x() - card.width() - 14);
        if (y < area.top() + 6)
            y = std::min(area.bottom() + 1 - 6 - card.height(), pointer.y() + 14);
    }
    return {x, y};
}

WritingAidHoverPresentation WritingAidsController::hoverPresentation(const WritingAidMark &mark)
{
    using C = WritingAidCategory;
    // Rhythm marks are told apart by their key, so this test must come before the category is
    // read.
    if (mark.key == rhythmMarkKey)
        return {QStringLiteral("Sentence rhythm"), mark.reason};
    QString title;
    switch (mark.category) {
    case C::filler: title = QStringLiteral("Filler"); break;
    case C::hedge: title = QStringLiteral("Hedge"); break;
    case C::redundancy: title = QStringLiteral("Redundancy"); break;
    case C::cliche: title = QStringLiteral("Cliché"); break;
    case C::complexWord: title = QStringLiteral("Complex word"); break;
    case C::passive: title = QStringLiteral("Possible passive voice"); break;
    case C::adverb: title = QStringLiteral("Adverb"); break;
    case C::repeatedWord: title = QStringLiteral("Repeated word"); break;
    case C::longSentence: title = QStringLiteral("Long sentence"); break;
    case C::veryLongSentence: title = QStringLiteral("Very long sentence"); break;
    case C::custom: title = QStringLiteral("Your pattern"); break;
    }
    QString detail;
    // A suggestion wins over the reason. A reason that only repeats the title, such as "filler"
    // under "Filler", leaves the detail empty, and show() then adds no line for it.
    if (mark.suggestion && !mark.suggestion->isEmpty())
        detail = QStringLiteral("Try \u201C") + *mark.suggestion + QStringLiteral("\u201D");
    else if (mark.reason.compare(title, Qt::CaseInsensitive) != 0)
        detail = mark.reason;
    return {title, detail};
}

QColor WritingAidsController::hoverColour(const WritingAidMarkBox &box) const
{
    using C = WritingAidCategory;
    // A colour carried by the box itself overrides the one its category would give.
    if (box.colour)
        return *box.colour;
    switch (box.mark.category) {
    case C::filler:
    case C::hedge:
    case C::redundancy: return m_palette.removable;
    // A palette without a tint for this band falls back to the removable colour.
    case C::longSentence: return m_palette.tint.value(SentenceBand::long_, m_palette.removable);
    case C::veryLongSentence: return m_palette.tint.value(SentenceBand::veryLong, m_palette.removable);
    default: return m_palette.underlineColour(box.mark.category);
    }
}

bool WritingAidsController::isHoverCardVisible() const { return m_hoverCard && m_hoverCard->isVisible(); }

void WritingAidsController::hideHoverCard()
{
    // Forgetting the mark lets the next move over it bring the card up again.
    m_hoveredMark.reset();
    if (m_hoverCard)
        m_hoverCard->hide();
}

// Gives the character actually under the point, or nothing when the point is in empty space, such
// as well past a line's end.
std::optional<qsizetype> WritingAidsController::characterIndex(QPointF viewportPoint) const
{
    if (!m_textView)
        return std::nullopt;
    const EditorLayoutManager *layout = m_textView->layoutManager();
    // The layout works in document coordinates, so the scroll offset is added first.
    const QPointF point = viewportPoint + EditorViewGeometry::scrollOffset(*m_textView);
    const int position = layout->hitTest(point, Qt::FuzzyHit);
    if (position < 0)
        return std::nullopt;
    const qsizetype length = m_textView->text().size();
    // The glyph whose box, grown by a point, holds the point.
    for (const qsizetype glyph : {qsizetype(position), qsizetype(position) - 1}) {
        if (glyph < 0 || glyph >= length)
            continue;
        // Neighbouring boxes overlap after growing, so in the overlap the glyph at the hit
        // position wins over the one before it.
        const QRectF box = layout->boundingRect({glyph, 1}).translated(layout->containerOrigin()).adjusted(-1, -1, 1, 1);
        if (box.contains(point))
            return glyph;
    }
    return std::nullopt;
}

void WritingAidsController::mouseMoved(QPointF viewportPoint)
{
    if (!m_textView) {
        hideHoverCard();
        return;
    }
    if (isActive()) {
        if (const std::optional<qsizetype> index = characterIndex(viewportPoint)) {
            if (const std::optional<WritingAidMarkBox> box = boxAt(*index)) {
                // Moving within one mark neither rebuilds the card nor makes it follow the
                // pointer. The visibility test matters because the card can be gone while the mark
                // is still remembered.
                if (m_hoveredMark == box->mark && isHoverCardVisible())
                    return;
                const QPoint global = m_textView->viewport()->mapToGlobal(viewportPoint.toPoint());
                m_hoverCard->show(hoverPresentation(box->mark), hoverColour(*box), global, m_textView);
                m_hoveredMark = box->mark;
                return;
            }
        }
    }
    hideHoverCard();
}

void WritingAidsController::mouseExited() { hideHoverCard(); }

QList<QAction *> WritingAidsController::menuItems(QPointF viewportPoint, QMenu *menu)
{
    hideHoverCard();
    QList<QAction *> items;
    if (!isActive() || !m_textView)
        return items;
    const std::optional<qsizetype> index = characterIndex(viewportPoint);
    const std::optional<WritingAidMark> found = index ? mark(*index) : std::nullopt;
    if (!found)
        return items;
    return itemsFor(*found, menu);
}

// Finds the mark at the caret for a menu opened without a pointer position. The first match in the
// order of m_marks wins.
QList<QAction *> WritingAidsController::menuItemsAtCaret(QMenu *menu)
{
    hideHoverCard();
    if (!isActive() || !m_textView)
        return {};
    const QString &text = m_textView->text();
    const qsizetype caret = m_textView->selectedRange().location;
    const QSet<QString> ignored = sessionIgnores().value(currentDocumentKey());
    for (const WritingAidMark &m : std::as_const(m_marks)) {
        // Marks that reach past the end of the current text are skipped. The character before the
        // caret counts too: with a mark at 4 of length 3, a caret at 7 still matches through
        // character 6.
        if (m.range.end() > text.size() || !(m.range.contains(caret) || (caret > 0 && m.range.contains(caret - 1))))
            continue;
        if (isIgnoredHere(m, ignored, text))
            continue;
        return itemsFor(m, menu);
    }
    return {};
}

// The actions belong to the given menu. Their handlers copy the mark, because the reference may
// point to a caller's local that is gone when an action fires.
QList<QAction *> WritingAidsController::itemsFor(const WritingAidMark &m, QMenu *menu)
{
    QList<QAction *> items;
    QPointer<WritingAidsController> self(this);
    auto *reason = new QAction(m.reason, menu);
    // The reason is there to be read, as a heading over the choices.
    reason->setEnabled(false);
    items.append(reason);
    auto *here = new QAction(QStringLiteral("Ignore Here"), menu);
    connect(here, &QAction::triggered, this, [self, m] { if (self) self->ignoreHere(m); });
    items.append(here);
    // Ignoring for good works by the mark's key, so sentence marks and marks without a key do not
    // offer it.
    if (!WritingAidCategories::isSentenceLevel(m.category) && !m.key.isEmpty()) {
        auto *always = new QAction(QStringLiteral("Always Ignore \u201C") + m.key + QStringLiteral("\u201D"), menu);
        connect(always, &QAction::triggered, this, [self, m] { if (self) self->alwaysIgnore(m); });
        items.append(always);
    }
    if (m.category != WritingAidCategory::custom) {
        const QString title = m.key == rhythmMarkKey ? QStringLiteral("Turn Off Sentence Rhythm")
                                                     : QStringLiteral("Turn Off ") + WritingAidCategories::title(m.category);
        auto *off = new QAction(title, menu);
        connect(off, &QAction::triggered, this, [self, m] { if (self) self->turnOff(m); });
        items.append(off);
    }
    auto *separator = new QAction(menu);
    separator->setSeparator(true);
    items.append(separator);
    return items;
}

// The ignore is stored per document under a key made from the mark and its sentence's text.
void WritingAidsController::ignoreHere(const WritingAidMark &mark)
{
    if (!m_textView)
        return;
    const QString &text = m_textView->text();
    // The text may have become shorter since the menu was built, and slicing beyond its end is not
    // allowed.
    if (mark.sentenceRange.end() > text.size())
        return;
    sessionIgnores()[currentDocumentKey()].insert(
        ignoreKey(mark, text.sliced(mark.sentenceRange.location, mark.sentenceRange.length)));
    repaintAll();
}

void WritingAidsController::alwaysIgnore(const WritingAidMark &mark)
{
    // An injected defaults store is used when there is one, otherwise the standard one.
    m_settings.alwaysIgnore(mark.key, m_defaults ? *m_defaults : UserDefaults::standard());
    refresh();
}

void WritingAidsController::turnOff(const WritingAidMark &mark)
{
    UserDefaults &defaults = m_defaults ? *m_defaults : UserDefaults::standard();
    // Rhythm has its own settings key, so switching it off must not touch the category the mark
    // happens to carry.
    if (mark.key == rhythmMarkKey)
        defaults.setValue(m_settings.rhythmKey(), false);
    else
        m_settings.set(mark.category, false, defaults);
    refresh();
}
