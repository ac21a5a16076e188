// fuzz-readers: random hostile inputs through the readers of outside text, each output checked
// by a rule of its own, and the readers' time on hostile shapes at n, 2n, 4n and 8n.
//
//   fuzz-readers fuzz [ROUNDS] [SEED]   random inputs; prints every broken rule, exit 1 on any
//   fuzz-readers growth [N]             time at N, 2N, 4N and 8N per shape, and each doubling's ratio
//   fuzz-readers filter < HTML          the raw HTML filter's output
//   fuzz-readers paste < HTML           the Markdown a paste of the HTML gives, and its rendering
//   fuzz-readers math < MARKDOWN        the rendered text, and the page with its formulas
//   fuzz-readers corpus [COUNT] [SEED]  random fragments, each with the filter's output and the tags
//                                       it kept, one JSON object a line (for browser-check)
//   fuzz-readers pictures [ROUNDS] [SEED]  random SVG pictures naming themselves, each other, a FIFO,
//                                       a device, data: pictures and deep nesting, read as every
//                                       picture road reads them; a hang is the fault a FIFO shows
//   fuzz-readers picture-payloads DIR   writes hostile pictures and a document naming them into DIR,
//                                       to open in the programs (Read, Write, export, varne page)

#include "MathReading/MathReader.h"
#include "MathReading/MathTypesetter.h"
#include "VarneNotes/Links/BlockReferenceCommand.h"
#include "VarneCore/Markdown/FrontmatterCodec.h"
#include "VarneCore/Markdown/MarkdownHTMLRenderer.h"
#include "VarneCore/Markdown/MarkdownLongParagraphs.h"
#include "VarneCore/Markdown/MarkdownParser.h"
#include "VarneCore/Markdown/RawHTMLFilter.h"
#include "VarneCore/Markdown/VarneBlockAnchor.h"
#include "VarneCore/Markdown/VarneMarkdown.h"
#include "VarneEditorKit/RichText/MarkdownRichText.h"
#include "VarneEditorKit/RichText/RTFReader.h"
#include "MarkdownReading/EmbeddedPicture.h"
#include "MarkdownReading/MarkdownHTMLPage.h"
#include "MarkdownReading/ProtectedMath.h"
#include "MarkdownReading/SelfContainedSvg.h"

#include "RawHTMLFilterCheck.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <cmath>
#include <malloc.h>
#include <sys/stat.h>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Random = std::mt19937_64;

int failures = 0;

void report(const char *reader, const QString &what, const QString &input)
{
    ++failures;
    std::printf("%s: %s\n  input: %s\n", reader, qPrintable(what), qPrintable(input.left(4000).toUtf8().toPercentEncoding(" <>\"'=/!?-&#;:()[]{}\\*_`|~$^.,+")));
}

QString pick(Random &random, const QStringList &pieces, int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += pieces[std::uniform_int_distribution<qsizetype>(0, pieces.size() - 1)(random)];
    return out;
}

// ---- The raw-HTML filter, checked against a browser's tokenizer ------------------------------

void checkFilter(const QString &input)
{
    for (const QString &problem : RawHTMLFilterCheck::problems(input))
        report("filter", problem, input);
}

QString hostileHTML(Random &random, int count)
{
    return pick(random, RawHTMLFilterCheck::snippets(), count);
}

// ---- Formulas in the page roads: each becomes one picture or its text, never markup -------

// The body of a page as the page road makes it: each formula typeset, or each left as its source.
QString pageBody(const QString &markdown, bool typesets)
{
    MarkdownHTMLPage::Body body;
    body.diagram = [](const QString &) { return std::optional<QString>(); };
    body.picture = [](const QString &address, const QString &) {
        return MarkdownHTMLRenderer::ImageOutput::makeSource(address);
    };
    body.formula = typesets ? MarkdownHTMLPage::typeset(16, Qt::black)
                            : [](const ProtectedMath::Entry &) { return std::optional<QString>(); };
    return MarkdownHTMLPage::body(markdown, body);
}

