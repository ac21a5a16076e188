#pragma once

#include "Platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

// One key press as the vim engine reads it: the characters it produced (with Control, the
// characters without modifiers, so Control-R gives "r") and its modifiers.
struct VimKey {
    QString characters;
    bool control = false;
    bool command = false;
    bool option = false;

    static VimKey escape() { return {QString(QChar(0x1B))}; }
    bool operator==(const VimKey &) const = default;
};

// Replace the characters of `range` by `text`.
struct VimEdit {
    TextRange range;
    QString text;
    bool operator==(const VimEdit &) const = default;
};

// What a handled key asks of the view: at most one edit (in the text's coordinates before it),
// the selection afterwards (after it), and undo, redo or opening find.
struct VimEffect {
    std::optional<VimEdit> edit;
    TextRange selection;
    std::optional<QString> yanked;
    bool undo = false;
    bool redo = false;
    bool openSearch = false;
    bool operator==(const VimEffect &) const = default;
};

// Handled with an effect, or passed through to the text view (no effect).
struct VimOutcome {
    std::optional<VimEffect> effect;
    bool isPassThrough() const { return !effect; }
    static VimOutcome passThrough() { return {}; }
    bool operator==(const VimOutcome &) const = default;
};

// The modal key engine behind the editor's vim keys: a value that, for each key, the whole text
// and the view's selection, updates its state and answers with what the view must do. It
// implements a small subset of vim: one unnamed register; motions h j k l 0 ^ $ w b e G gg;
// operators d c y (doubled for lines); x X D C s S Y p P r u o O i a I A v V . / and Control-R;
// counts; normal, insert, visual and visual line modes. Positions are UTF-16 offsets; a composed
// character is always stepped over whole. A key costs the distance it moves times its count.
class VimEngine
{
public:
    enum class Mode { normal, insert, visual, visualLine };
    struct Register {
        QString text;
        bool linewise = false;
        bool operator==(const Register &) const = default;
    };

    // Counts stop growing here, so a long run of digits cannot make a key step for ever.
    static constexpr qint64 countLimit = 10'000;
    // An edit whose text would grow past this many UTF-16 units (64 MB) is refused.
    static constexpr qsizetype textLimit = 32 * 1024 * 1024;

    Mode mode() const { return m_mode; }
    qsizetype cursor() const { return m_cursor; }
    const Register &reg() const { return m_register; }
    // Whether the character at a position is a hidden Markdown marker ("h" and "l" step over them).
    std::function<bool(qsizetype)> isHidden;
    // What a change of a range of characters takes so that hidden markers go whole with what they
    // mark (none: the range itself), and the markers in it to put back after the change, of
    // constructs that go on past it (none: nothing).
    std::function<TextRange(TextRange)> covering;
    std::function<QString(TextRange)> kept;

    // Normal mode, nothing pending, no expected selection; cursor, register and recordings stay.
    void reset();
    // The engine's entry: follows the view's selection, then the key.
    VimOutcome handle(const VimKey &key, QStringView text, TextRange selection);
    // The two steps of handle, for a caller that reads the view itself.
    void syncFromView(TextRange selection, QStringView text);
    VimOutcome dispatch(const VimKey &key, QStringView text, TextRange selection);

    // The smallest edit from a to b that splits no surrogate pair; none when equal.
    static std::optional<VimEdit> diff(QStringView a, QStringView b);

    // Text helpers, public for tests.
    struct LineBounds {
        qsizetype start = 0, contentsEnd = 0, end = 0;
        bool operator==(const LineBounds &) const = default;
    };
    static LineBounds lineBounds(qsizetype p, QStringView text);
    static qsizetype normalized(qsizetype p, QStringView text);
    static qsizetype firstNonBlank(qsizetype p, QStringView text);
    static int wordClass(qsizetype p, QStringView text);
    using Hidden = std::function<bool(qsizetype)>;
    static qsizetype wordForward(qsizetype p, QStringView text, const Hidden &hidden = {});
    static qsizetype wordEnd(qsizetype p, QStringView text, const Hidden &hidden = {});
    static qsizetype wordBackward(qsizetype p, QStringView text, const Hidden &hidden = {});

private:
    enum class Kind { exclusive, inclusive, lines };
    static constexpr qint64 lineEnd = std::numeric_limits<qint64>::max();
    struct Motion {
        qsizetype target = 0;
        Kind kind = Kind::exclusive;
        std::optional<qint64> column;
        bool vertical = false;
    };

    TextRange displaySelection(QStringView text);
    TextRange settle(QStringView text);
    VimOutcome noEffect(QStringView text);
    VimOutcome withEdit(QStringView text, VimEdit edit, std::optional<QString> yanked = std::nullopt);
    void clearPending();
    std::optional<qint64> motionCount() const;
    qint64 product() const;

    VimOutcome handleCommand(const VimKey &key, QStringView text);
    VimOutcome handleInsert(const VimKey &key, QStringView text, TextRange selection);
    VimOutcome performMotion(QChar key, QStringView text);
    std::optional<Motion> motion(QChar key, std::optional<qint64> count, bool hasOperator, QStringView text) const;
    VimOutcome apply(QChar op, Motion motion, QStringView text);
    VimOutcome linewise(QChar op, QStringView text);
    VimOutcome operate(QChar op, QChar motionKey, QStringView text);
    VimOutcome visualOperator(QChar op, QStringView text);
    VimOutcome paste(bool after, QStringView text);
    VimOutcome replaceCharacters(const QString &with, QStringView text);
    VimOutcome enterInsert(qsizetype at, QStringView text);
    VimOutcome openLine(bool below, QStringView text);
    VimOutcome replay(QStringView text);
    bool pendingMotionWasWord(const Motion &motion, QStringView text) const;
    bool hidden(qsizetype p) const { return isHidden && isHidden(p); }
    // A character the cursor may stand on: the first shown one from p on its line, else the last
    // shown one before it; p where the line shows nothing.
    qsizetype shownCharacter(qsizetype p, QStringView text) const;
    // The range a charwise change takes and what it puts back (see covering and kept).
    std::pair<TextRange, QString> changed(qsizetype lo, qsizetype hi) const;

    Mode m_mode = Mode::normal;
    qsizetype m_cursor = 0;
    Register m_register;
    qsizetype m_anchor = 0;
    std::optional<qint64> m_desiredColumn;
    std::optional<TextRange> m_expectedSelection;
    std::optional<qint64> m_count1;
    std::optional<qint64> m_count2;
    std::optional<QChar> m_pendingOperator;
    bool m_gPending = false;
    bool m_replacePending = false;
    QList<VimKey> m_recording;
    bool m_insertRecording = false;
    QList<VimKey> m_lastChange;
    bool m_replaying = false;
};
