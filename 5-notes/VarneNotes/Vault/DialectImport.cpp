/*
 * Turns the markup of other editors into portable forms and imports whole folders of such notes.
 * Three of the conversions differ only in the Delimited value they pass to one line scanner, which
 * skips fences and indented lines, then code spans, and appends the rest to a single output string
 * while counting matches. Footnotes go another way: their markers are searched in the text as a
 * whole, and the definitions are gathered at its end. The importer splits off each note's
 * frontmatter, converts the body alone and joins the two again before writing.
 */
#include "VarneNotes/Vault/DialectImport.h"

#include "Platform/Paths.h"
#include "Platform/TextTrim.h"
#include "VarneCore/Editing/FootnoteEditing.h"
#include "VarneCore/Markdown/FrontmatterCodec.h"
#include "VarneNotes/Vault/FolderImport.h"

namespace DialectImport {

namespace {

// The delimiter run `mark` of `width` characters, not touched by a further `mark` on either
// side, around one or more characters that are neither `mark` nor a line feed.
struct Delimited {
    QChar mark;
    qsizetype width;
    // Written in place of the opening and closing runs; they need not be as long as the run they
    // replace.
    QString open;
    QString close;
};

// Answers true for a longer run as well: at the start of ":::" a width of 2 passes. Telling an
// exact run from a longer one is left to the caller, which looks at the neighbouring characters.
bool runAt(QStringView stretch, qsizetype at, const Delimited &d)
{
    if (at + d.width > stretch.size())
        return false;
    for (qsizetype i = 0; i < d.width; ++i) {
        if (stretch[at + i] != d.mark)
            return false;
    }
    return true;
}

// Replaces every match in a stretch of a line (no code span in it); answers the count.
qint64 replaceIn(QStringView stretch, const Delimited &d, QString &out)
{
    qint64 count = 0;
    // Everything before `copied` has been written to `out`, while `at` is only where the search
    // goes on. A rejected candidate moves `at` alone, so its text stays pending until the next
    // match or the final append.
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < stretch.size()) {
        const qsizetype start = stretch.indexOf(d.mark, at);
        if (start < 0)
            break;
        const bool before = start > 0 && stretch[start - 1] == d.mark;
        if (before || !runAt(stretch, start, d)) {
            at = start + 1;
            continue;
        }
        const qsizetype inner = start + d.width;
        // The first mark after the opening run must begin the closing one, as the content may not
        // hold the mark. In "::a:b::" the search stops at the single colon, so nothing is
        // converted.
        const qsizetype end = stretch.indexOf(d.mark, inner);
        const bool after = end >= 0 && end + d.width < stretch.size() && stretch[end + d.width] == d.mark;
        // `end <= inner` covers both a missing mark (-1) and empty content. It has to come first,
        // since the tests after it would index or slice with a negative position.
        if (end <= inner || !runAt(stretch, end, d) || after || stretch.sliced(inner, end - inner).contains(u'\n')) {
            at = start + 1;
            continue;
        }
        out += stretch.sliced(copied, start - copied);
        out += d.open;
        out += stretch.sliced(inner, end - inner);
        out += d.close;
        // The closing run is used up and cannot open another match: "~a~b~" becomes "<u>a</u>b~".
        copied = at = end + d.width;
        ++count;
    }
    out += stretch.sliced(copied);
    return count;
}

// Pairs backticks from the left and copies each pair with its content unchanged. The pieces
// between are converted separately, so no match reaches across a code span: "::a `b` c::" stays as
// it is. A backtick without a partner is ordinary text.
qint64 convertOutsideCodeSpans(QStringView line, const Delimited &d, QString &out)
{
    qint64 count = 0;
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = line.indexOf(u'`', at);
        const qsizetype close = open < 0 ? -1 : line.indexOf(u'`', open + 1);
        if (close < 0)
            break;
        count += replaceIn(line.sliced(at, open - at), d, out);
        out += line.sliced(open, close + 1 - open);
        at = close + 1;
    }
    count += replaceIn(line.sliced(at), d, out);
    return count;
}

