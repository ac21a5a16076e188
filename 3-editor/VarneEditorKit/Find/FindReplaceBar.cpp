/*
 * Builds the find and replace controls and keeps them in step with a session. Edits, clicks and
 * keys call the session, whose changed signal leads to refresh, which copies the new state into
 * the widgets; the controls hold no search state of their own. The buttons are painted by closures
 * that read the session and palette at paint time, so they need an update after a change, and
 * refresh gives them one. An event filter on the fields and buttons handles the keys they share,
 * and the panel behind them is painted from a cached image.
 */
#include "VarneEditorKit/Find/FindReplaceBar.h"

#include "VarneEditorKit/Find/FindReplaceSession.h"

#include "UIComponents/KeyboardAccess.h"
#include "UIComponents/SymbolImage.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <functional>

namespace {

// Room around the panel for its shadow.
constexpr int barShadowRoom = 12;

QColor faded(QColor colour, double opacity)
{
    colour.setAlphaF(float(colour.alphaF() * opacity));
    return colour;
}

QFont systemFont(double points, QFont::Weight weight = QFont::Normal, bool mono = false)
{
    QFont font = mono ? QFont(QStringLiteral("monospace")) : QFont();
    // The style hint lets Qt choose another fixed-width font where no family has that name.
    if (mono)
        font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// A plain button drawn by its owner; the whole rectangle takes clicks.
class PlainButton : public QAbstractButton
{
public:
    using Painter = std::function<void(QPainter &, const QRect &, const PlainButton &)>;
    PlainButton(const QString &name, QSize size, Painter painter, QWidget *parent)
        : QAbstractButton(parent), m_size(size), m_painter(std::move(painter))
    {
        // The object name is also the key by which button() and refresh() tell the buttons apart.
        setObjectName(name);
        // Every control is reached by Tab; a click leaves the keyboard in the field.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::ArrowCursor);
    }
    QSize sizeHint() const override { return m_size; }
    void setHint(QSize size)
    {
        m_size = size;
        updateGeometry();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The painter closure runs first so that the focus ring lies on top of what it draws.
        m_painter(painter, rect(), *this);
        if (hasFocus())
            OrvelKit::drawFocusRing(painter, QRectF(rect()), 4, this);
    }

private:
    QSize m_size;
    Painter m_painter;
};

void drawSymbol(QPainter &painter, const QRect &rect, const QString &symbol, double points, const QColor &colour,
                double dpr)
{
    // SymbolImage keeps each drawn symbol, so a repaint under the typing draws none again.
    const QPixmap pixmap = SymbolImage::pixmap(symbol, points, colour, dpr);
    if (pixmap.isNull())
        return;
    // The pixmap is measured in device pixels and the rectangle in logical units: at a ratio of 2,
    // a pixmap 20 pixels wide takes up 10 units.
    const QSizeF size = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    painter.drawPixmap(QPointF(rect.center().x() + 0.5 - size.width() / 2, rect.center().y() + 0.5 - size.height() / 2),
                       pixmap);
}

} // namespace

// Builds the rows from left to right, then sets the tab order, then connects the session. The
// session may be null: the closures and handlers test for it when they run, not here.
FindReplaceBar::FindReplaceBar(FindReplaceSession *session, const Palette &palette, Chrome chrome, QWidget *parent)
    : QWidget(parent), m_session(session), m_palette(palette), m_chrome(chrome)
{
    setObjectName(QStringLiteral("FindReplaceBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    const bool card = chrome == Chrome::card;

    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(6);
    stack->setContentsMargins(chromePadding());

    auto *findRow = new QHBoxLayout;
    findRow->setSpacing(6);
    findRow->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(findRow);

    // Buttons have to go through here: the list is what refresh() and button() search, and the
    // filter is what gives a button Escape and typing that carries on in the find field.
    auto add = [&](PlainButton *button, QHBoxLayout *row) {
        m_buttons.append(button);
        button->installEventFilter(this);
        row->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };

    // 1. Disclosure of the replace row.
    add(new PlainButton(QStringLiteral("disclosure"), {12, 16},
                        [this](QPainter &p, const QRect &r, const PlainButton &b) {
                            const bool shown = m_session && m_session->showsReplace();
                            drawSymbol(p, r, shown ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 9,
                                       m_palette.secondary, b.devicePixelRatioF());
                        },
                        this),
        findRow);
    // The disclosure button was just appended, so it is the last one in the list.
    connect(m_buttons.last(), &QAbstractButton::clicked, this, [this] {
        if (m_session)
            m_session->setShowsReplace(!m_session->showsReplace());
    });

    // 2. Magnifying glass.
    m_glass = new QLabel(this);
    m_glass->setFixedSize(card ? 12 : 14, 16);
    findRow->addWidget(m_glass, 0, Qt::AlignVCenter);

    // 3. The find field.
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("findField"));
    m_find->setPlaceholderText(tr("Find"));
    m_find->setFrame(false);
    m_find->setFont(systemFont(card ? 12 : 13));
    m_find->setFixedWidth(card ? 170 : 150);
    m_find->installEventFilter(this);
    findRow->addWidget(m_find, 0, Qt::AlignVCenter);
    // textEdited reports only edits by the user. The setText in refresh() does not emit it, so a
    // query coming from the session is not sent back to it.
    connect(m_find, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_session)
            m_session->setQuery(text);
    });
    connect(m_find, &QLineEdit::returnPressed, this, [this] {
        if (m_session)
            m_session->next();
    });

