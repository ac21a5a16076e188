/*
 * Turns key presses into changes of cursor, mode and text, working on a plain string of UTF-16
 * units rather than on a view. A key enters at handle, which squares the engine with the view's
 * selection in syncFromView and then dispatches by mode. Command keys gather counts and an
 * operator until a motion yields a target, which apply turns into a range. settle remembers the
 * selection handed back, and the next sync compares against it to notice that the user moved. Keys
 * are recorded on the way, and replay feeds the last change to a copy of the engine.
 */
#include "VarneEditorKit/Vim/VimEngine.h"

#include "Platform/CharacterClass.h"
#include "Platform/Graphemes.h"

#include <algorithm>

namespace {

constexpr char16_t escapeCharacter = 0x1B;
constexpr char16_t deleteCharacter = 0x7F;

bool isTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029 || u == 0x85;
}

// The start of the character before p.
qsizetype characterBefore(qsizetype p, QStringView t)
{
    // Looking up p - 1 lands inside the preceding character, so a character of several units is
    // stepped over whole. At the start of the text the answer stays 0.
    return p < 1 ? 0 : Graphemes::rangeAt(t, p - 1).location;
}

// The end of the character at p.
qsizetype characterEnd(qsizetype p, QStringView t)
{
    return p >= t.size() ? t.size() : Graphemes::rangeAt(t, p).end();
}

// One character may be several UTF-16 units. That is enough for a replacement, but a command
// letter must also have size 1.
bool isOneCharacter(const QString &s)
{
    return !s.isEmpty() && Graphemes::rangeAt(s, 0).length == s.size();
}

bool isFunctionKey(const QString &s)
{
    if (s.isEmpty())
        return false;
    // Keys in this range carry no text: command mode passes them on, and replay inserts nothing
    // for them.
    const char32_t first = CharacterClass::codePointAt(s, 0);
    return first >= 0xF700 && first <= 0xF8FF;
}

// The cap comes after the arithmetic, so countLimit must be small enough that its square, as
// formed in product, still fits in qint64.
qint64 capped(qint64 value)
{
    return std::min(value, VimEngine::countLimit);
}

} // namespace

// MARK: - Text

VimEngine::LineBounds VimEngine::lineBounds(qsizetype p, QStringView t)
{
    // In "ab\ncd", position 1 gives start 0, contentsEnd 2, end 3, and position 4 gives 3, 5, 5.
    // Equal contentsEnd and end mean that the line has no break of its own, which marks the last
    // line.
    const qsizetype n = t.size();
    p = std::clamp<qsizetype>(p, 0, n);
    qsizetype start = p;
    while (start > 0 && !isTerminator(t[start - 1]))
        --start;
    // A position on the second unit of CRLF belongs to the line the pair ends.
    if (start > 0 && start == p && p < n && t[p] == u'\n' && t[p - 1] == u'\r') {
        start = p - 1;
        while (start > 0 && !isTerminator(t[start - 1]))
            --start;
    }
    qsizetype contentsEnd = std::max(start, p);
    while (contentsEnd < n && !isTerminator(t[contentsEnd]))
        ++contentsEnd;
    qsizetype end = contentsEnd;
    if (end < n) {
        // CR followed by LF is one break, so end moves past both units. Stopping between them
        // would make the LF look like an extra line.
        end += (t[end] == u'\r' && end + 1 < n && t[end + 1] == u'\n') ? 2 : 1;
    }
    return {start, contentsEnd, end};
}

qsizetype VimEngine::normalized(qsizetype p, QStringView t)
{
    // Finds where a normal-mode cursor may rest. In "ab\ncd" position 2, the break, becomes 1, but
    // the break of an empty line is kept because there is no other place on that line.
    const qsizetype n = t.size();
    qsizetype q = std::clamp<qsizetype>(p, 0, n);
    if (q == n) {
        if (n == 0)
            return 0;
        // After a final line break the end of the text is an empty last line, so the cursor may
        // stand at n. Without that break it falls back to the last character.
        if (t[n - 1] == u'\n')
            return n;
        return Graphemes::rangeAt(t, n - 1).location;
    }
    if (t[q] == u'\n') {
        const LineBounds line = lineBounds(q, t);
        if (line.start < line.contentsEnd)
            q = characterBefore(q, t);
    }
    return Graphemes::rangeAt(t, q).location;
}

qsizetype VimEngine::firstNonBlank(qsizetype p, QStringView t)
{
    const LineBounds line = lineBounds(p, t);
    if (line.start == line.contentsEnd)
        return line.start;
    qsizetype i = line.start;
    while (i < line.contentsEnd && (t[i] == u' ' || t[i] == u'\t'))
        ++i;
    // A line of blanks alone has no non-blank, so its last blank is used: three spaces from offset
    // 0 give 2.
    if (i == line.contentsEnd)
        return characterBefore(line.contentsEnd, t);
    return i;
}

int VimEngine::wordClass(qsizetype p, QStringView t)
{
    // Classes are 0 for blanks and breaks, 1 for word characters and 2 for the rest. p must be
    // below the text's size, since it is indexed unchecked.
    const QChar c = t[p];
    const char16_t u = c.unicode();
    if (u == u'\t' || u == u'\n' || u == u'\r' || u == u' ')
        return 0;
    // Both halves of a surrogate pair count as word characters, so a change of class cannot fall
    // between them.
    if (u == u'_' || c.isSurrogate() || CharacterClass::isAlphanumeric(u))
        return 1;
    return 2;
}

