#include "Tolm/Editor/TolmTextView.h"

#include "Tolm/Editor/TolmFormatActions.h"


#include "VarneEditorKit/Formatting/HighlightColourDots.h"
#include "VarneEditorKit/Tables/TableChrome.h"
#include "VarneEditorKit/Tables/TableTyping.h"
#include "VarneEditorKit/TextView/EditorFolding.h"
#include "VarneEditorKit/TextView/EditorFootnoteHover.h"
#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"
#include "VarneEditorKit/TextView/HiddenMarkCaret.h"
#include "VarneEditorKit/TextView/HiddenMarkEditing.h"
#include "VarneEditorKit/TextView/SelectionMarks.h"
#include "VarneEditorKit/RichText/MarkdownRichText.h"
#include "VarneEditorKit/Styling/EditorStylingScope.h"
#include "VarneEditorKit/TextView/TaskBoxes.h"
#include "VarneEditorKit/TextView/EditorKeyRules.h"
#include "VarneEditorKit/Attributes/TextAttributeKeys.h"

#include "VarneCore/Editing/FootnoteEditing.h"
#include "VarneCore/Editing/BlockFormatCommand.h"
#include "VarneCore/Editing/CodeBlockExit.h"
#include "VarneCore/Editing/DelimiterPairing.h"
#include "VarneCore/Editing/MarkdownTableEditing.h"
#include "VarneCore/Editing/MinimalEdit.h"
#include "VarneCore/Editing/ParagraphKeys.h"
#include "VarneCore/Editing/SmartPunctuation.h"
#include "VarneCore/Markdown/IncrementalHighlightScope.h"
#include "VarneEditorKit/Formatting/EditorMenuState.h"
#include "VarneCore/Markdown/MarkdownEditingContext.h"

#include "Platform/TextLines.h"
#include "Platform/UserDefaults.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

constexpr char16_t objectReplacement = 0xFFFC;

} // namespace

TolmTextView::TolmTextView(QWidget *parent) : TolmTextView(parent, Setup())
{
}

