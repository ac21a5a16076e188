#include "EditorLayoutFixture.h"

#include "VarneEditorKit/Attributes/TextAttributeKeys.h"
#include "VarneEditorKit/TextView/EditorInputTextEdit.h"

#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Records the change protocol and refuses edits that would touch a guarded character.
class ProtocolEdit : public EditorTextEdit
{
public:
    std::optional<qsizetype> guarded;
    QStringList log;

protected:
    bool shouldChangeText(TextRange range, const QString &replacement) override
    {
        log.append(QStringLiteral("should %1,%2 '%3'").arg(range.location).arg(range.length).arg(replacement));
        return !(guarded && range.contains(*guarded));
    }
    void didChangeText(TextRange range, qsizetype delta, const QString &actionName) override
    {
        log.append(QStringLiteral("did %1,%2 %3 %4 '%5'")
                       .arg(range.location)
                       .arg(range.length)
                       .arg(delta)
                       .arg(actionName, text()));
    }
};

// The input view with changes straight to the text.
using InputEdit = EditorInputTextEdit;

// Shows `edit` (500 × 300) holding `text`, long paragraphs laid out in pieces of `pieceLength`;
// with `font`, as the body font the styling gives.
void showInPieces(InputEdit &edit, const QString &text, int pieceLength, const std::optional<QFont> &font = {},
                  TextAttributes attributes = {})
{
    edit.resize(500, 300);
    if (font) {
        edit.setFont(*font);
        edit.document()->setDefaultFont(*font);
        attributes.insert(AttributeKey::font, *font);
    }
    edit.layoutManager()->setPieceLength(pieceLength);
    edit.setText(text, attributes);
    edit.show();
    QApplication::processEvents();
}

} // namespace

TEST(EditorLayoutTextEdit, EachReplacementIsOneUndoStepWithItsName)
{
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("one two"));
    EditorTextEdit &edit = *f.edit;
    ASSERT_TRUE(edit.replace({4, 3}, QStringLiteral("2\nthree\nfour"), std::nullopt, QStringLiteral("Typing")));
    ASSERT_TRUE(edit.replace({0, 0}, QStringLiteral("- "), TextRange{0, 2}, QStringLiteral("Bullet")));
    EXPECT_EQ(edit.text(), QStringLiteral("- one 2\nthree\nfour"));
    EXPECT_EQ(edit.selectedRange(), (TextRange{0, 2}));
    EXPECT_EQ(edit.undoActionName(), QStringLiteral("Bullet"));

    edit.undo();
    EXPECT_EQ(edit.text(), QStringLiteral("one 2\nthree\nfour"));
    EXPECT_EQ(edit.undoActionName(), QStringLiteral("Typing"));
    EXPECT_EQ(edit.redoActionName(), QStringLiteral("Bullet"));
    edit.undo();
    EXPECT_EQ(edit.text(), QStringLiteral("one two"));
    EXPECT_EQ(edit.attributes().length(), edit.text().size());
    edit.redo();
    EXPECT_EQ(edit.text(), QStringLiteral("one 2\nthree\nfour"));
    // A new step drops the one that could have been redone.
    ASSERT_TRUE(edit.replace({0, 3}, QString(), std::nullopt, QStringLiteral("Delete")));
    EXPECT_EQ(edit.undoActionName(), QStringLiteral("Delete"));
    EXPECT_EQ(edit.redoActionName(), QString());
    edit.undo();
    EXPECT_EQ(edit.undoActionName(), QStringLiteral("Typing"));
}

TEST(EditorLayoutTextEdit, ShouldAndDidChangeFrameEveryReplacement)
{
    ProtocolEdit edit;
    edit.setText(QStringLiteral("abc"));
    edit.guarded = 1;
    EXPECT_FALSE(edit.replace({0, 2}, QStringLiteral("x")));
    EXPECT_FALSE(edit.replace({2, 5}, QStringLiteral("x"))); // past the end: not even asked
    EXPECT_TRUE(edit.replace({2, 1}, QStringLiteral("xy"), std::nullopt, QStringLiteral("Type")));
    EXPECT_EQ(edit.log, (QStringList{QStringLiteral("should 0,2 'x'"), QStringLiteral("should 2,1 'xy'"),
                                     QStringLiteral("did 2,2 1 Type 'abxy'")}));
    EXPECT_EQ(edit.selectedRange(), (TextRange{4, 0}));
}

