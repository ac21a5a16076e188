#pragma once

#include "Tolm/TolmTheme.h"

#include "VarneEditorKit/EditorInsertMenuButton.h"

#include "VarneCore/Editing/InlineFormattingState.h"
#include "VarneCore/Markdown/BlockFormat.h"
#include "VarneCore/Markdown/InlineMark.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AdaptiveFormattingRow;
class FormattingBarButton;
class FormattingCapsule;
class ParagraphStylePicker;
class QMenu;
class TolmTextView;

// The document window's formatting bar below the page: buttons for the inline marks, the link and
// the block formats, each showing whether its format is on, off or mixed under the caret, with
// the paragraph-style picker and the insert menu. Here it is always the plain strip, which moves
// its actions and then its styles into a menu as the window narrows. It acts on the text view
// `target` answers (the window's focused editor); with none, nothing happens.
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
    static constexpr int stripPadding = 10;
    // "Ctrl+Alt+B hides this bar", the keys as the platform writes them.
    static QString hintText();

    explicit TolmFormatBar(TolmTheme theme, QWidget *parent = nullptr);
    // A bar in `slot` acting on `view` while it has the window's focus and following its reports.
    static TolmFormatBar *place(QWidget *slot, TolmTextView &view, TolmTheme theme);

    void setTheme(TolmTheme theme);
    TolmTheme theme() const { return m_theme; }

    // The caret's block format and inline formatting, as the editor reports them.
    void setFormatting(std::optional<BlockFormat> block, const InlineFormattingSelection &inlineState);
    // The editor's report, read once per turn of the event loop however often it comes.
    void reportSoon(TolmTextView &view);
    std::optional<BlockFormat> block() const { return m_block; }
    FormattingPresence presence(const Item &item) const;

    std::function<TolmTextView *()> target;
    // The "Image or File…" entry; nothing while unset.
    std::function<void(TolmTextView &)> insertImageOrFile;

    void apply(const Item &item);
    // The insert menu's entries.
    EditorInsertMenuButton::Groups insertGroups();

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
    std::optional<BlockFormat> m_block;
    InlineFormattingSelection m_inline;
    FormattingCapsule *m_capsule = nullptr;
    AdaptiveFormattingRow *m_row = nullptr;
    QList<QPointer<FormattingBarButton>> m_buttons;
    QList<ParagraphStylePicker *> m_pickers;
    QPointer<TolmTextView> m_reporting;
    bool m_reportQueued = false;
};
