#include "WriterTyping.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace WriterTyping {

namespace {

// Files from packages the build installs, in a fixed order, so every machine types the same ones.
const char *const realFiles[] = {
    "ccache/README.md",
    "fonts-dejavu-core/README.md",
    "libxml2/README.md",
    "libglib2.0-0/README.md",
    "libdouble-conversion3/README.md",
    "libjsoncpp25/README.md",
    "git/README.md",
    "libpango-1.0-0/README.md",
    "libgdk-pixbuf-2.0-0/README.md",
    "libtasn1-6/README.md",
    "libcbor0.8/README.md",
    "fonts-sil-charis/documentation/source/design.md",
    "fonts-sil-charis/documentation/source/developer.md",
    "fonts-sil-charis/documentation/source/faq.md",
    "fonts-sil-charis/documentation/source/index.md",
    "fonts-sil-charis/documentation/source/resources.md",
    "fonts-sil-charis/documentation/source/support.md",
    "fonts-sil-charis/documentation/source/versions.md",
    "libbenchmark-dev/benchmark/dependencies.md",
    "libbenchmark-dev/benchmark/index.md",
    "libbenchmark-dev/benchmark/perf_counters.md",
    "libbenchmark-dev/benchmark/platform_specific_build_instructions.md",
    "libbenchmark-dev/benchmark/python_bindings.md",
    "libbenchmark-dev/benchmark/random_interleaving.md",
    "libbenchmark-dev/benchmark/reducing_variance.md",
    "libbenchmark-dev/benchmark/releasing.md",
};

std::optional<QString> readUtf8(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

struct ListItem {
    qsizetype indent = 0;
    bool isItem = false;
};

// The indentation of a line and whether a list marker follows it.
ListItem listItem(QStringView line)
{
    static const QRegularExpression item(QStringLiteral("^( *)(?:[-*+]|\\d{1,9}[.)])(?: |$)"));
    const auto match = item.match(line.toString());
    if (match.hasMatch())
        return {match.capturedLength(1), true};
    qsizetype spaces = 0;
    while (spaces < line.size() && line[spaces] == u' ')
        ++spaces;
    return {spaces, false};
}

QStringView lineAt(QStringView text, qsizetype from)
{
    const qsizetype end = text.indexOf(u'\n', from);
    return text.sliced(from, (end < 0 ? text.size() : end) - from);
}

void press(QWidget *keys, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(keys, key, modifiers);
}

} // namespace

QList<Document> ownDocuments()
{
    QDir folder(QStringLiteral(TOLM_SOURCE_DIR "/tests/WriterTyping/documents"));
    QList<Document> documents;
    for (const QString &name : folder.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
        if (const auto text = readUtf8(folder.filePath(name)))
            documents.append({name, cutAtLineEnd(*text, text->size())});
    }
    return documents;
}

QList<Document> realDocuments(qsizetype limit)
{
    QList<Document> documents;
    for (const char *relative : realFiles) {
        const QString path = QStringLiteral("/usr/share/doc/") + QString::fromLatin1(relative);
        const auto text = readUtf8(path);
        if (!text)
            continue;
        // A document holds line feeds only, as the editor does.
        QString cut = cutAtLineEnd(QString(*text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), limit);
        if (!cut.isEmpty())
            documents.append({QString::fromLatin1(relative), cut});
    }
    return documents;
}

QString cutAtLineEnd(const QString &text, qsizetype limit)
{
    QString cut = text;
    if (text.size() > limit) {
        const qsizetype end = text.lastIndexOf(u'\n', limit);
        cut = end < 0 ? QString() : text.left(end);
    }
    while (cut.endsWith(u'\n'))
        cut.chop(1);
    return cut;
}

std::optional<QString> paragraphForm(const QString &document)
{
    static const QRegularExpression blockStart(QStringLiteral(
        "^\\s*(?:#|>|\\||```|~~~|\\$\\$|<(?!https?:|mailto:)|[-*+](?:\\s|$)|\\d{1,9}[.)](?:\\s|$)|\\[[^\\]]*\\]:)"));
    static const QRegularExpression underline(QStringLiteral("^ {0,3}(?:=+|-+)\\s*$"));
    static const QRegularExpression rule(QStringLiteral("^ {0,3}(?:(?:\\*\\s*){3,}|(?:-\\s*){3,}|(?:_\\s*){3,})$"));
    static const QRegularExpression fence(QStringLiteral("^\\s*(?:>\\s*)*(```|~~~|\\$\\$)"));
    const QStringList lines = document.split(u'\n');
    QStringList out;
    QString openFence;
    bool previousIsText = false;
    bool previousIsParagraph = false;
    bool previousIsHeading = false;
    bool frontMatter = !lines.isEmpty() && lines.first() == u"---";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (frontMatter) {
            out.append(line);
            if (i > 0 && (line == u"---" || line == u"..."))
                frontMatter = false;
            continue;
        }
        const auto fenceMatch = fence.match(line);
        if (!openFence.isEmpty() || fenceMatch.hasMatch()) {
            if (openFence.isEmpty()) {
                openFence = fenceMatch.captured(1);
                if (previousIsParagraph || previousIsHeading)
                    out.append(QString());
            }
            else if (fenceMatch.hasMatch() && fenceMatch.captured(1) == openFence)
                openFence.clear();
            out.append(line);
            previousIsText = previousIsParagraph = previousIsHeading = false;
            continue;
        }
        const bool blank = line.trimmed().isEmpty();
        if (!blank && previousIsText && underline.match(line).hasMatch() && !rule.match(line).hasMatch())
            return std::nullopt;
        const bool continues = !blank && previousIsText && !blockStart.match(line).hasMatch()
                               && !rule.match(line).hasMatch() && !underline.match(line).hasMatch();
        if (continues) {
            QString &last = out.last();
            if (!last.endsWith(u' '))
                last += u' ';
            qsizetype from = 0;
            while (from < line.size() && (line[from] == u' ' || line[from] == u'\t'))
                ++from;
            last += line.mid(from);
            continue;
        }
        // Return after a paragraph or a heading leaves a blank line before what follows.
        if (!blank && (previousIsParagraph || previousIsHeading) && !out.isEmpty() && !out.last().trimmed().isEmpty())
            out.append(QString());
        // A blank line in paragraph writing holds nothing: the writer types no blanks there.
        out.append(blank ? QString() : line);
        const QString stripped = line.trimmed();
        previousIsHeading = stripped.startsWith(u'#');
        previousIsText = !blank && !stripped.startsWith(u'#') && !stripped.startsWith(u'|') && !stripped.startsWith(u'<')
                         && !stripped.startsWith(u'>') && !rule.match(line).hasMatch()
                         && !(line.startsWith(QStringLiteral("    ")) && (i == 0 || lines[i - 1].trimmed().isEmpty()));
        // Paragraph writing ends a paragraph, and a line of HTML, with a blank line.
        previousIsParagraph = (previousIsText && !line.startsWith(u' ') && !listItem(line).isItem)
                              || (stripped.startsWith(u'<') && !blank);
    }
    return out.join(u'\n');
}

