/*
 * Generates large Markdown and prose texts for the benchmarks and times pieces of work, alone or
 * beside a baseline. The generators append whole pieces until a requested size is reached, so a
 * text usually runs a little past it. The real-shaped text comes from a Writer that rolls seeded
 * dice for blocks and inline spans, and counts the reference and footnote labels it has used so
 * that their definitions can follow later. The plain and dressed paragraphs share one word loop
 * with an optional callback that decorates words. One generator reads installed documentation
 * instead, so its text depends on the machine.
 */
#include "BenchSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace BenchSupport {
QString mixedMarkdown(qsizetype bytes)
{
    // Each block ends with a blank line, so that neighbours do not merge when the list is
    // repeated.
    static const char *const blocks[] = {
        "# Chapter heading\n\n",
        "A paragraph with *emphasis*, **strong text**, `code`, a [link](https://example.com) and "
        "~~struck~~ words, then more prose so the line is long enough to wrap in the editor.[^1]\n\n",
        "- first item with **bold**\n- second item\n  - nested item\n- [ ] a task\n- [x] done task\n\n",
        "> A quoted paragraph that runs on\n> over two lines with _emphasis_.\n\n",
        "| Name | Value | Note |\n| :--- | ---: | :---: |\n| alpha | 1 | x |\n| beta | 22 | y |\n\n",
        "```swift\nlet x = 1 // comment\nprint(\"hello\")\n```\n\n",
        "1. one\n2. two\n3. three\n\n",
        "Ünïcödé text — with “quotes” and emoji 😀 and ==highlight== and #tag and [[Wiki Link]].\n\n",
        "[^1]: A footnote definition.\n\n",
        "## Section heading\n\nShort paragraph.\n\n",
    };
    QString out;
    out.reserve(bytes + 512);
    // Counted from the source bytes, because QString's size is in UTF-16 units: the emoji is 4
    // bytes in UTF-8 but 2 units.
    qsizetype utf8 = 0;
    for (int i = 0; utf8 < bytes; ++i) {
        // Walks the ten blocks in order and starts over: i = 10 gives the first heading again.
        // Nothing is random, so equal sizes give equal texts.
        const char *b = blocks[i % (sizeof blocks / sizeof *blocks)];
        out += QString::fromUtf8(b);
        utf8 += qsizetype(strlen(b));
    }
    return out;
}

// Needs at least one sample, since the middle element is read without a check. Three samples give
// the second smallest, four the third.
double medianNanoseconds(int samples, const std::function<void()> &work)
{
    std::vector<qint64> times;
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(timer.nsecsElapsed());
    }
    std::sort(times.begin(), times.end());
    return double(times[times.size() / 2]);
}

double milliseconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs baseline and work in turn within each round, so that drift in the machine's speed touches
// both. The ratio is taken from the sums: work of 2 and 4 ms against 1 and 2 ms gives 6 / 3 = 2,
// and a long round weighs more than a short one.
void reportAgainstBaseline(benchmark::State &state, const std::function<void()> &work,
                           const std::function<void()> &baseline)
{
    double workMs = 0, baseMs = 0;
    int rounds = 0;
    for (auto _ : state) {
        baseMs += milliseconds(baseline);
        workMs += milliseconds(work);
        ++rounds;
    }
    state.counters["meanMs"] = workMs / rounds;
    state.counters["baselineMs"] = baseMs / rounds;
    state.counters["ratioToBaseline"] = workMs / baseMs;
}