    // 4-7. The option toggles.
    struct Toggle {
        // A toggle shows either a text label or a symbol; the painter below uses the symbol when
        // it is not empty.
        QString name, label, symbol, help;
        // These two take the session as an argument, so the table holds no pointer to it and the
        // caller makes the null test.
        std::function<bool(const FindReplaceSession &)> isOn;
        std::function<void(FindReplaceSession &)> flip;
    };
    const QList<Toggle> toggles = {
        {QStringLiteral("matchCase"), QStringLiteral("Aa"), {}, QStringLiteral("Match Case"),
         [](const FindReplaceSession &s) { return s.options().matchCase; },
         [](FindReplaceSession &s) {
             // The options are copied, changed in one field and handed back whole, so that the
             // other options keep their values.
             FindOptions o = s.options();
             o.matchCase = !o.matchCase;
             s.setOptions(o);
         }},
        {QStringLiteral("wholeWord"), QStringLiteral("W"), {}, QStringLiteral("Whole Word"),
         [](const FindReplaceSession &s) { return s.options().wholeWord; },
         [](FindReplaceSession &s) {
             FindOptions o = s.options();
             o.wholeWord = !o.wholeWord;
             s.setOptions(o);
         }},
        {QStringLiteral("regex"), QStringLiteral(".*"), {}, QStringLiteral("Regular Expression"),
         [](const FindReplaceSession &s) { return s.options().regex; },
         [](FindReplaceSession &s) {
             FindOptions o = s.options();
             o.regex = !o.regex;
             s.setOptions(o);
         }},
        {QStringLiteral("inSelection"), {}, QStringLiteral("text.viewfinder"), QStringLiteral("In Selection"),
         [](const FindReplaceSession &s) { return s.inSelection(); },
         [](FindReplaceSession &s) { s.setInSelection(!s.inSelection()); }},
    };
    for (const Toggle &toggle : toggles) {
        const QFontMetrics metrics(systemFont(10.5, QFont::DemiBold, true));
        // A label that measures 10 would give 16 and is raised to 18, while one of 19 gives 25.
        // The symbol toggle has an empty label and so gets 18.
        const int width = std::max(18, metrics.horizontalAdvance(toggle.label) + 6);
        // The closure copies the toggle, because the table is a local of this constructor and the
        // button is painted long after it has ended.
        auto *button = add(new PlainButton(toggle.name, {width, 16},
                                           [this, toggle](QPainter &p, const QRect &r, const PlainButton &b) {
                                               // The state is read from the session at each paint,
                                               // and without a session the toggle is drawn as off.
                                               const bool on = m_session && toggle.isOn(*m_session);
                                               if (on) {
                                                   p.setPen(Qt::NoPen);
                                                   p.setBrush(faded(m_palette.accent, 0.22));
                                                   p.drawRoundedRect(QRectF(r), 4, 4);
                                               }
                                               const QColor colour = on ? m_palette.ink : m_palette.secondary;
                                               if (!toggle.symbol.isEmpty()) {
                                                   drawSymbol(p, r, toggle.symbol, 10, colour, b.devicePixelRatioF());
                                                   return;
                                               }
                                               p.setFont(systemFont(10.5, QFont::DemiBold, true));
                                               p.setPen(colour);
                                               p.drawText(r, Qt::AlignCenter, toggle.label);
                                           },
                                           this),
                           findRow);
        // The label is only painted and never set as the button's text, so assistive tools need
        // the name given here.
        button->setToolTip(toggle.help);
        button->setAccessibleName(toggle.help);
        connect(button, &QAbstractButton::clicked, this, [this, toggle] {
            if (m_session)
                toggle.flip(*m_session);
        });
    }