void typeCharacter(QWidget *keys, const QString &character)
{
    if (character == u"\n") {
        press(keys, Qt::Key_Return);
        return;
    }
    if (character == u"\t") {
        press(keys, Qt::Key_Tab);
        return;
    }
    const QChar first = character.at(0);
    int key = Qt::Key_unknown;
    if (character.size() == 1) {
        const ushort upper = first.toUpper().unicode();
        key = upper < 0x20 ? int(Qt::Key_unknown) : int(upper);
    }
    QTest::sendKeyEvent(QTest::Press, keys, Qt::Key(key), character, Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, keys, Qt::Key(key), character, Qt::NoModifier);
}

QString type(const Editor &editor, const QString &document)
{
    QWidget *keys = editor.keys;
    qsizetype next = 0; // the document's next character the writer has not typed
    QString strayed;
    // What the editor put before the caret that the document has next is not typed again.
    const auto skipWhatIsThere = [&] {
        const QString text = editor.text();
        const qsizetype caret = editor.caret();
        if (caret > next && caret <= document.size() && QStringView(text).left(caret) == QStringView(document).left(caret))
            next = caret;
    };
    while (next < document.size()) {
        // At the start of a line the editor filled (a continued marker), the writer sets the
        // structure the document has there: Tab or Shift+Tab to move the item, Backspace to take
        // away what the line does not have.
        if (next > 0 && document[next - 1] == u'\n') {
            const QStringView wanted = lineAt(document, next);
            bool moving = true; // Tab and Shift+Tab still bring the item nearer its place
            const auto linePut = [&] {
                const QString text = editor.text();
                const qsizetype caret = editor.caret();
                const qsizetype lineStart = text.lastIndexOf(u'\n', caret - 1) + 1;
                return text.mid(lineStart, caret - lineStart);
            };
            for (int attempt = 0; attempt < 24 && !wanted.isEmpty(); ++attempt) {
                const QString put = linePut();
                if (put.isEmpty() || wanted.startsWith(put))
                    break;
                const ListItem have = listItem(put);
                const ListItem want = listItem(wanted);
                if (moving && have.isItem && want.isItem && want.indent != have.indent) {
                    press(keys, want.indent > have.indent ? Qt::Key_Tab : Qt::Key_Backtab,
                          want.indent > have.indent ? Qt::NoModifier : Qt::ShiftModifier);
                    const ListItem now = listItem(linePut());
                    const qsizetype before = std::abs(want.indent - have.indent);
                    moving = now.isItem && std::abs(want.indent - now.indent) < before;
                } else if (have.isItem && want.isItem && want.indent == have.indent) {
                    // The item sits where it should with another marker ("   2. " moved under
                    // "1. " keeps its number): Backspace there would move it out again, so the
                    // writer selects the marker and types the one wanted over it.
                    for (qsizetype i = have.indent; i < put.size(); ++i)
                        press(keys, Qt::Key_Left, Qt::ShiftModifier);
                } else {
                    press(keys, Qt::Key_Backspace);
                }
            }
            // A blank line under a nested item: Return on the empty item the editor continued
            // brings it out a level at a time, as a writer ends a nested list; the document's own
            // Return then ends the list.
            for (int attempt = 0; attempt < 8 && wanted.isEmpty(); ++attempt) {
                const QString put = linePut();
                const ListItem have = listItem(put);
                if (!have.isItem || have.indent == 0 || put.size() != put.trimmed().size() + have.indent + 1)
                    break;
                press(keys, Qt::Key_Return);
                if (linePut() == put)
                    break;
            }
            skipWhatIsThere();
        }
        qsizetype length = 1;
        if (document[next].isHighSurrogate() && next + 1 < document.size())
            length = 2;
        typeCharacter(keys, document.mid(next, length));
        next += length;
        skipWhatIsThere();
        // The first key after which the text before the caret is not what the writer typed.
        if (strayed.isEmpty()) {
            const QString text = editor.text();
            const qsizetype caret = editor.caret();
            if (QStringView(text).left(caret) != QStringView(document).left(next)
                && !(next < document.size() && document[next - 1] == u'\n'))
                strayed = QStringLiteral("after typing up to %1: %2").arg(next).arg(firstDifference(document.left(next), text.left(caret)));
        }
    }
    return strayed;
}

QString firstDifference(const QString &expected, const QString &actual)
{
    qsizetype at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    if (at == expected.size() && at == actual.size())
        return {};
    const qsizetype from = std::max<qsizetype>(0, at - 40);
    const auto show = [&](const QString &text) {
        QString part = text.mid(from, at - from) + u'⟦' + text.mid(at, 30) + u'⟧';
        part.replace(u'\n', QStringLiteral("⏎"));
        return part;
    };
    return QStringLiteral("first difference at %1 (expected length %2, got %3)\n expected: %4\n      got: %5")
        .arg(at)
        .arg(expected.size())
        .arg(actual.size())
        .arg(show(expected), show(actual));
}

} // namespace WriterTyping
