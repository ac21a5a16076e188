#include "TolmEditorFixture.h"

#include "Tolm/Editor/TolmTextView.h"


#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QUrl>

namespace {

QMimeData *files(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

QMimeData *picture(QImage image, const QString &text = {})
{
    auto *data = new QMimeData;
    data->setImageData(image);
    if (!text.isEmpty())
        data->setText(text);
    return data;
}

struct PasteFixture : TolmEditorFixture {
    explicit PasteFixture(const QString &text = {}, bool saved = true) : TolmEditorFixture(text, EditorViewMode::source)
    {
        if (saved)
            inputs.fileURL = dir.path() + QStringLiteral("/Essay.md");
        inputs.onNotice = [this](const QString &message) { notices << message; };
        update();
    }
    QString file(const QString &name)
    {
        QFile out(dir.path() + u'/' + name);
        out.open(QIODevice::WriteOnly);
        out.write("bytes");
        return out.fileName();
    }
    void paste(QMimeData *data)
    {
        QApplication::clipboard()->setMimeData(data);
        view().pasteFromClipboard();
    }
    // A drop's own step (a synthetic drop event never reaches a view that no drag entered).
    bool drop(QMimeData *data, qsizetype at)
    {
        const bool taken = view().dropFilesOrPicture(data, at);
        delete data;
        return taken;
    }
    QTemporaryDir dir;
    QStringList notices;
};

QImage screenshot()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    return image;
}

} // namespace

TEST(TolmTextViewPaste, FilesGoInAsABlockOfTheirOwn)
{
    PasteFixture f(QStringLiteral("before after"));
    const QString a = f.file(QStringLiteral("a.png")), b = f.file(QStringLiteral("notes.txt"));
    f.caret(7);
    f.paste(files({a, b}));
    EXPECT_EQ(f.text(), QStringLiteral("before \n\n![a](Essay.assets/a.png)\n[notes](Essay.assets/notes.txt)\n\nafter"));
    EXPECT_EQ(f.selection().location, f.text().indexOf(QStringLiteral("after")));

    // At the very start and the very end no line end is added on the outer side; a blank line
    // parts it from the text on the other.
    f.view().setText(QStringLiteral("x"));
    f.caret(0);
    f.paste(files({a}));
    EXPECT_EQ(f.text(), QStringLiteral("![a-2](Essay.assets/a-2.png)\n\nx"));
    f.caret(f.text().size());
    f.paste(files({a}));
    EXPECT_EQ(f.text(), QStringLiteral("![a-2](Essay.assets/a-2.png)\n\nx\n\n![a-3](Essay.assets/a-3.png)"));

    // Inserted from Insert ▸ Image or File on the empty line under a paragraph: a block of its
    // own, not a line of the paragraph; where blank lines stand already none are added.
    for (const auto &[before, at, after] :
         {std::tuple{QStringLiteral("Text\n"), 5, QStringLiteral("Text\n\n![a-4](Essay.assets/a-4.png)")},
          std::tuple{QStringLiteral("Text\n\n\n\nEnd"), 6, QStringLiteral("Text\n\n![a-5](Essay.assets/a-5.png)\n\nEnd")},
          std::tuple{QStringLiteral("Text\nEnd"), 5, QStringLiteral("Text\n\n![a-6](Essay.assets/a-6.png)\n\nEnd")}}) {
        f.view().setText(before);
        f.caret(at);
        f.view().insertImportedFiles({a});
        EXPECT_EQ(f.text(), after);
    }
}

TEST(TolmTextViewPaste, UntitledDocumentsLinkFilesWhereTheyAre)
{
    PasteFixture f(QString(), false);
    const QString a = f.file(QStringLiteral("a.png"));
    f.paste(files({a}));
    EXPECT_EQ(f.text(), QStringLiteral("![a](") + a + u')');
    EXPECT_FALSE(QDir(f.dir.path() + QStringLiteral("/Essay.assets")).exists());
}

TEST(TolmTextViewPaste, PicturesOnlyWithoutText)
{
    {
        // An untitled document cannot keep a pasted picture.
        PasteFixture f(QStringLiteral("keep"), false);
        f.paste(picture(screenshot()));
        EXPECT_EQ(f.text(), QStringLiteral("keep"));
        EXPECT_EQ(f.notices, QStringList{QStringLiteral("Save the file first to paste a picture.")});
    }
    {
        PasteFixture f(QStringLiteral("keep"));
        f.caret(4);
        f.paste(picture(screenshot()));
        EXPECT_TRUE(f.text().startsWith(QStringLiteral("keep\n\n![Pasted image](Essay.assets/pasted-")));
        EXPECT_EQ(QDir(f.dir.path() + QStringLiteral("/Essay.assets")).entryList(QDir::Files).size(), 1);
        // A picture that comes with text is pasted as the text.
        f.view().setText(QString());
        f.paste(picture(screenshot(), QStringLiteral("words")));
        EXPECT_EQ(f.text(), QStringLiteral("words"));
        // Too many pixels: refused as a picture that could not be stored.
        f.view().setText(QString());
        f.paste(picture(QImage(7100, 7100, QImage::Format_Mono)));
        EXPECT_EQ(f.text(), QString());
        EXPECT_EQ(f.notices, QStringList{QStringLiteral("Save the file first to paste a picture.")});
    }
}