    // 8. The summary.
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setFont(systemFont(card ? 10.5 : 11));
    // The minimum width keeps the buttons after the summary from moving while its text is narrower
    // than this.
    m_summary->setMinimumWidth(card ? 52 : 44);
    m_summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    findRow->addWidget(m_summary, 0, Qt::AlignVCenter);

    // 9, 10. Previous and next.
    for (const auto &[name, symbol, label] :
         {std::tuple{QStringLiteral("previous"), QStringLiteral("chevron.up"), QStringLiteral("Previous match")},
          std::tuple{QStringLiteral("next"), QStringLiteral("chevron.down"), QStringLiteral("Next match")}}) {
        const QSize size = card ? QSize(12, 16) : QSize(30, 28);
        auto *button = add(new PlainButton(name, size,
                                           [this, symbol](QPainter &p, const QRect &r, const PlainButton &b) {
                                               // With no matches the arrows are drawn in the
                                               // secondary colour; refresh() disables them under
                                               // the same condition.
                                               const bool any = m_session && !m_session->matches().isEmpty();
                                               drawSymbol(p, r, symbol, m_chrome == Chrome::card ? 10 : 12,
                                                          any ? m_palette.ink : m_palette.secondary,
                                                          b.devicePixelRatioF());
                                           },
                                           this),
                           findRow);
        button->setAccessibleName(label);
        // Decided once from the name, so the click handler captures a plain flag.
        const bool forward = name == u"next";
        connect(button, &QAbstractButton::clicked, this, [this, forward] {
            if (!m_session)
                return;
            forward ? m_session->next() : m_session->previous();
        });
    }

