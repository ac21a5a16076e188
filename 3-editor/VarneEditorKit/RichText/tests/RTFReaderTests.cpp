#include "VarneEditorKit/RichText/RTFReader.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The runs as "text|b|i|link" lines; plain runs as the text alone.
QString runs(const RTFReader::Document &document)
{
    QStringList lines;
    document.attributes.enumerateAttributes({0, document.text.size()}, [&](const TextAttributes &a, TextRange r) {
        QString line = document.text.mid(r.location, r.length);
        line.replace(u'\n', u'⏎');
        const QFont font = a.value(AttributeKey::font).value<QFont>();
        if (font.bold())
            line += QStringLiteral("|b");
        if (font.italic())
            line += QStringLiteral("|i");
        if (a.contains(AttributeKey::link))
            line += u'|' + a.value(AttributeKey::link).toString();
        lines.append(line);
        return true;
    });
    return lines.join(u'\n');
}

QString text(const QByteArray &rtf)
{
    const std::optional<RTFReader::Document> document = RTFReader::read(rtf);
    return document ? document->text : QStringLiteral("<absent>");
}

} // namespace

TEST(RTFReader, BoldAndItalic)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2709\n"
                           "{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;\\f1\\fswiss Helvetica-Bold;}\n"
                           "{\\colortbl;\\red255\\green255\\blue255;}\n"
                           "{\\*\\expandedcolortbl;;}\n"
                           "\\pard\\tx566\\pardirnatural\\partightenfactor0\n"
                           "\\f0\\fs24 \\cf0 Plain \\b bold\\b0  and \\i italic\\i0 , {\\b\\i both} \\b1 on\\plain  off\\par\n"
                           "}";
    const std::optional<RTFReader::Document> document = RTFReader::read(rtf);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->text, QStringLiteral("Plain bold and italic, both on off\n"));
    EXPECT_EQ(runs(*document), QStringLiteral("Plain \nbold|b\n and \nitalic|i\n, \nboth|b|i\n \non|b\n off⏎"));
}

TEST(RTFReader, HyperlinkFields)
{
    const std::optional<RTFReader::Document> document = RTFReader::read(
        "{\\rtf1 Go to {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a b\"}}{\\fldrslt{\\ul\\cf2 the site}}}"
        " or {\\field{\\*\\fldinst HYPERLINK \\\\l \"notes\" \"doc.html\"}{\\fldrslt notes}}"
        " or {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}.}");
    ASSERT_TRUE(document);
    EXPECT_EQ(document->text, QStringLiteral("Go to the site or notes or 7."));
    EXPECT_EQ(runs(*document),
              QStringLiteral("Go to \nthe site|https://example.org/a b\n or \nnotes|doc.html#notes\n or 7."));

    // Every result of a field links to the target its instruction names.
    const auto many = RTFReader::read("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"https://a.example\"}"
                                      "{\\fldrslt one}{\\fldrslt two}}}");
    ASSERT_TRUE(many);
    EXPECT_EQ(runs(*many), QStringLiteral("onetwo|https://a.example"));
}

TEST(RTFReader, Characters)
{
    // Code-page escapes, Unicode with its fallback skipped, surrogate pairs, symbols.
    EXPECT_EQ(text("{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80 \\u8364?\\u8212\\'3f!}"),
              QStringLiteral("café € €—!"));
    EXPECT_EQ(text("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}"), QStringLiteral("При"));
    EXPECT_EQ(text("{\\rtf1 \\uc2\\u-10179xx\\u-8704yy!}"), QStringLiteral("😀!"));
    EXPECT_EQ(text("{\\rtf1 \\uc0\\u26085\\u26412 end}"), QStringLiteral("日本end"));
    EXPECT_EQ(text("{\\rtf1 a\\tab b\\line c\\~d\\{\\}\\\\ \\emdash\\ldblquote x\\rdblquote}"),
              QStringLiteral("a\tb\nc\u00a0d{}\\ \u2014\u201cx\u201d"));
    // A byte the code page cannot read shows as U+FFFD, never as a control character: a
    // double-byte character cut short, or a C1 byte when the code page is unknown.
    EXPECT_EQ(text("{\\rtf\\ansicpg932\\'e9}"), QStringLiteral("\ufffd"));
    EXPECT_EQ(text("{\\rtf\\ansicpg932\\'82\\'a0\\'e9}"), QStringLiteral("\u3042\ufffd"));
    EXPECT_EQ(text("{\\rtf1\\ansicpg99999 \\'85\\'e9}"), QStringLiteral("\ufffd\u00e9"));
    // Raw line breaks are not text; a lone surrogate is not kept.
    EXPECT_EQ(text("{\\rtf1 one\r\ntwo \\u-10179?}"), QStringLiteral("onetwo \ufffd"));
}

TEST(RTFReader, SkipsDestinations)
{
    EXPECT_EQ(text("{\\rtf1{\\fonttbl{\\f0 Times;}}{\\colortbl;\\red0;}{\\stylesheet{\\s0 Normal;}}"
                   "{\\info{\\title Secret}{\\author Me}}{\\*\\generator Riched20 10.0;}{\\*\\unknown hidden}"
                   "{\\header page head}shown{\\pict\\pngblip\\bin6 {}}\\}x}!}"),
              QStringLiteral("shown!"));
}

TEST(RTFReader, RefusesWhatIsNotRTF)
{
    EXPECT_EQ(RTFReader::read("plain text"), std::nullopt);
    EXPECT_EQ(RTFReader::read(""), std::nullopt);
    EXPECT_EQ(RTFReader::read("{\\rt"), std::nullopt);
    EXPECT_EQ(text("  \n{\\rtf1 ok}"), QStringLiteral("ok"));
    // Unbalanced groups end where the data ends, or at the closing of the outermost group.
    EXPECT_EQ(text("{\\rtf1 open {\\b bold"), QStringLiteral("open bold"));
    EXPECT_EQ(text("{\\rtf1 done} after"), QStringLiteral("done"));
}

TEST(RTFReader, HostileInputIsBounded)
{
    // Deep nesting is read as nothing beyond the bound and never recursed into.
    QByteArray deep = "{\\rtf1 a";
    deep += QByteArray(100000, '{') + "x" + QByteArray(100000, '}');
    deep += " b}";
    EXPECT_EQ(text(deep), QStringLiteral("a b"));

    // Binary lengths past the data stop the read; negative ones skip nothing.
    EXPECT_EQ(text("{\\rtf1 a\\bin999999999999999 zz}"), QStringLiteral("a"));
    EXPECT_EQ(text("{\\rtf1 a\\bin-5 b}"), QStringLiteral("ab"));

    // Character values outside one UTF-16 unit show their fallback; huge parameters are cut.
    EXPECT_EQ(text("{\\rtf1 \\u99999?x\\u-40000!\\u123456789012345678901234567890?}"), QStringLiteral("?x!?"));
    EXPECT_EQ(text("{\\rtf1 \\uc99999999\\u8364 abc}"), QStringLiteral("€"));
    // Control words longer than the format allows are read whole and ignored.
    EXPECT_EQ(text("{\\rtf1 \\" + QByteArray(5000, 'q') + " ok}"), QStringLiteral("ok"));
}