// Typed text, whatever path it takes into the document, keeps the store as long as the text;
// typed characters take the attributes of the character before them.
TEST(EditorLayoutTextEdit, AttributesFollowTypingAndPastes)
{
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("ab"));
    EditorTextEdit &edit = *f.edit;
    edit.attributes().addAttribute(TextAttributeKey::varneHiddenMarker, true, {0, 1});
    QSignalSpy changes(&edit, &EditorTextEdit::textDidChange);
    edit.setSelectedRange({1, 0});
    edit.setFocus();
    QTest::keyClicks(edit.viewport(), QStringLiteral("xy"));
    QTest::keyClick(edit.viewport(), Qt::Key_Return);
    EXPECT_EQ(edit.text(), QStringLiteral("axy\nb"));
    EXPECT_EQ(edit.attributes().length(), edit.text().size());
    EXPECT_TRUE(edit.attributes().has(TextAttributeKey::varneHiddenMarker, 1));
    EXPECT_EQ(changes.count(), 3);
    edit.insertPlainText(QStringLiteral("p\nq"));
    EXPECT_EQ(edit.text(), QStringLiteral("axy\np\nqb"));
    EXPECT_EQ(edit.attributes().length(), edit.text().size());
    // The layout follows: the new lines are laid out without anyone asking.
    EXPECT_EQ(f.layout().lineFragments({0, edit.text().size() + 1}).size(), 3);
    // setText starts afresh: new text, base attributes, no undo history.
    edit.setText(QStringLiteral("new"), {{AttributeKey::font, EditorLayoutFixture::body()}});
    EXPECT_EQ(edit.text(), QStringLiteral("new"));
    EXPECT_EQ(edit.attributes().length(), 3);
    EXPECT_FALSE(edit.attributes().has(TextAttributeKey::varneHiddenMarker, 0));
    EXPECT_FALSE(edit.document()->isUndoAvailable());
}

// Laying out gives every block's QTextLayout its formats, which the document notes as changes of
// its own; none of that may reach the next edit's report, or the edit would seem to cover the
// whole text and take the styling of every character with it.
TEST(EditorLayoutTextEdit, AnEditAfterLayoutReportsOnlyItself)
{
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("first line\nsecond line\nthird line"));
    EditorTextEdit &edit = *f.edit;
    edit.attributes().addAttribute(TextAttributeKey::varneHiddenMarker, true, {0, 5});
    f.layout().ensureLayout();
    QApplication::processEvents();
    QSignalSpy documentReports(edit.document(), &QTextDocument::contentsChange);
    QSignalSpy changes(&edit, &EditorTextEdit::textDidChange);
    const qsizetype end = edit.text().size();
    ASSERT_TRUE(edit.replace({end, 0}, QStringLiteral("!")));
    ASSERT_EQ(documentReports.count(), 1);
    EXPECT_EQ(documentReports[0][0].toInt(), end);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes[0][0].value<TextRange>(), (TextRange{end, 1}));
    EXPECT_TRUE(edit.attributes().has(TextAttributeKey::varneHiddenMarker, 0));
    EXPECT_TRUE(edit.attributes().has(TextAttributeKey::varneHiddenMarker, 4));
    EXPECT_FALSE(edit.attributes().has(TextAttributeKey::varneHiddenMarker, 5));
}

// The joined change since a revision turns the text of that revision into the current one.
TEST(EditorTextEdit, ChangeSinceARevisionJoinsTheEdits)
{
    EditorTextEdit edit;
    edit.setText(QStringLiteral("one two three four five"));
    uint seed = 3;
    auto next = [&](int bound) {
        seed = seed * 1103515245 + 12345;
        return int((seed >> 16) % uint(bound));
    };
    QList<std::pair<quint64, QString>> seen{{edit.revision(), edit.text()}};
    for (int step = 0; step < 700; ++step) {
        const int at = next(int(edit.text().size()) + 1);
        const int length = std::min<int>(next(4), int(edit.text().size()) - at);
        edit.replace({at, length}, next(3) ? QStringLiteral("ab").left(next(3)) : QString());
        seen.append({edit.revision(), edit.text()});
        for (int back = 0; back < 6 && back < seen.size(); ++back) {
            const auto &[revision, old] = seen[seen.size() - 1 - back];
            const std::optional<EditorTextEdit::TextChange> change = edit.changeSince(revision);
            ASSERT_TRUE(change);
            const QString &now = edit.text();
            ASSERT_EQ(old.size() - change->oldLength + change->newLength, now.size());
            ASSERT_EQ(old.left(change->location), now.left(change->location));
            ASSERT_EQ(old.mid(change->location + change->oldLength), now.mid(change->location + change->newLength));
        }
    }
    EXPECT_FALSE(edit.changeSince(0)); // older than the kept changes
}