TolmTextView::TolmTextView(QWidget *parent, Setup setup)
    : EditorInputTextEdit(parent), m_setup(std::move(setup))
{
    setObjectName(QStringLiteral("TolmTextView"));
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    setUndoRedoEnabled(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_slashMenu = new TolmSlashMenu(this);
    // Watches the pointer from the start, so a rest on a footnote reference shows its note.
    footnoteHover();
    connect(this, &QTextEdit::cursorPositionChanged, this, &TolmTextView::selectionMoved);
    connect(this, &QTextEdit::selectionChanged, this, &TolmTextView::selectionMoved);
    if (m_setup.tableChrome)
        m_tableChrome = TolmFormatActions::installTableChrome(*this);
}

TableChrome *TolmTextView::tableChrome() const
{
    return m_tableChrome;
}

std::optional<QString> TolmTextView::documentURL() const
{
    return m_setup.documentURL ? m_setup.documentURL() : std::nullopt;
}

void TolmTextView::notice(const QString &message) const
{
    if (m_setup.onNotice)
        m_setup.onNotice(message);
}

TolmTextView::~TolmTextView()
{
    disconnect(this, nullptr, this, nullptr);
    if (m_slashMenu)
        m_slashMenu->close();
}

// MARK: - Settings

void TolmTextView::setTheme(TolmTheme theme)
{
    m_theme = theme;
    if (m_slashMenu->isOpen() && m_slashMenu->state().theme() != theme)
        m_slashMenu->state().setTheme(theme);
}

void TolmTextView::setEditable(bool editable)
{
    if (editable == isEditable())
        return;
    setReadOnly(!editable);
    setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                     : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

EditorFolding &TolmTextView::folding()
{
    if (!m_folding)
        m_folding = new EditorFolding(this);
    return *m_folding;
}

EditorFootnoteHover &TolmTextView::footnoteHover()
{
    if (!m_footnoteHover)
        m_footnoteHover = new EditorFootnoteHover(this);
    return *m_footnoteHover;
}

void TolmTextView::setVim(bool enabled, std::function<void(std::optional<QString>)> onMode)
{
    if (!enabled) {
        if (!m_vim)
            return;
        m_vim.reset();
        if (onMode)
            onMode(std::nullopt);
        return;
    }
    const bool made = !m_vim;
    if (made) {
        if (!m_setup.makeVim)
            return;
        m_vim = m_setup.makeVim();
        if (!m_vim)
            return;
    }
    m_vim->onModeChange = [onMode](const QString &label) {
        if (onMode)
            onMode(label);
    };
    if (made)
        m_vim->reset();
}

TextRange TolmTextView::countedSelection() const
{
    const TextRange selection = selectedRange();
    if (m_vim && selection.length == 1 && m_vim->blockCaret())
        return {selection.location, 0};
    return selection;
}

// MARK: - The change road

bool TolmTextView::shouldChangeText(TextRange range, const QString &replacement)
{
    if (replacement.contains(QChar(objectReplacement)))
        return false;
    if (m_folding)
        m_folding->unfoldIfEdited(range);
    return isEditable();
}

void TolmTextView::didChangeText(TextRange, qsizetype, const QString &)
{
    m_editing = false;
    // The edit's selection is set after this, and some callers move it again once their edit is
    // in (vim, the caret rules): the selection rules see it once they are done.
    QTimer::singleShot(0, this, [this] { selectionMoved(); });
}

bool TolmTextView::replace(TextRange range, const QString &replacement, std::optional<TextRange> selection,
                           const QString &actionName, bool join)
{
    if (replacement.contains(QChar(objectReplacement)))
        return false;
    const bool joins = join && actionName.isEmpty() && m_typingRun;
    QScopedValueRollback changing(m_changing, m_changing + 1);
    m_editing = true;
    // Marks put around a long stretch (or taken from it) change only where they go: the stretch
    // between is neither replaced nor restyled, and undo puts back those places alone.
    std::optional<std::pair<MinimalEdit::Change, MinimalEdit::Change>> ends;
    if (!joins && range.location >= 0 && range.end() <= text().size() && !replacement.contains(u'\r'))
        ends = MinimalEdit::atEnds(QStringView(text()).sliced(range.location, range.length), replacement);
    bool done = false;
    if (ends) {
        for (MinimalEdit::Change *end : {&ends->first, &ends->second})
            end->range.location += range.location;
        done = replaceCharacters(std::vector{ends->first, ends->second},
                                 selection.value_or(TextRange{range.location + replacement.size(), 0}), actionName);
    } else {
        done = EditorTextEdit::replace(range, replacement, selection, actionName, joins);
    }
    m_editing = false;
    if (done) {
        m_typingRun = join && actionName.isEmpty();
        ensureCursorVisible();
    }
    // The caret may have moved with the edit itself, so setting it again reported nothing.
    if (done)
        selectionMoved();
    return done;
}

bool TolmTextView::apply(const EditorEdit &edit, const QString &actionName, bool breakUndoCoalescing)
{
    return replace(edit.range, edit.replacement, edit.selection, actionName,
                   !breakUndoCoalescing && actionName.isEmpty());
}

bool TolmTextView::applyText(const QString &newText, TextRange selection, const QString &actionName)
{
    const MinimalEdit::Change change = MinimalEdit::change(text(), newText);
    if (change.isEmpty()) {
        setSelectedRange(selection);
        return true;
    }
    return replace(change.range, change.replacement, selection, actionName);
}

// MARK: - Typing

void TolmTextView::insertText(const QString &typed, std::optional<TextRange> replacementRange, bool markedText)
{
    const QString value = withLineFeeds(typed);
    if (value.isEmpty())
        return;
    const TextRange selection = selectedRange();
    const bool atCaret = !replacementRange || *replacementRange == selection;
    const TextRange target = replacementRange.value_or(selection);
    const auto menuOpen = [this] { return m_slashMenu->isOpen(); };
    // A caret move that is part of the keystroke, not a move of the writer's.
    const auto placeCaret = [this](qsizetype location) {
        QScopedValueRollback changing(m_changing, m_changing + 1);
        setSelectedRange({location, 0});
        if (m_typingRun)
            keepSelectionInStep();
    };

    // 0. Typed at the very edge of a drawn block, the text makes a paragraph beside it, never
    // joining its fence.
    if (m_hidesMarks && !menuOpen() && !markedText && atCaret && selection.length == 0
        && attributes().length() == text().size()) {
        if (const auto beside = HiddenMarkCaret::typedBesideDrawnBlock(value, selection.location, text(), attributes())) {
            replace(target, beside->text, TextRange{target.location + beside->caret, 0});
            return;
        }
    }
    // 1. A pipe typed in a table row is escaped.
    if (!menuOpen() && !markedText && atCaret) {
        if (const std::optional<QString> pipe = tablePipe(value, selection.location)) {
            replace(target, *pipe, TextRange{target.location + pipe->size(), 0}, {}, true);
            return;
        }
    }
    // 2. Typing the hidden closing marker at the caret steps over it; not the opening one of the
    // construct after it ("==a=|==this==").
    if (!menuOpen() && !markedText && selection.length == 0 && atCaret
        && HiddenMarkCaret::overtypes(value, selection.location, text(), attributes())
        && !(m_autoPairsDelimiters && DelimiterPairing::makesMarkRun(value, text(), selection))
        && !DelimiterPairing::opensConstructAt(value, text(), selection)) {
        placeCaret(selection.location + 1);
        return;
    }
    // 3. Pending typing marks wrap the typed text.
    if (!menuOpen() && !markedText && atCaret && m_typingMarks.applies(selection, value)) {
        const qsizetype location = selection.location;
        const TypingMarks::Wrapped wrapped = m_typingMarks.wrapping(value);
        m_typingMarks.clear();
        if (replace(target, wrapped.text, TextRange{target.location + wrapped.text.size(), 0}, {}, true))
            placeCaret(location + wrapped.caretOffset);
        return;
    }
    // 4. Delimiter pairing. Code is typed without it, but for the run of marks that makes a fence
    // (its opening line already counts as code).
    if (m_autoPairsDelimiters && !menuOpen() && !markedText && atCaret) {
        const auto outcome = DelimiterPairing::typed(value, text(), selection);
        if (outcome && (DelimiterPairing::makesMarkRun(value, text(), selection) || !caretInCodeBlock())) {
            if (outcome->kind == DelimiterPairing::Outcome::Kind::moveCaret) {
                placeCaret(outcome->caret);
                return;
            }
            if (apply(outcome->edit))
                return;
        }
    }
    // 5. Smart punctuation decides whether this keystroke's substitution may act.
    const bool smart = MarkdownSmartPunctuation::enabled(MarkdownSmartPunctuation::tolmDefaultsKey,
                                                         UserDefaults::standard());
    MarkdownSmartPunctuation::prepare(m_substitutions, text(), value, target.location, smart);
    // 6. The insertion.
    platformInsert(value, target);
    // 7. The slash menu.
    if (menuOpen()) {
        if (value == u" ")
            closeSlashMenu();
        else
            refreshSlashMenu();
    } else if (value == u"/" && isSlashTriggerPosition()) {
        openSlashMenu();
    }
}

void TolmTextView::platformInsert(const QString &value, TextRange range)
{
    QString insertion = value;
    TextRange target = range;
    const bool quote = value == u"\"" || value == u"'";
    const bool dash = value == u"-";
    if ((quote && m_substitutions.quotes) || (dash && m_substitutions.dashes)) {
        if (const auto edit = SmartPunctuation::edit(value, {range.location, 0}, text())) {
            // The substitution starts at the insertion point or one unit before it (the first
            // hyphen of a dash).
            target = {edit->range.location, range.end() - edit->range.location};
            insertion = edit->replacement;
        }
    }
    // Typed over a selection, the hidden markers of what goes on past it stay.
    const QString kept = range.length > 0 ? keptOfSelection(range) : QString();
    // What is typed makes no caret jump: a mark typed before a blank already on the line that
    // makes the line a block's marker ("-" before " for") leaves the caret between them, as in
    // Source, so what the writer types next goes there.
    QScopedValueRollback typing(m_typing, true);
    replace(target, insertion + kept, TextRange{target.location + insertion.size(), 0}, {}, true);
}

std::optional<QString> TolmTextView::tablePipe(const QString &typed, qsizetype location) const
{
    return TableTyping::replacement(typed, location, text(), attributes());
}

// MARK: - Commands

void TolmTextView::doCommand(EditorTextCommand command, const QKeyEvent *event)
{
    if (m_slashMenu->isOpen()) {
        switch (command) {
        case EditorTextCommand::moveDown:
            m_slashMenu->state().move(1);
            return;
        case EditorTextCommand::moveUp:
            m_slashMenu->state().move(-1);
            return;
        case EditorTextCommand::insertNewline:
        case EditorTextCommand::insertTab:
        case EditorTextCommand::insertLineBreak:
            acceptSlashCommand();
            return;
        case EditorTextCommand::cancelOperation:
            closeSlashMenu();
            return;
        default:
            platformCommand(command);
            return;
        }
    }
    runCommand(command, event);
}

void TolmTextView::runCommand(EditorTextCommand command, const QKeyEvent *event)
{
    using C = EditorTextCommand;
    // 0. Backspace after a drawn block and Delete before it take the block as a selection: what
    // the writer sees there is the picture, and a line joined to its fence would break it. The
    // selected block goes with its blank lines.
    if ((command == C::deleteBackward || command == C::deleteForward) && drawnBlockKey(command == C::deleteBackward))
        return;
    // 1. Leave a code block.
    if (command == C::insertNewline && m_hidesMarks && exitCodeBlock())
        return;
    // 2. Table keys on a line with a pipe.
    if (tableKey(command))
        return;
    // 3. A line break inside a paragraph.
    if ((command == C::insertLineBreak || (command == C::insertNewline && isLineBreak(event))) && m_hidesMarks
        && handleParagraphKey(C::insertNewline, ParagraphEditing::Rule::prose, true))
        return;
    // 4. Lists.
    if (handleListKey(command))
        return;
    // 5. Paragraphs.
    if (m_hidesMarks && handleParagraphKey(command, ParagraphEditing::Rule::prose, false))
        return;
    // 6. The platform.
    if (command != C::insertLineBreak) {
        platformCommand(command);
        return;
    }
    // 7. A line break nothing else took.
    if (isTheKey(event) || !isEditable()) {
        doCommand(C::insertNewline, event);
        return;
    }
    const EditorEdit edit = ParagraphEditing::plainLineBreak(selectedRange());
    replace(edit.range, edit.replacement, edit.selection);
}

bool TolmTextView::drawnBlockKey(bool backward)
{
    const TextRange selection = selectedRange();
    if (!m_hidesMarks || !isEditable() || hasMarkedText() || attributes().length() != text().size())
        return false;
    const QString &t = text();
    // A block removed takes its blank lines with it; a character typed beside one goes with the
    // block gap its typing added.
    const std::optional<TextRange> gone = selection.length > 0 ? HiddenMarkCaret::drawnBlockRemoval(selection, t, attributes())
                                          : backward ? HiddenMarkCaret::besideBlockTakenBack(selection.location, t, attributes())
                                                     : std::nullopt;
    if (gone) {
        // A line taken back from before a block leaves the caret on the blank line above the
        // block, where the writer was, not on the block's edge: the next Backspace then takes
        // that line's break, never the one that keeps the block off the paragraph above.
        const bool beforeBlock = selection.length == 0 && backward && gone->location > 0 && gone->end() < t.size()
                                 && t[gone->location - 1] == u'\n';
        return replace(*gone, QString(), TextRange{gone->location - (beforeBlock ? 1 : 0), 0});
    }
    if (selection.length > 0)
        return false;
    const std::optional<TextRange> block = HiddenMarkCaret::drawnBlockBeside(selection.location, backward, t, attributes());
    if (!block)
        return false;
    // An empty line beside the block goes as any empty line does.
    const TextRange line = TextLines::lineRange(t, TextRange{selection.location, 0});
    const bool emptyLine = line.length == 0 || (line.length == 1 && t[line.location] == u'\n');
    if (emptyLine && selection.location != (backward ? block->end() : block->location))
        return false;
    QScopedValueRollback changing(m_changing, m_changing + 1);
    setSelectedRange(*block);
    return true;
}

bool TolmTextView::exitCodeBlock()
{
    const auto exit = CodeBlockExit::apply(text(), selectedRange());
    if (!exit)
        return false;
    return replace(exit->editedRange, exit->replacement, exit->selection);
}

bool TolmTextView::tableKey(EditorTextCommand command)
{
    MarkdownTableEditing::Move move;
    switch (command) {
    case EditorTextCommand::insertTab:
        move = MarkdownTableEditing::Move::nextCell;
        break;
    case EditorTextCommand::insertBacktab:
        move = MarkdownTableEditing::Move::previousCell;
        break;
    case EditorTextCommand::insertNewline:
        move = MarkdownTableEditing::Move::nextRow;
        break;
    default:
        return false;
    }
    const TextRange selection = selectedRange();
    const QString &t = text();
    const TextRange line = TextLines::lineRange(t, TextRange{std::min(selection.location, t.size()), 0});
    if (!QStringView(t).sliced(line.location, line.length).contains(u'|'))
        return false;
    const auto result = MarkdownTableEditing::apply(move, t, selection);
    if (!result)
        return false;
    applyText(result->text, result->selection);
    return true;
}

bool TolmTextView::handleListKey(EditorTextCommand command)
{
    const EditorKeyRules::Rule rule = EditorKeyRules::listRule(command);
    if (!rule)
        return false;
    const std::optional<EditorEdit> edit = onBlocks(rule, selectedRange());
    return edit && apply(*edit, {}, true);
}

std::optional<EditorEdit> TolmTextView::onBlocks(
    const std::function<std::optional<EditorEdit>(const QString &, TextRange)> &rule, TextRange selection) const
{
    const std::optional<TextRange> window = m_setup.ruleWindow ? m_setup.ruleWindow(selection) : std::nullopt;
    if (!window || (window->location == 0 && window->length == text().size()) || !window->contains(selection.location)
        || selection.end() > window->end())
        return rule(text(), selection);
    std::optional<EditorEdit> edit =
        rule(text().mid(window->location, window->length), {selection.location - window->location, selection.length});
    if (edit) {
        edit->range.location += window->location;
        edit->selection.location += window->location;
    }
    return edit;
}

bool TolmTextView::handleParagraphKey(EditorTextCommand command, ParagraphEditing::Rule rule, bool lineBreak)
{
    if (!isEditable() || hasMarkedText())
        return false;
    const std::optional<EditorEdit> edit =
        EditorKeyRules::paragraphEdit(command, text(), selectedRange(), rule, lineBreak);
    return edit && apply(*edit, {}, true);
}

// MARK: - Deletion and moves

void TolmTextView::emptiedPair(const InlineMark &mark, qsizetype location)
{
    m_typingMarks.toggle(mark, location);
}

void TolmTextView::deleteBackward()
{
    const auto emptied = [this](const InlineMark &mark, qsizetype location) { emptiedPair(mark, location); };
    if (m_autoPairsDelimiters && !m_slashMenu->isOpen()) {
        if (const auto edit = DelimiterPairing::backspace(text(), selectedRange());
            edit && !caretInCodeBlock() && apply(*edit))
            return;
    }
    // The list rule had its turn in runCommand, the only road here.
    if (!m_slashMenu->isOpen() && HiddenMarkEditing::deleteBackward(*this, emptied)) {
        selectionMoved();
        return;
    }
    platformDelete(true);
    if (m_slashMenu->isOpen()) {
        const qsizetype caret = selectedRange().location;
        if (m_slashLocation && *m_slashLocation >= caret)
            closeSlashMenu();
        else
            refreshSlashMenu();
    }
}

void TolmTextView::deleteRange(TextRange range, bool byWords)
{
    if (!m_hidesMarks || attributes().length() != text().size()) {
        EditorInputTextEdit::deleteRange(range, byWords);
        return;
    }
    const auto allHidden = [this](TextRange r) {
        for (qsizetype i = r.location; i < r.end(); ++i) {
            if (!HiddenMarkCaret::isHidden(i, text(), attributes()))
                return false;
        }
        return true;
    };
    // Only hidden marks between the caret and the word: the word beyond them.
    if (byWords && range.length > 0 && allHidden(range)) {
        const bool backward = range.end() == selectedRange().location;
        QTextCursor cursor = textCursor();
        cursor.setPosition(int(backward ? range.location : range.end()));
        const int from = cursor.position();
        cursor.movePosition(backward ? QTextCursor::PreviousWord : QTextCursor::NextWord, QTextCursor::KeepAnchor);
        const TextRange word{std::min<qsizetype>(from, cursor.position()), std::abs(cursor.position() - from)};
        if (word.length > 0)
            range = word;
    }
    const std::optional<HiddenMarkCaret::EmptyPair> emptied = HiddenMarkCaret::emptiedBy(range, text(), attributes());
    if (!emptied) {
        EditorInputTextEdit::deleteRange(range, byWords);
        return;
    }
    if (replace(emptied->range, QString(), TextRange{emptied->range.location, 0}, {}, true))
        emptiedPair(emptied->mark, emptied->range.location);
}

void TolmTextView::deleteForward()
{
    if (!m_slashMenu->isOpen()
        && HiddenMarkEditing::deleteForward(*this, [this](const InlineMark &mark, qsizetype location) {
               emptiedPair(mark, location);
           })) {
        selectionMoved();
        return;
    }
    platformDelete(false);
}

void TolmTextView::moveLeft()
{
    if (!m_slashMenu->isOpen() && HiddenMarkEditing::moveLeft(*this))
        return;
    platformMove(EditorTextCommand::moveLeft);
}

void TolmTextView::moveRight()
{
    if (!m_slashMenu->isOpen() && HiddenMarkEditing::moveRight(*this))
        return;
    platformMove(EditorTextCommand::moveRight);
}

// MARK: - Selection

void TolmTextView::selectionMoved()
{
    if (m_settling || m_editing)
        return;
    const TextRange current = selectedRange();
    const int revision = document()->revision();
    if (current == m_lastSelection && revision == m_lastRevision)
        return;
    QScopedValueRollback settling(m_settling, true);
    TextRange range = current;
    if (m_folding) {
        const QList<TextRange> adjusted = m_folding->adjust({range});
        if (!adjusted.isEmpty())
            range = adjusted.first();
    }
    const bool attributed = attributes().length() == text().size();
    if (!m_mouseSelecting && range.length == 0 && attributed) {
        range.location = m_typing ? HiddenMarkCaret::beforeLineBreak(range.location, text(), attributes())
                                  : HiddenMarkCaret::settled(range.location, text(), attributes());
        range.location = offUnseenLine(range.location);
        // A caret the writer moves passes a drawn picture in one step; one an edit put there stays.
        if (m_changing == 0)
            range.location = HiddenMarkCaret::besidePicture(range.location, range.location >= m_lastSelection.location,
                                                            text(), attributes());
    }
    // What the writer selected holds the hidden markers of what they see whole.
    if (m_writerSelects && !m_mouseSelecting && range.length > 0 && attributed)
        range = HiddenMarkCaret::covering(range, text(), attributes());
    if (range != current) {
        // The end the writer moves stays the moving one, and a line up or down keeps the column
        // the writer started from when it settles past hidden markers.
        QTextCursor cursor = textCursor();
        const int column = cursor.verticalMovementX();
        const bool backward = cursor.position() < cursor.anchor();
        cursor.setPosition(int(backward ? range.end() : range.location));
        cursor.setPosition(int(backward ? range.location : range.end()), QTextCursor::KeepAnchor);
        cursor.setVerticalMovementX(column);
        setTextCursor(cursor);
    }
    m_lastSelection = selectedRange();
    m_lastRevision = revision;
    if (!m_typingMarks.isEmpty()
        && (m_lastSelection.length != 0 || m_lastSelection.location != m_typingMarks.location()))
        m_typingMarks.clear();
    if (m_changing == 0)
        breakUndoCoalescing();
    if (!m_mouseSelecting && m_tableChrome)
        m_tableChrome->refreshSoon();
    emit selectionDidChange();
}

qsizetype TolmTextView::offUnseenLine(qsizetype location)
{
    // Off a line the writer does not see, the way the writer went. A caret an edit put there
    // stays: the line is being typed (a fence's marks) or the edit knows its place.
    if (m_changing != 0 || m_typing)
        return location;
    const bool forward = location >= m_lastSelection.location;
    const qsizetype off = HiddenMarkCaret::offUnseenLine(location, forward, text(), attributes());
    if (off == location)
        return off;
    // A line up or down goes on to the column the writer started from on the line it rests on.
    QTextCursor cursor = textCursor();
    const int column = cursor.verticalMovementX();
    cursor.setPosition(int(location));
    cursor.setVerticalMovementX(column);
    if (!cursor.movePosition(off > location ? QTextCursor::Down : QTextCursor::Up))
        return off;
    const TextLines::LineBounds line = TextLines::lineBounds(text(), off);
    const qsizetype moved = cursor.position();
    return moved >= line.start && moved <= line.contentsEnd ? HiddenMarkCaret::settled(moved, text(), attributes()) : off;
}

// MARK: - Slash menu

QString TolmTextView::currentQuery() const
{
    if (!m_slashLocation)
        return {};
    const qsizetype caret = selectedRange().location;
    const QString &t = text();
    if (caret <= *m_slashLocation || caret > t.size())
        return {};
    return t.mid(*m_slashLocation + 1, caret - *m_slashLocation - 1);
}

bool TolmTextView::isSlashTriggerPosition() const
{
    const qsizetype caret = selectedRange().location;
    if (caret <= 0)
        return false;
    // Code, math, front matter and HTML are written literally: a slash there is a slash.
    if (SmartPunctuation::isLiteral(text(), caret - 1))
        return false;
    if (caret == 1)
        return true;
    const QChar before = text().at(caret - 2);
    return before == u'\n' || before == u' ' || before == u'\t';
}

void TolmTextView::openSlashMenu()
{
    QWidget *host = window();
    if (!host || !host->isVisible())
        return;
    m_slashLocation = selectedRange().location - 1;
    QPointer<TolmTextView> view(this);
    m_slashMenu->state().onCommit = [view] {
        if (view)
            view->acceptSlashCommand();
    };
    m_slashMenu->show(caretRectOnScreen(), host, QString(), m_theme);
}

void TolmTextView::refreshSlashMenu()
{
    QWidget *host = window();
    if (!host || !host->isVisible())
        return;
    const QString query = currentQuery();
    m_slashMenu->state().update(query);
    if (m_slashMenu->state().commands().isEmpty())
        m_slashMenu->close();
    if (m_slashMenu->isOpen())
        m_slashMenu->show(caretRectOnScreen(), host, query, m_theme);
    else
        m_slashLocation.reset();
}

void TolmTextView::closeSlashMenu()
{
    m_slashMenu->close();
    m_slashLocation.reset();
}

void TolmTextView::acceptSlashCommand()
{
    const std::optional<TolmSlashCommand> command = m_slashMenu->state().highlighted();
    if (!command || !m_slashLocation) {
        closeSlashMenu();
        return;
    }
    const qsizetype slash = *m_slashLocation;
    TolmSlashCommand::Acceptance acceptance = command->acceptance(text(), slash, selectedRange().location);
    // Without a size picker the table is written as its template.
    if (acceptance.action == TolmSlashCommand::Action::insertTable && !opensSheets())
        acceptance = command->writtenAt(text(), slash, selectedRange().location);
    if (acceptance.replaced.length > 0 || !acceptance.replacement.isEmpty())
        replace(acceptance.replaced, acceptance.replacement, TextRange{acceptance.caret, 0});
    else
        setSelectedRange({acceptance.caret, 0});
    closeSlashMenu();
    if (acceptance.mark)
        m_typingMarks.toggle(*acceptance.mark, acceptance.caret);
    if (acceptance.action != TolmSlashCommand::Action::none && opensSheets())
        performSlashAction(acceptance.action);
    if (acceptance.special)
        apply(TolmSlashCommand::specialEdit(*acceptance.special, text(), selectedRange()));
}

void TolmTextView::performSlashAction(TolmSlashCommand::Action action)
{
    if (action == TolmSlashCommand::Action::insertLink)
        perform(TolmTextAction::insertLink);
    else if (action == TolmSlashCommand::Action::insertImageOrFile)
        perform(TolmTextAction::insertImageOrFile);
    else if (action == TolmSlashCommand::Action::insertTable)
        perform(TolmTextAction::setBlockFormat, BlockFormat(BlockFormat::table));
}

QRectF TolmTextView::caretRectOnScreen() const
{
    QWidget *host = window();
    if (!host || !layoutManager())
        return {};
    const QRectF caret = layoutManager()->caretRect(selectedRange().location);
    const QPointF offset = EditorViewGeometry::scrollOffset(*this);
    const QRectF inViewport = caret.translated(-offset);
    const QPoint topLeft = viewport()->mapToGlobal(inViewport.topLeft().toPoint());
    return {QPointF(topLeft), inViewport.size()};
}

// MARK: - Reports

std::optional<BlockFormat> TolmTextView::blockFormatAtSelection() const
{
    const ReportKey key{revision(), selectedRange()};
    if (m_lastBlockFormat && m_lastBlockFormat->first == key)
        return m_lastBlockFormat->second;
    const std::optional<BlockFormat> format = blockFormatAt(key.selection);
    m_lastBlockFormat = {key, format};
    return format;
}

std::optional<BlockFormat> TolmTextView::blockFormatAt(TextRange selection) const
{
    const QString &t = text();
    // A line of a long list is not parsed with all of the list on every keystroke.
    if (const std::optional<std::optional<BlockFormat>> format = BlockFormatCommand::bulletItemFormat(t, selection);
        format && !isInsideFence(selection.location))
        return *format;
    if (t.size() <= largeTextForReports)
        return BlockFormatCommand::currentFormat(t, selection);
    // A long text is not parsed whole on every keystroke: the caret's blank-line separated
    // block group decides (or of a long one, the caret's line), after a fence opened above it.
    if (isInsideFence(selection.location))
        return BlockFormat(BlockFormat::codeBlock);
    return CaretScope::around(t, selection, largeTextForReports).blockFormat();
}

bool TolmTextView::caretInCodeBlock() const
{
    // The fence scan also holds the blank lines at the end of a fence that is not closed yet.
    return isInsideFence(selectedRange().location) || blockFormatAtSelection() == BlockFormat(BlockFormat::codeBlock);
}

bool TolmTextView::isInsideFence(qsizetype location) const
{
    std::optional<IncrementalHighlightScope::KnownEdit> edit;
    if (const std::optional<TextChange> change = changeSince(m_fencesRevision))
        edit = IncrementalHighlightScope::KnownEdit{m_fences.lastText(), change->location, change->oldLength,
                                                    change->newLength};
    m_fencesRevision = revision();
    return m_fences.isInsideFence(text(), location, edit);
}

void TolmTextView::reportBlockFormat(bool again)
{
    const ReportKey key{revision(), selectedRange()};
    const TextRange counted = countedSelection();
    if (!again && m_lastReport && m_lastReport->first == key && m_lastReport->second == counted)
        return;
    m_lastReport.reset();
    if (m_reportToFormattingState)
        m_lastReport = {key, counted};
    const std::optional<BlockFormat> format = blockFormatAtSelection();
    if (m_reportToFormattingState)
        m_reportToFormattingState(*this, format);
}

// MARK: - Keys, clipboard and drops

void TolmTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        event->accept();
        showContextMenuAtCaret();
        return;
    }
    static const QKeySequence::StandardKey selecting[] = {
        QKeySequence::SelectNextChar,       QKeySequence::SelectPreviousChar,  QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord,   QKeySequence::SelectNextLine,      QKeySequence::SelectPreviousLine,
        QKeySequence::SelectStartOfLine,    QKeySequence::SelectEndOfLine,     QKeySequence::SelectStartOfBlock,
        QKeySequence::SelectEndOfBlock,     QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
        QKeySequence::SelectNextPage,       QKeySequence::SelectPreviousPage,
    };
    // vim's insert mode selects as the editor does without it; its other modes select their own way.
    const bool selects = (!m_vim || m_vim->inserting()) && m_hidesMarks
                         && std::any_of(std::begin(selecting), std::end(selecting),
                                        [&](QKeySequence::StandardKey key) { return event->matches(key); });
    if (!selects) {
        EditorInputTextEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    QScopedValueRollback writerSelects(m_writerSelects, true);
    const bool next = event->matches(QKeySequence::SelectNextChar);
    if (next || event->matches(QKeySequence::SelectPreviousChar)) {
        // A character at a time, stepping over hidden markers as the arrows do.
        QTextCursor cursor = textCursor();
        const qsizetype from = cursor.position();
        qsizetype to = from;
        if (attributes().length() == text().size()) {
            to = next ? HiddenMarkCaret::right(from, text(), attributes())
                      : HiddenMarkCaret::left(from, text(), attributes());
            // A line's block marker, drawn as a bullet, box or bar, is one character to select.
            const auto prefix = HiddenMarkCaret::blockPrefix(from, text(), attributes());
            if (!next && prefix && prefix->end() == from && from <= cursor.anchor())
                to = prefix->location;
        }
        if (to != from) {
            cursor.setPosition(int(to), QTextCursor::KeepAnchor);
            setTextCursor(cursor);
            ensureCursorVisible();
            return;
        }
    }
    EditorInputTextEdit::keyPressEvent(event);
}

bool TolmTextView::takesKeyFirst(QKeyEvent *event)
{
    return m_vim && !m_slashMenu->isOpen() && m_vim->handle(event, *this);
}

bool TolmTextView::takesCommandKey(EditorTextCommand command) const
{
    return command != EditorTextCommand::cancelOperation || m_slashMenu->isOpen() || (m_vim && m_vim->ownsEscape());
}

bool TolmTextView::pasteOwnKinds(const QMimeData *source)
{
    // An address over selected words links them; plain text in paragraph writing is re-shaped.
    return pasteMarkdownLink(source) || pasteFilesOrPicture(source) || (m_hidesMarks && pasteParagraphs(source));
}

bool TolmTextView::dropOwnKinds(const QMimeData *source, qsizetype at)
{
    return dropFilesOrPicture(source, at);
}

QColor TolmTextView::caretPageColour() const
{
    return m_theme.palette().page;
}

void TolmTextView::performUndo()
{
    breakUndoCoalescing();
    // The caret goes back where it was, beside a picture or not.
    QScopedValueRollback changing(m_changing, m_changing + 1);
    undoStep();
    breakUndoCoalescing();
}

void TolmTextView::performRedo()
{
    breakUndoCoalescing();
    QScopedValueRollback changing(m_changing, m_changing + 1);
    redoStep();
    breakUndoCoalescing();
}

void TolmTextView::insertFromMimeData(const QMimeData *source)
{
    // A cut pasted back where it was, the text unchanged since: the file as it was.
    const TextRange at = selectedRange();
    if (m_keptCut && m_keptCut->revision == revision() && at.length == 0 && at.location >= m_keptCut->location
        && at.location <= m_keptCut->location + m_keptCut->kept.size() && isEditable()
        && normalizedText(source) == m_keptCut->copied) {
        const KeptCut cut = *std::exchange(m_keptCut, std::nullopt);
        replace({cut.location, cut.kept.size()}, cut.taken, TextRange{cut.location + cut.taken.size(), 0},
                QStringLiteral("Paste"), false);
        return;
    }
    // Whole lines pasted at a line's visible start go in before its hidden prefix, so lines cut
    // and pasted back land where they were.
    const TextRange selection = selectedRange();
    if (m_hidesMarks && selection.length == 0 && attributes().length() == text().size()
        && normalizedText(source).endsWith(u'\n')) {
        const auto prefix = HiddenMarkCaret::blockPrefix(selection.location, text(), attributes());
        if (prefix && prefix->end() == selection.location) {
            QScopedValueRollback settling(m_settling, true);
            setSelectedRange({prefix->location, 0});
        }
    }
    EditorInputTextEdit::insertFromMimeData(source);
}

bool TolmTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return isAcceptableDrop(source);
}