    // 11. Close.
    const QString done = tr("Done");
    // The capsule shows a word instead of a cross, so its width follows the translated text, with
    // 10 to spare on each side.
    const QSize closeSize =
        card ? QSize(12, 16) : QSize(QFontMetrics(systemFont(12, QFont::Medium)).horizontalAdvance(done) + 20, 22);
    auto *close = add(new PlainButton(QStringLiteral("close"), closeSize,
                                      [this, done](QPainter &p, const QRect &r, const PlainButton &b) {
                                          if (m_chrome == Chrome::card) {
                                              drawSymbol(p, r, QStringLiteral("xmark"), 10, m_palette.secondary,
                                                         b.devicePixelRatioF());
                                              return;
                                          }
                                          p.setPen(Qt::NoPen);
                                          p.setBrush(faded(m_palette.ink, 0.06));
                                          p.drawRoundedRect(QRectF(r), r.height() / 2.0, r.height() / 2.0);
                                          p.setFont(systemFont(12, QFont::Medium));
                                          p.setPen(m_palette.ink);
                                          p.drawText(r, Qt::AlignCenter, done);
                                      },
                                      this),
                      findRow);
    close->setToolTip(tr("Close (Escape)"));
    close->setAccessibleName(tr("Close Find"));
    // Closing only tells the session. The widget around the bar hides when the session reports
    // that it no longer shows.
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_session)
            m_session->hide();
    });

    // The replace row.
    m_replaceRow = new QWidget(this);
    m_replaceRow->setObjectName(QStringLiteral("replaceRow"));
    auto *replaceRow = new QHBoxLayout(m_replaceRow);
    replaceRow->setContentsMargins(0, 0, 0, 0);
    replaceRow->setSpacing(6);
    replaceRow->addSpacing(31);
    m_replace = new QLineEdit(m_replaceRow);
    m_replace->setObjectName(QStringLiteral("replaceField"));
    m_replace->setPlaceholderText(tr("Replace"));
    m_replace->setFrame(false);
    m_replace->setFont(systemFont(12));
    m_replace->setFixedWidth(170);
    m_replace->installEventFilter(this);
    replaceRow->addWidget(m_replace);
    connect(m_replace, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_session)
            m_session->setReplacement(text);
    });
    // Return with both Ctrl and Alt does not get here: eventFilter() consumes it first and
    // replaces all matches.
    connect(m_replace, &QLineEdit::returnPressed, this, [this] {
        if (m_session)
            m_session->replace();
    });
    // The titles double as object names, and refresh() and the tab order below look for exactly
    // "Replace" and "All". Changing or translating a title here would break those lookups.
    for (const auto &[title, help] :
         {std::pair{QStringLiteral("Replace"), QStringLiteral("Replace this match and find the next")},
          std::pair{QStringLiteral("All"), QStringLiteral("Replace all matches, as one Undo")}}) {
        const QSize size(QFontMetrics(systemFont(11)).horizontalAdvance(title) + 14, 19);
        auto *button = add(new PlainButton(title, size,
                                           [this, title](QPainter &p, const QRect &r, const PlainButton &) {
                                               // Asked again at each paint, so the look follows the
                                               // same rule as the enabled state set in refresh().
                                               const bool can = canReplace();
                                               p.setPen(QPen(faded(m_palette.ink, can ? 0.25 : 0.12), 0.5));
                                               p.setBrush(Qt::NoBrush);
                                               // The pen is 0.5 wide and centred on its path, so an
                                               // inset of 0.25 keeps the whole stroke inside the
                                               // button.
                                               p.drawRoundedRect(QRectF(r).adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
                                               p.setFont(systemFont(11));
                                               p.setPen(can ? m_palette.ink : m_palette.secondary);
                                               p.drawText(r, Qt::AlignCenter, title);
                                           },
                                           m_replaceRow),
                           replaceRow);
        button->setToolTip(help);
        const bool all = title == u"All";
        connect(button, &QAbstractButton::clicked, this, [this, all] {
            if (!m_session)
                return;
            all ? m_session->replaceAll() : m_session->replace();
        });
    }
    // Takes up the spare width at the right, so that the replace controls stay together at the
    // left.
    replaceRow->addStretch(1);
    stack->addWidget(m_replaceRow);
    // Tab goes from the find field to the replace field and its buttons, then on to the options.
    QWidget *previous = m_find;
    for (QWidget *next : {static_cast<QWidget *>(m_replace), m_replaceRow->findChild<QWidget *>(QStringLiteral("Replace")),
                          m_replaceRow->findChild<QWidget *>(QStringLiteral("All"))}) {
        // A button that was not found is left out, and the chain goes on from the last widget that
        // was.
        if (next) {
            setTabOrder(previous, next);
            previous = next;
        }
    }

    if (session) {
        connect(session, &FindReplaceSession::changed, this, &FindReplaceBar::refresh);
        connect(session, &FindReplaceSession::focusRequested, this, &FindReplaceBar::focusFind);
    }
    // The signals only announce later changes; this call brings in a query or options the session
    // already holds. It comes last because refresh() touches widgets from both rows.
    refresh();
}

// Margins from the widget's edge to the controls, shadow room included: 23 at the sides and 19
// above and below for the card. The capsule has 24 left, 18 right and 16 above and below, or 20
// while the replace row shows, so refresh() has to apply them again. FindBarHost takes off the
// same 12 when it places the bar, so the two constants have to stay equal.
QMargins FindReplaceBar::chromePadding() const
{
    if (m_chrome == Chrome::card)
        return {barShadowRoom + 11, barShadowRoom + 7, barShadowRoom + 11, barShadowRoom + 7};
    const int vertical = m_session && m_session->showsReplace() ? 8 : 4;
    return {barShadowRoom + 12, barShadowRoom + vertical, barShadowRoom + 6, barShadowRoom + vertical};
}

void FindReplaceBar::setPalette(const Palette &palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    // The snapshot holds no colours, so without this reset refresh() would find nothing changed
    // and return before applying the new ones.
    m_shown.reset();
    refresh();
}

// Replacing needs the session's own canReplace, at least one match and a valid pattern. This
// governs the two buttons; Return and Ctrl+Alt+Return in the fields go to the session without
// asking here.
bool FindReplaceBar::canReplace() const
{
    return m_session && m_session->canReplace && !m_session->matches().isEmpty() && !m_session->isInvalidPattern();
}

// The names are compared exactly, case included: "Replace" finds the button, while "replace" gives
// null.
QAbstractButton *FindReplaceBar::button(const QString &name) const
{
    for (QAbstractButton *b : m_buttons) {
        if (b->objectName() == name)
            return b;
    }
    return nullptr;
}