// The word motions read the text as it is seen: hidden markers are passed over as if absent.
qsizetype VimEngine::wordForward(qsizetype p, QStringView t, const Hidden &hidden)
{
    const qsizetype n = t.size();
    if (p >= n)
        return n;
    const auto shown = [&](qsizetype i) { return !hidden || !hidden(i); };
    qsizetype i = p;
    // Leaves the run the cursor stands in first; hidden units don't end a run. From a blank there
    // is no run to leave.
    if (const int cls = wordClass(p, t); cls != 0) {
        while (i < n && (!shown(i) || wordClass(i, t) == cls))
            ++i;
        if (i >= n)
            return n;
    }
    for (; i < n; ++i) {
        if (!shown(i))
            continue;
        if (wordClass(i, t) != 0)
            return i;
        // An empty line counts as a word: in "ab\n\ncd", going from 0 stops at 3. The test i > p
        // lets the next step leave that line and reach 4.
        if (t[i] == u'\n' && i > p && t[i - 1] == u'\n')
            return i;
    }
    return n;
}

qsizetype VimEngine::wordEnd(qsizetype p, QStringView t, const Hidden &hidden)
{
    const qsizetype n = t.size();
    if (n == 0)
        return 0;
    if (p >= n - 1)
        return n - 1;
    const auto shown = [&](qsizetype i) { return !hidden || !hidden(i); };
    // Starting one past p makes a cursor already on a word's end go on to the next word. In "ab
    // cd", 0 gives 1 and 1 gives 4.
    qsizetype i = p + 1;
    while (i < n && (!shown(i) || wordClass(i, t) == 0))
        ++i;
    if (i >= n)
        return n - 1;
    const int cls = wordClass(i, t);
    // i moves only onto shown units of the same class, so hidden markers after the word are not
    // taken as its end.
    for (qsizetype next = i + 1; next < n; ++next) {
        if (!shown(next))
            continue;
        if (wordClass(next, t) != cls)
            break;
        i = next;
    }
    return i;
}

qsizetype VimEngine::wordBackward(qsizetype p, QStringView t, const Hidden &hidden)
{
    if (p <= 0)
        return 0;
    const auto shown = [&](qsizetype i) { return !hidden || !hidden(i); };
    qsizetype i = std::min(p, t.size()) - 1;
    while (i >= 0 && (!shown(i) || wordClass(i, t) == 0)) {
        // Going back also stops on an empty line, the counterpart of the stop in wordForward.
        if (shown(i) && t[i] == u'\n' && i > 0 && t[i - 1] == u'\n')
            return i;
        --i;
    }
    if (i < 0)
        return 0;
    const int cls = wordClass(i, t);
    // Walks to the first shown unit of the word: in "ab cd", 3 skips the blank, meets b at 1 and
    // ends at 0.
    for (qsizetype before = i - 1; before >= 0; --before) {
        if (!shown(before))
            continue;
        if (wordClass(before, t) != cls)
            break;
        i = before;
    }
    return i;
}

std::optional<VimEdit> VimEngine::diff(QStringView a, QStringView b)
{
    // Keeps the longest shared prefix and suffix and replaces what lies between. "abc" to "abXc"
    // gives prefix 2 and suffix 1, so X is inserted at 2.
    if (a == b)
        return std::nullopt;
    qsizetype i = 0;
    const qsizetype shorter = std::min(a.size(), b.size());
    while (i < shorter && a[i] == b[i])
        ++i;
    qsizetype j = 0;
    // The suffix may not overlap the prefix. For "aa" to "aaa" the prefix takes both units, so the
    // suffix stays 0 and one a is inserted at 2.
    while (j < a.size() - i && j < b.size() - i && a[a.size() - 1 - j] == b[b.size() - 1 - j])
        ++j;
    // Whole characters only: never end the prefix or begin the suffix inside a surrogate pair.
    if (i > 0 && a[i - 1].isHighSurrogate())
        --i;
    if (j > 0 && a[a.size() - j].isLowSurrogate())
        --j;
    return VimEdit{{i, a.size() - i - j}, b.sliced(i, b.size() - i - j).toString()};
}

// MARK: - State

void VimEngine::reset()
{
    // The register and the last change survive, so put and repeat still work afterwards. With no
    // expected selection, the next key takes its cursor from the view.
    m_mode = Mode::normal;
    clearPending();
    m_expectedSelection.reset();
    m_insertRecording = false;
}

void VimEngine::clearPending()
{
    // A finished or abandoned command has to come through here, or its count would leak into the
    // next one and handleCommand would not start a fresh recording. Read the counts before calling
    // it.
    m_count1.reset();
    m_count2.reset();
    m_pendingOperator.reset();
    m_gPending = false;
    m_replacePending = false;
}

qint64 VimEngine::product() const
{
    // The counts before and after the operator multiply: 2d3w works on 6 words.
    return capped(m_count1.value_or(1) * m_count2.value_or(1));
}

std::optional<qint64> VimEngine::motionCount() const
{
    // No count differs from a count of 1: G alone goes to the last line, 1G to the first.
    if (!m_count1 && !m_count2)
        return std::nullopt;
    return product();
}