// The view edits its own copy of the text in place, or the spare one edit behind it, while the
// styling and the document still hold the text of the last edit: every edit, near the last one,
// far from it or long, leaves the text right and what others hold untouched.
TEST(EditorTextEdit, TheTextFollowsEachEditWhileOthersHoldTheLastOne)
{
    QString model;
    for (int line = 0; model.size() < 40 * 1024; ++line)
        model += QStringLiteral("line %1 of the text\n").arg(line);
    EditorTextEdit edit;
    edit.setText(model);
    uint seed = 11;
    auto next = [&](int bound) {
        seed = seed * 1103515245 + 12345;
        return int((seed >> 16) % uint(bound));
    };
    std::optional<QString> held;
    QString heldWas;
    qsizetype at = model.size() / 2;
    for (int step = 0; step < 300; ++step) {
        const int kind = next(10);
        if (kind == 0)
            at = (at + model.size() / 2) % (model.size() + 1); // far away
        else
            at = std::clamp<qsizetype>(at + next(9) - 4, 0, model.size());
        const qsizetype length = std::min<qsizetype>(next(3), model.size() - at);
        const QString inserted = kind == 1 ? QStringLiteral("long\n").repeated(1200) : QStringLiteral("ab").left(next(3));
        ASSERT_TRUE(edit.replace({at, length}, inserted));
        model.replace(at, length, inserted);
        ASSERT_EQ(edit.text(), model) << step;
        if (held) {
            ASSERT_EQ(*held, heldWas) << step;
        }
        if (next(4)) {
            held = edit.text();
            heldWas = QString(held->constData(), held->size());
        } else {
            held.reset();
        }
        at += inserted.size();
    }
    EXPECT_EQ(edit.document()->toPlainText(), model);
}

// A whole text put in is kept as given, whichever characters it holds (those the document breaks
// blocks on included), on opening and on a reload alike; only a CR LF, which the document takes
// as one break, makes the text the document's.
TEST(EditorTextEdit, SetTextHoldsTheDocumentsCharacters)
{
    const auto documentText = [](EditorTextEdit &edit) {
        QTextCursor cursor(edit.document());
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        return cursor.selectedText().replace(QChar::ParagraphSeparator, u'\n');
    };
    QString odd = QStringLiteral("nul ");
    odd += QChar(0);
    odd += QString::fromUtf16(u" line\u2028sep nbsp\u00a0 pair \U0001F600 lone ");
    odd += QChar(0xd800);
    const QString texts[] = {
        QStringLiteral("plain\ntext\n"),
        QStringLiteral("cr lf\r\nand cr\rend"),
        QString::fromUtf16(u"para\u2029graph"),
        QString::fromUtf16(u"frames\ufdd0x\ufdd1y"),
        odd,
        QString(),
    };
    EditorTextEdit edit;
    for (const QString &first : texts) {
        for (const QString &second : texts) {
            const auto expected = [&](const QString &given) {
                return given.contains(QStringLiteral("\r\n")) ? documentText(edit) : given;
            };
            edit.setText(first);
            ASSERT_EQ(edit.text(), expected(first)) << first.toStdString();
            edit.setText(second);
            ASSERT_EQ(edit.text(), expected(second)) << first.toStdString() << " then " << second.toStdString();
            ASSERT_EQ(edit.attributes().length(), edit.text().size());
        }
    }
    // The text given stays the caller's: an edit changes only the editor's.
    const QString given = QStringLiteral("given text");
    edit.setText(given);
    edit.replace({0, 5}, QStringLiteral("taken"));
    EXPECT_EQ(given, QStringLiteral("given text"));
    EXPECT_EQ(edit.text(), QStringLiteral("taken text"));
}

