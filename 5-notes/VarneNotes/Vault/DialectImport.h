#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <expected>
#include <utility>

// Markup of other editors' own turned into portable forms: "::highlight::" into "==…==",
// "~underline~" into <u>…</u>, "++annotation++" into a "%%…%%" comment and inline
// "(fn)…(fn)" footnotes into numbered footnotes.
namespace DialectImport {

struct Report {
    qint64 footnotes = 0;
    qint64 comments = 0;
    qint64 highlights = 0;
    qint64 underlines = 0;

    QString summary() const;
    Report &operator+=(const Report &other);
    bool operator==(const Report &) const = default;
};

// All four, in the order highlights, underlines, annotations, footnotes.
std::pair<QString, Report> convert(QStringView text);

// Each answers the converted text and the number of conversions. The first three leave code
// (fences, indented lines, code spans) alone and never match across lines.
std::pair<QString, qint64> bearHighlights(QStringView text);
std::pair<QString, qint64> bearUnderlines(QStringView text);
std::pair<QString, qint64> annotations(QStringView text);
std::pair<QString, qint64> ulyssesFootnotes(QStringView text);

} // namespace DialectImport

// Copies a folder of notes and files into a vault folder, converting every note on the way.
namespace DialectImporter {

struct Report {
    qint64 notes = 0;
    qint64 attachments = 0;
    DialectImport::Report conversions;
    QStringList skipped; // source-relative paths of files not imported

    QString summary() const;
    bool operator==(const Report &) const = default;
};

// A source that cannot be listed gives the empty report. Fails when the destination lies inside
// the source, or a folder cannot be created or a note cannot be written; what was written stays.
std::expected<Report, QString> run(const QString &source, const QString &destination);

} // namespace DialectImporter