namespace {

// Qt's generator with a fixed seed: the same text on every platform.
class Dice
{
public:
    explicit Dice(quint32 seed) : m_generator(seed) {}
    // From 0 to n - 1; n must be positive.
    int below(int n) { return int(m_generator.bounded(quint32(n))); }
    // chance(40) is true for draws 0 to 39. It uses up one draw either way, and an added or
    // removed draw anywhere shifts all the choices after it for the same seed.
    bool chance(int percent) { return below(100) < percent; }

private:
    QRandomGenerator m_generator;
};

// The accented words at the end make the UTF-8 size differ from the QString length. Adding or
// removing a word changes the texts of all seeds.
const char *const words[] = {
    "the",     "editor", "keeps",  "every",    "change",  "in",      "a",        "single",  "place",  "so",
    "that",    "notes",  "stay",   "readable", "while",   "you",     "write",    "longer",  "drafts", "with",
    "tables",  "lists",  "and",    "quotes",   "markdown", "text",   "wraps",    "gently",  "across", "lines",
    "without", "losing", "its",    "shape",    "document", "section", "chapter", "reader",  "page",   "margin",
    "ideas",   "grow",   "slowly", "under",    "careful", "hands",   "naïve",    "café",    "über",   "déjà",
};
constexpr int wordCount = int(sizeof words / sizeof *words);

// Labels are numbered in order of use, and the defined counters trail the used ones; the
// difference is what still has to be written before the text is complete.
struct Writer {
    Dice dice;
    QString out;
    int references = 0;    // labels used so far, defined later
    int definedReferences = 0;
    int footnotes = 0;
    int definedFootnotes = 0;
    int headingNumber = 0;

    explicit Writer(quint32 seed) : dice(seed) {}

    QString word() { return QString::fromUtf8(words[dice.below(wordCount)]); }

    QString span()
    {
        const QString w = word();
        // Twelve of the 48 outcomes dress the word; the other 36 leave three quarters of the words
        // plain.
        switch (dice.below(48)) {
        case 0: return u'*' + w + u'*';
        case 1: return u"**"_s + w + u' ' + word() + u"**"_s;
        case 2: return u'_' + w + u'_';
        case 3: return u'`' + w + u"()`"_s;
        case 4: return u'[' + w + u"](https://example.org/"_s + w + u')';
        // The reference forms here and in the next case are links only if a definition with the
        // same label exists, hence the counting in newReference().
        case 5: return u'[' + w + u' ' + word() + u"][ref-"_s + QString::number(newReference()) + u']';
        case 6: return u"[ref-"_s + QString::number(newReference()) + u']';
        case 7: return w + u"[^"_s + QString::number(++footnotes) + u']';
        case 8: return u"<kbd>"_s + w + u"</kbd>"_s;
        case 9: return u"~~"_s + w + u"~~"_s;
        case 10: return u"$x_"_s + QString::number(dice.below(9)) + u"^2$"_s;
        case 11: return u"<https://example.net/"_s + w + u'>';
        default: return w;
        }
    }

    // Increments first, so labels start at 1, the first number defineReferences() writes.
    int newReference() { return ++references; }

    QString sentence(int minWords, int maxWords)
    {
        // Both ends are included: sentence(6, 16) draws 6 + 0..10. A span can hold two words, so
        // the visible count may be higher.
        const int n = minWords + dice.below(maxWords - minWords + 1);
        // The first word is taken plain, not as a span, so that the capital falls on a letter and
        // not on a marker.
        QString s = word();
        s[0] = s[0].toUpper();
        for (int i = 1; i < n; ++i)
            s += u' ' + span();
        return s + (dice.chance(10) ? u"?"_s : u"."_s);
    }

    QString paragraph()
    {
        QString p;
        const int sentences = 2 + dice.below(4);
        for (int i = 0; i < sentences; ++i) {
            if (i)
                p += u' ';
            p += sentence(6, 16);
        }
        return p;
    }

    // Definitions for every label used so far.
    void defineReferences()
    {
        // Continues after the last label defined: with 5 used and 3 defined it writes ref-4 and
        // ref-5. A second call straight away writes nothing.
        while (definedReferences < references) {
            ++definedReferences;
            out += u"[ref-"_s + QString::number(definedReferences) + u"]: https://example.com/docs/"_s
                   + QString::number(definedReferences);
            if (definedReferences % 3 == 0)
                out += u" \"Reference "_s + QString::number(definedReferences) + u'"';
            out += u'\n';
        }
    }