// In a paragraph laid out in pieces (its text block holds no lines), moves by lines go by the
// lines shown, and a caret deep in it is scrolled to, not to the paragraph's top.
TEST(EditorLayoutTextEdit, LineMovesInAParagraphLaidOutInPieces)
{
    InputEdit edit;
    showInPieces(edit, QStringLiteral("word ").repeated(600), 64);
    EditorLayoutManager &layout = *edit.layoutManager();
    ASSERT_TRUE(layout.isPieced(0));
    const auto lines = layout.lineFragments({0, edit.text().size()});
    ASSERT_GT(lines.size(), 40);
    const qsizetype start = lines[30].characters.location;
    const qsizetype inside = start + 7;
    edit.setSelectedRange({inside, 0});

    QTest::keyClick(&edit, Qt::Key_End);
    EXPECT_EQ(edit.selectedRange().location, lines[30].characters.end() - 1); // before the space it breaks after
    QTest::keyClick(&edit, Qt::Key_Home);
    EXPECT_EQ(edit.selectedRange().location, start);
    edit.setSelectedRange({inside, 0});
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_TRUE(lines[31].characters.contains(edit.selectedRange().location));
    EXPECT_NEAR(layout.caretRect(edit.selectedRange().location).left(), layout.caretRect(inside).left(), 12);
    QTest::keyClick(&edit, Qt::Key_Up);
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_TRUE(lines[29].characters.contains(edit.selectedRange().location));
    QTest::keyClick(&edit, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(lines[30].characters.contains(edit.textCursor().position()));
    EXPECT_TRUE(lines[29].characters.contains(edit.textCursor().anchor()));

    // Far down the paragraph, the caret shows after a move.
    const qsizetype far = lines[lines.size() - 3].characters.location + 2;
    edit.setSelectedRange({far, 0});
    edit.ensureCursorVisible();
    QTest::keyClick(&edit, Qt::Key_Home);
    const QRectF caret = layout.caretRect(edit.selectedRange().location);
    const int top = edit.verticalScrollBar()->value();
    EXPECT_GE(caret.top(), top);
    EXPECT_LE(caret.bottom(), top + edit.viewport()->height());
    EXPECT_EQ(edit.text(), QStringLiteral("word ").repeated(600));
}

// A letter typed deep in a paragraph laid out in pieces leaves the view where it is: it does not
// scroll to the paragraph's top and back (which redraws the whole page twice per key).
TEST(EditorLayoutTextEdit, TypingDeepInAParagraphLaidOutInPiecesDoesNotScroll)
{
    InputEdit edit;
    showInPieces(edit, QStringLiteral("word ").repeated(600), 64);
    EditorLayoutManager &layout = *edit.layoutManager();
    ASSERT_TRUE(layout.isPieced(0));
    const auto lines = layout.lineFragments({0, edit.text().size()});
    ASSERT_GT(lines.size(), 40);
    const qsizetype inside = lines[35].characters.location + 2;
    edit.setSelectedRange({inside, 0});
    edit.ensureCursorVisible();
    QApplication::processEvents();
    const int top = edit.verticalScrollBar()->value();
    ASSERT_GT(top, 0);
    QList<int> values;
    QObject::connect(edit.verticalScrollBar(), &QScrollBar::valueChanged, [&](int value) { values.append(value); });
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&edit, Qt::Key_K);
    QApplication::processEvents();
    EXPECT_TRUE(values.isEmpty()) << values.size();
    EXPECT_EQ(edit.verticalScrollBar()->value(), top);
    EXPECT_EQ(edit.text().mid(inside, 3), QStringLiteral("kkk"));
}

namespace {

// Words of many lengths in no repeating order, so lines of a paragraph never repeat.
QString manyWords(qsizetype size)
{
    QString words;
    quint32 seed = 12345;
    while (words.size() < size) {
        seed = seed * 1103515245u + 12345u;
        words += QStringLiteral("w") + QString(1 + (seed >> 16) % 9, u'o') + u' ';
    }
    return words;
}

QList<qsizetype> lineStarts(const EditorLayoutManager &layout, qsizetype length)
{
    QList<qsizetype> starts;
    for (const EditorLayoutManager::LineFragment &line : layout.lineFragments({0, length}))
        starts.append(line.characters.location);
    return starts;
}

} // namespace

// Drawing a page of a long paragraph followed by another block, with a highlight running through all
// of it, lays out the pieces that show, not the whole paragraph (which gave up the pieces that show,
// so their letters were not drawn).
TEST(EditorLayoutTextEdit, DrawingALongHighlightedParagraphLaysOutOnlyWhatShows)
{
    const QString text = manyWords(600000) + QLatin1Char('\n');
    InputEdit edit;
    showInPieces(edit, text, 512, EditorLayoutFixture::body(),
                 TextAttributes{{TextAttributeKey::varneInlineBackground, QColor(Qt::yellow)}});
    edit.viewport()->grab();
    const EditorLayoutManager &layout = *edit.layoutManager();
    ASSERT_TRUE(layout.isPieced(0));
    const auto [shown, pieces] = layout.laidOutPieces(0);
    ASSERT_GT(pieces, 600);
    EXPECT_LT(shown, 40);
}

// Up from the line after a long paragraph goes to the paragraph's last line, and Down from its
// first line after the line before it, not to the paragraph's far end (its text block holds no lines).
TEST(EditorLayoutTextEdit, LineMovesIntoALongParagraphFromNextToItLandOnItsNearLine)
{
    const QString paragraph = manyWords(120000);
    const QString text = QStringLiteral("top\n") + paragraph + QStringLiteral("\nend");
    InputEdit edit;
    showInPieces(edit, text, 512, EditorLayoutFixture::body());
    EditorLayoutManager &layout = *edit.layoutManager();
    const qsizetype start = 4;
    const qsizetype end = start + paragraph.size();
    ASSERT_TRUE(layout.isPieced(start));

    edit.setSelectedRange({text.size() - 3, 0});
    QTest::keyClick(&edit, Qt::Key_Up);
    qsizetype at = edit.selectedRange().location;
    ASSERT_TRUE(layout.lineFragment(at));
    EXPECT_EQ(layout.lineFragment(at)->characters.end(), layout.lineFragment(end)->characters.end());
    EXPECT_GT(at, end - 200);

    edit.setSelectedRange({0, 0});
    QTest::keyClick(&edit, Qt::Key_Down);
    at = edit.selectedRange().location;
    EXPECT_GE(at, start);
    EXPECT_LT(at, start + 200);

    // A page up from the line after it: a page of the paragraph's end.
    edit.setSelectedRange({text.size() - 3, 0});
    QTest::keyClick(&edit, Qt::Key_PageUp);
    at = edit.selectedRange().location;
    EXPECT_GT(at, end - 20000);
    EXPECT_LT(at, end);
}

