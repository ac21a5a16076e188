/*
 * Shows a strip of formatting controls for a text view and keeps their state in step with the
 * selection. items() is the shared source for the button row and the actions menu, and a choice
 * from either goes through apply() to the view that target() returns. In the other direction, the
 * view reports changes to reportSoon, which reads the block and inline formats once per event loop
 * turn and passes them to setFormatting. The controls carry the theme's colours from their
 * creation, so a new theme rebuilds them and restores the stored state.
 */
#include "Tolm/TolmFormatBar.h"

#include "Tolm/TolmFormatActions.h"
#include "Tolm/TolmTextView.h"

#include "VarneEditorKit/AdaptiveFormattingRow.h"
#include "VarneEditorKit/FormattingBarButton.h"
#include "VarneEditorKit/FormattingBarHint.h"
#include "VarneEditorKit/FormattingCapsule.h"
#include "VarneEditorKit/ParagraphStylePicker.h"

#include "UIComponents/SymbolImage.h"

#include <QDate>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>
#include <QTimer>

namespace {

// NativeText gives the form the platform shows to users, such as "Ctrl+B", for use in hints.
QString keys(QKeyCombination combination)
{
    return QKeySequence(combination).toString(QKeySequence::NativeText);
}

TolmFormatBar::Item inlineItem(const InlineMark &mark, const char16_t *symbol, const char16_t *title, QString shortcut)
{
    return {TolmFormatBar::Item::Kind::inlineMark, mark, std::nullopt, QString::fromUtf16(symbol),
            QString::fromUtf16(title), std::move(shortcut)};
}

TolmFormatBar::Item blockItem(BlockFormat format)
{
    return {TolmFormatBar::Item::Kind::block, std::nullopt, format, format.symbol(), format.title(), {}};
}

} // namespace

// Becomes the object name of the button, by which button() finds it again. It has to be unique
// among the items, or refreshControls would update the wrong one.
QString TolmFormatBar::Item::id() const
{
    switch (kind) {
    case Kind::inlineMark:
        return QStringLiteral("inline-") + title;
    case Kind::block:
        return QStringLiteral("block-") + format->rawValue();
    case Kind::link:
        return QStringLiteral("link");
    }
    return {};
}

// Joins title and shortcut with a space, as in "Bold Ctrl+B"; an item without a shortcut shows its
// title alone.
QString TolmFormatBar::Item::help() const
{
    return shortcut.isEmpty() ? title : title + u' ' + shortcut;
}

// expandedRow leaves a gap wherever this number changes from one item to the next, so items of one
// group must stand together in items().
int TolmFormatBar::Item::group() const
{
    switch (kind) {
    case Kind::inlineMark:
        return 0;
    case Kind::link:
        return 1;
    case Kind::block:
        if (*format == BlockFormat::heading1 || *format == BlockFormat::heading2 || *format == BlockFormat::heading3)
            return 2;
        if (*format == BlockFormat::bulletList || *format == BlockFormat::numberedList || *format == BlockFormat::task)
            return 3;
        return 4;
    }
    return 4;
}

// The order here is the order on screen. The heading2 entry marks the place of the paragraph style
// picker in the row and is skipped in the actions menu.
QList<TolmFormatBar::Item> TolmFormatBar::items()
{
    return {
        inlineItem(InlineMark::bold, u"bold", u"Bold", keys(Qt::CTRL | Qt::Key_B)),
        inlineItem(InlineMark::italic, u"italic", u"Italic", keys(Qt::CTRL | Qt::Key_I)),
        inlineItem(InlineMark::strikethrough, u"strikethrough", u"Strikethrough", {}),
        inlineItem(InlineMark::code, u"chevron.left.forwardslash.chevron.right", u"Inline Code", {}),
        {Item::Kind::link, std::nullopt, std::nullopt, QStringLiteral("link"), QStringLiteral("Link"),
         keys(Qt::CTRL | Qt::Key_K)},
        blockItem(BlockFormat::heading2),
        blockItem(BlockFormat::bulletList),
        blockItem(BlockFormat::numberedList),
        blockItem(BlockFormat::task),
        blockItem(BlockFormat::quote),
        blockItem(BlockFormat::codeBlock),
        blockItem(BlockFormat::table),
    };
}

QString TolmFormatBar::hintText()
{
    return tr("%1 hides this bar").arg(keys(Qt::CTRL | Qt::ALT | Qt::Key_B));
}

