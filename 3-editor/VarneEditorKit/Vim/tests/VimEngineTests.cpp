#include "EditorLayoutFixture.h"

#include "VarneEditorKit/Vim/VimController.h"
#include "VarneEditorKit/Vim/VimEngine.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

using Mode = VimEngine::Mode;

// Keys written as text: "<Esc>", "<CR>", "<BS>", "<C-r>", "<Left>", "<Cmd-s>"; anything else
// one key per character.
QList<VimKey> keys(const QString &written)
{
    QList<VimKey> out;
    for (qsizetype i = 0; i < written.size();) {
        if (written[i] == u'<') {
            const qsizetype close = written.indexOf(u'>', i);
            const QString name = written.mid(i + 1, close - i - 1);
            i = close + 1;
            if (name == u"Esc")
                out.append(VimKey::escape());
            else if (name == u"CR")
                out.append({QStringLiteral("\r")});
            else if (name == u"BS")
                out.append({QString(QChar(0x7F))});
            else if (name == u"Left")
                out.append({QString(QChar(0xF702))});
            else if (name.startsWith(u"C-"))
                out.append({name.mid(2), true});
            else if (name.startsWith(u"M-"))
                out.append({name.mid(2), false, false, true});
            else if (name.startsWith(u"Cmd-"))
                out.append({name.mid(4), false, true});
            continue;
        }
        const qsizetype length = written[i].isHighSurrogate() ? 2 : 1;
        out.append({written.mid(i, length)});
        i += length;
    }
    return out;
}

// A text view stand-in: applies the engine's effects, types passed-through keys plainly and
// keeps an undo history of whole texts.
struct Buffer {
    VimEngine engine;
    QString text;
    TextRange selection;
    QList<std::pair<QString, TextRange>> undo, redo;
    bool searched = false;

    Buffer(const QString &t, qsizetype caret) : text(t), selection{caret, 0} {}

    void type(const QString &written)
    {
        for (const VimKey &key : keys(written)) {
            const VimOutcome outcome = engine.handle(key, text, selection);
            if (outcome.isPassThrough()) {
                if (engine.mode() == Mode::insert && !key.control && !key.command) {
                    QString typed = key.characters == u"\r" ? QStringLiteral("\n") : key.characters;
                    if (typed == QString(QChar(0x7F)) || (!typed.isEmpty() && typed[0].unicode() >= 0xF700))
                        continue;
                    undo.append({text, selection});
                    text.insert(selection.location, typed);
                    selection = {selection.location + typed.size(), 0};
                }
                continue;
            }
            const VimEffect &effect = *outcome.effect;
            if (effect.undo || effect.redo) {
                auto &from = effect.undo ? undo : redo;
                auto &to = effect.undo ? redo : undo;
                if (!from.isEmpty()) {
                    to.append({text, selection});
                    std::tie(text, selection) = from.takeLast();
                }
                continue;
            }
            if (effect.edit) {
                undo.append({text, selection});
                redo.clear();
                text.replace(effect.edit->range.location, effect.edit->range.length, effect.edit->text);
            }
            searched = searched || effect.openSearch;
            selection = effect.selection;
        }
    }
};

struct Case {
    const char *text;
    qsizetype caret;
    const char *keys;
    const char *expected;
    TextRange selection;
    Mode mode = Mode::normal;
};

void run(const std::vector<Case> &cases)
{
    for (const Case &c : cases) {
        Buffer b(QString::fromUtf8(c.text), c.caret);
        b.type(QString::fromUtf8(c.keys));
        const QString where = QStringLiteral("'%1' at %2 with %3").arg(c.text).arg(c.caret).arg(c.keys);
        EXPECT_EQ(b.text, QString::fromUtf8(c.expected)) << where.toStdString();
        EXPECT_EQ(b.selection, c.selection) << where.toStdString();
        EXPECT_EQ(b.engine.mode(), c.mode) << where.toStdString();
    }
}

} // namespace