TextRange VimEngine::displaySelection(QStringView t)
{
    // Also corrects m_cursor and m_anchor in place, so they fit the text passed in. That must be
    // the text as it will be after any edit.
    const qsizetype n = t.size();
    switch (m_mode) {
    case Mode::normal: {
        m_cursor = shownCharacter(normalized(m_cursor, t), t);
        // An empty line or the end of the text has no character to cover, so the selection there
        // is empty.
        if (m_cursor == n || t[m_cursor] == u'\n')
            return {m_cursor, 0};
        return Graphemes::rangeAt(t, m_cursor);
    }
    case Mode::insert:
        m_cursor = std::clamp<qsizetype>(m_cursor, 0, n);
        return {m_cursor, 0};
    case Mode::visual: {
        m_cursor = std::clamp<qsizetype>(m_cursor, 0, n);
        m_anchor = std::clamp<qsizetype>(m_anchor, 0, n);
        const qsizetype lo = std::min(m_cursor, m_anchor);
        const qsizetype hi = std::max(m_cursor, m_anchor);
        // Whole characters: a cursor inside a surrogate pair takes the pair.
        const qsizetype from = lo < n ? Graphemes::rangeAt(t, lo).location : lo;
        // Both ends are included, so an anchor at 1 and a cursor at 3 in plain letters select 3
        // units from 1.
        return {from, characterEnd(hi, t) - from};
    }
    case Mode::visualLine: {
        m_cursor = std::clamp<qsizetype>(m_cursor, 0, n);
        m_anchor = std::clamp<qsizetype>(m_anchor, 0, n);
        const qsizetype from = lineBounds(std::min(m_cursor, m_anchor), t).start;
        const qsizetype to = lineBounds(std::max(m_cursor, m_anchor), t).end;
        return {from, to - from};
    }
    }
    return {0, 0};
}

qsizetype VimEngine::shownCharacter(qsizetype p, QStringView t) const
{
    // A hidden position moves to the nearest shown character to the right on its line, then to the
    // left. If the whole line is hidden the position stays.
    if (!hidden(p))
        return p;
    const LineBounds line = lineBounds(p, t);
    for (qsizetype q = p; q < line.contentsEnd; q = characterEnd(q, t)) {
        if (!hidden(q))
            return q;
    }
    for (qsizetype q = p; q > line.start;) {
        q = characterBefore(q, t);
        if (!hidden(q))
            return q;
    }
    return p;
}

std::pair<TextRange, QString> VimEngine::changed(qsizetype lo, qsizetype hi) const
{
    TextRange range{lo, hi - lo};
    // covering may alter the range, so kept is asked afterwards about the final range. What kept
    // returns is written back in place of the range.
    if (covering)
        range = covering(range);
    return {range, kept ? kept(range) : QString()};
}

TextRange VimEngine::settle(QStringView t)
{
    const TextRange selection = displaySelection(t);
    // In insert mode the view moves the caret itself, so there is nothing to compare with. In the
    // other modes this value tells the engine's own selection from one the user made.
    if (m_mode == Mode::insert)
        m_expectedSelection.reset();
    else
        m_expectedSelection = selection;
    return selection;
}

VimOutcome VimEngine::noEffect(QStringView t)
{
    VimEffect effect;
    effect.selection = settle(t);
    return {effect};
}

VimOutcome VimEngine::withEdit(QStringView t, VimEdit edit, std::optional<QString> yanked)
{
    // m_cursor and m_mode must already describe the state after the edit, because the selection is
    // settled against the edited text.
    QString after = t.toString();
    after.replace(edit.range.location, edit.range.length, edit.text);
    VimEffect effect;
    effect.selection = settle(after);
    effect.edit = std::move(edit);
    effect.yanked = std::move(yanked);
    return {effect};
}

void VimEngine::syncFromView(TextRange selection, QStringView t)
{
    if (m_mode == Mode::insert) {
        m_cursor = std::clamp<qsizetype>(selection.location, 0, t.size());
        m_expectedSelection.reset();
        return;
    }
    // An unchanged selection keeps the mode and a half-typed command. Any other means that the
    // user moved, so visual mode and pending keys are dropped and the cursor follows.
    if (m_expectedSelection && *m_expectedSelection == selection)
        return;
    m_cursor = normalized(selection.location, t);
    m_mode = Mode::normal;
    clearPending();
}

VimOutcome VimEngine::handle(const VimKey &key, QStringView text, TextRange selection)
{
    if (key.command)
        return VimOutcome::passThrough();
    // Must run before dispatch, which trusts the mode and cursor as they stand.
    syncFromView(selection, text);
    return dispatch(key, text, selection);
}

VimOutcome VimEngine::dispatch(const VimKey &key, QStringView text, TextRange selection)
{
    if (key.command)
        return VimOutcome::passThrough();
    if (m_mode == Mode::insert)
        return handleInsert(key, text, selection);
    return handleCommand(key, text);
}

// MARK: - Commands