// The page's tags, checked against a browser's tokenizer: those of the text rendered with its
// formulas as their source, in order, with nothing added but the formulas' pictures.
void checkMathRoad(const QString &markdown)
{
    const ProtectedMath math = ProtectedMath::protect(markdown);
    const QString rendered = pageBody(markdown, false);
    const QString page = pageBody(markdown, true);
    if (math.restored(math.text()) != markdown)
        report("math", QStringLiteral("does not give the text back"), markdown);
    const auto [own, ownEndsInData] = RawHTMLFilterCheck::tokenize(rendered);
    const auto [tags, endsInData] = RawHTMLFilterCheck::tokenize(page);
    if (endsInData != ownEndsInData)
        report("math", QStringLiteral("leaves a tag or comment open"), markdown);
    // A tag of the rendered text comes back with the same attributes (a formula within a value
    // changes only the value): matched by name alone, a formula's picture before a kept <img>
    // took that tag's place and the <img> was counted as added.
    const auto sameTag = [](const RawHTMLFilter::Tag &a, const RawHTMLFilter::Tag &b) {
        if (a.name != b.name || a.end != b.end || a.attributes.size() != b.attributes.size())
            return false;
        for (qsizetype i = 0; i < a.attributes.size(); ++i) {
            if (a.attributes[i].first != b.attributes[i].first)
                return false;
        }
        return true;
    };
    qsizetype next = 0;
    for (const RawHTMLFilter::Tag &tag : tags) {
        if (next < own.size() && sameTag(own[next], tag)) {
            ++next;
            continue;
        }
        const bool picture = tag.name == u"img" && !tag.end && tag.attributes.size() == 5
            && tag.attributes[0].first == u"src" && tag.attributes[0].second.startsWith(u"data:image/png;base64,");
        if (!picture)
            report("math", u"puts <"_s + (tag.end ? u"/"_s : QString()) + tag.name + u"> in the page"_s, markdown);
    }
    if (next != own.size())
        report("math", QStringLiteral("loses a tag of the rendered text"), markdown);
}

QString mathMarkdown(Random &random, int count)
{
    static const QStringList snippets = QStringLiteral(
        "$|$$|\\(|\\)|\\[|\\]|\\$|5$|x$|a|x=1|\\frac12| |\n|\n\n|<img src=x alt=|<a title=|<b>|</b>| onerror=x=alert(1)//|>|'|\"|=|`|"
        "<!-- |-->|<!-- \\$$ -->|<div>|</div>|[l](|)|\\|TOLMMATH0X| onx=1|/|&#39;|<span class=|"
        "<meta/http-equiv=\"refresh\"/content=\"0;url=http://x/\">|<style/x>|<iframe/srcdoc=x>|<a/href=http://x/>|"
        "<img/src=x/onerror=alert(1)>")
                                           .split(u'|');
    return pick(random, snippets, count);
}

// ---- The paste filter: shown text reads back as the same text ------------------------------

QString collapsed(const QString &text)
{
    return text.simplified();
}

void checkPastedText(const QString &text)
{
    const QString html = u"<p>"_s + MarkdownHTMLRenderer::escapeHTML(text) + u"</p>"_s;
    const std::optional<QString> markdown = MarkdownRichText::markdownFromHTML(html);
    const QString shown = collapsed(text);
    if (!markdown) {
        report("paste", QStringLiteral("no result"), html);
        return;
    }
    if (shown.isEmpty())
        return;
    // The plain parse must give one paragraph holding exactly the text, with no markup at all.
    const QString rendered = MarkdownHTMLRenderer::html(*markdown);
    const QString expected = u"<p>"_s + MarkdownHTMLRenderer::escapeHTML(shown) + u"</p>\n"_s;
    if (rendered != expected)
        report("paste", u"reads back as "_s + rendered.trimmed() + u" from "_s + *markdown, html);
    // Nor may the notes dialect find a highlight, a definition list or a block anchor in it.
    const std::function<bool(const MarkdownNode &)> dialect = [&](const MarkdownNode &node) {
        if (node.type() == MarkdownNode::Type::highlight || node.type() == MarkdownNode::Type::definitionList
            || node.type() == MarkdownNode::Type::wikilink)
            return true;
        return std::any_of(node.children.begin(), node.children.end(), dialect);
    };
    if (dialect(VarneMarkdown::parse(*markdown)))
        report("paste", u"reads back with dialect markup: "_s + *markdown, html);
    if (!VarneBlockAnchor::anchors(*markdown).isEmpty())
        report("paste", u"reads back with a block anchor: "_s + *markdown, html);
}