// A long paragraph lays out the pieces shown and those a caret stands in; the rest keep a height.
// Moving the caret through pieces never laid out, scrolling to the end and typing at both ends
// act on the text shown; a view stays still while pieces above it take their real heights; and
// laid out in the end, the paragraph wraps as it does whole.
TEST(EditorLayoutTextEdit, PiecesOfALongParagraphAreLaidOutWhenAskedFor)
{
    const QString text = manyWords(120000);
    // The body font as an attribute, as the styling gives it.
    const QFont body = EditorLayoutFixture::body();
    const TextAttributes base{{AttributeKey::font, body}};
    InputEdit whole;
    InputEdit edit;
    for (InputEdit *e : {&whole, &edit}) {
        e->resize(500, 300);
        e->setFont(body);
        e->document()->setDefaultFont(body);
        e->layoutManager()->setPieceLength(e == &edit ? 512 : 1 << 20);
        e->setText(text, base);
    }
    edit.show();
    QApplication::processEvents();
    EditorLayoutManager &layout = *edit.layoutManager();
    ASSERT_TRUE(layout.isPieced(0));
    const auto [shown, pieces] = layout.laidOutPieces(0);
    ASSERT_GT(pieces, 200);
    EXPECT_LT(shown, pieces / 10);

    // Down from the first page's last line into pieces never laid out, line by line.
    const QList<qsizetype> wholeStarts = lineStarts(*whole.layoutManager(), text.size());
    edit.setSelectedRange({5, 0});
    const double x = layout.caretRect(5).left();
    for (int i = 1; i <= 60; ++i) {
        QTest::keyClick(&edit, Qt::Key_Down);
        const qsizetype at = edit.selectedRange().location;
        ASSERT_TRUE(layout.lineFragment(at));
        EXPECT_EQ(layout.lineFragment(at)->characters.location, wholeStarts[i]) << "line " << i;
        EXPECT_NEAR(layout.caretRect(at).left(), x, 12) << "line " << i;
    }
    EXPECT_LT(layout.laidOutPieces(0).first, pieces / 10);

    // To the end: the caret shows there, with the pieces before the end still not laid out.
    QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(edit.selectedRange().location, text.size());
    const QRectF end = layout.caretRect(text.size());
    QScrollBar *bar = edit.verticalScrollBar();
    EXPECT_GE(end.top(), bar->value());
    EXPECT_LE(end.bottom(), bar->value() + edit.viewport()->height() + 2);
    EXPECT_LT(layout.laidOutPieces(0).first, pieces / 5);

    // Up through pieces never laid out: each move goes to a line above, line by line (the lines
    // there may fall anew as the pieces before them are laid out; the caret keeps its character).
    qsizetype caret = edit.selectedRange().location;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(&edit, Qt::Key_Up);
        const qsizetype above = edit.selectedRange().location;
        ASSERT_LT(above, caret);
        EXPECT_LT(caret - above, 2 * layout.lineFragment(above)->characters.length) << "line " << i;
        caret = above;
    }
    const auto lastLines = layout.lineFragments({caret, text.size() - caret});
    EXPECT_GE(lastLines.size(), 40);
    EXPECT_LE(lastLines.size(), 43);

    // Pieces above the view taking their real heights leave what it shows where it was.
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    const QPointF corner(layout.containerOrigin().x() + 20, bar->value() + 40);
    const int before = layout.hitTest(corner, Qt::FuzzyHit);
    const double beforeTop = layout.caretRect(before).top() - bar->value();
    const int value = bar->value();
    layout.lineFragments({0, before / 2});
    QApplication::processEvents();
    EXPECT_NE(bar->value(), value); // the guessed heights above were not exact
    EXPECT_NEAR(layout.caretRect(before).top() - bar->value(), beforeTop, 1.5);

    // Letters typed at the end and at the start land there.
    edit.setSelectedRange({text.size(), 0});
    QTest::keyClicks(&edit, QStringLiteral("Z"));
    edit.setSelectedRange({0, 0});
    QTest::keyClicks(&edit, QStringLiteral("A"));
    EXPECT_EQ(edit.text(), u'A' + text + u'Z');

    // Laid out whole, the lines follow one another with no gap and the height is theirs; they
    // are the whole layout's but where a piece laid out early still starts a line of its own.
    whole.setText(edit.text(), base);
    const auto fragments = layout.lineFragments({0, edit.text().size() + 1});
    qsizetype next = 0;
    for (const EditorLayoutManager::LineFragment &line : fragments) {
        ASSERT_EQ(line.characters.location, next);
        next = line.characters.end();
    }
    EXPECT_EQ(next, edit.text().size());
    EXPECT_NEAR(layout.documentSize().height(), layout.containerOrigin().y() + fragments.last().rect.bottom(), 1e-6);
    const QList<qsizetype> all = lineStarts(layout, edit.text().size());
    const QList<qsizetype> wholeAll = lineStarts(*whole.layoutManager(), edit.text().size());
    EXPECT_LE(std::abs(all.size() - wholeAll.size()), 3);
    EXPECT_GT(int(QSet<qsizetype>(all.begin(), all.end()).intersect(QSet<qsizetype>(wholeAll.begin(), wholeAll.end())).size()),
              int(wholeAll.size()) - 20);
}