TEST(VimEngine, Motions)
{
    run({
        {"", 0, "lhjkw$G", "", {0, 0}},
        {"abc\n", 0, "j", "abc\n", {4, 0}},   // the empty last line
        {"abc\n", 0, "G", "abc\n", {4, 0}},
        {"abc\n", 0, "5$", "abc\n", {2, 1}},  // never onto the empty last line
        {"abc\n", 0, "2G", "abc\n", {0, 1}},
        {"abc\nx", 3, "l", "abc\nx", {2, 1}}, // a caret on the line feed starts on the last character
        {"one\ntwo\nthree", 1, "10j", "one\ntwo\nthree", {9, 1}},
        {"a\nb\nc\nd", 6, "2k0", "a\nb\nc\nd", {2, 1}},
        {"abc\nabcdef\nab", 0, "$j", "abc\nabcdef\nab", {9, 1}},
        {"abc\nabcdef\nab", 0, "$jj", "abc\nabcdef\nab", {12, 1}},
        {"abcdef\nab\nabcdef", 4, "jj", "abcdef\nab\nabcdef", {14, 1}}, // the remembered column
        {"abc", 1, "hhh", "abc", {0, 1}},
        {"abc", 1, "lll", "abc", {2, 1}},
        {"abc", 1, "99999999l", "abc", {2, 1}},
        {"  ab cd", 6, "^", "  ab cd", {2, 1}},
        {"  ab cd", 6, "0", "  ab cd", {0, 1}},
        {"a😀b c", 0, "l", "a😀b c", {1, 2}},
        {"a😀b c", 0, "ll", "a😀b c", {3, 1}},
        {"a😀b c", 0, "w", "a😀b c", {5, 1}},
        {"a😀b c", 5, "b", "a😀b c", {0, 1}},
        {"a😀b c", 0, "e", "a😀b c", {3, 1}},
        {"a\n\nb", 0, "w", "a\n\nb", {2, 0}}, // an empty line stops w and b
        {"a\n\nb", 3, "b", "a\n\nb", {2, 0}},
        {"a\n\nb", 0, "e", "a\n\nb", {3, 1}}, // but not e
        {"foo.bar baz", 0, "ww", "foo.bar baz", {4, 1}},
        {"x\ny\nz", 0, "Ggg", "x\ny\nz", {0, 1}},
        {"abc", 0, "gxl", "abc", {1, 1}}, // g then x: cancelled, no move
        {"abc", 0, "<Left>", "abc", {0, 0}}, // an arrow passes through
        {"ab\ncd", 0, "v<C-x>j", "ab\ncd", {0, 4}, Mode::visual}, // a Control key does nothing
    });
}

TEST(VimEngine, HiddenMarkersAreSteppedOver)
{
    // "a**bc**": the asterisks are hidden.
    Buffer b(QStringLiteral("a**bc**d"), 0);
    b.engine.isHidden = [](qsizetype p) { return p == 1 || p == 2 || p == 5 || p == 6; };
    b.type(QStringLiteral("l"));
    EXPECT_EQ(b.selection, (TextRange{3, 1}));
    b.type(QStringLiteral("ll"));
    EXPECT_EQ(b.selection, (TextRange{7, 1}));
    b.type(QStringLiteral("h"));
    EXPECT_EQ(b.selection, (TextRange{4, 1}));
}

// Words are read as they show, and the cursor never stands on a hidden marker: "w" from "A"
// passes the hidden "**" to "b", "b" comes back to it, "e" ends on "d", "$" and Esc at the end
// of a line that ends in a hidden mark rest on its last letter.
TEST(VimEngine, WordsAndTheCursorPassHiddenMarkers)
{
    const auto hidden = [](qsizetype p) { return p == 2 || p == 3 || p == 8 || p == 9; };
    Buffer words(QStringLiteral("A **bold** word"), 0);
    words.engine.isHidden = hidden;
    words.type(QStringLiteral("w"));
    EXPECT_EQ(words.selection, (TextRange{4, 1}));
    words.type(QStringLiteral("e"));
    EXPECT_EQ(words.selection, (TextRange{7, 1}));
    words.type(QStringLiteral("w"));
    EXPECT_EQ(words.selection, (TextRange{11, 1}));
    words.type(QStringLiteral("b"));
    EXPECT_EQ(words.selection, (TextRange{4, 1}));
    Buffer end(QStringLiteral("A **bold**"), 0);
    end.engine.isHidden = hidden;
    end.type(QStringLiteral("$"));
    EXPECT_EQ(end.selection, (TextRange{7, 1}));
    end.type(QStringLiteral("AR<Esc>"));
    EXPECT_EQ(end.text, QStringLiteral("A **bold**R"));
    EXPECT_EQ(end.selection, (TextRange{10, 1}));
    end.type(QStringLiteral("x$"));
    EXPECT_EQ(end.selection, (TextRange{7, 1}));
}