void checkPastedStructure(const QString &html)
{
    const std::optional<QString> markdown = MarkdownRichText::markdownFromHTML(html);
    if (!markdown)
        return;
    const std::function<void(const MarkdownNode &)> walk = [&](const MarkdownNode &node) {
        if (node.type() == MarkdownNode::Type::htmlBlock || node.type() == MarkdownNode::Type::htmlInline)
            report("paste", u"raw HTML in "_s + *markdown, html);
        if ((node.type() == MarkdownNode::Type::link || node.type() == MarkdownNode::Type::image)
            && !MarkdownHTMLRenderer::isAllowedAddress(node.kind.url()))
            report("paste", u"link to "_s + node.kind.url(), html);
        for (const MarkdownNode &child : node.children)
            walk(child);
    };
    walk(MarkdownParser::parse(*markdown, MarkdownParser::gfmExtensions(), true));
}

QString shownText(Random &random, int count)
{
    static const QStringList pieces = QStringLiteral(
        "#|>|-|+|=|:|*|_|`|[|]|(|)|!|<|&|$|^|~|\\|.|)|1|2|3|a|x|b| | | |\n|\t|&amp;|#35;|lt;|==|---|***|```|~~~|"
        "1.|2)|[[|]]|![|](|<b>|</b>|<!--|-->|<?|&#|: |  |\u00a0|\u2003|%%|{|}|'|\"|,")
                                           .split(u'|');
    return pick(random, pieces, count);
}

QString pastedHTML(Random &random, int count)
{
    static const QStringList pieces = QStringLiteral(
        "<p>|</p>|<h2>|</h2>|<ul>|<ol start=3>|<li>|</li>|</ul>|</ol>|<pre>|</pre>|<code>|</code>|<b>|</b>|<i>|</i>|"
        "<a href=\"https://a.org/x)\">|<a href=\"javascript:x\">|<a href=\" \">|</a>|<img src=\"p.png\" alt=\"[x](javascript:y)\">|"
        "<img src=\"https://a.org/p.png\" alt=\"<b>\">|<br>|<table>|<tr>|<td>|</td>|</tr>|</table>|<blockquote>|"
        "</blockquote>|<span>|</span>|# |&gt; |- |1. |``|`|~~~|```|&lt;b&gt;|&amp;amp;|==|$x$| ^id|[a]|\\|\n|x|y| |<div>|</div>")
                                           .split(u'|');
    return pick(random, pieces, count);
}

// ---- RTF --------------------------------------------------------------------------------------

void checkRTF(const QByteArray &rtf)
{
    const std::optional<RTFReader::Document> document = RTFReader::read(rtf);
    if (!document)
        return;
    for (QChar c : document->text) {
        if (c.unicode() < 0x20 && c != u'\n' && c != u'\t') {
            report("rtf", QStringLiteral("control character U+%1 in the text").arg(c.unicode(), 4, 16, QLatin1Char('0')),
                   QString::fromLatin1(rtf));
            break;
        }
    }
    (void)MarkdownRichText::markdownFromAttributed(document->text, document->attributes);
}

QByteArray hostileRTF(Random &random, int count)
{
    static const QStringList pieces = QStringLiteral(
        "{|}|\\field|\\fldinst |\\fldrslt |\\*|HYPERLINK \"https://a.org\" |HYPERLINK \"javascript:x\" |\\l |"
        "\\'e9|\\'82|\\'a0|\\'ff|\\'8|\\ansicpg932 |\\ansicpg1252 |\\ansicpg99999 |\\mac |\\u-10179?|\\u8364?|\\uc2 |\\uc0 |"
        "\\bin3 |\\b |\\b0 |\\i |\\par |\\tab |text| |\\\\|\\{|\\pict |\\fonttbl |\\'|\\u|\\|\\~|\\-|x")
                                           .split(u'|');
    return "{\\rtf1 " + pick(random, pieces, count).toLatin1();
}