// An object character makes a long paragraph one layout (the picture asks its block's layout for
// room); taking it out lays it out in pieces again. Whether it holds one follows the edits.
TEST(EditorLayoutTextEdit, AnObjectCharacterLaysALongParagraphOutWhole)
{
    InputEdit edit;
    edit.resize(500, 300);
    edit.layoutManager()->setPieceLength(64);
    const QString text = manyWords(3000);
    edit.setText(text);
    EditorLayoutManager &layout = *edit.layoutManager();
    ASSERT_TRUE(layout.isPieced(10));
    ASSERT_TRUE(edit.replace({1500, 0}, QString(QChar::ObjectReplacementCharacter)));
    EXPECT_FALSE(layout.isPieced(10));
    EXPECT_EQ(layout.laidOutPieces(10).second, 0);
    ASSERT_TRUE(edit.replace({2000, 0}, QStringLiteral("more")));
    EXPECT_FALSE(layout.isPieced(10));
    ASSERT_TRUE(edit.replace({1500, 1}, QString()));
    EXPECT_TRUE(layout.isPieced(10));
    layout.lineFragments({0, 10});
    EXPECT_GT(layout.laidOutPieces(10).second, 0);
    QString expected = text;
    expected.insert(2000 - 1, QStringLiteral("more"));
    EXPECT_EQ(edit.text(), expected);
}

