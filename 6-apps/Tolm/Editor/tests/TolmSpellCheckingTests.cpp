#include "TolmEditorFixture.h"
#include "SpellingTestDictionary.h"
#include "Tolm/App/TolmMenuLabel.h"

#include "VarneEditorKit/Spelling/EditorSpellChecker.h"
#include "VarneEditorKit/Spelling/SpellingDictionary.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include "VarneCore/Markdown/VarneMarkdown.h"

#include "RealWindowSession.h"
#include "TestSupport.h"

#include <QDir>
#include <QMenu>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// An editor with spell checking, the process's dictionary being the test's: the language comes
// from the environment, as in the application.
struct SpelledEditor {
    SpellingTestDictionary words;
    QByteArray previousLocale = qgetenv("LC_ALL");
    std::unique_ptr<TolmEditorFixture> f;
    int m_shots = 0;

    explicit SpelledEditor(const QString &text, EditorViewMode mode = EditorViewMode::write)
    {
        EditorSpellChecker::checkDelayMs = 10;
        EditorSpellChecker::idleDelayMs = 10;
        qputenv("LC_ALL", "xx_TS.UTF-8");
        SpellingDictionary::resetShared();
        f = std::make_unique<TolmEditorFixture>(text, mode, QSize(1000, 700), TolmEditorServices{.spelling = true});
    }
    ~SpelledEditor()
    {
        f.reset();
        qputenv("LC_ALL", previousLocale);
        SpellingDictionary::resetShared();
    }
    EditorSpellChecker &checker() { return *f->coordinator().spellChecker(); }
    QStringList marked()
    {
        QStringList out;
        for (const TextRange &r : checker().misspellings({0, f->text().size()}))
            out << f->text().mid(r.location, r.length);
        return out;
    }
    // Red pixels of a wavy underline under the characters of `range`, as the window shows them.
    int redUnder(TextRange range)
    {
        QCoreApplication::processEvents();
        const QImage image = f->view().viewport()->grab().toImage();
        const QRectF box = EditorViewGeometry::toViewport(
            f->view(), f->layout().boundingRect(range));
        int red = 0;
        for (int y = int(box.top()); y < int(box.bottom()) + 8; ++y)
            for (int x = int(box.left()); x < int(box.right()); ++x) {
                if (!image.rect().contains(x, y))
                    continue;
                const QColor c = image.pixelColor(x, y);
                red += c.red() > c.green() + 60 && c.red() > c.blue() + 60; // red, also blended by antialiasing
            }
        if (TestSupport::artifactsEnabled())
            image.save(TestSupport::artifactPath(QStringLiteral("spelling-%1-%2.png").arg(++m_shots).arg(range.location)));
        return red;
    }
};

} // namespace

// Typed in Write mode, a misspelled word is underlined once finished; code is not checked;
// Source mode shows no marks; the document holds exactly what was typed.
TEST(TolmSpellChecking, TypedMisspellingsAreUnderlinedInWriteModeOnly)
{
    SpelledEditor e{QString()};
    e.f->type(u"Thsi is `wrold` text "_qs);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !e.marked().isEmpty(); }));
    EXPECT_EQ(e.marked(), QStringList{"Thsi"});
    EXPECT_GT(e.redUnder({0, 4}), 5);
    EXPECT_EQ(e.redUnder({9, 5}), 0);
    EXPECT_EQ(e.f->document.text(), u"Thsi is `wrold` text "_qs);

    e.f->inputs.mode = EditorViewMode::source;
    e.f->update();
    QTest::qWait(50);
    EXPECT_TRUE(e.marked().isEmpty());
    EXPECT_EQ(e.redUnder({0, 4}), 0);
    e.f->type(u"helo "_qs);
    QTest::qWait(50);
    EXPECT_TRUE(e.marked().isEmpty());

    e.f->inputs.mode = EditorViewMode::write;
    e.f->update();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return e.marked().size() == 2; }));
    EXPECT_EQ(e.marked(), (QStringList{"Thsi", "helo"}));
    EXPECT_EQ(e.f->document.text(), u"Thsi is `wrold` text helo "_qs);
}

