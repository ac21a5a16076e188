#pragma once
#include "VarneCore/Support/TextFileEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <expected>

// One document's contents: its text and the encoding it was read in, so every save writes the
// file back the same way.
//
// The editor's text system holds line feeds only, so the text is kept with line feeds and the
// file's line-ending style is remembered beside it: a file written with CRLF or CR throughout
// comes back byte for byte. A file that mixes them keeps the ending of every line whose text is
// unchanged; new and changed lines take the style it used most.
struct TolmDocument
{
    enum class LineEnding { lf, crlf, cr };

    // A file that could not be read, with the platform's file-reading error numbers.
    struct Error
    {
        enum Code {
            unknown = 256,
            noPermission = 257,
            corruptFile = 259,
            noSuchFile = 260,
            inapplicableStringEncoding = 261,
        };
        Code code = unknown;
        QString path;
        int systemError = 0; // errno, when the system said why

        // The sentence an alert shows: it names the file and the reason.
        QString message() const;
        // The reason alone, as the system gave it where it did ("Permission denied").
        QString reason() const;
        // A missing file whose name was not UTF-8 where it was given (and so was misread).
        bool hasUndecodableName() const;
        friend bool operator==(const Error &, const Error &) = default;
    };

    // The lines of a file that mixes line-ending styles as it was read (with line feeds), and
    // the ending of each; empty for a file written in one style.
    struct MixedLines
    {
        QString text;
        QList<LineEnding> endings; // one per line feed of `text`
        bool isEmpty() const { return endings.isEmpty(); }
        friend bool operator==(const MixedLines &, const MixedLines &) = default;
    };

    QString text;
    TextFileEncoding encoding = TextFileEncoding::utf8;
    LineEnding lineEnding = LineEnding::lf;
    MixedLines mixedLines = {};

    // Readable types: the openable types with the new-document format's type first; writable
    // types: Markdown and plain text, the format's type first. Both read the setting afresh.
    static QStringList readableContentTypes();
    static QStringList writableContentTypes();

    // Reads the file at `path`. Anything but a regular file (after following links) is a
    // corrupt file; bytes that decode in none of the four encodings are an inapplicable
    // encoding.
    // With `bytes`, the file's bytes are handed back too.
    static std::expected<TolmDocument, Error> read(const QString &path, QByteArray *bytes = nullptr);
    // Why the file at `path` cannot be opened for reading now; none when it can.
    static std::optional<Error> openError(const QString &path);
    // The document the bytes of a regular file make, or the inapplicable-encoding error.
    static std::expected<TolmDocument, Error> fromContents(const QByteArray &bytes, const QString &path = {});

    // The bytes to store: the encoding's byte-order mark, then the text in that encoding with
    // the document's line endings.
    QByteArray fileContents() const;
    // The text with the line endings a save writes.
    QString textWithLineEndings() const;

    // What tells two versions of a file or text apart in this process without keeping them.
    static QByteArray digest(QByteArrayView bytes);
    static QByteArray digest(QStringView text);

    // The line ending used most in `text` (line feed when there are none, or on a tie with it).
    static LineEnding dominantLineEnding(QStringView text);
    // Every line feed as `ending`.
    static QString withLineEnding(QStringView text, LineEnding ending);
    // The lines of a text as decoded, when it mixes line-ending styles; empty otherwise.
    static MixedLines mixedLinesOf(QStringView text);

    // The lines between line feeds; the last one has no ending.
    static QList<QStringView> linesOf(QStringView text);
    // For each line of `now`, the line of `then` it still is, or -1 (equal lines paired in order
    // around the lines that occur once on each side; bounded work).
    static QList<qsizetype> unchangedLines(const QList<QStringView> &then, const QList<QStringView> &now);

    friend bool operator==(const TolmDocument &, const TolmDocument &) = default;
};