QMimeData *TolmTextView::createMimeDataFromSelection() const
{
    const TextRange selection = selectedRange();
    return mimeDataOf(text().mid(selection.location, selection.length));
}

QMimeData *TolmTextView::mimeDataOf(const QString &selected) const
{
    auto *data = new QMimeData;
    // Write mode copies as rich text: rich targets get the rendering, plain ones the Markdown.
    if (m_copiesRichText && !selected.isEmpty())
        data->setHtml(MarkdownRichText::clipboardHTML(selected));
    data->setText(selected);
    // The Markdown itself travels too, so a paste gives back exactly what was copied.
    if (!selected.isEmpty())
        data->setData(renderedSourceType, selected.toUtf8());
    return data;
}

// MARK: - Mouse

void TolmTextView::mousePressEvent(QMouseEvent *event)
{
    closeSlashMenu();
    m_pressAt = event->position();
    if (event->button() == Qt::LeftButton) {
        const QPointF point = event->position();
        if (m_folding && m_folding->markerHit(point))
            return;
        if (m_setup.clickedOnBlockPicture && m_setup.clickedOnBlockPicture(point))
            return;
        if (const auto box = TaskBoxes::taskCheckboxLocation(*this, point)) {
            if (TaskBoxes::toggleTask(*box, *this)) {
                selectionMoved();
                return;
            }
        }
        // Control-click on a footnote reference goes to its definition, and back.
        if (event->modifiers() == Qt::ControlModifier) {
            const qsizetype at = cursorForPosition(point.toPoint()).position();
            if (const std::optional<TextRange> target = FootnoteEditing::clickTarget(text(), at)) {
                setSelectedRange(*target);
                ensureCursorVisible();
                return;
            }
        }
        if (beginSelectionDrag(event))
            return;
    }
    m_mouseSelecting = event->button() == Qt::LeftButton;
    EditorTextEdit::mousePressEvent(event);
}

void TolmTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (endSelectionDrag(event))
        return;
    const bool wasSelecting = m_mouseSelecting;
    m_mouseSelecting = false;
    EditorTextEdit::mouseReleaseEvent(event);
    if (!wasSelecting)
        return;
    // The click settles now that the mouse is up.
    m_lastRevision = -1;
    {
        QScopedValueRollback selecting(m_writerSelects, true);
        selectionMoved();
    }
    if (event->button() != Qt::LeftButton || selectedRange().length > 0 || !m_setup.clickedOnLink
        || (event->position() - m_pressAt).manhattanLength() > QApplication::startDragDistance())
        return;
    const qsizetype at = cursorForPosition(event->position().toPoint()).position();
    for (qsizetype index : {at, at - 1}) {
        const QVariant link = attributes().attribute(AttributeKey::link, index);
        if (link.isValid()) {
            m_setup.clickedOnLink(link, index);
            return;
        }
    }
}

void TolmTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    closeSlashMenu();
    m_mouseSelecting = true;
    EditorTextEdit::mouseDoubleClickEvent(event);
}

// MARK: - Focus, painting, menu

void TolmTextView::focusInEvent(QFocusEvent *event)
{
    if (m_tableChrome)
        m_tableChrome->refreshSoon();
    EditorTextEdit::focusInEvent(event);
}

