/*
 * Builds a strip of formatting buttons and keeps their state in step with an
 * EditorFormattingState. items() is the one list behind the full row, the overflow menu and the
 * state refresh. Clicks do not go through the bar's own state: they are sent as actions to the
 * text view, and the state's signals later bring the result back to the buttons. A theme change
 * throws the whole row away and builds it anew.
 */
#include "Tolm/Editor/TolmFormatBar.h"

#include "Tolm/Editor/TolmTextView.h"

#include "VarneEditorKit/Formatting/AdaptiveFormattingRow.h"
#include "VarneEditorKit/Formatting/EditorFormattingState.h"
#include "VarneEditorKit/Formatting/EditorInsertMenuButton.h"
#include "VarneEditorKit/Formatting/FormattingBarButton.h"
#include "VarneEditorKit/Formatting/FormattingBarHint.h"
#include "VarneEditorKit/Formatting/FormattingCapsule.h"
#include "VarneEditorKit/Formatting/ParagraphStylePicker.h"

#include "UIComponents/SymbolImage.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QPainter>

namespace {

QString keys(QKeyCombination combination)
{
    return QKeySequence(combination).toString(QKeySequence::NativeText);
}

TolmFormatBar::Item inlineItem(const InlineMark &mark, const char16_t *symbol, const char16_t *title, QString shortcut)
{
    return {TolmFormatBar::Item::Kind::inlineMark, mark, std::nullopt, QString::fromUtf16(symbol),
            QString::fromUtf16(title), std::move(shortcut)};
}

// Block items carry no shortcut, so their help is the title alone.
TolmFormatBar::Item blockItem(BlockFormat format)
{
    return {TolmFormatBar::Item::Kind::block, std::nullopt, format, format.symbol(), format.title(), {}};
}

} // namespace

// The id doubles as the button's object name, by which button() finds it. The prefixes keep marks
// and blocks apart, giving "inline-Bold" for the bold mark.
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

QString TolmFormatBar::Item::help() const
{
    return shortcut.isEmpty() ? title : title + u' ' + shortcut;
}

// Neighbouring items with different groups get a gap between them in expandedRow(). The numbers
// need only differ between groups; their size is not used.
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

// The order is the order on screen, and members of a group must stay side by side or extra gaps
// appear. heading2 stands for all paragraph styles: expandedRow() puts the style picker in its
// place and actionItems() leaves it out.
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

TolmFormatBar::TolmFormatBar(TolmTheme theme, EditorFormattingState *state, QWidget *parent)
    : QWidget(parent), m_theme(theme), m_state(state)
{
    // Without a state the bar still works; presence() then reports every item as off.
    if (state) {
        connect(state, &EditorFormattingState::blockChanged, this, &TolmFormatBar::refreshControls);
        connect(state, &EditorFormattingState::inlineChanged, this, &TolmFormatBar::refreshControls);
    }
    setObjectName(QStringLiteral("formatBar"));
    // The layout must be installed before rebuild(), which adds the capsule through layout().
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFixedHeight(stripHeight);
    rebuild();
    formattingBarHint(this, hintText());
}

void TolmFormatBar::setTheme(TolmTheme theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    rebuild();
}

// Needs m_theme to be set already, as the row, the pickers and the button colours are all read
// from it.
void TolmFormatBar::rebuild()
{
    // Deleting the capsule takes its child widgets with it. m_pickers holds plain pointers, so it
    // must be cleared here before anything reads it; m_buttons holds QPointers but would otherwise
    // collect dead entries.
    if (m_capsule)
        delete m_capsule;
    m_buttons.clear();
    m_pickers.clear();
    const OrvelWritingPalette colours = m_theme.palette();
    QPalette palette = m_theme.windowPalette();
    setPalette(palette);
    // The row gets callbacks for the full row, the picker alone and the two menus, so it can ask
    // for whichever form fits. They capture this and build from the current theme and state.
    m_capsule = new FormattingCapsule([this] {
        m_row = new AdaptiveFormattingRow({[this] { return expandedRow(); }, [this] { return stylePicker(); },
                                           [this](QMenu &menu) { styleItems(menu); },
                                           [this](QMenu &menu) { actionItems(menu); }});
        auto *strip = new QWidget;
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(stripPadding, 0, stripPadding, 0);
        row->addWidget(m_row);
        return strip;
    });
    // The colour is appended to each button's own style sheet, so the rules already there are
    // kept.
    for (QToolButton *button : m_capsule->findChildren<QToolButton *>())
        button->setStyleSheet(button->styleSheet() + QStringLiteral("QToolButton { color: %1; }")
                                                         .arg(colours.secondary.name(QColor::HexArgb)));
    layout()->addWidget(m_capsule);
    // New buttons start as off, so the present state has to be put on them at once instead of
    // waiting for the next signal.
    refreshControls();
    update();
}