VimOutcome VimEngine::handleCommand(const VimKey &key, QStringView t)
{
    // Leaves before anything is recorded or cleared, so such a key between d and w doesn't break
    // up the command.
    if (isFunctionKey(key.characters))
        return VimOutcome::passThrough();
    // Recording restarts with the first key of a command, so 2d3w is held as one sequence for
    // repeat.
    if (!m_pendingOperator && !m_count1 && !m_gPending && !m_replacePending)
        m_recording.clear();
    m_recording.append(key);

    const QString &chars = key.characters;
    auto escape = [&] {
        clearPending();
        if (m_mode == Mode::visual || m_mode == Mode::visualLine)
            m_mode = Mode::normal;
        return noEffect(t);
    };
    if (chars == QString(QChar(escapeCharacter)))
        return escape();
    if (key.control) {
        if (chars == u"[")
            return escape();
        // A Control chord abandons a half-typed command, whether or not it means anything here.
        clearPending();
        VimOutcome outcome = noEffect(t);
        if (chars == u"r")
            outcome.effect->redo = true;
        return outcome;
    }
    if (key.option) {
        clearPending();
        return noEffect(t);
    }
    // Comes before the command letters are read, so that rd puts a d instead of starting a delete.
    // A count typed before r is still held in m_count1.
    if (m_replacePending) {
        m_replacePending = false;
        if (!isOneCharacter(chars)) {
            clearPending();
            return noEffect(t);
        }
        return replaceCharacters(chars == u"\r" ? QStringLiteral("\n") : chars, t);
    }
    QString typed = chars;
    // Return, Backspace and Space act as j, h and l, and so take counts and operators as those do.
    if (typed == u"\r")
        typed = QStringLiteral("j");
    else if (typed == QString(QChar(deleteCharacter)))
        typed = QStringLiteral("h");
    else if (typed == u" ")
        typed = QStringLiteral("l");
    if (!isOneCharacter(typed) || typed.size() != 1) {
        clearPending();
        return noEffect(t);
    }
    const QChar c = typed[0];
    // After g only a second g has a meaning. Counts and operator are still pending, so 5gg and dgg
    // both work.
    if (m_gPending) {
        m_gPending = false;
        if (c == u'g')
            return performMotion(c, t);
        clearPending();
        return noEffect(t);
    }
    // Digits before the operator build the first count, digits after it the second.
    std::optional<qint64> &count = m_pendingOperator ? m_count2 : m_count1;
    // 0 is a digit only once a count has begun; otherwise it is the motion to the line start. For
    // 12 the count goes from 1 to 1 * 10 + 2.
    if (c >= u'0' && c <= u'9' && !(c == u'0' && !count)) {
        count = capped(count.value_or(0) * 10 + (c.unicode() - u'0'));
        return noEffect(t);
    }
    const bool visual = m_mode == Mode::visual || m_mode == Mode::visualLine;
    if (c == u'd' || c == u'c' || c == u'y') {
        if (visual)
            return visualOperator(c, t);
        if (!m_pendingOperator) {
            m_pendingOperator = c;
            return noEffect(t);
        }
        // A doubled operator takes whole lines; two different ones, such as dc, cancel each other.
        if (*m_pendingOperator == c)
            return linewise(c, t);
        clearPending();
        return noEffect(t);
    }
    if (c == u'g') {
        m_gPending = true;
        return noEffect(t);
    }
    if (QStringView(u"hjkl0^$wbeG").contains(c))
        return performMotion(c, t);

    // Short commands are built from an operator and a motion, so register, count and markers are
    // handled in one place: x is dl, D is d$, s is cl, S is cc.
    switch (c.unicode()) {
    case u'x':
        return visual ? visualOperator(u'd', t) : operate(u'd', u'l', t);
    case u'X':
        return operate(u'd', u'h', t);
    case u'D':
        return operate(u'd', u'$', t);
    case u'C':
        return operate(u'c', u'$', t);
    case u's':
        return visual ? visualOperator(u'c', t) : operate(u'c', u'l', t);
    case u'S':
        return visual ? visualOperator(u'c', t) : linewise(u'c', t);
    case u'Y':
        return linewise(u'y', t);
    case u'p':
        return paste(true, t);
    case u'P':
        return paste(false, t);
    case u'u': {
        clearPending();
        VimOutcome outcome = noEffect(t);
        outcome.effect->undo = true;
        return outcome;
    }
    case u'i':
        return enterInsert(m_cursor, t);
    case u'a': {
        const LineBounds line = lineBounds(m_cursor, t);
        // On an empty line the cursor is already at contentsEnd. Stepping over the break there
        // would put the insertion on the next line.
        return enterInsert(m_cursor < line.contentsEnd ? characterEnd(m_cursor, t) : m_cursor, t);
    }
    case u'I':
        return enterInsert(firstNonBlank(m_cursor, t), t);
    case u'A':
        return enterInsert(lineBounds(m_cursor, t).contentsEnd, t);
    case u'o':
        if (visual) {
            // Swapping the ends keeps the selection but lets the next motion move its other end.
            std::swap(m_anchor, m_cursor);
            return noEffect(t);
        }
        return openLine(true, t);
    case u'O':
        return openLine(false, t);
    case u'r':
        m_replacePending = true;
        return noEffect(t);
    case u'v':
    case u'V': {
        clearPending();
        const Mode wanted = c == u'v' ? Mode::visual : Mode::visualLine;
        if (m_mode == wanted) {
            m_mode = Mode::normal;
        } else {
            // Switching between v and V keeps the anchor, so the selection changes kind without
            // shrinking to the cursor.
            if (!visual)
                m_anchor = m_cursor;
            m_mode = wanted;
        }
        return noEffect(t);
    }
    case u'.':
        // A count typed before the dot is dropped: the change is repeated once, with its recorded
        // count. The check below keeps a replay from starting another.
        clearPending();
        if (m_replaying)
            return noEffect(t);
        return replay(t);
    case u'/': {
        clearPending();
        VimOutcome outcome = noEffect(t);
        outcome.effect->openSearch = true;
        return outcome;
    }
    default:
        clearPending();
        return noEffect(t);
    }
}