TolmFormatBar::TolmFormatBar(TolmTheme theme, QWidget *parent) : QWidget(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("formatBar"));
    // The layout has to exist before rebuild(), which adds the capsule to it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFixedHeight(stripHeight);
    rebuild();
    formattingBarHint(this, hintText());
}

// The slot must already have a layout. It becomes the bar's parent and so owns it.
TolmFormatBar *TolmFormatBar::place(QWidget *slot, TolmTextView &view, TolmTheme theme)
{
    auto *bar = new TolmFormatBar(theme, slot);
    slot->layout()->addWidget(bar);
    QPointer<TolmTextView> editor = &view;
    // Gives the view only while it is the focus widget of its window, so the controls do nothing
    // when another field there has the focus. The window remembers its focus widget while
    // inactive, so that alone doesn't cut the bar off.
    bar->target = [editor]() -> TolmTextView * {
        return editor && editor->window()->focusWidget() == editor ? editor.data() : nullptr;
    };
    QPointer<TolmFormatBar> self = bar;
    // The callback already in place is captured first and called before this one, so earlier
    // listeners keep getting their reports.
    view.reportToFormattingState = [previous = view.reportToFormattingState, self](TolmTextView &reporter) {
        if (previous)
            previous(reporter);
        if (self)
            self->reportSoon(reporter);
    };
    // Reads the state once now; otherwise the controls would show nothing until the view first
    // reports.
    bar->reportSoon(view);
    return bar;
}

void TolmFormatBar::setTheme(TolmTheme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    rebuild();
}

// Replaces the capsule with all its controls. The order matters: the old capsule and the lists of
// its controls go first, then the new one is built, and only then can the stored state be put on
// it.
void TolmFormatBar::rebuild()
{
    if (m_capsule)
        delete m_capsule;
    // Emptied because expandedRow and stylePicker append to these lists whenever they build
    // controls.
    m_buttons.clear();
    m_pickers.clear();
    const OrvelWritingPalette colours = m_theme.palette();
    QPalette palette = m_theme.windowPalette();
    setPalette(palette);
    m_capsule = new FormattingCapsule([this] {
        // The row gets functions instead of finished widgets and menus, so what they read, such as
        // m_block, is its value when they run.
        m_row = new AdaptiveFormattingRow({[this] { return expandedRow(); }, [this] { return stylePicker(); },
                                           [this](QMenu &menu) { styleItems(menu); },
                                           [this](QMenu &menu) { actionItems(menu); }});
        auto *strip = new QWidget;
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(stripPadding, 0, stripPadding, 0);
        row->addWidget(m_row);
        return strip;
    });
    // Appended to the button's own style sheet, whose other rules stay in force. HexArgb writes
    // the alpha first, so a half transparent colour keeps its transparency, as in "#80" followed
    // by red, green and blue.
    for (QToolButton *button : m_capsule->findChildren<QToolButton *>())
        button->setStyleSheet(button->styleSheet() + QStringLiteral("QToolButton { color: %1; }")
                                                         .arg(colours.secondary.name(QColor::HexArgb)));
    layout()->addWidget(m_capsule);
    // New buttons start as off, so the format known from the last report is applied to them here.
    refreshControls();
    update();
}

ParagraphStylePicker *TolmFormatBar::stylePicker()
{
    auto *picker = new ParagraphStylePicker;
    picker->setTint(m_theme.palette().secondary);
    // Sets the format and doesn't toggle it, so choosing the style a paragraph already has won't
    // take it off.
    picker->applyParagraphStyle = [this](BlockFormat format) {
        if (TolmTextView *view = target ? target() : nullptr)
            TolmFormatActions::setBlockFormat(*view, format);
    };
    // More than one picker can exist, since expandedRow makes its own; refreshControls updates
    // those in this list.
    m_pickers.append(picker);
    return picker;
}

