/*
 * Checks which file type a save dialog starts on and how the file name follows that type. The
 * first test runs a table of cases through typeToOffer; the second tries nameForType alone, then
 * builds a whole dialog in which both work together. That dialog also depends on two static hooks,
 * which the test sets before making it and replaces at the end.
 */
#include "InterfaceKit/Window/SavePanelFormat.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMimeDatabase>

using namespace OrvelKit;

TEST(SavePanelFormat, ChoosesTheTypeToOffer)
{
    const QString md = QStringLiteral("text/markdown"), html = QStringLiteral("text/html"),
                  txt = QStringLiteral("text/plain"), alias = QStringLiteral("text/x-markdown");
    // The alias case means something only if the installed MIME database takes both names for one
    // type. Its expected result is the name from the offered list, not the alias.
    ASSERT_EQ(QMimeDatabase().mimeTypeForName(alias), QMimeDatabase().mimeTypeForName(md));
    const QStringList offered{html, md, txt};
    const struct {
        const char *name;
        std::optional<QString> fileType;
        bool untitled;
        std::optional<QString> preferred;
        QStringList offered;
        std::optional<QString> result;
    } cases[] = {
        {"untitled, preferred offered", txt, true, md, offered, md},
        {"untitled, preferred not offered", txt, true, QStringLiteral("application/pdf"), offered, txt},
        {"untitled without a type", std::nullopt, true, html, offered, html},
        {"saved file keeps its type", txt, false, md, offered, txt},
        {"same type by another name", alias, false, std::nullopt, offered, md},
        {"unknown type", QStringLiteral("application/x-not-a-type"), false, std::nullopt, offered, std::nullopt},
        {"untitled of another type", html, true, md, {md, txt}, std::nullopt},
    };
    // The third argument is text/plain in each case. In the last one the document's text/html
    // differs from it, so the preferred Markdown is passed over even though it is offered;
    // text/html itself is not offered, which leaves no type.
    for (const auto &c : cases)
        EXPECT_EQ(SavePanelFormat::typeToOffer(c.fileType, c.untitled, txt, c.preferred, c.offered), c.result)
            << c.name;
}

TEST(SavePanelFormat, DialogOpensOnTheFormatWithItsExtension)
{
    EXPECT_EQ(SavePanelFormat::nameForType(QStringLiteral("Notes.txt"), QStringLiteral("text/markdown")),
              QStringLiteral("Notes.md"));
    // An ending that already fits the type is kept as written, capitals included.
    EXPECT_EQ(SavePanelFormat::nameForType(QStringLiteral("Notes.MD"), QStringLiteral("text/markdown")),
              QStringLiteral("Notes.MD"));
    EXPECT_EQ(SavePanelFormat::nameForType(QString(), QStringLiteral("text/markdown")), QString());

    // The hooks are static and outlive this test, so the last two lines put in ones that return
    // nothing.
    SavePanelFormat::createdType = [] { return std::optional<QString>(QStringLiteral("text/plain")); };
    SavePanelFormat::preferredNewDocumentType = [] { return std::optional<QString>(QStringLiteral("text/markdown")); };
    const SavePanelFormat::Document untitled{QStringLiteral("text/plain"), QString(),
                                             {QStringLiteral("text/plain"), QStringLiteral("text/markdown")}};
    std::unique_ptr<QFileDialog> dialog(SavePanelFormat::makeSaveDialog(nullptr, untitled, {}, QStringLiteral("Untitled.txt")));
    // With the native dialog off, the values read below come from Qt's own dialog on every
    // platform.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // The untitled document has the created type, text/plain, and Markdown is both preferred and
    // offered, so Markdown wins and Untitled.txt becomes Untitled.md.
    EXPECT_EQ(dialog->selectedMimeTypeFilter(), QStringLiteral("text/markdown"));
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("md"));
    EXPECT_TRUE(dialog->selectedFiles().value(0).endsWith(QStringLiteral("Untitled.md")));
    SavePanelFormat::createdType = [] { return std::optional<QString>(); };
    SavePanelFormat::preferredNewDocumentType = [] { return std::optional<QString>(); };
}
