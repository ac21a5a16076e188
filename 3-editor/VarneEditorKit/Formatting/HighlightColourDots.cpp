/*
 * Offers highlight colours in two forms: a row of dots, shown in a popup, and a pair of
 * context-menu items. For the popup, show() reads the highlight state of the selection, builds the
 * row and closes the popup before handing the choice to the callback. The menu items read the
 * state at the clicked position and may move the editor's caret before their callback runs. The
 * open popup is held in one guarded pointer that show(), open() and the pick handler share. The
 * edit itself is left to the callbacks.
 */
#include "VarneEditorKit/Formatting/HighlightColourDots.h"

#include "VarneEditorKit/TextView/EditorTextEdit.h"
#include "VarneEditorKit/Formatting/HighlightColourEditing.h"

#include "Themes/PlatformFonts.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPushButton>

namespace {

// One round swatch. Its checked state only decides whether the ring is drawn and is set once, in
// the constructor.
class ColourDot : public QAbstractButton
{
public:
    ColourDot(const QColor &colour, bool selected, const QString &title, QWidget *parent)
        : QAbstractButton(parent), m_colour(colour)
    {
        setFixedSize(24, 24);
        setToolTip(title);
        setAccessibleName(title);
        setCheckable(true);
        setChecked(selected);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Left empty so that a click emits clicked() without toggling the check; otherwise the ring
    // would appear or vanish before any edit took place.
    void nextCheckState() override {}
    // Only the circle of radius 12 around the centre reacts: a click at (2, 2) lies about 14 away
    // and misses.
    bool hitButton(const QPoint &pos) const override
    {
        return QLineF(pos, QPointF(12, 12)).length() <= 12;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF dot(3, 3, 18, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(dot);
        painter.setPen(QPen(QColor(0, 0, 0, int(255 * 0.15)), 0.5));
        painter.setBrush(Qt::NoBrush);
        // Insetting by half the 0.5 pen width keeps the rim inside the dot's edge.
        painter.drawEllipse(dot.adjusted(0.25, 0.25, -0.25, -0.25));
        if (isChecked()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            // The 2-point pen reaches from radius 10 to 12, which fills the widget to its edge and
            // leaves a 1-point gap around the dot of radius 9.
            painter.drawEllipse(QRectF(1, 1, 22, 22));
        }
    }

private:
    QColor m_colour;
};

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedHeight(16);
    return line;
}

// Returned by reference so callers can also assign it. It becomes null when the popup is
// destroyed, so a popup closed by a click elsewhere leaves no dangling pointer.
QPointer<QWidget> &openPopover()
{
    static QPointer<QWidget> popover;
    return popover;
}

} // namespace

HighlightColourDots::HighlightColourDots(std::optional<HighlightPick> current, bool canRemove,
                                         std::function<void(const HighlightPick &)> pick, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    const QColor accent = palette().color(QPalette::Highlight);
    // Without a current pick no dot is ringed. Each dot keeps its own copy of the callback and of
    // its choice.
    const auto add = [&](const HighlightPick &choice, const QColor &colour, const QString &title) {
        auto *dot = new ColourDot(colour, current && *current == choice, title, this);
        connect(dot, &QAbstractButton::clicked, this, [pick, choice] {
            if (pick)
                pick(choice);
        });
        row->addWidget(dot, 0, Qt::AlignVCenter);
    };
    // The default is a pick that carries no colour; the stored default only supplies the swatch
    // and title shown for it.
    add(HighlightPick::colour(std::nullopt), HighlightColourEditing::swatchColour(HighlightColour::current(), accent),
        HighlightColourEditing::defaultTitle());
    row->addWidget(divider(this), 0, Qt::AlignVCenter);
    for (const HighlightColour colour : HighlightColourEditing::named())
        add(HighlightPick::colour(colour), HighlightColourEditing::swatchColour(colour, accent), colour.label());
    row->addWidget(divider(this), 0, Qt::AlignVCenter);
    auto *remove = new QPushButton(tr("Remove"), this);
    remove->setFlat(true);
    remove->setFont(PlatformFonts::systemFont(12));
    remove->setToolTip(tr("Remove Highlight"));
    remove->setEnabled(canRemove);
    connect(remove, &QPushButton::clicked, this, [pick] {
        if (pick)
            pick(HighlightPick::remove());
    });
    row->addWidget(remove, 0, Qt::AlignVCenter);
}

// Depends on the constructor creating the buttons in display order. The dividers are frames, not
// buttons, and so drop out.
QList<QAbstractButton *> HighlightColourDots::buttons() const
{
    return findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
}

namespace HighlightColourPopover {

QWidget *open()
{
    return openPopover();
}

// The state is computed once from the given text and selection, so the row does not follow later
// edits while it is open.
QWidget *show(QWidget *view, const QString &text, TextRange selection, std::function<void(const HighlightPick &)> pick)
{
    if (openPopover())
        openPopover()->close();
    const HighlightColourCommand::State state = HighlightColourCommand::state(selection, text);
    auto *popover = new QWidget(view, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setPalette(view->palette());
    auto *layout = new QHBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HighlightColourDots(state.pick(), state.kind != HighlightColourCommand::State::Kind::none,
                                              [pick](const HighlightPick &choice) {
                                                  // Deletion on close is deferred, so the pointer
                                                  // would still be set here; clearing it by hand makes
                                                  // open() return null while the callback runs.
                                                  if (openPopover())
                                                      openPopover()->close();
                                                  openPopover() = nullptr;
                                                  if (pick)
                                                      pick(choice);
                                              },
                                              popover));
    openPopover() = popover;
    popover->adjustSize();
    const QPoint below = view->mapToGlobal(QPoint(view->width() / 2, view->height()));
    popover->move(below.x() - popover->width() / 2, below.y() + 4);
    popover->show();
    return popover;
}

} // namespace HighlightColourPopover

namespace EditorContextMenu {

// The submenu and the remove action are created with `parent` as their owner, but they are only
// returned, not added to it; placing them is up to the caller.
QList<QAction *> highlightItems(const QString &text, qsizetype location, QTextEdit *textView,
                                std::function<void(const HighlightPick &)> apply, QMenu *parent)
{
    location = std::clamp<qsizetype>(location, 0, text.size());
    auto *editor = qobject_cast<EditorTextEdit *>(textView);
    // The selection is noted while the menu is being built, and the handlers compare against this
    // value, not the selection at the time of the choice.
    const TextRange noted = editor ? editor->selectedRange() : TextRange{location, 0};
    const HighlightColourCommand::State state = HighlightColourCommand::state({location, 0}, text);
    if (state.kind == HighlightColourCommand::State::Kind::none)
        return {};
    QPointer<EditorTextEdit> target = editor;
    // Builds a handler that owns copies of the text, location and pick, since it runs after this
    // function has returned. With two highlights, a selection in the first and a click in the
    // second differ, so the caret moves to the click; a selection within the clicked highlight
    // stays as it is. The move must precede `apply`, which receives only the pick and no position.
    const auto choose = [=](const HighlightPick &pick) {
        return [=] {
            // Act on the highlight that was right-clicked, keeping a selection inside it.
            if (target && HighlightColourCommand::highlight(noted, text) != HighlightColourCommand::highlight({location, 0}, text))
                target->setSelectedRange({location, 0});
            if (apply)
                apply(pick);
        };
    };
    const QColor accent = parent->palette().color(QPalette::Highlight);
    auto *submenu = new QMenu(QObject::tr("Highlight Colour"), parent);
    const auto entry = [&](const QString &title, HighlightColour dotColour, const HighlightPick &pick, bool checked) {
        QAction *action = submenu->addAction(QIcon(HighlightColourEditing::menuDot(dotColour, accent)), title);
        action->setCheckable(true);
        action->setChecked(checked);
        QObject::connect(action, &QAction::triggered, submenu, choose(pick));
    };
    // Checked only for a highlight without a colour of its own; one that names a colour is checked
    // in the loop below, even if that colour equals the default.
    entry(HighlightColourEditing::defaultTitle(), HighlightColour::current(), HighlightPick::colour(std::nullopt),
          state.kind == HighlightColourCommand::State::Kind::plain);
    submenu->addSeparator();
    for (const HighlightColour colour : HighlightColourEditing::named())
        entry(colour.label(), colour, HighlightPick::colour(colour),
              state.kind == HighlightColourCommand::State::Kind::coloured && state.colourValue == colour);
    auto *remove = new QAction(QObject::tr("Remove Highlight"), parent);
    QObject::connect(remove, &QAction::triggered, parent, choose(HighlightPick::remove()));
    return {submenu->menuAction(), remove};
}

} // namespace EditorContextMenu