QWidget *TolmFormatBar::expandedRow()
{
    const OrvelWritingPalette colours = m_theme.palette();
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Empty until the first item has been placed, so the row doesn't begin with a gap.
    std::optional<int> group;
    for (const Item &item : items()) {
        if (group && *group != item.group())
            layout->addSpacing(12);
        group = item.group();
        // The picker takes the place of a heading button. The group was recorded above, so the
        // bullet list that follows, going from group 2 to 3, still gets its gap.
        if (item.kind == Item::Kind::block && *item.format == BlockFormat::heading2) {
            layout->addWidget(stylePicker(), 0, Qt::AlignVCenter);
            continue;
        }
        // The item is captured by value, because the list returned by items() is gone once the
        // loop ends.
        auto *button = new FormattingBarButton(item.symbol, item.title, item.help(), FormattingPresence::off,
                                               colours.secondary, colours.accent, [this, item] { apply(item); });
        button->setObjectName(item.id());
        m_buttons.append(button);
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    layout->addSpacing(12);
    auto *insert = new EditorInsertMenuButton(colours.secondary, [this] { return insertGroups(); });
    insert->setObjectName(QStringLiteral("insertMenu"));
    layout->addWidget(insert, 0, Qt::AlignVCenter);
    return row;
}

void TolmFormatBar::actionItems(QMenu &menu)
{
    // Taken from the menu's palette and not from the theme, so that the symbols match the menu's
    // own text.
    const QColor ink = menu.palette().color(QPalette::Text);
    for (const Item &item : items()) {
        // Paragraph styles have a submenu of their own, filled by styleItems.
        if (item.kind == Item::Kind::block && *item.format == BlockFormat::heading2)
            continue;
        QAction *action = menu.addAction(QIcon(SymbolImage::pixmap(item.symbol, 13, ink, 2)), item.title);
        connect(action, &QAction::triggered, this, [this, item] { apply(item); });
    }
}

void TolmFormatBar::styleItems(QMenu &menu)
{
    // The picker becomes a submenu inside a menu.
    QMenu *styles = menu.addMenu(ParagraphStylePicker::label(m_block));
    styles->setEnabled(!ParagraphStylePicker::isDisabledFor(m_block));
    ParagraphStylePicker::fillMenu(*styles, m_block, [this](BlockFormat format) {
        if (TolmTextView *view = target ? target() : nullptr)
            TolmFormatActions::setBlockFormat(*view, format);
    });
}

// Buttons are held by guarded pointers, so those already deleted are passed over. The result is
// null for an item that has no button, such as heading2, and callers must check for it.
FormattingBarButton *TolmFormatBar::button(const QString &id) const
{
    for (const QPointer<FormattingBarButton> &button : m_buttons)
        if (button && button->objectName() == id)
            return button;
    return nullptr;
}

FormattingPresence TolmFormatBar::presence(const Item &item) const
{
    switch (item.kind) {
    case Item::Kind::inlineMark:
        // A mark without a matching formatting kind can't be looked up and counts as off.
        if (const std::optional<InlineFormattingKind> kind = InlineFormattingKind::fromMark(*item.mark))
            return m_inline[*kind];
        return FormattingPresence::off;
    case Item::Kind::link:
        return m_inline[InlineFormattingKind::link];
    case Item::Kind::block:
        // Block items always carry a format, so when m_block is empty none of them shows as on.
        return m_block == item.format ? FormattingPresence::on : FormattingPresence::off;
    }
    return FormattingPresence::off;
}

void TolmFormatBar::setFormatting(std::optional<BlockFormat> block, const InlineFormattingSelection &inlineState)
{
    // Most caret moves leave the format as it was; returning here spares the controls an update.
    if (block == m_block && inlineState == m_inline)
        return;
    m_block = block;
    m_inline = inlineState;
    refreshControls();
}

void TolmFormatBar::refreshControls()
{
    for (const Item &item : items())
        if (FormattingBarButton *b = button(item.id()))
            b->setPresence(presence(item));
    for (ParagraphStylePicker *picker : m_pickers)
        picker->setBlock(m_block);
}

// Merges a burst of reports into one reading: three calls before the event loop runs again queue a
// single timer. The view is stored on each call, so the last one to report is read.
void TolmFormatBar::reportSoon(TolmTextView &view)
{
    m_reporting = &view;
    if (m_reportQueued)
        return;
    m_reportQueued = true;
    // With the bar as its context, the timer's function is dropped if the bar is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before anything else, even the early return; left set, it would block every
        // later report.
        m_reportQueued = false;
        if (!m_reporting)
            return;
        TolmTextView &view = *m_reporting;
        const TextRange selection = view.selectedRange();
        // Read on the blocks around the selection that the styling knows, not the whole text.
        const std::optional<TextRange> window = view.ruleWindow ? view.ruleWindow(selection) : std::nullopt;
        // Positions passed to read() count from the start of the window: a selection at 5020 in a
        // window starting at 5000 becomes 20. When there is no window and the text is longer than
        // the limit, the inline state keeps its default and the text isn't scanned.
        InlineFormattingSelection inlineState;
        if (window)
            inlineState = InlineFormattingSelection::read(view.text().mid(window->location, window->length),
                                                          {selection.location - window->location, selection.length});
        else if (view.text().size() <= TolmTextView::largeTextForReports)
            inlineState = InlineFormattingSelection::read(view.text(), selection);
        // The block format comes from the view itself, so it is reported for long texts as well.
        setFormatting(view.blockFormatAtSelection(), inlineState);
    });
}