bool opensFence(QStringView line)
{
    const QStringView trimmed = TextTrim::trimmedView(line, TextTrim::TrimSet::whitespace);
    return trimmed.startsWith(u"```") || trimmed.startsWith(u"~~~");
}

// Line feeds are put back exactly as found, so a text ending in one still does, and one without
// gains none.
std::pair<QString, qint64> replacing(QStringView text, const Delimited &d)
{
    QString out;
    out.reserve(text.size() + 16);
    qint64 count = 0;
    bool fenced = false;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        const QStringView line = text.sliced(start, (end < 0 ? text.size() : end) - start);
        // Tested before `fenced`, because the closing line has to be recognised while inside the
        // fence. A fence that is never closed leaves the rest of the text unconverted.
        if (opensFence(line)) {
            fenced = !fenced;
            out += line;
        } else if (fenced || line.startsWith(u"    ") || line.startsWith(u'\t')) {
            out += line;
        } else {
            count += convertOutsideCodeSpans(line, d, out);
        }
        if (end < 0)
            break;
        out += u'\n';
        start = end + 1;
    }
    return {out, count};
}

// One more than a decimal label; "1" for anything else.
QString successor(QString label)
{
    if (label.isEmpty() || label.front() == u'-')
        return u"1"_qs;
    // Works on the characters, so a label of any length can be counted up. Trailing nines turn to
    // zero and carry to the left: "199" becomes "200".
    for (qsizetype i = label.size() - 1; i >= 0; --i) {
        if (label[i] != u'9') {
            label[i] = QChar(label[i].unicode() + 1);
            return label;
        }
        label[i] = u'0';
    }
    // Reached only when every digit was a nine, as in "99", which is now "00" and gets its leading
    // "1".
    return u'1' + label;
}

QString part(qint64 count, const QString &one)
{
    return count == 1 ? u"1 "_qs + one : QString::number(count) + u' ' + one + u's';
}

} // namespace

QString Report::summary() const
{
    QStringList parts;
    if (footnotes)
        parts.append(part(footnotes, u"inline footnote"_qs));
    if (comments)
        parts.append(part(comments, u"annotation"_qs));
    if (highlights)
        parts.append(part(highlights, u"highlight"_qs));
    if (underlines)
        parts.append(part(underlines, u"underline"_qs));
    if (parts.isEmpty())
        return u"No house syntax found; the files were already portable."_qs;
    return u"Converted "_qs + parts.join(u", "_qs) + u'.';
}

Report &Report::operator+=(const Report &other)
{
    footnotes += other.footnotes;
    comments += other.comments;
    highlights += other.highlights;
    underlines += other.underlines;
    return *this;
}

std::pair<QString, qint64> bearHighlights(QStringView text)
{
    return replacing(text, {u':', 2, u"=="_qs, u"=="_qs});
}

std::pair<QString, qint64> bearUnderlines(QStringView text)
{
    // A width of 1 leaves "~~struck~~" alone, as each tilde there touches another.
    return replacing(text, {u'~', 1, u"<u>"_qs, u"</u>"_qs});
}

std::pair<QString, qint64> annotations(QStringView text)
{
    return replacing(text, {u'+', 2, u"%%"_qs, u"%%"_qs});
}