// MARK: - Motions

VimOutcome VimEngine::performMotion(QChar key, QStringView t)
{
    const std::optional<qint64> count = motionCount();
    const bool hasOperator = m_pendingOperator && m_mode == Mode::normal;
    const std::optional<Motion> m = motion(key, count, hasOperator, t);
    if (!m) {
        clearPending();
        return noEffect(t);
    }
    if (hasOperator)
        return apply(*m_pendingOperator, *m, t);
    m_cursor = m->target;
    // A vertical move cut short keeps the column remembered earlier. Other motions set or clear
    // it, so after $ a run of j stays at the line ends.
    if (!(m->vertical && !m->column))
        m_desiredColumn = m->column;
    clearPending();
    return noEffect(t);
}

std::optional<VimEngine::Motion> VimEngine::motion(QChar key, std::optional<qint64> count, bool hasOperator,
                                                   QStringView t) const
{
    // Computes a target without moving the cursor. No result means that the motion fails and the
    // whole command is dropped.
    const qsizetype n = t.size();
    const qint64 times = std::max<qint64>(count.value_or(1), 1);
    const LineBounds line = lineBounds(m_cursor, t);
    auto lastCharacter = [&](const LineBounds &l) {
        return l.contentsEnd > l.start ? characterBefore(l.contentsEnd, t) : l.start;
    };
    // A last line that ends in a break is followed by an empty one: for "ab\n" the line is 0, 2, 3
    // with n 3, and position 3 is a line of its own.
    auto nextLineExists = [&](const LineBounds &l) { return l.end < n || (l.end == n && l.contentsEnd < l.end); };
    const qsizetype cursor = std::clamp<qsizetype>(m_cursor, 0, n);

    switch (key.unicode()) {
    case u'h': {
        qsizetype p = cursor;
        for (qint64 i = 0; i < times && p > line.start; ++i) {
            p = std::max(characterBefore(p, t), line.start);
            // Hidden units are crossed without using up the count, so one press moves by one
            // visible character.
            while (p > line.start && hidden(p))
                p = std::max(characterBefore(p, t), line.start);
        }
        return Motion{p, Kind::exclusive, std::nullopt, false};
    }
    case u'l': {
        // An operator may reach past the last character, or dl there would have an empty range. A
        // bare cursor stops on that character.
        const qsizetype limit = hasOperator ? line.contentsEnd : lastCharacter(line);
        qsizetype p = cursor;
        for (qint64 i = 0; i < times && p < limit; ++i) {
            p = std::min(characterEnd(p, t), limit);
            while (p < limit && hidden(p))
                p = std::min(characterEnd(p, t), limit);
        }
        return Motion{p, Kind::exclusive, std::nullopt, false};
    }
    case u'0':
        return Motion{line.start, Kind::exclusive, 0, false};
    case u'^':
        return Motion{firstNonBlank(cursor, t), Kind::exclusive, std::nullopt, false};
    case u'$': {
        LineBounds l = line;
        for (qint64 i = 1; i < times && l.end < n; ++i)
            l = lineBounds(l.end, t);
        if (hasOperator)
            return Motion{l.contentsEnd, Kind::exclusive, std::nullopt, false};
        return Motion{lastCharacter(l), Kind::inclusive, lineEnd, false};
    }
    case u'w': {
        qsizetype p = cursor;
        for (qint64 i = 0; i < times && p < n; ++i)
            p = wordForward(p, t, isHidden);
        // dw on a line's last word must not join lines: in "ab\ncd" the target 3 is pulled back to
        // 2. Larger counts may cross breaks.
        if (hasOperator && times == 1 && p > line.contentsEnd)
            p = line.contentsEnd;
        if (!hasOperator)
            p = normalized(p, t);
        return Motion{p, Kind::exclusive, std::nullopt, false};
    }
    case u'b': {
        qsizetype p = cursor;
        for (qint64 i = 0; i < times && p > 0; ++i)
            p = wordBackward(p, t, isHidden);
        return Motion{p, Kind::exclusive, std::nullopt, false};
    }
    case u'e': {
        qsizetype p = cursor;
        for (qint64 i = 0; i < times; ++i) {
            const qsizetype next = wordEnd(p, t, isHidden);
            // At the end of the text wordEnd returns its own position, so a large count stops here
            // instead of spinning.
            if (next == p)
                break;
            p = next;
        }
        return Motion{p, Kind::inclusive, std::nullopt, false};
    }
    case u'G':
    case u'g': {
        LineBounds l = lineBounds(0, t);
        if (!count) {
            if (key == u'G') {
                while (nextLineExists(l))
                    l = lineBounds(l.end, t);
            }
        } else {
            for (qint64 i = 1; i < times && l.end < n; ++i)
                l = lineBounds(l.end, t);
        }
        return Motion{firstNonBlank(l.start, t), Kind::lines, std::nullopt, false};
    }
    case u'j':
    case u'k': {
        const qint64 column = m_desiredColumn.value_or(cursor - line.start);
        LineBounds l = line;
        bool partial = false;
        for (qint64 i = 0; i < times; ++i) {
            const bool exists = key == u'j' ? nextLineExists(l) : l.start > 0;
            if (!exists) {
                // A single step that can't be made fails, and so does an operator short of lines:
                // d5j with two lines below deletes nothing. A bare 5j goes as far as it can.
                if (times == 1 || hasOperator)
                    return std::nullopt;
                partial = true;
                break;
            }
            // l.start - 1 lies on the break that ends the previous line, which lineBounds counts
            // as part of that line.
            l = key == u'j' ? lineBounds(l.end, t) : lineBounds(l.start - 1, t);
        }
        const qsizetype last = lastCharacter(l);
        // On a line whose last character is at offset 2, column 7 lands on 2. The 7 itself is
        // returned, so a longer line further on gets it back.
        const qsizetype target =
            column == lineEnd || column > last - l.start ? last : l.start + qsizetype(column);
        return Motion{target, Kind::lines, partial ? std::nullopt : std::optional<qint64>(column), true};
    }
    default:
        return std::nullopt;
    }
}