// Prose beside a long fence is checked without reading the fence's lines one stretch at a time:
// the fence is passed over as the styling pass parsed it, so the check parses about what the
// prose holds. The fence's words are never marked. In Read (the editor kept but out of use) no
// checking runs, and back in Write the words typed meanwhile are checked.
TEST(TolmSpellChecking, ProseBesideALongFenceIsCheckedWithoutReadingTheFence)
{
    QString code;
    while (code.size() < 48 * 1024)
        code += u"let wrold = thsi + 1; // more of the code here\n"_qs;
    const QString text = u"# Title\n\nThe text heer.\n\n```\n"_qs + code + u"```\n\nThe txet here.\n"_qs;
    const quint64 before = VarneMarkdown::unitsParsed();
    SpelledEditor e(text);
    e.f->caret(0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !e.checker().isChecking() && e.marked().size() == 2; }))
        << qPrintable(e.marked().join(u' '));
    EXPECT_EQ(e.marked(), (QStringList{"heer", "txet"}));
    // The styling's parse of the text and the check's of the prose: the fence is read once.
    EXPECT_LT(VarneMarkdown::unitsParsed() - before, quint64(2 * text.size()));

    // Read keeps the editor but takes it out of use: an edit made then is not checked until Write.
    e.f->view().setEnabled(false);
    e.f->view().replace({text.size(), 0}, u"Mroe.\n"_qs);
    QCoreApplication::processEvents();
    EXPECT_FALSE(e.checker().isChecking());
    e.f->view().setEnabled(true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return e.marked().size() == 3; })) << qPrintable(e.marked().join(u' '));
    EXPECT_EQ(e.marked(), (QStringList{"heer", "txet", "Mroe"}));
}

// The context menu of a marked word starts with its guesses; one replaces the word as one undo
// step through the text view's road, and the spelling items lead the writing aids' and the
// editor's own.
TEST(TolmSpellChecking, AGuessFromTheContextMenuIsOneUndoStep)
{
    SpelledEditor e(u"Hello wrold here\n"_qs);
    e.f->caret(0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return e.marked() == QStringList{"wrold"}; }));
    const QRectF word = EditorViewGeometry::toViewport(e.f->view(), e.f->layout().boundingRect({6, 5}));
    std::unique_ptr<QMenu> menu(e.f->view().makeContextMenu(word.center().toPoint()));
    const QList<QAction *> items = menu->actions();
    ASSERT_GE(items.size(), 4);
    EXPECT_EQ(TolmMenuLabel::plainTitle(items[0]->text()), u"world"_qs);
    QStringList texts;
    for (QAction *a : items)
        texts << TolmMenuLabel::plainTitle(a->text());
    EXPECT_TRUE(texts.contains(u"Ignore Spelling"_qs));
    EXPECT_TRUE(texts.contains(u"Learn Spelling"_qs));
    EXPECT_LT(texts.indexOf(u"Learn Spelling"_qs), texts.indexOf(u"Cut"_qs));
    items[0]->trigger();
    EXPECT_EQ(e.f->text(), u"Hello world here\n"_qs);
    EXPECT_EQ(e.f->document.text(), u"Hello world here\n"_qs);
    e.f->view().performUndo();
    EXPECT_EQ(e.f->text(), u"Hello wrold here\n"_qs);
    e.f->view().performRedo();
    EXPECT_EQ(e.f->text(), u"Hello world here\n"_qs);
}

namespace {

// The runs of new red pixels (not red in `before`) across the screen, left to right: one per
// underlined word on a line; each run's left, right and top.
struct RedRun {
    int left, right, top;
};
QList<RedRun> redRuns(const QImage &now, const QImage &before)
{
    const auto red = [](QColor c) { return c.red() > c.green() + 60 && c.red() > c.blue() + 60; };
    QList<RedRun> runs;
    for (int x = 0; x < now.width(); ++x) {
        int top = -1;
        for (int y = 0; y < now.height() && top < 0; ++y)
            if (red(now.pixelColor(x, y)) && !(before.valid(x, y) && red(before.pixelColor(x, y))))
                top = y;
        if (top < 0)
            continue;
        if (!runs.isEmpty() && x - runs.last().right <= 4) {
            runs.last().right = x;
            runs.last().top = std::min(runs.last().top, top);
        } else {
            runs.append({x, x, top});
        }
    }
    return runs;
}

} // namespace