// Takes a snapshot of what the bar shows and stops if it equals the last one, so that a change
// signal with nothing new for the bar costs no layout or repaint.
void FindReplaceBar::refresh()
{
    if (!m_session)
        return;
    // Whatever the button painters read from the session has to be represented here, or a change
    // in it would leave them with an old picture. The pixel ratio is included because the
    // magnifying glass is rendered for it.
    const Shown shown{m_session->query(),         m_session->replacement(),  m_session->summary(),
                      m_session->isInvalidPattern(), !m_session->matches().isEmpty(), canReplace(),
                      m_session->showsReplace(),   m_session->options(),      m_session->inSelection(),
                      devicePixelRatioF()};
    if (shown == m_shown)
        return;
    m_shown = shown;
    // setText moves the cursor to the end and clears the undo history. Skipping it when the texts
    // agree lets the user go on typing in the middle of the query.
    if (m_find->text() != m_session->query())
        m_find->setText(m_session->query());
    if (m_replace->text() != m_session->replacement())
        m_replace->setText(m_session->replacement());
    auto textColours = [](QLineEdit *field, const QColor &text, const QColor &placeholder) {
        QPalette colours = field->palette();
        colours.setColor(QPalette::Text, text);
        colours.setColor(QPalette::PlaceholderText, placeholder);
        // A transparent base lets the painted panel show through the field.
        colours.setColor(QPalette::Base, Qt::transparent);
        // Setting a palette sends a change event and repaints, so an equal one is left alone.
        if (colours != field->palette())
            field->setPalette(colours);
    };
    // An invalid pattern dims the query here and turns the summary to the accent colour below.
    textColours(m_find, m_session->isInvalidPattern() ? m_palette.secondary : m_palette.ink, m_palette.secondary);
    textColours(m_replace, m_palette.ink, m_palette.secondary);
    const QString summary = m_session->summary();
    m_summary->setText(summary);
    // An empty label would give a screen reader nothing to say, so the accessible name has a text
    // of its own.
    m_summary->setAccessibleName(summary.isEmpty() ? QStringLiteral("No search") : summary);
    QPalette summaryColours = m_summary->palette();
    summaryColours.setColor(QPalette::WindowText, m_session->isInvalidPattern() ? m_palette.accent : m_palette.secondary);
    m_summary->setPalette(summaryColours);
    m_glass->setPixmap(SymbolImage::pixmap(QStringLiteral("magnifyingglass"), m_chrome == Chrome::card ? 11 : 13,
                                           m_palette.secondary, devicePixelRatioF()));

    const bool any = !m_session->matches().isEmpty();
    // Buttons not named here, the toggles and close, stay enabled whatever the matches.
    for (QAbstractButton *b : m_buttons) {
        const QString name = b->objectName();
        if (name == u"previous" || name == u"next")
            b->setEnabled(any);
        else if (name == u"Replace" || name == u"All")
            b->setEnabled(canReplace());
        else if (name == u"disclosure") {
            // The label says what the next click will do, so it is the opposite of the present
            // state.
            const QString label = m_session->showsReplace() ? tr("Hide Replace") : tr("Show Replace");
            b->setToolTip(label);
            b->setAccessibleName(label);
        }
        // The painters read the session directly, and Qt cannot know that their picture has
        // changed; a toggle, for one, alters no property of its button.
        b->update();
    }
    // The row's visibility and the margins both count towards the size hint, so they are set
    // before adjustSize() reads it.
    m_replaceRow->setVisible(m_session->showsReplace());
    layout()->setContentsMargins(chromePadding());
    adjustSize();
    update();
}

void FindReplaceBar::focusFind()
{
    m_find->setFocus(Qt::OtherFocusReason);
    // With the old query selected, the first key typed replaces it.
    m_find->selectAll();
}

// Runs when the bar becomes visible, also when it does so because its host is shown, so opening
// the bar puts the keyboard in the find field.
void FindReplaceBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    focusFind();
}