// MARK: - Operators

bool VimEngine::pendingMotionWasWord(const Motion &m, QStringView t) const
{
    // Relies on handleCommand having recorded the key before running it: the last recorded key is
    // the motion.
    return m.kind == Kind::exclusive && m_cursor < t.size() && wordClass(m_cursor, t) != 0 && !m_recording.isEmpty()
           && m_recording.last().characters == u"w";
}

VimOutcome VimEngine::apply(QChar op, Motion m, QStringView t)
{
    const qsizetype n = t.size();
    // cw on a word acts like ce and spares the blank after it: in "ab cd" from 0, w would reach 3,
    // but e ends on 1 and only "ab" is changed.
    if (op == u'c' && pendingMotionWasWord(m, t)) {
        qint64 count = product();
        // On the last unit of a word, e would run on to the next word, so one count is used up
        // here. cw on the b of "ab cd" leaves 0 and changes just that b.
        if (m_cursor + 1 >= n || wordClass(m_cursor + 1, t) != wordClass(m_cursor, t))
            --count;
        if (count < 1) {
            m.target = m_cursor;
            m.kind = Kind::inclusive;
        } else if (const std::optional<Motion> e = motion(u'e', count, true, t)) {
            m.target = e->target;
            m.kind = Kind::inclusive;
        }
    }
    qsizetype lo = std::min(m.target, m_cursor);
    qsizetype hi = std::max(m.target, m_cursor);
    const bool lines = m.kind == Kind::lines;
    if (m.kind == Kind::inclusive)
        hi = characterEnd(hi, t);
    if (lines) {
        lo = lineBounds(lo, t).start;
        hi = lineBounds(hi, t).end;
    }
    // An empty range does nothing, except that cc on an empty last line still has to enter insert
    // mode.
    if (lo >= hi && !(op == u'c' && lines)) {
        clearPending();
        return noEffect(t);
    }
    // Characters, not lines: the hidden markers of what is seen go with it, or stay.
    QString kept;
    if (!lines) {
        const auto [range, markers] = changed(lo, hi);
        lo = range.location;
        hi = range.end();
        kept = markers;
    }
    QString taken = t.sliced(lo, hi - lo).toString();
    // Linewise register text ends in a break even when the last line had none, so repeated puts
    // stay on separate lines.
    if (lines && !taken.endsWith(u'\n'))
        taken.append(u'\n');
    m_register = {taken, lines};

    if (op == u'y') {
        if (!(lines && m.target >= m_cursor))
            m_cursor = lo;
        clearPending();
        VimOutcome outcome = noEffect(t);
        outcome.effect->yanked = taken;
        return outcome;
    }
    if (op == u'd') {
        // Deleting the last line takes the break before it, or an empty line would remain:
        // "ab\ncd" loses 2 to 5. The register was filled earlier and still holds "cd\n".
        if (lines && lo > 0 && hi == n && t[lo - 1] == u'\n')
            --lo;
        QString after = t.toString();
        after.replace(lo, hi - lo, kept);
        m_cursor = lines ? firstNonBlank(std::min<qsizetype>(lo, after.size()), after) : lo;
        clearPending();
        // A delete is complete now. A change is stored by handleInsert on leaving insert mode, so
        // that the typed text is part of it.
        m_lastChange = m_recording;
        return withEdit(t, {{lo, hi - lo}, kept}, taken);
    }
    // "c": the line break of a changed line stays.
    if (lines && lo < hi && t[hi - 1] == u'\n')
        --hi;
    m_cursor = lo;
    m_mode = Mode::insert;
    clearPending();
    m_insertRecording = true;
    return withEdit(t, {{lo, hi - lo}, kept}, taken);
}

VimOutcome VimEngine::linewise(QChar op, QStringView t)
{
    const qsizetype n = t.size();
    LineBounds l = lineBounds(m_cursor, t);
    // 3dd extends two lines below the cursor's and stops early at the end of the text. apply then
    // widens cursor and target to whole lines.
    for (qint64 i = 1; i < product(); ++i) {
        if (!(l.end < n || (l.end == n && l.contentsEnd < l.end)))
            break;
        l = lineBounds(l.end, t);
    }
    return apply(op, Motion{l.start, Kind::lines, std::nullopt, false}, t);
}

