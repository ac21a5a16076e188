/*
 * Turns a path and a label into a Markdown link, made a picture embed by the path's extension in
 * either letter case. The two parts are escaped differently: the path by percent codes, the label
 * by backslashes and entities.
 */
#include "VarneCore/Editing/MarkdownFileLink.h"

#include "QStringPrinting.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(MarkdownFileLink, PictureEmbedOrPlainLink)
{
    // Percent codes stand for UTF-8 bytes, so "é" becomes %C3%A9, while "/" stays a separator.
    // Line breaks in a label become entities, which keeps the link on one line.
    const struct {
        QString path;
        QString label;
        QString expected;
    } cases[] = {
        {u"assets/My Photo.PNG"_s, u"My Photo"_s, u"![My Photo](assets/My%20Photo.PNG)"_s},
        {u"assets/scan.tiff"_s, u"scan"_s, u"![scan](assets/scan.tiff)"_s},
        {u"assets/report.pdf"_s, u"report"_s, u"[report](assets/report.pdf)"_s},
        {u"assets/.png"_s, u"dot"_s, u"[dot](assets/.png)"_s},          // a hidden file has no extension
        {u"assets/png"_s, u"bare"_s, u"[bare](assets/png)"_s},
        {u"/abs/caf\u00E9 (1).jpg"_s, u"x"_s, u"![x](/abs/caf%C3%A9%20%281%29.jpg)"_s},
        {u"a-b_c.d~e/f#g?h%i.txt"_s, u"x"_s, u"[x](a-b_c.d~e/f%23g%3Fh%25i.txt)"_s},
        {u"\U0001F600.gif"_s, u"x"_s, u"![x](%F0%9F%98%80.gif)"_s},
        // Label escaping.
        {u"f.pdf"_s, u"a_b [1]"_s, u"[a\\_b \\[1\\]](f.pdf)"_s},
        {u"f.pdf"_s, u"\\*`!<>&"_s, u"[\\\\\\*\\`\\!\\<\\>&amp;](f.pdf)"_s},
        {u"f.pdf"_s, u"a\nb\r\nc\rd"_s, u"[a&#10;b&#13;&#10;c&#13;d](f.pdf)"_s},
        {u"f.pdf"_s, u"*\u0301"_s, u"[*\u0301](f.pdf)"_s}, // a mark joined into a longer character
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarkdownFileLink::markdown(c.path, c.label), c.expected) << c.path.toStdString();

    // A path that cannot be encoded is used unchanged.
    const QString broken = u"a"_s + QChar(0xD800) + u" b.png"_s;
    // A high surrogate without its partner has no UTF-8 form. The space then stays a space too,
    // but ".png" still makes an embed.
    EXPECT_EQ(MarkdownFileLink::markdown(broken, u"x"_s), u"![x]("_s + broken + u")"_s);
}
