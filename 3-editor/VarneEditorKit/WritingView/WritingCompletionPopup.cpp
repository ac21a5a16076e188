/*
 * Wraps a list widget in a frameless tool-tip window and places it beside a caret. The words are
 * held only as the list's items: showWords refills them, and the other methods read or move the
 * current row. showWords settles the size before the position, since the height decides whether
 * the window fits below the caret.
 */
#include "VarneEditorKit/WritingView/WritingCompletionPopup.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

// The window type, the show-without-activating attribute and the no-focus policies on both frame
// and list work together to leave the keyboard focus with the owner, even when a row is clicked.
WritingCompletionPopup::WritingCompletionPopup(QWidget *owner)
    : QFrame(owner, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::StyledPanel);
    m_list = new QListWidget(this);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUniformItemSizes(true);
    m_list->setAccessibleName(QStringLiteral("Completions"));
    // As tall as its rows, not a list view's usual least height.
    m_list->setMinimumSize(0, 0);
    m_list->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    // With no constraint from the layout and the list's size hint ignored, the size computed in
    // showWords holds even for a single row.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { emit clicked(item->text()); });
}

void WritingCompletionPopup::showWords(const QStringList &words, int selected, QRect globalCaret)
{
    m_list->clear();
    m_list->addItems(words);
    // The same row height goes into the items and into the window's height, so whole rows fit.
    const int row = QFontMetrics(m_list->font()).height() + 4;
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setSizeHint(QSize(0, row));
    m_list->setCurrentRow(selected >= 0 && selected < words.size() ? selected : -1);
    if (selected < 0)
        m_list->clearSelection();
    const QFontMetrics metrics(m_list->font());
    int width = 160;
    for (const QString &word : words)
        width = std::max(width, metrics.horizontalAdvance(word) + 32);
    const int rows = std::min<int>(int(words.size()), visibleRows);
    // The last 2 is the layout's one-pixel margin above and below. Three rows of 20 with a frame
    // width of 1 give 60 + 2 + 2 = 64.
    resize(std::min(width, 420), rows * row + 2 * frameWidth() + 2);
    // QRect's bottom is its last pixel row: a caret at top 100 and 20 high has bottom 119, so the
    // window starts at 122, after a gap of two.
    QPoint at(globalCaret.left(), globalCaret.bottom() + 1 + 2);
    const QScreen *screen = QGuiApplication::screenAt(globalCaret.center());
    if (!screen)
        screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        // Goes above only when it fits there; with too little room on both sides it stays below.
        if (at.y() + height() > room.bottom() + 1 && globalCaret.top() - 2 - height() >= room.top())
            at.setY(globalCaret.top() - 2 - height());
        // The inner maximum keeps the upper bound from falling below the lower one on a screen
        // narrower than the window, which std::clamp does not allow.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - this->width())));
    }
    move(at);
    show();
    raise();
}

QStringList WritingCompletionPopup::words() const
{
    QStringList all;
    for (int i = 0; i < m_list->count(); ++i)
        all.append(m_list->item(i)->text());
    return all;
}

// A list widget can have a current row that is not selected; that counts as no choice.
int WritingCompletionPopup::selectedIndex() const
{
    return m_list->currentItem() && m_list->currentItem()->isSelected() ? m_list->currentRow() : -1;
}

QString WritingCompletionPopup::selectedWord() const
{
    const int i = selectedIndex();
    return i >= 0 ? m_list->item(i)->text() : QString();
}

void WritingCompletionPopup::moveSelection(int step)
{
    if (m_list->count() == 0)
        return;
    const int current = selectedIndex();
    // With nothing chosen, Down starts at the first row and Up at the last. After that the choice
    // stops at either end rather than wrapping.
    const int next = current < 0 ? (step > 0 ? 0 : m_list->count() - 1)
                                 : std::clamp(current + step, 0, m_list->count() - 1);
    m_list->setCurrentRow(next);
    m_list->item(next)->setSelected(true);
}