VimOutcome VimEngine::operate(QChar op, QChar motionKey, QStringView t)
{
    const std::optional<Motion> m = motion(motionKey, m_count1, true, t);
    if (!m) {
        clearPending();
        return noEffect(t);
    }
    return apply(op, *m, t);
}

VimOutcome VimEngine::visualOperator(QChar op, QStringView t)
{
    const qsizetype n = t.size();
    const bool wasLine = m_mode == Mode::visualLine;
    m_cursor = std::clamp<qsizetype>(m_cursor, 0, n);
    m_anchor = std::clamp<qsizetype>(m_anchor, 0, n);
    qsizetype lo = std::min(m_anchor, m_cursor);
    qsizetype hi = std::max(m_anchor, m_cursor);
    if (wasLine) {
        lo = lineBounds(lo, t).start;
        hi = lineBounds(hi, t).end;
    } else {
        lo = lo < n ? Graphemes::rangeAt(t, lo).location : lo;
        hi = characterEnd(hi, t);
    }
    // Visual mode ends even for an empty range. m_lastChange is left alone here, so the dot still
    // repeats the change made before.
    m_mode = Mode::normal;
    clearPending();
    if (lo >= hi)
        return noEffect(t);
    QString kept;
    if (!wasLine) {
        const auto [range, markers] = changed(lo, hi);
        lo = range.location;
        hi = range.end();
        kept = markers;
    }
    QString taken = t.sliced(lo, hi - lo).toString();
    if (wasLine && !taken.endsWith(u'\n'))
        taken.append(u'\n');
    m_register = {taken, wasLine};
    if (op == u'y') {
        m_cursor = lo;
        VimOutcome outcome = noEffect(t);
        outcome.effect->yanked = taken;
        return outcome;
    }
    if (op == u'd') {
        if (wasLine && hi == n && lo > 0 && t[lo - 1] == u'\n')
            --lo;
        QString after = t.toString();
        after.replace(lo, hi - lo, kept);
        m_cursor = wasLine ? firstNonBlank(std::min<qsizetype>(lo, after.size()), after) : lo;
        return withEdit(t, {{lo, hi - lo}, kept}, taken);
    }
    // The break stays, so the new text has a line to stand on. hi - 1 is a valid index because
    // empty ranges have returned already.
    if (wasLine && t[hi - 1] == u'\n')
        --hi;
    m_cursor = lo;
    m_mode = Mode::insert;
    return withEdit(t, {{lo, hi - lo}, kept}, taken);
}

VimOutcome VimEngine::paste(bool after, QStringView t)
{
    const qint64 times = m_count1 && *m_count1 >= 2 ? *m_count1 : 1;
    clearPending();
    if (m_register.text.isEmpty())
        return noEffect(t);
    // A put that would make the text too long is refused whole.
    if (t.size() + m_register.text.size() * times > textLimit)
        return noEffect(t);
    QString inserted = m_register.text.repeated(qsizetype(times));
    const qsizetype n = t.size();
    const LineBounds line = lineBounds(m_cursor, t);
    qsizetype at = 0;
    if (m_register.linewise) {
        qsizetype firstLine = 0;
        if (after) {
            if (line.contentsEnd == line.end && line.end == n) {
                // The last line has no break to put after, so the register's break moves to the
                // front: "ab" with "cd\n" becomes "ab\ncd", and the new line starts at 3.
                if (inserted.endsWith(u'\n'))
                    inserted.chop(1);
                inserted.prepend(u'\n');
                at = line.contentsEnd;
                firstLine = at + 1;
            } else {
                at = line.end;
                firstLine = at;
            }
        } else {
            at = line.start;
            firstLine = at;
        }
        QString result = t.toString();
        result.insert(at, inserted);
        m_cursor = firstNonBlank(firstLine, result);
    } else {
        if (after && line.start < line.contentsEnd && m_cursor < line.contentsEnd)
            at = characterEnd(m_cursor, t);
        else
            at = std::clamp<qsizetype>(m_cursor, 0, n);
        // The cursor ends on the last unit put in: "ab" after the x of "xy" gives "xaby" with the
        // cursor at 2. Settling moves it to the start of that character.
        m_cursor = at + inserted.size() - 1;
    }
    m_lastChange = m_recording;
    return withEdit(t, {{at, 0}, inserted});
}

VimOutcome VimEngine::replaceCharacters(const QString &with, QStringView t)
{
    const qint64 times = m_count1 && *m_count1 >= 2 ? *m_count1 : 1;
    const qsizetype e = lineBounds(m_cursor, t).contentsEnd;
    qsizetype h = m_cursor;
    // Stops at the end of the line, so a count larger than what is left replaces the rest and
    // keeps the break.
    for (qint64 i = 0; i < times && h < e; ++i)
        h = std::min(characterEnd(h, t), e);
    if (h > m_cursor && with != QString(QChar(escapeCharacter))) {
        // Counts characters, not units, so a surrogate pair gives way to one replacement.
        const qsizetype k = Graphemes::count(t.sliced(m_cursor, h - m_cursor));
        const QString text = with.repeated(k);
        const qsizetype start = m_cursor;
        // Ends on the last replacement: 2rx at 0 in "abc" writes "xx" and leaves the cursor at 1.
        m_cursor = start + text.size() - with.size();
        clearPending();
        m_lastChange = m_recording;
        return withEdit(t, {{start, h - start}, text});
    }
    clearPending();
    return noEffect(t);
}

