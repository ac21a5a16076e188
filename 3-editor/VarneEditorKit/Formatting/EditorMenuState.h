#pragma once
#include "VarneCore/Editing/HighlightColourCommand.h"
#include "VarneCore/Editing/InlineFormattingState.h"
#include "VarneCore/Editing/MarkdownTableCommand.h"
#include "VarneCore/Editing/MarkdownTableEditing.h"
#include "VarneCore/Markdown/BlockFormat.h"

#include "Platform/TextRange.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>

class QWidget;

// What the focused editor looks at, for the menu bar's check marks and enabled items: whether
// the caret stands in a pipe table and which moves are possible there, the caret block's format,
// the inline formats over the selection and the highlight around it. One instance for the
// application; it follows focus, selection and text changes of any editable text widget of the
// active window by itself, so nobody pushes anything into it.
class EditorMenuState : public QObject
{
    Q_OBJECT
public:
    static EditorMenuState &shared();

    // The text widget the menus act on: the active window's focus widget when it is an editable
    // text edit or line edit; none otherwise.
    static QWidget *focusedEditor();
    // Its whole text and selection.
    struct EditorText
    {
        QString text;
        TextRange selection;
        // The editor's own answer whether the caret's line lies in a fence, when it keeps one.
        std::optional<bool> insideFence;
    };
    static std::optional<EditorText> textOf(QWidget *editor);

    bool isInATable() const { return m_available.has_value(); }
    bool isEnabled(MarkdownTableCommand command) const;
    bool isOn(BlockFormat format) const;
    bool isOn(InlineFormattingKind kind) const;

    std::optional<BlockFormat> block() const { return m_block; }
    const InlineFormattingSelection &inlineState() const { return m_inline; }
    HighlightColourCommand::State highlight() const { return m_highlight; }

    // Recomputes from the active window now (the observers call it on the next turn).
    void refresh();

    // Texts longer than this are judged by the caret's blank-line separated block group, so a
    // keystroke never parses a long text whole.
    static constexpr qsizetype largeText = 65536;

signals:
    // After every assignment of a published value.
    void changed();

private:
    EditorMenuState();
    void follow(QWidget *editor);
    void scheduleRefresh();

    std::optional<QSet<MarkdownTableEditing::Reorder>> m_available;
    std::optional<BlockFormat> m_block;
    InlineFormattingSelection m_inline;
    HighlightColourCommand::State m_highlight = HighlightColourCommand::State::none();

    QPointer<QWidget> m_followed;
    QList<QMetaObject::Connection> m_connections;
    bool m_pending = false;
};

// The stretch of a text that decides what the caret stands in: the whole text up to
// `wholeUpTo` units, else the caret's block group (a fence opened above it is reported apart);
// a group longer than that, the caret's line, and of a line longer than that, the `wholeUpTo`
// units around the selection's start.
struct CaretScope
{
    QString text;
    TextRange selection;
    bool insideFence = false;
    // The first units of the caret's line when the scope starts after them: its block format.
    std::optional<QString> lineHead;

    // The block format at the selection, read from the scope.
    std::optional<BlockFormat> blockFormat() const;

    static CaretScope of(const QString &text, TextRange selection, qsizetype wholeUpTo = EditorMenuState::largeText);
    // The same with the fence answer given (none: read from the text).
    static CaretScope of(const QString &text, TextRange selection, std::optional<bool> insideFence,
                         qsizetype wholeUpTo = EditorMenuState::largeText);
    // The same without the fence check, for callers that know the caret is outside code.
    static CaretScope around(const QString &text, TextRange selection, qsizetype wholeUpTo = EditorMenuState::largeText);
    // For the inline formatting at a caret in the line of a bullet item with text (outside code):
    // the item's lines down to a blank line or the next such item, which hold all that its
    // paragraph's formatting can reach, rather than all of a long list. None elsewhere.
    static std::optional<CaretScope> inBulletItem(const QString &text, TextRange selection);
};
