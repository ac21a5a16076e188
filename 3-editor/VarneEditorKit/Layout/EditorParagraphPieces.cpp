#include "VarneEditorKit/Layout/EditorLayoutShared.h"

#include <QScopedValueRollback>
#include <QTextCursor>

#include <climits>
#include <utility>

// Long paragraphs laid out in pieces, each in a layout of its own that begins a line.

std::optional<double> EditorLayoutManager::changeTop(int index, qsizetype relative) const
{
    const Block &data = m_blocks[std::size_t(index)];
    const std::vector<Piece> &pieces = data.pieces;
    if (pieces.empty())
        return std::nullopt;
    auto it = std::upper_bound(pieces.begin(), pieces.end(), relative,
                               [](qsizetype r, const Piece &p) { return r < p.start + p.length; });
    if (it == pieces.end())
        --it;
    const std::size_t k = std::size_t(it - pieces.begin());
    const Piece &piece = *it;
    const std::vector<Line> &lines = piece.dirty ? piece.keptLines : piece.lines;
    const auto holding = std::upper_bound(lines.begin(), lines.end(), relative,
                                          [](qsizetype r, const Line &l) { return r < l.start + l.length; });
    // The line before the one holding it; past the lines known, the one before the last known.
    const std::ptrdiff_t before = std::min<std::ptrdiff_t>(holding - lines.begin(), std::ptrdiff_t(lines.size()) - 1) - 1;
    if (before >= 0)
        return piece.top + lines[std::size_t(before)].top;
    // Its first line: the piece before reads on into it, so its lines may move too.
    return k > 0 ? pieces[k - 1].top : 0.0;
}

bool EditorLayoutManager::takeInPieceEdit(const QTextBlock &firstBlock, int from, int charsRemoved, int charsAdded,
                                          std::optional<double> &editTop) const
{
    const int first = firstBlock.blockNumber();
    std::vector<Piece> &pieces = m_blocks[std::size_t(first)].pieces;
    const int size = firstBlock.length() - 1;
    const int relative = from - firstBlock.position();
    const int change = charsAdded - charsRemoved;
    std::size_t a = 0;
    while (a + 1 < pieces.size() && pieces[a].start + pieces[a].length <= relative)
        ++a;
    std::size_t b = a;
    while (b + 1 < pieces.size() && pieces[b].start + pieces[b].length < relative + charsRemoved)
        ++b;
    int length = 0;
    double height = 0;
    for (std::size_t k = a; k <= b; ++k) {
        length += pieces[k].length;
        height += pieces[k].height;
    }
    const int start = pieces[a].start;
    const int newLength = length + change;
    const qsizetype after = qsizetype(size) - (start + newLength);
    qsizetype rest = 0;
    for (std::size_t k = b + 1; k < pieces.size(); ++k)
        rest += pieces[k].length;
    if (size > m_pieceLength && newLength >= 0 && relative >= start && after == rest) {
        editTop = changeTop(first, relative);
        std::vector<Piece> stretch;
        if (newLength > 2 * m_pieceLength) {
            stretch = cutPieces(firstBlock, start, newLength, length > 0 ? height / length : 0);
        } else if (newLength > 0) {
            Piece piece;
            piece.start = start;
            piece.length = newLength;
            piece.height = height;
            stretch.push_back(std::move(piece));
        }
        if (!stretch.empty()) {
            stretch.front().estimated = pieces[a].estimated;
            stretch.front().top = pieces[a].top;
            if (stretch.size() == 1) {
                // Its lines up to the one holding the edit stay where they were.
                std::vector<Line> &kept = stretch.front().keptLines;
                kept = pieces[a].dirty ? std::move(pieces[a].keptLines) : pieces[a].lines;
                const auto past = std::find_if(kept.begin(), kept.end(), [relative](const Line &l) { return l.start > relative; });
                kept.erase(past, kept.end());
            }
        }
        for (std::size_t k = b + 1; k < pieces.size(); ++k) {
            pieces[k].start += change;
            for (Line &line : pieces[k].lines)
                line.start += change;
            for (Line &line : pieces[k].keptLines)
                line.start += change;
        }
        pieces.erase(pieces.begin() + std::ptrdiff_t(a), pieces.begin() + std::ptrdiff_t(b + 1));
        pieces.insert(pieces.begin() + std::ptrdiff_t(a), std::make_move_iterator(stretch.begin()),
                      std::make_move_iterator(stretch.end()));
        return !pieces.empty();
    }
    return false;
}

void EditorLayoutManager::markPiecesDirty(int index, qsizetype from, qsizetype to) const
{
    for (Piece &piece : m_blocks[std::size_t(index)].pieces) {
        if (piece.start + piece.length >= from && piece.start <= to)
            piece.dirty = true;
    }
}