void TolmTextView::focusOutEvent(QFocusEvent *event)
{
    // Another window taking the keyboard leaves this view the window's first responder.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
        closeSlashMenu();
        if (m_tableChrome)
            m_tableChrome->refreshSoon();
    }
    EditorTextEdit::focusOutEvent(event);
}

SelectionMarks::Parse TolmTextView::selectionParse() const
{
    return [this](TextRange range) {
        if (m_setup.blocksAround) {
            if (std::optional<SelectionMarks::Parsed> parsed = m_setup.blocksAround(range))
                return std::move(*parsed);
        }
        EditorStylingScope::Local local =
            EditorStylingScope::around(text(), range, EditorStylingScope::parseStartOf(text()));
        return SelectionMarks::Parsed{local.range, std::move(local.tree)};
    };
}

QString TolmTextView::keptOfSelection(TextRange selection) const
{
    return m_hidesMarks ? SelectionMarks::kept(selection, text(), attributes(), selectionParse()) : QString();
}

void TolmTextView::cutSelection()
{
    const TextRange selection = selectedRange();
    if (selection.length == 0 || !isEditable())
        return;
    const QList<TextRange> kept =
        m_hidesMarks ? SelectionMarks::keptRanges(selection, text(), attributes(), selectionParse()) : QList<TextRange>();
    if (kept.isEmpty()) {
        EditorInputTextEdit::cutSelection();
        return;
    }
    const QString taken = text().mid(selection.location, selection.length);
    const QString copied = SelectionMarks::withoutKept(selection, text(), kept);
    QString markers;
    for (const TextRange &r : kept)
        markers += text().mid(r.location, r.length);
    QApplication::clipboard()->setMimeData(mimeDataOf(copied));
    if (replace(selection, markers, TextRange{selection.location, 0}, QStringLiteral("Cut"), false))
        m_keptCut = KeptCut{selection.location, markers, taken, copied, revision()};
}

void TolmTextView::paintOverText(QPainter &painter, const QRectF &rect)
{
    if (m_folding)
        m_folding->drawMarkers(painter, rect);
}

void TolmTextView::contextMenuEvent(QContextMenuEvent *event)
{
    // The Menu key's event names a corner of the view, not the caret the writer is at.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        showContextMenuAtCaret();
        return;
    }
    // Watched, not owned here: a key the menu passes on (a mode switch, closing the window) may
    // take the view, and the menu, away while it runs.
    const QPointer<QMenu> menu = makeContextMenu(event->pos());
    menu->exec(event->globalPos());
    delete menu.data();
}
