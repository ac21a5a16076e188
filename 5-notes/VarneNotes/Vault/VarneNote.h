#pragma once

#include "Platform/DateFormat.h"
#include "VarneCore/Support/TextFileEncoding.h"
#include "VarneNotes/Vault/CanvasDigest.h"
#include "VarneNotes/Vault/DocumentFileKind.h"
#include "VarneNotes/Vault/FileIdentity.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>

#include <expected>
#include <iosfwd>
#include <optional>
#include <variant>

// One file of a notes vault as a value: a Markdown note, a JSON Canvas board or a listed
// document, identified by its path inside the vault. Copied freely; changing a copy does not
// touch the file until it is saved.
struct TemplateInsertion;

struct VarneNote {
    QString relativePath; // "Projects/Plan.md": the note's identity
    QString fileURL;      // the file's path exactly as the loader was given it
    QMap<QString, QString> frontmatter;
    QString body;
    std::optional<QString> frontmatterRaw;
    std::optional<QDateTime> loadedModificationDate;
    std::optional<FileIdentity> fileIdentity;
    std::optional<CanvasDigest> canvasDigest;
    TextFileEncoding encoding = TextFileEncoding::utf8;

    // Documents, boards and failed writes.
    using SaveError = std::variant<DocumentNotWritable, TextFileError>;

    QString id() const { return relativePath; }
    // The file name without its last extension.
    QString title() const;
    bool isCanvas() const;
    // What search indexes: a board's digest text (empty without one), else the body.
    QString indexedText() const;
    std::optional<DocumentFileKind> documentKind() const;
    bool isDocument() const { return documentKind().has_value(); }

    // A note read from a text file: a regular file of at most 64 MB (anything else fails as
    // unreadable), decoded in its own encoding and split into front matter and body.
    static std::expected<VarneNote, TextFileError> load(const QString &filePath, const QString &vaultRoot);
    // The file's path below the root, links resolved; the file's own name when it does not lie
    // below the root (or is the root).
    static QString relativePathOf(const QString &filePath, const QString &vaultRoot);

    // The text save() writes: front matter and body joined.
    QString fileContents() const;
    // Writes the note atomically in its own encoding. Documents and boards are refused: their
    // contents are not in this value, and writing it would empty the file.
    std::expected<void, SaveError> save() const;
    static QString describe(const SaveError &error);

    // A copy without the tag in its "tags" front-matter value (letter case ignored).
    VarneNote removingTag(QStringView tag) const;
    // Top-level front-matter keys whose values cannot be edited as flat text.
    QSet<QString> unrepresentablePropertyKeys() const;

    // The note with a template applied: the template's tokens filled for this note, its front
    // matter merged into the note's and its body appended; the caret is where the template's
    // "{{cursor}}" landed in the new body, in user-perceived characters. None when the template
    // changes nothing.
    std::optional<TemplateInsertion> insertingTemplate(const QString &fileContents, const QMap<QString, QString> &answers,
                                                       const QDateTime &now = QDateTime::currentDateTimeUtc(),
                                                       const DateCalendar &calendar = DateCalendar::current()) const;
    // A note value made from a text in memory (no file facts, UTF-8).
    static VarneNote parsing(const QString &text, const QString &relativePath, const QString &fileURL);

    bool operator==(const VarneNote &) const = default;
};

struct TemplateInsertion {
    VarneNote note;
    std::optional<qsizetype> caret;
    bool operator==(const TemplateInsertion &) const = default;
};

void PrintTo(const VarneNote &note, std::ostream *os);