TEST(VimEngine, Operators)
{
    run({
        {"a b c d e f g", 0, "2d3w", "g", {0, 1}},
        {"l1\nl2\nl3\nl4", 0, "3dd", "l4", {0, 1}},
        {"l1\nl2\nl3\nl4", 0, "d3d", "l4", {0, 1}},
        {"ab\ncd", 3, "djx", "ab\nd", {3, 1}}, // j on the last line cancels the d
        {"abc def", 2, "d0", "c def", {0, 1}},
        {"abc", 0, "$x", "ab", {1, 1}},
        {"abc", 2, "X", "ac", {1, 1}},
        {"ab cd", 1, "D", "a", {0, 1}},
        {"foo bar\nbaz", 4, "dw", "foo \nbaz", {3, 1}},
        {"foo bar\nbaz", 4, "d2w", "foo ", {3, 1}},
        {"abc", 0, "dc", "abc", {0, 1}}, // a different operator cancels
        {"abc", 0, "dd", "", {0, 0}},
        {"a\nb", 2, "dd", "a", {0, 1}},
        {"a\n\nb", 2, "x", "a\n\nb", {2, 0}},
        {"a\n\nb", 2, "s", "a\n\nb", {2, 0}},
        {"a\n\nb", 2, "C", "a\n\nb", {2, 0}},
        {"foo bar", 0, "cwX<Esc>", "X bar", {0, 1}},
        {"foo bar", 2, "cwY<Esc>", "foY bar", {2, 1}},
        {"foo bar", 2, "c2wZ<Esc>", "foZ", {2, 1}},
        {"ab\ncd", 0, "cc", "\ncd", {0, 0}, Mode::insert},
        {"ab\ncd", 3, "cc", "ab\n", {3, 0}, Mode::insert},
        {"abcd", 2, "5rx", "abxx", {3, 1}},
        {"abc", 1, "r<CR>", "a\nc", {0, 1}},
        {"abc", 1, "r<Esc>", "abc", {1, 1}},
        {"abcdef", 1, "vlld", "aef", {1, 1}},
        {"a\nb\nc", 2, "Vd", "a\nc", {2, 1}},
        {"a\nb\nc", 4, "Vd", "a\nb", {2, 1}},
        {"abcdef", 1, "vlc", "adef", {1, 0}, Mode::insert},
        {"abcdef", 1, "vllohd", "ef", {0, 1}}, // o swaps the ends
        {"abcdef", 1, "vVd", "", {0, 0}},
        {"ab cd", 0, "vX", "ab cd", {0, 1}, Mode::visual}, // X keeps visual mode
    });
}

TEST(VimEngine, RegisterAndPut)
{
    run({
        {"x\nab", 2, "yyp", "x\nab\nab", {5, 1}},
        {"x\nab", 2, "yyP", "x\nab\nab", {2, 1}},
        {"ab\ncd", 0, "yyjp", "ab\ncd\nab", {6, 1}},
        {"ab\nxyz", 0, "y$j3p", "ab\nxabababyz", {9, 1}},
        {"ab\nxyz", 0, "y$jP", "ab\nabxyz", {4, 1}},
        {"hello", 2, "yy", "hello", {0, 1}},
        {"abc\nd\ne", 1, "3yy", "abc\nd\ne", {1, 1}},
        {"abc", 0, "p", "abc", {0, 1}}, // an empty register
        {"abc", 0, "xp", "bac", {1, 1}},
        {"ab cd", 0, "dwwP", "cab d", {3, 1}}, // w from the last word stays on its last character
    });
    Buffer b(QStringLiteral("abc"), 0);
    b.type(QStringLiteral("dd"));
    EXPECT_EQ(b.engine.reg(), (VimEngine::Register{QStringLiteral("abc\n"), true}));
    b.text = QStringLiteral("x\n\ny");
    b.selection = {2, 0};
    b.type(QStringLiteral("x")); // an empty line: the register keeps its text
    EXPECT_EQ(b.engine.reg().text, QStringLiteral("abc\n"));
}

TEST(VimEngine, RepeatUndoAndRedo)
{
    run({
        {"x", 0, "ihello<Esc>.", "hellhelloox", {8, 1}},
        {"x", 0, "ihello<Esc>.u", "hellox", {4, 1}},
        {"ab cd ef", 0, "xvld.", "d ef", {0, 1}},       // the visual d is not repeated: x is
        {"abc", 0, ".", "abc", {0, 1}},                  // nothing recorded
        {"a\nb", 0, "Ax<CR>y<Esc>j.", "ax\ny\nbx\ny", {8, 1}}, // typed Return repeats as a line feed
        {"abc", 0, "x<C-r>u<C-r>", "bc", {0, 1}},
        {"aaaa", 0, "x3.", "aa", {0, 1}},                // a count before . is ignored
        {"a b c", 0, "dw.", "c", {0, 1}},
        {"ab", 0, "/", "ab", {0, 1}},
    });
    Buffer b(QStringLiteral("ab"), 0);
    b.type(QStringLiteral("/"));
    EXPECT_TRUE(b.searched);
}