std::pair<QString, qint64> ulyssesFootnotes(QStringView text)
{
    static constexpr QStringView marker = u"(fn)";
    QString out;
    QStringList definitions;
    // Numbered past every numeric label in use, however long, so no number repeats or overflows.
    QString number = FootnoteEditing::nextLabel(text);
    if (number.startsWith(u'-') || number == u"0")
        number = u"1"_qs;
    qsizetype copied = 0;
    for (;;) {
        const qsizetype open = text.indexOf(marker, copied);
        if (open < 0)
            break;
        // Starting one character past the marker requires some content, so "(fn)(fn)" alone is no
        // footnote.
        const qsizetype close = text.indexOf(marker, open + marker.size() + 1);
        if (close < 0)
            break;
        const QStringView inner = text.sliced(open + marker.size(), close - open - marker.size());
        out += text.sliced(copied, open - copied);
        out += u"[^"_qs + number + u']';
        // A definition must fit on one line, so line feeds within it become spaces.
        definitions.append(u"[^"_qs + number + u"]: "_qs
                           + TextTrim::trimmed(inner, TextTrim::TrimSet::whitespaceAndNewlines).replace(u'\n', u' '));
        number = successor(number);
        copied = close + marker.size();
    }
    // Without footnotes the text goes back as it came, with no line feeds added at the end.
    if (definitions.isEmpty())
        return {text.toString(), 0};
    out += text.sliced(copied);
    // Leaves a blank line before the definitions. With 1 as the first number, "A(fn)x(fn)."
    // becomes "A[^1].", a blank line and "[^1]: x".
    out += out.endsWith(u'\n') ? u"\n"_qs : u"\n\n"_qs;
    out += definitions.join(u'\n') + u'\n';
    return {out, definitions.size()};
}

std::pair<QString, Report> convert(QStringView text)
{
    Report report;
    // Each pass reads the previous one's output through a view, so the results are kept in named
    // locals. Footnotes come last, when markup inside their text has already been converted.
    auto [highlighted, highlights] = bearHighlights(text);
    auto [underlined, underlines] = bearUnderlines(highlighted);
    auto [annotated, comments] = annotations(underlined);
    auto [footnoted, footnotes] = ulyssesFootnotes(annotated);
    report.highlights = highlights;
    report.underlines = underlines;
    report.comments = comments;
    report.footnotes = footnotes;
    return {footnoted, report};
}

} // namespace DialectImport

namespace DialectImporter {

QString Report::summary() const
{
    QString text = notes == 1 ? u"Imported 1 note."_qs : u"Imported "_qs + QString::number(notes) + u" notes."_qs;
    if (attachments > 0)
        text += attachments == 1 ? u" 1 attachment."_qs : u' ' + QString::number(attachments) + u" attachments."_qs;
    return text + u' ' + conversions.summary() + FolderImport::skippedSentence(skipped.size());
}

std::expected<Report, QString> run(const QString &source, const QString &destination)
{
    if (auto prepared = FolderImport::prepareDestination(source, destination); !prepared)
        return std::unexpected(prepared.error());
    Report report;
    for (const DirectoryWalk::Entry &entry : FolderImport::files(source)) {
        const QStringList folders = FolderImport::folderComponents(entry.relativePath);
        const QString extension = Paths::pathExtension(entry.name()).toLower();
        if (extension != u"md" && extension != u"markdown" && extension != u"txt") {
            // A file that is not a note is copied as it is, and a failed copy only lists it as
            // skipped; the run goes on.
            if (FolderImport::copyUnchanged(destination, folders, entry))
                ++report.attachments;
            else
                report.skipped.append(entry.relativePath);
            continue;
        }
        const std::optional<QString> text = FolderImport::readText(entry);
        if (!text) {
            report.skipped.append(entry.relativePath);
            continue;
        }
        const FrontmatterCodec::SplitResult split = FrontmatterCodec::split(*text);
        const auto [body, counts] = DialectImport::convert(split.body);
        const QString note = FrontmatterCodec::combine(split.frontmatter.values, split.frontmatter.raw, body);
        const QString name = Paths::deletingPathExtension(entry.name()) + u".md"_qs;
        const auto written = FolderImport::create(destination, folders, name, note.toUtf8());
        // An error ends the whole run, while a false result only skips this file.
        if (!written)
            return std::unexpected(written.error());
        if (!*written) {
            report.skipped.append(entry.relativePath);
            continue;
        }
        // Counted only once the note is written, so the totals leave out conversions in skipped
        // files.
        ++report.notes;
        report.conversions += counts;
    }
    return report;
}

} // namespace DialectImporter
