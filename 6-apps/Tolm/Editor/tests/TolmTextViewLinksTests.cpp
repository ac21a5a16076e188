/*
 * Checks what a link opens, which items a right click offers and how addresses are resolved
 * against the document's folder. Nothing is opened for real: a lambda takes the place of the
 * desktop opener or of the coordinator's own link handler and records the addresses, and the tests
 * compare that list. Tests that need a pointer turn an offset in the text into a viewport point
 * through the layout and the scroll offset. The offsets are searched for in the same string the
 * editor was given, so the two must stay equal.
 */
#include "TolmEditorFixture.h"
#include "Tolm/App/TolmMenuLabel.h"

#include "Tolm/Reading/TolmReadingView.h"

#include "VarneEditorKit/TextView/EditorContextMenu.h"
#include "VarneEditorKit/TextView/EditorViewGeometry.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <QTemporaryDir>

// Links clicked in the text follow the reading page's rule: web and mail to the desktop, files
// beside the document only when they are plain files, nothing else.
TEST(TolmTextViewLinks, ClickedLinksFollowTheOneLinkRule)
{
    QTemporaryDir dir;
    // Without permissions the file keeps those it was created with, because an empty set of flags
    // tests as false.
    const auto make = [&](const QString &name, QFileDevice::Permissions permissions = {}) {
        QFile file(dir.path() + u'/' + name);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        file.close();
        if (permissions)
            file.setPermissions(permissions);
    };
    make(QStringLiteral("notes.txt"));
    make(QStringLiteral("tool.sh"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    make(QStringLiteral("app.desktop"));

    QList<QUrl> opened;
    TolmReadingView::setDesktopOpener([&](const QUrl &url) { opened.append(url); });
    const QString document = dir.path() + QStringLiteral("/Essay.md");
    struct Case {
        QString link;
        bool saved;
        // Empty means that the link must open nothing.
        std::optional<QUrl> opens;
    };
    // The same file is reached in three ways: by its name beside the document it opens, by a file
    // address or a full path it does not. The script is refused with its execute bit set, the
    // desktop entry even without one.
    const QList<Case> cases{
        {QStringLiteral("https://example.org/a"), true, QUrl(QStringLiteral("https://example.org/a"))},
        {QStringLiteral("mailto:a@example.org"), false, QUrl(QStringLiteral("mailto:a@example.org"))},
        {QStringLiteral("notes.txt"), true, QUrl::fromLocalFile(dir.path() + QStringLiteral("/notes.txt"))},
        {QStringLiteral("notes.txt"), false, std::nullopt}, // untitled: no folder to resolve against
        {QStringLiteral("tool.sh"), true, std::nullopt},
        {QStringLiteral("app.desktop"), true, std::nullopt},
        {QStringLiteral("file://") + dir.path() + QStringLiteral("/notes.txt"), true, std::nullopt},
        {dir.path() + QStringLiteral("/notes.txt"), true, std::nullopt},
        {QStringLiteral("javascript:alert(1)"), true, std::nullopt},
        {QStringLiteral("varne://note/x"), true, std::nullopt},
        {QStringLiteral("ftp://example.org/x"), true, std::nullopt},
    };
    for (const Case &c : cases) {
        TolmEditorFixture f;
        if (c.saved) {
            // The document itself is never created; its path alone gives the folder that relative
            // links start from.
            f.inputs.fileURL = document;
            f.update();
        }
        // One list serves all the cases, so an address left over from the last case would spoil
        // the comparison.
        opened.clear();
        f.coordinator().clickedOnLink(c.link);
        EXPECT_EQ(opened, c.opens ? QList<QUrl>{*c.opens} : QList<QUrl>{}) << c.link.toStdString();
    }
    // The opener is set on the class and refers to the local list, so it has to be taken away
    // before the list goes out of scope.
    TolmReadingView::setDesktopOpener({});
}

// Links are styled with a mark only; a click reads the address of the link under the pointer as
// its styling gives it, a reference's definition far below included.
TEST(TolmTextViewLinks, AClickOpensTheAddressOfTheLinkUnderIt)
{
    QString text = QStringLiteral("Go [site](https://example.org/a) or [ref link][r] or <https://example.org/auto> now.\n\n");
    // The long run of paragraphs puts the definition of "r" far from the link that uses it, so the
    // click has to find an address well outside the visible text.
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("Paragraph %1 with [its own](https://example.org/p%1) link.\n\n").arg(i);
    text += QStringLiteral("[r]: https://example.org/r\n");
    TolmEditorFixture f(text);
    QList<QUrl> opened;
    f.coordinator().setOpenLink([&](const QUrl &url) { opened.append(url); });
    const auto click = [&](const QString &word) {
        // One character into the word puts the point inside the link and not on its edge.
        const qsizetype at = text.indexOf(word) + 1;
        const QPointF point = f.layout().caretRect(at).center() - EditorViewGeometry::scrollOffset(f.view());
        opened.clear();
        QTest::mouseClick(f.view().viewport(), Qt::LeftButton, {}, point.toPoint());
        return opened;
    };
    // The stored value is a plain true and holds no address, so the click has to work the address
    // out.
    EXPECT_EQ(f.store().attribute(AttributeKey::link, text.indexOf(u"site")), QVariant(true));
    EXPECT_EQ(click(QStringLiteral("site")), QList<QUrl>{QUrl(QStringLiteral("https://example.org/a"))});
    EXPECT_EQ(click(QStringLiteral("ref link")), QList<QUrl>{QUrl(QStringLiteral("https://example.org/r"))});
    EXPECT_EQ(click(QStringLiteral("example.org/auto")), QList<QUrl>{QUrl(QStringLiteral("https://example.org/auto"))});
    // The search stops at the first of the 200 equal titles, which is why p0 is expected.
    EXPECT_EQ(click(QStringLiteral("its own")), QList<QUrl>{QUrl(QStringLiteral("https://example.org/p0"))});
    EXPECT_EQ(click(QStringLiteral("Go")), QList<QUrl>{});
}

namespace {

// Reads one level only, without entering submenus, and writes a separator as "-" so that the
// grouping can be compared as well.
QStringList topTitles(QMenu *menu)
{
    QStringList shown;
    for (const QAction *action : menu->actions())
        shown << (action->isSeparator() ? QStringLiteral("-") : TolmMenuLabel::plainTitle(action->text()));
    return shown;
}

} // namespace

TEST(TolmTextViewMenu, RightClickMenusByWhatIsUnderThePointer)
{
    const QString text = QStringLiteral("plain [site](https://example.org) ![pic](p.png)\n\n| A | B |\n| --- | --- |\n| 1 | 2 |\n");
    TolmEditorFixture f(text, EditorViewMode::source);
    const auto menuAt = [&](qsizetype at) {
        const QPointF point = f.layout().caretRect(at).center() - EditorViewGeometry::scrollOffset(f.view());
        // The caller owns the menu. In the checks below it lives until the end of the statement,
        // which is enough because the titles are copied out as strings.
        return std::unique_ptr<QMenu>(f.view().makeContextMenu(point.toPoint()));
    };
    const QStringList system{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Delete", "-", "Select All"};
    f.caret(0);
    EXPECT_EQ(topTitles(menuAt(2).get()), QStringList({"Insert", "Paragraph Style", "-"}) + system);
    EXPECT_EQ(topTitles(menuAt(text.indexOf(u"site") + 1).get()).mid(0, 3),
              (QStringList{"Open Link", "Edit Link…", "Remove Link"}));
    EXPECT_EQ(topTitles(menuAt(text.indexOf(u"pic") + 1).get()).first(), QStringLiteral("Edit Description…"));
    // Two characters on from the bar is the "1", so the pointer is inside a table cell.
    EXPECT_EQ(topTitles(menuAt(text.indexOf(u"| 1") + 2).get()).first(), QStringLiteral("Table"));
    f.select(0, 5);
    EXPECT_EQ(topTitles(menuAt(2).get()).first(), QStringLiteral("Format"));
    // A view that cannot be edited shows the text items alone.
    f.view().setEditable(false);
    // The five characters are still selected, yet the formatting entry is gone along with the
    // other editing entries.
    EXPECT_EQ(topTitles(menuAt(2).get()), system);
}

// Every item of the menu, and of its submenus, is chosen by a letter of its own in its menu.
TEST(TolmTextViewMenu, EveryItemHasAMnemonic)
{
    const QString text = QStringLiteral("plain [site](https://example.org) words\n");
    TolmEditorFixture f(text, EditorViewMode::write);
    const QPointF point =
        f.layout().caretRect(text.indexOf(u"site") + 1).center() - EditorViewGeometry::scrollOffset(f.view());
    // One word is selected while the pointer is over the link, so the selection and the place
    // clicked differ.
    f.select(0, 5);
    const std::unique_ptr<QMenu> menu(f.view().makeContextMenu(point.toPoint()));
    // A std::function lets the lambda call itself for submenus. A failed ASSERT leaves only the
    // level it occurs in.
    std::function<void(const QMenu *)> check = [&](const QMenu *shown) {
        // The set is new for each menu, so a submenu may use a letter again that its parent
        // already has.
        QSet<QChar> letters;
        for (const QAction *action : shown->actions()) {
            if (action->isSeparator())
                continue;
            const QString marked = action->text();
            const qsizetype at = marked.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
            ASSERT_GE(at, 0) << marked.toStdString();
            // The character after the ampersand is the mnemonic. Upper case makes "&o" and "&O"
            // count as the same letter.
            const QChar letter = marked[at + 1].toUpper();
            EXPECT_FALSE(letters.contains(letter)) << marked.toStdString();
            letters.insert(letter);
            if (action->menu())
                check(action->menu());
        }
    };
    // The standard text items with their separators come to 9, so a larger number shows that there
    // are further entries to check.
    ASSERT_GT(menu->actions().size(), 9);
    check(menu.get());
    EXPECT_TRUE(topTitles(menu.get()).contains(QStringLiteral("Open Link")));
}

TEST(TolmTextViewMenu, OpenLinkAndPictureItemsUseTheDocumentFolder)
{
    QTemporaryDir dir;
    QFile picture(dir.path() + QStringLiteral("/my pic.png"));
    picture.open(QIODevice::WriteOnly);
    // The picture stays empty: resolving its address needs the file to exist, not to hold an
    // image.
    picture.close();
    TolmEditorFixture f(QStringLiteral("[a](notes.txt) [b](file:///etc/passwd)"), EditorViewMode::source);
    f.inputs.fileURL = dir.path() + QStringLiteral("/Essay.md");
    f.update();
    QList<QUrl> opened;
    f.coordinator().setOpenLink([&](const QUrl &url) { opened.append(url); });
    // The callbacks behind the menu items are called directly, without building a menu.
    const EditorContextMenu::Actions actions = f.view().contextMenuActions();
    actions.openLink(QStringLiteral("notes.txt"));
    actions.openLink(QStringLiteral("file:///etc/passwd"));
    // Two addresses were sent and one arrives: the name is resolved beside the document, the file
    // address is dropped.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(dir.path() + QStringLiteral("/notes.txt"))});
    // The address is percent-decoded before the file is looked for, so "%20" finds the name with a
    // space. A file that does not exist and a web address both give no path.
    EXPECT_EQ(actions.resolveImage(QStringLiteral("my%20pic.png")), dir.path() + QStringLiteral("/my pic.png"));
    EXPECT_EQ(actions.resolveImage(QStringLiteral("missing.png")), std::nullopt);
    EXPECT_EQ(actions.resolveImage(QStringLiteral("https://example.org/p.png")), std::nullopt);
}
