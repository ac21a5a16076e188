/*
 * Keeps the list of painted runs, m_painted, and draws it with an editor's text. paint() turns
 * marks and sentences into coloured runs, leaving out the caret's sentence and the marks ignored
 * in this session. repaintAll() rebuilds the whole list, while selectionDidChange() redoes only
 * the sentences the caret leaves and enters. Between analyses, shiftPainted() and removePainted()
 * keep the runs in step with the text. drawOverlay() and boxAt() read the same list, one for
 * drawing and one for finding the mark at a character.
 */
#include "VarneEditorKit/WritingAids/WritingAidsController.h"

#include "VarneEditorKit/Layout/EditorLayoutManager.h"
#include "VarneEditorKit/TextView/EditorTextEdit.h"

#include <QPainter>
#include <QPen>

namespace {

// Both ends count, so a caret just after the last character is still inside: {10,5} holds 10 to
// 15.
bool within(qsizetype location, TextRange range) { return location >= range.location && location <= range.end(); }

bool touches(TextRange a, TextRange b) { return a == b || a.intersection(b).has_value(); }

QString bandLabel(SentenceBand band)
{
    switch (band) {
    case SentenceBand::short_: return QStringLiteral("Short");
    case SentenceBand::medium: return QStringLiteral("Medium");
    case SentenceBand::long_: return QStringLiteral("Long");
    case SentenceBand::veryLong: return QStringLiteral("Very long");
    }
    return {};
}

} // namespace

QHash<QString, QSet<QString>> &WritingAidsController::sessionIgnores()
{
    static QHash<QString, QSet<QString>> ignores;
    return ignores;
}

QString WritingAidsController::currentDocumentKey() const
{
    // Without a document key, the ignores are filed under this controller alone, as in
    // "controller-7".
    return documentKey ? *documentKey : QStringLiteral("controller-") + QString::number(m_identity);
}

bool WritingAidsController::isIgnoredHere(const WritingAidMark &mark, const QSet<QString> &ignored, const QString &text)
{
    // The length test protects sliced(), which needs the range to lie inside the text.
    return !ignored.isEmpty() && mark.sentenceRange.end() <= text.size()
           && ignored.contains(ignoreKey(mark, text.sliced(mark.sentenceRange.location, mark.sentenceRange.length)));
}

QString WritingAidsController::ignoreKey(const WritingAidMark &mark, const QString &sentenceText)
{
    // The sentence is part of the key, so rewording it brings the mark back, while the same mark
    // in an identical sentence elsewhere in the document is ignored too.
    return WritingAidCategories::rawValue(WritingAidCategories::setting(mark.category)) + u'|' + mark.key + u'|'
           + sentenceText;
}

QString WritingAidsController::rhythmReason(const WritingAidSentence &sentence)
{
    return bandLabel(sentence.band()) + QStringLiteral(" sentence \u00B7 ") + QString::number(sentence.words)
           + QStringLiteral(" words");
}

void WritingAidsController::setPalette(const WritingAidsPalette &palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    hideHoverCard();
    // Painted runs carry their own colour, so a new palette shows only once they are rebuilt.
    if (isActive())
        repaintAll();
}

std::optional<TextRange> WritingAidsController::caretSentence(qsizetype location) const
{
    // The first match wins: with sentences {0,10} and {10,8}, a caret at 10 belongs to the first.
    for (const WritingAidSentence &s : m_sentences)
        if (within(location, s.range))
            return s.range;
    for (const WritingAidMark &m : m_marks)
        if (within(location, m.sentenceRange))
            return m.sentenceRange;
    return std::nullopt;
}

void WritingAidsController::removePainted(TextRange range)
{
    if (range.length <= 0)
        return;
    // In place: the parts outside the range stay painted, split pieces go to the end.
    std::vector<Painted> pieces;
    // Taking {15,5} out of {10,20} leaves {10,5} and {20,10}, which share the one mark. The pieces
    // wait in their own list because growing m_painted during erase_if would invalidate its
    // iterators.
    std::erase_if(m_painted, [&](const Painted &p) {
        if (!p.range.intersection(range))
            return false;
        if (p.range.location < range.location)
            pieces.push_back({{p.range.location, range.location - p.range.location}, p.kind, p.colour, p.mark});
        if (p.range.end() > range.end())
            pieces.push_back({{range.end(), p.range.end() - range.end()}, p.kind, p.colour, p.mark});
        return true;
    });
    for (Painted &p : pieces)
        m_painted.push_back(std::move(p));
}