bool EditorLayoutManager::laysOutInPieces(const QTextBlock &block) const
{
    const int length = block.length() - 1;
    if (length <= m_pieceLength)
        return false;
    // Whether it holds an object character is kept, so the paragraph is not read whole again.
    const int index = block.blockNumber();
    const bool inStep = index >= 0 && index < int(m_blocks.size()) && this->inStep();
    if (inStep && m_blocks[std::size_t(index)].objects >= 0)
        return m_blocks[std::size_t(index)].objects == 0;
    constexpr int chunk = 1 << 20;
    bool found = false;
    for (int at = 0; at < length && !found; at += chunk)
        found = textOf(block.position() + at, std::min(chunk, length - at)).contains(QChar::ObjectReplacementCharacter);
    if (inStep)
        m_blocks[std::size_t(index)].objects = found ? 1 : 0;
    return !found;
}

QString EditorLayoutManager::textOf(qsizetype position, qsizetype length) const
{
    // An edit's report may count the document's closing paragraph mark: the text ends before it.
    const QTextDocument *doc = document();
    length = std::min(length, qsizetype(doc->characterCount() - 1) - position);
    if (length <= 0)
        return {};
    // A short stretch (a piece, an edit) is read a character at a time: a cursor placed in a
    // long paragraph just edited makes the text engine analyse the whole paragraph again.
    if (length <= shortRead) {
        QString text(length, Qt::Uninitialized);
        QChar *out = text.data();
        for (qsizetype i = 0; i < length; ++i)
            out[i] = doc->characterAt(int(position + i));
        return text;
    }
    // A cursor asks the block's layout where it stands: answered from what is known.
    const QScopedValueRollback<bool> reading(m_readingText, true);
    QTextCursor cursor(document());
    cursor.setPosition(int(position));
    cursor.setPosition(int(position + length), QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

int EditorLayoutManager::pieceEnd(QStringView rest, int remaining) const
{
    const int step = int(std::min<qsizetype>(m_pieceLength, INT_MAX / 4));
    int end = remaining > step ? step : remaining;
    if (end < remaining) {
        // After white space when some is near, so the cut falls where a line may break anyway;
        // never inside a character or before a mark that belongs to the one before it.
        int cut = end;
        while (cut > step / 2 && !rest[cut - 1].isSpace())
            --cut;
        if (cut > step / 2) {
            end = cut;
        } else {
            while (end < remaining && end < 2 * step
                   && (rest[end].isLowSurrogate() || rest[end].isMark() || rest[end] == QChar(0x200D)
                       || rest[end - 1] == QChar(0x200D)))
                ++end;
        }
    }
    return end;
}

std::vector<EditorLayoutManager::Piece> EditorLayoutManager::cutPieces(const QTextBlock &block, int from, int length,
                                                                       double perCharacter) const
{
    std::vector<Piece> pieces;
    const int step = int(std::min<qsizetype>(m_pieceLength, INT_MAX / 4));
    const int window = 2 * step + 1;
    if (perCharacter <= 0)
        perCharacter = estimatedHeight(step) / step;
    // Read in chunks of many pieces: the paragraph is never copied whole.
    QString chunk;
    int chunkStart = 0;
    const int end = from + length;
    for (int start = from; start < end;) {
        const int remaining = end - start;
        const int need = std::min(remaining, window);
        if (chunk.isNull() || start + need > chunkStart + int(chunk.size())) {
            chunkStart = start;
            chunk = textOf(block.position() + start, std::min(remaining, 64 * window));
        }
        Piece piece;
        piece.start = start;
        piece.length = pieceEnd(QStringView(chunk).sliced(start - chunkStart, need), remaining);
        piece.height = perCharacter * piece.length;
        start += piece.length;
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

void EditorLayoutManager::layoutPieces(const QTextBlock &block, Block &data, bool isFirst, const Wanted &want,
                                       std::vector<std::pair<double, double>> *moves) const
{
    // A long paragraph is laid out in pieces of its own, each starting a line: an edit lays out
    // again the piece it falls in, drawing shapes only the pieces that show, and pieces nobody
    // asked for keep a height without lines.
    const int size = block.length() - 1;

    qsizetype total = 0;
    for (const Piece &piece : data.pieces)
        total += piece.length;
    if (data.pieces.empty() || total != size)
        data.pieces = cutPieces(block, 0, size, 0);
    const quint64 now = ++m_pieceClock;
    data.hasLines = false;
    double top = 0;
    int moved = 0;       // pieces moved one after another since lines last met a piece's start
    bool follow = false; // the piece before moved this one's start, and it was showing
    const std::size_t count = data.pieces.size();
    for (std::size_t k = 0; k < count; ++k) {
        Piece &piece = data.pieces[k];
        piece.top = top;
        const bool wanted = k == 0 || k + 1 == count || want.contains(piece);
        if (wanted)
            piece.used = now;
        if (!piece.dirty || !(wanted || follow)) {
            follow = false;
            moved = 0;
            top += piece.height;
            continue;
        }
        follow = false;
        const double old = piece.height;
        const bool guessed = piece.estimated;
        piece.used = now;
        // Before a piece never laid out, a piece ends where the last line of its stretch starts,
        // which begins the next one: the paragraph wraps as it would whole. A stretch of one line
        // (a run that takes no room) ends at its cut. Before one laid out, a piece reads on into
        // it: where its lines meet the next piece's start, the paragraph wraps as it would whole.
        // Elsewhere the next piece starts with the line that holds that start, for a few pieces;
        // past them a piece's last line ends at the next one's start, a place a line broke before.
        Piece *following = k + 1 < count ? &data.pieces[k + 1] : nullptr;
        if (following && following->estimated) {
            moved = 0;
            layOutPiece(block, piece, isFirst, k == 0, 0);
            if (piece.lines.size() >= 2 && piece.lines.back().start > piece.start) {
                const int cut = piece.lines.back().start;
                piece.height = piece.lines.back().top;
                piece.lines.pop_back();
                following->length += piece.start + piece.length - cut;
                following->start = cut;
                std::vector<Line>().swap(following->keptLines);
                piece.length = cut - piece.start;
            }
        } else if (layOutPiece(block, piece, isFirst, k == 0, pieceOverlap)) {
            moved = 0;
        } else {
            const int end = piece.start + piece.length;
            const auto holding = std::find_if(piece.lines.rbegin(), piece.lines.rend(),
                                              [end](const Line &l) { return l.start < end; });
            Piece *next = following;
            if (next && holding != piece.lines.rend() && holding->start > piece.start && moved < maxMovedPieces) {
                ++moved;
                follow = !next->dirty;
                const int cut = holding->start;
                piece.height = holding->top;
                piece.lines.erase(std::prev(holding.base()), piece.lines.end());
                piece.length = cut - piece.start;
                next->length += next->start - cut;
                next->start = cut;
                next->dirty = true;
                std::vector<Line>().swap(next->keptLines);
            } else {
                layOutPiece(block, piece, isFirst, k == 0, 0);
            }
        }
        // The first piece laid out after a cut tells how tall the others are likely to be.
        if (guessed && k == 0 && piece.length > 0) {
            const double perCharacter = piece.height / piece.length;
            for (std::size_t j = 1; j < count; ++j) {
                if (data.pieces[j].estimated)
                    data.pieces[j].height = perCharacter * data.pieces[j].length;
            }
        }
        if (moves && piece.height != old)
            moves->emplace_back(top + old, piece.height - old);
        top += piece.height;
    }
    giveUpLines(data, now);
    gatherLines(data);
    data.height = top;
}

// Lays out `piece`, and `extra` characters past its end when more follow: when a line starts
// right at its end, the lines before it wrap as in the whole paragraph and the rest are
// dropped (kept in its layout, never drawn or asked for). False when none starts there.
bool EditorLayoutManager::layOutPiece(const QTextBlock &block, Piece &piece, bool isFirst, bool first, int extra) const
{
    const int size = block.length() - 1;
    const qsizetype position = block.position();
    const int available = size - piece.start;
    const int length = piece.length >= available ? available : std::min(piece.length + extra, available);
    const QString part = textOf(position + piece.start, length);
    if (!piece.layout)
        piece.layout = std::make_shared<QTextLayout>(part, defaultFont());
    else
        piece.layout->setText(part);
    piece.layout->setFont(defaultFont());
    piece.height = layOutText(*piece.layout, position, piece.start, part, isFirst && first, length == available,
                              true, piece.lines, first);
    piece.dirty = false;
    piece.estimated = false;
    std::vector<Line>().swap(piece.keptLines);
    if (length == piece.length)
        return true;
    const int end = piece.start + piece.length;
    const auto next = std::find_if(piece.lines.begin(), piece.lines.end(), [end](const Line &l) { return l.start == end; });
    if (next == piece.lines.end())
        return false;
    piece.height = next->top;
    piece.lines.erase(next, piece.lines.end());
    return true;
}

void EditorLayoutManager::giveUpLines(Block &data, quint64 now)
{
    const std::size_t count = data.pieces.size();
    std::vector<std::size_t> laid;
    // (Only those not asked for in a while: a page of pieces that take no room asks for many.)
    constexpr quint64 lately = 64;
    for (std::size_t k = 1; k + 1 < count; ++k) {
        if (!data.pieces[k].dirty && data.pieces[k].used + lately < now)
            laid.push_back(k);
    }
    if (laid.size() > std::size_t(maxLaidOutPieces)) {
        const auto past = laid.begin() + std::ptrdiff_t(laid.size() - std::size_t(maxLaidOutPieces));
        std::nth_element(laid.begin(), past, laid.end(),
                         [&](std::size_t a, std::size_t b) { return data.pieces[a].used < data.pieces[b].used; });
        for (auto it = laid.begin(); it != past; ++it) {
            Piece &piece = data.pieces[*it];
            piece.dirty = true;
            piece.layout.reset();
            std::vector<Line>().swap(piece.lines);
        }
    }
}

void EditorLayoutManager::gatherLines(Block &data)
{
    // The block's lines: those of its pieces laid out, placed in the paragraph.
    const std::size_t count = data.pieces.size();
    data.lines.clear();
    for (std::size_t k = 0; k < count; ++k) {
        const Piece &piece = data.pieces[k];
        if (piece.dirty)
            continue;
        for (std::size_t li = 0; li < piece.lines.size(); ++li) {
            Line line = piece.lines[li];
            line.top += piece.top;
            line.usedTop += piece.top;
            line.baseline += piece.top;
            line.selectionBottom += piece.top;
            line.piece = int(k);
            line.pieceLine = int(li);
            data.lines.push_back(line);
        }
    }
}

bool EditorLayoutManager::anyWantedDirty(const std::vector<Piece> &pieces, const Wanted &want)
{
    const auto dirtyAndWanted = [&](const Piece &piece) { return piece.dirty && want.contains(piece); };
    if (want.all || want.bottom >= want.top)
        return std::any_of(pieces.begin(), pieces.end(), dirtyAndWanted);
    // Characters alone: the pieces are in text order, so only those holding [from, to] are looked at.
    auto piece = std::lower_bound(pieces.begin(), pieces.end(), want.from,
                                  [](const Piece &p, int from) { return p.start + p.length < from; });
    for (; piece != pieces.end() && piece->start <= want.to; ++piece) {
        if (dirtyAndWanted(*piece))
            return true;
    }
    return false;
}

void EditorLayoutManager::ensurePieces(int index, const Wanted &want) const
{
    if (!inStep() || index < 0 || index >= int(m_blocks.size()))
        return;
    ensureBlocks(index, index);
    Block &data = m_blocks[std::size_t(index)];
    if (data.pieces.empty() || data.dirty || !inStep())
        return;
    if (!anyWantedDirty(data.pieces, want))
        return;
    const QTextBlock block = document()->findBlockByNumber(index);
    const double old = data.height;
    std::vector<std::pair<double, double>> moves;
    layoutPieces(block, data, index == 0, want, &moves);
    setBlockHeight(index, std::exchange(data.height, old));
    if (!moves.empty() && !m_heightsStale) {
        const double top = containerOrigin().y() + blockTop(index);
        reportMoves(top, moves);
        emit const_cast<EditorLayoutManager *>(this)->update(QRectF(0, top + moves.front().first - drawingReach,
                                                                    unbounded, unbounded));
    }
    updateTops();
}

void EditorLayoutManager::reportMoves(double blockTop, const std::vector<std::pair<double, double>> &moves) const
{
    for (const auto &[top, delta] : moves)
        emit const_cast<EditorLayoutManager *>(this)->heightChangedAbove(blockTop + top, delta);
}

void EditorLayoutManager::setPieceLength(qsizetype length)
{
    length = std::max<qsizetype>(length, 16);
    if (length == m_pieceLength)
        return;
    m_pieceLength = length;
    for (Block &b : m_blocks)
        b.pieces.clear();
    invalidateAll();
}

bool EditorLayoutManager::isPieced(qsizetype position) const
{
    if (!inStep())
        return false;
    const QTextBlock block = blockOf(position);
    const int index = block.blockNumber();
    if (index < 0 || index >= int(m_blocks.size()))
        return false;
    // As layoutBlock decides, without laying the paragraph out.
    return laysOutInPieces(block);
}

std::pair<int, int> EditorLayoutManager::laidOutPieces(qsizetype position) const
{
    if (!inStep())
        return {0, 0};
    const int index = blockOf(position).blockNumber();
    if (index < 0 || index >= int(m_blocks.size()))
        return {0, 0};
    const std::vector<Piece> &pieces = m_blocks[std::size_t(index)].pieces;
    return {int(std::count_if(pieces.begin(), pieces.end(), [](const Piece &p) { return !p.dirty; })),
            int(pieces.size())};
}
