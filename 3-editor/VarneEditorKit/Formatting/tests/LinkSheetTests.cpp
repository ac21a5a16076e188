/*
 * Checks the link sheet from finding a link to handing back Markdown, and the guard that tells
 * whether a remembered range still fits its text. The sheet's steps are tested apart first: the
 * link around a selection, the Markdown made from the two fields, and the values the fields start
 * with. One test then drives the real dialog, whose answer arrives through a callback with the
 * range to replace.
 */
#include "VarneEditorKit/TextView/HeldTextRange.h"
#include "VarneEditorKit/Formatting/LinkSheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

namespace {

// The position of the first "^" in `marked`, and the text without it.
std::pair<QString, qsizetype> caret(const char *marked)
{
    // Each marked string needs a "^": without one indexOf gives -1, and remove would count back
    // from the end and take the last character.
    QString text = QString::fromUtf8(marked);
    const qsizetype at = text.indexOf(u'^');
    text.remove(at, 1);
    return {text, at};
}

} // namespace

TEST(LinkSheet, FindsTheLinkAroundOrTouchingTheSelection)
{
    // Touching counts as finding: a caret just before "[" or just after ")" belongs to the link.
    // In "see [site]" the selection from 1 to 7 passes the bracket at 4, so it finds the link,
    // while 0 to 3 in "plain [site]" stops short of the bracket at 6. The first of two adjacent
    // links is 24 characters long, so a selection of 40 reaches both and the earlier is taken.
    const struct {
        const char *name;
        const char *text; // "^" marks the selection's start
        qsizetype length;
        std::optional<QString> found; // the link's text
    } cases[] = {
        {"inside the text", "see [the s^ite](https://a.example) now", 0, "the site"},
        {"right after the closing parenthesis", "see [site](https://a.example)^ now", 0, "site"},
        {"right before the opening bracket", "see ^[site](https://a.example) now", 0, "site"},
        {"a selection from before into it", "s^ee [site](https://a.example) now", 6, "site"},
        {"two links: the earlier wins", "^[one](https://1.example)[two](https://2.example)", 40, "one"},
        {"a picture is no link", "![pi^c](pic.png)", 0, std::nullopt},
        {"nowhere near", "^plain [site](https://a.example)", 3, std::nullopt},
        {"a link text across lines is none", "[a\nb^](https://a.example)", 0, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto [text, at] = caret(c.text);
        const auto link = LinkSheet::enclosingLink(text, {at, c.length});
        ASSERT_EQ(link.has_value(), c.found.has_value()) << c.name;
        if (!link)
            continue;
        EXPECT_EQ(link->text, *c.found) << c.name;
        EXPECT_EQ(text.mid(link->range.location, link->range.length).front(), u'[') << c.name;
        EXPECT_EQ(text.mid(link->range.location, link->range.length).back(), u')') << c.name;
    }
    const auto [text, at] = caret("x [site](https://a.example/p?q=1)^");
    // The range covers brackets, address and parentheses: all of the text but the leading "x ".
    EXPECT_EQ(LinkSheet::enclosingLink(text, {at, 0}),
              (LinkSheet::FoundLink{{2, text.size() - 2}, "site", "https://a.example/p?q=1"}));
}

TEST(LinkSheet, BuildsTheMarkdownFromTheTwoFields)
{
    const TextRange range{4, 2};
    const struct {
        const char *url;
        const char *text;
        std::optional<QString> markdown;
    } cases[] = {
        {"example.com/page", "Page", "[Page](https://example.com/page)"},
        {"  https://example.com \n", "Page", "[Page](https://example.com)"},
        {"mailto:me@example.com", "Mail", "[Mail](mailto:me@example.com)"},
        {"Mailto:me@example.com", "Mail", "[Mail](https://Mailto:me@example.com)"},
        {"ftp://files.example", "Files", "[Files](ftp://files.example)"},
        {"a.example/x://y", "odd", "[odd](a.example/x://y)"},
        {"example.com", "", "[https://example.com](https://example.com)"},
        {"example.com", " \t[a] b\t ", "[[a] b](https://example.com)"},
        {"example.com", "a\n", "[a\n](https://example.com)"},
        {"   ", "Text", std::nullopt},
        {"", "", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto result = LinkSheet::markdown(QString::fromUtf8(c.url), QString::fromUtf8(c.text), range);
        ASSERT_EQ(result.has_value(), c.markdown.has_value()) << c.url;
        if (result) {
            EXPECT_EQ(result->markdown, *c.markdown) << c.url;
            // The range passes through untouched; it tells the caller what to replace.
            EXPECT_EQ(result->range, range);
        }
    }
}

TEST(LinkSheet, PrefillsFromTheLinkOrTheClipboard)
{
    const QString linked = QStringLiteral("a [site](https://a.example) b");
    // The caret at 5 is inside "site", so the link's own address wins over the clipboard. The
    // range {2, 25} is the whole link: 6 characters for "[site]", 17 for the address and 2
    // parentheses.
    const LinkSheet::Prefill editing = LinkSheet::prefill(linked, {5, 0}, QStringLiteral("https://other.example"));
    EXPECT_TRUE(editing.editing);
    EXPECT_EQ(editing.address, "https://a.example");
    EXPECT_EQ(editing.linkText, "site");
    EXPECT_FALSE(editing.focusText);
    EXPECT_EQ(editing.range, (TextRange{2, 25}));

    const QString phrase = QStringLiteral("read this phrase now");
    const struct {
        const char *clipboard;
        QString address;
        bool focusText;
    } cases[] = {{"https://a.example/x\n", "https://a.example/x", true},
                 {"http://a.example", "http://a.example", true},
                 {" https://a.example", "", false},
                 {"ftp://a.example", "", false},
                 {"", "", false}};
    for (const auto &c : cases) {
        const LinkSheet::Prefill adding = LinkSheet::prefill(phrase, {5, 11}, QString::fromUtf8(c.clipboard));
        EXPECT_FALSE(adding.editing);
        EXPECT_EQ(adding.linkText, "this phrase");
        EXPECT_EQ(adding.address, c.address) << c.clipboard;
        EXPECT_EQ(adding.focusText, c.focusText) << c.clipboard;
        EXPECT_EQ(adding.range, (TextRange{5, 11}));
    }
}

TEST(LinkSheet, ConfirmingHandsBackTheLinkAndCancelHandsBackNothing)
{
    for (const bool confirm : {true, false}) {
        QWidget window;
        window.show();
        std::optional<std::pair<TextRange, QString>> answer;
        // The call returns with the sheet still open, so the test can fill in the address and
        // close it. The link text comes from the selection: {3, 4} in "go home" is "home".
        QDialog *sheet = LinkSheet::present(QStringLiteral("go home"), {3, 4}, &window,
                                            [&](TextRange range, const QString &markdown) { answer = {range, markdown}; });
        sheet->findChild<QLineEdit *>(QStringLiteral("linkAddress"))->setText(QStringLiteral("home.example"));
        confirm ? sheet->accept() : sheet->reject();
        QCoreApplication::processEvents();
        if (confirm)
            EXPECT_EQ(answer, (std::pair{TextRange{3, 4}, QStringLiteral("[home](https://home.example)")}));
        else
            EXPECT_FALSE(answer);
    }
}

TEST(HeldTextRange, HoldsOnlyWhileTheTextIsUnchanged)
{
    const QString text = QStringLiteral("one two three");
    // The range covers "two". With one letter put in before it, as in "once two three", the same
    // positions hold " tw".
    const HeldTextRange held = HeldTextRange::take(text, {4, 3});
    EXPECT_TRUE(held.holds(text));
    EXPECT_FALSE(held.holds(QStringLiteral("one twx three")));  // under the range
    EXPECT_FALSE(held.holds(QStringLiteral("once two three"))); // before it: the range would shift
    EXPECT_FALSE(held.holds(QStringLiteral("one")));            // shorter than the range
    // A range past the end is clamped when taken.
    EXPECT_EQ(HeldTextRange::take(text, {10, 9}).range, (TextRange{10, 3}));
    // The text has 13 characters, so a start of 99 becomes 13, an empty range at the end.
    EXPECT_EQ(HeldTextRange::take(text, {99, 0}).range, (TextRange{13, 0}));
}