// A real tolm process in a temporary home with the test's dictionary as the system's: typed
// misspellings are underlined on screen, "Learn Spelling" chosen from the context menu takes a
// mark away and the word stays learned after a restart, the file holds exactly the typed text,
// and without a dictionary nothing is marked and no dialog opens.
TEST(TolmRealProcess, SpellingInARealWindow)
{
    const QString tolm = QCoreApplication::applicationDirPath() + QStringLiteral("/tolm");
    if (!TestSupport::RealWindowSession::canRun(tolm, {QStringLiteral("xdotool"), QStringLiteral("import")}))
        GTEST_SKIP() << "needs the tolm program beside the tests, Xvfb, xdotool and ImageMagick's import";
    TestSupport::RealWindowSession x;
    ASSERT_TRUE(x.start());
    QProcessEnvironment &environment = x.environment;

    // The test's dictionary where Enchant looks in the temporary home.
    SpellingTestDictionary words;
    const QString enchant = x.path(QStringLiteral("XDG_CONFIG_HOME/enchant"));
    ASSERT_TRUE(QDir().mkpath(enchant + QStringLiteral("/hunspell")));
    for (const char *file : {"hunspell/xx_TS.aff", "hunspell/xx_TS.dic"})
        ASSERT_TRUE(QFile::copy(words.folder.filePath(QString::fromLatin1(file)), enchant + u'/' + QString::fromLatin1(file)));
    environment.remove(QStringLiteral("ENCHANT_CONFIG_DIR"));
    environment.remove(QStringLiteral("LC_ALL"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("xx_TS.UTF-8"));
    environment.insert(QStringLiteral("TOLM_AUTOSAVE_MS"), QStringLiteral("200,1000"));
    const QString path = x.path(QStringLiteral("spelling.md"));
    ASSERT_TRUE(TestSupport::writeFile(path, ""));
    // How many guesses the menu offers for the word to learn: the same dictionary, read here.
    const int guesses = int(SpellingDictionary(SpellingTestDictionary::language).suggestions(u"wrold", 5).size());

    const auto start = [&] { return x.startApp(tolm, {path}); };
    const auto stop = [&] { x.stopApp(); };
    const auto screen = [&](const QString &name) {
        const QString file = x.path(name + QStringLiteral(".png"));
        x.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        QImage image(file);
        TestSupport::saveArtifact(image, QStringLiteral("spelling-window-") + name + QStringLiteral(".png"));
        return image;
    };

    ASSERT_FALSE(start().isEmpty());
    const qsizetype windowCount = x.appWindows().size();
    QTest::qWait(500);
    const QImage blank = screen(QStringLiteral("blank"));
    const QString typed = QStringLiteral("Thsi wrold here ");
    x.xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), typed});
    EXPECT_TRUE(TestSupport::waitUntil([&] { return TestSupport::readFile(path) == typed.toUtf8(); }));
    QList<RedRun> runs;
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        runs = redRuns(screen(QStringLiteral("typed")), blank);
        return runs.size() == 2;
    }, 10000)) << runs.size();
    ASSERT_EQ(runs.size(), 2);

    // "Learn Spelling" from the second word's menu: after its guesses and "Ignore Spelling".
    const RedRun second = runs[1];
    x.xdotool({QStringLiteral("mousemove"), QString::number((second.left + second.right) / 2),
               QString::number(second.top - 8), QStringLiteral("click"), QStringLiteral("3")});
    QTest::qWait(500);
    for (int i = 0; i < guesses + 2; ++i)
        x.xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    x.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        runs = redRuns(screen(QStringLiteral("learned")), blank);
        return runs.size() == 1;
    }, 10000)) << runs.size();
    EXPECT_TRUE(TestSupport::readFile(enchant + QStringLiteral("/xx_TS.dic")).contains("wrold"));
    EXPECT_EQ(x.appWindows().size(), windowCount);
    stop();
    EXPECT_EQ(TestSupport::readFile(path), typed.toUtf8());

    // After a restart the learned word is still known.
    ASSERT_FALSE(start().isEmpty());
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        runs = redRuns(screen(QStringLiteral("restarted")), blank);
        return runs.size() == 1;
    }, 10000)) << runs.size();
    ASSERT_FALSE(runs.isEmpty());
    EXPECT_LT(runs[0].right, second.left);
    stop();

    // Without a dictionary for the language nothing is marked, and nothing but the window opens.
    environment.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("zz_ZZ.UTF-8"));
    ASSERT_FALSE(start().isEmpty());
    QTest::qWait(1500);
    EXPECT_TRUE(redRuns(screen(QStringLiteral("nodictionary")), blank).isEmpty());
    EXPECT_EQ(x.appWindows().size(), windowCount);
    stop();
    EXPECT_EQ(TestSupport::readFile(path), typed.toUtf8());
}
