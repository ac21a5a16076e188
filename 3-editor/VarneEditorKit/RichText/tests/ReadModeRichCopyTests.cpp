#include "VarneEditorKit/RichText/MarkdownRichText.h"
#include "VarneEditorKit/RichText/ReadModeRichCopy.h"
#include "VarneEditorKit/RichText/ReadModeRichCopyAnchor.h"

#include "Platform/MenuNotifications.h"
#include "Platform/NotificationCenter.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

std::optional<QString> traced(const char *copied, const char *source)
{
    return ReadModeRichCopy::markdown(QString::fromUtf8(copied), QString::fromUtf8(source));
}

const QString notesDocument = QStringLiteral("# Notes\n\nSome **word** here and *there*.\n\n- first item\n- word again\n");

// A document window with a reading view (a read-only label) and an editor.
struct Window {
    QWidget window;
    QLabel *reading = nullptr;
    QTextEdit *editor = nullptr;
    ReadModeRichCopyAnchor::AnchorView *anchor = nullptr;

    explicit Window(const QString &markdown)
    {
        auto *layout = new QVBoxLayout(&window);
        reading = new QLabel(QStringLiteral("rendered"));
        reading->setFocusPolicy(Qt::StrongFocus);
        editor = new QTextEdit;
        layout->addWidget(reading);
        layout->addWidget(editor);
        anchor = readModeRichCopy(reading, [markdown] { return markdown; });
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        reading->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

void plainCopy(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

bool upgraded()
{
    return QGuiApplication::clipboard()->mimeData()->hasHtml();
}

} // namespace

TEST(ReadModeRichCopy, TracesCopiedTextToItsMarkdown)
{
    // One bold word brings its markers along.
    EXPECT_EQ(traced("word", "Some **word** here."), QStringLiteral("**word**"));
    // A heading's title brings its number signs.
    EXPECT_EQ(traced("Title\n", "Intro\n\n## Title\n\nBody"), QStringLiteral("## Title"));
    // A list item's marker comes along; text across lines keeps the markers inside.
    EXPECT_EQ(traced("first item", "- first item\n- second\n"), QStringLiteral("- first item"));
    EXPECT_EQ(traced("Some word here.\n\nNext", "Some *word* here.\n\nNext *one*"),
              QStringLiteral("Some *word* here.\n\nNext"));
    // The first of two occurrences.
    EXPECT_EQ(traced("word", "A *word* and a **word**."), QStringLiteral("*word*"));
    // Links show their text.
    EXPECT_EQ(traced("the site", "Visit [the site](https://example.org) now."),
              QStringLiteral("[the site](https://example.org)"));

    EXPECT_EQ(traced(" \n\t", "Some text"), std::nullopt);
    EXPECT_EQ(traced("word", ""), std::nullopt);
    EXPECT_EQ(traced("**word**", "Some **word** here."), std::nullopt); // markers are not visible text
    EXPECT_EQ(traced("absent", "Some text"), std::nullopt);
}

TEST(ReadModeRichCopy, UpgradesACopyInARegisteredWindow)
{
    Window w(notesDocument);
    plainCopy(QStringLiteral("word"));
    ReadModeRichCopy::shared().upgradeAfterCopy();
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    EXPECT_EQ(data->text(), QStringLiteral("**word**"));
    EXPECT_EQ(data->html(), MarkdownRichText::htmlPrefix.toString() + QStringLiteral("<p><strong>word</strong></p>\n</div>"));

    // Text that the reading view does not show stays a plain copy.
    plainCopy(QStringLiteral("not in the document"));
    ReadModeRichCopy::shared().upgradeAfterCopy();
    EXPECT_FALSE(upgraded());
    plainCopy(QStringLiteral("  \n"));
    ReadModeRichCopy::shared().upgradeAfterCopy();
    EXPECT_FALSE(upgraded());

    // A copy from the editor is left alone.
    w.editor->setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QApplication::focusWidget() == w.editor; }));
    plainCopy(QStringLiteral("word"));
    ReadModeRichCopy::shared().upgradeAfterCopy();
    EXPECT_FALSE(upgraded());
    w.editor->setReadOnly(true);
    ReadModeRichCopy::shared().upgradeAfterCopy();
    EXPECT_TRUE(upgraded());
}

TEST(ReadModeRichCopy, UpgradesOnTheNextTurnAfterACopyCommand)
{
    Window w(notesDocument);

    // A menu announces the Copy it ran.
    plainCopy(QStringLiteral("Notes"));
    NotificationCenter::defaultCenter().post(MenuNotifications::didSendCopy);
    // The plain copy is still there right after the command; the upgrade follows.
    EXPECT_FALSE(upgraded());
    ASSERT_TRUE(TestSupport::waitUntil(upgraded));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("# Notes"));

    plainCopy(QStringLiteral("there"));
    ReadModeRichCopy::shared().copyDidRun();
    ASSERT_TRUE(TestSupport::waitUntil(upgraded));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("*there*"));
}

TEST(ReadModeRichCopy, FollowsTheAnchorBetweenWindows)
{
    const qsizetype before = ReadModeRichCopy::shared().providerCount();
    auto w = std::make_unique<Window>(notesDocument);
    EXPECT_EQ(ReadModeRichCopy::shared().providerCount(), before + 1);
    EXPECT_EQ(w->anchor->registeredWindow(), &w->window);
    EXPECT_EQ(w->anchor->size(), QSize(0, 0));

    // The source accessor follows the anchor's current source.
    ReadModeRichCopyAnchor{[] { return QStringLiteral("Other **text**"); }}.updateView(w->anchor);
    plainCopy(QStringLiteral("text"));
    ReadModeRichCopy::shared().upgradeAfterCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("**text**"));

    // Moved into another window: only that window is served.
    QWidget other;
    auto *holder = new QWidget(&other);
    w->reading->setParent(holder);
    other.show();
    holder->show();
    w->reading->show();
    EXPECT_EQ(w->anchor->registeredWindow(), &other);
    EXPECT_EQ(ReadModeRichCopy::shared().providerCount(), before + 1);
    plainCopy(QStringLiteral("text"));
    ReadModeRichCopy::shared().upgradeAfterCopy();
    EXPECT_FALSE(upgraded()); // the active window no longer has a provider

    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ReadModeRichCopy::shared().upgradeAfterCopy();
    EXPECT_TRUE(upgraded());

    // Once the anchor leaves its parent, copies are no longer upgraded.
    w->anchor->setParent(nullptr);
    EXPECT_EQ(ReadModeRichCopy::shared().providerCount(), before);
    plainCopy(QStringLiteral("text"));
    ReadModeRichCopy::shared().upgradeAfterCopy();
    EXPECT_FALSE(upgraded());
    delete w->anchor;
}

TEST(ReadModeRichCopy, GoneWindowsAndViewsServeNothing)
{
    const qsizetype before = ReadModeRichCopy::shared().providerCount();
    {
        Window w(notesDocument);
        EXPECT_EQ(ReadModeRichCopy::shared().providerCount(), before + 1);
    }
    EXPECT_EQ(ReadModeRichCopy::shared().providerCount(), before);

    // Nothing active: nothing happens.
    plainCopy(QStringLiteral("word"));
    ReadModeRichCopy::shared().upgradeAfterCopy();
    EXPECT_FALSE(upgraded());
}