// Called from expandedRow() and as a callback of its own, so one build can add more than one
// picker to m_pickers.
ParagraphStylePicker *TolmFormatBar::stylePicker()
{
    auto *picker = new ParagraphStylePicker(m_state);
    picker->setTint(m_theme.palette().secondary);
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
    // Empty until the first item is placed, so no gap opens at the left edge.
    std::optional<int> group;
    for (const Item &item : items()) {
        if (group && *group != item.group())
            layout->addSpacing(groupGap);
        // Set before the picker's `continue`, so the gap after the picker appears too: heading2 is
        // group 2 and the bullet list that follows is group 3.
        group = item.group();
        if (item.kind == Item::Kind::block && *item.format == BlockFormat::heading2) {
            layout->addWidget(stylePicker(), 0, Qt::AlignVCenter);
            continue;
        }
        // The item is captured by value because the list from items() is gone once the loop ends.
        auto *button = new FormattingBarButton(item.symbol, item.title, item.help(), FormattingPresence::off,
                                               colours.secondary, colours.accent, [item] { apply(item); });
        button->setObjectName(item.id());
        m_buttons.append(button);
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    layout->addSpacing(groupGap);
    auto *insert = new EditorInsertMenuButton({false, {}, EditorInsertMenuButton::defaultCalloutKinds(), colours.secondary,
                                               &TolmFormatBar::insertCommand, &TolmFormatBar::insertTemplate});
    insert->setObjectName(QStringLiteral("insertMenu"));
    layout->addWidget(insert, 0, Qt::AlignVCenter);
    return row;
}

void TolmFormatBar::actionItems(QMenu &menu)
{
    const QColor ink = menu.palette().color(QPalette::Text);
    for (const Item &item : items()) {
        // Left out here because styleItems() offers the paragraph styles as a submenu.
        if (item.kind == Item::Kind::block && *item.format == BlockFormat::heading2)
            continue;
        QAction *action = menu.addAction(QIcon(SymbolImage::pixmap(item.symbol, 13, ink, 2)), item.title);
        connect(action, &QAction::triggered, this, [item] { apply(item); });
    }
}

void TolmFormatBar::styleItems(QMenu &menu)
{
    // The picker becomes a submenu inside a menu.
    const std::optional<BlockFormat> block = m_state ? m_state->block() : std::nullopt;
    QMenu *styles = menu.addMenu(ParagraphStylePicker::label(block));
    styles->setEnabled(!ParagraphStylePicker::isDisabledFor(block));
    ParagraphStylePicker::fillMenu(*styles, m_state);
}

// Null for an id without a button, such as that of heading2, whose place the picker takes. Callers
// have to test the result.
FormattingBarButton *TolmFormatBar::button(const QString &id) const
{
    for (const QPointer<FormattingBarButton> &button : m_buttons)
        if (button && button->objectName() == id)
            return button;
    return nullptr;
}

FormattingPresence TolmFormatBar::presence(const Item &item) const
{
    if (!m_state)
        return FormattingPresence::off;
    const InlineFormattingSelection &inlineState = m_state->inlineState();
    switch (item.kind) {
    case Item::Kind::inlineMark:
        // A mark with no matching formatting kind cannot be looked up in the state and counts as
        // off.
        if (const std::optional<InlineFormattingKind> kind = InlineFormattingKind::fromMark(*item.mark))
            return inlineState[*kind];
        return FormattingPresence::off;
    case Item::Kind::link:
        return inlineState[InlineFormattingKind::link];
    case Item::Kind::block:
        // Both sides are optionals, and a block item has its format set, so a state without a
        // block compares unequal and gives off. Block items are on or off here, never mixed.
        return m_state->block() == item.format ? FormattingPresence::on : FormattingPresence::off;
    }
    return FormattingPresence::off;
}

// Runs on every state signal and after a rebuild. It goes over all items and passes by those
// without a button.
void TolmFormatBar::refreshControls()
{
    for (const Item &item : items())
        if (FormattingBarButton *b = button(item.id()))
            b->setPresence(presence(item));
}

// Static, and it touches no member of the bar, so the button and menu lambdas need only their
// item. The optional is tested because an Item can be built with a kind and no matching value.
void TolmFormatBar::apply(const Item &item)
{
    switch (item.kind) {
    case Item::Kind::inlineMark:
        if (item.mark)
            TolmTextView::sendAction(TolmTextAction::applyInlineMark, *item.mark);
        break;
    case Item::Kind::block:
        if (item.format)
            TolmTextView::sendAction(TolmTextAction::applyBlockFormat, *item.format);
        break;
    case Item::Kind::link:
        TolmTextView::sendAction(TolmTextAction::insertLink);
        break;
    }
}

void TolmFormatBar::insertCommand(EditorInsertItem item)
{
    switch (item) {
    case EditorInsertItem::link:
        TolmTextView::sendAction(TolmTextAction::insertLink);
        break;
    case EditorInsertItem::imageOrFile:
        TolmTextView::sendAction(TolmTextAction::insertImageOrFile);
        break;
    case EditorInsertItem::footnote:
        TolmTextView::sendAction(TolmTextAction::footnote);
        break;
    case EditorInsertItem::table:
        // The insert menu sends setBlockFormat, while the strip's own table button goes through
        // apply() and sends applyBlockFormat; the two are separate actions.
        TolmTextView::sendAction(TolmTextAction::setBlockFormat, BlockFormat(BlockFormat::table));
        break;
    // Other insert items are ignored here. Templates take their own route through
    // insertTemplate().
    default:
        break;
    }
}

void TolmFormatBar::insertTemplate(const QString &templ, bool isBlock)
{
    TolmTextView::sendAction(TolmTextAction::insertTemplate, TolmTemplateInsertion{templ, isBlock});
}

void TolmFormatBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the strip with the theme's page colour at each paint; the update() in rebuild() makes
    // a new theme show.
    painter.fillRect(rect(), m_theme.palette().page);
}