VimOutcome VimEngine::enterInsert(qsizetype at, QStringView t)
{
    m_cursor = at;
    m_mode = Mode::insert;
    clearPending();
    // The keys that led here stay in m_recording, and handleInsert adds the typed ones, so the dot
    // can repeat the command with its text.
    m_insertRecording = true;
    return noEffect(t);
}

VimOutcome VimEngine::openLine(bool below, QStringView t)
{
    const qsizetype n = t.size();
    const LineBounds line = lineBounds(m_cursor, t);
    qsizetype at = 0;
    if (below) {
        // Without a final break the new one goes at n and the cursor after it: "ab" becomes "ab\n"
        // with the cursor at 3. Otherwise the new break itself is the empty line and the cursor
        // stands on it.
        if (line.contentsEnd == line.end && line.end == n) {
            at = n;
            m_cursor = n + 1;
        } else {
            at = line.end;
            m_cursor = at;
        }
    } else {
        at = line.start;
        m_cursor = at;
    }
    m_mode = Mode::insert;
    clearPending();
    m_insertRecording = true;
    return withEdit(t, {{at, 0}, QStringLiteral("\n")});
}

// MARK: - Insert mode and repeat

VimOutcome VimEngine::handleInsert(const VimKey &key, QStringView t, TextRange selection)
{
    const bool leaves = key.characters == QString(QChar(escapeCharacter)) || (key.control && key.characters == u"[");
    if (leaves) {
        if (m_insertRecording) {
            // The leaving key is recorded too, so a replay also ends its insertion with it.
            m_recording.append(key);
            m_lastChange = m_recording;
            m_insertRecording = false;
        }
        m_mode = Mode::normal;
        m_cursor = std::clamp<qsizetype>(selection.location, 0, t.size());
        // Leaving insert mode steps back onto the character before the caret, but not over a line
        // start.
        if (m_cursor > lineBounds(m_cursor, t).start)
            m_cursor = characterBefore(m_cursor, t);
        return noEffect(t);
    }
    if (m_insertRecording)
        m_recording.append(key);
    // In live typing the view changes the text and the engine just records. A replay has no view
    // behind it, so the edit is made below.
    if (!m_replaying)
        return VimOutcome::passThrough();
    const qsizetype p = std::min(m_cursor, t.size());
    std::optional<VimEdit> edit;
    if (key.characters == QString(QChar(deleteCharacter))) {
        if (m_cursor > 0) {
            // Removes a whole character, so a surrogate pair is not split. At the start of the
            // text there is nothing to remove.
            const qsizetype s = characterBefore(p, t);
            edit = VimEdit{{s, p - s}, QString()};
            m_cursor = s;
        }
    } else {
        QString text = key.characters;
        if (text == u"\r")
            text = QStringLiteral("\n");
        if (!key.control && !text.isEmpty() && !isFunctionKey(text)) {
            edit = VimEdit{{p, 0}, text};
            m_cursor = p + text.size();
        }
    }
    if (edit)
        return withEdit(t, *edit);
    return noEffect(t);
}

VimOutcome VimEngine::replay(QStringView t)
{
    if (m_lastChange.isEmpty())
        return noEffect(t);
    // The keys run on a copy, so a replay given up halfway leaves no part of its edits or mode
    // changes in this engine.
    VimEngine working = *this;
    working.m_replaying = true;
    working.clearPending();
    QString text = t.toString();
    // Starting from the expected selection keeps the first sync from taking the cursor for one the
    // user moved.
    TextRange selection = working.m_expectedSelection.value_or(working.displaySelection(text));
    auto feed = [&](const VimKey &key) {
        working.syncFromView(selection, text);
        const VimOutcome outcome = working.m_mode == Mode::insert ? working.handleInsert(key, text, selection)
                                                                  : working.handleCommand(key, text);
        if (!outcome.effect)
            return true;
        if (const std::optional<VimEdit> &edit = outcome.effect->edit) {
            // False stops the whole repeat: the text would pass the limit, and nothing of the
            // change is applied.
            if (text.size() - edit->range.length + edit->text.size() > textLimit)
                return false;
            text.replace(edit->range.location, edit->range.length, edit->text);
        }
        // Stands in for the view: the next key syncs from this selection, and in insert mode takes
        // its cursor from it.
        selection = outcome.effect->selection;
        return true;
    };
    // Reads this engine's list, while the copy may overwrite its own m_lastChange as the keys run.
    for (const VimKey &key : m_lastChange) {
        if (key.command)
            continue;
        if (!feed(key))
            return noEffect(t);
    }
    // A recording that doesn't leave insert mode by itself is closed here, so a repeat ends in a
    // command mode.
    if (working.m_mode == Mode::insert && !feed(VimKey::escape()))
        return noEffect(t);
    // Must be cleared before the copy is taken over, or live typing would be inserted by the
    // engine instead of being passed to the view.
    working.m_replaying = false;
    working.m_recording.clear();
    working.m_expectedSelection = selection;
    *this = working;
    VimEffect effect;
    // However many keys ran, the view gets one edit, or none if the text came out the same.
    effect.edit = diff(t, text);
    effect.selection = selection;
    return {effect};
}
