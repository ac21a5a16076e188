#pragma once

#include "Tolm/Preferences/TolmTheme.h"

#include "VarneEditorKit/TextView/EditorInsertItem.h"

#include "VarneCore/Editing/InlineFormattingState.h"
#include "VarneCore/Markdown/BlockFormat.h"
#include "VarneCore/Markdown/InlineMark.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AdaptiveFormattingRow;
class EditorFormattingState;
class FormattingBarButton;
class FormattingCapsule;
class ParagraphStylePicker;
class QMenu;

// The document window's formatting bar below the page: buttons for the inline marks, the link and
// the block formats, each showing whether its format is on, off or mixed under the caret, with
// the paragraph-style picker and the insert menu. Here it is always the plain strip, which moves
// its actions and then its styles into a menu as the window narrows. It reads the window's
// formatting state and acts on the focused text view through its actions; with no text view
// focused nothing happens.
class TolmFormatBar : public QWidget
{
    Q_OBJECT

public:
    struct Item {
        enum class Kind { inlineMark, block, link };
        Kind kind = Kind::link;
        std::optional<InlineMark> mark;
        std::optional<BlockFormat> format;
        QString symbol;
        QString title;
        QString shortcut; // empty for none
        QString id() const;
        QString help() const;
        int group() const;
    };
    static QList<Item> items();

    static constexpr int stripHeight = 30;
    // The full row fits the window's minimum width (TolmWindowFrame::minimumSize): the strip keeps
    // 9 on each side, and a gap between groups is 8 on top of the row's 2 between items.
    static constexpr int stripPadding = 9;
    static constexpr int groupGap = 8;
    // "Ctrl+Alt+B hides this bar", the keys as the platform writes them.
    static QString hintText();

    TolmFormatBar(TolmTheme theme, EditorFormattingState *state, QWidget *parent = nullptr);

    void setTheme(TolmTheme theme);
    TolmTheme theme() const { return m_theme; }
    FormattingPresence presence(const Item &item) const;

    // Hands the item to the focused text view.
    static void apply(const Item &item);
    // The insert menu's two handlers.
    static void insertCommand(EditorInsertItem item);
    static void insertTemplate(const QString &templ, bool isBlock);

    AdaptiveFormattingRow *row() const { return m_row; }
    FormattingBarButton *button(const QString &id) const;
    QList<ParagraphStylePicker *> stylePickers() const { return m_pickers; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QWidget *expandedRow();
    ParagraphStylePicker *stylePicker();
    void actionItems(QMenu &menu);
    void styleItems(QMenu &menu);
    void refreshControls();

    TolmTheme m_theme;
    QPointer<EditorFormattingState> m_state;
    FormattingCapsule *m_capsule = nullptr;
    AdaptiveFormattingRow *m_row = nullptr;
    QList<QPointer<FormattingBarButton>> m_buttons;
    QList<ParagraphStylePicker *> m_pickers;
};
