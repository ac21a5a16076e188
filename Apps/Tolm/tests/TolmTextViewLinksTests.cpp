/*
 * Runs a table of links through the editor's click handler and compares what reaches the desktop
 * opener with what each case expects. The opener is replaced by a lambda that records URLs, so no
 * outside program starts. Real files in a temporary folder back the relative links.
 */
#include "TolmEditorFixture.h"

#include "Tolm/TolmReadingView.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

// Links clicked in the text follow the reading page's rule: web and mail to the desktop, files
// beside the document only when they are plain files, nothing else.
TEST(TolmTextViewLinks, ClickedLinksFollowTheOneLinkRule)
{
    QTemporaryDir dir;
    const auto make = [&](const QString &name, QFileDevice::Permissions permissions = {}) {
        QFile file(dir.path() + u'/' + name);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        file.close();
        if (permissions)
            file.setPermissions(permissions);
    };
    make(QStringLiteral("notes.txt"));
    // The owner's execute bit is what sets this file apart from notes.txt, apart from its name.
    make(QStringLiteral("tool.sh"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    make(QStringLiteral("app.desktop"));

    QList<QUrl> opened;
    TolmReadingView::setDesktopOpener([&](const QUrl &url) { opened.append(url); });
    const QString document = dir.path() + QStringLiteral("/Essay.md");
    struct Case {
        QString link;
        bool saved;
        // Empty means the opener must not be called at all.
        std::optional<QUrl> opens;
    };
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
            f.inputs.fileURL = document;
            f.update();
        }
        // The list is shared by the cases, so it is emptied to keep one case's URL out of the next
        // comparison.
        opened.clear();
        f.coordinator().clickedOnLink(c.link);
        EXPECT_EQ(opened, c.opens ? QList<QUrl>{*c.opens} : QList<QUrl>{}) << c.link.toStdString();
    }
    // The recording lambda refers to a local list, so it must not stay installed once the test
    // returns.
    TolmReadingView::setDesktopOpener({});
}