// Page Down and Page Up in a paragraph laid out in pieces go a view's height through it, by the
// lines shown, and select with Shift; they do not leap to its end.
TEST(EditorLayoutTextEdit, PageMovesInAParagraphLaidOutInPieces)
{
    InputEdit edit;
    edit.resize(500, 300);
    edit.layoutManager()->setPieceLength(64);
    edit.setText(QStringLiteral("word ").repeated(1200));
    edit.show();
    QApplication::processEvents();
    EditorLayoutManager &layout = *edit.layoutManager();
    ASSERT_TRUE(layout.isPieced(0));
    const auto lines = layout.lineFragments({0, edit.text().size()});
    const double page = edit.viewport()->height();
    ASSERT_GT(lines.last().rect.bottom(), 4 * page);
    const qsizetype start = lines[2].characters.location + 7;
    edit.setSelectedRange({start, 0});
    const QRectF from = layout.caretRect(start);

    QTest::keyClick(&edit, Qt::Key_PageDown);
    const qsizetype down = edit.selectedRange().location;
    const QRectF to = layout.caretRect(down);
    EXPECT_NEAR(to.top() - from.top(), page, 2 * to.height());
    EXPECT_NEAR(to.left(), from.left(), 12);
    EXPECT_GE(to.top(), edit.verticalScrollBar()->value());
    EXPECT_LE(to.bottom(), edit.verticalScrollBar()->value() + page);

    QTest::keyClick(&edit, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(edit.textCursor().anchor(), down);
    EXPECT_NEAR(layout.caretRect(edit.textCursor().position()).top() - to.top(), page, 2 * to.height());
    QTest::keyClick(&edit, Qt::Key_PageUp);
    QTest::keyClick(&edit, Qt::Key_PageUp);
    EXPECT_NEAR(layout.caretRect(edit.selectedRange().location).top(), from.top(), 2 * to.height());
    EXPECT_EQ(edit.text(), QStringLiteral("word ").repeated(1200));
}

// Every character outside an edit stays what it was, those the document breaks blocks on and
// those it might take for its own (noncharacters, NUL, a byte-order mark inside the text) alike.
TEST(EditorTextEdit, EveryCharacterOutsideAnEditStays)
{
    QStringList odd = {QString(QChar(0x2028)), QString(QChar(0x2029)), QString(QChar(0xfffe)), QString(QChar(0xffff)),
                       QString::fromUtf16(u"\U0001FFFE"), QString::fromUtf16(u"\U0010FFFF"), QString(QChar(0)),
                       QString(QChar(0xa0)), QString(QChar(0xfeff))};
    for (char16_t c = 0xfdd0; c <= 0xfdef; ++c)
        odd << QString(QChar(c));
    for (const QString &c : odd) {
        SCOPED_TRACE(QString::number(c.at(0).unicode(), 16).toStdString());
        EditorTextEdit edit;
        QString model = QStringLiteral("a") + c + QStringLiteral("b\nline") + c + c + QStringLiteral("\n");
        edit.setText(model);
        ASSERT_EQ(edit.text(), model);
        const auto apply = [&](TextRange range, const QString &replacement) {
            ASSERT_TRUE(edit.replace(range, replacement));
            model.replace(range.location, range.length, replacement);
            ASSERT_EQ(edit.text(), model);
        };
        apply({model.size(), 0}, QStringLiteral("end"));          // far from it
        apply({1 + c.size(), 0}, QStringLiteral("Y"));             // right after it
        apply({1, 0}, QStringLiteral("\n"));                       // a new line right before it
        apply({0, 1}, QString());                                  // the character before it goes
        apply({model.indexOf(u'l'), 4}, QStringLiteral("LINE"));   // between two of them
        apply({1, 2 + c.size()}, QString());                       // it goes with its neighbours
        apply({model.indexOf(u'L') + 4 + c.size(), c.size()}, QString()); // one of two alike, a line feed after
        apply({0, 0}, c + QStringLiteral("x") + c);                // put in by an edit
        apply({0, 1}, c);                                          // put in place of another
        // Two alike again, taken away one by one in one step (a typing run), then the whole text.
        const qsizetype pair = model.indexOf(u'L') + 4;
        apply({pair, 0}, c);
        const qsizetype n = c.size();
        ASSERT_TRUE(edit.replace({pair + 2 * n, 0}, QStringLiteral("X")));
        ASSERT_TRUE(edit.replace({pair + 2 * n, 1}, QString(), TextRange{pair + 2 * n, 0}, {}, true));
        ASSERT_TRUE(edit.replace({pair + n, n}, QString(), TextRange{pair + n, 0}, {}, true));
        ASSERT_TRUE(edit.replace({pair, n}, QString(), TextRange{pair, 0}, {}, true));
        model.remove(pair, 2 * n);
        ASSERT_EQ(edit.text(), model);
        apply({0, model.size()}, QString());
        // Undo takes back the edits only, and brings back what they removed as it was; redo makes
        // them again, and undo after it takes them back once more, the characters exact each way.
        const QString original = QStringLiteral("a") + c + QStringLiteral("b\nline") + c + c + QStringLiteral("\n");
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 12; ++i)
                edit.undoStep();
            EXPECT_EQ(edit.text(), original);
            for (int i = 0; i < 12; ++i)
                edit.redoStep();
            EXPECT_EQ(edit.text(), model);
        }
    }
}

