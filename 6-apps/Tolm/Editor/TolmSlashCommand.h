#pragma once
#include "Platform/TextRange.h"
#include "VarneCore/Editing/EditorEdit.h"
#include "VarneCore/Markdown/InlineMark.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// One entry of the slash menu: what it is called, the symbol in front of it, the text it writes
// and the words the filter finds it by. The catalogue is fixed; nothing here is stored.
struct TolmSlashCommand
{
    // Commands carried out by an editing rule instead of by writing their text.
    enum class Special { footnote, lineBreak };

    QString title;      // the row text and the identity
    QString symbol;     // a symbol name (UIComponents/SymbolImage)
    // The text written. Unless literalCaretOffset is set, the first "|" marks the caret and every
    // "|" is removed before use.
    QString insertion;
    QStringList keywords;
    std::optional<Special> special;
    // Set: `insertion` is used unchanged, pipes included, and the caret goes this far into it.
    std::optional<qsizetype> literalCaretOffset;
    // A block that must stand apart from the text before it (a gap is put in front).
    bool isBlock = false;

    QString id() const { return title; }
    // "H1", "H2", "H3" for the three heading rows, shown in place of the symbol.
    std::optional<QString> badge() const;

    // The 22 commands in display order.
    static const QList<TolmSlashCommand> &all();
    // The commands whose lower-cased title or any lower-cased keyword contains the lower-cased
    // query, in catalogue order; the whole catalogue for an empty query.
    static QList<TolmSlashCommand> filtered(QStringView query);

    // The insertion made ready to write: caret markers removed (unless the offset is literal)
    // and the caret's offset into the text in UTF-16 units.
    struct Ready
    {
        QString text;
        qsizetype caretOffset = 0;
        bool operator==(const Ready &) const = default;
    };
    Ready ready() const;

    // The text view's own actions that some commands run instead of writing their text.
    enum class Action { none, insertLink, insertImageOrFile, insertTable };

    // What accepting this command does in `text`, with the slash at `slashLocation` and the
    // caret at `caret`. The text view applies it through its edit funnel, in this order:
    //  1. replace `replaced` (the slash and the query) with `replacement` and put the caret at
    //     `caret`; then close the menu;
    //  2. a `mark`: toggle it as a pending typing mark at `caret`;
    //  3. an `action`: run it (link, picture or file, table size);
    //  4. a `special`: apply specialEdit(*special, text after step 1, empty selection at `caret`).
    struct Acceptance
    {
        TextRange replaced;
        QString replacement; // the block gap and the ready text for a plain insertion, else empty
        qsizetype caret = 0;
        std::optional<InlineMark> mark;
        Action action = Action::none;
        std::optional<Special> special;
        bool operator==(const Acceptance &) const = default;
    };
    Acceptance acceptance(QStringView text, qsizetype slashLocation, qsizetype caret) const;
    // The command's text written at the slash (with the block gap), whatever the command.
    Acceptance writtenAt(QStringView text, qsizetype slashLocation, qsizetype caret) const;

    // The edit of a special command, for the text after the slash and query are gone: a footnote
    // reference and its definition, or a hard line break (the marker and a line feed, caret after
    // them, where the paragraph rule gives nothing).
    static EditorEdit specialEdit(Special special, const QString &text, TextRange selection);

    bool operator==(const TolmSlashCommand &) const = default;
};