    void defineFootnotes()
    {
        // The sentence in a definition may itself use a new footnote, which raises the limit while
        // the loop runs, so that one is defined too. A definition has at most nine spans, each
        // with a 1 in 48 chance of a footnote, so the loop soon runs out. New references stay
        // pending for defineReferences().
        while (definedFootnotes < footnotes) {
            ++definedFootnotes;
            out += u"[^"_s + QString::number(definedFootnotes) + u"]: "_s + sentence(4, 10) + u'\n';
        }
    }

    void frontMatter()
    {
        // Front matter counts as such only at the very start of a document, so this must run
        // before anything else is appended.
        out += u"---\ntitle: \"Field notes\"\nauthor: Ada Example\ndate: 2024-03-01\n"_s
               u"tags: [notes, drafts, markdown]\n---\n\n"_s;
    }

    void block()
    {
        // Of the 24 outcomes two give a heading, 2 to 16 one kind of block each, and 17 to 23 an
        // ordinary paragraph.
        switch (dice.below(24)) {
        case 0:
        case 1:
            // Level 2 or 3, as the single level 1 heading is written at the start. chopped(1)
            // drops the sentence's closing mark.
            out += QString(2 + dice.below(2), u'#') + u' ' + sentence(2, 5).chopped(1) + u"\n\n"_s;
            break;
        case 2: // tight list, nested
            // The count is drawn once in the initialiser; in the condition it would be rolled anew
            // for each item.
            for (int i = 0, n = 3 + dice.below(3); i < n; ++i) {
                out += u"- "_s + sentence(3, 9) + u'\n';
                // The indents match the parents' content columns: two spaces under "- ", four
                // under "  - ".
                if (dice.chance(30))
                    out += u"  - "_s + sentence(2, 6) + u"\n    1. "_s + sentence(2, 5) + u'\n';
            }
            out += u'\n';
            break;
        case 3: // loose ordered list with continuation paragraphs
            for (int i = 1, n = 2 + dice.below(3); i <= n; ++i) {
                // The blank line after the item makes the list loose.
                out += QString::number(i) + u". "_s + sentence(4, 10) + u"\n\n"_s;
                // Three spaces are the width of "1. ", which keeps this paragraph inside the item.
                // The list has at most four items, so the number stays one digit wide.
                if (dice.chance(40))
                    out += u"   "_s + sentence(5, 12) + u"\n\n"_s;
            }
            break;
        case 4: // tight ordered list with a nested bullet list
            for (int i = 1, n = 3 + dice.below(4); i <= n; ++i) {
                out += QString::number(i) + u". "_s + sentence(3, 8) + u'\n';
                // There are at least three items, so the nested list always appears, between the
                // second and the third.
                if (i == 2)
                    out += u"   * "_s + sentence(2, 5) + u"\n   * "_s + sentence(2, 5) + u'\n';
            }
            out += u'\n';
            break;
        case 5: // tasks
            for (int i = 0, n = 2 + dice.below(4); i < n; ++i)
                out += (dice.chance(40) ? u"- [x] "_s : u"- [ ] "_s) + sentence(2, 7) + u'\n';
            out += u'\n';
            break;
        case 6: // quote, sometimes with a list inside
            out += u"> "_s + sentence(6, 14) + u"\n> "_s + sentence(4, 10) + u'\n';
            // The bare ">" ends the quoted paragraph, so the list starts as a block of its own
            // inside the quote.
            if (dice.chance(50))
                out += u">\n> - "_s + sentence(2, 5) + u"\n> - "_s + sentence(2, 5) + u'\n';
            out += u'\n';
            break;
        case 7: { // pipe table
            // Rows stay at three cells because no span contains a pipe.
            out += u"| Name | Count | Notes |\n| :--- | ---: | :---: |\n"_s;
            for (int i = 0, n = 2 + dice.below(5); i < n; ++i)
                out += u"| "_s + word() + u" | "_s + QString::number(dice.below(1000)) + u" | "_s + span() + u" |\n"_s;
            out += u'\n';
            break;
        }
        case 8: // backtick fence
            // The sentence may use labels even inside the code. They count as used and get
            // definitions like the others.
            out += u"```python\ndef "_s + word() + u"(value):\n    # "_s + sentence(3, 6) + u"\n    return value * "_s
                   + QString::number(dice.below(100)) + u"\n```\n\n"_s;
            break;
        case 9: // tilde fence
            out += u"~~~sh\n$ tolm --open notes/"_s + word() + u".md\n$ echo \""_s + word() + u"\"\n~~~\n\n"_s;
            break;
        case 10: // math
            out += u"$$\n\\int_0^"_s + QString::number(1 + dice.below(9)) + u" x^2 \\, dx = \\frac{1}{3}\n$$\n\n"_s;
            break;
        case 11: // details block
            // The blank line after the summary ends the HTML block, so the paragraph inside is
            // parsed as Markdown.
            out += u"<details>\n<summary>"_s + sentence(2, 4) + u"</summary>\n\n"_s + paragraph() + u"\n\n</details>\n\n"_s;
            break;
        case 12: // comment and raw HTML line
            if (dice.chance(50))
                out += u"<!-- "_s + sentence(3, 7) + u" -->\n\n"_s;
            else
                out += u"<div align=\"center\"><img src=\"figure-"_s + QString::number(dice.below(50))
                       + u".png\" width=\"320\"></div>\n\n"_s;
            break;
        case 13: // definitions spread through the text
            defineReferences();
            out += u'\n';
            break;
        case 14:
            defineFootnotes();
            out += u'\n';
            break;
        case 15:
            out += u"***\n\n"_s;
            break;
        case 16: // hard breaks and an image
            // Two spaces before the line break make it a hard break; the image after the next,
            // soft break belongs to the same paragraph.
            out += sentence(4, 8) + u"  \n"_s + sentence(4, 8) + u"\n!["_s + word() + u"](images/"_s + word()
                   + u".png)\n\n"_s;
            break;
        default:
            out += paragraph() + u"\n\n"_s;
            break;
        }
    }
};

} // namespace