TEST(VimEngine, ModesAndTheViewsSelection)
{
    Buffer b(QStringLiteral("abc def"), 0);
    b.type(QStringLiteral("vl"));
    EXPECT_EQ(b.engine.mode(), Mode::visual);
    EXPECT_EQ(b.selection, (TextRange{0, 2}));
    b.type(QStringLiteral("V"));
    EXPECT_EQ(b.engine.mode(), Mode::visualLine);
    EXPECT_EQ(b.selection, (TextRange{0, 7}));
    // A mouse selection: the next key leaves visual mode and starts there.
    b.selection = {4, 2};
    b.type(QStringLiteral("l"));
    EXPECT_EQ(b.engine.mode(), Mode::normal);
    EXPECT_EQ(b.selection, (TextRange{5, 1}));
    // Command keys, Option keys, other Control keys and multi-character keys do nothing.
    EXPECT_TRUE(b.engine.handle({QStringLiteral("s"), false, true}, b.text, b.selection).isPassThrough());
    b.type(QStringLiteral("<M-x><C-x>"));
    EXPECT_EQ(b.text, QStringLiteral("abc def"));
    EXPECT_FALSE(b.engine.handle({QStringLiteral("ab")}, b.text, b.selection).isPassThrough());
    EXPECT_EQ(b.text, QStringLiteral("abc def"));
    // Escape in insert mode: one to the left, except at a line's start.
    b.type(QStringLiteral("0i<Esc>"));
    EXPECT_EQ(b.selection, (TextRange{0, 1}));
    b.type(QStringLiteral("$a<Esc>"));
    EXPECT_EQ(b.selection, (TextRange{6, 1}));
    b.engine.reset();
    EXPECT_EQ(b.engine.mode(), Mode::normal);
}

TEST(VimEngine, CountsAndPutsAreBounded)
{
    Buffer b(QStringLiteral("abc"), 0);
    b.type(QStringLiteral("yl99999999p"));
    EXPECT_EQ(b.text.size(), 3 + VimEngine::countLimit);
    // A put whose result would pass the text limit is refused whole.
    Buffer big(QString(4000, u'a') + u'\n', 0);
    big.type(QStringLiteral("yy99999999p"));
    EXPECT_EQ(big.text.size(), 4001);
    EXPECT_EQ(big.engine.mode(), Mode::normal);
}

TEST(VimEngine, DiffSplitsNoCharacter)
{
    // Two emoji sharing their first unit.
    const QString a = QStringLiteral("x😀y");
    const QString b = QStringLiteral("x😁y");
    const std::optional<VimEdit> edit = VimEngine::diff(a, b);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->range, (TextRange{1, 2}));
    EXPECT_EQ(edit->text, QStringLiteral("😁"));
    EXPECT_FALSE(VimEngine::diff(a, a));
}

TEST(VimController, KeysReachTheViewThroughItsRoads)
{
    EditorLayoutFixture f;
    f.setPlain(QStringLiteral("one two"));
    f.edit->setSelectedRange({0, 0});
    VimController controller;
    QStringList modes;
    controller.onModeChange = [&](Mode mode) { modes.append(VimController::label(mode)); };
    int undos = 0;
    int searches = 0;
    controller.undo = [&] { ++undos; };
    controller.openSearch = [&] { ++searches; };
    controller.reset();
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));

    auto press = [&](int key, const QString &text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        return controller.handle(&event, *f.edit);
    };
    EXPECT_TRUE(press(Qt::Key_W, QStringLiteral("w")));
    EXPECT_EQ(f.edit->selectedRange(), (TextRange{4, 1}));
    EXPECT_TRUE(press(Qt::Key_D, QStringLiteral("d")));
    EXPECT_TRUE(press(Qt::Key_W, QStringLiteral("w")));
    EXPECT_EQ(f.edit->text(), QStringLiteral("one "));
    EXPECT_EQ(f.edit->undoActionName(), QString());
    EXPECT_TRUE(press(Qt::Key_Y, QStringLiteral("y")));
    EXPECT_TRUE(press(Qt::Key_Y, QStringLiteral("y")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_FALSE(press(Qt::Key_S, QStringLiteral("\x13"), Qt::ControlModifier)); // save is the window's
    EXPECT_FALSE(press(Qt::Key_Left));
    EXPECT_TRUE(press(Qt::Key_U, QStringLiteral("u")));
    EXPECT_EQ(undos, 1);
    EXPECT_TRUE(press(Qt::Key_Slash, QStringLiteral("/")));
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(press(Qt::Key_I, QStringLiteral("i")));
    EXPECT_FALSE(press(Qt::Key_X, QStringLiteral("x"))); // typing is the view's own
    EXPECT_TRUE(press(Qt::Key_BracketLeft, QStringLiteral("\x1b"), Qt::ControlModifier));
    EXPECT_EQ(modes, (QStringList{QStringLiteral("NORMAL"), QStringLiteral("INSERT"), QStringLiteral("NORMAL")}));

    f.edit->setReadOnly(true);
    EXPECT_FALSE(press(Qt::Key_X, QStringLiteral("x")));
}