TEST(TolmTextViewPaste, DroppedFiles)
{
    PasteFixture f(QStringLiteral("one\ntwo"));
    const QString a = f.file(QStringLiteral("a.png"));
    EXPECT_TRUE(f.drop(files({a}), 4));
    EXPECT_EQ(f.text(), QStringLiteral("one\n\n![a](Essay.assets/a.png)\n\ntwo"));
    // A drop whose files cannot be imported is taken and changes nothing.
    EXPECT_TRUE(f.drop(files({f.dir.path()}), 0));
    EXPECT_EQ(f.text(), QStringLiteral("one\n\n![a](Essay.assets/a.png)\n\ntwo"));
    // A picture dropped as data into an untitled document asks for a save.
    PasteFixture untitled(QStringLiteral("x"), false);
    EXPECT_TRUE(untitled.drop(picture(screenshot()), 0));
    EXPECT_EQ(untitled.text(), QStringLiteral("x"));
    EXPECT_EQ(untitled.notices, QStringList{QStringLiteral("Save the file first to drop a picture.")});
}

TEST(TolmTextViewPaste, PasteAsMarkdownAndAsTable)
{
    struct Case {
        const char *name;
        QString format;
        QByteArray data;
        QString expected;
    };
    const QList<Case> cases{
        {"html table", QStringLiteral("text/html"),
         "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>",
         QStringLiteral("| A | B |\n| --- | --- |\n| 1 | 2 |")},
        {"html link", QStringLiteral("text/html"), "<p>see <a href=\"https://example.org/a\">the site</a></p>",
         QStringLiteral("see [the site](https://example.org/a)")},
        {"html script link dropped", QStringLiteral("text/html"), "<a href=\"javascript:alert(1)\">x</a>",
         QStringLiteral("x")},
        {"plain only", QStringLiteral("text/plain"), "just *text*", QStringLiteral("just *text*")},
    };
    for (const Case &c : cases) {
        PasteFixture f;
        auto *data = new QMimeData;
        data->setData(c.format, c.data);
        QApplication::clipboard()->setMimeData(data);
        f.view().pasteAsMarkdown();
        EXPECT_EQ(f.text().trimmed(), c.expected) << c.name;
    }

    PasteFixture f(QStringLiteral("x"));
    f.caret(1);
    QApplication::clipboard()->setText(QStringLiteral("A\tB\n1\t2\n"));
    EXPECT_TRUE(f.view().perform(TolmTextAction::pasteAsTable));
    QString table = f.text();
    table.replace(QRegularExpression(QStringLiteral(" +")), QStringLiteral(" "));
    EXPECT_TRUE(table.startsWith(QStringLiteral("x\n\n| A | B |\n| --- | --- |\n| 1 | 2 |"))) << f.text().toStdString();
}

// A complaint of Qt's text engine about a place out of range fails the test it comes in.
struct OutOfRangeFails {
    static inline QtMessageHandler previous = nullptr;
    OutOfRangeFails()
    {
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (message.contains(u"out of range"))
                ADD_FAILURE() << qPrintable(message);
            if (previous)
                previous(type, context, message);
        });
    }
    ~OutOfRangeFails() { qInstallMessageHandler(previous); }
};

// Pastes at the very end of a text, with and without a final line feed: a long line, then (once
// it is a long paragraph laid out in pieces) a short line or one longer than a stretch read a
// character at a time. Nothing reads past the text's end.
TEST(TolmTextViewPaste, AtTheEndNothingReadsPastTheText)
{
    const OutOfRangeFails fails;
    QString line;
    for (int i = 0; line.size() < 267378; ++i)
        line += QStringLiteral("Words of a long pasted line %1, and more of them. ").arg(i);
    line.truncate(267378);
    for (const EditorViewMode mode : {EditorViewMode::write, EditorViewMode::source}) {
        for (const QString &start : {QStringLiteral("abc"), QStringLiteral("abc\n")}) {
            for (const qsizetype length : {qsizetype(40), qsizetype(16385), qsizetype(267378)}) {
                SCOPED_TRACE(QStringLiteral("%1 chars after \"%2\" in %3")
                                 .arg(length)
                                 .arg(start)
                                 .arg(mode == EditorViewMode::write ? u"Write" : u"Source")
                                 .toStdString());
                TolmEditorFixture f(start, mode);
                QString expected = start;
                for (const qsizetype pasted : {qsizetype(line.size()), length}) {
                    f.key(Qt::Key_End, Qt::ControlModifier);
                    QApplication::clipboard()->setText(line.left(pasted));
                    f.key(Qt::Key_V, Qt::ControlModifier);
                    QCoreApplication::processEvents();
                    // Laid out, so the layout knows the paragraph for one in pieces.
                    f.layout().ensureLayout();
                    expected += line.left(pasted);
                }
                EXPECT_EQ(f.text(), expected);
            }
        }
    }
    QApplication::clipboard()->clear();
}