// Whoever is told of an edit (the text view's textDidChange, as the typewriter, focus and gutter
// are) may ask the layout about the new text before the layout itself has been told. Its answers
// then are those it gives once the edit has settled: the blocks an edit made or changed are laid
// out when asked for, and no line laid out for the text of before is read. (In a paragraph laid
// out in pieces, the pieces not asked for keep guessed heights until drawn: there the lines and
// the caret's place in its line are compared, not how far down they stand.)
TEST(EditorLayoutTextEdit, GeometryAskedWhileAnEditIsReportedIsThatOfTheNewText)
{
    struct Answers {
        QRectF caret;
        std::optional<EditorLayoutManager::LineFragment> line;
        QList<EditorLayoutManager::LineFragment> lines;
        int hit = -1;
    };
    const auto ask = [](InputEdit &edit) {
        const EditorLayoutManager &layout = *edit.layoutManager();
        const qsizetype caret = edit.textCursor().position();
        Answers answers;
        answers.caret = layout.caretRect(caret);
        answers.line = layout.lineFragment(std::max<qsizetype>(caret - 1, 0));
        answers.lines = layout.lineFragments({0, edit.text().size()});
        answers.hit = layout.hitTest(answers.caret.center(), Qt::FuzzyHit);
        return answers;
    };
    const auto characters = [](const QList<EditorLayoutManager::LineFragment> &lines) {
        QList<TextRange> ranges;
        for (const auto &line : lines)
            ranges.append(line.characters);
        return ranges;
    };
    const QString paragraph = QStringLiteral("word ").repeated(300);
    const struct {
        const char *what;
        QString text;
        qsizetype caret, anchor;
        std::function<void(InputEdit &)> keys;
        bool pieced = false;
    } cases[] = {
        {"Return at the end", QStringLiteral("Hello\n\nOne"), 10, 10,
         [](InputEdit &e) { QTest::keyClick(&e, Qt::Key_Return); }},
        {"Return in a line", QStringLiteral("Hello there"), 5, 5, [](InputEdit &e) { QTest::keyClick(&e, Qt::Key_Return); }},
        {"two lines joined", QStringLiteral("One\nTwo\nThree"), 4, 4,
         [](InputEdit &e) { QTest::keyClick(&e, Qt::Key_Backspace); }},
        // As long as before: the document's sizes alone cannot tell this edit happened.
        {"a letter typed over one", QStringLiteral("Hello there, a longer line"), 1, 0,
         [](InputEdit &e) { QTest::keyClicks(&e, QStringLiteral("J")); }},
        {"a paste of lines", QStringLiteral("Top\n\nBottom"), 4, 4,
         [](InputEdit &e) { e.insertPlainText(QStringLiteral("a\nb\nc\n")); }},
        {"Return in a paragraph laid out in pieces", paragraph, 700, 700,
         [](InputEdit &e) { QTest::keyClick(&e, Qt::Key_Return); }, true},
        {"a letter in a paragraph laid out in pieces", paragraph, 900, 900,
         [](InputEdit &e) { QTest::keyClicks(&e, QStringLiteral("x")); }, true},
    };
    for (const auto &c : cases) {
        InputEdit edit;
        showInPieces(edit, c.text, 256);
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(int(c.anchor));
        cursor.setPosition(int(c.caret), QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
        std::vector<Answers> during;
        const auto connection = QObject::connect(&edit, &EditorTextEdit::textDidChange, &edit, [&] { during.push_back(ask(edit)); });
        c.keys(edit);
        QObject::disconnect(connection);
        ASSERT_FALSE(during.empty()) << c.what;
        QApplication::processEvents();
        const Answers after = ask(edit);
        const Answers &asked = during.back();
        ASSERT_TRUE(asked.line && after.line) << c.what;
        if (!c.pieced) {
            EXPECT_EQ(asked.caret, after.caret) << c.what;
            EXPECT_EQ(asked.line, after.line) << c.what;
            EXPECT_EQ(asked.lines, after.lines) << c.what;
            EXPECT_EQ(asked.hit, after.hit) << c.what;
            continue;
        }
        // Lines of the new text, each from where the one before it ended, one holding the character asked.
        const qsizetype asking = std::max<qsizetype>(edit.textCursor().position() - 1, 0);
        EXPECT_TRUE(asked.line->characters.contains(asking)) << c.what;
        const QList<TextRange> lines = characters(asked.lines);
        ASSERT_FALSE(lines.isEmpty()) << c.what;
        EXPECT_EQ(lines.front().location, 0) << c.what;
        EXPECT_EQ(lines.back().end(), edit.text().size()) << c.what;
        for (qsizetype i = 1; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].location, lines[i - 1].end()) << c.what << " line " << i;
        EXPECT_EQ(asked.caret.left(), after.caret.left()) << c.what;
        EXPECT_GT(asked.caret.height(), 0) << c.what;
    }
}

// The caret's blink in a paragraph laid out in pieces is kept by the view: the caret still goes and
// comes where the layout draws it, and the text control no longer finds it in the paragraph's own
// layout at each blink (which analysed the whole paragraph after every edit).
TEST(EditorLayoutTextEdit, TheCaretBlinksInAParagraphLaidOutInPiecesWithoutItsOwnLayout)
{
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(80);
    InputEdit edit;
    showInPieces(edit, QStringLiteral("word ").repeated(600), 64);
    EditorLayoutManager &layout = *edit.layoutManager();
    ASSERT_TRUE(layout.isPieced(0));
    edit.activateWindow();
    edit.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    const qsizetype inside = layout.lineFragments({0, edit.text().size()})[2].characters.location + 2;
    edit.setSelectedRange({inside, 0});
    QTest::keyClick(&edit, Qt::Key_K);
    QObject *control = nullptr;
    for (QObject *child : edit.children()) {
        if (qstrcmp(child->metaObject()->className(), "QWidgetTextControl") == 0)
            control = child;
    }
    ASSERT_NE(control, nullptr);
    QTest::qWait(200);
    QSignalSpy asked(control, SIGNAL(updateRequest(QRectF)));
    const QRect caret = layout.caretRect(inside + 1)
                            .translated(-edit.horizontalScrollBar()->value(), -edit.verticalScrollBar()->value())
                            .adjusted(-2, -2, 2, 2)
                            .toAlignedRect();
    QSet<QByteArray> looks;
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(10);
        const QImage shot = edit.viewport()->grab(caret).toImage();
        looks.insert(QByteArray(reinterpret_cast<const char *>(shot.constBits()), shot.sizeInBytes()));
    }
    const qsizetype askedCount = asked.count();
    QApplication::setCursorFlashTime(flashTime);
    EXPECT_EQ(looks.size(), 2);
    EXPECT_EQ(askedCount, 0);
}