QString realShapedMarkdown(qsizetype bytes, quint32 seed)
{
    Writer w(seed);
    w.out.reserve(bytes + 4096);
    w.frontMatter();
    w.out += u"# "_s + w.sentence(3, 6).chopped(1) + u"\n\n"_s + w.paragraph() + u"\n\n"_s;
    // Every block is ASCII but for a few words, so the UTF-16 length is a close enough measure
    // until the end; the definitions still to come are written last.
    const qsizetype tail = std::min<qsizetype>(bytes / 10, 64 * 1024);
    // Estimates the definitions still owed, at 40 per reference and 60 per footnote: 10 references
    // and 5 footnotes reserve 700. The final size is therefore close to the request, not exact.
    const auto pending = [&] {
        return (w.references - w.definedReferences) * 40 + (w.footnotes - w.definedFootnotes) * 60;
    };
    while (w.out.size() + pending() < bytes - tail) {
        w.block();
        // Depends on nothing but the text so far, so the extra paragraph comes at the same places
        // for the same seed.
        if (w.out.size() % 7 == 0)
            w.out += w.paragraph() + u"\n\n"_s;
    }
    // The whole text is converted once; after that only the new paragraph is measured, which keeps
    // the filling linear.
    qsizetype utf8 = w.out.toUtf8().size();
    while (utf8 + pending() < bytes) {
        const QString p = w.paragraph() + u"\n\n"_s;
        w.out += p;
        utf8 += p.toUtf8().size();
    }
    // Footnotes go first because their sentences can use new references, which the last call then
    // defines.
    w.defineFootnotes();
    w.out += u'\n';
    w.defineReferences();
    return w.out;
}