// Sees events before the fields and buttons do; returning true keeps the key from them. Escape is
// tested first because it applies to fields and buttons alike.
bool FindReplaceBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Escape closes the bar from any of its controls.
    if (key->key() == Qt::Key_Escape) {
        if (m_session)
            m_session->hide();
        return true;
    }
    if (watched == m_find || watched == m_replace) {
        // Ctrl+Alt+Return replaces every match, as the All button does.
        const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
        // Masking the modifiers lets others be present as well. Enter on the number pad needs
        // this, as it carries the keypad modifier.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & both) == both) {
            if (m_session)
                m_session->replaceAll();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    // A button has the keyboard: what is typed goes on at the end of the find field rather than
    // nowhere (Space and Return stay the button's).
    const QString text = key->text();
    // Shift is not counted as a command key, so capitals are passed on to the field.
    const bool commandKey = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Tab and Return carry control characters, which isPrint() rejects, so they fall through to
    // the button along with Space.
    if (!commandKey && !text.isEmpty() && text.front().isPrint() && text.front() != u' ') {
        // With "ab" in the field and a button focused, typing c gives "abc". Clearing the
        // selection matters: the key would otherwise replace the selected text.
        m_find->setFocus(Qt::OtherFocusReason);
        m_find->deselect();
        m_find->end(false);
        // The event is built anew and sent straight to the field, and sendEvent returns only once
        // it is handled, so a local object will do. It passes through this filter again, but with
        // the find field as the watched object, and so takes the branch above instead of coming
        // back here.
        QKeyEvent typed(QEvent::KeyPress, key->key(), key->modifiers(), text, key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(m_find, &typed);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The shared helper has the first say over Tab; QWidget's own order applies only when it returns
// false.
bool FindReplaceBar::focusNextPrevChild(bool next)
{
    return OrvelKit::cycleFocus(this, next) || QWidget::focusNextPrevChild(next);
}

void FindReplaceBar::paintEvent(QPaintEvent *)
{
    // The panel and its shadow are drawn once per size and palette: the text under the bar
    // repaints on every key, and the bar over it with it.
    const double ratio = devicePixelRatioF();
    // The cached image is measured in device pixels: a bar of 300 by 50 at a ratio of 1.5 needs
    // 450 by 75.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    const QColor ink = m_palette.ink;
    const QColor page = m_palette.page;
    if (m_chromeImage.size() != pixels || m_chromeImage.devicePixelRatio() != ratio || m_chromeInk != ink
        || m_chromePage != page) {
        m_chromeImage = QPixmap(pixels);
        // Set before the painter opens, so that the drawing below can use the widget's logical
        // coordinates.
        m_chromeImage.setDevicePixelRatio(ratio);
        m_chromeImage.fill(Qt::transparent);
        m_chromeInk = ink;
        m_chromePage = page;
        QPainter painter(&m_chromeImage);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const bool card = m_chrome == Chrome::card;
        const QRectF panel = QRectF(rect()).adjusted(barShadowRoom, barShadowRoom, -barShadowRoom, -barShadowRoom);
        const double radius = card ? 9 : 18;
        // A soft shadow, 4 (card) or 6 points down, built from fading rings.
        const double drop = card ? 4 : 6;
        const double opacity = card ? 0.18 : 0.14;
        // The rings are filled from the largest inwards and overlap, so the shadow darkens towards
        // the panel. The largest reaches 12 * 0.5 = 6 beyond the panel, and with the drop 10
        // (card) or 12 below it, which just fits the shadow room.
        for (int i = barShadowRoom; i >= 1; --i) {
            QPainterPath ring;
            ring.addRoundedRect(panel.adjusted(-i * 0.5, -i * 0.5 + drop, i * 0.5, i * 0.5 + drop),
                                radius + i * 0.5, radius + i * 0.5);
            // For the card, i = 1 gives 255 * 0.18 / 12 * 12/13 = 3.53, cut to an alpha of 3, and
            // i = 9 gives 1.18, cut to 1.
            painter.fillPath(ring,
                             QColor(0, 0, 0, int(255 * opacity / barShadowRoom * (1.0 - double(i) / (barShadowRoom + 1)))));
        }
        QPainterPath shape;
        shape.addRoundedRect(panel, radius, radius);
        // Filled after the rings, since they extend under the panel as well as around it.
        painter.fillPath(shape, page);
        painter.setPen(QPen(faded(ink, card ? 0.16 : 0.1), 0.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(panel.adjusted(0.25, 0.25, -0.25, -0.25), radius, radius);
    }
    // The painter on the image ended with the block above, so the image is complete before it is
    // drawn here.
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_chromeImage);
}