void WritingAidsController::shiftPainted(TextRange newCharacters, qsizetype delta)
{
    const qsizetype from = newCharacters.location;
    // newCharacters is in the new text, so oldEnd is where the replaced part used to end.
    // Inserting 3 characters at 10 gives {10,3} and delta 3: {12,4} moves to {15,4}, {8,4} grows
    // to {8,7} and {5,5} stays. Deleting 5 at 10 gives {10,0} and delta -5: {12,6} becomes {10,3},
    // while {11,3} shrinks to nothing and is dropped.
    const qsizetype oldEnd = newCharacters.end() - delta;
    const auto map = [&](qsizetype p) { return p <= from ? p : p >= oldEnd ? p + delta : from; };
    std::erase_if(m_painted, [&](Painted &p) {
        if (p.range.end() <= from)
            return false;
        const qsizetype start = map(p.range.location);
        // A run around the edit grows or shrinks with it.
        const qsizetype end = p.range.location < from && p.range.end() >= oldEnd ? p.range.end() + delta
                                                                                 : map(p.range.end());
        p.range = {start, end - start};
        return end <= start;
    });
}

// Only appends, so callers must first remove the runs they want replaced, or a mark would be
// listed twice. Ranges that end beyond `length` are skipped.
void WritingAidsController::paint(const QList<WritingAidMark> &marks, const QList<WritingAidSentence> &sentences,
                                  qsizetype length)
{
    if (!m_textView)
        return;
    using C = WritingAidCategory;
    const QString &text = m_textView->text();
    const qsizetype caret = m_textView->selectedRange().location;
    const QSet<QString> ignored = sessionIgnores().value(currentDocumentKey());
    const bool rhythm = m_settings.rhythm(m_defaults ? *m_defaults : UserDefaults::standard());
    const auto share = [](const WritingAidMark &m) { return std::make_shared<const WritingAidMark>(m); };
    if (rhythm) {
        for (const WritingAidSentence &s : sentences) {
            if (s.range.end() > length || within(caret, s.range))
                continue;
            // Sentences of every band get the longSentence category here; the key rhythmMarkKey is
            // what tells such a mark from one the analysis made.
            const WritingAidMark rhythmMark{s.range, C::longSentence, rhythmReason(s), std::nullopt, s.range, rhythmMarkKey};
            m_painted.push_back({s.range, Painted::tint, m_palette.tint.value(s.band()), share(rhythmMark)});
        }
    }
    for (const WritingAidMark &m : marks) {
        if (m.range.end() > length || within(caret, m.sentenceRange))
            continue;
        if (isIgnoredHere(m, ignored, text))
            continue;
        switch (m.category) {
        case C::filler:
        case C::hedge:
        case C::redundancy:
            m_painted.push_back({m.range, Painted::strike, m_palette.removable, share(m)});
            break;
        case C::longSentence:
        case C::veryLongSentence:
            // With rhythm on, the loop above has already handled the sentence tints, so a second
            // one is not laid over them.
            if (!rhythm)
                m_painted.push_back({m.range, Painted::tint,
                                     m_palette.tint.value(m.category == C::longSentence ? SentenceBand::long_
                                                                                         : SentenceBand::veryLong),
                                     share(m)});
            break;
        default:
            m_painted.push_back({m.range, Painted::underline, m_palette.underlineColour(m.category), share(m)});
        }
    }
}

void WritingAidsController::repaintAll()
{
    if (!m_textView)
        return;
    m_painted.clear();
    // While stale, the list stays empty, as m_marks may hold positions of an older text. The
    // caret's sentence is recorded with the paint so that selectionDidChange() knows which one was
    // left out.
    if (isActive() && !m_stale) {
        m_paintedCaretSentence = caretSentence(m_textView->selectedRange().location);
        paint(m_marks, m_sentences, m_textView->text().size());
    }
    updateView();
}