// ---- Math ---------------------------------------------------------------------------------------

void checkMath(const QString &latex)
{
    MathTypesetter::Request request;
    (void)MathTypesetter::layout(latex, request);
}

QString hostileMath(Random &random, int count)
{
    static const QStringList pieces = QStringLiteral(
        "\\begin{matrix}|\\end{matrix}|\\begin{pmatrix}|\\end{pmatrix}|\\begin{cases}|\\end{cases}|"
        "\\begin{aligned}|\\end{aligned}|\\begin{array}{c|l}|\\end{array}|&|\\\\|x|y|^|_|{|}|\\frac|\\sqrt|\\left(|"
        "\\right)|\\middle||\\text{a b}|\\overbrace|\\underbrace|\\hat|\\sum|\\int|\\mathbb{R}|=|+|1|2|\\,|\\quad|"
        "\\left\\{|\\right.|\\big(|\\operatorname{f}|\\boxed|\\not|'|\\")
                                           .split(u'|');
    return pick(random, pieces, count);
}

// ---- The block finder ------------------------------------------------------------------------

QList<QString> codeBlocks(const QString &text)
{
    QList<QString> blocks;
    const std::function<void(const MarkdownNode &)> walk = [&](const MarkdownNode &node) {
        if (node.type() == MarkdownNode::Type::codeBlock || node.type() == MarkdownNode::Type::htmlBlock)
            blocks.append(node.literal);
        for (const MarkdownNode &child : node.children)
            walk(child);
    };
    walk(MarkdownParser::parse(FrontmatterCodec::split(text).body, MarkdownParser::gfmExtensions(), true));
    return blocks;
}

void checkBlockFinder(const QString &note, qsizetype caret)
{
    const auto result = BlockReferenceCommand::anchor(note, {caret, 0});
    (void)BlockReferenceCommand::blockText(note, {caret, 0});
    if (!result || !result->changesTheDocument())
        return;
    QString changed = note;
    changed.replace(result->editedRange.location, result->editedRange.length, result->replacement);
    if (FrontmatterCodec::split(changed).frontmatter.raw != FrontmatterCodec::split(note).frontmatter.raw)
        report("block-ref", QStringLiteral("changes the properties"), note + u" @"_s + QString::number(caret));
    if (codeBlocks(changed) != codeBlocks(note))
        report("block-ref", QStringLiteral("changes code or raw HTML"), note + u" @"_s + QString::number(caret));
    if (VarneBlockAnchor::anchors(changed).size() != VarneBlockAnchor::anchors(note).size() + 1)
        report("block-ref", QStringLiteral("the anchor does not read back"), note + u" @"_s + QString::number(caret));
}

QString hostileNote(Random &random, int count)
{
    static const QStringList lines = QStringLiteral(
        "---|title: x|```|~~~|# head|- item|1. item|> quote||\r|text here|    code|<div>|</div>|===|| a |||"
        " - ||  nested|term|: definition|***|word ^id|$$|\\[|[^1]: note|  - sub|---\r|plain\r")
                                          .split(u'|');
    QString note;
    for (int i = 0; i < count; ++i)
        note += lines[std::uniform_int_distribution<qsizetype>(0, lines.size() - 1)(random)] + u'\n';
    return note;
}