QString debianMarkdown(qsizetype bytes)
{
    // Files per package, in path order; small and middle-sized ones, so no single changelog
    // stands for the whole.
    QMap<QString, QStringList> byPackage;
    const QString root = QStringLiteral("/usr/share/doc");
    QDirIterator it(root, {QStringLiteral("*.md")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // Sizes from 200 bytes to 256 KB pass.
        if (info.size() < 200 || info.size() > 256 * 1024)
            continue;
        // The first folder below the root: /usr/share/doc/foo/examples/a.md belongs to "foo".
        const QString package = info.filePath().mid(root.size() + 1).section(u'/', 0, 0);
        byPackage[package].append(info.filePath());
    }
    for (QStringList &files : byPackage)
        files.sort();
    QString out;
    qsizetype utf8 = 0;
    // Round r takes file r of each package. With three files in a and one in b the order is a's
    // first, b's first, then a's second and third.
    for (int round = 0; utf8 < bytes; ++round) {
        // Stays false once all packages are used up, which ends the loop; the text is then shorter
        // than requested, or empty if no file qualified.
        bool any = false;
        for (const QStringList &files : std::as_const(byPackage)) {
            if (round >= files.size() || utf8 >= bytes)
                continue;
            // Set before the file is opened, so one that cannot be read does not end the search
            // for more.
            any = true;
            QFile file(files[round]);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray data = file.readAll();
            QString text = QString::fromUtf8(data);
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            if (!out.isEmpty())
                out += QStringLiteral("\n\n");
            out += text;
            // Counts the bytes as read plus the separator, so dropped carriage returns make the
            // text slightly smaller than this total.
            utf8 += data.size() + 2;
        }
        if (!any)
            break;
    }
    return out;
}

// The callback gets the word, its position from 0 and a draw from 0 to 999; without one the words
// stay plain. The result is a single line with a trailing space, measured in UTF-16 units.
QString proseParagraph(qsizetype bytes, quint32 seed, const std::function<QString(const QString &, int, int)> &shape)
{
    static const QStringList words = QStringLiteral(
        "the of and a to in is was that for it with as his on be at by had are but from or have an they which one you "
        "were all we her she there would their will when who him been has more if no out so said what up its about into "
        "than them can only other time new some could these two may first then do any like my now over such our man")
                                         .split(u' ');
    QRandomGenerator random(seed);
    QString text;
    text.reserve(bytes + 64);
    for (int i = 0; text.size() < bytes; ++i) {
        const QString &word = words[random.bounded(int(words.size()))];
        // Drawn even without a callback, so a seed gives the same sequence of words whether or not
        // they are decorated.
        const int draw = random.bounded(1000);
        text += shape ? shape(word, i, draw) : word;
        text += u' ';
    }
    return text;
}

QString dressedParagraph(qsizetype bytes, quint32 seed)
{
    // The limits are cumulative, in thousandths: 30 emphasised, 10 strong, 10 code, 6 links, 4
    // formulas, and the remaining 940 plain.
    return proseParagraph(bytes, seed, [](const QString &word, int number, int draw) -> QString {
        if (draw < 30)
            return u'*' + word + u'*';
        if (draw < 40)
            return QStringLiteral("**") + word + QStringLiteral("**");
        if (draw < 50)
            return u'`' + word + u'`';
        // The word's position in the address gives each link a target of its own.
        if (draw < 56)
            return QStringLiteral("[%1](https://example.org/%2)").arg(word).arg(number);
        // Draws 56 to 59 arrive here, so the subscript is 6 to 9.
        if (draw < 60)
            return QStringLiteral("$x_{%1}$").arg(draw % 10);
        return word;
    });
}
}