// Used by the buttons and the menu actions alike. The view is looked up at the moment of the
// click, and without a target nothing happens.
void TolmFormatBar::apply(const Item &item)
{
    TolmTextView *view = target ? target() : nullptr;
    if (!view)
        return;
    switch (item.kind) {
    case Item::Kind::inlineMark:
        TolmFormatActions::toggleInlineMark(*view, *item.mark);
        break;
    case Item::Kind::block:
        TolmFormatActions::toggleBlockFormat(*view, *item.format);
        break;
    case Item::Kind::link:
        TolmFormatActions::insertLink(*view);
        break;
    }
}

EditorInsertMenuButton::Groups TolmFormatBar::insertGroups()
{
    using Entry = EditorInsertMenuButton::Entry;
    // Wraps an action so that the target view is found when the entry is chosen, not when the menu
    // is built.
    const auto run = [this](std::function<void(TolmTextView &)> action) {
        return [this, action = std::move(action)] {
            if (TolmTextView *view = target ? target() : nullptr)
                action(*view);
        };
    };
    // Captures by reference since it is only called within this function. The text and flag it
    // passes on are copied, as the entry outlives the call.
    const auto templ = [&](const QString &title, const QString &symbol, const QString &text, bool isBlock) {
        return Entry{title, symbol, run([text, isBlock](TolmTextView &view) {
                         TolmFormatActions::insertTemplate(view, text, isBlock);
                     })};
    };
    Entry callout = Entry::menu(tr("Callout"), QStringLiteral("exclamationmark.bubble"));
    for (const char16_t *name : {u"note", u"info", u"tip", u"warning", u"danger", u"quote"}) {
        // For "note" the template is "> [!note] " with the title, then a second quoted line where
        // the caret lands after "> ", ready for the body.
        const QString kind = QString::fromUtf16(name);
        const QString title = capitalisedWords(kind);
        callout.submenu.append(templ(title, {}, QStringLiteral("> [!%1] %2\n> |").arg(kind, title), true));
    }
    // Three groups of entries. In the templates the bar marks the caret: in "Term\n: |" it is at
    // index 7, right where the definition begins.
    return {
        {
            {tr("Add Link\u2026"), QStringLiteral("link"), run([](TolmTextView &view) { TolmFormatActions::insertLink(view); })},
            {tr("Image or File\u2026"), QStringLiteral("photo"), run([this](TolmTextView &view) {
                 // The handler is optional; while none is set, choosing this entry has no effect.
                 if (insertImageOrFile)
                     insertImageOrFile(view);
             })},
            {tr("Footnote"), QStringLiteral("textformat.superscript"),
             run([](TolmTextView &view) { TolmFormatActions::insertFootnote(view); })},
        },
        {
            {tr("Table"), QStringLiteral("tablecells"),
             run([](TolmTextView &view) { TolmFormatActions::setBlockFormat(view, BlockFormat::table); })},
            callout,
            templ(tr("Divider"), QStringLiteral("minus"), QStringLiteral("---\n|"), true),
            templ(tr("Equation"), QStringLiteral("function"), QStringLiteral("$$\n|\n$$"), true),
            templ(tr("Diagram"), QStringLiteral("flowchart"), QStringLiteral("```mermaid\n|\n```"), true),
        },
        {
            // The date is taken when the entry is chosen.
            {tr("Today's Date"), QStringLiteral("calendar"), run([](TolmTextView &view) {
                 const QDate day = QDate::currentDate();
                 // Padded with zeros, so 7 March 2031 gives "2031-03-07". The bar at index 10 puts
                 // the caret behind the date, and as it isn't a block no gap is added before it.
                 TolmFormatActions::insertTemplate(
                     view, QString::asprintf("%04d-%02d-%02d|", day.year(), day.month(), day.day()), false);
             })},
            templ(tr("Definition"), QStringLiteral("text.book.closed"), QStringLiteral("Term\n: |"), true),
        },
    };
}

void TolmFormatBar::paintEvent(QPaintEvent *)
{
    // Paints the page colour over the whole strip, so the area around the capsule matches the
    // page.
    QPainter painter(this);
    painter.fillRect(rect(), m_theme.palette().page);
}