// A long paragraph of marks, brackets and container lines, read in pieces a few dozen characters
// long: every node lies on the text, in order, and the blocks are the whole parse's.
void checkLongParagraph(Random &random, int count)
{
    static const QStringList words = QStringLiteral(
        "a|word|*|**|_|__|~~|`|``|[|]|](u)|](u \"t t\")|![|<|>|<b>|</b>|\\|&amp;|[^1]|www.x.y|a@b.c|$|"
        "\n|\n> |\n  |\n- |\n1. |\n# |\n---|\n```|  \n|\\\n|\r\n|\t|||\\||:|é|\U0001F600")
                                          .split(u'|');
    QString text = QStringLiteral("> ");
    for (int i = 0; i < count; ++i) {
        text += words[std::uniform_int_distribution<qsizetype>(0, words.size() - 1)(random)];
        text += u' ';
    }
    text += QStringLiteral("\n\n[^1]: note\n");
    const auto whole = [](const QString &part) { return MarkdownParser::parse(part, MarkdownParser::gfmExtensions(), true); };
    const qsizetype length = std::uniform_int_distribution<qsizetype>(8, 80)(random);
    const MarkdownNode pieces = MarkdownLongParagraphs::parse(text, whole, length, length);
    const MarkdownNode reference = MarkdownLongParagraphs::parse(text, whole, text.size() + 1, length);
    // A footnote's definition may stay where its one use lies in a code span (the pieces keep
    // uses as written): blocks are compared without them.
    const auto blocks = [](const MarkdownNode &tree) {
        return std::count_if(tree.children.cbegin(), tree.children.cend(),
                             [](const MarkdownNode &block) { return !block.is(MarkdownNode::Type::footnoteDefinition); });
    };
    if (blocks(pieces) != blocks(reference))
        report("long paragraph", QStringLiteral("reads other blocks than the whole parse"), text);
    const auto offText = [&text](const MarkdownNode &tree) {
        bool off = false;
        tree.forEachNode([&](const MarkdownNode &node) {
            off = off || node.range.location < 0 || node.range.length < 0 || node.range.end() > text.size();
        });
        return off;
    };
    if (offText(pieces) && !offText(reference))
        report("long paragraph", QStringLiteral("places a node off the text"), text);
}

int fuzz(qint64 rounds, quint64 seed)
{
    Random random(seed);
    const auto size = [&](int most) { return std::uniform_int_distribution<int>(1, most)(random); };
    for (qint64 round = 0; round < rounds; ++round) {
        checkFilter(hostileHTML(random, size(40)));
        checkMathRoad(mathMarkdown(random, size(30)));
        checkPastedText(shownText(random, size(30)));
        checkPastedStructure(pastedHTML(random, size(60)));
        checkRTF(hostileRTF(random, size(50)));
        if (round % 4 == 0)
            checkMath(hostileMath(random, size(40)));
        checkLongParagraph(random, size(120));
        const QString note = hostileNote(random, size(14));
        checkBlockFinder(note, std::uniform_int_distribution<qsizetype>(0, note.size())(random));
        if (failures > 50)
            break;
    }
    std::printf("%lld rounds, seed %llu: %d broken rules\n", static_cast<long long>(rounds),
                static_cast<unsigned long long>(seed), failures);
    return failures == 0 ? 0 : 1;
}

// ---- Growth ---------------------------------------------------------------------------------

struct Shape {
    const char *name;
    std::function<std::function<void()>(qsizetype n)> make; // the run on an input of about n
};

QString repeated(const QString &unit, qsizetype n)
{
    return unit.repeated(std::max<qsizetype>(1, n / unit.size()));
}