void WritingAidsController::selectionDidChange()
{
    hideHoverCard();
    if (!isActive() || m_stale || !m_textView)
        return;
    const std::optional<TextRange> sentence = caretSentence(m_textView->selectedRange().location);
    if (sentence == m_paintedCaretSentence)
        return;
    QList<TextRange> ranges;
    if (m_paintedCaretSentence)
        ranges.append(*m_paintedCaretSentence);
    if (sentence)
        ranges.append(*sentence);
    m_paintedCaretSentence = sentence;
    const qsizetype length = m_textView->text().size();
    // Both sentences are stripped before paint() runs. It skips the caret's sentence, so the one
    // just left gets its marks back and the one entered shows none.
    for (const TextRange &r : ranges)
        if (r.length > 0 && r.end() <= length)
            removePainted(r);
    const auto near = [&](TextRange r) {
        return std::any_of(ranges.begin(), ranges.end(), [&](TextRange x) { return touches(r, x); });
    };
    QList<WritingAidMark> marks;
    for (const WritingAidMark &m : m_marks)
        if (near(m.sentenceRange))
            marks.append(m);
    QList<WritingAidSentence> sentences;
    for (const WritingAidSentence &s : m_sentences)
        if (near(s.range))
            sentences.append(s);
    paint(marks, sentences, length);
    updateView();
}

std::optional<WritingAidMarkBox> WritingAidsController::boxAt(qsizetype character) const
{
    if (!m_textView || character < 0 || character >= m_textView->text().size())
        return std::nullopt;
    const Painted *tint = nullptr;
    for (const Painted &p : m_painted) {
        if (!p.range.contains(character))
            continue;
        // A word mark wins over a tint wherever it stands in the list, so the search goes on after
        // the first tint.
        if (p.kind != Painted::tint)
            return WritingAidMarkBox{*p.mark, std::nullopt};
        if (!tint)
            tint = &p;
    }
    if (tint)
        return WritingAidMarkBox{*tint->mark, tint->colour.isValid() ? std::optional<QColor>(tint->colour) : std::nullopt};
    return std::nullopt;
}

std::optional<WritingAidMark> WritingAidsController::mark(qsizetype character) const
{
    const std::optional<WritingAidMarkBox> box = boxAt(character);
    return box ? std::optional<WritingAidMark>(box->mark) : std::nullopt;
}

void WritingAidsController::updateView()
{
    if (m_textView)
        m_textView->viewport()->update();
}

void WritingAidsController::drawOverlay(QPainter &painter, TextRange characters, bool behindText) const
{
    if (!m_textView || m_painted.empty())
        return;
    const EditorLayoutManager *layout = m_textView->layoutManager();
    const QPointF origin = layout->containerOrigin();
    const qsizetype length = m_textView->text().size();
    painter.save();
    for (const Painted &p : m_painted) {
        // Tints pass only when behindText is true, strikes and underlines only when it is false,
        // so one call draws one of the two layers.
        if ((p.kind == Painted::tint) != behindText || !p.range.intersection(characters) || p.range.end() > length)
            continue;
        if (p.kind == Painted::tint && !p.colour.isValid())
            continue;
        for (const EditorLayoutManager::LineFragment &fragment : layout->lineFragments(p.range)) {
            const std::optional<TextRange> part = fragment.characters.intersection(p.range);
            if (!part)
                continue;
            const QRectF box = layout->boundingRect(*part).translated(origin);
            if (box.width() <= 0)
                continue;
            if (p.kind == Painted::tint) {
                // Left and width come from the characters but top and height from the line, so
                // tints on one line are equally tall.
                painter.fillRect(QRectF(box.left(), fragment.usedRect.top() + origin.y(), box.width(),
                                        fragment.usedRect.height()),
                                 p.colour);
                continue;
            }
            const QFont font = m_textView->attributes().font(part->location).value_or(m_textView->document()->defaultFont());
            const QFontMetricsF metrics(font);
            const double baseline = fragment.baseline + origin.y();
            QPen pen(p.colour);
            pen.setWidthF(std::max(1.0, metrics.lineWidth()));
            if (p.kind == Painted::strike) {
                painter.setPen(pen);
                // The font gives both positions as distances from the baseline, the strike's
                // upwards and the underline's downwards. As y grows downwards, one is subtracted
                // and the other added.
                const double y = baseline - metrics.strikeOutPos();
                painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
            } else {
                // A dotted line under the word: round dots a little apart.
                pen.setWidthF(std::max(1.5, metrics.lineWidth() * 1.5));
                pen.setCapStyle(Qt::RoundCap);
                // The pattern counts in pen widths. A dash of almost no length becomes a round dot
                // through the cap, and at the least width of 1.5 the dots stand about 3.8 apart.
                pen.setDashPattern({0.01, 2.5});
                painter.setPen(pen);
                const double y = baseline + std::max(2.0, metrics.underlinePos() + 1);
                painter.drawLine(QPointF(box.left() + 1, y), QPointF(box.right(), y));
            }
        }
    }
    painter.restore();
}