double seconds(const std::function<void()> &run)
{
    // The best of several runs: the others are what else the machine was doing.
    double best = 1e9;
    for (int i = 0; i < 7; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

int growth(qsizetype n)
{
    // Memory a run frees stays with the process: otherwise whichever size is timed first pays
    // the page faults of growing the heap again and again, which says nothing of the reader.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    const auto filter = [](QString input) {
        return [input] { (void)RawHTMLFilter::filtered(input); };
    };
    const auto paste = [](QString html) {
        return [html] { (void)MarkdownRichText::markdownFromHTML(html); };
    };
    const auto rtf = [](QByteArray data) {
        return [data] { (void)RTFReader::read(data); };
    };
    const auto math = [](QString latex) {
        return [latex] {
            MathTypesetter::Request request;
            (void)MathTypesetter::layout(latex, request);
        };
    };
    const auto block = [](QString note) {
        return [note] { (void)BlockReferenceCommand::anchor(note, {note.size() - 3, 0}); };
    };
    const std::vector<Shape> shapes = {
        {"filter: unclosed bogus comments", [&](qsizetype s) { return filter(repeated(u"<!<a b=\""_s, s)); }},
        {"filter: unclosed comments", [&](qsizetype s) { return filter(repeated(u"<!-- <a "_s, s)); }},
        {"filter: end tags without a letter", [&](qsizetype s) { return filter(repeated(u"</ x=\"<b "_s, s)); }},
        {"filter: open quoted values", [&](qsizetype s) { return filter(u"<p>"_s + repeated(u"<a href=\""_s, s)); }},
        {"filter: addresses", [&](qsizetype s) { return filter(repeated(u"<a href=\"&#106;&#x61;x:y\" src=java&Tab;&colon;>"_s, s)); }},
        {"paste: shown tags and references", [&](qsizetype s) { return paste(u"<p>"_s + repeated(u"&lt;a &amp;b ==c $ # "_s, s)); }},
        {"paste: code with backtick runs", [&](qsizetype s) {
             QString code;
             for (int run = 1; code.size() < s; ++run)
                 code += QString(run % 50 + 1, u'`') + u'x';
             return paste(u"<p><code>"_s + code + u"</code></p><pre>"_s + code + u"</pre>"_s);
         }},
        {"paste: many lines", [&](qsizetype s) { return paste(repeated(u"<p># a</p><li>1. b</li>"_s, s)); }},
        {"rtf: one field, many results", [&](qsizetype s) {
             QByteArray data = "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"https://a.org/" + QByteArray(s, 'x') + "\"}";
             for (qsizetype i = 0; i < s / 20; ++i)
                 data += "{\\fldrslt w}";
             return rtf(data + "}}");
         }},
        {"rtf: cut double-byte characters", [&](qsizetype s) {
             return rtf("{\\rtf1\\ansicpg932 " + QByteArray("\\'e9 a").repeated(std::max<qsizetype>(1, s / 6)) + "}");
         }},
        {"math: one long matrix row", [&](qsizetype s) {
             return math(u"\\begin{matrix}"_s + repeated(u"a&"_s, std::min<qsizetype>(s, MathReader::maximumLength - 40)) + u"a\\end{matrix}"_s);
         }},
        {"math: square matrix", [&](qsizetype s) {
             const qsizetype side = qsizetype(std::sqrt(double(std::min<qsizetype>(s, MathReader::maximumLength - 40)) / 2));
             QString rows;
             for (qsizetype r = 0; r < side; ++r)
                 rows += QString(u"a&"_s).repeated(side - 1) + u"a\\\\"_s;
             return math(u"\\begin{pmatrix}"_s + rows + u"\\end{pmatrix}"_s);
         }},
        {"block finder: long note, caret at the end", [&](qsizetype s) { return block(repeated(u"# h\n- item\ntext\n\n"_s, s)); }},
        {"block finder: many fences", [&](qsizetype s) { return block(repeated(u"```\nx\n```\n"_s, s) + u"end of it\n"_s); }},
    };
    bool within = true;
    std::printf("%-44s %10s %10s %10s %10s   ratios\n", "shape", "n", "2n", "4n", "8n");
    for (const Shape &shape : shapes) {
        // Math is bounded in length: its sizes start lower so that 8n stays within the bound.
        const qsizetype base = QByteArray(shape.name).startsWith("math") ? std::min<qsizetype>(n, 1200) : n;
        double times[4];
        // Largest first, so that no size is timed just after a smaller one has grown the heap.
        for (int k = 3; k >= 0; --k)
            times[k] = seconds(shape.make(base << k));
        std::printf("%-44s %9.4fs %9.4fs %9.4fs %9.4fs  ", shape.name, times[0], times[1], times[2], times[3]);
        for (int k = 1; k < 4; ++k) {
            const double ratio = times[k] / std::max(times[k - 1], 1e-6);
            std::printf(" %.2f", ratio);
            // Below a millisecond the clock says little.
            if (ratio > 2.5 && times[k] > 1e-3)
                within = false;
        }
        std::printf("\n");
    }
    return within ? 0 : 1;
}

// ---- SVG pictures: what they name is followed only to regular files, boundedly ------------

QByteArray svgPicture(const QString &inside)
{
    return (u"<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"60\" "
            "height=\"40\"><rect width=\"20\" height=\"20\"/>"_s
            + inside + u"</svg>"_s)
        .toUtf8();
}

// The pictures named "p0.svg" … "p7.svg", a FIFO "pipe" and a PNG "dot.png" in `folder`.
void writePictureFolder(const QString &folder, Random &random)
{
    ::mkfifo(QFile::encodeName(folder + u"/pipe"_s).constData(), 0600);
    QImage dot(3, 3, QImage::Format_RGB32);
    dot.fill(Qt::red);
    dot.save(folder + u"/dot.png"_s);
    const QStringList targets = {u"p0.svg"_s, u"p1.svg"_s, u"p2.svg"_s, u"p3.svg"_s, u"p4.svg"_s, u"p5.svg"_s,
                                 u"p6.svg"_s, u"p7.svg"_s, u"pipe"_s, u"/dev/zero"_s, u"/dev/tty"_s, folder + u"/pipe"_s,
                                 u"dot.png"_s, u"http://x.example/p.png"_s, u"file:///dev/zero"_s, u"."_s, u""_s,
                                 u"p0.svg#x"_s, u"../"_s};
    const auto reference = [&](int depth, const auto &self) -> QString {
        const QString target = targets[std::uniform_int_distribution<qsizetype>(0, targets.size() - 1)(random)];
        const int kind = std::uniform_int_distribution<int>(0, 9)(random);
        const QString attribute = kind == 0 ? u"href"_s : u"xlink:href"_s;
        const QString element = kind == 1 ? u"use"_s : u"image"_s;
        if (kind == 2 && depth < 3) {
            // A data: picture naming more in turn.
            const QByteArray inner = svgPicture(self(depth + 1, self) + self(depth + 1, self));
            return u"<image width=\"9\" height=\"9\" xlink:href=\"data:image/svg+xml;base64,"_s
                + QString::fromLatin1(inner.toBase64()) + u"\"/>"_s;
        }
        if (kind == 3)
            return u"<g>"_s.repeated(std::uniform_int_distribution<int>(1, 700)(random)) + u"</g>"_s;
        return u"<"_s + element + u" width=\"20\" height=\"20\" "_s + attribute + u"=\""_s + target + u"\"/>"_s;
    };
    for (int i = 0; i < 8; ++i) {
        QString inside;
        for (int k = std::uniform_int_distribution<int>(0, 12)(random); k > 0; --k)
            inside += reference(0, reference);
        QFile file(folder + QStringLiteral("/p%1.svg").arg(i));
        if (file.open(QIODevice::WriteOnly))
            file.write(svgPicture(inside));
    }
}

// An address an SVG's bytes name that is neither inside them nor a part of themselves.
bool namesOutside(const QByteArray &svg, int depth = 0)
{
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
    for (auto match = href.globalMatch(QString::fromUtf8(svg)); match.hasNext();) {
        const QString address = match.next().captured(1);
        if (!address.startsWith(u"data:") && !address.startsWith(u'#'))
            return true;
        if (depth < 6 && address.startsWith(u"data:image/svg+xml;base64,")
            && namesOutside(QByteArray::fromBase64(address.sliced(26).toLatin1()), depth + 1))
            return true;
    }
    return false;
}

int pictures(qint64 rounds, quint64 seed)
{
    Random random(seed);
    for (qint64 round = 0; round < rounds; ++round) {
        QTemporaryDir folder;
        writePictureFolder(folder.path(), random);
        for (int i = 0; i < 8; ++i) {
            const QString path = folder.filePath(QStringLiteral("p%1.svg").arg(i));
            const std::optional<EmbeddedPicture::File> file = EmbeddedPicture::read(path);
            (void)EmbeddedPicture::image(path);
            if (file && namesOutside(file->bytes))
                report("pictures", u"names a file outside itself"_s, QString::fromUtf8(file->bytes.left(2000)));
        }
    }
    std::printf("pictures: %lld rounds, %d problems\n", static_cast<long long>(rounds), failures);
    return failures ? 1 : 0;
}

// The reproductions of hostile pictures as files, with a document naming each.
int picturePayloads(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return 2;
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder + u'/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    const auto image = [](const QString &target) {
        return svgPicture(u"<image x=\"20\" width=\"20\" height=\"20\" xlink:href=\""_s + target + u"\"/>"_s);
    };
    ::mkfifo(QFile::encodeName(folder + u"/pipe"_s).constData(), 0600);
    const QList<std::pair<QString, QByteArray>> files = {
        {u"selfrel.svg"_s, image(u"selfrel.svg"_s)},
        {u"cycle-a.svg"_s, image(u"cycle-b.svg"_s)},
        {u"cycle-b.svg"_s, image(u"cycle-a.svg"_s)},
        {u"fifo.svg"_s, image(u"pipe"_s)},
        {u"device.svg"_s, image(u"/dev/zero"_s)},
        {u"deep-1.svg"_s, image(u"deep-2.svg"_s)},
        {u"deep-2.svg"_s, image(u"deep-3.svg"_s)},
        {u"deep-3.svg"_s, image(u"pipe"_s)},
        {u"use.svg"_s, svgPicture(u"<use xlink:href=\"pipe#x\"/>"_s)},
    };
    QString markdown;
    for (const auto &[name, bytes] : files) {
        if (!write(name, bytes))
            return 1;
        markdown += u"![p]("_s + name + u")\n\n"_s;
    }
    return write(u"pictures.md"_s, markdown.toUtf8()) ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const QString mode = arguments.value(1);
    if (mode == u"fuzz")
        return fuzz(arguments.value(2, u"20000"_s).toLongLong(), arguments.value(3, u"1"_s).toULongLong());
    if (mode == u"paste") {
        // One HTML text from standard input: its Markdown, then that Markdown rendered again.
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return 2;
        const QString markdown = MarkdownRichText::markdownFromHTML(QString::fromUtf8(in.readAll())).value_or(QString());
        std::printf("%s\n----\n%s", qPrintable(markdown), qPrintable(MarkdownHTMLRenderer::html(markdown)));
        return 0;
    }
    if (mode == u"math") {
        // One Markdown text from standard input: its page's body with the formulas as their
        // source, then with them typeset.
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return 2;
        const QString markdown = QString::fromUtf8(in.readAll());
        std::printf("%s\n----\n%s", qPrintable(pageBody(markdown, false)), qPrintable(pageBody(markdown, true)));
        return 0;
    }
    if (mode == u"filter") {
        // One raw HTML fragment from standard input, filtered.
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return 2;
        std::printf("%s\n", qPrintable(RawHTMLFilter::filtered(QString::fromUtf8(in.readAll()))));
        return 0;
    }
    if (mode == u"corpus") {
        Random random(arguments.value(3, u"1"_s).toULongLong());
        for (qint64 i = arguments.value(2, u"1000"_s).toLongLong(); i > 0; --i) {
            const QString input = hostileHTML(random, std::uniform_int_distribution<int>(1, 40)(random));
            QList<RawHTMLFilter::Tag> kept;
            const QString output = RawHTMLFilter::filtered(input, &kept);
            QJsonArray tags;
            for (const RawHTMLFilter::Tag &tag : kept) {
                QJsonArray attributes;
                for (const auto &[name, value] : tag.attributes)
                    attributes.append(QJsonArray{name, value});
                tags.append(QJsonObject{{u"name"_s, tag.name}, {u"end"_s, tag.end}, {u"attributes"_s, attributes}});
            }
            const QJsonObject line{{u"input"_s, input}, {u"output"_s, output}, {u"kept"_s, tags}};
            std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        }
        return 0;
    }
    if (mode == u"growth")
        return growth(arguments.value(2, u"20000"_s).toLongLong());
    if (mode == u"pictures")
        return pictures(arguments.value(2, u"200"_s).toLongLong(), arguments.value(3, u"1"_s).toULongLong());
    if (mode == u"picture-payloads" && arguments.size() > 2)
        return picturePayloads(arguments[2]);
    std::fprintf(stderr, "usage: fuzz-readers fuzz [ROUNDS] [SEED] | growth [N] | filter | paste | math | corpus [COUNT] "
                         "[SEED] | pictures [ROUNDS] [SEED] | picture-payloads DIR\n");
    return 2;
}
